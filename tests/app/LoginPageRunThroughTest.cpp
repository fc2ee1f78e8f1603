// The login page of the real main window on the offscreen platform: the client list selects
// only the client chosen last, and a client is opened only when the user picked one; the
// product lines and the backup reminder lead where they say.
#include "app/RunThroughFixture.h"
#include "database/MandantUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WebBrowserLazUnit.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class LoginPageRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/'); // the language file and manual
        ASSERT_TRUE(EnsureLanguageFile(GlobalLngEnv(), PgmSet()));
    }
    // Two clients, each in a folder of its own under the test folder (entry 0 holds the titles).
    void registerTwoClients() {
        TMandantInfoRec titles;
        titles.name = "Name";
        north.name = "North";
        north.path = dir.path() + QStringLiteral("/north/");
        south.name = "South";
        south.path = dir.path() + QStringLiteral("/south/");
        ASSERT_TRUE(QDir().mkpath(north.path));
        ASSERT_TRUE(QDir().mkpath(south.path));
        gClientRegister() = {titles, north, south};
    }
    QTableWidget* grid() const { return loginPage()->mandantGrid(); }
    // The rows the user sees selected.
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& i : grid()->selectionModel()->selectedRows()) rows.push_back(i.row());
        return rows;
    }
    QPushButton* selectButton() const {
        return loginPage()->mandantPanel()->findChild<QPushButton*>(QStringLiteral("MandantSelectBtn"));
    }
    QString chosenClientName() const {
        return gCurrentClient() ? QString::fromLatin1(gCurrentClient()->name) : QString();
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    TMandantInfoRec north, south;
};

