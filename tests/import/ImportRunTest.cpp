#include "import/ImportRunUnit.h"

#include "ImportFixture.h"
#include "cards/UsersCardServiceUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Vocabulary.h"
#include "handover/JournalPageServiceUnit.h"
#include "import/ImportSessionUnit.h"
#include "output/ExcelUnit.h"
#include "platform/OsFile.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"

namespace clavora::test {
namespace {

// Field IDs of the shipped table.
constexpr const char* kPersonColumns = "166;169;170;171;172"; // name, dept, no., firm, building

// Cancels when the run reaches the position.
class CancelAt final : public TToolProgress {
public:
    explicit CancelAt(int32_t at) : m_at(at) {}
    void begin(int32_t total) override { m_total = total; }
    void setPosition(int32_t position) override { m_position = position; }
    bool cancelRequested() override { return m_position >= m_at; }
    void end() override { m_ended = true; }
    int32_t m_at, m_total = 0, m_position = 0;
    bool m_ended = false;
};

class ImportRun : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        loadKeySystemNames();
        north = item(rcBuilding, {{"n", "Werk Nord"}});
        holder = item(rcPerson, {{"n", "Alt"}});
        link(holder, key); // a person with a key stays
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    TImportSetup personsFromFixture() {
        TImportSession session;
        EXPECT_TRUE(session.loadTableFile(fixturePath(QStringLiteral("import/persons.csv")), false));
        session.setup.contentClass = rcPerson;
        session.setup.columns = columnsFromIds(QString::fromLatin1(kPersonColumns));
        return session.setup;
    }
    int64_t north = 0, holder = 0;
};

TEST_F(ImportRun, PersonsAreMatchedCreatedAndTheUnlistedRemoved) {
    TImportSetup s = personsFromFixture();
    s.options.removeUnlisted = true;
    const TImportRunResult r = runImport(s, false, false);
    ASSERT_TRUE(r.ok()) << lastMessage().toStdString();
    EXPECT_EQ(r.rowsWritten, 2) << "the blank row is skipped";
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemFieldW(person, "Abt"), QStringLiteral("Technik"));
    EXPECT_EQ(fresh->getItemFieldW(person, "Firm"), QStringLiteral("Tarvo"));
    EXPECT_EQ(fresh->getOnlyLinkedItem(person, rcBuilding), north);
    EXPECT_FALSE(fresh->hasItemField(person, "fromImport")) << "the mark is taken away at the end";
    const int64_t nina = findByName(rcPerson, QStringLiteral("Neu, Nina"));
    ASSERT_GT(nina, 0);
    EXPECT_EQ(fresh->getItemFieldW(nina, "Nr"), QStringLiteral("18"));
    EXPECT_FALSE(fresh->isItemActive(person2)) << "Huber is not listed and holds no key";
    EXPECT_TRUE(fresh->isItemActive(holder)) << "a person with a key stays";
    bool deletionJournalled = false;
    for (const QByteArrayList& line : journal())
        if (line.first() == "a=Del" && line.join(',').contains(";i=" + QByteArray::number(person2) + ";"))
            deletionJournalled = true;
    EXPECT_TRUE(deletionJournalled);
}

TEST_F(ImportRun, ATableWithoutPersonsDeletesNobody) {
    TImportSetup s = tableSetup(rcPerson, "169", {"Abteilung", "Technik", "Lager"});
    s.options.removeUnlisted = true;
    // Rows that name no person are left out; nobody is deleted for them.
    const TImportRunResult r = runImport(s, false, true);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.leftRows.size(), 2u);
    EXPECT_TRUE(reopen()->isItemActive(person2));
    EXPECT_EQ(countActive(rcPerson), 3);
}

TEST_F(ImportRun, ACheckRunWritesNothingAtAll) {
    const int64_t loose = item(rcDoor, {{"n", "101"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QByteArray before = dbFileBytes();
    // A door table whose door would move into the building, a new door and a new person.
    TImportSetup doors =
        tableSetup(rcDoor, "135;136;137", {"Tür|Gebäude|Stockwerk", "101|Werk Nord|EG", "102|Werk Nord|1"});
    doors.options.overwriteDoors = true;
    EXPECT_TRUE(runImport(doors, true, true).ok());
    TImportSetup persons = personsFromFixture();
    persons.options.removeUnlisted = true;
    EXPECT_TRUE(runImport(persons, true, true).ok());
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_EQ(db().getFirstLinkedItem(loose, rcBuilding), 0) << "nor in memory";
    EXPECT_EQ(findByName(rcDoor, QStringLiteral("102")), 0);
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0);
    EXPECT_TRUE(journal().empty());

    // The import run then does what the check showed.
    EXPECT_TRUE(runImport(doors, false, true).ok());
    EXPECT_EQ(reopen()->getFirstLinkedItem(loose, rcBuilding), north);
}

TEST_F(ImportRun, KeysGetTheirCabinetHookAndCounts) {
    shellGlobals().keySystemNames[1] = QStringLiteral("Anlage 1");
    TImportSession session;
    ASSERT_TRUE(session.loadTableFile(fixturePath(QStringLiteral("import/keys.txt")), false));
    session.setup.contentClass = rcKey;
    session.setup.columns = columnsFromIds(QStringLiteral("147;152;420;421;422;155"));
    ASSERT_TRUE(runImport(session.setup, false, false).ok()) << lastMessage().toStdString();
    auto fresh = reopen();
    const int64_t k9 = findByName(rcKey, QStringLiteral("K9"));
    const int64_t k10 = findByName(rcKey, QStringLiteral("K10"));
    ASSERT_GT(k9, 0);
    ASSERT_GT(k10, 0);
    EXPECT_EQ(fresh->getItemKeySystem(k9), 1);
    EXPECT_TRUE(fresh->isLinkedTo(k9, rcKeyCabinet, cab));
    EXPECT_EQ(fresh->getLinkSetting(k9, cab, "po"), "12");
    EXPECT_EQ(fresh->getLinkSetting(k9, cab, "ct"), "3");
    EXPECT_EQ(fresh->getItemField(k9, "total"), "4");
    EXPECT_EQ(fresh->getLinkSetting(k10, cab, "po"), "13");
    EXPECT_TRUE(fresh->getLinkSetting(k10, cab, "ct").isEmpty()) << "'*' is no count";
}

TEST_F(ImportRun, FailedRowsAreReportedWithTheirNumberAndEarlierRowsStay) {
    // Row 3 names a cabinet value without a cabinet.
    TImportSetup s = tableSetup(rcKey, "147;420;421",
                                {"Schlüssel|Schrank|Haken", "K20|Schrank A|1", "K21||2", "K22|Schrank A|3"});
    // The check names the row and asks; the wait panel, with its Cancel, steps aside while the
    // box is shown. OK goes on with the next row, and the row stays faulty.
    QStringList panel;
    TImportRunHooks hooks;
    hooks.hidePanel = [&](bool hidden) {
        panel << (hidden ? QStringLiteral("hidden") : QStringLiteral("shown")) + u' ' +
                     QString::number(shown.requests.size());
    };
    const auto before = shown.requests.size();
    shown.queueAnswer(platform::mrOk);
    const TImportRunResult c = runImport(s, true, false, hooks);
    EXPECT_EQ(panel, (QStringList{QStringLiteral("hidden %1").arg(before), QStringLiteral("shown %1").arg(before + 1)}));
    ASSERT_GT(shown.requests.size(), before);
    EXPECT_EQ(shown.requests[before].message,
              ImportUnit::GetTextFmt(22, QStringLiteral("3")) + u'\r' + ImportUnit::GetText(30));
    EXPECT_EQ(c.status, TImportStatus::Failed) << "a check with a faulty row does not open the import";
    ASSERT_EQ(c.failures.size(), 1u);
    EXPECT_EQ(c.failures[0].row, 3);
    EXPECT_EQ(c.used[3], (std::vector<uint8_t>{0, 0, 0})) << "a faulty row is never shown as in order";
    EXPECT_EQ(c.used[4], (std::vector<uint8_t>{1, 1, 1})) << "the check went on after OK";
    shown.queueAnswer(platform::mrCancel);
    const TImportRunResult cancelled = runImport(s, true, false);
    EXPECT_EQ(cancelled.status, TImportStatus::Failed);
    EXPECT_EQ(cancelled.used[4], (std::vector<uint8_t>{0, 0, 0})) << "Cancel ends the check";
    // Its list names the faulty row and where the check ended, so that it is not taken for the
    // whole table's.
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(53) + QStringLiteral("\r\r") +
                                 ImportUnit::GetTextFmt(22, QStringLiteral("3")) + QStringLiteral(": ") +
                                 ImportUnit::GetText(30) + QStringLiteral("\r\r") +
                                 ImportUnit::GetTextFmt(65, QStringLiteral("4")));
    // A check that went to the end, or was ended at its last row, names no unchecked rows.
    shown.queueAnswer(platform::mrOk);
    (void)runImport(s, true, false);
    EXPECT_FALSE(lastMessage().contains(ImportUnit::GetTextFmt(65, QStringLiteral("4"))));

    // The import stops at the row and, once saved, says where and what it booked before.
    const TImportRunResult r = runImport(s, false, false, hooks);
    EXPECT_EQ(r.status, TImportStatus::Failed);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].row, 3);
    EXPECT_EQ(r.failures[0].text, ImportUnit::GetText(30));
    EXPECT_EQ(r.rowsWritten, 1);
    EXPECT_EQ(r.stoppedAt, 3);
    EXPECT_EQ(r.used[3], (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(22, QStringLiteral("3")) + u'\r' + ImportUnit::GetText(30) +
                                 QStringLiteral("\r\r") + ImportUnit::GetTextFmt(57, QStringLiteral("3")) + u'\r' +
                                 ImportUnit::GetText(60));
    auto fresh = reopen();
    EXPECT_GT(findByName(rcKey, QStringLiteral("K20")), 0) << "the row before the failure is saved";
    EXPECT_EQ(findByName(rcKey, QStringLiteral("K22")), 0);

    // A building that may not be made stops the row, also for an empty cell.
    TImportSetup doors = tableSetup(rcDoor, "135;136", {"Tür|Gebäude", "D1|"});
    doors.options.canCreateHouses = false;
    const TImportRunResult d = runImport(doors, false, true);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0].text, ImportUnit::GetTextFmt(20, QString()));
}

