#include "shell/ScrollingFormUnit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// A form of twelve fields over a button row, as the program's forms are built.
struct TallForm {
    QDialog form;
    std::vector<QLineEdit*> fields;
    QPushButton* ok = nullptr;
    QVBoxLayout* layout = new QVBoxLayout(&form);
    TallForm() {
        for (int i = 0; i < 12; ++i) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("Feld %1").arg(i), &form));
            fields.push_back(new QLineEdit(&form));
            row->addWidget(fields.back());
            layout->addLayout(row);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        ok = new QPushButton(QStringLiteral("OK"), &form);
        buttons->addWidget(ok);
        layout->addLayout(buttons);
    }
};

TEST(ScrollingForm, TheBodyScrollsTheButtonRowStaysInSightAndTheTabOrderHolds) {
    TallForm f;
    const int tallBefore = f.form.minimumSizeHint().height();
    TContentScrollArea* scroll = scrollFormBody(f.layout, QStringLiteral("BodyScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("BodyScroll"));
    for (QLineEdit* e : f.fields) EXPECT_TRUE(scroll->widget()->isAncestorOf(e));
    EXPECT_FALSE(scroll->isAncestorOf(f.ok));
    // The form now gives way below what its fields need; the scroll area still asks for all.
    EXPECT_LT(f.form.minimumSizeHint().height(), tallBefore);
    EXPECT_GE(scroll->sizeHint().height(), scroll->widget()->sizeHint().height());

    f.form.resize(300, 200);
    f.form.show();
    EXPECT_TRUE(f.ok->isVisible());
    EXPECT_LE(f.ok->geometry().bottom(), f.form.height());
    EXPECT_LT(scroll->viewport()->height(), scroll->widget()->height());
    // Tab walks the fields in their order, then to the button.
    QWidget* w = f.fields.front();
    for (size_t i = 1; i < f.fields.size(); ++i) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
        EXPECT_EQ(w, f.fields[i]) << i;
    }
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    EXPECT_EQ(w, f.ok);
}

TEST(ScrollingForm, ItemsInTheMiddleScrollInTheirPlace) {
    TallForm f;
    TContentScrollArea* scroll = scrollFormItems(f.layout, QStringLiteral("Middle"), 2, 10, 0);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(f.layout->count(), 2 + 1 + 2 + 1);
    EXPECT_EQ(f.layout->itemAt(2)->widget(), scroll);
    EXPECT_FALSE(scroll->isAncestorOf(f.fields[1]));
    EXPECT_TRUE(scroll->isAncestorOf(f.fields[2]));
    EXPECT_TRUE(scroll->isAncestorOf(f.fields[9]));
    EXPECT_FALSE(scroll->isAncestorOf(f.fields[10]));
}

TEST(ScrollingForm, AWindowKeepsWithinItsRoomButNotBelowItsLeastSize) {
    struct Case {
        QSize wanted, least, room, expected;
    } cases[] = {
        {{760, 420}, {300, 200}, {640, 400}, {640, 400}},
        {{500, 300}, {300, 200}, {640, 400}, {500, 300}},
        {{760, 420}, {700, 450}, {640, 400}, {700, 450}},
        {{760, 420}, {300, 200}, {}, {760, 420}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeWithinRoom(c.wanted, c.least, c.room), c.expected)
            << c.wanted.width() << "x" << c.wanted.height();
}

} // namespace
} // namespace clavora::test
