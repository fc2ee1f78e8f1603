// The analysis lists built as output tables from records made in a temporary database: the
// keys-and-holders list (filters, views, cell kinds, cabinet stock rows), the detailed change
// log (a month replayed from a snapshot and its journal, never written back) and the relations
// list (combinations, leaders, duplicates, block sorting).
#include "admin/ChangeLogUnit.h"
#include "cards/AuthorisationsModelUnit.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingFileManager.h"
#include "admin/AnalysisListFrameUnit.h"
#include "admin/ChangeLogFormUnit.h"
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/KeysHoldersListUnit.h"
#include "admin/RelationsFormUnit.h"
#include "admin/RelationsListUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/DomainFixture.h"
#include "domain/ListFieldsUnit.h"
#include "import/ImportFixture.h"
#include "domain/UnitCV100Vocabulary.h"
#include "output/TableUnit.h"
#include "output/ZipArchiveUnit.h"
#include "output/ExcelUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "platform/Win1252.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "domain/UserAuthUnit.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimeZone>

namespace clavora::test {
namespace {

// Each fixture test makes its records in the temporary database with person, item and link and
// writes the holder lines itself through holding. It then calls the list builder or frame under
// test and compares the resulting table by column or rowTexts. The field definitions loaded in
// SetUp are shared by the whole program, so they are put back before the base fixture closes.
// ChangeLogTest adds a journal and a snapshot file to this, and RelationsTest a small net of
// doors, keys, holders and a cylinder. Rules that need no record, such as month arithmetic, are
// tested without the fixture.
class AnalysisListsTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        // A failed ASSERT inside a helper only leaves that helper. The wrapper carries the failure
        // on, so SetUp stops too and no test body runs without its field definitions.
        ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so that the next test starts without these
        // definitions.
        resetFieldDefinitions();
        DomainFixture::TearDown();
    }
    int64_t person(const char* name, const char* dept = "") {
        return item(rcPerson, {{"n", name}, {"Abt", dept}});
    }
    // Holder lines of a key: letter, holder ID, "=" quantity | date | deadline | remark | document |
    // copy identifier | protocol | time | cabinet.
    static QByteArray holding(char type, int64_t holder, const QByteArray& rest) {
        // The entry starts with the letter and the holder ID, so holding('E', 5, "1") gives
        // "E5=1". Callers join several entries of one key with ';'. Trailing parts may be left
        // off, but a copy identifier needs all five bars before it.
        return type + QByteArray::number(static_cast<qlonglong>(holder)) + '=' + rest;
    }
    // Skips the heading rows. With one heading row, entry 0 of the result is therefore table row
    // 1, which matters when a column check is read beside an item(n) check.
    static QStringList column(const TTable& t, int32_t c) {
        QStringList out;
        for (int32_t r = t.fixedRows; r < t.Count(); ++r) out << QString::fromUtf8(t.item(r)->getCellText(c));
        return out;
    }
    // Takes the absolute row number, headings included, so row 0 gives the captions.
    static QStringList rowTexts(const TTable& t, int32_t r) {
        QStringList out;
        const TTableRow* row = t.item(r);
        for (int32_t c = 0; c < row->Count(); ++c) out << QString::fromUtf8(row->getCellText(c));
        return out;
    }
};

// ----- keys and holders ---------------------------------------------------------------------------

