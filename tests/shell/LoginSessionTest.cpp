// The login rules, the automatic-login token, the opening checks and the logout order, on a
// client database in a temporary folder with fake pages (no window).
#include "ShellServicesFixture.h"

#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/OnlyThisHouseUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/FolderLocks.h"
#include "platform/OsFile.h"
#include "platform/Registry.h"
#include "platform/ScopedSwitch.h"
#include "platform/SystemInfo.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "domain/UnitCV100Settings.h"
#include "support/FolderDigest.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "support/LoginTestSupport.h"

#include <optional>
#include <vector>

namespace clavora::test {
namespace {

class LoginSession : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        shellGlobals().currentUserName.clear();
        settings.emplace(dir.path());
        setHistoryDataFolder(PgmSet().DataPath);
        setHistoryDatabase(&db());
    }
    void TearDown() override {
        setHistoryDatabase(nullptr);
        ShellServicesFixture::TearDown();
        settings.reset();
    }
    int64_t user(const char* name, const QString& password) { return makeLoginUser(db(), name, password); }
    // The journal's lines of this year, decoded.
    QStringList journalLines() {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLines(0, 0, QByteArray::number(QDate::currentDate().year()), &lines);
        QStringList out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).contains("a=Login")) out << QString::fromUtf8(lines.get(i));
        return out;
    }

    std::optional<ScopedProgramSettings> settings;
};

TEST_F(LoginSession, NamesAreTrimmedUpperCasedLowestIdWinsAndPasswordsMustMatch) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const int64_t anna2 = user("anna", QStringLiteral("other"));
    const int64_t bert = item(rcUser, {{"n", "Bert"}, {"pw", "Plain"}}); // an old record
    (void)item(rcUser, {{"n", "Deleted"}, {"v", "0"}});
    ASSERT_GT(anna2, anna);

    const struct Case {
        const char* what;
        QString name, password;
        TLoginVerdict verdict;
        int64_t id;
    } cases[] = {
        {"blanks and case", QStringLiteral("  aNNa "), QStringLiteral("secret"), TLoginVerdict::LoggedIn,
         anna},
        {"password trimmed", QStringLiteral("Anna"), QStringLiteral(" secret  "), TLoginVerdict::LoggedIn,
         anna},
        {"the higher ID of an equal name is unreachable", QStringLiteral("anna"), QStringLiteral("other"),
         TLoginVerdict::Refused, 0},
        {"wrong password", QStringLiteral("Anna"), QStringLiteral("Secret"), TLoginVerdict::Refused, 0},
        {"unknown name", QStringLiteral("Nobody"), QStringLiteral("secret"), TLoginVerdict::Refused, 0},
        {"deleted user", QStringLiteral("Deleted"), QString(), TLoginVerdict::Refused, 0},
        {"legacy password, any case", QStringLiteral("bert"), QStringLiteral("PLAIN"),
         TLoginVerdict::LoggedIn, bert},
    };
    for (const Case& c : cases) {
        const TLoginDecision d = decideLogin(c.name, c.password, 0);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        EXPECT_EQ(d.userID, c.id) << c.what;
        if (c.verdict == TLoginVerdict::Refused) {
            EXPECT_TRUE(d.userName.isEmpty()) << c.what;
        }
    }
    // The old record was rewritten with a salted hash at its login; the plain text is gone.
    EXPECT_FALSE(db().getItemField(bert, "pw2").isEmpty());
    EXPECT_NE(db().getItemField(bert, "pw"), QByteArray("Plain"));
    // From now on the password is the one typed at that login.
    EXPECT_EQ(decideLogin(QStringLiteral("Bert"), QStringLiteral("PLAIN"), 0).userID, bert);

    // An empty password counts only with a checked token of that very user.
    EXPECT_EQ(decideLogin(QStringLiteral("Anna"), QString(), anna).verdict, TLoginVerdict::LoggedIn);
    EXPECT_EQ(decideLogin(QStringLiteral("Anna"), QString(), bert).verdict, TLoginVerdict::Refused);

    // The same text for an unknown name and a wrong password.
    EXPECT_TRUE(wrongLoginText().startsWith(QStringLiteral("Benutzername oder Passwort falsch.")));
}

// Every running program is a workstation of its own in the lock list, whatever "AltBlocking"
// says and however it was started: two programs of one user on one computer that shared a
// name would take each other's reservations for their own.
TEST_F(LoginSession, EveryRunningProgramIsAWorkstationOfItsOwn) {
    const struct {
        QStringList options;
        bool ownName;
    } cases[] = {
        {{QStringLiteral("AltBlocking=1")}, true},
        {{QStringLiteral("AltBlocking=0")}, true},
        {{}, true},
        {{QStringLiteral("AltBlocking=0"), QStringLiteral("multistart")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        for (const bool before : {false, true}) {
            setStationIdentity(before);
            ScopedPgmParams params(c.options);
            applyDataFolderSettings();
            const QByteArray station = stationName();
            EXPECT_EQ(station.contains("@@"), c.ownName) << station.toStdString();
            EXPECT_EQ(displayStationName(station),
                      makeStationName(platform::userName(), platform::computerName()));
        }
    }
    setStationName(kOwnStation);
}

TEST_F(LoginSession, LoginIsRecordedInRegistryJournalAndState) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const TLoginDecision d = decideLogin(QStringLiteral("ANNA"), QStringLiteral("secret"), 0);
    ASSERT_EQ(d.verdict, TLoginVerdict::LoggedIn);
    EXPECT_FALSE(isLoggedIn());
    recordLogin(d);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
    EXPECT_EQ(shellGlobals().currentUserName, QStringLiteral("Anna"));
    EXPECT_EQ(getRegistryValue(QStringLiteral("LastUser")), QStringLiteral("Anna"));
    EXPECT_TRUE(loggedInUserRef().startsWith("i=" + QByteArray::number(anna) + ";n="));
    const QStringList lines = journalLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("a=Login"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("secret")));

    clearLoginState();
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(currentUserID(), 0);
}

