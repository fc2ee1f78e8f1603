// The login page on the offscreen platform: a fixture user logs in (wrong password first), and
// the main window goes from the login page to its pages and back.
#include "cards/CardPagesUnit.h"
#include "cards/FrameLoginUnit.h"
#include "domain/DomainFixture.h"

#include "database/HistoryUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/Registry.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "support/LoginTestSupport.h"

#include <optional>

namespace clavora::test {
namespace {

// Drives the login page through its own widgets and checks each outcome on the page, in the
// process-wide login state and in the dialogs recorded in shown. Each test creates its users, if
// any, before prepareUsers fills the name list, then clicks, types or passes a token; onAfterLogin
// counts the completed logins. The last test runs the same page inside the main form, where login
// and logout also switch the current page and the visible tabs. The fixture puts program settings
// and the history in place around the database for each test.
class FrameLoginTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // Built only after the base SetUp, and before PgmSet().DataPath is read for the history
        // folder.
        settings.emplace(dir.path());
        setHistoryDataFolder(PgmSet().DataPath);
        setHistoryDatabase(&db());
    }
    void TearDown() override {
        // The history was given a pointer to the fixture's database, so it is detached before the
        // base class tears that down.
        setHistoryDatabase(nullptr);
        DomainFixture::TearDown();
        settings.reset();
    }
    int64_t user(const char* name, const QString& password) { return makeLoginUser(db(), name, password); }

    // Optional, so that SetUp and TearDown decide when the settings start and end, not the
    // lifetime of the fixture object.
    std::optional<ScopedProgramSettings> settings;
};

TEST_F(FrameLoginTest, FixtureUserLogsInAfterAWrongPassword) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    (void)user("Bert", QStringLiteral("other"));
    TFrameLogin page;
    int afterLogin = 0;
    page.onAfterLogin = [&] { ++afterLogin; };
    page.show();
    page.prepareUsers();
    ASSERT_EQ(page.loginNameCombo()->count(), 2);
    EXPECT_EQ(page.loginNameCombo()->currentText(), QStringLiteral("Anna"));
    EXPECT_TRUE(page.loginOkBtn()->isEnabled());
    EXPECT_FALSE(page.noUsersHint()->isVisible());

    QTest::keyClicks(page.loginPWEd(), QStringLiteral("wrong"));
    QTest::mouseClick(page.loginOkBtn(), Qt::LeftButton);
    // Must stop the test when empty, because back() on an empty container is undefined.
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(
        shown.requests.back().message.startsWith(QStringLiteral("Benutzername oder Passwort falsch.")));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(afterLogin, 0);
    EXPECT_TRUE(page.loginPWEd()->isEnabled());

    // keyClicks adds to the text already in the field; without clearing, the attempt could become
    // "wrongsecret".
    page.loginPWEd()->clear();
    QTest::keyClicks(page.loginPWEd(), QStringLiteral("secret"));
    // The first attempt used the button, this one uses Return, so both ways of submitting are
    // covered.
    QTest::keyClick(page.loginPWEd(), Qt::Key_Return);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
    EXPECT_EQ(afterLogin, 1);
    EXPECT_FALSE(page.loginOkBtn()->isEnabled());
    EXPECT_FALSE(page.loginPWEd()->isEnabled());
    EXPECT_TRUE(page.loginPWEd()->text().isEmpty());
    // The name is stored, not the ID; prepareUsers matches it against the list to preselect a
    // user.
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastUser")), QStringLiteral("Anna"));
}

TEST_F(FrameLoginTest, TheLastUserIsPreselectedAndWhenGoneTheFirstNameOfTheList) {
    // Created first so that ID order and name order differ: a fallback to the lowest ID would
    // select Zora, where "Gone" has to give Anna.
    const int64_t zora = user("Zora", QStringLiteral("z")); // the lowest ID
    (void)user("bert", QStringLiteral("b"));
    (void)user("Anna", QStringLiteral("a"));
    struct Case {
        const char* lastUser;
        const char* selected;
    } cases[] = {{"ZORA", "Zora"}, {"Gone", "Anna"}, {"", "Anna"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastUser);
        ASSERT_TRUE(setRegistryValue(QStringLiteral("LastUser"), QString::fromUtf8(c.lastUser)));
        // A new page for each case, so the selection cannot carry over from the case before.
        TFrameLogin page;
        page.show();
        page.prepareUsers();
        ASSERT_EQ(page.loginNameCombo()->count(), 3);
        EXPECT_EQ(page.loginNameCombo()->itemText(0), QStringLiteral("Anna"));
        EXPECT_EQ(page.loginNameCombo()->itemText(1), QStringLiteral("bert")); // case ignored
        EXPECT_EQ(page.loginNameCombo()->currentText(), QString::fromUtf8(c.selected));
    }
    EXPECT_NE(zora, 0);
}

