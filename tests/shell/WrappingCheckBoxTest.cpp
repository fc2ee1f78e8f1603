#include "shell/WrappingCheckBoxUnit.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

const QString kLong =
    QStringLiteral("bei Schl\u00FCsseln jeweils einen Mindest-Bestand speichern und ggf. warnen");

// The caption's lines at a width: one at its whole width, more the narrower the box; each
// width is given a height that holds them, and no narrower width needs less.
TEST(WrappingCheckBox, TellsTheHeightItsLinesNeedForAWidth) {
    TWrappingCheckBox box(kLong);
    const QSize whole = box.sizeHint();
    const int line = box.fontMetrics().lineSpacing();
    EXPECT_TRUE(box.hasHeightForWidth());
    EXPECT_TRUE(box.sizePolicy().hasHeightForWidth());
    EXPECT_EQ(box.heightForWidth(whole.width()), whole.height()) << "one line at its whole width";
    struct Case {
        int percent; // of the whole width
        int leastLines;
    };
    int previous = whole.height();
    for (const Case c : {Case{80, 2}, Case{50, 2}, Case{30, 3}, Case{20, 4}}) {
        SCOPED_TRACE(c.percent);
        const int width = whole.width() * c.percent / 100;
        const int height = box.heightForWidth(width);
        EXPECT_GE(height, previous);
        EXPECT_GE(height, whole.height() + (c.leastLines - 1) * line - 2);
        previous = height;
    }
    // Narrow as its longest word allows, never wider than its caption on one line.
    const QSize least = box.minimumSizeHint();
    EXPECT_LT(least.width(), whole.width() / 2);
    EXPECT_GT(least.width(), box.fontMetrics().horizontalAdvance(QStringLiteral("Mindest-Bestand")));
    EXPECT_EQ(least.height(), whole.height());
    TWrappingCheckBox shortBox(QStringLiteral("extern"));
    EXPECT_EQ(shortBox.minimumSizeHint().width(), shortBox.sizeHint().width());
}

// In a narrow column the layout gives the box the lines it needs, a larger font more of them,
// and a click on any line of the caption ticks it.
TEST(WrappingCheckBox, ALayoutGivesItItsLinesAndEveryLineTakesTheClick) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* box = new TWrappingCheckBox(kLong, &column);
    layout->addWidget(box);
    layout->addStretch();
    column.resize(box->sizeHint().width() / 3, 400);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    EXPECT_LE(box->width(), column.width());
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_GT(box->height(), 2 * box->fontMetrics().height());
    const int before = box->height();

    QFont larger = column.font();
    larger.setPointSize(larger.pointSize() + 4);
    column.setFont(larger);
    QCoreApplication::processEvents();
    EXPECT_GT(box->height(), before);
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));

    ASSERT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 4));
    EXPECT_TRUE(box->isChecked()) << "a click on its last line";
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    // Drawn in every width without a fault.
    for (const int width : {box->minimumSizeHint().width(), box->sizeHint().width()}) {
        box->resize(width, box->heightForWidth(width));
        EXPECT_FALSE(box->grab().isNull());
    }
}

} // namespace
} // namespace clavora::test
