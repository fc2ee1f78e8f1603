// The windows of the cards and the main window speak English with the program's language file
// when the interface is English: no German caption, hint or placeholder is left over.
#include "cards/AuthorisationsFormUnit.h"
#include "cards/CardPagesUnit.h"
#include "cards/CardsFixture.h"
#include "cards/DisallowFormUnit.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameGroupsUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/SeekUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class EnglishTextsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        ResetGlobalLngEnv();
        SetUserLanguage(kLangEnglish, 2);
    }
    // The program's language file, English the interface language.
    void loadEnglish() {
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        CardsFixture::TearDown();
    }
    // The German texts left, one a line ('' when none).
    std::string missing(QObject* window) {
        return untranslatedFormTexts(GlobalLngEnv(), window, kLangEnglish).join(u'\n').toStdString();
    }
};

TEST_F(EnglishTextsTest, TheCardsAndTheirDialogsHaveEveryTextInEnglish) {
    loadEnglish();
    TFrameLogin login;
    EXPECT_EQ(missing(&login), "");
    TFrameBuildings2 buildings;
    buildings.initFrame();
    EXPECT_EQ(missing(&buildings), "");
    EXPECT_EQ(buildings.NewBtn->text(), QStringLiteral("New"));
    TFrameGroups groups;
    groups.initFrame();
    EXPECT_EQ(missing(&groups), "");
    const int64_t user = item(rcUser, {{"n", "Anna"}});
    TAuthorisationsForm rights(user, QByteArray());
    EXPECT_EQ(missing(&rights), "");
    TDisallowForm restrictions(user);
    EXPECT_EQ(missing(&restrictions), "");
}

TEST_F(EnglishTextsTest, TheMainWindowAndItsWindowsHaveEveryTextInEnglish) {
    // As at the program's start: the window is made before the language file is read.
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    loadEnglish();
    ASSERT_TRUE(form.afterFormCreate2());
    EXPECT_EQ(form.topMenu(QStringLiteral("File1"))->title(), QStringLiteral("File"));
    EXPECT_EQ(form.menuAction(QStringLiteral("ViewBuildings1"))->text(), QStringLiteral("Buildings"));
    EXPECT_EQ(missing(&form), "");
    TFindForm search;
    EXPECT_EQ(missing(&search), "");
    TContactForm info;
    EXPECT_EQ(missing(&info), "");
    TObjectSelWin picker;
    EXPECT_EQ(missing(&picker), "");
    TDBExportForm exportDialog;
    EXPECT_EQ(missing(&exportDialog), "");
    TFrameHelp help(nullptr);
    EXPECT_EQ(missing(&help), "");
    TOnlyThisHouseFrame onlyThisHouse;
    EXPECT_EQ(missing(&onlyThisHouse), "");
}

} // namespace
} // namespace clavora::test
