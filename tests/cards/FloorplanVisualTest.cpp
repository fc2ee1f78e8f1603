// The plan view's geometry (turns, scaling, zoom steps, round trips) and its picture cache.
#include "cards/CardsFixture.h"
#include "cards/FloorplanVisualUnit.h"
#include "cards/PictureHelpersUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks plan geometry as plain arithmetic first, then the cached pictures built with it. Points
// go from plan to view by turning inside the plan's size and then scaling, and viewToPlan takes
// the way back. TPictureViews holds one source and the views derived from it, found by rotation,
// zoom and symbol flag. TVisualFloorplan ties both together: it needs a loaded picture before
// buildViewBitmap() returns anything, and its viewKey chooses which view is drawn.
TEST(FloorplanGeometry, PlanPointsShowWhereThePictureTurnsThem) {
    struct Case {
        int rotation, zoom;
        int32_t vx, vy;
    };
    // A 1000 × 600 plan and its point (100, 50).
    const Case cases[] = {
        {0, 100, 100, 50},  {90, 100, 550, 100}, {90, 50, 275, 50},   {180, 100, 900, 550},
        {270, 100, 50, 900}, {0, 200, 200, 100},  {270, 25, 12, 225}, {180, 12, 108, 66},
    };
    for (const Case& c : cases) {
        TVisualFloorplan v;
        ASSERT_TRUE(v.views.loadFromImage(QImage(1000, 600, QImage::Format_ARGB32), QStringLiteral("p")));
        v.viewKey.rotation = static_cast<uint16_t>(c.rotation);
        v.viewKey.zoom = static_cast<uint16_t>(c.zoom);
        int32_t x = 100, y = 50;
        v.planToView(x, y);
        EXPECT_EQ(x, c.vx) << c.rotation << "° " << c.zoom << "%";
        EXPECT_EQ(y, c.vy) << c.rotation << "° " << c.zoom << "%";
    }
}

// Runs points through planToView and then viewToPlan, both of which change their arguments in
// place. The points include the corners (0, 0) and (999, 599), where an off-by-one in a turn would
// show.
TEST(FloorplanGeometry, ViewToPlanUndoesPlanToViewAtEveryRotationAndZoom) {
    TVisualFloorplan v;
    ASSERT_TRUE(v.views.loadFromImage(QImage(1000, 600, QImage::Format_ARGB32), QStringLiteral("p")));
    const int32_t points[][2] = {{0, 0}, {100, 50}, {999, 599}, {500, 300}, {1, 598}, {37, 411}};
    for (const int rotation : {0, 90, 180, 270}) {
        for (const int zoom : {12, 25, 50, 100, 150, 200}) {
            v.viewKey.rotation = static_cast<uint16_t>(rotation);
            v.viewKey.zoom = static_cast<uint16_t>(zoom);
            // A shown point a whole plan pixel stands for is found again within a plan pixel.
            const int tolerance = zoom >= 100 ? 0 : (100 + zoom - 1) / zoom;
            // The tolerance is 100 / zoom rounded up, because below 100 % several plan pixels
            // share one view pixel: 12 % allows 9, 25 % allows 4 and 50 % allows 2. From 100 %
            // upwards the trip must be exact.
            for (const auto& p : points) {
                int32_t x = p[0], y = p[1];
                v.planToView(x, y);
                v.viewToPlan(x, y);
                EXPECT_LE(std::abs(x - p[0]), tolerance) << rotation << "° " << zoom << "% " << p[0];
                EXPECT_LE(std::abs(y - p[1]), tolerance) << rotation << "° " << zoom << "% " << p[1];
            }
            const QSize s = v.viewSize();
            // A quarter turn exchanges the sides, so the view's width comes from the plan's
            // height: at 90° and 50 % it is 600 * 50 / 100 = 300.
            const bool swapped = rotation == 90 || rotation == 270;
            EXPECT_EQ(s.width(), roundHalfEven((swapped ? 600 : 1000) * zoom / 100.0));
        }
    }
}

