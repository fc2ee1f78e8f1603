#include "shell/ButtonRowUnit.h"
#include "shell/WordWrapUnit.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

TEST(ButtonRow, RobustMaxIgnoresOnlyOutliers) {
    const struct {
        QList<int32_t> values;
        int32_t expected;
    } cases[] = {
        {{}, 0},
        {{77}, 77},
        {{40, 90}, 90},
        {{300, 45, 40, 42}, 300},                 // limit 369.75 → 370
        {{40, 42, 44, 46, 48, 50, 52, 300}, 52},  // limit 63
        {{10, 20, 30}, 30},                       // odd: the largest belongs to neither half
    };
    for (const auto& c : cases) EXPECT_EQ(robustMax(c.values), c.expected);
}

TEST(ButtonRow, WidthsAndSquareButtons) {
    EXPECT_EQ(buttonRowWidths({40, 42, 44, 46, 48, 50, 52, 300}, 9, 20),
              (QList<int32_t>{61, 61, 61, 61, 61, 61, 61, 309}));
    EXPECT_EQ(buttonRowWidths({10, 12}, 9, 30), (QList<int32_t>{39, 39}));
}

TEST(ButtonRow, ButtonsStandSideBySideAndHiddenOnesTakeNoRoom) {
    QWidget row;
    QList<QToolButton*> made;
    for (const char* caption : {"Neu", "Bearbeiten", "Löschen", "Drucken"}) {
        auto* b = new QToolButton(&row);
        b->setText(QString::fromUtf8(caption));
        b->setGeometry(500 - 100 * static_cast<int>(made.size()), 3, 50, 24);
        made << b;
    }
    made[2]->hide();
    const QRect hiddenBefore = made[2]->geometry();
    const QList<QToolButton*> sorted = collectSpeedButtonsByLeft(&row);
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted.first(), made.last());
    arrangeButtonRow(sorted);
    EXPECT_EQ(made[3]->x(), 0);
    EXPECT_EQ(made[1]->x(), made[3]->width());
    EXPECT_EQ(made[0]->x(), made[3]->width() + made[1]->width());
    EXPECT_EQ(made[2]->geometry(), hiddenBefore);
    EXPECT_EQ(made[0]->width(), made[1]->width()); // three captions: one common width
}

// Ten pixels per character.
int tenPerChar(const QString& s) { return 10 * static_cast<int>(s.size()); }

TEST(WordWrap, LinesHoldTheWordsThatFit) {
    const struct {
        const char* text;
        int width;
        const char* line;
        const char* rest;
    } cases[] = {
        {"eins zwei drei", 90, "eins zwei", "drei"},
        {"eins zwei drei", 50, "eins", "zwei drei"},
        {"Überlangeswort kurz", 50, "Überlangeswort", "kurz"},
        {"a  b", 40, "a  b", ""}, // two blanks: an empty word keeps the double gap
        {"", 50, "", ""},
    };
    for (const auto& c : cases) {
        const TFittingWords cut = takeFittingWords(QString::fromUtf8(c.text), c.width, tenPerChar);
        EXPECT_EQ(cut.line, QString::fromUtf8(c.line)) << c.text;
        EXPECT_EQ(cut.rest, QString::fromUtf8(c.rest)) << c.text;
    }
}

TEST(WordWrap, AreaPlacesLabelsLikeACursor) {
    QWidget parent;
    TTextArea area;
    area.setArea(&parent, 5, 10, 100, tenPerChar, 15);
    EXPECT_EQ(area.LineHeight, 18);
    area.addWrapped(QString());
    EXPECT_EQ(area.labelCount(), 0);
    EXPECT_EQ(QPoint(area.X, area.Y), QPoint(5, 10));
    area.addWrapped(QStringLiteral("Dies ist ein Text mit Unterbrechungszeichen"));
    ASSERT_GE(area.labelCount(), 3);
    EXPECT_EQ(area.label(0)->text(), QStringLiteral("Dies ist"));
    EXPECT_EQ(area.label(0)->parentWidget(), &parent);
    EXPECT_EQ(area.label(area.labelCount() - 1)->text(), QStringLiteral("Unterbrechungszeichen"));
    EXPECT_EQ(area.MaxX, 5 + 210); // the long word sticks out
    area.newHalfLine();
    EXPECT_EQ(area.X, 5);
    const int y = area.Y;
    area.newHalfLine();
    EXPECT_EQ(area.Y - y, 9);
    area.addLabel(QStringLiteral("Link"), true);
    int clicks = 0;
    area.makeLastLabelALink([&] { ++clicks; });
    area.alignLastLabelRight(4);
    EXPECT_EQ(area.LastLabel->x(), 100 - 40 - 4);
    area.clear();
    EXPECT_EQ(area.labelCount(), 0);
    EXPECT_EQ(area.MaxX, 0);
    EXPECT_TRUE(parent.findChildren<QLabel*>().isEmpty());
}

} // namespace
} // namespace clavora::test
