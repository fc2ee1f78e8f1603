// The floor-plan frame, the plan window and the properties dialog speak English with the
// program's language file, and the German interface keeps no English.
#include "cards/CardsFixture.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Builds the floor-plan windows in one interface language and collects each text that the form
// checks report, so an empty string means a pass and a failure prints the offending texts. Both
// tests share the global language environment and the user language. The fixture therefore loads
// the language file afresh before each test and resets both afterwards. Each test must pick its
// language first, then build the windows, call initFrame() on the frame and only then compare.
class FloorplanTexts : public CardsFixture {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last. A failed load ends SetUp with a
        // fatal failure, so the test body does not run.
        CardsFixture::SetUp();
        ResetGlobalLngEnv();
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        CardsFixture::TearDown();
    }
    std::string left(QObject* window, uint8_t lang) {
        QStringList found = untranslatedFormTexts(GlobalLngEnv(), window, lang);
        found += otherLanguageTexts(GlobalLngEnv(), window, lang);
        return found.join(u'\n').toStdString();
    }
};

TEST_F(FloorplanTexts, EveryTextIsEnglishInTheEnglishInterface) {
    SetUserLanguage(kLangEnglish, 2);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    TFloorPlanFrame frame;
    frame.initFrame();
    EXPECT_EQ(left(&frame, kLangEnglish), "");
    EXPECT_EQ(frame.FullScreenBtn->text(), QStringLiteral("Full screen"));
    EXPECT_EQ(frame.InsertDoorSymbol1->text(), QStringLiteral("Insert door symbol ..."));
    EXPECT_EQ(frame.InfoLabel1->text(), QStringLiteral("Please choose a building."));
    TFloorplanPropsForm props;
    EXPECT_EQ(left(&props, kLangEnglish), "");
    EXPECT_EQ(props.GrauCheck->text(), QStringLiteral("Show floor plan in black and white"));
    TFloorplanForm form;
    EXPECT_EQ(form.windowTitle().trimmed(), QStringLiteral("Floor plan"));
    // The returned texts are dropped on purpose: the calls run for entries 1 to 14 before the
    // table check below looks at FloorPlanFrame.
    for (int i = 1; i <= 14; ++i) (void)FloorplanFrameUnit::GetText(i);
    EXPECT_EQ(untranslatedTableEntries(GlobalLngEnv(), {QStringLiteral("FloorPlanFrame")}, kLangEnglish).join(u'\n').toStdString(),
              "");
}

TEST_F(FloorplanTexts, TheGermanInterfaceKeepsItsGermanTexts) {
    SetUserLanguage(kLangGerman, 1);
    GlobalLngEnv()->setLanguage(kLangGerman, kLangGerman);
    TFloorPlanFrame frame;
    frame.initFrame();
    // Only the search for texts of the other language runs here; left() would also apply the
    // untranslated-text check.
    EXPECT_EQ(otherLanguageTexts(GlobalLngEnv(), &frame, kLangGerman).join(u'\n').toStdString(), "");
    EXPECT_EQ(frame.FullScreenBtn->text(), QStringLiteral("Vollbild"));
    TFloorplanPropsForm props;
    EXPECT_EQ(otherLanguageTexts(GlobalLngEnv(), &props, kLangGerman).join(u'\n').toStdString(), "");
}

} // namespace
} // namespace clavora::test
