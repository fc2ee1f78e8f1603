/*
 * Checks the helpers that place buttons, labels and wrapped text, from plain arithmetic on widths
 * to real widgets. The first tests compare exact pixel numbers; the later ones build small widget
 * trees, run one layout, arranging or shifting call and read the positions back. Text wrapping is
 * measured at ten pixels per character, so its results do not depend on fonts. Helpers that move a
 * control must also record its new bounds, which two tests read through findComponentInfo.
 */
#include "shell/ButtonRowUnit.h"
#include "shell/WordWrapUnit.h"
#include "shell/ZoomUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The limits fit the upper quartile plus one and a half times the distance between the quartiles.
// For 40, 42, 45, 300 the halves have medians 41 and 172.5, so 172.5 + 1.5 * 131.5 = 369.75 and
// 300 counts. The eight values give 43 and 51, so 51 + 1.5 * 8 = 63 and 300 is left out.
TEST(ButtonRow, RobustMaxIgnoresOnlyOutliers) {
    const struct {
        QList<int32_t> values;
        int32_t expected;
    } cases[] = {
        {{}, 0},
        {{77}, 77},
        {{40, 90}, 90},
        {{300, 45, 40, 42}, 300},                // limit 369.75 → 370
        {{40, 42, 44, 46, 48, 50, 52, 300}, 52}, // limit 63
        {{10, 20, 30}, 30},                      // odd: the largest belongs to neither half
    };
    for (const auto& c : cases) EXPECT_EQ(robustMax(c.values), c.expected);
}

TEST(ButtonRow, WidthsAndSquareButtons) {
    // The common width is the robust maximum plus the extra 9: 52 + 9 = 61. The outlier does not
    // widen the others and gets its own 300 + 9 = 309.
    EXPECT_EQ(buttonRowWidths({40, 42, 44, 46, 48, 50, 52, 300}, 9, 20),
              (QList<int32_t>{61, 61, 61, 61, 61, 61, 61, 309}));
    // The least width counts before the extra is added: 12 is raised to 30, then 30 + 9 = 39.
    EXPECT_EQ(buttonRowWidths({10, 12}, 9, 30), (QList<int32_t>{39, 39}));
}

// A place is a left edge and a line number. The gap of 4 counts only between neighbours, so two
// widths of 40 need 40 + 4 + 40 = 84.
TEST(ButtonRow, ARowThatHasNoRoomGoesOnToFurtherLines) {
    const struct {
        QList<int32_t> widths;
        int32_t rowWidth;
        QList<TRowPlace> expected;
    } cases[] = {
        {{}, 100, {}},
        {{40, 40}, 84, {{0, 0}, {44, 0}}}, // exactly full: one line
        {{40, 40}, 83, {{0, 0}, {0, 1}}},  // one pixel short
        {{40, 40, 40, 40}, 90, {{0, 0}, {44, 0}, {0, 1}, {44, 1}}},
        {{150, 40, 40}, 100, {{0, 0}, {0, 1}, {44, 1}}}, // too wide alone: a line of its own
        {{40, 150, 40}, 100, {{0, 0}, {0, 1}, {0, 2}}},
        {{40, 40}, 0, {{0, 0}, {0, 1}}}, // no room at all: one per line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowWidth);
        EXPECT_EQ(wrapButtonRow(c.widths, c.rowWidth, 4), c.expected);
    }
}

