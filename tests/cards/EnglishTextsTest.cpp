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
#include "cards/ListingFrameUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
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
    // The German texts left, one a line ('' when none): form texts no translator turns into
    // English, and captions, tabs and choice entries that are German phrases.
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }
    // The English texts left in the German interface.
    std::string english(QObject* window) {
        return otherLanguageTexts(GlobalLngEnv(), window, kLangGerman).join(u'\n').toStdString();
    }
    // The messages shown so far that hold a line of the other language than target.
    std::string wrongMessages(uint8_t target) {
        QStringList wrong;
        for (const auto& r : shown.requests)
            if (isOtherLanguageText(GlobalLngEnv(), r.message, target)) wrong << r.message;
        return wrong.join(u'\n').toStdString();
    }
    // The messages a new user meets on the buildings card: a name missing, a name twice, the
    // floor plan.
    void provokeCardMessages(TFrameBuildings2& card) {
        (void)item(rcBuilding, {{"n", "Haus Nord"}});
        card.refreshList();
        ASSERT_EQ(card.letterCommand(u'N'), true);
        shown.queueAnswer(platform::mrOk);
        (void)card.letterCommand(u'S');
        card.BuildingNameEd->setText(QStringLiteral("Haus Nord"));
        (void)card.letterCommand(u'S');
        card.cancelEdit();
        card.showFloorsPage(true);
        card.PlanBtn->click();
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
    EXPECT_EQ(form.topMenu(QStringLiteral("File1"))->title(), QStringLiteral("&File"));
    // The word in English with a letter of its own (the menu gives out its free letters).
    const QString buildings = form.menuAction(QStringLiteral("ViewBuildings1"))->text();
    EXPECT_EQ(QString(buildings).remove(u'&'), QStringLiteral("Buildings"));
    EXPECT_EQ(buildings.count(u'&'), 1) << buildings.toStdString();
    EXPECT_EQ(missing(&form), "");
    TFindForm search;
    EXPECT_EQ(missing(&search), "");
    // The print commands are named as commands, not as the wait message of a running print.
    EXPECT_EQ(search.PrintBtn->text(), QStringLiteral("Print ..."));
    EXPECT_EQ(form.menuAction(QStringLiteral("Print1"))->text(), QStringLiteral("&Print ..."));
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

TEST_F(EnglishTextsTest, TheMessagesOfTheCardsAreInEnglish) {
    loadEnglish();
    TFrameBuildings2 buildings;
    buildings.initFrame();
    ASSERT_NO_FATAL_FAILURE(provokeCardMessages(buildings));
    ASSERT_GE(shown.requests.size(), 3u);
    EXPECT_EQ(wrongMessages(kLangEnglish), "");
    QStringList texts;
    for (const auto& r : shown.requests) texts << r.message;
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Please change the name!")))
        << texts.join(u'\n').toStdString();
}

// The other way round: the German interface shows no English caption, tab, choice or message.
TEST_F(EnglishTextsTest, TheGermanInterfaceHasNoEnglishLeft) {
    loadEnglish();
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    TFrameBuildings2 buildings;
    buildings.initFrame();
    EXPECT_EQ(english(&buildings), "");
    TFrameGroups groups;
    groups.initFrame();
    EXPECT_EQ(english(&groups), "");
    EXPECT_EQ(groups.ListingFrame->SysCombo->itemText(0), QStringLiteral("alle Schlie\u00DFanlagen"));
    TFindForm search;
    EXPECT_EQ(english(&search), "");
    TContactForm info;
    info.fill();
    EXPECT_EQ(english(&info), "");
    ASSERT_NO_FATAL_FAILURE(provokeCardMessages(buildings));
    EXPECT_EQ(wrongMessages(kLangGerman), "");
}

// A language change in either direction: every text follows, the choice boxes too, and the
// captions that code places are sized for the new words.
TEST_F(EnglishTextsTest, ALanguageChangeReachesEveryTextAndSizesTheCaptionsAgain) {
    loadEnglish();
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2());
    form.resize(1200, 800);
    form.show();
    auto* groups = dynamic_cast<TFrameGroups*>(form.createPageFrame(pgGroups));
    auto* buildings = dynamic_cast<TFrameBuildings2*>(form.createPageFrame(pgBuildings));
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(buildings, nullptr);
    form.goToPage(pgGroups, true);
    for (const uint8_t lang : {kLangGerman, kLangEnglish, kLangGerman}) {
        SCOPED_TRACE(lang == kLangGerman ? "to German" : "to English");
        ASSERT_TRUE(form.retextAll(lang));
        EXPECT_EQ(otherLanguageTexts(GlobalLngEnv(), &form, lang).join(u'\n').toStdString(), "");
        EXPECT_EQ(groups->ListingFrame->SysCombo->itemText(0),
                  lang == kLangGerman ? QStringLiteral("alle Schlie\u00DFanlagen")
                                      : QStringLiteral("all key systems"));
        for (QWidget* frame :
             {static_cast<QWidget*>(groups->LinkKeysFrame), static_cast<QWidget*>(groups->LinkSubgroupsFrame),
              static_cast<QWidget*>(groups->ListingFrame)})
            EXPECT_EQ(clippedLabels(frame).join(u'\n').toStdString(), "");
        for (QToolButton* b : {groups->NewBtn, groups->EdBtn})
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
    }
}

