// One language on every screen: the program started in English, switched to German and back,
// shows the keys card with a lost holding, the print dialog of the key list with its field
// list, the exported spreadsheet's header and the basket taking a key back, each without a
// word of the other language; and the language chosen in the menu is there after a restart.
#include "app/RunThroughFixture.h"
#include "cards/FramePersons2Unit.h"
#include "cards/LinkingFrameUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/TransferUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ExcelUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/WindowFrameUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <string>

namespace clavora::test {
namespace {

class LanguageRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
    }
    void SetUp() override {
        RunThroughFixture::SetUp();
        PgmSet().PgmFolder = sourceRootDir();
        installHandoverHooks();
        installOutputHooks();
        installFieldDefinitionValues();
        setUrlOpener([](const QString&, bool) { return true; });
        setSpreadsheetFileChooser([this](const QString&) { return dir.filePath(QStringLiteral("list.xlsx")); });
    }
    void TearDown() override {
        setSpreadsheetFileChooser({});
        setUrlOpener({});
        installHandoverHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    // The pieces of a shown text ("zur\u00FCcknehmen in: Lager", "Drucken oder exportieren: Liste")
    // that are a phrase of the other language.
    static QStringList wrongPieces(const QString& text, uint8_t lang) {
        QStringList wrong;
        for (const QString& piece : text.split(u':'))
            if (isOtherLanguageText(GlobalLngEnv(), piece.trimmed(), lang)) wrong << text;
        if (isOtherLanguageText(GlobalLngEnv(), text, lang)) wrong << text;
        wrong.removeDuplicates();
        return wrong;
    }
    static QString titleOf(QWidget* w) {
        for (; w; w = w->parentWidget())
            if (auto* frame = qobject_cast<TWindowFrame*>(w)) return frame->title();
        return QString();
    }
    void book(TransferModeType mode, const QString& guidOfHolding = {}) {
        TTransferOrder o;
        o.ItemId = keyId;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        o.UserId = currentUserID();
        setOrderEndpoints(o, mode, personId, mode == tmLost ? 0 : cabinet);
        if (!guidOfHolding.isEmpty()) o.PrevLineGuid = guidOfHolding;
        EXPECT_TRUE(o.execute());
    }

    int64_t keyId = 0, personId = 0, cabinet = 0;
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    ScopedPgmSet pgm;
};

// A person holding a general master key: the door and room lists begin with "alle von" + the
// key system, in the language chosen last, also for the person shown before the switch; so
// does the key's door list on the keys card.
TEST_F(LanguageRunThrough, ThePersonsPagesMasterKeyLinesFollowTheLanguage) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    keyId = item(rcKey, {{"n", "GHS Nord"}, {"kt", "5"}, {"ks", "1"}, {"cnt", "2"}, {"total", "2"}});
    personId = item(rcPerson, {{"n", "Roth, Eva"}});
    startLoggedIn();
    book(tmIssue);
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    ASSERT_TRUE(persons->gotoItem(personId));
    for (const auto& [lang, allOf, other] : {std::tuple{kLangEnglish, "all of ", "alle von"},
                                             std::tuple{kLangGerman, "alle von ", "all of"},
                                             std::tuple{kLangEnglish, "all of ", "alle von"}}) {
        SCOPED_TRACE(allOf);
        ASSERT_TRUE(form()->retextAll(lang));
        ASSERT_EQ(UnitCV100::GetText(19) + u' ', QLatin1String(allOf));
        for (QListWidget* list : {persons->MaMatchingDoorsListBox, persons->RoomsListBox}) {
            ASSERT_GT(list->count(), 0);
            const QString line = list->item(0)->text();
            EXPECT_TRUE(line.startsWith(QLatin1String(allOf))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String(other))) << line.toStdString();
        }
    }
    // The keys card's door list of the key: the same line.
    auto* keys = cardShowing<TFrameKeys>(pgKeys, keyId);
    ASSERT_NE(keys, nullptr);
    for (const auto& [lang, allOf] : {std::pair{kLangGerman, "alle von "}, std::pair{kLangEnglish, "all of "}}) {
        ASSERT_TRUE(form()->retextAll(lang));
        ASSERT_GT(keys->LinkDoorsFrame->Listbox->count(), 0);
        const QString line = keys->LinkDoorsFrame->Listbox->item(0)->text();
        EXPECT_TRUE(line.startsWith(QLatin1String(allOf))) << line.toStdString();
    }
}