TEST(KeysHoldersCopyId, CanonicalIntegers) {
    // A text counts as a number only if writing the number out again gives the same text. "012",
    // "-0" and "+3" would come back changed, and the value of twenty nines does not fit into 64
    // bits.
    const std::pair<const char*, bool> cases[] = {
        {"12", true},  {"-5", true},   {"0", true},          {"012", false},
        {"-", false},  {"12a", false}, {"", false},          {"-0", false},
        {"+3", false}, {" 3", false},  {"1234567890", true}, {"99999999999999999999", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isCanonicalInteger(QString::fromLatin1(text)), expected) << text;
}

TEST_F(AnalysisListsTest, KeysAndHoldersRowsFiltersAndCells) {
    const int64_t anna = person("Anna", "IT");
    const int64_t bert = person("Bert", "Lager");
    const int64_t key = item(rcKey, {{"n", "K1"}, {"cnt", "3"}, {"total", "7"}, {"ks", "2"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    // Anna holds 2 copies with the identifier 12. Bert holds one copy whose date is written
    // without leading zeros and has lost another with the identifier -5. The G entry has holder 0,
    // a damaged copy that belongs to nobody.
    db().setItemField(key, "own",
                      holding('E', anna, "2|2025-03-04||rem||12") + ';' +
                          holding('E', bert, "1|2025-3-4||||012") + ';' + holding('F', bert, "1|||||-5") +
                          ';' + holding('G', 0, "1|||||A12"));
    db().setItemField(bunch, "own", holding('E', bert, "1"));
    db().releaseCurrentItem();

    TTable all;
    // An empty filter lists everything: one heading, four entries of the key and one of the bunch
    // make the 6 rows expected below.
    buildKeysAndHoldersTable(all, {});
    // A key's holdings come in date order (lost and damaged ones here without date).
    ASSERT_EQ(all.Count(), 6);
    EXPECT_EQ(all.item(0)->rowKind, rkHeader);
    // The row numbers used further down rest on this order: row 1 is the lost copy, row 2 the
    // damaged one, rows 3 and 4 the issues to Anna and Bert, row 5 the bunch.
    EXPECT_EQ(column(all, khHolder), (QStringList{"Bert", "", "Anna", "Bert", "Bert"}));
    EXPECT_EQ(column(all, khAction), (QStringList{"Verlust", "Defekt", "Ausgabe", "Ausgabe", "Ausgabe"}));
    // The bunch follows the key.
    EXPECT_EQ(all.item(5)->sortId1, bunch);
    // sortId1 names the key or bunch of a row and sortId2 its holder, so a row can be traced back
    // to its records without reading its texts.
    EXPECT_EQ(all.item(3)->sortId2, anna);
    // Copy identifiers: canonical integers become numbers, others stay text.
    EXPECT_EQ(all.item(1)->getCell(khCopyId)->value, -5);
    EXPECT_EQ(all.item(1)->getCell(khCopyId)->kind, ckInt32);
    EXPECT_EQ(all.item(2)->getCellText(khCopyId), "A12");
    EXPECT_EQ(all.item(3)->getCell(khCopyId)->kind, ckInt32);
    EXPECT_EQ(all.item(4)->getCell(khCopyId)->kind, ckText);
    EXPECT_EQ(all.item(4)->getCellText(khCopyId), "012");
    // A date of exactly ten characters becomes a date cell; others leave it empty.
    EXPECT_EQ(all.item(3)->getCell(khDate)->kind, ckDate);
    // Bert's "2025-3-4" names the same day as Anna's date but has eight characters, so his cell
    // stays empty.
    EXPECT_TRUE(all.item(4)->getCellText(khDate).isEmpty());
    // Stock and total come from the key's own "cnt" and "total", the quantity from the holder
    // entry. The three different values 3, 7 and 2 would show a mix-up.
    EXPECT_EQ(all.item(3)->getCell(khStock)->value, 3);
    EXPECT_EQ(all.item(3)->getCell(khTotal)->value, 7);
    EXPECT_EQ(all.item(3)->getCell(khQuantity)->value, 2);
    EXPECT_EQ(all.item(3)->getCellText(khDepartment), "IT");
    EXPECT_EQ(all.item(3)->getCellText(khRemark), "rem");

    struct Case {
        const char* name;
        TKeysHoldersFilter filter;
        QStringList holders;
    };
    TKeysHoldersFilter lager;
    lager.departmentFiltered = true;
    lager.department = QStringLiteral("Lager");
    // Copied from the filter above so that departmentFiltered stays set; the department name alone
    // differs.
    TKeysHoldersFilter it = lager;
    it.department = QStringLiteral("IT");
    TKeysHoldersFilter noDefects;
    noDefects.withLostAndDamaged = false;
    TKeysHoldersFilter otherSystem;
    otherSystem.keySystem = 3;
    TKeysHoldersFilter system2;
    system2.keySystem = 2;
    TKeysHoldersFilter noSystem;
    // 0 is a real choice and means records without a key system. It therefore differs from the
    // default, which lists the key with system 2 as well as the bunch.
    noSystem.keySystem = 0;
    const Case cases[] = {
        // A damaged copy passes every department; a lost one only its holder's.
        {"department Lager", lager, {"Bert", "", "Bert", "Bert"}},
        {"department IT", it, {"", "Anna"}},
        {"without lost and damaged", noDefects, {"Anna", "Bert", "Bert"}},
        {"other key system", otherSystem, {}},
        {"key system 2", system2, {"Bert", "", "Anna", "Bert"}},
        {"keys without a key system: the bunch", noSystem, {"Bert"}},
    };
    // A new table for each case, so no rows of the case before can count. The keySystem cases show
    // that the bunch, which has no "ks", drops out as soon as a system is asked for.
    for (const Case& c : cases) {
        TTable t;
        buildKeysAndHoldersTable(t, c.filter);
        EXPECT_EQ(column(t, khHolder), c.holders) << c.name;
    }
}

// Five keys cover the ways a stock row can come about: one cabinet, two cabinets, a stock of 0, a
// count kept on the link, and a key that hangs in the other cabinet and must not appear at all.
TEST_F(AnalysisListsTest, KeysAndHoldersCabinetStockRowsAndHookOrder) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t other = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t anna = person("Anna");
    const int64_t onlyHere = item(rcKey, {{"n", "K-one"}, {"cnt", "4"}});
    const int64_t twoCabinets = item(rcKey, {{"n", "K-two"}, {"cnt", "5"}});
    const int64_t zero = item(rcKey, {{"n", "K-zero"}, {"cnt", "0"}});
    const int64_t counted = item(rcKey, {{"n", "K-ct"}, {"cnt", "9"}});
    const int64_t elsewhere = item(rcKey, {{"n", "K-else"}, {"cnt", "1"}});
    for (const int64_t k : {onlyHere, twoCabinets, zero, counted}) link(k, cab);
    link(twoCabinets, other);
    link(elsewhere, other);
    // The key's own "cnt" is 9 and the link's "ct" is 2. The stock row below shows 2, so the
    // link's count wins even for a key with a single cabinet.
    ASSERT_TRUE(db().setLinkSetting(counted, cab, "ct", "2"));
    ASSERT_TRUE(db().setLinkSetting(onlyHere, cab, "po", "B2"));
    ASSERT_TRUE(db().setLinkSetting(counted, cab, "po", "A1"));
    db().setItemField(onlyHere, "own", holding('E', anna, "1"));
    db().releaseCurrentItem();

    TKeysHoldersFilter f;
    f.cabinet = cab;
    f.cabinetStockLines = true;
    TTable t;
    buildKeysAndHoldersTable(t, f);
    // Stock rows: "cnt" of a key with this one cabinet, the link's "ct" otherwise; none for a
    // count of 0 or an empty "ct" with two cabinets.
    EXPECT_EQ(column(t, khKey), (QStringList{"K-one", "K-one", "K-ct"}));
    // K-one gives its stock row with 4 and then Anna's issue with 1. K-two has 5 in all but no
    // "ct" on either link, so nothing tells how many hang here and it gets no row. The rows still
    // follow the order in which the keys were made, since K-ct would come first by name.
    EXPECT_EQ(column(t, khQuantity), (QStringList{"4", "1", "2"}));
    EXPECT_EQ(column(t, khAction), (QStringList{"-", "Ausgabe", "-"}));
    EXPECT_EQ(column(t, khCabinet), (QStringList{"Schrank A", "Schrank A", "Schrank A"}));

    // Key view with a cabinet: ordered by hook, no group marks.
    arrangeKeysAndHoldersTable(t, false, true);
    // K-ct hangs on A1 and so moves ahead of the two rows of K-one on B2.
    EXPECT_EQ(column(t, khHook), (QStringList{"A1", "B2", "B2"}));
    // Row 3 repeats the key of row 2. The plain key view would hide the repeated name, but in hook
    // order it stays visible.
    EXPECT_FALSE(t.item(3)->getCell(0)->hideInGrid);
}

TEST_F(AnalysisListsTest, KeysAndHoldersViewsGroupAndReorder) {
    const int64_t zora = person("Zora", "Z");
    const int64_t anna = person("Anna", "A");
    const int64_t k1 = item(rcKey, {{"n", "K1"}});
    const int64_t k2 = item(rcKey, {{"n", "K2"}});
    // Zora is entered before Anna, and neither entry has a date. The key view may keep this order,
    // while the holder view has to sort by name to pass.
    db().setItemField(k1, "own", holding('E', zora, "1") + ';' + holding('E', anna, "1"));
    db().setItemField(k2, "own", holding('E', zora, "1"));
    db().releaseCurrentItem();

    std::unique_ptr<TTable> keys = makeKeysAndHoldersTable({}, false);
    EXPECT_EQ(column(*keys, khKey), (QStringList{"K1", "K1", "K2"}));
    EXPECT_TRUE(keys->item(1)->getCell(0)->bold);
    // hideInGrid is a mark on the cell and leaves its text in place: the column check above still
    // reads "K1" from this row. The first row of the group is bold instead.
    EXPECT_TRUE(keys->item(2)->getCell(0)->hideInGrid);
    EXPECT_TRUE(keys->item(2)->getCell(khKeySystem)->hideInGrid);
    EXPECT_FALSE(keys->item(3)->getCell(0)->hideInGrid);

    // The holder view moves the columns, so the kh constants no longer fit its cells. That is why
    // the checks below use plain numbers: 0 holder, 1 department, 4 key.
    std::unique_ptr<TTable> holders = makeKeysAndHoldersTable({}, true);
    EXPECT_EQ(rowTexts(*holders, 0).mid(0, 5),
              (QStringList{wordHolder().Text, UnitCV100::GetText(62), UnitCV100::GetText(61),
                           QStringLiteral("Ausgabedatum"), classWord(rcKey, false).Text}));
    EXPECT_EQ(column(*holders, 0), (QStringList{"Anna", "Zora", "Zora"}));
    EXPECT_EQ(column(*holders, 4), (QStringList{"K1", "K1", "K2"}));
    EXPECT_EQ(column(*holders, 1), (QStringList{"A", "Z", "Z"}));
    EXPECT_TRUE(holders->item(3)->getCell(0)->hideInGrid);
    EXPECT_TRUE(holders->item(3)->getCell(1)->hideInGrid);
    // Row 3 is Zora's second key. The record IDs have moved with the row, so sortId1 still names
    // the key although the holder now stands in front.
    EXPECT_EQ(holders->item(3)->sortId1, k2);
}

// ----- detailed change log ------------------------------------------------------------------------

class ChangeLogTest : public AnalysisListsTest {
protected:
    // Moments are made in UTC here and turned back in UTC by journal(). A local zone on one side
    // would shift entries by hours and could push those near the month's end into another month.
    static platform::TDateTime at(int day, int hour) {
        return utcDateTimeValue(QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc()));
    }
    // The line of the record as the database holds it now, journaled at the moment.
    void journal(int64_t id, platform::TDateTime when, int64_t user) {
        // The journal takes the whole record line, not the single change. What changed comes out
        // only by comparing it with the state before, so a test must alter the record first and
        // journal it afterwards.
        const std::optional<QByteArray> line = db().getItemCommaText(id);
        ASSERT_TRUE(line.has_value());
        ASSERT_TRUE(log->addChangeAt(platform::fromDateTimeValue(when, Qt::UTC), id, user, *line));
    }
    QString snapshot() const { return log->snapshotPath("2025-03"); }

    // Builds March 2025 in a fixed order: base records, saved file, snapshot copy, then changes
    // with their journal entries. A change made before the copy would already be in the snapshot
    // and would not show up as a change.
    void makeMonth() {
        user = item(rcUser, {{"n", "Ute"}});
        other = item(rcUser, {{"n", "Otto"}});
        anna = person("Anna", "IT");
        key = item(rcKey, {{"n", "K1"}, {"rem", "alt"}, {"lnr", "7"}});
        // The snapshot is a copy of the file, so what is still in memory has to be written first.
        ASSERT_EQ(db().saveDB(), rOk);
        // QFile::copy makes no folders and fails when the target's folder is absent.
        QDir().mkpath(QFileInfo(snapshot()).path());
        ASSERT_TRUE(QFile::copy(db().fileName(), snapshot()));

        db().setItemField(anna, "Abt", "Lager"); // changed
        db().setItemField(anna, "Nr", "42");     // new
        db().releaseCurrentItem();
        journal(anna, at(3, 9), user);
        db().setItemField(anna, "pw", "x"); // hidden only
        db().setItemField(anna, "pw2", "y");
        db().setItemField(anna, "GUID", "{G}");
        db().releaseCurrentItem();
        journal(anna, at(4, 9), user);
        db().deleteItemField(key, "rem"); // removed
        db().setItemField(key, "own", holding('E', anna, "1"));
        db().releaseCurrentItem();
        // The link is a change of the key's record as well, and it is journaled together with the
        // removed remark and the new holder in one entry by Otto.
        link(key, anna);
        journal(key, at(5, 9), other);
        // This value reaches the journal only with the April entry. The live database thus holds
        // "8" while the March list must not show it, which proves that the list is not filled from
        // the current record.
        db().setItemField(key, "lnr", "8");
        db().releaseCurrentItem();
        // After the month's end: not listed.
        ASSERT_TRUE(log->addChangeAt(QDateTime(QDate(2025, 4, 1), QTime(0, 0, 1), QTimeZone::utc()), key,
                                     user, *db().getItemCommaText(key)));
        // The entries are brought to disk before a test loads the month.
        ASSERT_TRUE(log->flushAll(true, false));
    }

    // Made while the fixture is constructed, before SetUp runs. That works because dir belongs to
    // the base class, which is constructed before this member.
    std::unique_ptr<TTimebackLog> log = std::make_unique<TTimebackLog>(timeTravelFolderOf(dir.path() + u'/'));
    int64_t user = 0, other = 0, anna = 0, key = 0;
};

TEST(ChangeLogMonth, StepsOverTheYearAndEndsAtTheLastMillisecond) {
    const TChangeLogMonth jan{2025, 1};
    EXPECT_EQ(jan.stepped(-1), (TChangeLogMonth{2024, 12}));
    EXPECT_EQ((TChangeLogMonth{2024, 12}).stepped(1), jan);
    EXPECT_EQ((TChangeLogMonth{2025, 3}).caption(), QStringLiteral("Monat 3/2025"));
    // The end is the last moment that still belongs to the month: 29 February in the leap year
    // 2024, and ofMoment gives February again. An end at midnight of 1 March would fail both
    // checks.
    const QDateTime end = platform::fromDateTimeValue((TChangeLogMonth{2024, 2}).end(), Qt::UTC);
    EXPECT_EQ(end.date(), QDate(2024, 2, 29));
    EXPECT_EQ(TChangeLogMonth::ofMoment((TChangeLogMonth{2024, 2}).end()), (TChangeLogMonth{2024, 2}));
}

TEST_F(ChangeLogTest, ReplaysTheMonthWithoutWritingTheSnapshot) {
    ASSERT_NO_FATAL_FAILURE(makeMonth());
    // The bytes are read before the month is loaded and compared after the last table is built, so
    // neither the replay nor any of the views may touch the file.
    QFile before(snapshot());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray snapshotBytes = before.readAll();
    before.close();

    const TChangeLogLoad loaded = loadChangeMonth(log.get(), {2025, 3});
    ASSERT_TRUE(loaded.snapshotFound);
    // Two entries for Anna and one for the key. Anna's second one changes only hidden fields: it
    // counts here but gets no row, so the table has a heading and two rows.
    ASSERT_EQ(loaded.changes.size(), 3u); // the April line is left out

    std::unique_ptr<TTable> one = makeChangeLogTable(loaded.changes, {});
    // The entry of only hidden changes takes no row.
    ASSERT_EQ(one->Count(), 3);
    QStringList annaRow = rowTexts(*one, 1);
    EXPECT_EQ(annaRow.value(1), QStringLiteral("Ute"));
    EXPECT_EQ(annaRow.value(3), QStringLiteral("Anna"));
    EXPECT_TRUE(annaRow.contains(QStringLiteral("Lager")));
    EXPECT_TRUE(annaRow.contains(QStringLiteral("42")));
    // The entry with only hidden changes has a text too. It is the table that leaves it out, not
    // the loading.
    for (const TChangeEntry& e : loaded.changes) EXPECT_FALSE(e.text.isEmpty());
    const QStringList keyRow = rowTexts(*one, 2);
    EXPECT_EQ(keyRow.value(1), QStringLiteral("Otto"));
    EXPECT_TRUE(keyRow.contains(QStringLiteral("(entfernt)")));
    EXPECT_TRUE(keyRow.contains(QStringLiteral("Ausgabe/R\u00FCcknahme")));
    EXPECT_TRUE(keyRow.contains(QStringLiteral("Verkn\u00FCpfung ") + classWord(rcPerson, false).Text));
    EXPECT_FALSE(keyRow.contains(QStringLiteral("8")));
    // The heading row is searched too, since a hidden field could also give itself away by a
    // column of its own. Cells are compared as a whole, so an ordinary word that contains "ini"
    // does no harm.
    for (int32_t r = 0; r < one->Count(); ++r)
        for (const QString& cell : rowTexts(*one, r))
            for (const char* hidden : {"pw", "pw2", "GUID", "{G}", "ini"})
                EXPECT_NE(cell, QLatin1String(hidden));

    // Two lines: the previous value under "bisher", "(leer)" for a new field.
    TChangeLogView two;
    // Each of the two visible entries now takes two rows, which with the heading makes 5.
    two.twoLines = true;
    std::unique_ptr<TTable> pairs = makeChangeLogTable(loaded.changes, two);
    ASSERT_EQ(pairs->Count(), 5);
    const QStringList first = rowTexts(*pairs, 1);
    const QStringList previous = rowTexts(*pairs, 2);
    const qsizetype lager = first.indexOf(QStringLiteral("Lager"));
    // indexOf gives -1 when the value is not there, and the check stops the test then. Above 4,
    // the cell to the left, where "bisher" is expected, also lies beyond the record's name in
    // column 3.
    ASSERT_GT(lager, 4);
    EXPECT_EQ(previous.value(lager - 1), QStringLiteral("bisher"));
    EXPECT_EQ(previous.value(lager), QStringLiteral("IT"));
    EXPECT_EQ(previous.value(first.indexOf(QStringLiteral("42"))), QStringLiteral("(leer)"));
    // The second line leaves its first cell empty, so that the pair reads as one entry.
    EXPECT_TRUE(previous.value(0).isEmpty());

    // Filters narrow the list without reloading the month.
    TChangeLogView byOtto;
    // Otto made only the key's entry: heading plus one row. Anna's filter below likewise gives one
    // row from her two entries, as the hidden one stays out.
    byOtto.userFilter = other;
    EXPECT_EQ(makeChangeLogTable(loaded.changes, byOtto)->Count(), 2);
    TChangeLogView byAnna;
    byAnna.recordFilter = anna;
    EXPECT_EQ(column(*makeChangeLogTable(loaded.changes, byAnna), 3), (QStringList{"Anna"}));

    QFile after(snapshot());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), snapshotBytes);
}

