/*
 * Checks the settings kept in the database's settings record and those kept in ini files. Form
 * numbers are taken by one program, by two sets of shell globals in one process and by three
 * processes at once, and the stored number is read back through a separate database object. The
 * other tests cover the view letters saved in the data folder's ini and the form template slots
 * filled from program options and the program folder's ini. The functions under test work on the
 * current shell globals, so a test can act as another workstation by switching them.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "support/SecondProcess.h"

#include <QDir>
#include <QFile>
#include <set>

namespace clavora::test {
namespace {

class SettingsTest : public DomainFixture {
protected:
    // Passing true makes the settings record if there is none, so calling this also prepares a
    // test that needs one.
    int64_t settings() { return db().getSettingsItemID(true); }
    // The field as another workstation reads it from the file.
    QByteArray storedInFile(QByteArrayView key) {
        // A fresh database object sees just what was saved to the file, not changes still held in
        // db(). The texts in angle brackets tell a failed open and a missing record apart from a
        // field value.
        TMiniDB reader;
        if (!reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return "<not opened>";
        const int64_t id = reader.getSettingsItemID(false);
        return id > 0 ? reader.getItemField(id, key) : QByteArray("<no settings record>");
    }
};

TEST_F(SettingsTest, FormNumbersPreviewAndCommit) {
    EXPECT_EQ(nextFormSeqNo(false), 0) << "no settings record, none made for a preview";
    EXPECT_EQ(db().getSettingsItemID(false), 0);
    ASSERT_GT(settings(), 0);
    // With a record but no stored number, counting starts at 1. A preview uses nothing up, so
    // asking again gives the same number.
    EXPECT_EQ(nextFormSeqNo(false), 1);
    EXPECT_EQ(nextFormSeqNo(false), 1);
    EXPECT_EQ(nextFormSeqNo(true), 1);
    EXPECT_EQ(nextFormSeqNo(true), 2);
    // The field holds the last number given out, not the next one: 2 is stored and the preview
    // shows 3.
    EXPECT_EQ(storedInFile("FormSeqNo"), "2");
    EXPECT_EQ(nextFormSeqNo(false), 3);

    // Text that is not a number counts as 0, so the next commit gives 1.
    db().setItemField(settings(), "FormSeqNo", "abc");
    ASSERT_EQ(db().saveDB(), rOk);
    EXPECT_EQ(nextFormSeqNo(true), 1);
    // A commit must not leave the database file locked, or other workstations would be held up.
    EXPECT_FALSE(db().isDBFileLocked());
}

TEST_F(SettingsTest, CommitMakesTheSettingsRecord) {
    EXPECT_EQ(nextFormSeqNo(true), 1);
    EXPECT_EQ(storedInFile("FormSeqNo"), "1");
}

TEST_F(SettingsTest, TwoWorkstationsNeverGiveOutTheSameNumber) {
    ASSERT_GT(settings(), 0);
    TShellGlobals other;
    // The other name is in force just while the second database opens; afterwards the fixture's
    // own name is back.
    setStationName("OTHER@PC2");
    ASSERT_TRUE(other.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    setStationName(kOwnStation);

    std::vector<int64_t> given;
    for (int round = 0; round < 4; ++round) {
        given.push_back(nextFormSeqNo(true));
        // Until the end of the round the current globals are the other station's, so the next two
        // numbers go through its database. In the first round this station takes 1 and the other 2
        // and 3; the next round must then give 4 here, although this station's last own number was
        // 1.
        TUseShellGlobals use(other);
        given.push_back(nextFormSeqNo(true));
        given.push_back(nextFormSeqNo(true));
    }
    EXPECT_EQ(given, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(storedInFile("FormSeqNo"), "12");
}

// Three programs on one data folder take numbers at the same moments: none is given twice and
// none is skipped, and the file keeps the last one.
TEST_F(SettingsTest, ProgramsTakingNumbersAtOnceNeverShareOne) {
    ASSERT_GT(settings(), 0);
    // The settings record has to be in the file before the helpers start, so that all three
    // programs count on the same one.
    ASSERT_EQ(db().saveDB(), rOk);
    constexpr int kEach = 15;
    std::vector<std::unique_ptr<SecondProcess>> others;
    for (int p = 1; p <= 2; ++p) {
        others.push_back(std::make_unique<SecondProcess>(
            QStringLiteral("form_number_helper"),
            QStringList{dir.path(), QString::number(p), QString::number(kEach)}));
        ASSERT_TRUE(others.back()->started());
    }
    std::set<int64_t> given;
    int mine = 0;
    // A result of 0 means no number was given this time and is simply tried again. The limit of 15
    // * 200 = 3000 attempts keeps the test from running forever.
    for (int attempt = 0; mine < kEach && attempt < kEach * 200; ++attempt) {
        const int64_t n = nextFormSeqNo(true);
        if (n <= 0) continue;
        EXPECT_TRUE(given.insert(n).second) << n << " given twice";
        ++mine;
    }
    EXPECT_EQ(mine, kEach);
    for (auto& other : others) {
        const QByteArray line = other->line(120000);
        ASSERT_TRUE(line.startsWith("got")) << line.toStdString();
        // The answer is "got" followed by numbers with blanks between them. Trimming after the cut
        // removes the leading blank and the line end, which would otherwise spoil the first and
        // last piece.
        const QList<QByteArray> numbers = line.mid(3).trimmed().split(' ');
        EXPECT_EQ(numbers.size(), kEach) << line.toStdString();
        for (const QByteArray& n : numbers) EXPECT_TRUE(given.insert(n.toLongLong()).second) << n.toStdString() << " given twice";
        EXPECT_EQ(other->finish(), 0);
    }
    // 45 different numbers with 1 as the lowest and 45 as the highest leave no room for a gap. The
    // set is sorted, so its two ends are those values.
    ASSERT_EQ(given.size(), 3u * kEach);
    EXPECT_EQ(*given.begin(), 1);
    EXPECT_EQ(*given.rbegin(), 3 * kEach);
    EXPECT_EQ(storedInFile("FormSeqNo"), QByteArray::number(3 * kEach));
}

TEST_F(SettingsTest, ARecordReservedByAnotherWorkstationGivesNoNumber) {
    const int64_t id = settings();
    ASSERT_GT(id, 0);
    ASSERT_EQ(nextFormSeqNo(true), 1);
    TShellGlobals other;
    setStationName("OTHER@PC2");
    ASSERT_TRUE(other.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    setStationName(kOwnStation);
    {
        // The reservation lasts until held goes out of scope at the end of this block.
        TItemEditReservation held = other.mainDB->reserveForEdit(id, false);
        ASSERT_TRUE(held.granted());
        // The commit gives up with 0 and leaves no file lock behind.
        EXPECT_EQ(nextFormSeqNo(true), 0);
        EXPECT_FALSE(db().isDBFileLocked());
        EXPECT_EQ(nextFormSeqNo(false), 2) << "a preview needs no reservation";
    }
    // The refused commit stored nothing, so the next one gives 2 and no number is lost.
    EXPECT_EQ(storedInFile("FormSeqNo"), "1");
    EXPECT_EQ(nextFormSeqNo(true), 2);
}

TEST_F(SettingsTest, ClosedDatabaseGivesNoNumberAndDefaults) {
    ASSERT_EQ(db().closeDB(), rOk);
    EXPECT_EQ(nextFormSeqNo(true), 0);
    EXPECT_TRUE(getMandantName().isEmpty());
    // The default list is returned for a closed database just as for a missing field.
    EXPECT_EQ(getPrtFieldsLendCtrl(), "1000001;1000002;1000003;1000004;1000005;1000006");
}

TEST(FormSeqNoText, PaddedToFourDigits) {
    EXPECT_EQ(formSeqNoText(7), QStringLiteral("0007"));
    EXPECT_EQ(formSeqNoText(12345), QStringLiteral("12345"));
    // 0 is what nextFormSeqNo() returns on failure; it turns into empty text and not into "0000".
    EXPECT_TRUE(formSeqNoText(0).isEmpty());
    EXPECT_TRUE(formSeqNoText(-3).isEmpty());
}

TEST_F(SettingsTest, SettingsRecordFieldsOrTheirDefaults) {
    EXPECT_TRUE(getMandantName().isEmpty());
    EXPECT_EQ(getPrtFieldsLendCtrl(), "1000001;1000002;1000003;1000004;1000005;1000006");
    // The name holds a comma, which also separates the fields of a stored record, and a letter
    // outside ASCII; both must come back unchanged.
    ASSERT_TRUE(db().setSettingsField("MandantName", "Nord GmbH, Süd"));
    ASSERT_TRUE(db().setSettingsField("PrtFieldsLendCtrl", "1000002"));
    EXPECT_EQ(getMandantName(), QStringLiteral("Nord GmbH, Süd"));
    EXPECT_EQ(getPrtFieldsLendCtrl(), "1000002");
}

// The data folder's ini is the temporary folder's.
class SomeViewsTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // The ini stores are reset before and after each test, so values read from another test's
        // folder cannot show up here.
        ResetIniStores();
        setDataFolder(dir.path());
    }
    void TearDown() override {
        DomainFixture::TearDown();
        ResetIniStores();
    }
    QString ini() const { return dir.filePath(QStringLiteral("Clavora.ini")); }
    QByteArray iniBytes() const { return readAll(ini()); }
    ScopedPgmSet keep;
};

TEST_F(SomeViewsTest, LettersOnOffAndAtMostSeven) {
    // The second argument is -1 to ask, 0 to switch off and a positive number to switch on; the
    // result is the letter's state afterwards. That is why -1 gives true further down, once the
    // letter is on.
    EXPECT_FALSE(setSomeViewsLetter('a', -1));
    EXPECT_TRUE(setSomeViewsLetter('a', 1));
    EXPECT_TRUE(iniBytes().contains("SomeViews=a"));
    EXPECT_TRUE(setSomeViewsLetter('a', -1));

    // Already on: nothing is written.
    ASSERT_TRUE(QFile::remove(ini()));
    EXPECT_TRUE(setSomeViewsLetter('a', 5));
    // The file was deleted just before, so a needless save would have brought it back.
    EXPECT_FALSE(QFile::exists(ini()));

    for (char c : QByteArray("bcdefg")) EXPECT_TRUE(toggleSomeViewsLetter(c)) << c;
    EXPECT_EQ(shellGlobals().someViews, "abcdefg");
    const QByteArray seven = iniBytes();
    EXPECT_TRUE(seven.contains("SomeViews=abcdefg"));
    EXPECT_FALSE(setSomeViewsLetter('h', 1)) << "an eighth letter is not switched on";
    EXPECT_FALSE(setSomeViewsLetter('h', -1));
    EXPECT_EQ(shellGlobals().someViews, "abcdefg");
    EXPECT_EQ(iniBytes(), seven);

    // Switching c off leaves six letters, which makes room for the h refused above.
    EXPECT_FALSE(toggleSomeViewsLetter('c'));
    EXPECT_EQ(shellGlobals().someViews, "abdefg");
    EXPECT_TRUE(iniBytes().contains("SomeViews=abdefg"));
    EXPECT_FALSE(setSomeViewsLetter('c', 0));
    EXPECT_TRUE(setSomeViewsLetter('h', 1));
    EXPECT_EQ(shellGlobals().someViews, "abdefgh");
}

// A program folder with its ini file and template files.
class FormTemplatesTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        ResetIniStores();
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("exe/tmpl")));
        // Built here and not as a plain member, because the stores are to be reset and the folder
        // made first. Only the program folder is given; the other two roots stay empty.
        roots = std::make_unique<ScopedIniRoots>(TIniRoots{exe(), QString(), QString()});
    }
    void TearDown() override {
        DomainFixture::TearDown();
        roots.reset();
        ResetIniStores();
    }
    QString exe() const { return dir.filePath(QStringLiteral("exe/")); }
    // A failed ASSERT in this helper leaves the helper alone; the calling test goes on.
    void touch(const QString& path) { ASSERT_TRUE(writeAll(path, "x")); }

    ScopedPgmSet keep;
    std::unique_ptr<ScopedIniRoots> roots;
};

TEST_F(FormTemplatesTest, SlotsByMovementFromOptionsAndIni) {
    const QString cylinderForm = dir.filePath(QStringLiteral("cyl.docx"));
    touch(cylinderForm);
    touch(exe() + QStringLiteral("tmpl/damaged.docx"));
    touch(exe() + QStringLiteral("issue.docx"));
    // Slot 1 competes with the option below, slot 2 names a file that does not exist, slot 3 has
    // blanks to be trimmed and slot 5 an absolute path. Relative names are resolved against the
    // program folder.
    ASSERT_TRUE(writeAll(exe() + QStringLiteral("Clavora.ini"),
                         "FormTemplate1=from-ini.docx\r\nFormTemplate2=missing.docx\r\n"
                         "FormTemplate3= tmpl/damaged.docx \r\nFormTemplate5=" +
                             cylinderForm.toUtf8() + "\r\n"));
    ScopedPgmParams params({QStringLiteral("FormTemplate1=issue.docx")});

    loadFormTemplates(1);
    EXPECT_EQ(getFormTemplateFile(rcKey, tmIssue), exe() + QStringLiteral("issue.docx")) << "the option wins";
    EXPECT_EQ(getFormTemplateFile(rcCylinder, tmDamaged), cylinderForm);
    EXPECT_EQ(getFormTemplateFile(rcKey, tmDamaged), exe() + QStringLiteral("tmpl/damaged.docx"));
    // Loss uses the same form as damage: slot 3 for keys, slot 5 for cylinders.
    EXPECT_EQ(getFormTemplateFile(rcKey, tmLost), exe() + QStringLiteral("tmpl/damaged.docx"));
    EXPECT_EQ(getFormTemplateFile(rcCylinder, tmLost), cylinderForm);
    EXPECT_TRUE(getFormTemplateFile(rcKey, tmReturn).isEmpty()) << "configured, but the file is missing";
    // The slot keeps the full path even though the file is missing; getFormTemplateFile() is what
    // answers with empty text.
    EXPECT_EQ(shellGlobals().formTemplates[2], exe() + QStringLiteral("missing.docx"));
    EXPECT_TRUE(getFormTemplateFile(rcKey, tmOrder).isEmpty());
    EXPECT_TRUE(getFormTemplateFile(rcKey, tmNotDamaged).isEmpty());

    // A later call fills only the empty slots.
    shellGlobals().formTemplates[3].clear();
    shellGlobals().formTemplates[1] = QStringLiteral("/kept.docx");
    loadFormTemplates(1);
    // Being non-empty is enough to keep a slot, although the option names another file; the
    // cleared slot 3 is read from the ini again.
    EXPECT_EQ(shellGlobals().formTemplates[1], QStringLiteral("/kept.docx"));
    EXPECT_EQ(shellGlobals().formTemplates[3], exe() + QStringLiteral("tmpl/damaged.docx"));
}

TEST_F(FormTemplatesTest, NothingWithoutAProgramIni) {
    ScopedPgmParams params({QStringLiteral("FormTemplate1=/abs/issue.docx")});
    // Without Clavora.ini in the program folder even a template given as an option is not taken
    // over.
    loadFormTemplates(1);
    EXPECT_TRUE(shellGlobals().formTemplates[1].isEmpty());
}

} // namespace
} // namespace clavora::test