TEST_F(LoginSession, WithoutNamedUsersNoNameLogsInWithEveryRight) {
    (void)item(rcUser, {{"n", ""}}); // a user without name does not count
    const TLoginDecision d = decideLogin(QStringLiteral("whoever"), QStringLiteral("x"), 0);
    EXPECT_EQ(d.verdict, TLoginVerdict::LoggedInWithoutUser);
    recordLogin(d);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), 0);
    EXPECT_EQ(shellGlobals().currentUserName, QStringLiteral("NoName"));
    EXPECT_EQ(journalLines().size(), 1);
    applyUserRights(0);
    // The first user can be made and given rights.
    EXPECT_EQ(userAuth().Rights[UserCanEditUsers], UaYesAll);
    EXPECT_EQ(userAuth().Rights[UserCanSettings], UaYesAll);
    EXPECT_TRUE(services.checkDBReady());
}

TEST_F(LoginSession, UserListAndPreselection) {
    const int64_t b = item(rcUser, {{"n", "Bert"}});
    const int64_t empty = item(rcUser, {{"n", ""}, {"rg", "x"}});
    (void)item(rcPerson, {{"n", "Not a user"}});
    const std::vector<TLoginUser> users = listLoginUsers(db());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].id, b);
    EXPECT_EQ(users[1].text, QString::number(empty));
    EXPECT_TRUE(userRightsInUse());
    EXPECT_EQ(preselectedUser(users, 0, QStringLiteral("bert")), 0);
    EXPECT_EQ(preselectedUser(users, empty, QStringLiteral("bert")), 1) << "the automatic user first";
    EXPECT_EQ(preselectedUser(users, 0, QStringLiteral("Gone")), 0) << "a deleted last user: entry 0";
    EXPECT_EQ(preselectedUser({}, 0, QStringLiteral("bert")), -1);

    // The box's order: names without regard to case, equal names by ID.
    const std::vector<TLoginUser> sorted =
        sortedByName({{7, QStringLiteral("zora")}, {3, QStringLiteral("Bert")}, {2, QStringLiteral("bert")}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, 2);
    EXPECT_EQ(sorted[1].id, 3);
    EXPECT_EQ(sorted[2].id, 7);
    EXPECT_EQ(preselectedUser(sorted, 0, QStringLiteral("Gone")), 0) << "the first name of the box";
}

TEST_F(LoginSession, StartResultsAndClientGrid) {
    EXPECT_EQ(loginStartResult(false, true, true), rNoData);
    EXPECT_EQ(loginStartResult(true, true, true), rInternalErr);
    EXPECT_EQ(loginStartResult(true, true, false), rOk);
    EXPECT_EQ(loginStartResult(true, false, true), rOk);

    TMandantInfosArray clients(3);
    clients[1].name = "North";
    clients[1].text1 = " North Ltd ";
    clients[1].path = QStringLiteral("/srv/north/");
    clients[2].name = "South";
    clients[2].text1 = "South Ltd";
    // No titles at all: "ID" and "Title".
    TClientGrid grid = buildClientGrid(clients, clientNameAndPath(&clients[2]));
    EXPECT_EQ(grid.titles, (QStringList{QStringLiteral("ID"), QStringLiteral("Title")}));
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[0], (QStringList{QStringLiteral("North"), QStringLiteral("North Ltd")}));
    EXPECT_EQ(grid.clientIndex[1], 2);
    EXPECT_EQ(grid.selectedRow, 1);
    // Titles choose the columns.
    clients[0] = TMandantInfoRec{};
    clients[0].text1 = "Firma";
    clients[0].path = QStringLiteral("Ordner");
    grid = buildClientGrid(clients, QString());
    EXPECT_EQ(grid.titles, (QStringList{QStringLiteral("Firma"), QStringLiteral("Ordner")}));
    EXPECT_EQ(grid.rows[0][1], QStringLiteral("/srv/north/"));
    EXPECT_EQ(grid.selectedRow, -1);
}

TEST_F(LoginSession, TokenIsSingleUseOwnerOnlyFreshAndForAUserOfThisDatabase) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const int64_t key = item(rcKey, {{"n", "K1"}});
    EXPECT_TRUE(writeLoginToken(0).isEmpty());

    QString file = writeLoginToken(anna);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(test::readAll(file).contains("secret"));
    EXPECT_FALSE(test::readAll(file).contains(db().getItemField(anna, "pw2")));
    TTokenCheck good = checkLoginToken(file, db());
    EXPECT_TRUE(good.ok()) << good.problem.toStdString();
    EXPECT_EQ(good.userID, anna);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(checkLoginToken(file, db()).ok()) << "reused";

    const auto refused = [&](const char* what, const std::function<QString()>& make) {
        const QString f = make();
        ASSERT_FALSE(f.isEmpty()) << what;
        const TTokenCheck c = checkLoginToken(f, db());
        EXPECT_FALSE(c.ok()) << what;
        EXPECT_EQ(c.userID, 0) << what;
        EXPECT_FALSE(c.problem.isEmpty()) << what;
        QFile::remove(f);
    };
    refused("wrong content", [&] {
        const QString f = writeLoginToken(anna);
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("token=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\nuser=" + QByteArray::number(anna) + "\r\n");
        return f;
    });
    refused("group-readable", [&] {
        const QString f = writeLoginToken(anna);
        ::chmod(QFile::encodeName(f).constData(), 0640);
        return f;
    });
    refused("missing user", [&] { return writeLoginToken(anna + 1000); });
    refused("not a user", [&] { return writeLoginToken(key); });
    refused("stale", [&] {
        const QString f = writeLoginToken(anna);
        const time_t old = ::time(nullptr) - kLoginTokenMaxAgeSeconds - 60;
        struct utimbuf times {
            old, old
        };
        ::utime(QFile::encodeName(f).constData(), &times);
        return f;
    });
    EXPECT_FALSE(checkLoginToken(QString(), db()).ok());
    EXPECT_FALSE(checkLoginToken(dir.path() + QStringLiteral("/AutoLogin_x.tok"), db()).ok());

    // The option names the file; the result says whether anybody may log in.
    file = writeLoginToken(anna);
    {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + file});
        const TAutoLogin a = resolveAutoLogin();
        EXPECT_TRUE(a.requested);
        EXPECT_EQ(a.userID, anna);
        // Another instance's token is a jump from another database: that session only looks.
        EXPECT_TRUE(a.readOnly);
        EXPECT_TRUE(shellGlobals().readOnly);
        shellGlobals().readOnly = false;
        const TAutoLogin again = resolveAutoLogin();
        EXPECT_TRUE(again.requested);
        EXPECT_EQ(again.userID, 0);
    }
    EXPECT_FALSE(resolveAutoLogin().requested);
}

