// Proportional sizing of a frame's controls.
#include "cards/FramesSizingUnit.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks how a frame's new size is carried over to the controls recorded for it. Each test starts
// from a record whose base and current size are both 400 x 300, registers widgets with
// addSizedControl, sets percentages or anchors on the returned entry, calls resizeFrame and reads
// the widgets' geometry back.
FrameSizingRec base400x300() {
    FrameSizingRec rec;
    rec.baseWidth = rec.currentWidth = 400;
    rec.baseHeight = rec.currentHeight = 300;
    return rec;
}

TEST(FramesSizingTest, PercentagesOfTheGrowthAreAddedToTheBaseSize) {
    struct Case {
        int percent, base, grownBy, expected;
    };
    // Half of 101 is 50.5 and counts as 50 in both directions: 200 + 50 = 250 and 200 - 50 = 150.
    const Case cases[] = {{50, 200, 101, 250}, {100, 200, 40, 240}, {50, 200, -101, 150}, {0, 200, 80, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        QWidget frame;
        frame.resize(400, 300);
        auto* control = new QWidget(&frame);
        control->resize(c.base, 50);
        FrameSizingRec rec = base400x300();
        ComponentSizingRec* e = addSizedControl(rec, control);
        e->widthPercent = c.percent;
        e->heightPercent = c.percent;
        resizeFrame(rec, 400 + c.grownBy, 300 + c.grownBy, false);
        EXPECT_EQ(control->width(), c.expected);
        EXPECT_EQ(rec.widthDiff, c.grownBy);
    }
}

TEST(FramesSizingTest, AnUnchangedSizeDoesNothingUnlessForced) {
    QWidget frame;
    auto* control = new QWidget(&frame);
    control->resize(100, 20);
    FrameSizingRec rec = base400x300();
    addSizedControl(rec, control)->widthPercent = 100;
    control->resize(10, 20); // moved by someone else meanwhile
    resizeFrame(rec, 400, 300, false);
    EXPECT_EQ(control->width(), 10);
    // addSizedControl took the width of 100 as the base, so the forced pass gives 100 plus 100% of
    // no growth and undoes the 10.
    resizeFrame(rec, 400, 300, true);
    EXPECT_EQ(control->width(), 100);
}

TEST(FramesSizingTest, AnchoredControlsFollowTheirAnchorsAtTheirGaps) {
    QWidget frame;
    auto* top = new QWidget(&frame);
    top->setGeometry(0, 0, 100, 40);
    auto* below = new QWidget(&frame);
    below->setGeometry(0, 50, 100, 40); // gap 10
    auto* right = new QWidget(&frame);
    right->setGeometry(110, 0, 50, 40); // gap 10 right of top
    FrameSizingRec rec = base400x300();
    // Entries in an order where the anchored ones come first: anchors are applied first.
    ComponentSizingRec* b = addSizedControl(rec, below);
    keepBelow(b, top);
    ComponentSizingRec* r = addSizedControl(rec, right);
    keepRightOf(r, top);
    ComponentSizingRec* t = addSizedControl(rec, top);
    t->widthPercent = 100;
    t->heightPercent = 100;
    // The frame grows by 50 x 20, so top becomes 150 x 60. The other two stand before it in the
    // record but are expected at its new edges plus their gaps: 60 + 10 = 70 and 150 + 10 = 160.
    resizeFrame(rec, 450, 320, false);
    EXPECT_EQ(top->size(), QSize(150, 60));
    EXPECT_EQ(below->y(), 70);
    EXPECT_EQ(right->x(), 160);

    // An anchor without an entry of its own: its present bottom counts.
    QWidget* loose = new QWidget(&frame);
    loose->setGeometry(0, 200, 10, 30);
    ComponentSizingRec* l = addSizedControl(rec, new QWidget(&frame));
    l->control->setGeometry(0, 235, 10, 10);
    // The gap is taken here, 235 - 230 = 5, so both widgets need their places first. After the
    // move loose ends at 130, which gives 135; the frame already has 450 x 320, hence the forced
    // call.
    keepBelow(l, loose);
    loose->move(0, 100);
    resizeFrame(rec, 450, 320, true);
    EXPECT_EQ(l->control->y(), 135);
}

} // namespace
} // namespace clavora::test