TEST_F(LanguageRunThrough, EveryScreenSpeaksTheChosenLanguageInBothDirections) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    keptInCabinet(keyId, cabinet, "3");
    personId = item(rcPerson, {{"n", "Roth, Eva"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    // Two keys issued, one of them lost: a "lost by" line and a held line.
    book(tmIssue);
    book(tmIssue);
    {
        const auto held = createOwnersInfoList(mainDB(), keyId, personId, false);
        ASSERT_GT(held->Count(), 0);
        book(tmLost, held->item(0)->GUID);
    }
    ASSERT_GE(handoverHooks().addHoldingsOfPersonToBasket(personId), 1);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    QTest::mouseClick(basket->ReturnBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    // The key stays shown through the switches: what the card shows follows each switch.
    auto* keys = cardShowing<TFrameKeys>(pgKeys, keyId);
    ASSERT_NE(keys, nullptr);

    struct Step {
        uint8_t lang;
        const char* lostBy;
        const char* otherLostBy;
    };
    for (const Step& step : {Step{kLangEnglish, "lost by", "verloren von"}, Step{kLangGerman, "verloren von", "lost by"},
                             Step{kLangEnglish, "lost by", "verloren von"}}) {
        SCOPED_TRACE(step.lostBy);
        ASSERT_TRUE(form()->retextAll(step.lang));
        // The window's caption keeps the logged-in user in either language.
        EXPECT_TRUE(form()->windowTitle().endsWith(QStringLiteral("  -  Anna"))) << form()->windowTitle().toStdString();
        QStringList wrong;

        // The keys card and its holders grid.
        clickTab(pgKeys);
        wrong += otherLanguageTexts(GlobalLngEnv(), keys, step.lang);
        bool lostLineShown = false;
        for (int r = 0; r < keys->OwnersGrid->rowCount(); ++r)
            for (int c = 0; c < keys->OwnersGrid->columnCount(); ++c) {
                const QTableWidgetItem* cell = keys->OwnersGrid->item(r, c);
                const QString text = cell ? cell->text() : QString();
                if (text.contains(QLatin1String(step.lostBy))) lostLineShown = true;
                if (text.contains(QLatin1String(step.otherLostBy))) wrong << text;
                wrong += wrongPieces(text, step.lang);
            }
        EXPECT_TRUE(lostLineShown);
        for (int c = 0; c < keys->OwnersGrid->columnCount(); ++c)
            if (const QTableWidgetItem* head = keys->OwnersGrid->horizontalHeaderItem(c))
                wrong += wrongPieces(head->text(), step.lang);

        // The key list through the print dialog into a spreadsheet.
        QFile::remove(dir.filePath(QStringLiteral("list.xlsx")));
        int dialogs = 0;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, form(), [&] {
            TContentForm* content = form()->findChild<TContentForm*>();
            TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
            if (!w || !w->waiting()) return;
            if (auto* print = w->findChild<TPrintSelectFrame*>()) {
                ++dialogs;
                wrong += otherLanguageTexts(GlobalLngEnv(), print, step.lang);
                wrong += wrongPieces(titleOf(print), step.lang);
                for (int i = 0; i < print->FieldsCheckListBox->count(); ++i)
                    wrong += wrongPieces(print->FieldsCheckListBox->item(i)->text(), step.lang);
                print->ExcelRadio->setChecked(true);
                w->OkBtn->click();
            } else if (auto* after = w->findChild<TAfterPDFFrame*>()) {
                after->DeleteBtn->click();
            }
        });
        answer.start();
        ASSERT_TRUE(keys->printListOf(true));
        answer.stop();
        EXPECT_EQ(dialogs, 1);
        const TSheetReadResult sheet = readSpreadsheetFile(dir.filePath(QStringLiteral("list.xlsx")));
        ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
        int headers = 0;
        for (int c = 0; c <= sheet.sheet.lastCol(); ++c) {
            const QString head = sheet.sheet.text(c, 0);
            if (!head.isEmpty()) ++headers;
            wrong += wrongPieces(head, step.lang);
        }
        EXPECT_GT(headers, 1);

        // The basket taking the held key back, re-texted with the program.
        ASSERT_TRUE(basket->isVisible());
        wrong += otherLanguageTexts(GlobalLngEnv(), basket, step.lang);
        for (int i = 0; i < basket->NewOwnerCombo->count(); ++i)
            wrong += wrongPieces(basket->NewOwnerCombo->itemText(i), step.lang);

        wrong.removeDuplicates();
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    }
    basket->CancelBtn->click();
}

// The language chosen in the menu is the window's language after the program starts again,
// whatever language a fresh start would take otherwise.
// "show all" chosen in a list's search box follows the language chosen in the menu and stays
// no search term; a typed search term stays as typed; the list shows the same rows before and
// after each switch.
TEST_F(LanguageRunThrough, ShowAllInTheSearchBoxFollowsTheLanguage) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t roth = item(rcPerson, {{"n", "Roth, Eva"}});
    const int64_t meier = item(rcPerson, {{"n", "Meier, Jan"}});
    startLoggedIn();
    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    QComboBox* seek = persons->ListingFrame->SeekCombo;
    const std::vector<int64_t> both{meier, roth};
    // The box's first entry, chosen from its list.
    ASSERT_GT(seek->count(), 0);
    seek->setCurrentIndex(0);
    EXPECT_EQ(seek->currentText(), QStringLiteral("show all"));
    EXPECT_EQ(ids(*persons->listedItemIds()), both);
    for (const auto& [lang, shown] :
         {std::pair{kLangGerman, "alle anzeigen"}, std::pair{kLangEnglish, "show all"}}) {
        SCOPED_TRACE(shown);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        EXPECT_EQ(seek->currentText(), QLatin1String(shown));
        EXPECT_TRUE(searchQueryOf(seek->currentText()).isEmpty()) << "no search term: everyone";
        EXPECT_EQ(ids(*persons->listedItemIds()), both);
    }
    // A term typed stays through a switch, and so do the rows it found; typing on narrows them
    // with the box's first entry in the language chosen.
    EXPECT_EQ(typeIntoSearch(persons, QStringLiteral("Roth")), std::vector<int64_t>{roth});
    for (const auto& [lang, shown] :
         {std::pair{kLangGerman, "alle anzeigen"}, std::pair{kLangEnglish, "show all"}}) {
        SCOPED_TRACE(shown);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        EXPECT_EQ(seek->currentText(), QStringLiteral("Roth"));
        EXPECT_EQ(searchQueryOf(seek->currentText()), QStringLiteral("Roth"));
        EXPECT_EQ(ids(*persons->listedItemIds()), std::vector<int64_t>{roth});
        QLineEdit* edit = seek->lineEdit();
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral(","));
        EXPECT_EQ(seek->currentText(), QStringLiteral("Roth,"));
        EXPECT_EQ(ids(*persons->listedItemIds()), std::vector<int64_t>{roth});
        EXPECT_EQ(seek->itemText(0).toStdString(), shown);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(ids(*persons->listedItemIds()), std::vector<int64_t>{roth});
    }
    // The department and company filters left on "all" keep everyone after the switches.
    EXPECT_EQ(typeIntoSearch(persons, QString()), both);
}