TEST_F(LoginSession, StandingLoginKeyIsKeptOnlyAsHashRevocableAndLogsInOnlyItsUser) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const int64_t bert = user("Bert", QStringLiteral("other"));
    EXPECT_TRUE(makeAutoLoginKey(0).isEmpty());
    EXPECT_FALSE(hasAutoLoginKey(db(), anna));

    const QString option = makeAutoLoginKey(anna);
    // The option names an owner-only file that holds the key; the key itself is never on a
    // command line, where other users of the computer could read it.
    ASSERT_TRUE(option.startsWith(QStringLiteral("autoLogin=/")) && option.endsWith(QStringLiteral(".key")))
        << option.toStdString();
    const QString keyFile = option.mid(QStringLiteral("autoLogin=").size());
    EXPECT_EQ(QFileInfo(keyFile).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    const QString text = QString::fromLatin1(test::readAll(keyFile).trimmed());
    ASSERT_TRUE(text.startsWith(QStringLiteral("%1;").arg(anna))) << text.toStdString();
    EXPECT_FALSE(option.contains(text.section(QLatin1Char(';'), 1)));
    const QByteArray key = text.section(QLatin1Char(';'), 1).toLatin1();
    EXPECT_GE(key.size(), 32);
    const QByteArray file = test::readAll(dir.path() + QStringLiteral("/Data.ada"));
    EXPECT_FALSE(file.contains(key)) << "the database keeps only the hash";
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_TRUE(hasAutoLoginKey(db(), anna));
    EXPECT_EQ(checkAutoLoginKey(db(), text), anna);

    // Wrong, altered or borrowed keys log nobody in.
    for (const QString& bad : {QStringLiteral("%1;%2").arg(bert).arg(QString::fromLatin1(key)),
                               QStringLiteral("%1;%2x").arg(anna).arg(QString::fromLatin1(key)),
                               QStringLiteral("%1;").arg(anna), QStringLiteral(";") + QString::fromLatin1(key),
                               QStringLiteral("%1;%2").arg(anna).arg(QString(key.size(), QLatin1Char('A')))})
        EXPECT_EQ(checkAutoLoginKey(db(), bad), 0) << bad.toStdString();

    {
        ScopedPgmParams params({option});
        const TAutoLogin a = resolveAutoLogin();
        EXPECT_TRUE(a.requested);
        EXPECT_EQ(a.userID, anna) << a.problem.toStdString();
        EXPECT_FALSE(a.readOnly) << "the key logs in as a typed password does";
        EXPECT_FALSE(shellGlobals().readOnly);
        EXPECT_EQ(resolveAutoLogin().userID, anna) << "the standing key works at every start";
    }
    // The key's text on the command line, or a file others may read, logs nobody in.
    {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + text});
        EXPECT_EQ(resolveAutoLogin().userID, 0);
    }
    ::chmod(QFile::encodeName(keyFile).constData(), 0644);
    {
        ScopedPgmParams params({option});
        EXPECT_EQ(resolveAutoLogin().userID, 0);
    }
    ::chmod(QFile::encodeName(keyFile).constData(), 0600);
    // The key's hash is bound to its user: in another user's record (an ini copied by an
    // older version, or by hand) it opens nothing.
    db().setItemField(bert, "ini", db().getItemField(anna, "ini"));
    db().releaseCurrentItem();
    ASSERT_EQ(db().getIniValue(bert, kAutoLoginKeyField), db().getIniValue(anna, kAutoLoginKeyField));
    EXPECT_EQ(checkAutoLoginKey(db(), QStringLiteral("%1;%2").arg(bert).arg(QString::fromLatin1(key))), 0);
    EXPECT_EQ(checkAutoLoginKey(db(), text), anna);
    // A new key replaces the old one; revoking ends it.
    const QString second = makeAutoLoginKey(anna);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(checkAutoLoginKey(db(), text), 0) << "the old key is useless";
    EXPECT_EQ(second, option) << "the start option names the same file, now with the new key";
    const QString secondText = QString::fromLatin1(test::readAll(second.mid(10)).trimmed());
    EXPECT_EQ(checkAutoLoginKey(db(), secondText), anna);
    ASSERT_TRUE(revokeAutoLoginKey(anna));
    EXPECT_FALSE(hasAutoLoginKey(db(), anna));
    EXPECT_EQ(checkAutoLoginKey(db(), secondText), 0);
    EXPECT_FALSE(QFileInfo::exists(second.mid(10))) << "the key file goes with the key";
    // A deactivated user's key is refused by the hand-over's check of the user.
    const QString third = makeAutoLoginKey(bert);
    db().deleteItem(bert);
    {
        ScopedPgmParams params({third});
        EXPECT_EQ(resolveAutoLogin().userID, 0);
    }
}