// The initialiser gives width, height, x, y, rotation and zoom. At 100 % no rounding takes part,
// so turning there and back must restore the point exactly, also when 270° and 90° add up to a
// full turn.
TEST(FloorplanGeometry, QuarterTurnsAreExactInversesOfEachOther) {
    for (int x = 0; x <= 30; x += 7) {
        for (int y = 0; y <= 20; y += 5) {
            TViewGeometry g{30, 20, x, y, 0, 100};
            g.turnRight();
            EXPECT_EQ(g.rotation, 90);
            g.turnLeft();
            EXPECT_EQ(g.x, x);
            EXPECT_EQ(g.y, y);
            EXPECT_EQ(g.width, 30);
            g.turnBy(270);
            g.turnBy(90);
            EXPECT_EQ(g.x, x);
            EXPECT_EQ(g.y, y);
            EXPECT_EQ(g.rotation, 0);
            g.turnBy(720 + 45); // whole turns and a remainder below 90 change nothing
            EXPECT_EQ(g.x, x);
            EXPECT_EQ(g.rotation, 0);
            // A negative angle is brought into the range 0 to 270, so -90 ends as 270.
            g.turnTo(-90);
            EXPECT_EQ(g.rotation, 270);
            g.turnTo(0);
            EXPECT_EQ(g.x, x);
            EXPECT_EQ(g.y, y);
        }
    }
}

TEST(FloorplanGeometry, ScalingRoundsHalvesToEven) {
    // Each value is odd so that halving lands on .5: 50.5 gives 50, 16.5 gives 16, 20.5 gives 20
    // and 2.5 gives 2. Rounding halves up would give 51, 17, 21 and 3.
    TViewGeometry g{101, 33, 41, 5, 0, 100};
    g.scaleTo(50);
    EXPECT_EQ(g.width, 50);
    EXPECT_EQ(g.height, 16);
    EXPECT_EQ(g.x, 20);
    EXPECT_EQ(g.y, 2);
    // Scaling back starts from the rounded 50, so the width returns as 100 and not as the original
    // 101: scaling down loses precision for good.
    g.scaleTo(0); // counts as 100
    EXPECT_EQ(g.zoom, 100);
    EXPECT_EQ(g.width, 100);
}

TEST(FloorplanGeometry, ZoomAndRotationSteps) {
    // Below 50 the step goes to the next of 25 and 50; from there it adds 50, so 75 becomes 125.
    // At 200 and above the value stays as it is, and 250 is not pulled back.
    const std::pair<int, int> in[] = {{100, 150}, {150, 200}, {200, 200}, {250, 250}, {12, 25},
                                      {25, 50},   {49, 50},   {75, 125},  {0, 25}};
    for (const auto& [from, to] : in) EXPECT_EQ(nextZoomIn(from), to) << from;
    // Zooming out takes off 50 above 50, so 75 becomes 25; lower values drop to 25 and then 12,
    // where it stops.
    const std::pair<int, int> out[] = {{100, 50}, {50, 25}, {25, 12}, {12, 12}, {75, 25},
                                       {26, 25},  {200, 150}, {13, 12}};
    for (const auto& [from, to] : out) EXPECT_EQ(nextZoomOut(from), to) << from;
    EXPECT_EQ(rotatedRight(270), 0);
    // An angle between quarter turns first falls to the quarter below: 45 counts as 0 and turns
    // right to 90, 33 counts as 0 and turns left to 270.
    EXPECT_EQ(rotatedRight(45), 90);
    EXPECT_EQ(rotatedLeft(0), 270);
    EXPECT_EQ(rotatedLeft(33), 270);
    EXPECT_EQ(rotatedLeft(90), 0);
}

class FloorplanCache : public CardsFixture {};