// The tab of the persons linked to a building follows the database's word for persons; their
// title keeps its own words, in either language.
TEST_F(EnglishTextsTest, TheBuildingsPersonsTabUsesTheDatabasesWordAndTheTitleItsOwn) {
    loadEnglish();
    TFrameBuildings2 buildings;
    buildings.initFrame();
    const auto tab = [&] { return buildings.PersonsPageControl->tabText(0); };
    const auto title = [&] { return buildings.PersLinkingFrame->TitleLabel->text(); };
    EXPECT_EQ(tab(), QStringLiteral("Staff"));
    EXPECT_EQ(title(), QStringLiteral("assigned persons ..."));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    initSharedTexts(); // as a language change does
    buildings.setTexts();
    EXPECT_EQ(tab(), QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(title(), QStringLiteral("zugeordnete Personen ..."));
    ASSERT_TRUE(writeClassWords(rcPerson, QStringLiteral("de"), QStringLiteral("Kraft"),
                                QStringLiteral("Kr\u00E4fte")));
    buildings.setTexts();
    EXPECT_EQ(tab(), QStringLiteral("Kr\u00E4fte"));
    EXPECT_EQ(title(), QStringLiteral("zugeordnete Personen ..."));
}

// The Language menu ticks the language in use, also where English is shown in a user
// variant (US English) at the first start.
TEST_F(EnglishTextsTest, TheLanguageMenuTicksTheLanguageInUse) {
    SetUserLanguage(kLangEnglish, 1);
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    ASSERT_TRUE(form.afterFormCreate2());
    ASSERT_TRUE(form.retextAll(kLangEnglish));
    QMenu* menu = form.topMenu(QStringLiteral("Language1"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList ticked;
    for (QAction* a : menu->actions())
        if (a->isChecked()) ticked << a->text();
    EXPECT_EQ(ticked, QStringList{QStringLiteral("&English")});
}

// The Language menu names itself in the language in use, with the word of the user's own
// language in brackets only where that differs.
TEST_F(EnglishTextsTest, TheLanguageMenuAddsTheUsersOwnWordOnlyWhereItDiffers) {
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    loadEnglish();
    ASSERT_TRUE(form.afterFormCreate2());
    struct Case {
        uint8_t user, shown;
        const char16_t* title;
    };
    for (const Case& c :
         {Case{kLangGerman, kLangGerman, u"Sprache"}, Case{kLangEnglish, kLangGerman, u"Sprache (Language)"},
          Case{kLangGerman, kLangEnglish, u"Language (Sprache)"},
          Case{kLangEnglish, kLangEnglish, u"Language"}}) {
        SetUserLanguage(c.user, c.user == kLangGerman ? 1 : 2);
        ASSERT_TRUE(form.retextAll(c.shown));
        const QString title = form.topMenu(QStringLiteral("Language1"))->title();
        EXPECT_EQ(QString(title).remove(u'&'), QString::fromUtf16(c.title));
        EXPECT_EQ(title.count(u'&'), 1) << "a letter of its own: " << title.toStdString();
    }
}

} // namespace
} // namespace clavora::test