TEST_F(LanguageRunThrough, TheChosenLanguageIsThereAfterARestart) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    for (const auto& [chosen, other] : {std::pair{kLangGerman, kLangEnglish}, std::pair{kLangEnglish, kLangGerman}}) {
        SCOPED_TRACE(int(chosen));
        // The menu as the user opens it.
        auto* menu = form()->findChild<QMenu*>(QStringLiteral("Language1"));
        ASSERT_NE(menu, nullptr);
        Q_EMIT menu->aboutToShow();
        QAction* choice = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == chosen) choice = a;
        ASSERT_NE(choice, nullptr);
        choice->trigger();
        ASSERT_EQ(GlobalLngEnv()->getCurrentLanguage(), MapEnglishToUserVariant(chosen));

        closeProgram();
        GlobalLngEnv()->setLanguage(other, kLangEnglish); // as a fresh start would have it
        startProgram();
        EXPECT_EQ(GlobalLngEnv()->getCurrentLanguage(), MapEnglishToUserVariant(chosen));
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        const QStringList wrong = otherLanguageTexts(GlobalLngEnv(), form(), chosen);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    }
}

// The key names of the menus (Qt's own words) speak the language shown from the start, before
// any login: "Strg+N" in German, "Ctrl+N" in English, and they follow a switch on the login page.
TEST_F(LanguageRunThrough, TheMenusKeyNamesSpeakTheLanguageBeforeTheLogin) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    const auto keyNames = [this] {
        QStringList names;
        for (const char* item : {"New1", "Ed1", "Save1", "Seek1", "Print1"})
            names << form()
                         ->menuAction(QString::fromLatin1(item))
                         ->shortcut()
                         .toString(QKeySequence::NativeText);
        return names.join(u' ').toStdString();
    };
    const std::string german = "Strg+N Strg+E Strg+S Strg+F Strg+P";
    const std::string english = "Ctrl+N Ctrl+E Ctrl+S Ctrl+F Ctrl+P";
    const struct Case {
        const char* what;
        uint8_t started, switchedTo; // 0: no switch
        std::string atStart, afterSwitch;
    } cases[] = {
        {"German, nothing chosen", kLangGerman, 0, german, {}},
        {"English, nothing chosen", kLangEnglish, 0, english, {}},
        {"German, English chosen on the login page", kLangGerman, kLangEnglish, german, english},
        {"English, German chosen on the login page", kLangEnglish, kLangGerman, english, german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGlobalLngEnv();
        SetUserLanguage(c.started, 2);
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(c.started, kLangEnglish);
        startProgram();
        ASSERT_FALSE(isLoggedIn());
        EXPECT_EQ(keyNames(), c.atStart);
        if (c.switchedTo != 0) {
            auto* menu = form()->findChild<QMenu*>(QStringLiteral("Language1"));
            ASSERT_NE(menu, nullptr);
            Q_EMIT menu->aboutToShow();
            for (QAction* a : menu->actions())
                if (a->data().toUInt() == c.switchedTo) a->trigger();
            EXPECT_EQ(keyNames(), c.afterSwitch);
            // The choice is kept for the next start: the following case starts without it.
            (void)setIniValue(false, QStringLiteral("Lng"), QString());
            (void)setRegistryValue(QStringLiteral("Lng"), QString());
        }
        closeProgram();
    }
    ResetGlobalLngEnv();
    ReadUserLanguage();
}

} // namespace
} // namespace clavora::test