// Every way of logging in without typing a password that does not come from this program's
// own start, or no longer holds, logs nobody in and says why.
TEST_F(LoginSession, ForgedAndStaleAutomaticLoginsAreRefusedWithTheirReason) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const int64_t bert = user("Bert", QStringLiteral("other"));
    ASSERT_EQ(db().saveDB(), rOk);
    // The month's snapshot of a past state in the data folder's time-travel folder.
    const QString snapshot = timeTravelFolderOf(dir.path()) + QStringLiteral("2026/2026-01.ada");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshot).path()));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/Data.ada"), snapshot));

    using R = TAutoLoginRefusal;
    // The option's value as the program is started with it; what resolveAutoLogin says.
    const auto startWith = [](const QString& value) {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + value});
        return resolveAutoLogin();
    };
    const auto keyFileOf = [](const QString& option) { return option.mid(QStringLiteral("autoLogin=").size()); };
    const auto viewToken = [&](int64_t id) {
        QString f;
        EXPECT_TRUE(writeAutoLoginToken(id, f, &db(), snapshot));
        return f;
    };
    const auto replaceLine = [](const QString& file, const QByteArray& key, const QByteArray& value) {
        QByteArrayList lines = test::readAll(file).split('\n');
        for (QByteArray& l : lines)
            if (l.startsWith(key + '=')) l = key + '=' + value + '\r';
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(lines.join('\n'));
    };
    const auto viewCheck = [&](const QString& file) {
        return checkLoginToken(file, db(), TTokenBinding::SameDatabase, snapshot);
    };

    const struct Case {
        const char* what;
        std::function<std::pair<int64_t, R>()> run; // the user logged in, the refusal
        int64_t user;
        R refusal;
    } cases[] = {
        {"view token proved with the live record",
         [&] {
             const TTokenCheck c = viewCheck(viewToken(anna));
             return std::pair{c.userID, c.ok() ? R::None : c.refusal};
         },
         anna, R::None},
        {"view token naming a database outside the data folder",
         [&] {
             // A copy elsewhere, whose record of Anna the token's proof matches.
             const QString elsewhere = dir.path() + QStringLiteral("/elsewhere/Data.ada");
             EXPECT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
             EXPECT_TRUE(QFile::copy(dir.path() + QStringLiteral("/Data.ada"), elsewhere));
             R refusal = R::None;
             for (const QByteArray& named : {QFile::encodeName(elsewhere), QByteArray("../elsewhere/Data.ada"),
                                             QByteArray("elsewhere/Data.ada")}) {
                 const QString f = viewToken(anna);
                 replaceLine(f, "database", named);
                 const TTokenCheck c = viewCheck(f);
                 if (c.ok()) return std::pair{c.userID, R::None};
                 refusal = c.refusal;
             }
             return std::pair{int64_t{0}, refusal};
         },
         0, R::TokenInvalid},
        {"view token of a user deleted since",
         [&] {
             const int64_t gone = user("Gone", QStringLiteral("gone"));
             EXPECT_EQ(db().saveDB(), rOk);
             const QString f = viewToken(gone);
             EXPECT_TRUE(db().deleteItem(gone));
             db().releaseCurrentItem();
             EXPECT_EQ(db().saveDB(), rOk);
             const TTokenCheck c = viewCheck(f);
             return std::pair{c.userID, c.refusal};
         },
         0, R::UserUnknown},
        {"view of a snapshot outside a time-travel folder",
         [&] {
             const QString loose = dir.path() + QStringLiteral("/snap.ada");
             EXPECT_TRUE(QFile::copy(snapshot, loose));
             QString f;
             EXPECT_TRUE(writeAutoLoginToken(anna, f, &db(), loose));
             const TTokenCheck c = checkLoginToken(f, db(), TTokenBinding::SameDatabase, loose);
             return std::pair{c.userID, c.refusal};
         },
         0, R::TokenInvalid},
        {"view token without proof",
         [&] {
             QString f;
             EXPECT_TRUE(writeAutoLoginToken(anna, f));
             const TTokenCheck c = viewCheck(f);
             return std::pair{c.userID, c.refusal};
         },
         0, R::TokenInvalid},
        {"view token with a made-up proof",
         [&] {
             const QString f = viewToken(anna);
             replaceLine(f, "proof", QByteArray(64, 'a'));
             const TTokenCheck c = viewCheck(f);
             return std::pair{c.userID, c.refusal};
         },
         0, R::PasswordDiffers},
        {"view token of Anna handed to Bert",
         [&] {
             const QString f = viewToken(anna);
             replaceLine(f, "user", QByteArray::number(bert));
             const TTokenCheck c = viewCheck(f);
             return std::pair{c.userID, c.refusal};
         },
         0, R::PasswordDiffers},
        {"jump token after the password differs",
         [&] {
             const QString f = writeLoginToken(anna);
             EXPECT_TRUE(setUserPassword(db(), anna, QStringLiteral("changed")));
             db().releaseCurrentItem();
             const TAutoLogin a = startWith(f);
             shellGlobals().readOnly = false;
             return std::pair{a.userID, a.refusal};
         },
         0, R::PasswordDiffers},
        {"login key after another user set the password",
         [&] {
             const QString option = makeAutoLoginKey(anna);
             recordLogin(decideLogin(QStringLiteral("Bert"), QStringLiteral("other"), 0));
             EXPECT_TRUE(setUserPassword(db(), anna, QStringLiteral("set by Bert")));
             db().releaseCurrentItem();
             EXPECT_FALSE(hasAutoLoginKey(db(), anna));
             const TAutoLogin a = startWith(keyFileOf(option));
             return std::pair{a.userID, a.refusal};
         },
         0, R::KeyInvalid},
        {"login key revoked",
         [&] {
             const QString option = makeAutoLoginKey(bert);
             const QByteArray text = test::readAll(keyFileOf(option));
             EXPECT_TRUE(revokeAutoLoginKey(bert));
             // The file kept, as a copy elsewhere would be.
             EXPECT_TRUE(platform::writeNewOwnerOnlyFile(keyFileOf(option), text));
             const TAutoLogin a = startWith(keyFileOf(option));
             return std::pair{a.userID, a.refusal};
         },
         0, R::KeyInvalid},
        {"login key given as text",
         [&] {
             const QString option = makeAutoLoginKey(bert);
             const TAutoLogin a = startWith(QString::fromLatin1(test::readAll(keyFileOf(option)).trimmed()));
             return std::pair{a.userID, a.refusal};
         },
         0, R::KeyAsText},
        {"login key file others may read",
         [&] {
             const QString option = makeAutoLoginKey(bert);
             ::chmod(QFile::encodeName(keyFileOf(option)).constData(), 0644);
             const TAutoLogin a = startWith(keyFileOf(option));
             return std::pair{a.userID, a.refusal};
         },
         0, R::KeyFileOpen},
        {"login key file missing",
         [&] {
             const TAutoLogin a = startWith(dir.path() + QStringLiteral("/gone.key"));
             return std::pair{a.userID, a.refusal};
         },
         0, R::KeyFileMissing},
        {"login key as made",
         [&] {
             const QString option = makeAutoLoginKey(bert);
             const TAutoLogin a = startWith(keyFileOf(option));
             return std::pair{a.userID, a.refusal};
         },
         bert, R::None},
    };
    for (const Case& c : cases) {
        const auto [who, why] = c.run();
        EXPECT_EQ(who, c.user) << c.what;
        EXPECT_EQ(why, c.refusal) << c.what;
        if (why != R::None) {
            // Told in words, not as a wrong password.
            const QString text = autoLoginRefusalText(why);
            EXPECT_TRUE(text.startsWith(FrameLogin::GetText(2))) << c.what;
            EXPECT_FALSE(text.contains(FrameLogin::GetText(1))) << c.what;
        }
    }
    EXPECT_TRUE(autoLoginRefusalText(R::None).isEmpty());
}