TEST_F(FrameLoginTest, EmptyDatabaseLogsInAsNoName) {
    TFrameLogin page;
    int afterLogin = 0;
    page.onAfterLogin = [&] { ++afterLogin; };
    // A child widget reports isVisible() only while its parents are shown, so the hint check below
    // needs this.
    page.show();
    page.prepareUsers();
    EXPECT_EQ(page.loginNameCombo()->count(), 0);
    EXPECT_TRUE(page.noUsersHint()->isVisible());
    QTest::mouseClick(page.loginOkBtn(), Qt::LeftButton);
    EXPECT_EQ(afterLogin, 1);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(shellGlobals().currentUserName, QStringLiteral("NoName"));
}

TEST_F(FrameLoginTest, AutomaticLoginTakesOnlyAValidToken) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + writeLoginToken(anna)});
        TFrameLogin page;
        int afterLogin = 0;
        page.onAfterLogin = [&] { ++afterLogin; };
        page.prepareUsers();
        // Lets the event loop run, so that a login queued by prepareUsers is done before the
        // counter is read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(afterLogin, 1);
        EXPECT_EQ(currentUserID(), anna);
    }
    // The login state outlives the page; left alone, Anna would still count as logged in during
    // the refusal check.
    clearLoginState();
    {
        // A used-up token: nobody is logged in, and the user is told why.
        ScopedPgmParams params(
            {QStringLiteral("autoLogin=") + dir.path() + QStringLiteral("/AutoLogin_gone.tok")});
        TFrameLogin page;
        int afterLogin = 0;
        page.onAfterLogin = [&] { ++afterLogin; };
        // Compared with the size afterwards, this proves that exactly one message was added.
        const size_t before = shown.requests.size();
        page.prepareUsers();
        QCoreApplication::processEvents();
        EXPECT_EQ(afterLogin, 0);
        EXPECT_FALSE(isLoggedIn());
        ASSERT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(shown.requests.back().message, autoLoginRefusalText(TAutoLoginRefusal::TokenInvalid));
        EXPECT_TRUE(shown.requests.back().message.startsWith(
            QStringLiteral("Die automatische Anmeldung ist fehlgeschlagen.")));
    }
}

TEST_F(FrameLoginTest, MainWindowLogsInShowsItsPagesAndLogsOut) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    // Puts Anna into the file in dir, the folder that datapath names for the main form.
    ASSERT_EQ(db().saveDB(), rOk);
    registerCardPages();
    ScopedPgmParams params({QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")});
    TClavoForm form(nullptr, &shown);
    // Attached before the form starts up; the checks read only the last signal, so earlier ones do
    // no harm.
    QSignalSpy changes(&form, &TClavoForm::loginStateChanged);
    form.afterFormCreate1();
    ASSERT_TRUE(form.goToLogin(true));
    auto* page = dynamic_cast<TFrameLogin*>(form.pageFrame(pgLogin));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form.currentPage(), pgLogin);
    EXPECT_FALSE(form.isTabVisible(pgKeys));
    ASSERT_EQ(page->loginNameCombo()->count(), 1);

    QTest::keyClicks(page->loginPWEd(), QStringLiteral("secret"));
    QTest::mouseClick(page->loginOkBtn(), Qt::LeftButton);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
    // The keys page first, while it is not built the first built page of the row.
    const bool keysBuilt = pageRegistry().hasFactory(pgKeys) || !pageRegistry().hasFactory(pgBuildings);
    // pgBuildings is expected only if it has a factory and pgKeys has none; in the other
    // combinations it is pgKeys.
    EXPECT_EQ(form.currentPage(), keysBuilt ? pgKeys : pgBuildings);
    EXPECT_TRUE(form.isTabVisible(pgPersons));
    EXPECT_TRUE(form.isTabVisible(pgTransfer));
    EXPECT_FALSE(form.isTabVisible(pgLogin));
    EXPECT_EQ(userAuth().Rights[UserCanEditUsers], UaYesAll);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_TRUE(changes.last().at(0).toBool());

    EXPECT_TRUE(form.logoutUser(false));
    EXPECT_FALSE(form.programEnded());
    EXPECT_FALSE(isLoggedIn());
    EXPECT_FALSE(changes.last().at(0).toBool());
    EXPECT_EQ(form.currentPage(), pgLogin);
    EXPECT_FALSE(form.isTabVisible(pgKeys));
    // Back at the login page with the database open again for the next user.
    EXPECT_TRUE(db().isLoaded());
    // This is the same page object as before the login, so it must have become usable again.
    EXPECT_TRUE(page->loginOkBtn()->isEnabled());
}

} // namespace
} // namespace clavora::test
