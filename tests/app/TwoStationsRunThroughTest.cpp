// Two workstations on one data folder through the real main window: another program process
// saves a field of the record a card shows; this window, without F5, starts editing that
// record, sees the other's value in the form, changes another field and saves. Both values
// are in the file, on every record card. Another program of the same user on the same computer
// holds a record in edit while this window saves a card, issues a key and ends.
#include "database/RunProofUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/CardPagesUnit.h"
#include "cards/FrameMotherUnit.h"
#include "cards/FramePersons2Unit.h"
#include "database/AccessProtectUnit.h"
#include "database/HolderUnit.h"
#include "database/ItemLockUnit.h"
#include "domain/FreeStationsUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/TransferPageUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"
#include "support/SecondProcess.h"
#include "support/FileAge.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

namespace clavora::test {
namespace {

class TwoStationsRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
        registerKeysPage();
        registerTransferPage();
    }

    // The texts the card's fields show.
    static QStringList fieldTexts(QWidget* card) {
        QStringList texts;
        for (QLineEdit* e : card->findChildren<QLineEdit*>()) texts << e->text();
        for (QPlainTextEdit* e : card->findChildren<QPlainTextEdit*>()) texts << e->toPlainText();
        for (QTextEdit* e : card->findChildren<QTextEdit*>()) texts << e->toPlainText();
        return texts;
    }

    // The program started with its instance's name, the user logged in, and the key shown on
    // the keys card in edit; nullptr (with a failure) where a step did not go.
    TFrameKeys* editKeyAfterLogin(int64_t key) {
        setStationIdentity(true);
        startProgram();
        logIn(QStringLiteral("secret"));
        EXPECT_TRUE(isLoggedIn());
        clickTab(pgKeys);
        auto* keys = card<TFrameKeys>(pgKeys);
        if (!keys) {
            ADD_FAILURE() << "no keys card";
            return nullptr;
        }
        keys->showItem(key);
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        if (keys->editState() != csEditing) {
            ADD_FAILURE() << "no edit: " << lastMessage().toStdString();
            return nullptr;
        }
        return keys;
    }

    // A user with every right logged in, this program its own workstation, and the key shown on
    // the keys card; nullptr (with a failure) where a step did not go.
    TFrameKeys* keyShownAsAdmin(int64_t key) {
        (void)makeUserWithAllRights();
        if (db().saveDB() != rOk) {
            ADD_FAILURE() << "not saved";
            return nullptr;
        }
        setStationIdentity(true);
        startAndLogIn();
        if (!isLoggedIn()) return nullptr;
        clickTab(pgKeys);
        auto* keys = card<TFrameKeys>(pgKeys);
        if (keys) keys->showItem(key);
        return keys;
    }