// A view of a past state logs in the user who started it, proved by his record as the live
// database holds it now: whatever his password was at the moment shown, and also when the
// moment does not hold him yet (made after the month's snapshot), who then sees that moment.
// The view only reads the data folder.
TEST_F(LoginSession, TheViewOfAPastStateLogsInItsUserByHisLiveRecord) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    const QString snapshot = timeTravelFolderOf(dir.path()) + QStringLiteral("2026/2026-01.ada");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshot).path()));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/Data.ada"), snapshot));
    ASSERT_TRUE(setUserPassword(db(), anna, QStringLiteral("new one")));
    db().releaseCurrentItem();
    const int64_t bert = user("Bert", QStringLiteral("later"));
    ASSERT_EQ(db().saveDB(), rOk);
    const struct Case {
        const char* what;
        int64_t user;
    } cases[] = {
        {"password changed since", anna},
        {"made after the snapshot", bert},
    };
    std::vector<QString> tokens;
    for (const Case& c : cases) {
        QString token;
        ASSERT_TRUE(writeAutoLoginToken(c.user, token, &db(), snapshot)) << c.what;
        tokens.push_back(token);
    }
    QString forged;
    ASSERT_TRUE(writeAutoLoginToken(anna, forged));
    ASSERT_EQ(db().closeDB(), rOk);
    const QRegularExpression temporary(QStringLiteral("^Temp|InstanceTemp"));
    const QStringList before = folderDigest(dir.path(), temporary);

    shellGlobals().timeTravelMode = true;
    shellGlobals().timeTravelDate = QDateTime::currentDateTime();
    shellGlobals().readOnly = true;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ScopedPgmParams params({QStringLiteral("datafile=") + snapshot, QStringLiteral("autoLogin=") + tokens[i]});
        ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened) << c.what;
        ASSERT_EQ(db().loadState(), lsTimeTravel) << c.what;
        EXPECT_EQ(db().isItemActive(bert), false) << c.what << ": the moment shown holds no Bert";
        const TAutoLogin a = resolveAutoLogin();
        EXPECT_EQ(a.userID, c.user) << c.what << ": " << a.problem.toStdString();
        EXPECT_TRUE(shellGlobals().readOnly) << c.what;
        EXPECT_TRUE(db().isItemActive(c.user)) << c.what;
        // He logs in as the login page does with the checked token.
        const TLoginDecision d = decideLogin(db().getItemFieldW(c.user, "n"), QString(), a.userID);
        EXPECT_EQ(d.verdict, TLoginVerdict::LoggedIn) << c.what;
        EXPECT_EQ(d.userID, c.user) << c.what;
        EXPECT_EQ(db().loadState(), lsTimeTravel) << c.what << ": still a view that saves nothing";
    }
    {
        ScopedPgmParams other({QStringLiteral("datafile=") + snapshot, QStringLiteral("autoLogin=") + forged});
        const TAutoLogin f = resolveAutoLogin();
        EXPECT_EQ(f.userID, 0) << "a token without proof";
        EXPECT_EQ(f.refusal, TAutoLoginRefusal::TokenInvalid);
    }
    ASSERT_EQ(db().closeDB(), rOk);
    const QStringList after = folderDigest(dir.path(), temporary);
    EXPECT_EQ(before, after) << folderDigestDifference(before, after).toStdString();
    historyLog().setWritable(true);
}

// The start option logs in once; it is spent whatever came of it.
TEST_F(LoginSession, TheAutomaticLoginOfTheStartIsSpentByItsFirstUse) {
    EXPECT_FALSE(autoLoginPending());
    {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + dir.path() + QStringLiteral("/x.key")});
        EXPECT_TRUE(autoLoginPending());
        spendAutoLogin();
        EXPECT_FALSE(autoLoginPending());
    }
}

// The user's record is written like every other: a key is neither made nor revoked while
// another station edits it, and the file stays as it was.
TEST_F(LoginSession, TheLoginKeyIsWrittenOnlyWithTheUsersRecordReserved) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(anna));
    QByteArray before = test::readAll(dir.path() + QStringLiteral("/Data.ada"));
    EXPECT_TRUE(makeAutoLoginKey(anna).isEmpty());
    EXPECT_EQ(test::readAll(dir.path() + QStringLiteral("/Data.ada")), before);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    ASSERT_FALSE(makeAutoLoginKey(anna).isEmpty());
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(anna));
    before = test::readAll(dir.path() + QStringLiteral("/Data.ada"));
    EXPECT_FALSE(revokeAutoLoginKey(anna));
    EXPECT_TRUE(hasAutoLoginKey(db(), anna));
    EXPECT_EQ(test::readAll(dir.path() + QStringLiteral("/Data.ada")), before);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_TRUE(revokeAutoLoginKey(anna));
    EXPECT_FALSE(hasAutoLoginKey(db(), anna));
}

