/*
 * Checks how user passwords are hashed, stored and compared, how the password rules are kept and
 * counted, and which name is printed for the current user. A record begins with its password in
 * clear in pw; a successful check or hashPlainPasswords turns this into a random code in pw and a
 * hash of the password with that code in pw2. A non-empty pwf goes with a hash made from an old
 * plain password, until the next login rewrites it. Many tests open the same files again through a
 * second database object, because the bytes on disk and the view of another workstation count as
 * much as the fields in memory.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <numeric>
#include <QTemporaryDir>

namespace clavora::test {
namespace {

// Forty hashed bytes written as two hex digits each give the 80 characters; upper-case digits do
// not match.
bool isHash(const QByteArray& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{80}$"));
    return hex.match(QString::fromLatin1(text)).hasMatch();
}
// A plain test password such as "geheim" is shorter than 23 characters, so a match shows that pw
// has been replaced.
bool isRandomCode(const QByteArray& text) {
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z]{23,37}$"));
    return code.match(QString::fromLatin1(text)).hasMatch();
}

// The test programs hash with few rounds; this puts the program's own count back for a test.
class ProgramsOwnRounds {
public:
    // The member is initialised before the body runs, so it keeps the low count. Setting 0 brings
    // back the full count, as the hash test asserts right after making this object.
    ProgramsOwnRounds() : m_testRounds(passwordHashIterations()) { setPasswordHashIterationsForTests(0); }
    ~ProgramsOwnRounds() { setPasswordHashIterationsForTests(m_testRounds); }
    // A copy would put the low count back when it is destroyed, while the first object still needs
    // the full one.
    ProgramsOwnRounds(const ProgramsOwnRounds&) = delete;
    ProgramsOwnRounds& operator=(const ProgramsOwnRounds&) = delete;

private:
    int m_testRounds;
};

TEST(PasswordHash, IsPbkdf2OfTheUtf8BytesWithTheSalt) {
    // The test programs' low count is only a test's: the program hashes with its full count.
    EXPECT_LT(passwordHashIterations(), kPasswordHashIterations);
    // Made after the comparison above, which needs the low count. The destructor puts that count
    // back even if the ASSERT below leaves the test early.
    const ProgramsOwnRounds full;
    ASSERT_EQ(passwordHashIterations(), 100000);
    // PBKDF2-HMAC-SHA256, 100,000 rounds, 40 bytes, worked out independently.
    EXPECT_EQ(hashPassword(QStringLiteral("Schlüssel"), "Abc123xyz"),
              "c4968b1a9d8bf251004e2ade103ff84bfe7766a5da4c401d0618e089af385e322f63f4d55de332dd");
    // The empty password has a hash of full length like any other, so a stored hash does not show
    // by its form that the password is empty.
    EXPECT_TRUE(isHash(hashPassword(QString(), "x")));
    EXPECT_NE(hashPassword(QStringLiteral("a"), "salt1"), hashPassword(QStringLiteral("a"), "salt2"));
}

class PasswordTest : public DomainFixture {
protected:
    QByteArray field(int64_t id, const char* key) { return db().getItemField(id, key); }
    // Saves the record with pw in clear and no pw2, so that other readers of the file find the old
    // form too. It uses EXPECT because ASSERT needs a function that returns void.
    int64_t legacyUser(const QByteArray& plain) {
        const int64_t id = item(rcUser, {{"n", "anna"}, {"pw", plain}});
        EXPECT_EQ(db().saveDB(), rOk);
        return id;
    }
};

TEST_F(PasswordTest, APlainPasswordIsAcceptedOnceAndStoredAsASaltedHashAtOnce) {
    const int64_t user = legacyUser("geheim");
    EXPECT_FALSE(checkUserPassword(user, QStringLiteral("falsch")));
    EXPECT_EQ(field(user, "pw"), "geheim") << "a wrong password changes nothing";

    // The hash is made from the spelling typed here, not from the stored one: after this login
    // "GEHEIM" is the password and "geheim" is refused.
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("GEHEIM"))) << "old records ignore case";
    EXPECT_TRUE(isRandomCode(field(user, "pw")));
    EXPECT_NE(field(user, "pw").toLower(), "geheim");
    EXPECT_TRUE(isHash(field(user, "pw2")));
    EXPECT_FALSE(db().isModified()) << "saved at once";
    {
        // A second database object reads the file afresh, so it sees what was really saved and not
        // the state in the memory of db().
        TMiniDB reader;
        ASSERT_TRUE(reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        EXPECT_EQ(reader.getItemField(user, "pw2"), field(user, "pw2"));
        EXPECT_FALSE(reader.lines().toFileBytes().contains("geheim"));
    }
    // From now on the hash decides, exactly.
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("GEHEIM")));
    EXPECT_FALSE(checkUserPassword(user, QStringLiteral("geheim")));

    ASSERT_TRUE(setUserPassword(db(), user, QStringLiteral("Neu-2026")));
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("Neu-2026")));
    EXPECT_FALSE(checkUserPassword(user, QStringLiteral("neu-2026")));
    EXPECT_FALSE(checkUserPassword(user, QStringLiteral("GEHEIM")));
    // Once pw2 holds a hash, the text in pw is no longer compared with the password typed.
    EXPECT_FALSE(checkUserPassword(user, QString::fromLatin1(field(user, "pw"))))
        << "the code in pw is no password";
}

// A standing login key was given for a password: a new password, whoever sets it, ends it;
// the same password stored anew (an old plain one hashed) keeps it.
TEST_F(PasswordTest, ANewPasswordEndsTheLoginKeyAndARehashKeepsIt) {
    // Each row changes the password of a fresh user in its own way; kept tells whether the login
    // key must survive that change.
    const struct Case {
        const char* what;
        std::function<void(int64_t user)> change;
        bool kept;
    } cases[] = {
        {"new password", [this](int64_t u) { EXPECT_TRUE(setUserPassword(db(), u, QStringLiteral("neu"))); }, false},
        {"old plain password hashed at the login",
         [](int64_t u) { EXPECT_TRUE(checkUserPassword(u, QStringLiteral("alt"))); }, true},
        {"old plain password hashed at the opening", [this](int64_t) { EXPECT_EQ(hashPlainPasswords(db()), 1); },
         true},
    };
    for (const Case& c : cases) {
        const int64_t user = item(rcUser, {{"n", "anna"}, {"pw", "alt"}});
        ASSERT_TRUE(db().setIniValue(user, kAutoLoginKeyField, "hash of the key"));
        db().releaseCurrentItem();
        ASSERT_EQ(db().saveDB(), rOk);
        c.change(user);
        db().releaseCurrentItem();
        // Just the presence of the key is compared, so its text can be anything that is not empty:
        // kept true demands a filled field, kept false an empty one.
        EXPECT_EQ(db().getIniValue(user, kAutoLoginKeyField).isEmpty(), !c.kept) << c.what;
        EXPECT_TRUE(isHash(field(user, "pw2"))) << c.what;
        db().deleteItem(user);
    }
}

TEST_F(PasswordTest, ThePlainPasswordIsDecidedAgainOnTheFileAsItIsNow) {
    const int64_t user = legacyUser("alt");
    TShellGlobals second;
    // The station name holds for the whole process. It is switched just for this opening, so that
    // the second database opens as the other workstation and later calls on db() run under the own
    // name.
    setStationName("bernd@pc2");
    ASSERT_TRUE(second.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    setStationName(kOwnStation);
    // Another workstation set a new password; this one still has the old image.
    ASSERT_TRUE(setUserPassword(*second.mainDB, user, QStringLiteral("neu")));
    ASSERT_TRUE(second.mainDB->flushCacheAndSaveDB());

    // The image in memory still holds "alt", so refusing it shows that the file is read again
    // before a plain password is accepted.
    EXPECT_FALSE(checkUserPassword(user, QStringLiteral("alt")));
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("neu")));
}

TEST_F(PasswordTest, ALoginWhileAnotherStationEditsTheUserKeepsTheRecordForLater) {
    const int64_t user = legacyUser("alt");
    TShellGlobals second;
    setStationName("bernd@pc2");
    ASSERT_TRUE(second.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    setStationName(kOwnStation);
    QByteArray blocking;
    // The lock takes record IDs as decimal text; reserving this one keeps other stations from
    // writing the user.
    QByteArrayList entries{QByteArray::number(user)};
    ASSERT_TRUE(second.mainDB->itemsLock()->setDBAccess(blocking, TItemsLock::actReserve, entries));

    // The password is right, so the login succeeds, but the reserved record cannot be rewritten:
    // pw stays in clear and nothing is left waiting to be saved.
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("alt")));
    EXPECT_EQ(field(user, "pw"), "alt");
    EXPECT_FALSE(db().isModified());

    ASSERT_TRUE(second.mainDB->itemsLock()->setDBAccess(blocking, TItemsLock::actRelease, entries));
    // With the reservation gone, the same login now stores the hash it had to put off.
    EXPECT_TRUE(checkUserPassword(user, QStringLiteral("alt")));
    EXPECT_TRUE(isHash(field(user, "pw2")));
}

// Opening the database to write it leaves no password in clear, deleted users' included; a
// user held by another workstation, or a save that fails, leaves the file as it was.
TEST_F(PasswordTest, OpeningToWriteHashesEveryPlainPasswordAndTheOldOneIgnoresCaseOnce) {
    const int64_t anna = legacyUser("Geheim-17");
    const int64_t gone = item(rcUser, {{"n", "old"}, {"pw", "Uralt-99"}, {"v", "0"}});
    // The 4096 bytes of filler make the file larger than the 2048-byte limit set further down, so
    // that the save there must fail.
    const int64_t modern = item(rcUser, {{"n", "b"}, {"r", QByteArray(4096, 'x')}});
    ASSERT_TRUE(setUserPassword(db(), modern, QStringLiteral("neu")));
    db().releaseCurrentItem();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray modernHash = field(modern, "pw2");
    // Opens the file anew at each call, so two results can be compared as states on disk.
    const auto fileBytes = [this] {
        TMiniDB reader;
        EXPECT_TRUE(reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return reader.lines().toFileBytes();
    };
    const QByteArray before = fileBytes();
    {
        // The reservation comes from a separate process, as it would from another workstation.
        // Each answer is awaited before going on, so the lock is surely held or released when the
        // next step runs.
        SecondProcess other(QStringLiteral("items_lock_helper"),
                            {dir.filePath(QStringLiteral("Data.wpi")),
                             dir.filePath(QStringLiteral("Data.wpf")), QStringLiteral("bernd@pc2")});
        ASSERT_TRUE(other.started());
        other.send("reserve " + QByteArray::number(anna));
        ASSERT_EQ(other.line(), "ok");
        // Only anna is reserved, yet the deleted user is not hashed either: one held record puts
        // off the whole run, and the count is 0.
        EXPECT_EQ(hashPlainPasswords(db()), 0);
        EXPECT_EQ(fileBytes(), before) << "the user held elsewhere waits for a next opening";
        other.send("release " + QByteArray::number(anna));
        ASSERT_EQ(other.line(), "ok");
        other.send("quit");
    }
    {
        // The limit ends with this block, so the later call can save in full.
        ScopedFileSizeLimit limit(2048); // the save stops after 2 KB
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(hashPlainPasswords(db()), 0);
    }
    EXPECT_EQ(fileBytes(), before) << "a failed save keeps the file";

    // The two are anna and the deleted user; modern already has a hash and is not counted.
    EXPECT_EQ(hashPlainPasswords(db()), 2);
    const QByteArray after = fileBytes();
    EXPECT_FALSE(after.contains("Geheim-17") || after.contains("Uralt-99"));
    // Nor does the backup of that save keep the passwords in clear.
    {
        QTemporaryDir copy;
        const QString backup = dir.filePath(QStringLiteral("Data.ada.bak"));
        ASSERT_TRUE(QFileInfo::exists(backup));
        // The backup is copied under the normal file name into a directory of its own, because
        // openDB finds a database by directory and base name.
        ASSERT_TRUE(QFile::copy(backup, copy.filePath(QStringLiteral("Data.ada"))));
        TMiniDB reader;
        ASSERT_TRUE(reader.openDB(copy.path(), QStringLiteral("Data"), "Clavora"));
        const QByteArray backupBytes = reader.lines().toFileBytes();
        EXPECT_FALSE(backupBytes.contains("Geheim-17") || backupBytes.contains("Uralt-99"));
        EXPECT_EQ(backupBytes, after) << "the backup is the hashed state";
    }
    EXPECT_TRUE(isHash(field(anna, "pw2")) && isHash(field(gone, "pw2")));
    EXPECT_EQ(field(modern, "pw2"), modernHash) << "a hashed record stays as it is";
    EXPECT_EQ(hashPlainPasswords(db()), 0) << "nothing left to do";

    // The hash was made at the opening, without anybody typing the password, so this login still
    // accepts another spelling. It then hashes "GEHEIM-17" as typed and empties pwf, after which
    // upper and lower case count.
    EXPECT_TRUE(checkUserPassword(anna, QStringLiteral("GEHEIM-17")))
        << "the old password still ignores case once";
    EXPECT_TRUE(field(anna, "pwf").isEmpty()) << "rewritten from the password typed";
    EXPECT_FALSE(checkUserPassword(anna, QStringLiteral("geheim-17")));
    EXPECT_TRUE(checkUserPassword(anna, QStringLiteral("GEHEIM-17")));
}

TEST_F(PasswordTest, EveryUserHasItsOwnSaltAndNoRecordMeansNoLogin) {
    const int64_t a = item(rcUser, {{"n", "a"}});
    const int64_t b = item(rcUser, {{"n", "b"}});
    ASSERT_TRUE(setUserPassword(db(), a, QStringLiteral("gleich")));
    ASSERT_TRUE(setUserPassword(db(), b, QStringLiteral("gleich")));
    // Both users have the same password, so the differing codes in pw are what makes the hashes
    // differ.
    EXPECT_NE(field(a, "pw"), field(b, "pw"));
    EXPECT_NE(field(a, "pw2"), field(b, "pw2"));
    EXPECT_TRUE(checkUserPassword(a, QStringLiteral("gleich")));
    EXPECT_TRUE(checkUserPassword(b, QStringLiteral("gleich")));

    // The missing record is asked with an empty password, to show that it is not taken for a user
    // without a password.
    EXPECT_FALSE(checkUserPassword(999, QString())) << "a missing record";
    EXPECT_FALSE(setUserPassword(db(), 999, QStringLiteral("x")));
    // Upper-case hex digits mean the same bytes, but the stored text is compared exactly, so the
    // login fails.
    db().setItemField(a, "pw2", field(a, "pw2").toUpper());
    EXPECT_FALSE(checkUserPassword(a, QStringLiteral("gleich"))) << "a damaged hash locks out";
}

// Which of many users log in with an empty password, decided as for each alone: a record that
// tells it costs no hash, each code is hashed once, and the caller hears of every hash.
TEST_F(PasswordTest, ManyUsersWithoutAPasswordAreFoundAsEachAlone) {
    // The field empty is the answer expected for the user; hashed tells whether this row adds a
    // hash to the work of the whole list.
    struct Case {
        const char* what;
        std::function<void(int64_t)> store;
        bool empty;
        bool hashed;
    };
    // Filled in the loop below once the row "the empty password" has been stored. The last row
    // reads it through the reference, so it must stay behind that row.
    int64_t emptyOne = 0;
    const std::vector<Case> cases = {
        {"nothing stored", [](int64_t) {}, true, false},
        {"an old plain password", [&](int64_t id) { db().setItemField(id, "pw", "alt"); }, false, false},
        {"the empty password", [&](int64_t id) { ASSERT_TRUE(setUserPassword(db(), id, QString())); }, true,
         true},
        {"a password", [&](int64_t id) { ASSERT_TRUE(setUserPassword(db(), id, QStringLiteral("geheim"))); },
         false, true},
        {"the empty password from an old plain one",
         [&](int64_t id) {
             ASSERT_TRUE(setUserPassword(db(), id, QString()));
             db().setItemField(id, "pwf", "1");
         },
         true, true},
        {"a damaged hash",
         [&](int64_t id) {
             // The code has 25 characters and so a valid form, but the text in pw2 cannot be a
             // hash. The answer is no without any hashing.
             db().setItemField(id, "pw", "Abc123xyzAbc123xyzAbc123x");
             db().setItemField(id, "pw2", "kaputt");
         },
         false, false},
        {"the code and hash of another user",
         [&](int64_t id) {
             // The same code was hashed for the other user already, so this row gets its answer
             // from that result and adds no hash.
             db().setItemField(id, "pw", field(emptyOne, "pw"));
             db().setItemField(id, "pw2", field(emptyOne, "pw2"));
         },
         true, false},
    };
    std::vector<int64_t> users;
    std::vector<bool> expected;
    int32_t hashes = 0;
    for (const Case& c : cases) {
        const int64_t id = item(rcUser, {{"n", c.what}});
        c.store(id);
        // The view compares the characters; comparing two const char pointers would compare
        // addresses.
        if (QByteArrayView(c.what) == "the empty password") emptyOne = id;
        users.push_back(id);
        expected.push_back(c.empty);
        if (c.hashed) ++hashes;
    }
    std::vector<int32_t> heard;
    const std::vector<bool> empty =
        usersHaveNoPassword(db(), users, [&heard](int32_t done) { heard.push_back(done); });
    EXPECT_EQ(empty, expected);
    for (size_t i = 0; i < users.size(); ++i)
        EXPECT_EQ(empty[i], userHasNoPassword(db(), users[i])) << cases[i].what;
    EXPECT_EQ(usersToHashForNoPassword(db(), users), hashes);
    // Three rows need a hash, so the callback must have been given 1, 2 and 3.
    std::vector<int32_t> counted(static_cast<size_t>(hashes));
    std::iota(counted.begin(), counted.end(), 1);
    EXPECT_EQ(heard, counted) << "one step per hash, in order";
    EXPECT_TRUE(usersHaveNoPassword(db(), {}).empty());
}

TEST_F(PasswordTest, RulesAreReadAndWrittenInTheSettingsRecord) {
    EXPECT_EQ(getPasswordRules(), TPasswordRules{}) << "no settings record";
    // Reading the rules must not create the settings record; false asks for its ID without making
    // one.
    EXPECT_EQ(db().getSettingsItemID(false), 0);
    const TPasswordRules rules{8, 1, 2, 3, 4};
    ASSERT_TRUE(setPasswordRules(rules));
    EXPECT_EQ(getPasswordRules(), rules);
    EXPECT_FALSE(db().isModified());
    const int64_t settings = db().getSettingsItemID(false);
    // Text that is not a number counts as 0, so a spoilt field asks for no digits.
    db().setItemField(settings, "PwDig", "drei");
    EXPECT_EQ(getPasswordRules()->digits, 0);

    // With these globals in use the main database is not open. Reading then gives nullopt, which
    // differs from the default rules given when merely the settings record is absent.
    TShellGlobals closed;
    TUseShellGlobals use(closed);
    EXPECT_EQ(getPasswordRules(), std::nullopt);
    EXPECT_FALSE(setPasswordRules(rules));
}

TEST(PasswordRules, AreCountedInUtf16CodeUnits) {
    // The first number of a rule is the least length and the fourth the digits: "abcdefg1" has one
    // digit where two are asked, "abcdef12" has both. A euro sign counts for the second, third and
    // fifth number at once, but not as a digit.
    const QString euros(8, QChar(0x20AC));
    struct Case {
        QString password;
        TPasswordRules rules;
        bool meets;
    } cases[] = {
        {"abcdefg1", {8, 0, 0, 2, 0}, false},
        {"abcdef12", {8, 0, 0, 2, 0}, true},
        {"abcdef1", {8, 0, 0, 0, 0}, false},
        {euros, {0, 1, 1, 0, 1}, true},
        {euros, {0, 0, 0, 1, 0}, false},
        {QStringLiteral("äöü!"), {0, 0, 0, 0, 4}, true},
        {QStringLiteral("äöü!"), {0, 1, 0, 0, 0}, false},
        {QStringLiteral("Ab1-"), {4, 1, 1, 1, 1}, true},
        {QStringLiteral("\U0001F511"), {2, 2, 2, 0, 2}, true}, // one character, two code units
        {QString(), {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordMeetsRules(c.password, c.rules), c.meets) << c.password.toStdString();
}

TEST_F(PasswordTest, PrintNameIsTheUsersNiceOrTheLoginName) {
    const int64_t user = item(rcUser, {{"n", "hmeier"}});
    // The acting user's record is the one asked for nice; while that field is empty, the login
    // name is printed.
    db().setActingUserID(user);
    shellGlobals().currentUserName = QStringLiteral("hmeier");
    EXPECT_EQ(getCurrentUserPrintName(), QStringLiteral("hmeier"));
    db().setItemField(user, "nice", "Hanna Meier");
    EXPECT_EQ(getCurrentUserPrintName(), QStringLiteral("Hanna Meier"));
}

} // namespace
} // namespace clavora::test