// A user's rights are shown by the rights dialog's names and choices, not as their coded text.
TEST_F(ChangeLogTest, AUsersRightsAreShownByName) {
    // This test makes its own short month with the user as its one record, so exactly one change
    // is expected. Snapshot first and change afterwards, as in makeMonth.
    user = item(rcUser, {{"n", "Ute"}});
    ASSERT_EQ(db().saveDB(), rOk);
    QDir().mkpath(QFileInfo(snapshot()).path());
    ASSERT_TRUE(QFile::copy(db().fileName(), snapshot()));
    TUserAuthsArray rights;
    // Starting from "no" for every right gives the list a known state: two rights differ, and a
    // right left alone must still appear with its "no" choice.
    rights.fill(UaNo);
    rights[UserCanEditPersons] = UaYesAll;
    rights[UserCanEditKeys] = UaAssignedCabinet;
    const QByteArray coded = rightsToString(user, rights);
    db().setItemField(user, "rg", coded);
    db().releaseCurrentItem();
    journal(user, at(3, 9), user);
    ASSERT_TRUE(log->flushAll(true, false));

    const TChangeLogLoad loaded = loadChangeMonth(log.get(), {2025, 3});
    ASSERT_EQ(loaded.changes.size(), 1u);
    const QStringList row = rowTexts(*makeChangeLogTable(loaded.changes, {}), 1);
    // Stays empty when no cell begins with the first right's name; the check below then fails and
    // prints the empty text.
    QString shownRights;
    for (const QString& cell : row)
        if (cell.startsWith(QStringLiteral("Personen: "))) shownRights = cell;
    // The choices are read from the dialog's own texts, so a change of wording there does not
    // break the test. Persons have two choices, and entry 1 stands for UaYesAll; keys have three,
    // and entry 2 stands for UaAssignedCabinet.
    const QStringList two = AuthorisationsFormUnit::GetText(2).split(u';');
    const QStringList three = AuthorisationsFormUnit::GetText(1).split(u';');
    EXPECT_TRUE(shownRights.startsWith(QStringLiteral("Personen: ") + two.value(1).trimmed() +
                                       QStringLiteral("; ") + QStringLiteral("Schl\u00FCssel: ") +
                                       three.value(2).trimmed()))
        << shownRights.toStdString();
    EXPECT_TRUE(
        shownRights.contains(QStringLiteral("Listen drucken/exportieren: ") + two.value(0).trimmed()));
    EXPECT_FALSE(row.contains(QString::fromLatin1(coded)));
}