// A read-only session (a jump into a linked database, a view of the past, a database in use
// here already) keeps the user's view choices for the run and writes none of them.
TEST_F(LoginSession, AReadOnlySessionSavesNoViewSettings) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    recordLogin(decideLogin(QStringLiteral("Anna"), QStringLiteral("secret"), 0));
    ASSERT_EQ(currentUserID(), anna);
    const auto saveAll = [this] {
        bool ok = services.saveViewTabSetting();
        ok = services.saveViewSortSetting() && ok;
        ok = saveUserViewSetting(currentUserID(), "PersonName", "3") && ok;
        return ok;
    };
    (void)historyLog().flushAll(true, true);
    shellGlobals().readOnly = true;
    const QStringList before = folderDigest(dir.path());
    EXPECT_TRUE(saveAll()) << "kept for the run";
    EXPECT_EQ(folderDigest(dir.path()), before);
    EXPECT_TRUE(makeAutoLoginKey(anna).isEmpty()) << "no key is made either";
    EXPECT_EQ(folderDigest(dir.path()), before);
    shellGlobals().readOnly = false;
    EXPECT_TRUE(saveAll());
    EXPECT_EQ(db().getIniValue(anna, "PersonName"), "3");
    EXPECT_FALSE(db().getIniValue(anna, "ViewTab").isEmpty());
}

TEST_F(LoginSession, AfterLoginPlanFollowsRightsReadOnlyAndSticker) {
    TUserAuth auth;
    auth.setAll(UaYesAll);
    EXPECT_TRUE(planAfterLogin(auth, false, 4).showTransferTab);
    EXPECT_EQ(planAfterLogin(auth, false, 4).firstPage, pgKeys);
    EXPECT_EQ(planAfterLogin(auth, false, 5).firstPage, pgPersons);
    EXPECT_EQ(planAfterLogin(auth, false, 77).firstPage, pgKeys);
    EXPECT_FALSE(planAfterLogin(auth, true, 4).showTransferTab) << "read-only";
    auth.Rights[UserCanKeyIssue] = UaNo;
    EXPECT_TRUE(planAfterLogin(auth, false, 4).showTransferTab);
    auth.Rights[UserCanKeyReturn] = UaNo;
    EXPECT_FALSE(planAfterLogin(auth, false, 4).showTransferTab);

    EXPECT_EQ(paddedViewTab(""), "111100");
    EXPECT_EQ(paddedViewTab("01"), "011100");
    EXPECT_EQ(paddedViewTab("0101"), "010100");
    EXPECT_EQ(paddedViewTab("0101011"), "0101011");
    const int64_t u = item(rcUser, {{"n", "U"}});
    ASSERT_TRUE(db().setIniValue(u, "ViewTab", "01"));
    gViewTab() = "110011";
    loadUserViewSettings(u);
    EXPECT_EQ(gViewTab(), "110011") << "two characters are ignored";
    ASSERT_TRUE(db().setIniValue(u, "ViewTab", "010111011"));
    loadUserViewSettings(u);
    EXPECT_EQ(gViewTab(), "0101110");
}