// A wrapping row at a width where all fit, where the last group and the button go below, and
// narrower than one group: no item is laid over another, none leaves the row, a group stays
// on one line, and the row is as high as its lines.
TEST(ButtonRow, AWrappingRowContinuesBelowWithoutOverlapOrCut) {
    QWidget panel;
    auto* row = new TWrapRowLayout(&panel, 8, 6);
    const auto fixed = [&](int w, int h) {
        auto* c = new QWidget(&panel);
        c->setFixedSize(w, h);
        return c;
    };
    const auto group = [&](QWidget* a, QWidget* b) {
        auto* g = new QHBoxLayout;
        // Margins and spacing are set here, not left to the style, so that a group's width can be
        // reckoned: 200 + 8 + 220 = 428.
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(8);
        g->addWidget(a);
        g->addWidget(b);
        row->addGroup(g);
    };
    QWidget* label1 = fixed(200, 16);
    QWidget* box1 = fixed(220, 24);
    QWidget* label2 = fixed(90, 16);
    QWidget* box2 = fixed(180, 24);
    QWidget* button = fixed(80, 26);
    group(label1, box1);
    group(label2, box2);
    row->addWidget(button);
    const QList<QWidget*> all{label1, box1, label2, box2, button};
    EXPECT_EQ(row->sizeHint(), QSize(428 + 8 + 278 + 8 + 80, 26));
    EXPECT_EQ(row->minimumSize().width(), 428);
    // Width 760 holds both groups (428 + 8 + 278 = 714) but not the button, which would need 802.
    // At 700 the second group goes below too and shares its line with the button, 278 + 8 + 80 =
    // 366. Each line is as high as its tallest item.
    const struct {
        int width;
        QList<int> lines;
        int height;
    } cases[] = {{900, {0, 0, 0}, 26}, {760, {0, 0, 1}, 24 + 6 + 26}, {700, {0, 1, 1}, 24 + 6 + 26},
                 {428, {0, 1, 1}, 24 + 6 + 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int height = row->heightForWidth(c.width);
        row->setGeometry(QRect(0, 0, c.width, height));
        EXPECT_EQ(row->itemLines(), c.lines);
        for (QWidget* w : all) {
            EXPECT_LE(w->geometry().right(), c.width - 1) << "inside the row";
            EXPECT_LE(w->geometry().bottom(), height - 1) << "inside the row";
            for (QWidget* other : all) {
                if (other != w) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()));
                }
            }
        }
        EXPECT_EQ(label1->y() + label1->height() / 2, box1->y() + box1->height() / 2) << "centred in the line";
        EXPECT_EQ(height, c.height);
    }
    button->hide();
    // The two groups still need only 714 of the 760, and the hidden item reports -1 in place of a
    // line.
    row->setGeometry(QRect(0, 0, 760, row->heightForWidth(760)));
    EXPECT_EQ(row->itemLines(), (QList<int>{0, 0, -1})) << "a hidden item takes no room";
}

// The right-hand buttons of a wrapping row end at the right edge of their line, beside the
// left ones where the row is wide, on the next line where it is not.
TEST(ButtonRow, TheRightHandButtonsOfAWrappingRowKeepToTheRightEdge) {
    QWidget panel;
    auto* row = new TWrapRowLayout(&panel, 6, 4);
    QList<QWidget*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QWidget(&panel);
        b->setFixedSize(100, 20);
        buttons << b;
        if (i < 2)
            row->addWidget(b);
        else
            row->addRightWidget(b);
    }
    // At 600 the right pair starts at 600 - 100 = 500 and 500 - 6 - 100 = 394. At 300 all four
    // would need 418, so the right pair moves down together, to 200 and 94.
    const struct {
        int width;
        QList<int> lines;
        QList<int> lefts;
    } cases[] = {{600, {0, 0, 0, 0}, {0, 106, 394, 500}}, {300, {0, 0, 1, 1}, {0, 106, 94, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        row->setGeometry(QRect(0, 0, c.width, row->heightForWidth(c.width)));
        EXPECT_EQ(row->itemLines(), c.lines);
        QList<int> lefts;
        for (QWidget* b : buttons) lefts << b->x();
        EXPECT_EQ(lefts, c.lefts);
    }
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
    // The hidden button is collected too; it is arrangeButtonRow that passes over it and leaves
    // its geometry alone.
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted.first(), made.last());
    arrangeButtonRow(sorted);
    EXPECT_EQ(made[3]->x(), 0);
    EXPECT_EQ(made[1]->x(), made[3]->width());
    EXPECT_EQ(made[0]->x(), made[3]->width() + made[1]->width());
    EXPECT_EQ(made[2]->geometry(), hiddenBefore);
    EXPECT_EQ(made[0]->width(), made[1]->width()); // three captions: one common width
}