// The log names records as the file has them: it reloads the database when it fills its grid,
// but not more than once in ten seconds (a filter click does not read the file again).
TEST_F(AnalysisListsTest, TheChangeLogReloadsTheDatabaseAtMostEveryTenSeconds) {
    const int64_t anna = person("Anna");
    // The second database object reads the file, so Anna has to be in it before the rename.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // Time moves only through advanceMs, so the ten seconds pass without waiting. The clock is
    // declared before the scope that installs it and therefore outlives it.
    platform::ManualClock clock;
    const platform::ScopedClock scoped(clock);
    TChangeLogFrame frame;
    frame.fillGrid();
    // Plays another program: a database object of its own that locks the file, renames Anna and
    // saves. The access ticket lives until the lambda ends, so the lock covers the change and the
    // saving.
    const auto renameElsewhere = [this, anna](const char* name) {
        TMiniDB other;
        ASSERT_TRUE(other.openDB(db().folder(), db().title(), "Clavora"));
        const TAccessTicket access = other.lockAccess();
        ASSERT_TRUE(access);
        other.setItemField(anna, "n", name);
        other.releaseCurrentItem();
        ASSERT_TRUE(other.flushCacheAndSaveDB());
    };
    ASSERT_NO_FATAL_FAILURE(renameElsewhere("Anna B."));
    clock.advanceMs(5000);
    frame.fillGrid();
    EXPECT_EQ(db().getItemField(anna, "n"), "Anna") << "within ten seconds: no reload";
    // 11 seconds have now passed since the first fill but only 6 since the second. The reload that
    // follows shows that the time counts from the last reload and is not restarted by a fill that
    // skipped it.
    clock.advanceMs(6000);
    frame.fillGrid();
    EXPECT_EQ(db().getItemField(anna, "n"), "Anna B.");
}