TEST_F(LoginSession, ReadOnlyDataFolderStopsTheOpeningWithItsText) {
    QTemporaryDir locked;
    ASSERT_TRUE(locked.isValid());
    ASSERT_TRUE(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    PgmSet().DataPath = locked.path() + u'/';
    // Root writes into any folder: a data path below a plain file fails the test all the same.
    if (::geteuid() == 0) {
        ASSERT_TRUE(test::writeAll(dir.path() + QStringLiteral("/plain"), "x"));
        PgmSet().DataPath = dir.path() + QStringLiteral("/plain/");
    }
    (void)db().closeDB();
    const TOpenReport r = openClientDatabase();
    EXPECT_EQ(r.outcome, TOpenOutcome::NotWritable);
    EXPECT_TRUE(shellGlobals().readOnly);
    EXPECT_FALSE(db().isLoaded());
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(shown.requests.back().message.contains(PgmSet().DataPath))
        << shown.requests.back().message.toStdString();
    // A folder that cannot even be made is named as missing, not as one without rights.
    EXPECT_TRUE(shown.requests.back().message.startsWith(
        ::geteuid() == 0 ? QStringLiteral("Der Datenordner existiert nicht") : QStringLiteral("Keine Schreib-")))
        << shown.requests.back().message.toStdString();
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(LoginSession, DatabaseInUseAtThisStationOpensReadOnly) {
    (void)item(rcUser, {{"n", "Anna"}});
    ASSERT_EQ(db().closeDB(), rOk);
    EXPECT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    EXPECT_FALSE(shellGlobals().readOnly);
    EXPECT_EQ(db().countActiveItemsOfClass(rcUser), 1);
    ASSERT_EQ(db().closeDB(), rOk);

    // A line of this very program's name is in the lock list (every program names its
    // instance, so only a program of the same name can have left it).
    applyStationIdentity();
    ASSERT_TRUE(
        test::writeAll(dir.path() + QStringLiteral("/Data.wpi"), stationName() + "=attend\r\n"));
    const size_t before = shown.requests.size();
    const TOpenReport r = openClientDatabase();
    EXPECT_EQ(r.outcome, TOpenOutcome::Opened);
    EXPECT_TRUE(r.inUseHere);
    EXPECT_TRUE(shellGlobals().readOnly);
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_TRUE(shown.requests.back().message.contains(Unit1::GetText(27)));
}

TEST_F(LoginSession, AReadOnlySessionLeavesPendingJournalLinesForTheNextWritableStart) {
    (void)item(rcUser, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_EQ(db().closeDB(), rOk);
    ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    const QString data = PgmSet().DataPath;
    const QByteArray year = QByteArray::number(QDate::currentDate().year());
    auto pendingFiles = [&] {
        QStringList found;
        for (QDirIterator it(data, {QStringLiteral("*.alp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    };
    auto journalHasTheLine = [&] {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLines(0, 0, year, &lines);
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).contains("a=PendingTest")) return true;
        return false;
    };
    // A save whose process stopped before its journal line was appended.
    {
        const platform::ScopedSwitch<setHistoryStopAfterRename> stop;
        THistoryLineQueue queue;
        writeHistoryLine(year, QByteArray("a=PendingTest\tn=1"), false);
        (void)item(rcKey, {{"n", "K1"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        queue.keep();
    }
    ASSERT_EQ(pendingFiles().size(), 1);
    const QString pending = pendingFiles().front();
    const QByteArray pendingBytes = test::readAll(pending);
    ASSERT_FALSE(journalHasTheLine());
    ASSERT_EQ(db().closeDB(), rOk);

    // This station's line is left in the lock list: the session is read-only and writes nothing.
    const QString lockList = dir.path() + QStringLiteral("/Data.wpi");
    applyStationIdentity();
    ASSERT_TRUE(test::writeAll(lockList, stationName() + "=attend\r\n"));
    ASSERT_TRUE(openClientDatabase().inUseHere);
    ASSERT_TRUE(shellGlobals().readOnly);
    EXPECT_EQ(pendingFiles(), QStringList{pending});
    EXPECT_EQ(test::readAll(pending), pendingBytes);
    EXPECT_FALSE(journalHasTheLine());
    ASSERT_EQ(db().closeDB(), rOk);

    // The next start that may write appends the line.
    ASSERT_TRUE(QFile::remove(lockList));
    shellGlobals().readOnly = false;
    ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    ASSERT_FALSE(shellGlobals().readOnly);
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_TRUE(journalHasTheLine());
}

TEST_F(LoginSession, TimeTravelShowsThePastReadOnlyAndItsLogoutEndsTheProgram) {
    const int64_t anna = item(rcUser, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QString snapshot = dir.path() + QStringLiteral("/snap.ada");
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/Data.ada"), snapshot));
    ASSERT_EQ(db().closeDB(), rOk);
    ScopedPgmParams params({QStringLiteral("datafile=") + snapshot});
    shellGlobals().timeTravelMode = true;
    shellGlobals().timeTravelDate = QDateTime::currentDateTime();
    shellGlobals().readOnly = true;
    EXPECT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    EXPECT_EQ(db().loadState(), lsTimeTravel);
    EXPECT_EQ(db().journalSkipID(), TMiniDB::kJournalSkipAll);
    EXPECT_FALSE(historyLog().writable());
    EXPECT_EQ(db().getItemName(anna), QByteArray("Anna"));

    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    ASSERT_TRUE(isLoggedIn());
    const TLogoutOutcome out = logoutSession(services, false, {});
    EXPECT_TRUE(out.loggedOut);
    EXPECT_TRUE(out.endProgram);
    EXPECT_FALSE(isLoggedIn());
    historyLog().setWritable(true);
}

// A sandbox that could not be deleted is not reported as deleted: the user is told which
// folder stayed and comes back to the login page.
TEST_F(LoginSession, ASandboxThatCouldNotBeDeletedIsNotReportedAsDeleted) {
    const int64_t anna = item(rcUser, {{"n", "Anna"}});
    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    gClientsRoot() = dir.path() + QStringLiteral("/root/");
    // A folder without the program's sandbox marker is never deleted.
    const QString folder = gClientsRoot() + QStringLiteral("Sandbox by hand/");
    ASSERT_TRUE(QDir().mkpath(folder));
    TMandantInfoRec client;
    client.name = "Probe";
    client.path = folder;
    client.sandbox = true;
    gCurrentClient() = client;
    shellGlobals().sandboxMode = true;
    shown.requests.clear();
    shown.queueAnswer(platform::mrYes); // delete the sandbox

    const TLogoutOutcome out = logoutSession(services, false, {});
    shellGlobals().sandboxMode = false;
    EXPECT_TRUE(out.loggedOut);
    EXPECT_FALSE(out.endProgram);
    EXPECT_TRUE(QFileInfo::exists(folder));
    ASSERT_EQ(shown.requests.size(), 2u);
    const QString said = shown.requests.back().message;
    EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
    EXPECT_TRUE(said.contains(Unit1::GetText(45).left(20))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Sandbox by hand"))) << said.toStdString();
}

// A moment to show without its snapshot file: the moment's month snapshot of the client's
// time-travel folder is replayed; without one the program says so instead of showing today's
// data under the time-travel frame.
TEST_F(LoginSession, TimeTravelWithoutASnapshotFileTakesTheMonthsSnapshotOrRefuses) {
    const int64_t anna = item(rcUser, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_EQ(db().closeDB(), rOk);
    ScopedPgmParams params({QStringLiteral("timetravel=x")});
    shellGlobals().timeTravelMode = true;
    shellGlobals().timeTravelDate = QDateTime::currentDateTime();
    shellGlobals().readOnly = true;

    shown.requests.clear();
    EXPECT_EQ(openClientDatabase().outcome, TOpenOutcome::OpenFailed);
    EXPECT_FALSE(db().isLoaded()) << "today's data is not shown as the past";
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.contains(Unit1::GetText(46).left(20)))
        << shown.requests[0].message.toStdString();

    const QByteArray month = monthText(utcDateTimeValue(shellGlobals().timeTravelDate.toUTC()));
    const QString snapshot = timeTravelFolderOf(PgmSet().DataPath) + QString::fromLatin1(month.left(4)) +
                             QLatin1Char('/') + QString::fromLatin1(month) + QStringLiteral(".ada");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshot).absolutePath()));
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/Data.ada"), snapshot));
    EXPECT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    EXPECT_EQ(db().loadState(), lsTimeTravel);
    EXPECT_EQ(db().getItemName(anna), QByteArray("Anna"));
    EXPECT_NE(QFileInfo(db().fileName()).canonicalFilePath(), QFileInfo(snapshot).canonicalFilePath())
        << "the view is a copy; the snapshot stays as it is";
    historyLog().setWritable(true);
}

TEST_F(LoginSession, LogoutOrder) {
    const int64_t anna = item(rcUser, {{"n", "Anna"}, {"LastItems", "5;6"}});
    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    gClientsRoot() = dir.path() + QStringLiteral("/root/");
    std::vector<std::string> steps;
    TLogoutHooks hooks;
    hooks.closeCommonDialog = [&] { steps.push_back("dialog"); };
    hooks.stopDemoTour = [&] { steps.push_back("tour"); };
    hooks.hideBasket = [&] { steps.push_back("basket"); };
    hooks.closeAllWindowFrames = [&](bool force) {
        steps.push_back(force ? "frames!" : "frames");
        return true;
    };
    hooks.releasePhotoStore = [&] { steps.push_back("photos"); };
    shellGlobals().createdItems.add(anna);

    // Not forced: an open input refuses the logout and changes nothing.
    host.page(pgPersons)->editing = true;
    TLogoutOutcome out = logoutSession(services, false, hooks);
    EXPECT_FALSE(out.loggedOut);
    EXPECT_TRUE(isLoggedIn());
    EXPECT_TRUE(db().isLoaded());
    EXPECT_EQ(host.page(pgPersons)->cancelled, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"dialog", "tour"}));
    EXPECT_EQ(shellGlobals().createdItems.count(), 1);

    // Forced: the edit is cancelled and everything goes in its order.
    steps.clear();
    onlyThisHouseChoice().persons = true;
    ASSERT_FALSE(db().isModified());
    out = logoutSession(services, true, hooks);
    EXPECT_TRUE(out.loggedOut);
    EXPECT_FALSE(out.endProgram);
    EXPECT_EQ(host.page(pgPersons)->cancelled, 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"dialog", "tour", "basket", "frames!", "photos"}));
    EXPECT_FALSE(onlyThisHouseChoice().persons) << "the restriction to one building starts afresh";
    EXPECT_EQ(shellGlobals().createdItems.count(), 0);
    EXPECT_FALSE(host.pagesEnabled);
    EXPECT_FALSE(db().isLoaded());
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(currentUserID(), 0);
    EXPECT_EQ(PgmSet().DataPath, gClientsRoot());
    EXPECT_FALSE(gCurrentClient().has_value());

    // A forced logout leaves an unchanged database unwritten; a normal one clears the user's
    // last records and saves them with the database.
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().getItemField(anna, "LastItems"), QByteArray("5;6"));
    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    host.page(pgPersons)->editing = false;
    out = logoutSession(services, false, {});
    EXPECT_TRUE(out.loggedOut);
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().getItemField(anna, "LastItems"), QByteArray());
}

TEST_F(LoginSession, LogoutClearsTheLastRecordsUnderTheWriteProtocol) {
    const int64_t anna = item(rcUser, {{"n", "Anna"}, {"LastItems", "5;6"}});
    ASSERT_EQ(db().saveDB(), rOk);
    gClientsRoot() = dir.path() + QStringLiteral("/root/");
    // Another workstation edits the user's record: the field is not written behind its back.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(anna));
    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    EXPECT_TRUE(logoutSession(services, false, {}).loggedOut);
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().getItemField(anna, "LastItems"), QByteArray("5;6"));
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());

    // Free again: cleared and saved at once, before the database is closed.
    recordLogin(decideLogin(QStringLiteral("Anna"), QString(), anna));
    EXPECT_TRUE(logoutSession(services, false, {}).loggedOut);
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().getItemField(anna, "LastItems"), QByteArray());
}