TEST_F(ImportRun, ACancelKeepsTheRowsWrittenBeforeIt) {
    TImportSetup s = tableSetup(rcPerson, "166", {"Name", "P1", "P2", "P3", "P4"});
    CancelAt cancel(2);
    TImportRunHooks hooks;
    hooks.progress = &cancel;
    const TImportRunResult r = runImport(s, false, true, hooks);
    EXPECT_EQ(r.status, TImportStatus::Cancelled);
    EXPECT_EQ(r.rowsWritten, 2);
    EXPECT_EQ(r.stoppedAt, 4);
    EXPECT_EQ(importStopReport(r), ImportUnit::GetTextFmt(58, QStringLiteral("4")) + u'\r' +
                                       ImportUnit::GetTextFmt(59, QStringLiteral("2")));
    EXPECT_TRUE(cancel.m_ended);
    EXPECT_EQ(cancel.m_total, 4);
    auto fresh = reopen();
    EXPECT_GT(findByName(rcPerson, QStringLiteral("P2")), 0);
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("P3")), 0);
}

// "Delete persons not in the list" keeps exactly the persons the last import named (and those
// holding keys), however the import before it ended: a run leaves no mark behind on a person and
// starts from none, marks an old file holds included.
enum class TFirstRun { Stopped, Cancelled, Check, Whole, FailedSave, MarksInTheFile };

class UnlistedPersons : public ImportRun, public ::testing::WithParamInterface<TFirstRun> {
protected:
    // Persons of the file that carry an import mark.
    QStringList marked() const {
        auto fresh = reopen();
        TItemList all;
        fresh->fillItemsOfClass(rcPerson, all);
        QStringList out;
        for (const int64_t p : all)
            if (fresh->hasItemField(p, "fromImport")) out << fresh->getItemFieldW(p, "n");
        return out;
    }
    QStringList activePersons() const {
        auto fresh = reopen();
        TItemList all;
        fresh->fillActiveItemsOfClass(rcPerson, all);
        QStringList out;
        for (const int64_t p : all) out << fresh->getItemFieldW(p, "n");
        out.sort();
        return out;
    }
};

std::string firstRunName(const ::testing::TestParamInfo<TFirstRun>& info) {
    static const char* const names[] = {"Stopped", "Cancelled", "Check", "Whole", "FailedSave", "MarksInTheFile"};
    return names[static_cast<int>(info.param)];
}

