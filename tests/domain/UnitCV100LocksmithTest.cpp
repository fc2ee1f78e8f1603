/*
 * Checks the separate locksmith database kept next to the main one, and the function that lists
 * pinning codes. The settings item of the main database says whether the second database is used
 * and which file it is; openLocksmithDB follows these two fields and leaves the open object in the
 * shell globals. Values of a key or cylinder are kept in a paired record: the item has the
 * record's number in "lmi", and the record has the item's number in "id1". The tests of the
 * pinning codes work on plain strings and need no database.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Locksmith.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace clavora::test {
namespace {

class LocksmithTest : public DomainFixture {
protected:
    // Null while no locksmith database is open. The globals own the object, so the pointer is dead
    // after locksmithDB.reset().
    TMiniDB* lm() { return shellGlobals().locksmithDB.get(); }
    QByteArray setting(const char* key) {
        // Asks for the settings item without having it made, so that looking does not change the
        // database under test. "(none)" tells a missing item from an empty field.
        const int64_t id = db().getSettingsItemID(false);
        return id > 0 ? db().getItemField(id, key) : QByteArray("(none)");
    }
    void settings(const QByteArray& use, const QByteArray& fileName) {
        const int64_t id = db().getSettingsItemID(true);
        db().setItemField(id, "LmDbUse", use);
        db().setItemField(id, "LmDbFn", fileName);
        // A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
};

TEST_F(LocksmithTest, WithoutCreateNothingIsSwitchedOnOrWritten) {
    ASSERT_EQ(db().saveDB(), rOk);
    // Taken from the lines in memory, so a settings item that was made but not saved would also
    // show up as a difference.
    const QByteArray before = db().lines().toFileBytes();
    EXPECT_FALSE(openLocksmithDB(false));
    EXPECT_EQ(lm(), nullptr);
    EXPECT_EQ(setting("LmDbFn"), "(none)");
    EXPECT_EQ(db().lines().toFileBytes(), before);

    settings("1", "Locksmith.ada");
    EXPECT_FALSE(openLocksmithDB(false)) << "the file does not exist";
    EXPECT_FALSE(QFile::exists(dir.filePath("Locksmith.ada")));
    settings("0", "Locksmith.ada");
    EXPECT_FALSE(openLocksmithDB(false)) << "switched off";
    // Asking for creation overrides the stored "0": the setting is switched back to "1" and the
    // file is made.
    EXPECT_TRUE(openLocksmithDB(true));
    EXPECT_EQ(setting("LmDbUse"), "1");
    EXPECT_TRUE(QFile::exists(dir.filePath("Locksmith.ada")));
}

TEST_F(LocksmithTest, CreateSwitchesItOnAndMakesTheFileInTheDataFolder) {
    ASSERT_TRUE(openLocksmithDB(true));
    ASSERT_NE(lm(), nullptr);
    EXPECT_EQ(setting("LmDbUse"), "1");
    EXPECT_EQ(setting("LmDbFn"), "Locksmith.ada");
    EXPECT_FALSE(db().isModified());
    EXPECT_TRUE(QFile::exists(dir.filePath("Locksmith.ada")));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal files differ in text.
    EXPECT_EQ(QFileInfo(lm()->fileName()).canonicalFilePath(),
              QFileInfo(dir.filePath("Locksmith.ada")).canonicalFilePath());
    EXPECT_EQ(lm()->appName(), "ClavoraLocksmith");
    TMiniDB* first = lm();
    EXPECT_TRUE(openLocksmithDB(false));
    EXPECT_EQ(lm(), first) << "stays open";

    // Next run: opened without create.
    shellGlobals().locksmithDB.reset();
    EXPECT_TRUE(openLocksmithDB(false));
}

// An existing locksmith database is opened wherever it lies; a new one is made only inside
// the data folder, and nothing but a regular file is opened.
TEST_F(LocksmithTest, AnExistingFileOutsideOpensANewOneIsMadeOnlyInside) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Sub")));
    // Two links lead out of the data folder: "Out" to an existing folder, and "Dangling.ada" to a
    // file that does not exist, so that creating through it would make a file outside.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("Out"))));
    ASSERT_TRUE(
        QFile::link(outside.filePath(QStringLiteral("L.ada")), dir.filePath(QStringLiteral("Dangling.ada"))));
    {
        TMiniDB shared; // a locksmith database kept on another share
        ASSERT_TRUE(shared.openDBFile(outside.filePath(QStringLiteral("Shared.ada")), "ClavoraLocksmith"));
        shared.setModified();
        ASSERT_EQ(shared.saveDB(), rOk);
    }
    // Opening a named pipe for reading normally blocks until someone writes to it, so the kind of
    // file has to be checked before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside.filePath(QStringLiteral("Pipe.ada"))).constData(), 0600), 0);
    // QDir::System is needed for the listing to include the pipe.
    const QStringList outsideBefore = QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // "Sub/../../L.ada" starts in an existing folder but ends one level above the data folder.
    // "New/../L.ada" is refused although it would end inside, as there is no folder "New". A
    // backslash separates folders like a slash, and a doubled slash at the start does no harm.
    // "Shared.ada" opens directly or through "Out" since it exists already.
    struct Case {
        QByteArray fileName;
        bool opens;
    } cases[] = {
        {"../L.ada", false},
        {outside.filePath(QStringLiteral("L.ada")).toUtf8(), false},
        {"Sub/../../L.ada", false},
        {"Out/L.ada", false},
        {"Dangling.ada", false},
        {"New/../L.ada", false},
        {"Sub\\L.ada", true},
        {"/" + QFileInfo(dir.path()).canonicalFilePath().toUtf8() + "/Own.ada", true},
        {outside.filePath(QStringLiteral("Shared.ada")).toUtf8(), true},
        {"Out/Shared.ada", true},
        {outside.filePath(QStringLiteral("Pipe.ada")).toUtf8(), false},
        {outside.path().toUtf8(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        // An open locksmith database stays open and would answer true for any file name, so each
        // case has to start without one.
        shellGlobals().locksmithDB.reset();
        settings("1", c.fileName);
        const size_t messages = shown.requests.size();
        EXPECT_EQ(openLocksmithDB(true), c.opens);
        EXPECT_EQ(lm() != nullptr, c.opens);
        // A refusal says why: the name leads out of the data folder, or to no file.
        EXPECT_EQ(shown.requests.size(), messages + (c.opens ? 0 : 1));
        if (!c.opens) {
            EXPECT_TRUE(lastMessage().contains(QStringLiteral("Datenordner")) ||
                        lastMessage().contains(QStringLiteral("keine Datei")))
                << lastMessage().toStdString();
        }
    }
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), outsideBefore)
        << "nothing was made outside";
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("L.ada"))));
}

TEST_F(LocksmithTest, FieldsLiveInThePairedLocksmithRecord) {
    const int64_t key = item(rcKey, {{"n", "K 17"}});
    EXPECT_FALSE(setLocksmithField(key, "pin", QStringLiteral("1234"))) << "not open";
    EXPECT_TRUE(getLocksmithField(key, "pin").isEmpty());
    ASSERT_TRUE(openLocksmithDB(true));

    // Storing an empty value succeeds without making a record or a link.
    EXPECT_TRUE(setLocksmithField(key, "pin", QString()));
    EXPECT_EQ(lm()->lastID(), 0) << "an empty value needs no record";
    EXPECT_FALSE(db().hasItemField(key, "lmi"));

    ASSERT_TRUE(setLocksmithField(key, "pin", QStringLiteral("3-1-4")));
    const int64_t record = db().getItemField(key, "lmi").toLongLong();
    ASSERT_GT(record, 0);
    EXPECT_EQ(lm()->getItemClass(record), rcLocksmith);
    EXPECT_EQ(lm()->getItemName(record), "K 17");
    EXPECT_EQ(lm()->getItemField(record, "id1"), QByteArray::number(key));
    EXPECT_EQ(getLocksmithField(key, "pin"), QStringLiteral("3-1-4"));

    ASSERT_TRUE(setLocksmithField(key, "pin", QStringLiteral("2-7")));
    EXPECT_EQ(lm()->lastID(), record) << "the same record";
    EXPECT_EQ(getLocksmithField(key, "pin"), QStringLiteral("2-7"));

    // A link of 0 counts as no record, so the value can no longer be reached through the key
    // although the record still has it.
    db().setItemField(key, "lmi", "0");
    EXPECT_TRUE(getLocksmithField(key, "pin").isEmpty());
}

// "lmi" may name a record the item does not own: one that was never saved (its number since
// given to another item's record), one of another class, or none. Such a record is neither read
// nor written for the item: it gets a record of its own and the other item keeps its value. A
// record without an owner (older data) is the item's and is marked as such.
TEST_F(LocksmithTest, AnItemReadsAndWritesOnlyTheLocksmithRecordItOwns) {
    ASSERT_TRUE(openLocksmithDB(true));
    const int64_t other = item(rcCylinder, {{"n", "Z 1"}});
    ASSERT_TRUE(setLocksmithField(other, "cp", QStringLiteral("1-1")));
    const int64_t othersRecord = db().getItemField(other, "lmi").toLongLong();
    // Lies in the locksmith database but has class rcKey, so the class alone rules it out. The
    // next record has the right class and no "id1", which stands for the older data.
    const int64_t foreignClass = lm()->newNamedItem(rcKey, "kein Schlosser-Satz", {});
    const int64_t ownerless = lm()->newNamedItem(rcLocksmith, "alt", {});
    lm()->setItemField(ownerless, "cp", "7-7");
    struct Case {
        const char* what;
        int64_t link;
        QString readBefore; // what the item reads through the link
        bool keepsRecord;
    } cases[] = {
        {"another item's record", othersRecord, {}, false},
        {"a record never saved", othersRecord + 100, {}, false},
        {"a record of another class", foreignClass, {}, false},
        {"a record without owner", ownerless, QStringLiteral("7-7"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t cyl = item(rcCylinder, {{"n", QByteArray("Z ") + c.what}});
        db().setItemField(cyl, "lmi", QByteArray::number(c.link));
        EXPECT_EQ(getLocksmithField(cyl, "cp"), c.readBefore);
        ASSERT_TRUE(setLocksmithField(cyl, "cp", QStringLiteral("2-2")));
        const int64_t record = db().getItemField(cyl, "lmi").toLongLong();
        // A refused link is replaced by the number of a new record. The ownerless record is kept,
        // and the "id1" check below shows that it now belongs to this cylinder.
        EXPECT_EQ(record == c.link, c.keepsRecord);
        EXPECT_EQ(lm()->getItemClass(record), rcLocksmith);
        EXPECT_EQ(lm()->getItemField(record, "id1"), QByteArray::number(cyl));
        EXPECT_EQ(getLocksmithField(cyl, "cp"), QStringLiteral("2-2"));
        EXPECT_EQ(getLocksmithField(other, "cp"), QStringLiteral("1-1")) << "the other item's pinning stays";
        EXPECT_EQ(db().getItemField(other, "lmi").toLongLong(), othersRecord);
    }
    EXPECT_EQ(lm()->getItemClass(foreignClass), rcKey) << "left as it was";
    EXPECT_EQ(lm()->getItemName(foreignClass), "kein Schlosser-Satz");
}

TEST(PinningCombinations, RunningSumsPerPositionCombinedDepthFirst) {
    // Each row adds its digits to the sums of the rows before, and each sum is a choice for its
    // position, last digit only. In "12;34" the first position offers 1 and 1+3=4, the second 2
    // and 2+4=6, which gives 12, 16, 42, 46. In "55;55" the sum 10 counts as 0. In "123;4" the
    // second row reaches only the first position, giving 123 and 523. Empty rows are skipped; a
    // row with a letter or a missing third column gives no codes.
    struct Case {
        QString text;
        bool afterTwoColumns;
        QStringList codes;
    } cases[] = {
        {"12;34", false, {"12", "16", "42", "46"}},
        {"123;4", false, {"123", "523"}},
        {"55;55", false, {"55", "50", "05", "00"}},
        {";;12;;", false, {"12"}},
        {"K1\tPin\t12;34", true, {"12", "16", "42", "46"}},
        {"K1\t12;34", true, {}},
        {"4;123", false, {}}, // the first row ends before the second position
        {"1x;23", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const TPinningCombinations r = listPinningCombinations(c.text, c.afterTwoColumns);
        EXPECT_EQ(r.codes, c.codes) << c.text.toStdString();
        EXPECT_FALSE(r.cut);
    }
}

TEST(PinningCombinations, StopAtTheLimitAndSaySo) {
    // Ten rows of ones make the running sums 1 to 9 and then 0 at every position, so each position
    // has ten different choices.
    const auto rows = [](int positions) {
        QStringList r;
        for (int i = 0; i < 10; ++i) r << QString(positions, QLatin1Char('1'));
        return r.join(QLatin1Char(';'));
    };
    // Ten choices at each of five positions: exactly the limit.
    TPinningCombinations r = listPinningCombinations(rows(5), false);
    EXPECT_EQ(r.codes.size(), 100000);
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.codes.front(), QStringLiteral("11111"));
    // The last choice at each position is the sum 10, written as 0, so the final code is all
    // zeros.
    EXPECT_EQ(r.codes.back(), QStringLiteral("00000"));

    // Seven positions would give ten million codes, so the listing stops at the limit and sets the
    // cut flag.
    r = listPinningCombinations(rows(7), false);
    EXPECT_EQ(r.codes.size(), kMaxPinningCombinations);
    EXPECT_TRUE(r.cut);

    // Long rows: bounded by the characters, no deep recursion.
    r = listPinningCombinations(QString(200000, QLatin1Char('1')) + ";" + QString(200000, QLatin1Char('1')),
                                false);
    EXPECT_TRUE(r.cut);
    // Each position can be 1 or 2, far too many codes to list, and a single code has 200000
    // characters. The limit therefore has to count characters as well as codes, and still leave at
    // least one code.
    EXPECT_LE(r.codes.size() * 200000, kMaxPinningCharacters);
    EXPECT_FALSE(r.codes.isEmpty());
}

} // namespace
} // namespace clavora::test