    // The record's field as another workstation reads the file now.
    QString inFile(int64_t id, const char* key) {
        TMiniDB fresh;
        if (!fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return QStringLiteral("<not opened>");
        const QString value = fresh.getItemFieldW(id, key);
        (void)fresh.closeDB();
        return value;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(TwoStationsRunThrough, AnEditStartsFromTheFileOnEveryCardAndKeepsTheOtherStationsSave) {
    installHandoverHooks();
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());

    const int64_t keySystem = item(rcKeySystem, {{"n", "AS 1"}});
    struct TCase {
        const char* name;
        int page;
        int cls;
        bool inKeySystem;
        int64_t id = 0;
    };
    std::vector<TCase> cases{
        {"buildings", pgBuildings, rcBuilding, false}, {"doors", pgDoors, rcDoor, true},
        {"cylinders", pgCylinders, rcCylinder, true},  {"groups", pgGroups, rcGroup, true},
        {"keys", pgKeys, rcKey, true},                 {"cabinets", pgCabinets, rcKeyCabinet, false},
        {"persons", pgPersons, rcPerson, false},       {"users", pgUsers, rcUser, false},
    };
    for (TCase& c : cases) {
        c.id = item(c.cls, {{"n", QByteArray("Alt ") + c.name}, {"r", "vorher"}});
        if (c.inKeySystem) db().setItemKeySystem(c.id, keySystem);
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(clickTab(c.page));
        auto* page = card<TFrameMother>(c.page);
        ASSERT_NE(page, nullptr);
        page->showItem(c.id);
        ASSERT_EQ(page->currentItem(), c.id);

        // The other workstation saves the remark while this card shows the record.
        // One word: the cabinets card keeps its remark as comma text.
        const QString theirs = QStringLiteral("B-") + QLatin1String(c.name);
        {
            SecondProcess other(QStringLiteral("station_save_helper"),
                                {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"), QString::number(c.id),
                                 QStringLiteral("r"), theirs});
            ASSERT_TRUE(other.started());
            ASSERT_EQ(other.line(), "saved");
            EXPECT_EQ(other.finish(), 0);
        }

        QTest::mouseClick(page->EdBtn, Qt::LeftButton);
        ASSERT_EQ(page->editState(), csEditing);
        EXPECT_TRUE(fieldTexts(page).contains(theirs)) << "the form shows the file's remark once editing";

        auto* name = qobject_cast<QLineEdit*>(page->nameField());
        ASSERT_NE(name, nullptr);
        name->clear();
        const QString ours = QStringLiteral("Neu ") + QLatin1String(c.name);
        QTest::keyClicks(name, ours);
        QTest::mouseClick(page->SaveBtn, Qt::LeftButton);
        ASSERT_EQ(page->editState(), csBrowsing) << lastMessage().toStdString();

        EXPECT_EQ(inFile(c.id, "n"), ours);
        EXPECT_EQ(inFile(c.id, "r"), theirs) << "the other workstation's save is kept";
    }
}

// Two programs of one user on one computer, each started as the program starts: the other one
// holds a key in edit the whole time. This window edits and saves another key, issues a third
// one on the transfer page and ends through File > Exit program; none of it is refused as
// "records still reserved", and the other program's reservation stays until it saves.
TEST_F(TwoStationsRunThrough, AnotherProgramsEditNeverKeepsThisOneBusy) {
    installHandoverHooks();
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank"}});
    const int64_t s101 = item(rcKey, {{"n", "S 101"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t s201 = item(rcKey, {{"n", "S 201"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t s202 = item(rcKey, {{"n", "S 202"}, {"cnt", "2"}, {"total", "2"}});
    keptInCabinet(s101, cab, "2");
    const int64_t person = item(rcPerson, {{"n", "Person 1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);

    SecondProcess other(QStringLiteral("station_edit_helper"),
                        {dir.path(), QStringLiteral("Data"), QString::number(s201)});
    ASSERT_TRUE(other.started());
    const QByteArray held = other.line();
    ASSERT_TRUE(held.startsWith("held ")) << held.constData();
    const QByteArray othersLine = held.mid(5) + '=' + QByteArray::number(s201) + "\r\n";
    const auto wpi = [&] { return readAll(dir.filePath(QStringLiteral("Data.wpi"))); };
    const QString busyText = GetLngTextCr(204).trimmed();

    // The program starts with its instance's name (the login applies its rule); a remark
    // typed on another key and saved.
    TFrameKeys* keys = editKeyAfterLogin(s202);
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(keys->KeyRemMemo, nullptr);
    QTest::keyClicks(keys->KeyRemMemo, QStringLiteral("A"));
    QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csBrowsing) << lastMessage().toStdString();
    EXPECT_EQ(wpi(), othersLine);
    ASSERT_NE(db().itemsLock(), nullptr);
    EXPECT_EQ(db().itemsLock()->ownEntry(), "");

    // S 101 issued to the person on the transfer page.
    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(person);
    ASSERT_NO_FATAL_FAILURE(clickTab(pgKeys));
    keys->showItem(s101);
    ASSERT_NO_FATAL_FAILURE(clickTab(pgTransfer));
    auto* page = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(page, nullptr);
    const size_t shownBefore = shown.requests.size();
    QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(page->TransferGroupBox->isEnabled()) << lastMessage().toStdString();
    EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), person);
    page->PrintCheck->setChecked(false);
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    for (size_t i = shownBefore; i < shown.requests.size(); ++i)
        EXPECT_FALSE(shown.requests[i].message.contains(busyText)) << shown.requests[i].message.toStdString();
    {
        TMiniDB fresh;
        ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        EXPECT_EQ(fresh.getItemField(s101, "cnt"), "1") << "the issue was booked";
        EXPECT_EQ(createOwnersInfoList(fresh, s101, person, true)->Count(), 1);
        EXPECT_EQ(fresh.getItemFieldW(s202, "r"), QStringLiteral("A"));
        (void)fresh.closeDB();
    }
    EXPECT_EQ(wpi(), othersLine) << "the other program's reservation is as it was";

    // File > Exit program ends this one while the other still edits.
    form()->updateMenuStates();
    QAction* exitAction = form()->menuAction(QStringLiteral("FileClosePgm"));
    ASSERT_NE(exitAction, nullptr);
    exitAction->trigger();
    EXPECT_FALSE(form()->isVisible()) << lastMessage().toStdString();
    EXPECT_TRUE(platform::applicationTerminating());
    platform::setApplicationTerminating(false);
    closeProgram();
    EXPECT_EQ(wpi(), othersLine);

    other.send("save r B");
    EXPECT_EQ(other.line(), "saved");
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(wpi(), "");
    EXPECT_EQ(inFile(s201, "r"), QStringLiteral("B"));
    setStationName(kOwnStation);
}

// Another program holds the data folder's lock longer than this window waits while a card's
// cancelled edit frees its record: the record stays reserved. File > Exit is not refused for
// it: the user is asked, the other program lets go, and "try again" frees the record and ends
// the program.
TEST_F(TwoStationsRunThrough, AnotherProgramsLockNeverKeepsExitFromEnding) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 301"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    const auto wpi = [&] { return readAll(dir.filePath(QStringLiteral("Data.wpi"))); };
    TFrameKeys* keys = editKeyAfterLogin(key);
    ASSERT_NE(keys, nullptr);
    SecondProcess other(QStringLiteral("access_lock_helper"),
                        {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");
    QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csBrowsing);
    ASSERT_EQ(db().itemsLeftReserved(), std::vector<int64_t>{key});
    EXPECT_EQ(form()->services()->heldBackFlags() & bfItemsReserved, bfItemsReserved);

    // The question comes; the other program lets go while it stands, and Yes tries again.
    int asked = 0;
    shown.whileShown = [&](const platform::MessageRequest& r) {
        // Nothing is left to save after a cancel: the question names only the reservation.
        if (!r.message.contains(GetLngTextCr(238).trimmed()) || asked++ > 0) return;
        other.send("go");
        (void)other.line();
    };
    shown.queueAnswer(platform::mrYes);
    form()->updateMenuStates();
    QAction* exitAction = form()->menuAction(QStringLiteral("FileClosePgm"));
    ASSERT_NE(exitAction, nullptr);
    exitAction->trigger();
    shown.whileShown = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form()->isVisible()) << lastMessage().toStdString();
    platform::setApplicationTerminating(false);
    closeProgram();
    EXPECT_EQ(wpi(), "") << "the record is free";
    EXPECT_EQ(inFile(key, "n"), QStringLiteral("S 301"));
    setStationName(kOwnStation);
}

// Two desks issue the last copy of a key at once: both pages show 1 - 1 = 0. The other desk
// books first; this desk's apply is checked again under the lock, tells what changed and asks
// the question a single desk gets about a stock below zero. Nothing is booked unasked.
TEST_F(TwoStationsRunThrough, TheLastCopyIssuedAtTwoDesksIsToldAndAskedAgain) {
    installHandoverHooks();
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank"}});
    const int64_t key = item(rcKey, {{"n", "S 401"}, {"cnt", "1"}, {"total", "2"}});
    keptInCabinet(key, cab, "1", "2");
    const int64_t person = item(rcPerson, {{"n", "Person 1"}});
    const int64_t otherPerson = item(rcPerson, {{"n", "Person 2"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const auto inFileNow = [&](const char* field) { return inFile(key, field); };
    const auto heldBy = [&](int64_t holder) {
        TMiniDB fresh;
        if (!fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return -1;
        const int n = createOwnersInfoList(fresh, key, holder, true)->Count();
        (void)fresh.closeDB();
        return n;
    };

    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(person);
    ASSERT_NO_FATAL_FAILURE(clickTab(pgKeys));
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->showItem(key);
    ASSERT_NO_FATAL_FAILURE(clickTab(pgTransfer));
    auto* page = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(page->TransferGroupBox->isEnabled()) << lastMessage().toStdString();
    EXPECT_EQ(page->OldQtyEd->text(), QStringLiteral("1"));
    EXPECT_EQ(page->NewQtyEd->text(), QStringLiteral("0"));
    page->PrintCheck->setChecked(false);

    // The other desk issues the last copy while this page stands.
    {
        SecondProcess other(QStringLiteral("booking_helper"),
                            {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"), QStringLiteral("issue"),
                             QString::number(key), QString::number(cab), QString::number(otherPerson),
                             QStringLiteral("1")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "issued");
        EXPECT_EQ(other.finish(), 0);
    }
    ASSERT_EQ(inFileNow("cnt"), QStringLiteral("0"));

    // Apply: the change is told, the question asked; No books nothing. Both stand over the
    // page's new figures, and the question is one whose safe answer comes first.
    const size_t before = shown.requests.size();
    shown.queueAnswer(platform::mrOk);
    shown.queueAnswer(platform::mrCancel);
    QStringList figuresSeen;
    shown.whileShown = [&](const platform::MessageRequest&) {
        figuresSeen << page->OldQtyEd->text() + u'/' + page->NewQtyEd->text();
    };
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    shown.whileShown = nullptr;
    EXPECT_EQ(figuresSeen, (QStringList{QStringLiteral("0/-1"), QStringLiteral("0/-1")}));
    ASSERT_GE(shown.requests.size(), before + 2);
    EXPECT_EQ(shown.requests[before + 1].type, platform::DialogType::Confirmation);
    EXPECT_EQ(platform::buttonResults(shown.requests[before + 1]),
              (QList<int>{platform::mrCancel, platform::mrYes}));
    const QString told = shown.requests[before].message;
    EXPECT_TRUE(told.startsWith(TTransferPageController::text(30))) << told.toStdString();
    EXPECT_TRUE(told.contains(TTransferPageController::text(34).arg(QStringLiteral("S 401"), QStringLiteral("0"),
                                                                   QStringLiteral("1"), QStringLiteral("-1"))))
        << told.toStdString();
    EXPECT_EQ(shown.requests[before + 1].message,
              UnitCV100::GetText(111).replace(QStringLiteral("#13#"), QStringLiteral("\r")));
    EXPECT_TRUE(page->controller().transferInProgress(false));
    EXPECT_EQ(page->OldQtyEd->text(), QStringLiteral("0")) << "the page shows the stock as it is now";
    EXPECT_EQ(page->NewQtyEd->text(), QStringLiteral("-1"));
    EXPECT_EQ(inFileNow("cnt"), QStringLiteral("0"));
    EXPECT_EQ(heldBy(person), 0);
    EXPECT_EQ(heldBy(otherPerson), 1);

    // Apply again and Yes: booked with the user's consent, as at a single desk.
    shown.queueAnswer(platform::mrYes);
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(inFileNow("cnt"), QStringLiteral("-1"));
    EXPECT_EQ(heldBy(person), 1);
}

// While another program holds the data folder's lock, a Cancel of an edit says in the program's
// language that another workstation is writing and nothing was lost: no "Cannot write file", no
// failed save. (The English words are checked with the language file's texts.)
TEST_F(TwoStationsRunThrough, AnotherProgramsWriteIsWaitedForVisiblyAndToldInTheProgramsLanguage) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 501"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    TFrameKeys* keys = editKeyAfterLogin(key);
    ASSERT_NE(keys, nullptr);
    // The program's own wait panel for a wait on the lock, as the program installs it.
    installAccessLockWaitPanel();
    // Twice: a second Cancel after the other program let go and held the lock again.
    for (const char* words : {"Ein anderer Arbeitsplatz schreibt gerade", "Ein anderer Arbeitsplatz schreibt gerade"}) {
        if (keys->editState() != csEditing) {
            QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
            ASSERT_EQ(keys->editState(), csEditing) << lastMessage().toStdString();
        }
        SecondProcess other(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "locked");

        shown.shown.clear();
        const size_t before = shown.requests.size();
        QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
        EXPECT_EQ(keys->editState(), csBrowsing);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is given back";

        // Plain messages and dialog texts, in order: only that another workstation is writing.
        const QStringList told = shown.shown;
        ASSERT_EQ(told.size(), 1) << "one wait, told once";
        for (const QString& text : told) {
            EXPECT_EQ(text, AccessProtectUnit::GetText(3));
            EXPECT_TRUE(text.startsWith(QLatin1String(words))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Data."))) << text.toStdString();
        }
        EXPECT_EQ(shown.requests.size(), before) << "no failed save, no other dialog";

        other.send("go");
        EXPECT_EQ(other.line(), "released");
        EXPECT_EQ(other.finish(), 0);
    }
    (void)setCreateWaitPanelHook({});
    EXPECT_EQ(inFile(key, "n"), QStringLiteral("S 501"));
    setStationName(kOwnStation);
}

// Another program holds the data folder's lock while this window saves an edit, starts one or
// cancels one, in either language: each wait shows the wait sign first and then says one
// thing, in the program's language, once (that another workstation is writing and nothing was
// lost), with no error box after it. The Cancel right after the refused save cancels: the card
// shows the saved record, also while the wait's message stands.
TEST_F(TwoStationsRunThrough, EveryWaitForAnotherProgramSaysOneThingAndCancelAlwaysCancels) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 502"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    TFrameKeys* keys = editKeyAfterLogin(key);
    ASSERT_NE(keys, nullptr);
    QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
    // The program's own wait panel, counted as it comes.
    installAccessLockWaitPanel();
    int signs = 0;
    TCreateWaitPanelHook panel = setCreateWaitPanelHook({});
    (void)setCreateWaitPanelHook([&](QObject* parent) {
        ++signs;
        return panel(parent);
    });
    struct Case {
        const char* name;
        uint8_t lang;
        const char* words;
    };
    const Case cases[] = {{"German", kLangGerman, "Ein anderer Arbeitsplatz schreibt gerade"},
                          {"English", kLangEnglish, "Another workstation is writing"}};
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalLngEnv()->setLanguage(c.lang, c.lang == kLangGerman ? kLangEnglish : kLangGerman);
        const QString told = AccessProtectUnit::GetText(3);
        ASSERT_TRUE(told.startsWith(QLatin1String(c.words))) << told.toStdString();
        SecondProcess other(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "locked");
        // What each message came after: the wait signs by then, and the card as it stood.
        struct Moment {
            int signs;
            TCardState state;
            QString remark;
        };
        std::vector<Moment> moments;
        shown.whileShown = nullptr;
        const auto watch = [&] {
            shown.shown.clear();
            moments.clear();
            const size_t requests = shown.requests.size();
            watcher.beforeEach = [&](const QString&) {
                moments.push_back({signs, keys->editState(), keys->KeyRemMemo->toPlainText()});
            };
            return requests;
        };
        const auto toldOnceAfterASign = [&](int signsBefore, size_t requestsBefore) {
            EXPECT_EQ(shown.shown, QStringList{told}) << shown.shown.join(u'|').toStdString();
            EXPECT_EQ(shown.requests.size(), requestsBefore) << "no error box, no other dialog";
            ASSERT_EQ(moments.size(), 1u);
            EXPECT_GT(moments[0].signs, signsBefore) << "the wait sign came first";
        };

        // Edit: the wait, told once (no second box about the reservation).
        int before = signs;
        size_t requests = watch();
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        EXPECT_EQ(keys->editState(), csBrowsing);
        toldOnceAfterASign(before, requests);

        // The other program lets go for a moment: this card edits, types, and the other holds
        // the lock again before the save.
        other.send("go");
        ASSERT_EQ(other.line(), "released");
        ASSERT_EQ(other.finish(), 0);
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        ASSERT_EQ(keys->editState(), csEditing) << lastMessage().toStdString();
        QTest::keyClick(keys->KeyRemMemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(keys->KeyRemMemo, QStringLiteral("X"));
        SecondProcess again(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
        ASSERT_TRUE(again.started());
        ASSERT_EQ(again.line(), "locked");

        // Save: the wait, told once; the card stays in its edit with what was typed.
        before = signs;
        requests = watch();
        QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
        EXPECT_EQ(keys->editState(), csEditing);
        toldOnceAfterASign(before, requests);

        // Cancel right after: it cancels. Freeing the record waits too and says so, while the
        // card already shows the saved record.
        before = signs;
        requests = watch();
        QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
        EXPECT_EQ(keys->editState(), csBrowsing);
        toldOnceAfterASign(before, requests);
        if (!moments.empty()) {
            EXPECT_EQ(moments[0].state, csBrowsing);
            EXPECT_FALSE(moments[0].remark.contains(u'X')) << moments[0].remark.toStdString();
        }
        EXPECT_FALSE(keys->KeyRemMemo->toPlainText().contains(u'X'));
        watcher.beforeEach = nullptr;

        again.send("go");
        EXPECT_EQ(again.line(), "released");
        EXPECT_EQ(again.finish(), 0);
        EXPECT_EQ(inFile(key, "r"), QString()) << "nothing of the cancelled edit reached the file";
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    (void)setCreateWaitPanelHook({});
    setStationName(kOwnStation);
}

// File > Exit and the close box end the same way with a card in edit: the user saves, discards
// or stays, in either language.
TEST_F(TwoStationsRunThrough, ExitAndTheCloseBoxOfferToSaveOrDiscardAnEdit) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 601"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    struct Case {
        const char* name;
        bool byMenu;
        uint8_t lang;
        int answer;
        bool ends;
        const char* remarkInFile;
    };
    const Case cases[] = {
        {"File > Exit, save", true, kLangGerman, platform::mrYes, true, "A"},
        {"close box, discard", false, kLangEnglish, platform::mrNo, true, "A"},
        {"close box, save", false, kLangGerman, platform::mrYes, true, "AB"},
        {"File > Exit, cancel", true, kLangEnglish, platform::mrCancel, false, "AB"},
    };
    const QString typed[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("C")};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameKeys* keys = editKeyAfterLogin(key);
        ASSERT_NE(keys, nullptr);
        GlobalLngEnv()->setLanguage(c.lang, c.lang == kLangGerman ? kLangEnglish : kLangGerman);
        QTest::keyClick(keys->KeyRemMemo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(keys->KeyRemMemo, typed[i++]);
        const size_t before = shown.requests.size();
        shown.queueAnswer(c.answer);
        if (c.byMenu) {
            form()->updateMenuStates();
            QAction* exitAction = form()->menuAction(QStringLiteral("FileClosePgm"));
            ASSERT_NE(exitAction, nullptr);
            exitAction->trigger();
        } else {
            form()->close();
        }
        ASSERT_GE(shown.requests.size(), before + 1);
        EXPECT_EQ(shown.requests[before].message, UnitCV100Win::GetText(15));
        EXPECT_EQ(shown.requests.size(), before + 1) << lastMessage().toStdString();
        EXPECT_EQ(form()->isVisible(), !c.ends);
        EXPECT_EQ(keys->editState(), c.ends ? csBrowsing : csEditing);
        if (!c.ends) QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
        platform::setApplicationTerminating(false);
        closeProgram();
        EXPECT_EQ(inFile(key, "r"), QLatin1String(c.remarkInFile));
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Data.wpi"))), "") << "the record is free";
    }
    setStationName(kOwnStation);
}

// Another program, on this computer or on another, holds a record in edit and is killed: this
// window was refused the record (the refusal tells a program of the same user and computer
// from this one by its start), and after the kill it edits and saves the record with no restart
// over there: at once on this computer, on another once the killed run's lock file has gone
// without renewal for a while.
TEST_F(TwoStationsRunThrough, AKilledProgramsEditBlocksNobody) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 401"}, {"cnt", "1"}, {"total", "1"}});
    const bool otherComputer = test::SecondProcess::otherComputersPossible();
    TFrameKeys* keys = keyShownAsAdmin(key);
    ASSERT_NE(keys, nullptr);
    for (const bool elsewhere : {false, true}) {
        if (elsewhere && !otherComputer) continue;
        SCOPED_TRACE(elsewhere ? "on another computer" : "on this computer");
        const QStringList args{dir.path(), QStringLiteral("Data"), QString::number(key)};
        auto other = std::make_unique<test::SecondProcess>(QStringLiteral("station_edit_helper"), args,
                                                           elsewhere ? QStringLiteral("werk-2") : QString());
        ASSERT_TRUE(other->started());
        const QByteArray held = other->line();
        ASSERT_TRUE(held.startsWith("held ")) << held.constData();
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        ASSERT_EQ(keys->editState(), csBrowsing) << "refused while the other program edits";
        const QString refusal = lastMessage();
        EXPECT_TRUE(refusal.contains(QString::fromLatin1(displayStationName(held.mid(5))))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("@@"))) << refusal.toStdString();
        // A program of this user and computer is told by its start and process.
        const QString process = QString::fromLatin1(stationInstanceTag(held.mid(5)).split('-').value(1));
        EXPECT_EQ(refusal.contains(process), !elsewhere) << refusal.toStdString();

        other->kill();
        if (elsewhere) {
            // Another computer's free lock file may be a lock kept over there: the run has ended
            // once its file has stayed unchanged for a while as this computer counts.
            QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
            ASSERT_EQ(keys->editState(), csBrowsing) << "killed a moment ago on another computer";
            clock.advanceMs(kRunProofStaleSeconds * 1000);
        }
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        ASSERT_EQ(keys->editState(), csEditing) << lastMessage().toStdString();
        QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
        ASSERT_EQ(keys->editState(), csBrowsing) << lastMessage().toStdString();
        EXPECT_FALSE(readAll(dir.filePath(QStringLiteral("Data.wpi"))).contains(held.mid(5)));
    }
    closeProgram();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Data.wpi"))), QByteArray());
    setStationName(kOwnStation);
}

// A program killed on another computer while it edits: its lock file looks free here, but it
// counts as running until the file has gone without renewal for a while. The refused edit says
// so in the program's language, with the minutes left at the latest, and who may free the entry
// before; the administrator frees it, and the edit goes at once.
TEST_F(TwoStationsRunThrough, AProgramKilledOnAnotherComputerIsToldWithTheMinutesItsEntryStays) {
    if (!test::SecondProcess::otherComputersPossible())
        GTEST_SKIP() << "no other host name can be played here";
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t key = item(rcKey, {{"n", "S 402"}});
    TFrameKeys* keys = keyShownAsAdmin(key);
    ASSERT_NE(keys, nullptr);
    test::SecondProcess other(QStringLiteral("station_edit_helper"),
                              {dir.path(), QStringLiteral("Data"), QString::number(key)},
                              QStringLiteral("werk-2"));
    ASSERT_TRUE(other.started());
    const QByteArray held = other.line().mid(5);
    other.kill();

    const struct {
        uint8_t language;
        qint64 seen; // seconds since this computer first saw the killed run's file as it is
        const char* minutes;
        const char* where; // the way to the administrator's freeing
    } cases[] = {
        {kLangGerman, 0, "5 Minuten", "\"Arbeitspl\u00E4tze\""},
        {kLangEnglish, 130, "3 minutes", "\"Workstations\""},
        {kLangGerman, 250, "einer Minute", "\"Arbeitspl\u00E4tze\""},
    };
    qint64 seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(c.language));
        clock.advanceMs((c.seen - seen) * 1000);
        seen = c.seen;
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        ASSERT_EQ(keys->editState(), csBrowsing) << "killed a moment ago on another computer";
        const QString refusal = lastMessage();
        EXPECT_TRUE(refusal.contains(QString::fromLatin1(displayStationName(held)))) << refusal.toStdString();
        // The wait, then the one sentence in the program's language.
        EXPECT_TRUE(refusal.contains(MiniDBUnit::GetText(6) + u'\r')) << refusal.toStdString();
        EXPECT_TRUE(refusal.endsWith(MiniDBUnit::GetTextFmt(21, QString::fromUtf8(c.minutes))))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.where))) << refusal.toStdString();
    }

    // The administrator frees it (the question answered Yes), and the edit goes at once.
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(freeStationEntries(mainDB()), 1);
    QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csEditing) << lastMessage().toStdString();
    keys->cancelEdit();
    ASSERT_NO_FATAL_FAILURE(chooseLanguage(kLangGerman));
    closeProgram();
    setStationName(kOwnStation);
}

// This program was judged ended elsewhere (its computer slept longer than the time allowed) and
// another workstation took the record it edits: the save is refused, says so, writes nothing
// over the other's work and keeps what was typed; refused again while the other holds it, it
// saves once the other lets go.
TEST_F(TwoStationsRunThrough, ASaveWhoseReservationWasTakenMeanwhileIsRefusedAndKeepsTheEdit) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 601"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    const QString wpiFile = dir.filePath(QStringLiteral("Data.wpi"));
    TFrameKeys* keys = editKeyAfterLogin(key);
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys->KeyRemMemo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(keys->KeyRemMemo, QStringLiteral("X"));
    ASSERT_TRUE(readAll(wpiFile).contains(stationName() + '=' + QByteArray::number(key)));

    // The other desk dropped this program's line and holds the record now.
    ASSERT_TRUE(writeAll(wpiFile, QByteArray()));
    SecondProcess other(QStringLiteral("items_lock_helper"),
                        {wpiFile, dir.filePath(QStringLiteral("Data.wpf")), QStringLiteral("bernd@pc2"),
                         QStringLiteral("manual")});
    ASSERT_TRUE(other.started());
    other.send("reserve " + QByteArray::number(key));
    ASSERT_EQ(other.line(), "ok");
    const QByteArray othersLine = "bernd@pc2=" + QByteArray::number(key) + "\r\n";

    QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(keys->editState(), csEditing);
    EXPECT_TRUE(keys->KeyRemMemo->toPlainText().endsWith(u'X')) << "what was typed is kept";
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetText(2) + u'\r' + MiniDBUnit::GetTextFmt(24, QStringLiteral("bernd@pc2")) +
                                 QStringLiteral("\r\r") + MiniDBUnit::GetText(26));
    EXPECT_EQ(inFile(key, "r"), QString()) << "nothing written";
    EXPECT_EQ(readAll(wpiFile), othersLine) << "the other desk's reservation stands";

    QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(keys->editState(), csEditing) << "refused while the other desk holds it";
    EXPECT_TRUE(lastMessage().startsWith(MiniDBUnit::GetText(2) + u'\r')) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("bernd@pc2"))) << lastMessage().toStdString();
    EXPECT_EQ(readAll(wpiFile), othersLine);

    other.send("release " + QByteArray::number(key));
    ASSERT_EQ(other.line(), "ok");
    QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(keys->editState(), csBrowsing) << lastMessage().toStdString();
    EXPECT_TRUE(inFile(key, "r").endsWith(u'X'));
    EXPECT_EQ(readAll(wpiFile), QByteArray());
    other.send("quit");
    EXPECT_EQ(other.finish(), 0);
    closeProgram();
    setStationName(kOwnStation);
}