TEST_F(ChangeLogTest, MonthWithoutSnapshotGivesNothing) {
    const TChangeLogLoad none = loadChangeMonth(log.get(), {2025, 2});
    EXPECT_FALSE(none.snapshotFound);
    EXPECT_TRUE(none.changes.empty());
    // A missing log is accepted and answered like a month without a snapshot.
    EXPECT_FALSE(loadChangeMonth(nullptr, {2025, 2}).snapshotFound);
    EXPECT_EQ(makeChangeLogTable(none.changes, {})->Count(), 1);
}

TEST_F(AnalysisListsTest, ChangeLogCaptionsOfKeys) {
    struct Case {
        const char* key;
        int cls;
        bool hidden;
        bool withValue;
        QString caption;
    };
    // Hidden keys are matched in more than one spelling of GUID. Deletions, issues and links are
    // told by their caption alone, without a value. A key that the field table does not know, such
    // as "zz", serves as its own caption.
    const Case cases[] = {
        {"pw", rcUser, true, false, {}},
        {"GUID", rcKey, true, false, {}},
        {"guid", rcKey, true, false, {}},
        {"ini", rcUser, true, false, {}},
        {"v", rcKey, false, false, QStringLiteral("Datensatz gel\u00F6scht")},
        {"own", rcKey, false, false, QStringLiteral("Ausgabe/R\u00FCcknahme")},
        {"l5", rcKey, false, false, QStringLiteral("Verkn\u00FCpfung ") + classWord(rcPerson, false).Text},
        {"l999", rcKey, false, false, QStringLiteral("Verkn\u00FCpfung ") + classWord(0, false).Text},
        {"Abt", rcPerson, false, true, QStringLiteral("Abteilung")},
        {"zz", rcPerson, false, true, QStringLiteral("zz")},
    };
    for (const Case& c : cases) {
        const TChangeCaption got = fieldCaptionOfKey(c.key, c.cls);
        EXPECT_EQ(got.hidden, c.hidden) << c.key;
        // A hidden key is not shown, so its caption and value flag carry no meaning and are not
        // compared.
        if (c.hidden) continue;
        EXPECT_EQ(got.withValue, c.withValue) << c.key;
        EXPECT_EQ(got.caption, c.caption) << c.key;
    }
}

// ----- relations ----------------------------------------------------------------------------------

class RelationsTest : public AnalysisListsTest {
protected:
    // One key opens two doors and has three holders, while the second key has neither. Only the
    // first door has a cylinder. Zora is made and entered first, so that a list in order of
    // creation fails the name order checks.
    void makeRecords() {
        zora = person("Zora");
        anna = person("Anna");
        bert = person("Bert");
        d1 = item(rcDoor, {{"n", "T1"}});
        d2 = item(rcDoor, {{"n", "T2"}});
        cyl = item(rcCylinder, {{"n", "Z1"}});
        link(d1, cyl);
        key = item(rcKey, {{"n", "K1"}});
        lone = item(rcKey, {{"n", "K0"}});
        link(key, d1);
        link(key, d2);
        db().setItemField(key, "own",
                          holding('E', zora, "1") + ';' + holding('E', anna, "1") + ';' +
                              holding('E', bert, "1"));
        db().releaseCurrentItem();
    }
    // Gives all four classes their default fields, of which just the name is ticked. Each class
    // thus adds one column unless a test changes its list.
    TRelationsChoice choice(int leader) const {
        TRelationsChoice c;
        c.leaderClass = leader;
        for (const int cls : {int(rcDoor), int(rcKey), int(rcPerson), int(rcCylinder)})
            c.lists[cls] = defaultRelationFields(cls);
        return c;
    }
    int64_t zora = 0, anna = 0, bert = 0, d1 = 0, d2 = 0, cyl = 0, key = 0, lone = 0;
};