// A data folder on a file system that keeps locks on each computer, or may, is warned of at each open,
// once, naming the folder and the file system; a folder that shares them gets no word.
TEST_F(LoginSession, AFolderWithoutSharedLocksIsWarnedOfOnceAtEachOpen) {
    ASSERT_EQ(db().closeDB(), rOk);
    platform::setFolderLockSharingProbe([](const QString&) {
        return platform::FolderLockSharing{platform::LockSharing::NotShared, QStringLiteral("fuse.sshfs")};
    });
    for (int open = 0; open < 2; ++open) {
        const size_t before = shown.requests.size();
        ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
        ASSERT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Warning);
        EXPECT_TRUE(shown.requests.back().message.contains(QStringLiteral("fuse.sshfs")));
        EXPECT_TRUE(shown.requests.back().message.contains(PgmSet().DataPath));
        ASSERT_EQ(db().closeDB(), rOk);
    }
    // A file system that cannot be shown to share them (a second mount through FUSE) is
    // warned of too, in its own words.
    platform::setFolderLockSharingProbe([](const QString&) {
        return platform::FolderLockSharing{platform::LockSharing::Unknown, QStringLiteral("fuse.bindfs")};
    });
    {
        const size_t before = shown.requests.size();
        ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
        ASSERT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Warning);
        EXPECT_EQ(shown.requests.back().message,
                  ReplacePlaceholders(Unit1::GetText(48), {PgmSet().DataPath, QStringLiteral("fuse.bindfs")}));
        ASSERT_EQ(db().closeDB(), rOk);
    }
    platform::setFolderLockSharingProbe([](const QString&) {
        return platform::FolderLockSharing{platform::LockSharing::Shared, QStringLiteral("nfs4")};
    });
    const size_t before = shown.requests.size();
    ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    EXPECT_EQ(shown.requests.size(), before);
    platform::setFolderLockSharingProbe(nullptr);
}

// The start of a jump into a linked database only looks: its open makes no lock file of this
// run in the folder and leaves the lines of ended runs where they are.
TEST_F(LoginSession, AJumpsOpenWritesNoRunFile) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    const QString token = writeLoginToken(anna);
    ASSERT_FALSE(token.isEmpty());
    ASSERT_EQ(db().closeDB(), rOk);
    const QString wpi = dir.path() + QStringLiteral("/Data.wpi");
    // A line an earlier program of this user and computer left.
    const QByteArray left = makeStationName(platform::userName(), platform::computerName()) + "=4\r\n";
    ASSERT_TRUE(test::writeAll(wpi, left));
    applyStationIdentity();
    {
        ScopedPgmParams params({QStringLiteral("autoLogin=") + token});
        ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
        EXPECT_TRUE(runLooksOnly());
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("~run-*")}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(test::readAll(wpi), left);
        EXPECT_TRUE(resolveAutoLogin().readOnly);
        ASSERT_EQ(db().closeDB(), rOk);
    }
    ASSERT_EQ(openClientDatabase().outcome, TOpenOutcome::Opened);
    EXPECT_FALSE(runLooksOnly()) << "a start without a jump writes";
    EXPECT_EQ(test::readAll(wpi), QByteArray()) << "the left line went";
    setStationName(kOwnStation);
}

} // namespace
} // namespace clavora::test
