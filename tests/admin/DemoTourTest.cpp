// The demo tour's parts without the main window: the panel and frame geometry, the step table
// and the tour texts (both languages, every step; a missing file stops the tour with a message).
#include "admin/DemoTourUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/UnitCV100Win.h"
#include "support/LngTestSupport.h"
#include "support/PlatformSandbox.h"
#include "support/TestPaths.h"

#include <QFrame>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

class DemoTourTest : public ::testing::Test, protected PlatformSandbox {
protected:
    void SetUp() override {
        resetDemoTourTexts();
        ResetGlobalLngEnv();
        ASSERT_NE(
            LoadLngFile(GlobalLngEnv(), sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
            nullptr);
    }
    void TearDown() override {
        resetDemoTourTexts();
        ResetGlobalLngEnv();
    }
    ScopedPgmSet keepSet;
};

TEST_F(DemoTourTest, PanelHeightGrowsByLineAboveTheMinimumAndScales) {
    EXPECT_EQ(tourPanelHeight(3, 0, 34, 1.0), 60 + 72 + 34);
    EXPECT_EQ(tourPanelHeight(1, 3, 34, 1.0), 60 + 72 + 34) << "the minimum counts";
    EXPECT_EQ(tourPanelHeight(3, 0, 40, 1.5), 198 + 40);
}

TEST_F(DemoTourTest, PanelIsCentredInTheHalfOfItsPlacementBelowThePages) {
    const QSize client(1000, 830);
    const QSize panel(700, 166);
    // Height below the pages: 800.
    EXPECT_EQ(tourPanelRect(client, 30, tpUpper, panel), QRect(150, 30 + (400 - 166) / 2, 700, 166));
    EXPECT_EQ(tourPanelRect(client, 30, tpCentre, panel), QRect(150, 30 + (800 - 166) / 2, 700, 166));
    EXPECT_EQ(tourPanelRect(client, 30, tpLower, panel), QRect(150, 30 + (400 - 166) / 2 + 400, 700, 166));
    // A panel taller than half the room starts at the top of the pages, never above.
    EXPECT_EQ(tourPanelRect(QSize(600, 330), 30, tpUpper, QSize(700, 200)).topLeft(), QPoint(-50, 30));
}

TEST_F(DemoTourTest, FrameBarsSurroundTheAreaWithTheirThickness) {
    const auto bars = tourFrameBars(QRect(100, 50, 200, 80));
    EXPECT_EQ(bars[0], QRect(88, 38, 224, 12));  // top
    EXPECT_EQ(bars[1], QRect(88, 38, 12, 104));  // left
    EXPECT_EQ(bars[2], QRect(300, 38, 12, 104)); // right
    EXPECT_EQ(bars[3], QRect(88, 130, 224, 12)); // bottom
}

// A target at the window's edge (the menu bar at the top, a card at the bottom right) keeps
// all four bars inside the window; a side with no room outside gets a thin bar over the border.
TEST_F(DemoTourTest, FrameBarsStayInsideTheWindow) {
    const QRect room(0, 0, 1400, 1000);
    struct Case {
        const char* what;
        QRect area;
        std::array<QRect, 4> bars; // top, left, right, bottom
    };
    const Case cases[] = {
        {"with room on every side",
         QRect(100, 50, 200, 80),
         {QRect(88, 38, 224, 12), QRect(88, 38, 12, 104), QRect(300, 38, 12, 104), QRect(88, 130, 224, 12)}},
        {"menu bar along the top",
         QRect(0, 0, 1400, 25),
         {QRect(0, 0, 1400, 4), QRect(0, 0, 4, 37), QRect(1396, 0, 4, 37), QRect(0, 25, 1400, 12)}},
        {"card in the bottom right corner",
         QRect(700, 500, 700, 500),
         {QRect(688, 488, 712, 12), QRect(688, 488, 12, 512), QRect(1396, 488, 4, 512),
          QRect(688, 996, 712, 4)}},
        {"one pixel from the edge",
         QRect(1, 1, 100, 20),
         {QRect(0, 0, 113, 4), QRect(0, 0, 4, 33), QRect(101, 0, 12, 33), QRect(0, 21, 113, 12)}},
    };
    for (const Case& c : cases) {
        const auto bars = tourFrameBars(c.area, room);
        for (size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i], c.bars[i]) << c.what << ", bar " << i;
            EXPECT_TRUE(room.contains(bars[i])) << c.what << ", bar " << i;
            EXPECT_GE(std::min(bars[i].width(), bars[i].height()), kTourEdgeBarThickness) << c.what << ", bar " << i;
        }
    }
}

TEST_F(DemoTourTest, FourteenStepsWithTheirPagesAndTheEndLast) {
    const auto& steps = demoTourSteps();
    ASSERT_EQ(steps.size(), static_cast<size_t>(kDemoTourSteps));
    EXPECT_TRUE(steps[1].fillDemo);
    EXPECT_EQ(steps[1].page, pgKeys);
    EXPECT_EQ(steps[6].page, pgPersons);
    EXPECT_TRUE(steps[8].showAllDoors);
    EXPECT_EQ(steps[10].page, pgDoors);
    EXPECT_EQ(steps[11].page, pgCylinders);
    EXPECT_EQ(steps[12].placement, tpCentre);
    EXPECT_TRUE(steps[13].last);
    for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_FALSE(steps[i].last) << i;
}

TEST_F(DemoTourTest, EveryStepHasItsTextInGermanAndEnglish) {
    PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/');
    ASSERT_NE(demoTourTexts(), nullptr);
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        GlobalLngEnv()->setLanguage(lang, lang == kLangGerman ? kLangEnglish : kLangGerman);
        QStringList seen;
        for (int n = 1; n <= kDemoTourSteps; ++n) {
            const QString text = demoTourText(n);
            EXPECT_FALSE(text.isEmpty()) << int(lang) << " step " << n;
            EXPECT_FALSE(text.contains(QStringLiteral("#13#"))) << "line breaks made";
            EXPECT_FALSE(seen.contains(text)) << n;
            seen << text;
        }
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    const QString german = demoTourText(1);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    EXPECT_NE(demoTourText(1), german);
    EXPECT_TRUE(demoTourText(1).startsWith(QStringLiteral("Welcome")));
}

TEST_F(DemoTourTest, AMissingTourFileIsReportedAndNoTourStarts) {
    QTemporaryDir empty;
    PgmSet().PgmFolder = empty.path() + QLatin1Char('/');
    EXPECT_EQ(demoTourTexts(), nullptr);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests.back().message.contains(QStringLiteral("DemoTour.lng")));
    startDemoTour();
    EXPECT_EQ(demoTour(), nullptr) << "no tour without texts";
    EXPECT_EQ(shown.requests.size(), 2u) << "asked again at the next start";
}

TEST_F(DemoTourTest, ATourWhoseMainWindowWasClosedIsDroppedAndMadeAgainInTheNewOne) {
    auto first = std::make_unique<QWidget>();
    ensureDemoTour(first.get());
    ASSERT_NE(demoTour(), nullptr);
    first.reset(); // the main window goes, and the tour's panel and bars with it
    // The language switch of the next main window reaches no panel of the old one.
    demoTourLanguageChanged();
    relayoutDemoTour();
    endDemoTour();
    EXPECT_EQ(demoTour(), nullptr);
    QWidget second;
    ensureDemoTour(&second);
    ASSERT_NE(demoTour(), nullptr);
    EXPECT_EQ(demoTour()->Panel->parentWidget(), &second);
    EXPECT_FALSE(demoTour()->panelShown());
    freeDemoTour();
}

} // namespace
} // namespace clavora::test