TEST_F(RelationsTest, CollectsEveryCombination) {
    ASSERT_NO_FATAL_FAILURE(makeRecords());
    const std::vector<TRelationRec> rels = collectAllRelations();
    // The key gives 2 doors times 3 holders, so 6 combinations. The key without links still gets
    // one entry with zeros; otherwise it would vanish from every list.
    ASSERT_EQ(rels.size(), 7u);
    int withFirstCylinder = 0;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rels[i].key, key);
        // The first door appears once per holder, and each time with its cylinder, hence 3. The
        // second door has none, so it is left out of the count.
        EXPECT_NE(rels[i].holder, 0);
        if (rels[i].door == d1) withFirstCylinder += rels[i].cylinder == cyl;
    }
    EXPECT_EQ(withFirstCylinder, 3);
    EXPECT_EQ(rels[6].key, lone);
    EXPECT_EQ(rels[6].door + rels[6].holder + rels[6].cylinder, 0);
}

TEST_F(RelationsTest, LeadersColumnsDuplicatesAndBlockSorting) {
    ASSERT_NO_FATAL_FAILURE(makeRecords());
    std::vector<TRelationRec> rels = collectAllRelations();

    // Persons lead in name order; the key without holder follows at the end.
    std::unique_ptr<TTable> byHolder = listRelations(rels, choice(rcPerson));
    ASSERT_TRUE(byHolder);
    // Each person has two rows, one per door.
    EXPECT_EQ(column(*byHolder, 0), (QStringList{"Anna", "Anna", "Bert", "Bert", "Zora", "Zora", ""}));
    EXPECT_EQ(rowTexts(*byHolder, 0).mid(0, 4),
              (QStringList{classWord(rcPerson, false).Text, classWord(rcKey, false).Text,
                           classWord(rcCylinder, false).Text, classWord(rcDoor, false).Text}));
    EXPECT_EQ(column(*byHolder, 1).last(), QStringLiteral("K0"));

    // Only the key's name ticked besides the leader: a holder's two doors give equal rows,
    // shown once.
    TRelationsChoice keysOnly = choice(rcPerson);
    // Without cylinder and door, Anna's rows for the two doors both read "Anna, K1" and merge. The
    // 7 combinations shrink to 4 rows with 2 columns.
    keysOnly.lists[rcCylinder].shown = false;
    keysOnly.lists[rcDoor].shown = false;
    std::unique_ptr<TTable> merged = listRelations(rels, keysOnly);
    EXPECT_EQ(column(*merged, 0), (QStringList{"Anna", "Bert", "Zora", ""}));
    EXPECT_EQ(merged->item(0)->Count(), 2);

    // The leader's own columns stay even when its list is hidden and nothing is ticked.
    TRelationsChoice leaderHidden = choice(rcKey);
    leaderHidden.lists[rcKey].shown = false;
    // The ticks run parallel to the fields, so they are cleared without changing their number.
    leaderHidden.lists[rcKey].ticked.assign(leaderHidden.lists[rcKey].ticked.size(), false);
    int32_t sortColumn = 0;
    const std::vector<TRelationColumn> cols = buildRelationColumns(leaderHidden, sortColumn);
    // One column for the leader, which is kept although nothing is ticked, and one for each of the
    // other three classes.
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].cls, rcKey);
    // Column 0 is the leader's and forms the blocks, so the first column after it orders the rows
    // inside them.
    EXPECT_EQ(sortColumn, 1);

    // Keys lead; each block is ordered by the holder column after listing.
    std::unique_ptr<TTable> byKey = listRelations(rels, choice(rcKey));
    EXPECT_EQ(column(*byKey, 0), (QStringList{"K0", "K1", "K1", "K1", "K1", "K1", "K1"}));
    EXPECT_EQ(column(*byKey, 1), (QStringList{"", "Anna", "Anna", "Bert", "Bert", "Zora", "Zora"}));
    // A click on column 0 does nothing; the door column reorders inside the block only.
    const QStringList doorsBefore = column(*byKey, 3);
    sortBlocksByColumn(*byKey, 0);
    EXPECT_EQ(column(*byKey, 3), doorsBefore);
    // In the block of K1, the doors alternate by holder before the click. Afterwards the three T1
    // rows stand before the three T2 rows, and K0 keeps its place as a block of its own.
    sortBlocksByColumn(*byKey, 3);
    EXPECT_EQ(column(*byKey, 3), (QStringList{"", "T1", "T1", "T1", "T2", "T2", "T2"}));
    EXPECT_EQ(column(*byKey, 0).first(), QStringLiteral("K0"));
    // Row 1 is K0 and row 2 the first T1 row. Its attached record must have moved with the texts,
    // or an action on the row would reach the wrong door.
    const auto* obj = dynamic_cast<const TRelationRowObject*>(byKey->item(2)->dataObject());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->rec.door, d1);

    // A class that cannot lead gives no table at all, so callers have to check the result.
    EXPECT_EQ(listRelations(rels, choice(7)), nullptr);
}