TEST_F(FloorplanCache, ViewsAreKeyedByRotationZoomAndFlag) {
    TPictureViews views;
    EXPECT_EQ(views.makeView(TViewKey{0, 50, 0}), nullptr) << "nothing without a source";
    QImage source(400, 200, QImage::Format_ARGB32);
    source.fill(qRgb(255, 255, 255));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) source.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(views.loadFromImage(source, QStringLiteral("a")));
    const TPictureView* base = views.findOrMakeView(TViewKey{0, 0, 0});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base, views.sourceView()) << "zoom 0 is the source's 100";
    const TPictureView* copy100 = views.makeView(TViewKey{0, 100, 1});
    // QImage shares pixels between copies until one is changed, and constBits() does not detach,
    // so different addresses prove separate buffers.
    EXPECT_NE(copy100->bitmap.constBits(), views.sourceView()->bitmap.constBits())
        << "a made view at 100 % is a duplicate, not the source's pixels";
    EXPECT_EQ(copy100->key.withSymbols, 0) << "a made view is plain";
    const TPictureView* half = views.findOrMakeView(TViewKey{0, 50, 0});
    EXPECT_EQ(half->bitmap.size(), QSize(200, 100));
    EXPECT_EQ(views.findOrMakeView(TViewKey{0, 50, 0}), half) << "found again, not made";
    // Traced through: the 40 by 40 red square shrinks to 20 by 20 at 50 %, and the right turn
    // moves it to x 80 to 99, y 0 to 19 of the 100 by 200 view. Red has no green part, while white
    // has 255.
    const TPictureView* turned = views.findOrMakeView(TViewKey{90, 50, 0});
    EXPECT_EQ(turned->bitmap.size(), QSize(100, 200));
    EXPECT_EQ(qGreen(turned->bitmap.pixel(95, 5)), 0) << "the top left turns to the top right";
    EXPECT_EQ(qGreen(turned->bitmap.pixel(5, 5)), 255);
    const int count = views.count();
    const TPictureView* set = views.setViewBitmap(TViewKey{90, 50, 1}, QImage(3, 3, QImage::Format_ARGB32));
    EXPECT_EQ(views.count(), count + 1);
    // Replacing must keep the entry's address, since the pointer taken before is still used below
    // to read the new width.
    EXPECT_EQ(views.setViewBitmap(TViewKey{90, 50, 1}, QImage(4, 4, QImage::Format_ARGB32)), set);
    EXPECT_EQ(views.count(), count + 1) << "the same key replaces the bitmap";
    EXPECT_EQ(set->bitmap.width(), 4);
    // A null image is refused with a null result.
    EXPECT_EQ(views.setViewBitmap(TViewKey{90, 50, 1}, QImage()), nullptr);
}

TEST_F(FloorplanCache, AnUnreadableSecondPictureKeepsTheFirst) {
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(good));
    const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    TPictureViews views;
    ASSERT_TRUE(views.loadFromFile(good));
    (void)views.findOrMakeView(TViewKey{0, 50, 0});
    // Neither undecodable content nor an empty name may disturb what is loaded: the source and the
    // 50 % view made from it remain, hence the count of 2.
    EXPECT_FALSE(views.loadFromFile(bad));
    EXPECT_FALSE(views.loadFromFile(QString()));
    EXPECT_EQ(views.fileName(), good);
    EXPECT_EQ(views.count(), 2);
    EXPECT_EQ(views.width(), 60);
}