TEST(ButtonRow, SizeControlToCaptionFitsTheTextAndCentresOverTheOther) {
    QWidget form;
    auto* other = new QLabel(&form);
    other->setGeometry(100, 50, 300, 40);
    auto* button = new QPushButton(&form);
    button->setGeometry(0, 0, 10, 24);
    button->hide();
    const QString caption = QString::fromUtf8("Übernehmen");
    sizeControlToCaption(button, caption, other);
    const int w = QFontMetrics(button->font()).horizontalAdvance(caption + QStringLiteral("XXXXXX"));
    EXPECT_EQ(button->text(), caption);
    // Only the width follows the text; the height of 24 stays, which gives y = 50 + 8 = 58.
    EXPECT_EQ(button->geometry(), QRect(100 + (300 - w) / 2, 50 + (40 - 24) / 2, w, 24));
    EXPECT_FALSE(button->isHidden());
    ASSERT_NE(findComponentInfo(button), nullptr);
    EXPECT_EQ(findComponentInfo(button)->OrigBounds, button->geometry()); // the next zoom starts here
    sizeControlToCaption(nullptr, caption, other);
}

TEST(ButtonRow, ShiftControlsBelowMovesOnlyTheLowerControls) {
    QWidget panel;
    auto* above = new QLabel(&panel);
    above->setGeometry(10, 10, 50, 20);
    auto* at = new QLabel(&panel);
    at->setGeometry(10, 50, 50, 20);
    auto* below = new QLabel(&panel);
    below->setGeometry(80, 90, 50, 20);
    // The limit is inclusive: the label at y = 50 moves to 80, and x is left as it was.
    shiftControlsBelow(&panel, 50, 30);
    EXPECT_EQ(above->pos(), QPoint(10, 10));
    EXPECT_EQ(at->pos(), QPoint(10, 80));
    EXPECT_EQ(below->pos(), QPoint(80, 120));
    EXPECT_EQ(findComponentInfo(below)->OrigBounds, below->geometry());

    QScrollArea area;
    auto* content = new QWidget;
    content->resize(300, 200);
    auto* top = new QLabel(content);
    top->setGeometry(10, 10, 50, 20);
    auto* low = new QLabel(content);
    low->setGeometry(10, 150, 50, 20);
    area.setWidget(content);
    area.resize(200, 100);
    area.show();
    area.verticalScrollBar()->setValue(60);
    shiftControlsBelow(&area, 1000, 40); // nothing below: nothing changes
    EXPECT_EQ(content->height(), 200);
    area.verticalScrollBar()->setValue(60);
    // The scroll offset of 60 must not get into the positions: top keeps its 10 and low goes from
    // 150 to 190. The content is then sized to the lowest control's bottom, 190 + 20, plus a
    // margin of zoomY(12).
    shiftControlsBelow(&area, 100, 40);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    EXPECT_EQ(top->pos(), QPoint(10, 10));
    EXPECT_EQ(low->pos(), QPoint(10, 190));
    EXPECT_EQ(content->height(), 190 + 20 + zoomY(12));
}

// Ten pixels per character.
int tenPerChar(const QString& s) {
    return 10 * static_cast<int>(s.size());
}

// A width equal to the limit still fits: "eins zwei" is 9 characters, 90 pixels. The first word is
// taken even when it is too wide, 140 against 50; otherwise the rest would not get shorter and a
// caller looping on it would not end.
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
    // "Dies ist" takes 80 and with "ein" it would take 120, more than the area has. The 21 letters
    // of the last word need 210 and stand on a line of their own.
    area.addWrapped(QStringLiteral("Dies ist ein Text mit Unterbrechungszeichen"));
    ASSERT_GE(area.labelCount(), 3);
    EXPECT_EQ(area.label(0)->text(), QStringLiteral("Dies ist"));
    EXPECT_EQ(area.label(0)->parentWidget(), &parent);
    EXPECT_EQ(area.label(area.labelCount() - 1)->text(), QStringLiteral("Unterbrechungszeichen"));
    EXPECT_EQ(area.MaxX, 5 + 210); // the long word sticks out
    // The first call brings X back to the left edge; the second, made at the start of a line,
    // moves Y by 9, half of LineHeight.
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
    // No event loop runs here, so the labels must leave the parent within clear() itself.
    EXPECT_TRUE(parent.findChildren<QLabel*>().isEmpty());
}

} // namespace
} // namespace clavora::test