// A list exported as .xlsx keeps its numbers as numbers and its dates as dates; texts that only
// look alike (leading zeros, names with digits) stay texts, and so does every cell of a .csv.
TEST_F(AnalysisListsTest, XlsxExportsWriteNumbersAndDatesAsSuch) {
    // The doubtful cases stay text. A number of 16 digits exceeds the 15 a spreadsheet keeps
    // exact, "31.02.2026" is no day in the calendar, "15.12.26" leaves the century open, and "1,5"
    // is not taken for a decimal number.
    const std::pair<const char*, TTypedCell::Kind> cases[] = {
        {"42", TTypedCell::Number},          {"-7", TTypedCell::Number},
        {"0", TTypedCell::Number},           {"007", TTypedCell::Text},
        {"1234567890123456", TTypedCell::Text}, {"K 12", TTypedCell::Text},
        {"15.12.2026", TTypedCell::Date},    {"2026-12-15", TTypedCell::Date},
        {"12/15/2026", TTypedCell::Date},    {"15.12.2026 08:30", TTypedCell::DateTime},
        {"31.02.2026", TTypedCell::Text},    {"15.12.26", TTypedCell::Text},
        {"1,5", TTypedCell::Text},           {"", TTypedCell::Text},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(typedCellOf(QString::fromUtf8(text)).kind, kind) << text;
    EXPECT_EQ(typedCellOf(QStringLiteral("15.12.2026 08:30")).moment,
              QDateTime(QDate(2026, 12, 15), QTime(8, 30)));

    TTable table;
    table.getRow(0)->setCellText(0, "Anzahl");
    table.getRow(0)->setCellText(1, "Datum");
    table.getRow(0)->setCellText(2, "Nr");
    table.getRow(1)->setCellText(0, "42");
    table.getRow(1)->setCellText(1, "15.12.2026");
    table.getRow(1)->setCellText(2, "007");
    const QString file = dir.filePath(QStringLiteral("liste.xlsx"));
    ASSERT_TRUE(tableToSpreadsheetFile(table, 0, 0, file));
    TZipReader zip;
    ASSERT_TRUE(zip.open(file));
    const std::optional<QByteArray> xml = zip.read(QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(xml);
    // Spreadsheets store a date as the number of days since 30 December 1899, here 46371. The cell
    // must hold this number and not the text.
    const int serial = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 15)));
    // Table row 1 becomes A2, because sheet rows count from 1.
    EXPECT_TRUE(xml->contains("<c r=\"A2\"><v>42</v></c>")) << xml->toStdString();
    EXPECT_TRUE(xml->contains("<v>" + QByteArray::number(serial) + "</v>")) << xml->toStdString();
    EXPECT_FALSE(xml->contains("<v>7</v>")) << "leading zeros keep the text";
    // Read back, the cells give the same texts a user sees (the date as ISO).
    const TSheetReadResult back = readSpreadsheetFile(file);
    ASSERT_TRUE(back.ok);
    // The reader takes the column first and then the row, so (2, 1) is the third cell of the first
    // data row.
    EXPECT_EQ(back.sheet.text(0, 1), QStringLiteral("42"));
    EXPECT_EQ(back.sheet.text(2, 1), QStringLiteral("007"));
}

// The lists name key holders by the client's words: the keys-and-holders list's holder view by
// the person word (the word chosen for persons, else "Mitarbeiter"), the relations list's persons
// by the person word or the persons page's own word.
TEST_F(AnalysisListsTest, TheListsNameHoldersByTheClientsWords) {
    struct Case {
        QString term, tabWord, radio, relations;
    };
    // The German program, whose page words are kept under "de".
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // Page words are stored per language, so the language must be set before any of them is
    // written or read.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    const QString pupils = QStringLiteral("Sch\u00FCler");
    const QString guests = QStringLiteral("G\u00E4ste");
    // The fallback word of the first case is fetched while the list is built, before the loop
    // changes any term. The case with a page word of its own comes last, since nothing in the loop
    // takes that word back.
    for (const Case& c : {Case{QString(), QString(), QStringLiteral("Mitarbeiter"), classWord(rcPerson, true).Text},
                          Case{pupils, QString(), pupils, pupils}, Case{pupils, guests, pupils, guests}}) {
        SCOPED_TRACE(c.term.toStdString() + " / " + c.tabWord.toStdString());
        shellGlobals().personsTerm = c.term;
        // The shared texts are derived from the persons term, so they are renewed after it is set
        // and before the frames are made.
        initSharedTexts();
        if (!c.tabWord.isEmpty()) {
            ASSERT_TRUE(writeClassWords(rcPerson, interfaceLanguageCode(), QStringLiteral("Gast"), c.tabWord));
        }
        TKeysAndHoldersFrame holders;
        EXPECT_EQ(holders.HoldersRadio->text(), c.radio);
        TRelationsFrame relations;
        relations.prepare();
        // Looked up by class and not by text, as the text is what is being checked.
        const int entry = relations.LeaderCombo->findData(int(rcPerson));
        ASSERT_GE(entry, 0);
        EXPECT_EQ(relations.LeaderCombo->itemText(entry), c.relations);
        EXPECT_EQ(relations.ClassChecks[2]->text(), c.relations);
    }
    // Term, language and shared texts outlive the test. The texts are rebuilt last because they
    // depend on the other two.
    shellGlobals().personsTerm.clear();
    ResetGlobalLngEnv();
    ReadUserLanguage();
    initSharedTexts();
}