TEST_F(FloorplanCache, TheShownViewCarriesTheSymbolsAndIsRebuiltEachTime) {
    const int64_t plan = item(rcFloorPlan, {{"flr", "EG"}});
    const int64_t s = item(rcDoorSymbol, {{"xy", "100;50"}, {"dim", "20"}, {"rot", "0"}});
    // The symbol belongs to the plan through this link; its position is stored in plan pixels.
    db().linkItems(s, plan, rcDoorSymbol, rcFloorPlan);
    TVisualFloorplan v;
    EXPECT_EQ(v.buildViewBitmap(), nullptr) << "nothing without a picture";
    QImage white(1000, 600, QImage::Format_ARGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(v.views.loadFromImage(white, QStringLiteral("p")));
    v.plan = plan;
    v.activeSymbol = s;
    // The colour value holds blue in its high byte, whereas qRgb takes red first.
    gActiveDoorColor() = 0xFF0000; // blue
    for (const int rotation : {0, 90, 180, 270}) {
        // The key asks for no symbols, yet the view that comes back is marked as having them.
        v.viewKey = TViewKey{static_cast<uint16_t>(rotation), 100, 0};
        const TPictureView* shown = v.buildViewBitmap();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->key.withSymbols, 1);
        int32_t x = 100, y = 50;
        v.planToView(x, y);
        EXPECT_EQ(shown->bitmap.pixel(x, y), qRgb(0, 0, 255)) << rotation;
        // The active coordinate stays in plan pixels whatever the rotation, while the drawn pixel
        // moves, for example to (900, 550) at 180°.
        EXPECT_EQ(v.activeCoord.x, 100);
    }
    // Symbols must be drawn on a copy, or every later view would inherit them from the source.
    EXPECT_EQ(v.views.sourceView()->bitmap.pixel(100, 50), qRgb(255, 255, 255)) << "the source stays clean";
    // In black and white the plan turns grey, the symbols keep their colour.
    QImage red(1000, 600, QImage::Format_ARGB32);
    red.fill(qRgb(255, 200, 200));
    ASSERT_TRUE(v.views.loadFromImage(red, QStringLiteral("red")));
    v.props.gray = true;
    v.viewKey = TViewKey{0, 100, 0};
    const TPictureView* grey = v.buildViewBitmap();
    ASSERT_NE(grey, nullptr);
    const QRgb paper = grey->bitmap.pixel(500, 500);
    EXPECT_EQ(qRed(paper), qGreen(paper));
    EXPECT_EQ(qGreen(paper), qBlue(paper));
    EXPECT_EQ(grey->bitmap.pixel(100, 50), qRgb(0, 0, 255)) << "the symbol stays blue";
    EXPECT_EQ(v.views.sourceView()->bitmap.pixel(500, 500), qRgb(255, 200, 200));
    // A second build under the same key must replace its view; otherwise the cache would grow with
    // each redraw.
    const int views = v.views.count();
    (void)v.buildViewBitmap();
    EXPECT_EQ(v.views.count(), views) << "rebuilt in place";
}

TEST(PictureHelpers, FitScaleAndResampling) {
    EXPECT_DOUBLE_EQ(fitScale(800, 600, 400, 400), 0.5);
    // The tighter side decides: 400 / 300 would fit the width, but the height allows only 400 /
    // 600. The scale never exceeds 1, so small pictures are not enlarged, and a zero side also
    // gives 1.
    EXPECT_DOUBLE_EQ(fitScale(300, 600, 400, 400), 400.0 / 600);
    EXPECT_DOUBLE_EQ(fitScale(0, 600, 400, 400), 1.0);
    EXPECT_DOUBLE_EQ(fitScale(100, 100, 400, 400), 1.0);
    const QImage p(200, 100, QImage::Format_ARGB32);
    // The percentage is bounded at both ends: 0 still yields 4 by 4 pixels, and 5000 yields ten
    // times the size, as 1000 % would.
    EXPECT_EQ(resamplePercent(p, 0).size(), QSize(4, 4));
    EXPECT_EQ(resamplePercent(p, 5000).size(), QSize(2000, 1000));
    EXPECT_EQ(resamplePercent(p, 33).size(), QSize(66, 33));
    EXPECT_TRUE(resamplePercent(QImage(), 50).isNull());
}

} // namespace
} // namespace clavora::test