// A save waited for another program's lock and the edit was then cancelled, whose freeing waited
// as well: the record goes back as soon as the other program lets go, without a further command.
TEST_F(TwoStationsRunThrough, ARecordWhoseFreeingWasGivenUpGoesBackOnceTheLockIsFree) {
    installHandoverHooks();
    const int64_t key = item(rcKey, {{"n", "S 602"}, {"cnt", "1"}, {"total", "1"}});
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    const auto wpi = [&] { return readAll(dir.filePath(QStringLiteral("Data.wpi"))); };
    TFrameKeys* keys = editKeyAfterLogin(key);
    ASSERT_NE(keys, nullptr);
    QTest::keyClicks(keys->KeyRemMemo, QStringLiteral("Y"));
    SecondProcess other(QStringLiteral("access_lock_helper"),
                        {QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");
    QTest::mouseClick(keys->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csEditing);
    QTest::mouseClick(keys->CancelBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csBrowsing);
    ASSERT_EQ(db().itemsLeftReserved(), std::vector<int64_t>{key});
    EXPECT_TRUE(wpi().contains(QByteArray::number(key)));

    const size_t told = shown.requests.size();
    other.send("go");
    ASSERT_EQ(other.line(), "released");
    EXPECT_EQ(other.finish(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(wpi(), QByteArray(), 30000);
    EXPECT_TRUE(db().itemsLeftReserved().empty());
    EXPECT_EQ(shown.requests.size(), told) << "given back without a word";
    EXPECT_EQ(inFile(key, "r"), QString()) << "nothing of the cancelled edit";
    closeProgram();
    setStationName(kOwnStation);
}

} // namespace
} // namespace clavora::test