// A list with a table of its own, exported from a cell the case chooses.
class ExportedList final : public TAnalysisListFrame {
public:
    // A frame whose grid holds a fixed table of three rows and columns, the first row being the
    // heading. The origin gives the column first and then the row.
    explicit ExportedList(QPoint origin)
        : TAnalysisListFrame(nullptr, "ExportedList", "Grid"), m_origin(origin) {
        auto* t = new TTable;
        const char* cells[3][3] = {{"Datum", "Schl\u00FCssel", "Anzahl"},
                                   {"15.12.2026 08:30", "K-100", "2"},
                                   {"16.12.2026 09:00", "K-200", "5"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t->getRow(r)->setCellText(c, cells[r][c]);
        t->fixedRows = 1;
        Grid->setTable(t, true, true);
    }

protected:
    // No separate output table is offered. The export still writes the grid's cells, so it works
    // from the grid.
    std::unique_ptr<TTable> outputTable() const override { return nullptr; }
    QString outputTitle() const override { return QStringLiteral("Liste"); }
    QPoint exportOrigin() const override { return m_origin; }

private:
    QPoint m_origin;
};

// "Exportieren" asks for a file under the default export name, writes the list from its first
// exported cell into the spreadsheet the extension names and shows the written file selected
// in the file manager, else its folder; a write that fails says so and shows nothing; without
// the print right nothing is asked.
TEST_F(AnalysisListsTest, ExportWritesTheListFromItsFirstCellAndShowsTheFile) {
    userAuth().setAll(UaYesAll);
    QStringList suggested, opened;
    QString target;
    // The chooser stands in for the file dialog: it notes the suggested name and returns the
    // target of the current case. Like the opener below, it refers to local variables, so both
    // must be replaced again before the test ends.
    const TFileChooser oldChooser = setSpreadsheetFileChooser([&](const QString& name) {
        suggested << name;
        return target;
    });
    const TUrlOpener oldOpener = setUrlOpener([&opened](const QString& path, bool) {
        opened << path;
        return true;
    });
    struct Case {
        QPoint origin;
        const char* file;
        QString a1, b2;
    };
    // From origin (1, 1) the heading row and the date column fall away: A1 becomes "K-100" and B2
    // the "5" of the last row. From (0, 0) the same cells hold "Datum" and "K-100". The extension
    // of the file chooses the format.
    const Case cases[] = {
        {{0, 0}, "alles.xlsx", QStringLiteral("Datum"), QStringLiteral("K-100")},
        {{1, 1}, "ohne Kopf.csv", QStringLiteral("K-100"), QStringLiteral("5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        suggested.clear();
        opened.clear();
        target = dir.filePath(QString::fromLatin1(c.file));
        ExportedList list(c.origin);
        list.ExportBtn->click();
        EXPECT_EQ(suggested, QStringList{defaultExportFileName()});
        EXPECT_TRUE(suggested.value(0).endsWith(QStringLiteral(".xlsx")));
        const TSheetReadResult sheet = readSpreadsheetFile(target);
        ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
        EXPECT_EQ(sheet.sheet.text(0, 0), c.a1);
        EXPECT_EQ(sheet.sheet.text(1, 1), c.b2);
        EXPECT_EQ(opened, QStringList{dir.path()}) << "without a file manager the folder opens";
    }

    // With a file manager the written file is shown selected; its refusal opens the folder.
    platform::RecordingFileManager files;
    {
        platform::ScopedFileManager scoped(files);
        opened.clear();
        target = dir.filePath(QStringLiteral("mit Auswahl.xlsx"));
        ExportedList list({0, 0});
        list.ExportBtn->click();
        EXPECT_EQ(files.shown, QStringList{target});
        EXPECT_TRUE(opened.isEmpty());
        // The refusal arrives after the click has returned. Until then no folder has been opened,
        // so the fallback hangs on the answer and not on the call.
        files.refuseLater();
        EXPECT_EQ(opened, QStringList{dir.path()});
    }

    opened.clear();
    files.shown.clear();
    shown.requests.clear();
    // The folder "fehlt" does not exist, so the file cannot be written.
    target = dir.filePath(QStringLiteral("fehlt/liste.xlsx"));
    ExportedList list({0, 0});
    list.ExportBtn->click();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(74));
    EXPECT_TRUE(opened.isEmpty()) << "a failed export shows no folder";
    EXPECT_TRUE(files.shown.isEmpty());

    suggested.clear();
    // The frame is the same one that could export before. The right is therefore checked at the
    // click and not when the frame is made.
    userAuth().setAll(UaNo);
    list.ExportBtn->click();
    EXPECT_TRUE(suggested.isEmpty()) << "without the print right no file is asked for";
    userAuth().setAll(UaYesAll);
    setSpreadsheetFileChooser(oldChooser);
    setUrlOpener(oldOpener);
}

// Every caption of the shipped field table (the column headings of the lists) has its English
// words in the program's language file.
TEST_F(AnalysisListsTest, EveryFieldCaptionHasItsEnglishText) {
    QFile lng(sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng"));
    ASSERT_TRUE(lng.open(QIODevice::ReadOnly));
    QSet<QString> withEnglish; // German texts of entries that carry an English line
    QString german;
    bool english = false;
    // Closes an entry of the language file, and its German text counts only if an English line was
    // seen too. Both values are then cleared, so that an English line cannot count for the next
    // entry.
    const auto endEntry = [&] {
        if (!german.isEmpty() && english) withEnglish.insert(german);
        german.clear();
        english = false;
    };
    for (const QByteArray& raw : lng.readAll().split('\n')) {
        // The file is in Windows-1252 and has to be decoded before umlauts can match the captions.
        // Trimming also removes the carriage return left by splitting at the line feed.
        const QString line = platform::fromWin1252(raw).trimmed();
        if (line.isEmpty()) {
            endEntry();
        } else if (line.startsWith(QLatin1String("DE="))) {
            german = line.mid(3);
        } else if (line.startsWith(QLatin1String("EN="))) {
            // The prefix alone is three characters long, so an empty "EN=" does not count as a
            // translation.
            english = line.size() > 3;
        }
    }
    // The last entry may end with the file and no blank line after it.
    endEntry();
    QStringList missing;
    for (int32_t i = 0; i < fieldDefinitions().count(); ++i) {
        const TField* field = fieldDefinitions().item(i);
        if (field && !field->displayName.isEmpty() && !withEnglish.contains(field->displayName))
            missing << field->displayName;
    }
    missing.removeDuplicates();
    // Compared with an empty list, so that a failure prints the missing captions.
    EXPECT_EQ(missing, QStringList());
}

TEST_F(RelationsTest, FieldListsOfferEachCaptionOnceWithTheFirstTicked) {
    for (const int cls : {int(rcDoor), int(rcKey), int(rcPerson), int(rcCylinder)}) {
        const TRelationFieldList list = defaultRelationFields(cls);
        ASSERT_FALSE(list.fields.empty()) << cls;
        QStringList captions;
        for (const int32_t f : list.fields) captions << fieldCaption(fieldDefinitions().item(f), false);
        // removeDuplicates returns how many entries it took out, so 0 means that no caption
        // occurred twice.
        EXPECT_EQ(captions.removeDuplicates(), 0) << cls;
        EXPECT_EQ(captions.first(), classWord(cls, false).Text) << cls;
        // Exactly one tick, and the next check finds it at the front, so the class's own name is
        // what a list shows at first.
        EXPECT_EQ(std::count(list.ticked.begin(), list.ticked.end(), true), 1) << cls;
        EXPECT_TRUE(list.ticked.front()) << cls;
    }
}

} // namespace
} // namespace clavora::test