TEST_P(UnlistedPersons, TheNextImportDeletesExactlyThePersonsItDoesNotName) {
    (void)item(rcPerson, {{"n", "Extra"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Row 5 names a building that may not be made: an import stops there.
    TImportSetup first = tableSetup(rcPerson, "166;172",
                                    {"Name|Gebäude", "Meier|Werk Nord", "Huber|Werk Nord", "Kurz|Werk Nord",
                                     "Lang|Werk Süd", "Weit|Werk Nord"});
    first.options.removeUnlisted = true;
    first.options.canCreateHouses = GetParam() != TFirstRun::Stopped;
    CancelAt cancel(3);
    TImportRunHooks hooks;
    switch (GetParam()) {
    case TFirstRun::Stopped:
        EXPECT_EQ(runImport(first, false, true).stoppedAt, 5);
        break;
    case TFirstRun::Cancelled:
        hooks.progress = &cancel;
        EXPECT_EQ(runImport(first, false, true, hooks).status, TImportStatus::Cancelled);
        break;
    case TFirstRun::Check:
        EXPECT_TRUE(runImport(first, true, true).ok());
        break;
    case TFirstRun::Whole:
        EXPECT_TRUE(runImport(first, false, true).ok());
        break;
    case TFirstRun::FailedSave: {
        platform::ScopedFailingDiskSync failing;
        EXPECT_EQ(runImport(first, false, true).status, TImportStatus::SaveFailed);
        break;
    }
    case TFirstRun::MarksInTheFile:
        // A program that ended in the middle of an older run.
        db().setItemField(person2, "fromImport", "1");
        db().setItemField(holder, "fromImport", "1");
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        break;
    }
    if (GetParam() != TFirstRun::MarksInTheFile) {
        EXPECT_EQ(marked(), QStringList()) << "no mark stays behind";
    }

    TImportSetup second = tableSetup(rcPerson, "166", {"Name", "Meier", "Neu"});
    second.options.removeUnlisted = true;
    ASSERT_TRUE(runImport(second, false, true).ok());
    EXPECT_EQ(activePersons(), (QStringList{QStringLiteral("Alt"), QStringLiteral("Meier"), QStringLiteral("Neu")}))
        << "the two named, and the one holding a key";
    EXPECT_EQ(marked(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, UnlistedPersons,
                         ::testing::Values(TFirstRun::Stopped, TFirstRun::Cancelled, TFirstRun::Check,
                                           TFirstRun::Whole, TFirstRun::FailedSave, TFirstRun::MarksInTheFile),
                         firstRunName);

TEST_F(ImportRun, AnotherWorkstationHoldingARecordBlocksTheRun) {
    const QByteArray before = dbFileBytes();
    SecondProcess other(QStringLiteral("items_lock_helper"),
                        {dir.filePath(QStringLiteral("Data.wpi")), dir.filePath(QStringLiteral("Data.wpf")),
                         QStringLiteral("bernd@pc2"), QStringLiteral("manual")});
    ASSERT_TRUE(other.started());
    other.send("reserve " + QByteArray::number(person));
    ASSERT_EQ(other.line(), "ok");
    TImportSetup s = personsFromFixture();
    const TImportRunResult r = runImport(s, false, false);
    EXPECT_EQ(r.status, TImportStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("bernd@pc2")));
    EXPECT_EQ(dbFileBytes(), before);
    other.send("release " + QByteArray::number(person));
    EXPECT_EQ(other.line(), "ok");
    const TImportRunResult again = runImport(s, false, true);
    EXPECT_TRUE(again.ok()) << "once it is free the import runs: " << int(again.status) << " "
                            << (again.failures.empty() ? std::string()
                                                       : again.failures[0].text.toStdString());
}

TEST_F(ImportRun, AFailingSaveLeavesTheFileAndReportsNoRows) {
    const QByteArray before = dbFileBytes();
    TImportSetup s = personsFromFixture();
    TImportRunResult r;
    {
        platform::ScopedFailingDiskSync failing;
        r = runImport(s, false, true);
    }
    EXPECT_EQ(r.status, TImportStatus::SaveFailed);
    EXPECT_EQ(r.rowsWritten, 0);
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0);
}

// A column list longer than the table is refused with both counts, not the button's hint alone.
TEST_F(ImportRun, MoreColumnsThanTheTableHasAreCounted) {
    const TImportSetup s = tableSetup(rcPerson, "166;169;170", {"Name|Abteilung", "P1|A"});
    EXPECT_FALSE(runImport(s, true, false).ok());
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(44) + u'\r' +
                                 ImportUnit::GetText(63).arg(QStringLiteral("3"), QStringLiteral("2")));
}

TEST_F(ImportRun, RenamingByExternalId) {
    const int64_t p = item(rcPerson, {{"n", "Old Name"}, {"extID", "E1"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    TImportSetup s =
        tableSetup(kContentRenaming, "6503;6505;6504", {"extID|neu|neue extID", "E1|New Name|E2"});
    EXPECT_FALSE(runImport(s, false, true).ok()) << "without a record type";
    s.recordType = rcPerson;
    ASSERT_TRUE(runImport(s, false, true).ok());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemFieldW(p, "n"), QStringLiteral("New Name"));
    EXPECT_EQ(fresh->getItemFieldW(p, "extID"), QStringLiteral("E2"));
    EXPECT_FALSE(fresh->hasItemField(p, "newExtID"));
}

TEST_F(ImportRun, RepeatGroupsOverTheColumns) {
    TImportSetup s;
    s.columns = columnsFromIds(QStringLiteral("195;2147483647;191;188"));
    s.lines = {QStringList{"a", "b", "c", "d", "e", "f", "g"}};
    s.headlines = false;
    const std::vector<int32_t> entries = s.columnEntries();
    EXPECT_EQ(entries, (std::vector<int32_t>{0, 2, 3, 2, 3, 2, 3}));
    s.columns = columnsFromIds(QStringLiteral("195;191;2147483647"));
    EXPECT_EQ(s.columnEntries(), (std::vector<int32_t>{0, 1, -1, -1, -1, -1, -1})) << "a marker at the end";
}

TEST_F(ImportRun, HandoversFromAnXlsxWithARepeatMarker) {
    const int64_t k2 = item(rcKey, {{"n", "K2"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t k3 = item(rcKey, {{"n", "K3"}, {"cnt", "3"}, {"total", "3"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    (void)k2, (void)k3;
    TSheetTexts sheet;
    sheet.rows = {QStringList{"Person", "Schlüssel", "Datum", "Schlüssel", "Datum", "Schlüssel", "Datum"},
                  QStringList{"Meier", "K2", "12.03.2019", "K3", "2019-03-13", "", ""},
                  QStringList{"Huber", "K2", "14.03.2019", "", "", "", ""}};
    const QString file = dir.filePath(QStringLiteral("handovers.xlsx"));
    ASSERT_TRUE(writeSheetFile(sheet, file, sfXlsx, QStringLiteral("Tabelle1")).ok);
    TImportSession session;
    ASSERT_TRUE(session.loadTableFile(file, false));
    session.setup.contentClass = rcHandover;
    session.setup.columns = columnsFromIds(QStringLiteral("195;2147483647;191;188"));
    session.setup.dateFormat = QStringLiteral("DD.MM.YYYY");
    const TImportRunResult check = runImport(session.setup, true, false);
    EXPECT_TRUE(check.ok()) << lastMessage().toStdString();
    EXPECT_TRUE(journalOf(2019).empty());
    const TImportRunResult r = runImport(session.setup, false, false);
    ASSERT_TRUE(r.ok()) << lastMessage().toStdString();
    EXPECT_EQ(r.rowsWritten, 2);
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(k2, "cnt"), "1");
    EXPECT_EQ(fresh->getItemField(k3, "cnt"), "2");
    EXPECT_EQ(journalOf(2019).size(), 3u) << "three handovers, one journal line each";
}

// A check that reports an error the import would stop at has not passed: the import stays
// disabled and no "in order" follows the error. Each unknown key system is named once, with
// the first line that names it, and no row of one is shown as taken.
TEST_F(ImportRun, ACheckWithUnknownKeySystemsNamesEachOnceAndDoesNotPass) {
    TImportSetup s = tableSetup(rcKey, "147;152",
                                {"Schlüssel|Schließanlage", "K30|Hauptanlage", "K31|Hauptanlage", "K32|",
                                 "K33|Nebenanlage", "K34|Hauptanlage"});
    const TImportRunResult r = runImport(s, true, false);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(22, QStringLiteral("2")) + u'\r' +
                                 ImportUnit::GetTextFmt(19, QStringLiteral("Hauptanlage")) +
                                 QStringLiteral("\r\r") + ImportUnit::GetTextFmt(22, QStringLiteral("5")) + u'\r' +
                                 ImportUnit::GetTextFmt(19, QStringLiteral("Nebenanlage")));
    for (const int row : {2, 3, 5, 6}) EXPECT_EQ(r.used[static_cast<size_t>(row)], (std::vector<uint8_t>{0, 0})) << row;
    EXPECT_EQ(r.used[4], (std::vector<uint8_t>{1, 1})) << "the row without a key system is in order";
}

// A row of a record table that names no record (a note or subtotal row) is left out by both
// runs before anything of it is written (no building made for it), its cells are not shown as
// taken, and the run goes on.
TEST_F(ImportRun, ARowWithoutNameIsLeftAndMakesNothing) {
    const QByteArray before = dbFileBytes();
    TImportSetup s = tableSetup(rcDoor, "135;136;137", {"Tür|Gebäude|Stockwerk", "|Halle 9|EG"});
    for (const bool check : {true, false}) {
        const TImportRunResult r = runImport(s, check, true);
        EXPECT_TRUE(r.ok()) << check;
        EXPECT_TRUE(r.failures.empty()) << check;
        ASSERT_EQ(r.leftRows.size(), 1u) << check;
        EXPECT_EQ(r.leftRows[0].row, 2);
        EXPECT_EQ(r.leftRows[0].text, ImportUnit::GetTextFmt(46, classWord(rcDoor, false).Text));
        EXPECT_EQ(r.rowsWritten, 0);
        EXPECT_EQ(r.used[2], (std::vector<uint8_t>{0, 0, 0})) << "a left row shows no cell as taken";
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_EQ(findByName(rcBuilding, QStringLiteral("Halle 9")), 0);
    // A row that names its door makes the building with it.
    s.lines.set(0, 1, QStringLiteral("D9"));
    ASSERT_TRUE(runImport(s, false, true).ok());
    auto fresh = reopen();
    const int64_t hall = findByName(rcBuilding, QStringLiteral("Halle 9"));
    ASSERT_GT(hall, 0);
    EXPECT_EQ(db().getFirstLinkedItem(findByName(rcDoor, QStringLiteral("D9")), rcBuilding), hall);
}

// A sheet with faulty rows at lines 25 and 33: the check names both (not only the first); rows
// that name no door are left by the import, which takes all the others and says what it left.
TEST_F(ImportRun, EveryFaultyRowIsNamedAndTheImportTakesTheRest) {
    const auto sheet = [](const char* faulty) {
        TImportSetup s = tableSetup(rcDoor, "135;136", {"Tür|Gebäude"});
        for (int line = 2; line <= 40; ++line) {
            const bool bad = line == 25 || line == 33;
            const QString door = QStringLiteral("T%1").arg(line);
            s.lines.append(bad ? QString::fromUtf8(faulty).split(u'|') : QStringList{door, QStringLiteral("Werk Nord")});
        }
        return s;
    };
    const int32_t doors = countActive(rcDoor);
    // Rows that cannot be imported: a building that may not be made.
    TImportSetup unknown = sheet("T|Halle 9");
    unknown.options.canCreateHouses = false;
    const TImportRunResult checked = runImport(unknown, true, false);
    EXPECT_EQ(checked.status, TImportStatus::Failed);
    ASSERT_EQ(checked.failures.size(), 2u);
    EXPECT_EQ(checked.failures[0].row, 25);
    EXPECT_EQ(checked.failures[1].row, 33);
    const QString why = ImportUnit::GetTextFmt(20, QStringLiteral("Halle 9"));
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(53) + QStringLiteral("\r\r") +
                                 ImportUnit::GetTextFmt(22, QStringLiteral("25")) + QStringLiteral(": ") + why +
                                 u'\r' + ImportUnit::GetTextFmt(22, QStringLiteral("33")) + QStringLiteral(": ") + why);
    EXPECT_EQ(checked.rowsWritten, 37);
    EXPECT_EQ(countActive(rcDoor), doors) << "a check writes nothing";

    // Rows that name no door: both runs pass, the import takes the other 37 rows.
    const TImportSetup notes = sheet("|Werk Nord");
    const TImportRunResult check = runImport(notes, true, false);
    EXPECT_TRUE(check.ok());
    ASSERT_EQ(check.leftRows.size(), 2u);
    const QString left = ImportUnit::GetTextFmt(52, QStringLiteral("25, 33"));
    EXPECT_EQ(lastMessage(), left);
    const TImportRunResult imported = runImport(notes, false, false);
    EXPECT_TRUE(imported.ok());
    EXPECT_EQ(imported.rowsWritten, 37);
    ASSERT_GE(shown.requests.size(), 2u);
    EXPECT_EQ(shown.requests[shown.requests.size() - 2].message, left);
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(85, QStringLiteral("37"))) << "and says what it took";
    auto fresh = reopen();
    EXPECT_EQ(countActive(rcDoor), doors + 37);
    EXPECT_GT(findByName(rcDoor, QStringLiteral("T40")), 0) << "rows after the left ones are imported";

    // A long list names its first rows and counts the rest.
    std::vector<TImportRowFailure> many;
    for (int32_t row = 2; row < 2 + kImportRowsNamed + 5; ++row) many.push_back({row, QStringLiteral("x")});
    const QString report = importRowsReport(many, false);
    EXPECT_TRUE(report.startsWith(QStringLiteral("2, 3, 4, ")));
    EXPECT_TRUE(report.endsWith(ImportUnit::GetTextFmt(54, QStringLiteral("5")))) << report.toStdString();
}

// With "as in the table" and no key-system column a handover books the key that exists, in
// whatever key system it lives, when its name says which; a key not found is made only when
// "Schlüssel erzeugen" is ticked.
TEST_F(ImportRun, HandoverRowsFindTheirKeyOrFailInTheCheck) {
    const int64_t hk = item(rcKey, {{"n", "HK-1"}, {"ks", "1"}, {"cnt", "2"}, {"total", "2"}});
    item(rcKey, {{"n", "HK-2"}, {"ks", "1"}, {"cnt", "2"}, {"total", "2"}});
    item(rcKey, {{"n", "HK-2"}, {"ks", "2"}, {"cnt", "2"}, {"total", "2"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const int32_t keys = countActive(rcKey);
    TImportSetup s =
        tableSetup(rcHandover, "191;195;188", {"Schlüssel|Person|Datum", "HK-1|Meier|12.03.2019"});
    ASSERT_TRUE(runImport(s, true, true).ok());
    ASSERT_TRUE(runImport(s, false, true).ok());
    EXPECT_EQ(reopen()->getItemField(hk, "cnt"), "1") << "booked on the key of key system 1";
    EXPECT_EQ(countActive(rcKey), keys);

    struct Case {
        const char* key;
        QString error;
    };
    const Case cases[] = {
        {"HK-2", ImportUnit::GetTextFmt(47, QStringLiteral("HK-2"))},
        {"HK-3", ImportUnit::GetTextFmt(23, classWord(rcKey, false).Text)},
    };
    s.options.canCreateKeys = false;
    for (const Case& c : cases) {
        s.lines.set(0, 1, QString::fromUtf8(c.key));
        for (const bool check : {true, false}) {
            const TImportRunResult r = runImport(s, check, true);
            EXPECT_FALSE(r.ok()) << c.key;
            ASSERT_EQ(r.failures.size(), 1u) << c.key;
            EXPECT_EQ(r.failures[0].text, c.error) << c.key;
        }
    }
    EXPECT_EQ(countActive(rcKey), keys) << "no key made while keys may not be";
    s.options.canCreateKeys = true;
    s.lines.set(0, 1, QStringLiteral("HK-2"));
    EXPECT_FALSE(runImport(s, false, true).ok()) << "a name of two key systems makes no third key";
    s.lines.set(0, 1, QStringLiteral("HK-3"));
    EXPECT_TRUE(runImport(s, true, true).ok());
    EXPECT_EQ(countActive(rcKey), keys) << "the check makes nothing";
    EXPECT_TRUE(runImport(s, false, true).ok());
    EXPECT_EQ(countActive(rcKey), keys + 1);
    EXPECT_GT(findByName(rcKey, QStringLiteral("HK-3")), 0);
    // The window's key system says where the key lives.
    s.lines.set(0, 1, QStringLiteral("HK-2"));
    s.keySystem = 2;
    EXPECT_TRUE(runImport(s, false, true).ok());
}

// Umlauts of a handover's remarks reach the journal and the holder line as they stand, from a
// CSV file in Windows-1252 and one in UTF-8.
TEST_F(ImportRun, UmlautsInHandoverRemarksStayWhole) {
    const QString issueRemark = QStringLiteral("Gesch\u00E4ftsleitung");
    const QString returnRemark = QStringLiteral("\u00DCbergabe K\u00E4the");
    int year = 2018;
    for (const bool utf8 : {false, true}) {
        const QString text =
            QStringLiteral("Schlüssel;Person;Ausgabe;Rückgabe;Bemerkung;Bemerkung Rückgabe\r\n") +
            QStringLiteral("K1;Meier;01.02.%1;03.04.%1;").arg(year) + issueRemark + u';' + returnRemark +
            QStringLiteral("\r\n");
        const QString file = dir.filePath(QStringLiteral("remarks.csv"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(utf8 ? text.toUtf8() : text.toLatin1());
        f.close();
        TImportSession session;
        ASSERT_TRUE(session.loadTableFile(file, false));
        session.setup.contentClass = rcHandover;
        session.setup.columns = columnsFromIds(QStringLiteral("191;195;188;182;196;1517"));
        ASSERT_TRUE(runImport(session.setup, false, true).ok()) << lastMessage().toStdString();
        QStringList remarks;
        for (const QByteArrayList& line : journalOf(year))
            for (const QByteArray& item : line)
                if (item.startsWith("r=")) remarks << QString::fromUtf8(item.mid(2));
        EXPECT_EQ(remarks, (QStringList{issueRemark, returnRemark})) << utf8;
        ++year;
    }
    // The journal page shows them as they stand.
    QStringList shownRemarks;
    for (const TJournalRow& row :
         buildJournalRows(db(), collectJournalLines(rcKey, key), rcKey, TJournalFilter{}))
        if (!row.cells[8].isEmpty()) shownRemarks << row.cells[8];
    EXPECT_EQ(shownRemarks.count(issueRemark), 2);
    EXPECT_EQ(shownRemarks.count(returnRemark), 2);
}

// Key-system names a table import makes are saved with its rows: a failed save leaves neither
// the file nor this program's names changed.
TEST_F(ImportRun, KeySystemNamesGoWithAFailedSave) {
    const QByteArray before = dbFileBytes();
    const auto names = shellGlobals().keySystemNames;
    TImportSetup s = tableSetup(rcKey, "147;152", {"Schlüssel|Schließanlage", "K40|Neue Anlage"});
    s.options.canCreateKS = true;
    {
        platform::ScopedFailingDiskSync failing;
        EXPECT_EQ(runImport(s, false, true).status, TImportStatus::SaveFailed);
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(shellGlobals().keySystemNames == names);
    CancelAt cancel(0);
    TImportRunHooks hooks;
    hooks.progress = &cancel;
    EXPECT_EQ(runImport(s, false, true, hooks).status, TImportStatus::Cancelled);
    EXPECT_EQ(dbFileBytes(), before) << "a cancel before the first row writes nothing";
    ASSERT_TRUE(runImport(s, false, true).ok());
    const int64_t k40 = findByName(rcKey, QStringLiteral("K40"));
    EXPECT_EQ(keySystemName(db().getItemKeySystem(k40)), QStringLiteral("Neue Anlage"));
}

// What the columns name is written: a door's key system (one that exists, or one the import
// makes, named and kept in its own slot), a key's cabinet also without its number in it.
TEST_F(ImportRun, TheRecordsGetWhatTheirColumnsName) {
    shellGlobals().keySystemNames[1] = QStringLiteral("Anlage Nord");
    ASSERT_TRUE(saveKeySystemNames());
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const auto systemOf = [this](const char* name) {
        return keySystemName(reopen()->getItemKeySystem(findByName(rcDoor, QString::fromUtf8(name))));
    };
    struct Case {
        const char* what;
        int content;
        const char* ids;
        const char* row;
        bool createKeySystems;
        std::function<void()> expect;
    };
    const std::vector<Case> cases = {
        {"a new door in an existing key system", rcDoor, "135;136;317", "Neue Tür 1|Werk Nord|anlage nord",
         false, [&] { EXPECT_EQ(systemOf("Neue Tür 1"), QStringLiteral("Anlage Nord")); }},
        {"a door the table names again takes its key system", rcDoor, "135;136;317",
         "Neue Tür 1|Werk Nord|Anlage Süd", true,
         [&] { EXPECT_EQ(systemOf("Neue Tür 1"), QStringLiteral("Anlage Süd")); }},
        {"a second new key system takes another slot", rcDoor, "135;136;317",
         "Neue Tür 2|Werk Nord|Anlage West", true,
         [&] {
             EXPECT_EQ(systemOf("Neue Tür 2"), QStringLiteral("Anlage West"));
             EXPECT_EQ(systemOf("Neue Tür 1"), QStringLiteral("Anlage Süd"));
             // Read back from the file: each name in a slot of its own.
             loadKeySystemNames();
             const auto& names = shellGlobals().keySystemNames;
             const auto south = std::find(names.begin(), names.end(), QStringLiteral("Anlage Süd"));
             const auto west = std::find(names.begin(), names.end(), QStringLiteral("Anlage West"));
             EXPECT_TRUE(south != names.end() && west != names.end() && south != west) << "the names are saved";
         }},
        {"a key with a cabinet and no number in it", rcKey, "147;152;420;155",
         "Neuer Schlüssel 9|Anlage Nord|Schrank C|1", false,
         [&] {
             auto fresh = reopen();
             const int64_t k = findByName(rcKey, QStringLiteral("Neuer Schlüssel 9"));
             const int64_t c = findByName(rcKeyCabinet, QStringLiteral("Schrank C"));
             ASSERT_GT(k, 0);
             ASSERT_GT(c, 0);
             EXPECT_TRUE(fresh->isLinkedTo(k, rcKeyCabinet, c));
             EXPECT_EQ(fresh->getItemField(k, "total"), "1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportSetup s = tableSetup(c.content, c.ids, {"Kopf|Kopf|Kopf|Kopf"});
        s.lines.append(QString::fromUtf8(c.row).split(u'|'));
        s.options.canCreateKS = c.createKeySystems;
        const QByteArray before = dbFileBytes();
        ASSERT_TRUE(runImport(s, true, true).ok()) << lastMessage().toStdString();
        EXPECT_EQ(dbFileBytes(), before) << "the check writes nothing";
        ASSERT_TRUE(runImport(s, false, true).ok()) << lastMessage().toStdString();
        c.expect();
    }
}

// A row is checked whole before anything of it is written: a row whose record of one class the
// user may not make writes neither the new key system nor the new building it names too, and
// the refusal names every record it would make.
TEST_F(ImportRun, ARefusedRowWritesNothingAndNamesEveryRecordItWouldMake) {
    userAuth().setAll(UaNo);
    userAuth().Rights[UserCanEditDoors] = UaYesAll;
    TImportSetup s = tableSetup(rcDoor, "135;136;317", {"Tür|Gebäude|Schließanlage", "T9|Neubau|Anlage Ost"});
    s.options.canCreateKS = true;
    s.options.canCreateHouses = true;
    const auto names = shellGlobals().keySystemNames;
    const QByteArray before = dbFileBytes();
    for (const bool check : {true, false}) {
        const TImportRunResult r = runImport(s, check, true);
        ASSERT_EQ(r.failures.size(), 1u) << check;
        EXPECT_EQ(r.failures.front().text,
                  ImportUnit::GetText(78).arg(classWord(rcBuilding, false).Text, QStringLiteral("Neubau"),
                                              importRightCaption(rcBuilding)) +
                      u'\r' +
                      ImportUnit::GetText(78).arg(classWord(rcKeySystem, false).Text,
                                                  QStringLiteral("Anlage Ost"),
                                                  importRightCaption(rcKeySystem)));
        EXPECT_EQ(dbFileBytes(), before) << check;
        loadKeySystemNames();
        EXPECT_TRUE(shellGlobals().keySystemNames == names) << "no key-system name is written";
    }
    // A record the columns name and one the row must find are named together.
    TImportSetup cyl = tableSetup(rcDoor, "135;136;601", {"Tür|Gebäude|Zylinder", "T11|Neubau|Z99"});
    cyl.options.canCreateHouses = true;
    const TImportRunResult both = runImport(cyl, true, true);
    ASSERT_EQ(both.failures.size(), 1u);
    EXPECT_EQ(both.failures.front().text,
              ImportUnit::GetText(78).arg(classWord(rcBuilding, false).Text, QStringLiteral("Neubau"),
                                          importRightCaption(rcBuilding)) +
                  u'\r' +
                  ImportUnit::GetText(78).arg(classWord(rcCylinder, false).Text, QStringLiteral("Z99"),
                                              importRightCaption(rcCylinder)));
    // The key system the row makes is named only once the row's other checks passed: a row
    // whose cylinder may not be made leaves no name behind.
    userAuth().setAll(UaYesAll);
    TImportSetup c = tableSetup(rcDoor, "135;317;601", {"Tür|Schließanlage|Zylinder", "T10|Anlage Ost|Z77"});
    c.options.canCreateKS = true;
    c.options.canCreateCyls = false;
    const TImportRunResult r = runImport(c, false, true);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures.front().text, ImportUnit::GetTextFmt(23, classWord(rcCylinder, false).Text));
    EXPECT_EQ(dbFileBytes(), before);
    loadKeySystemNames();
    EXPECT_TRUE(shellGlobals().keySystemNames == names);
}

// Handover rows: a date the calendar has (a month of a year too) is booked; a day its month
// does not have, or no date, fails the row in the check, which names it and shows it not as in
// order, and stops the import there, which keeps and names what it booked before. A key the
// import makes is named by the check and holds the pieces it hands out.
TEST_F(ImportRun, HandoverRowsTheirDatesWhereARunStopsAndTheKeysItMakes) {
    struct Case {
        const char* what;
        std::vector<const char*> rows; // person|key|date|count
        int32_t faultyRow;             // 0: none
        int32_t booked;                // journal lines of 2024 the import adds
        QStringList newKeys;           // named by the check
        std::vector<std::tuple<const char*, const char*, const char*>> made; // key, total, cnt
    };
    const Case cases[] = {
        {"29 February of a leap year", {"Meier|K1|29.02.2024|"}, 0, 1, {}, {}},
        {"29 February of another year", {"Meier|K1|29.02.2023|"}, 2, 0, {}, {}},
        {"31 April", {"Meier|K1|31.04.2024|"}, 2, 0, {}, {}},
        {"31 February", {"Meier|K1|31.02.2024|"}, 2, 0, {}, {}},
        {"a month of a year", {"Meier|K1|04.2024|"}, 0, 1, {}, {}},
        {"day and month out of range", {"Meier|K1|32.13.2024|"}, 2, 0, {}, {}},
        {"a word", {"Meier|K1|gestern|"}, 2, 0, {}, {}},
        {"stopped by the second row",
         {"Meier|K1|12.03.2024|", "Huber|K1|29.02.2025|", "Meier|K1|13.03.2024|"},
         3,
         1,
         {},
         {}},
        {"a key made for one piece", {"Huber|999|02.04.2024|"}, 0, 1, {QStringLiteral("999")}, {{"999", "1", "0"}}},
        {"a key made for three pieces", {"Huber|998|02.04.2024|3"}, 0, 1, {QStringLiteral("998")}, {{"998", "3", "0"}}},
        {"a key made once, issued twice",
         {"Huber|997|02.04.2024|", "Meier|997|03.04.2024|"},
         0,
         2,
         {QStringLiteral("997")},
         {{"997", "2", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportSetup s = tableSetup(rcHandover, "195;191;188;184", {"Person|Schlüssel|Datum|Anzahl"});
        for (const char* row : c.rows) s.lines.append(QString::fromUtf8(row).split(u'|'));
        const auto before = shown.requests.size();
        const TImportRunResult check = runImport(s, true, false);
        EXPECT_EQ(check.ok(), c.faultyRow == 0) << lastMessage().toStdString();
        EXPECT_EQ(check.newKeys, c.newKeys);
        if (!c.newKeys.isEmpty()) {
            EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(62, c.newKeys.join(QStringLiteral(", "))));
        }
        if (c.faultyRow != 0) {
            ASSERT_EQ(check.failures.size(), 1u);
            EXPECT_EQ(check.failures[0].row, c.faultyRow);
            ASSERT_GT(shown.requests.size(), before);
            EXPECT_TRUE(shown.requests[before].message.startsWith(
                ImportUnit::GetTextFmt(22, QString::number(c.faultyRow)) + u'\r' + ImportUnit::GetText(10)))
                << shown.requests[before].message.toStdString();
            EXPECT_EQ(check.used[static_cast<size_t>(c.faultyRow)], (std::vector<uint8_t>{0, 0, 0, 0}))
                << "a faulty row is never shown as in order";
        }
        const size_t journalBefore = journalOf(2024).size();
        const TImportRunResult r = runImport(s, false, false);
        EXPECT_EQ(r.ok(), c.faultyRow == 0);
        EXPECT_EQ(static_cast<int32_t>(journalOf(2024).size() - journalBefore), c.booked);
        if (c.faultyRow != 0) {
            EXPECT_EQ(r.stoppedAt, c.faultyRow);
            EXPECT_EQ(lastMessage(), importStopReport(r));
            EXPECT_TRUE(lastMessage().contains(ImportUnit::GetTextFmt(57, QString::number(c.faultyRow))));
        }
        auto fresh = reopen();
        for (const auto& [name, total, cnt] : c.made) {
            const int64_t k = findByName(rcKey, QString::fromUtf8(name));
            ASSERT_GT(k, 0);
            EXPECT_EQ(fresh->getItemField(k, "total"), total);
            EXPECT_EQ(fresh->getItemField(k, "cnt"), cnt);
        }
    }
    // A row of several handovers stopped at its second: the first stays booked, and is named so.
    TImportSetup repeated = tableSetup(rcHandover, "195;2147483647;191;188",
                                       {"Person|Schlüssel|Datum|Schlüssel|Datum", "Meier|K1|05.05.2024|K1|31.02.2024"});
    const size_t journalBefore = journalOf(2024).size();
    const TImportRunResult r = runImport(repeated, false, false);
    EXPECT_EQ(r.stoppedAt, 2);
    EXPECT_TRUE(r.stoppedRowPartly);
    EXPECT_EQ(journalOf(2024).size(), journalBefore + 1);
    EXPECT_TRUE(lastMessage().contains(ImportUnit::GetText(64))) << lastMessage().toStdString();
}

// A handover row without a date fails the check, which counts it and shows it not as in order;
// with the stand-in date it passes and shows its cells as taken.
TEST_F(ImportRun, AHandoverRowWithoutADateIsNotShownAsInOrder) {
    TImportSetup s = tableSetup(rcHandover, "195;191;188", {"Person|Schlüssel|Datum", "Meier|K1|"});
    const TImportRunResult check = runImport(s, true, false);
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(check.rowsWithoutDate, 1);
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(29, QStringLiteral("1")) + u'\r' +
                                 ImportUnit::GetTextFmt(89, QStringLiteral("2")) + u'\r' + ImportUnit::GetText(90));
    EXPECT_EQ(check.used[2], (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rowsNotTaken(check), std::vector<int32_t>{2}) << "shown as not taken";
    s.options.fictitiousDate = true;
    const TImportRunResult standIn = runImport(s, true, false);
    EXPECT_TRUE(standIn.ok()) << lastMessage().toStdString();
    EXPECT_EQ(standIn.used[2], (std::vector<uint8_t>{1, 1, 1}));
}

// A users import copies its templates' rights; it may not leave the right to edit users
// without a holder. Refused, it writes nothing; taken, it names the users it found that log in
// without a password.
TEST_F(ImportRun, AUsersImportKeepsAHolderOfTheUsersRightAndNamesUsersWithoutPassword) {
    TUserAuthsArray all, none;
    all.fill(UaYesAll);
    none.fill(UaNo);
    const auto user = [&](const char* name, const TUserAuthsArray& rights, bool password) {
        const int64_t id = item(rcUser, {{"n", name}});
        db().setItemField(id, "rg", rightsToString(id, rights));
        if (password) {
            db().setItemField(id, "pw", "salt");
            db().setItemField(id, "pw2", "hash");
        }
        db().releaseCurrentItem();
        return id;
    };
    const int64_t admin = user("Admin", all, true);
    (void)user("Gast", none, false);
    (void)user("Zweit", none, true);
    // Made on the card with empty boxes: the hash of the empty password.
    const int64_t empty = user("Leer", none, false);
    ASSERT_TRUE(setUserPassword(db(), empty, QString()));
    db().releaseCurrentItem();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString refusal = FrameUsersUnit::GetTextFmt(13, QStringLiteral("Admin")) + QStringLiteral("\r\r") +
                            ImportUnit::GetText(66);

    // The last holder given a template without the right: the check fails, the import is
    // refused whole, the row before it (Gast) included. The row that takes it is named, and no
    // row is shown as taken.
    const TImportSetup strip = tableSetup(rcUser, "101;105", {"Benutzer|Vorlage", "Gast|Gast", "Admin|Gast"});
    const auto shownBefore = shown.requests.size();
    const TImportRunResult check = runImport(strip, true, false);
    EXPECT_EQ(check.status, TImportStatus::Failed);
    ASSERT_EQ(check.failures.size(), 1u);
    EXPECT_EQ(check.failures[0].row, 3);
    EXPECT_EQ(check.failures[0].text, ImportUnit::GetTextFmt(77, QStringLiteral("Admin")));
    EXPECT_EQ(check.used[2], (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(check.used[3], (std::vector<uint8_t>{0, 0})) << "the refused row is not shown as taken";
    EXPECT_EQ(rowsNotTaken(check), (std::vector<int32_t>{3}));
    ASSERT_EQ(shown.requests.size(), shownBefore + 2);
    EXPECT_EQ(shown.requests[shownBefore].message, refusal);
    EXPECT_EQ(lastMessage(),
              ImportUnit::GetText(53) + QStringLiteral("\r\r") + importRowsReport(check.failures, true));
    // The access queue and the lock list's stamp are the workstations' run files.
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const FolderDigest before = folderDigest(dir.path(), runFiles);
    const TImportRunResult refused = runImport(strip, false, false);
    EXPECT_EQ(refused.status, TImportStatus::Denied);
    EXPECT_EQ(lastMessage(), refusal);
    EXPECT_TRUE(refused.usersWithoutPassword.isEmpty());
    const FolderDigest after = folderDigest(dir.path(), runFiles);
    EXPECT_TRUE(after == before) << folderDigestDifference(before, after).toStdString();
    EXPECT_TRUE(isLastHolderOfRight(admin, UserCanEditUsers)) << "nor in memory";
    // A template whose right an earlier row of the run took gives it no more.
    const TImportSetup late =
        tableSetup(rcUser, "101;105", {"Benutzer|Vorlage", "Admin|Gast", "Zweit|Admin"});
    EXPECT_EQ(runImport(late, false, true).status, TImportStatus::Denied);
    EXPECT_TRUE(isLastHolderOfRight(admin, UserCanEditUsers));

    // Another user takes the right in the same run: the run is taken, and names the users it
    // found without a password.
    const TImportRunResult r = runImport(
        tableSetup(rcUser, "101;105", {"Benutzer|Vorlage", "Zweit|Admin", "Admin|Gast", "Gast|Gast", "Leer|"}), false,
        false);
    ASSERT_TRUE(r.ok()) << lastMessage().toStdString();
    EXPECT_EQ(r.usersWithoutPassword, (QStringList{QStringLiteral("Gast"), QStringLiteral("Leer")}));
    EXPECT_EQ(r.usersUpdated, 4);
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(72, QStringLiteral("4")) + QStringLiteral("\r\r") +
                                 ImportUnit::GetTextFmt(67, QStringLiteral("Gast, Leer")));
    EXPECT_EQ(usersWithRight(UserCanEditUsers), QStringLiteral("Zweit"));
    EXPECT_EQ(reopen()->getItemField(admin, "rg"), db().getItemField(findByName(rcUser, QStringLiteral("Gast")), "rg"));
}

// Two holders of the right to edit users, both given a template without it: the refusal names
// them as the last ones, not one of them as "the last user", and each row that takes it.
TEST_F(ImportRun, AUsersImportThatTakesTheRightFromEveryHolderNamesThemAll) {
    TUserAuthsArray all, none;
    all.fill(UaYesAll);
    none.fill(UaNo);
    for (const auto& [name, rights] : {std::pair{"Admin", all}, {"Zweit", all}, {"Gast", none}}) {
        const int64_t id = item(rcUser, {{"n", name}});
        db().setItemField(id, "rg", rightsToString(id, rights));
        db().releaseCurrentItem();
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const TImportSetup strip =
        tableSetup(rcUser, "101;105", {"Benutzer|Vorlage", "Admin|Gast", "Gast|Gast", "Zweit|Gast"});
    const QString refusal = ImportUnit::GetTextFmt(75, QStringLiteral("\"Admin\", \"Zweit\"")) +
                            QStringLiteral("\r\r") + ImportUnit::GetText(76);
    for (const bool checkOnly : {true, false}) {
        SCOPED_TRACE(checkOnly ? "check" : "import");
        const auto before = shown.requests.size();
        const TImportRunResult r = runImport(strip, checkOnly, false);
        EXPECT_EQ(r.status, checkOnly ? TImportStatus::Failed : TImportStatus::Denied);
        ASSERT_GT(shown.requests.size(), before);
        EXPECT_EQ(shown.requests[before].message, refusal);
        EXPECT_FALSE(
            shown.requests[before].message.contains(FrameUsersUnit::GetTextFmt(13, QString()).left(12)));
        ASSERT_EQ(r.failures.size(), 2u);
        EXPECT_EQ(r.failures[0].row, 2);
        EXPECT_EQ(r.failures[0].text, ImportUnit::GetTextFmt(77, QStringLiteral("Admin")));
        EXPECT_EQ(r.failures[1].row, 4);
        EXPECT_EQ(r.failures[1].text, ImportUnit::GetTextFmt(77, QStringLiteral("Zweit")));
        for (int32_t row = 2; row <= 4; ++row)
            EXPECT_EQ(r.used[static_cast<size_t>(row)], (std::vector<uint8_t>{0, 0}));
    }
    EXPECT_EQ(usersWithRight(UserCanEditUsers), QStringLiteral("Admin\rZweit"));
}

// A users import makes no user: the check names each row whose user (or template) does not
// exist as refused and shows it not taken; the import goes past those rows, updates the users
// that exist and says what it did. Rows that change nothing leave every file as it was.
TEST_F(ImportRun, AUsersImportRefusesRowsOfUsersThatDoNotExistAndSaysWhatItDid) {
    TUserAuthsArray all, none;
    all.fill(UaYesAll);
    none.fill(UaNo);
    int64_t anna = 0, clerk = 0;
    for (const auto& [name, rights, id] : {std::tuple{"Anna", all, &anna}, {"Clerk", none, &clerk}}) {
        *id = item(rcUser, {{"n", name}});
        db().setItemField(*id, "rg", rightsToString(*id, rights));
        ASSERT_TRUE(setUserPassword(db(), *id, QStringLiteral("geheim")));
        db().releaseCurrentItem();
    }
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QString notThere = QStringLiteral("Den Benutzer \"%1\" gibt es nicht; Benutzer werden auf der "
                                            "Karteikarte Benutzer angelegt.");
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        std::vector<TImportRowFailure> refused;
        int32_t updated;
    };
    const std::vector<Case> cases = {
        {"no user exists",
         {"Bob|Clerk", "Göran Ørsted|Clerk", "Carla|Anna"},
         {{2, notThere.arg(QStringLiteral("Bob"))},
          {3, notThere.arg(QStringLiteral("Göran Ørsted"))},
          {4, notThere.arg(QStringLiteral("Carla"))}},
         0},
        {"one of two exists", {"Clerk|Anna", "Bob|Anna"}, {{3, notThere.arg(QStringLiteral("Bob"))}}, 1},
        {"the template does not exist",
         {"Clerk|Niemand"},
         {{2, QStringLiteral("Den Vorlage-Benutzer \"Niemand\" gibt es nicht.")}},
         0},
    };
    // The access queue and the lock list's stamp are the workstations' run files; the list of
    // reservations is made (empty) by the first whole-database reservation and must stay empty.
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    {
        TItemReservation first = db().reserveAll();
        ASSERT_TRUE(first);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().setItemField(clerk, "rg", rightsToString(clerk, none));
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        TImportSetup s = tableSetup(rcUser, "101;105", {"Benutzer|Vorlage"});
        for (const char* row : c.rows) s.lines.append(QString::fromUtf8(row).split(u'|'));
        const int32_t users = countActive(rcUser);
        std::vector<int32_t> refusedRows;
        for (const TImportRowFailure& f : c.refused) refusedRows.push_back(f.row);
        const FolderDigest before = folderDigest(dir.path(), runFiles);

        const TImportRunResult check = runImport(s, true, false);
        EXPECT_TRUE(check.ok()) << "the refused rows do not stop the import";
        ASSERT_EQ(check.refusedRows.size(), c.refused.size());
        for (size_t i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(check.refusedRows[i].row, c.refused[i].row);
            EXPECT_EQ(check.refusedRows[i].text, c.refused[i].text);
        }
        for (int32_t row = 2; row <= s.lastRow(); ++row) {
            const bool refused = std::find(refusedRows.begin(), refusedRows.end(), row) != refusedRows.end();
            EXPECT_EQ(check.used[static_cast<size_t>(row)], (std::vector<uint8_t>(2, refused ? 0 : 1)))
                << row;
        }
        EXPECT_EQ(rowsNotTaken(check), refusedRows);
        EXPECT_EQ(lastMessage(), ImportUnit::GetText(70) + u'\r' + importRowsReport(c.refused, true));
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("Fehler in Zeile %1: ").arg(c.refused.front().row) +
                                           c.refused.front().text))
            << lastMessage().toStdString();
        const FolderDigest checked = folderDigest(dir.path(), runFiles);
        EXPECT_TRUE(checked == before) << folderDigestDifference(before, checked).toStdString();

        const TImportRunResult r = runImport(s, false, false);
        EXPECT_TRUE(r.ok()) << lastMessage().toStdString();
        EXPECT_EQ(r.usersUpdated, c.updated);
        EXPECT_EQ(r.rowsWritten, c.updated);
        EXPECT_EQ(r.refusedRows.size(), c.refused.size());
        EXPECT_EQ(lastMessage(), usersImportReport(r));
        EXPECT_TRUE(
            lastMessage().startsWith(c.updated == 0 ? ImportUnit::GetText(74) : ImportUnit::GetText(73)))
            << lastMessage().toStdString();
        EXPECT_TRUE(
            lastMessage().contains(ImportUnit::GetText(71) + u'\r' + importRowsReport(c.refused, true)));
        EXPECT_EQ(countActive(rcUser), users) << "no user is made";
        auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(clerk, "rg") == db().getItemField(anna, "rg"), c.updated == 1);
        if (c.updated == 0) {
            const FolderDigest after = folderDigest(dir.path(), runFiles);
            EXPECT_TRUE(after == before) << folderDigestDifference(before, after).toStdString();
        }
    }
}

} // namespace
} // namespace clavora::test