TEST_F(LoginPageRunThrough, OnlyTheClientChosenLastIsSelectedAndNothingOpensUnpicked) {
    ASSERT_NO_FATAL_FAILURE(registerTwoClients());
    ASSERT_TRUE(setRegistryValue(QStringLiteral("LastSubscriber"), clientNameAndPath(&south)));
    startProgram();
    ASSERT_TRUE(loginPage()->showsClientList());
    ASSERT_EQ(grid()->rowCount(), 2);
    EXPECT_EQ(selectedRows(), std::vector<int>{1}) << "South, and only South";

    // The button opens the selected client; it becomes the one chosen last.
    QTest::mouseClick(selectButton(), Qt::LeftButton);
    EXPECT_FALSE(loginPage()->showsClientList());
    EXPECT_EQ(chosenClientName(), QStringLiteral("South"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastSubscriber")), clientNameAndPath(&south));
    EXPECT_TRUE(QFileInfo(clientDataPath(south)).isDir());

    // A client chosen last that is no longer registered: no row is selected, and neither
    // Enter nor the button opens a client the user did not pick.
    closeProgram();
    gCurrentClient().reset();
    ASSERT_TRUE(setRegistryValue(QStringLiteral("LastSubscriber"), QStringLiteral("West\t/srv/west/")));
    ASSERT_NO_FATAL_FAILURE(registerTwoClients());
    startProgram();
    ASSERT_TRUE(loginPage()->showsClientList());
    EXPECT_TRUE(selectedRows().empty());
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Return);
    QTest::mouseClick(selectButton(), Qt::LeftButton);
    EXPECT_TRUE(loginPage()->showsClientList());
    EXPECT_TRUE(chosenClientName().isEmpty());

    // A double click on North opens North, which is remembered.
    const QRect cell = grid()->visualItemRect(grid()->item(0, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(loginPage()->showsClientList());
    EXPECT_EQ(chosenClientName(), QStringLiteral("North"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastSubscriber")), clientNameAndPath(&north));
}

// The first start on a new data folder: the program opens the database itself after the login
// page is laid out; the page then says that there are no users and where to make the first.
TEST_F(LoginPageRunThrough, ANewDatabaseSaysItHasNoUsersAndWhereToMakeThem) {
    ASSERT_EQ(db().closeDB(), rOk);
    startProgram();
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    ASSERT_TRUE(db().isLoaded());
    EXPECT_TRUE(page->noUsersHint()->isVisible());
    EXPECT_TRUE(page->noUsersHint()->text().contains(QStringLiteral("\"Bearbeiten\"")))
        << page->noUsersHint()->text().toStdString();
    EXPECT_TRUE(page->infoText()->text().contains(GetLngTextCr(122))) << page->infoText()->text().toStdString();
    ASSERT_TRUE(form()->retextAll(kLangEnglish));
    EXPECT_TRUE(page->noUsersHint()->text().contains(QStringLiteral("\"Edit\"")))
        << page->noUsersHint()->text().toStdString();
    EXPECT_TRUE(page->infoText()->text().contains(GetLngTextCr(122))) << page->infoText()->text().toStdString();
}

// Started with a user's standing login key: the key logs him in once, at the start; File ›
// Logout and F10 then show the login page, where another user logs in.
TEST_F(LoginPageRunThrough, TheLoginKeyLogsInOnceAndLogoutLetsAnotherUserIn) {
    const int64_t anna = makeUserWithAllRights();
    const int64_t bert = makeLoginUser(db(), "Bert", QStringLiteral("bert"));
    ASSERT_EQ(db().saveDB(), rOk);
    const QString option = makeAutoLoginKey(anna);
    ASSERT_FALSE(option.isEmpty());
    const ScopedPgmParams withKey{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small"), option}};
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([] { return isLoggedIn(); }));
    EXPECT_EQ(currentUserID(), anna);

    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_FALSE(form()->programEnded());
    // The page's posted login, if one came, would run with the events.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(isLoggedIn()) << "the key logs in only at the start";
    EXPECT_EQ(form()->currentPage(), pgLogin);
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loginOkBtn()->isEnabled());

    const int bertEntry = page->loginNameCombo()->findText(QStringLiteral("Bert"));
    ASSERT_GE(bertEntry, 0);
    page->loginNameCombo()->setCurrentIndex(bertEntry);
    logIn(QStringLiteral("bert"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), bert);

    key(Qt::Key_F10);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(form()->currentPage(), pgLogin);
    EXPECT_TRUE(page->loginOkBtn()->isEnabled());
}

// A refused automatic login says why, in the language shown, and leaves the login page to
// a typed login.
TEST_F(LoginPageRunThrough, ARefusedLoginKeySaysWhyAndTheLoginPageTakesATypedLogin) {
    const int64_t anna = makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    const QString option = makeAutoLoginKey(anna);
    ASSERT_FALSE(option.isEmpty());
    const QString keyFile = option.mid(QStringLiteral("autoLogin=").size());
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const ScopedPgmParams withKey{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small"), option}};
    shown.requests.clear();
    startProgram();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(isLoggedIn());
    ASSERT_FALSE(shown.requests.empty());
    const QString said = shown.requests.back().message;
    EXPECT_TRUE(said.contains(FrameLogin::GetText(4))) << said.toStdString();
    EXPECT_FALSE(said.contains(FrameLogin::GetText(1))) << "not a wrong password";
    logIn(QStringLiteral("secret"));
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
}

// The check of the password and the steps up to the first page take seconds on a large
// database: the wait message is painted from the press on, before the password is checked, and
// is gone once the first page or the refusal is there.
TEST_F(LoginPageRunThrough, TheWaitMessageIsPaintedFromThePressOfTheLogin) {
    const int64_t anna = makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    // What the user could see when the wait message was first painted.
    struct Seen {
        bool painted = false;
        bool loggedIn = false;
        qsizetype messages = 0;
    } seen;
    struct PaintWatch final : QObject {
        Seen& seen;
        const std::vector<platform::MessageRequest>& shown;
        PaintWatch(Seen& s, const std::vector<platform::MessageRequest>& m) : seen(s), shown(m) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && !seen.painted && qobject_cast<TWaitPanel*>(o)) {
                seen.painted = true;
                seen.loggedIn = isLoggedIn();
                seen.messages = static_cast<qsizetype>(shown.size());
            }
            return false;
        }
    } watch(seen, shown.requests);
    qApp->installEventFilter(&watch);
    const struct Case {
        const char* what;
        QString password;
        bool loggedIn;
    } cases[] = {
        {"a wrong password", QStringLiteral("wrong"), false},
        {"the password", QStringLiteral("secret"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen = Seen{};
        shown.requests.clear();
        logIn(c.password);
        EXPECT_TRUE(seen.painted) << "the wait message was painted";
        EXPECT_FALSE(seen.loggedIn) << "before the login was decided";
        EXPECT_EQ(seen.messages, 0) << "before any answer";
        EXPECT_EQ(isLoggedIn(), c.loggedIn);
        EXPECT_EQ(shown.requests.size(), c.loggedIn ? 0u : 1u);
        EXPECT_EQ(form()->services()->waitPanel(), nullptr) << "nothing stands over the page afterwards";
        EXPECT_FALSE(form()->services()->isWaitMessageShown());
    }
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(currentUserID(), anna);
}

TEST_F(LoginPageRunThrough, TheProductLinesAndTheBackupReminderLeadWhereTheySay) {
    const ScopedPgmParams withReminder{{QStringLiteral("datapath=") + dir.path(),
                                        QStringLiteral("window=small"), QStringLiteral("BackupInterval=7")}};
    QStringList opened;
    const TUrlOpener previous = setUrlOpener([&opened](const QString& url, bool) {
        opened << url;
        return true;
    });
    (void)makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->showsClientList());
    ASSERT_TRUE(form()->retextAll(kLangGerman));

    // One line each: product and year, maker, the maker's address, the product's page.
    EXPECT_TRUE(page->productLine()->text().startsWith(QStringLiteral("Clavora 20")))
        << page->productLine()->text().toStdString();
    EXPECT_EQ(page->productLine()->text().size(), 12);
    EXPECT_EQ(page->makerLine()->text(), QStringLiteral("Hersteller: Tarvo"));
    EXPECT_TRUE(page->makerWebLine()->text().startsWith(QStringLiteral("https://")));
    EXPECT_EQ(page->productPageLink()->text(), UnitCV100::GetText(67));
    // Links are blue with a hand cursor; the maker's address is plain text.
    const auto isLink = [](const QLabel* l) {
        return l->cursor().shape() == Qt::PointingHandCursor &&
               l->palette().color(QPalette::WindowText) == QColor(Qt::blue);
    };
    EXPECT_TRUE(isLink(page->productLine()));
    EXPECT_TRUE(isLink(page->makerLine()));
    EXPECT_TRUE(isLink(page->productPageLink()));
    EXPECT_TRUE(isLink(page->backupLink()));
    EXPECT_FALSE(isLink(page->makerWebLine()));

    // The product's page opens in the browser.
    QTest::mouseClick(page->productPageLink(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{UnitCV100::GetText(67)});

    // Product and maker open the information window.
    for (QLabel* about : {page->productLine(), page->makerLine()}) {
        bool infoShown = false;
        QTimer::singleShot(0, form(), [&infoShown] {
            QWidget* modal = QApplication::activeModalWidget();
            infoShown = qobject_cast<TContactForm*>(modal) != nullptr;
            if (modal) modal->close();
        });
        QTest::mouseClick(about, Qt::LeftButton);
        EXPECT_TRUE(infoShown) << about->objectName().toStdString();
    }

    // The reminder is shown beside the login box; its link shows the manual's advice.
    EXPECT_FALSE(page->backupReminder()->isHidden());
    EXPECT_FALSE(page->findChild<QGroupBox*>(QStringLiteral("FillGroupBox"))->isHidden());
    EXPECT_EQ(page->backupTitle()->text(), QStringLiteral("Datensicherung"));
    EXPECT_EQ(page->backupReminder()->text(), GetLngTextCr(81) + QLatin1Char('\n') + GetLngTextCr(82));
    EXPECT_EQ(page->backupLink()->text(), GetLngTextCr(79));
    EXPECT_FALSE(GetLngTextCr(79).isEmpty());
    QTest::mouseClick(page->backupLink(), Qt::LeftButton);
    EXPECT_EQ(form()->currentPage(), pgHelp);
    EXPECT_EQ(helpUrlBuffer().PageName, QStringLiteral("login.html"));

    // In English every line of the page speaks English.
    ASSERT_TRUE(form()->retextAll(kLangEnglish));
    EXPECT_EQ(page->makerLine()->text(), QStringLiteral("Maker: Tarvo"));
    EXPECT_EQ(page->backupTitle()->text(), QStringLiteral("Backup"));
    EXPECT_EQ(page->backupLink()->text(), QStringLiteral("You will find advice on backups in the manual."));
    EXPECT_TRUE(page->backupReminder()->text().startsWith(QStringLiteral("Please remember to back up")));
    setUrlOpener(previous);
}

// The real program started with a user's login key and an unattended import ends by itself
// with what the import did: 1 when a row failed (nothing of it kept), 0 when every row was
// imported. The status reaches whoever started it through the message loop's end.
TEST_F(LoginPageRunThrough, TheAutomaticImportEndsTheProgramWithItsStatus) {
    const int64_t anna = makeUserWithAllRights();
    ASSERT_EQ(db().saveDB(), rOk);
    const QString option = makeAutoLoginKey(anna);
    ASSERT_FALSE(option.isEmpty());
    ASSERT_EQ(db().closeDB(), rOk);
    const auto writeFile = [this](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    writeFile(QStringLiteral("auto.ipo"), "DataFileName=h.csv\r\nContainsColumnHeader=1\r\n"
                                          "PrimaryContentClass=15\r\nFields=195;191;188;\r\n");
    const struct {
        QByteArray table;
        int status;
    } runs[] = {
        {"Person;Schl\xFCssel;Datum\r\nMeier;K1;12.03.2024\r\nNew Person X;New Key X;31.02.2026\r\n", 1},
        {"Person;Schl\xFCssel;Datum\r\nMeier;K1;12.03.2024\r\n", 0},
    };
    const QString runtime = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.status);
        writeFile(QStringLiteral("h.csv"), run.table);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A run of its own: the hand-over channel of this test's window is not found.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        p.setProcessEnvironment(env);
        p.start(appBinaryPath(), {QStringLiteral("datapath=") + dir.path(), option,
                                  QStringLiteral("autoImport=") + dir.filePath(QStringLiteral("auto.ipo"))});
        ASSERT_TRUE(p.waitForStarted(10000));
        const bool ended = p.waitForFinished(180000);
        if (!ended) p.kill(); // a page or box waits for an answer nobody gives
        ASSERT_TRUE(ended) << p.readAll().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), run.status) << p.readAll().toStdString();
    }
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().findItemByName(QStringLiteral("New Person X"), rcPerson, 0), 0) << "nothing of the failed row";
}

} // namespace
} // namespace clavora::test
