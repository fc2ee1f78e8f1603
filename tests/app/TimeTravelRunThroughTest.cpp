// The view of a past state through the real main window: on a new database, in its first
// month, the user made there starts the view from the journal page; the view logs him in
// without a typed password and only looks, also at a moment before he was made, and leaves the
// data folder as it was.
#include "app/RunThroughFixture.h"
#include "admin/AdminHooksInstallUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/FrameUsersUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "platform/Clock.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainProgramUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <vector>

namespace clavora::test {
namespace {

class TimeTravelRunThrough : public AdminRunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerHandoverPages();
    }
    // The program started as the view is started: with the start options of the first
    // instance's time travel.
    void startView(const QStringList& args) {
        viewParams.emplace(args);
        QString moment;
        for (const QString& a : args)
            if (a.startsWith(QStringLiteral("timetravel="))) moment = a.mid(11);
        const std::optional<QDateTime> at = decodeTimeTravel(moment, platform::currentClock().now());
        ASSERT_TRUE(at.has_value()) << moment.toStdString();
        probes = std::make_unique<TProgramStartProbes>();
        probes->applyTimeTravel(*at);
        probes->createMainWindow();
        probes->afterFormCreate1();
        ASSERT_TRUE(form()->afterFormCreate2());
        form()->loaderEndTimer()->stop();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
        // The login page posts its click for the checked token.
        (void)QTest::qWaitFor([] { return isLoggedIn(); });
    }
    // The journal row of the record whose entry begins with a, selected, sent to time travel:
    // the start options of the view.
    QStringList travelFrom(TFrameHistory& journal, const QByteArray& a) {
        int row = -1;
        for (size_t i = 0; i < journal.rows().size(); ++i)
            if (journal.rows()[i].info.a == a) row = static_cast<int>(i);
        EXPECT_GE(row, 0) << a.constData();
        if (row < 0) return {};
        launcher.requests.clear();
        journal.HistoryGrid->selectRow(row);
        EXPECT_TRUE(journal.TimebackBtn->isEnabled()) << a.constData();
        QTest::mouseClick(journal.TimebackBtn, Qt::LeftButton);
        EXPECT_EQ(launcher.requests.size(), 1u) << lastMessage().toStdString();
        return launcher.requests.empty() ? QStringList() : launcher.requests[0].arguments;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::optional<ScopedPgmParams> viewParams;
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher{launcher};
};

TEST_F(TimeTravelRunThrough, TheViewOfANewDatabaseLogsInTheUserWhoStartedItReadOnly) {
    installHandoverHooks();
    PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
    // A new data folder: the program makes the database; nobody to log in yet.
    ASSERT_EQ(db().closeDB(), rOk);
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    ASSERT_EQ(currentUserID(), 0);

    // A person made before the first user.
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(persons->MaNameEd, QStringLiteral("Meier"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t meier = persons->currentItem();
    ASSERT_NE(meier, 0);
    clock.advanceMs(60000);

    // The first user, with a password and every right, made on the users card.
    if (!form()->isTabVisible(pgUsers)) form()->runMenuCommand(QStringLiteral("ViewUsers1"));
    clickShownTab(pgUsers);
    auto* users = card<TFrameUsers>(pgUsers);
    ASSERT_NE(users, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(users->UserNameEd, QStringLiteral("Chef"));
    users->UserPW1Ed->clear();
    users->UserPW2Ed->clear();
    QTest::keyClicks(users->UserPW1Ed, QStringLiteral("Geheim1"));
    QTest::keyClicks(users->UserPW2Ed, QStringLiteral("Geheim1"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t chef = users->currentItem();
    ASSERT_NE(chef, 0);
    users->editRights = [](int64_t user, QByteArray& rights) {
        TUserAuthsArray all{};
        all.fill(UaYesAll);
        all[UserCan_Last_AllesVerboten] = UaNo;
        rights = rightsToString(user, all);
        return true;
    };
    ASSERT_TRUE(users->authorisationsBtnClick());
    key(Qt::Key_S, Qt::ControlModifier);
    clock.advanceMs(60000);

    // He logs in, changes the person and goes back in time from the person's journal.
    key(Qt::Key_F10);
    ASSERT_FALSE(isLoggedIn());
    TFrameLogin* page = loginPage();
    const int chefEntry = page->loginNameCombo()->findData(QVariant::fromValue<qlonglong>(chef));
    ASSERT_GE(chefEntry, 0);
    page->loginNameCombo()->setCurrentIndex(chefEntry);
    logIn(QStringLiteral("Geheim1"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_EQ(currentUserID(), chef);
    clickShownTab(pgPersons);
    persons->showItem(meier);
    key(Qt::Key_E, Qt::ControlModifier);
    persons->MaNameEd->clear();
    QTest::keyClicks(persons->MaNameEd, QStringLiteral("Meyer"));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(db().getItemFieldW(meier, "n"), QStringLiteral("Meyer"));
    ASSERT_TRUE(persons->JournalBtn->isVisible());
    QTest::mouseClick(persons->JournalBtn, Qt::LeftButton);
    ASSERT_EQ(form()->currentPage(), pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    QStringList kinds;
    for (const TJournalRow& r : journal->rows()) kinds << QString::fromLatin1(r.info.a);

    const struct Case {
        const char* what;
        QByteArray entry;
        QString name;    // the person as the moment shows him
        bool chefListed; // the moment holds him
        bool english;    // the program runs in English
    } cases[] = {
        {"the renaming, made by him", "Ren", QStringLiteral("Meyer"), true, false},
        {"the person made before he was", "New", QStringLiteral("Meier"), false, true},
    };
    std::vector<QStringList> starts;
    for (const Case& c : cases) {
        starts.push_back(travelFrom(*journal, c.entry));
        ASSERT_FALSE(starts.back().isEmpty()) << c.what << " in " << kinds.join(u' ').toStdString();
    }
    closeProgram();
    const QRegularExpression temporary(QStringLiteral("^Temp|InstanceTemp"));
    const QStringList before = folderDigest(dir.path(), temporary);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::optional<TEnglishProgram> english;
        if (c.english) english.emplace();
        initUnitCV100();
        shown.requests.clear();
        ASSERT_NO_FATAL_FAILURE(startView(starts[i]));
        EXPECT_TRUE(isLoggedIn()) << c.what << ": " << lastMessage().toStdString();
        EXPECT_EQ(currentUserID(), chef) << c.what;
        EXPECT_EQ(shown.requests.size(), 0u) << c.what << ": " << lastMessage().toStdString();
        EXPECT_TRUE(shellGlobals().timeTravelMode) << c.what;
        EXPECT_TRUE(shellGlobals().readOnly) << c.what;
        EXPECT_EQ(db().loadState(), lsTimeTravel) << c.what;
        EXPECT_EQ(db().getItemFieldW(meier, "n"), c.name) << c.what;
        // Only looked at: the commands that write are not offered.
        form()->updateMenuStates();
        for (const char* command : {"New1", "Ed1", "Save1"})
            EXPECT_FALSE(form()->menuAction(QString::fromLatin1(command))->isEnabled()) << c.what << command;
        // ... nor the cards' buttons that would change a record.
        clickShownTab(pgPersons);
        auto* pastPersons = card<TFramePersons>(pgPersons);
        ASSERT_NE(pastPersons, nullptr);
        pastPersons->showItem(meier);
        for (QToolButton* b : {pastPersons->NewBtn, pastPersons->EdBtn, pastPersons->KillBtn})
            EXPECT_FALSE(b->isEnabled()) << c.what << " " << b->objectName().toStdString();

        // The users of the moment only: he is logged in, but a moment before him does not list
        // him, nor shows him on the card.
        if (!form()->isTabVisible(pgUsers)) form()->runMenuCommand(QStringLiteral("ViewUsers1"));
        clickShownTab(pgUsers);
        auto* pastUsers = card<TFrameUsers>(pgUsers);
        ASSERT_NE(pastUsers, nullptr);
        pastUsers->refreshList();
        const std::vector<int64_t> listed = ids(*pastUsers->listedItemIds());
        EXPECT_EQ(std::count(listed.begin(), listed.end(), chef), c.chefListed ? 1 : 0) << c.what;
        EXPECT_EQ(pastUsers->currentItem(), c.chefListed ? chef : 0) << c.what;
        form()->runMenuCommand(QStringLiteral("Users1"));
        EXPECT_EQ(pastUsers->currentItem(), c.chefListed ? chef : 0) << c.what;

        // Edit › Key systems: looking is no change, so nothing is refused: the names are shown
        // read only, with nothing to confirm and a Close button in the program's language.
        shown.requests.clear();
        bool lookOnly = false, okOffered = true, typed = true;
        QString closeCaption;
        const bool opened = answerWindow<TKeySystemsFrame>(
            [this] { form()->runMenuCommand(QStringLiteral("Keysystems1")); },
            [&](TWindowFrame* w, TKeySystemsFrame* f) {
                lookOnly = f->lookOnly() && f->Edits.first()->isReadOnly() && !f->ImportBtn->isEnabled();
                okOffered = w->OkBtn->isVisibleTo(w);
                QTest::keyClicks(f->Edits.first(), QStringLiteral("Neu"));
                typed = f->Changed;
                closeCaption = w->CancelBtn->text();
                w->CancelBtn->click();
            });
        EXPECT_TRUE(opened) << c.what;
        EXPECT_TRUE(shown.requests.empty()) << c.what << ": looking is not refused";
        EXPECT_EQ(closeCaption, c.english ? QStringLiteral("Close") : QStringLiteral("Schlie\u00DFen")) << c.what;
        EXPECT_TRUE(lookOnly) << c.what;
        EXPECT_FALSE(okOffered) << c.what;
        EXPECT_FALSE(typed) << c.what;
        closeProgram();
        viewParams.reset();
    }
    const QStringList after = folderDigest(dir.path(), temporary);
    EXPECT_EQ(before, after) << folderDigestDifference(before, after).toStdString();
}

} // namespace
} // namespace clavora::test
