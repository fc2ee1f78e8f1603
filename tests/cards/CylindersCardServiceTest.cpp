// The cylinders card's rules on a real database: total and availability, the display name
// within the key system, retiring and revoking pieces with their document numbers, the no-keys
// marker, the pinning in the locksmith database, the mutual edit lock with the doors card; and
// the pinning's sums, rows and cuts.
#include "foundation/DateHintUnit.h"
#include "cards/CardsFixture.h"
#include "cards/CylindersCardServiceUnit.h"
#include "cards/PinningUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Locksmith.h"
#include "shell/ContactUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Drives the cylinders card service against a real database and checks both its answers and what
// it leaves behind: fields, holder entries, journal lines and messages. Retired pieces become
// holder entries, which lower the availability until they are revoked. The pinning tests at the
// end need no database; they build small pin grids from text and check the sums, the stored text
// and the cuts derived from them.
class CylindersCardServiceTest : public CardsFixture {
protected:
    TCylindersCardService service;
    // Count and date are passed as text, as typed, so that tests can hand in unreadable ones. The
    // remark has spaces around it to show that it is stored trimmed.
    TRetireInput retireInput(int action, const char* count, const char* date = "2026-03-01") {
        return {action, QString::fromUtf8(count), QString::fromUtf8(date), QStringLiteral(" kaputt ")};
    }
};

TEST_F(CylindersCardServiceTest, TotalAndAvailabilityMayGoBelowZero) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"total", "5"}});
    EXPECT_EQ(TCylindersCardService::totalText(cyl), QStringLiteral("5"));
    // Each linked door uses one piece: 5 in total, less 3 doors and the 2 retired below, leaves 0.
    for (const char* name : {"T1", "T2", "T3"}) link(item(rcDoor, {{"n", name}}), cyl);
    ASSERT_TRUE(service.retire(cyl, retireInput(0, "2")).ok());
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("0"));
    // A fourth door makes it 5 - 4 - 2 = -1, and the shortage is shown instead of being held at 0.
    link(item(rcDoor, {{"n", "T4"}}), cyl);
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("-1"));
    // Saved unchanged: "total" becomes "ccnt".
    ASSERT_TRUE(service.save(cyl, service.load(cyl)).ok());
    EXPECT_EQ(db().getItemFieldW(cyl, "ccnt"), QStringLiteral("5"));
    EXPECT_FALSE(db().hasItemField(cyl, "total"));
    // Without a total there is nothing to subtract from, so the text is empty and not "0".
    const int64_t none = item(rcCylinder, {{"n", "Ohne"}});
    EXPECT_EQ(TCylindersCardService::availableText(none), QString());
}

TEST_F(CylindersCardServiceTest, TheDisplayNameIsUniqueWithinTheKeySystem) {
    TCylinderFields f;
    f.name = QStringLiteral("Z1");
    f.name2 = QStringLiteral("Nord");
    f.keySystem = 2;
    const int64_t first = service.save(0, f).id;
    ASSERT_GT(first, 0);
    EXPECT_EQ(QString::fromUtf8(db().getCachedName(first)), QStringLiteral("Z1 [Nord]"));
    // The names are compared without regard to case and only within one key system. "z1 [nord]" in
    // system 2 is therefore refused, while the same name in system 3, or "Z1" without a second
    // name in system 2, is free.
    struct Case {
        const char* name;
        const char* name2;
        int64_t keySystem;
        TCardStatus expected;
    } cases[] = {
        {"Z1", "Nord", 2, TCardStatus::DuplicateName},
        {"z1", "nord", 2, TCardStatus::DuplicateName},
        {"Z1", "Nord", 3, TCardStatus::Ok},
        {"Z1", "", 2, TCardStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCylinderFields g;
        g.name = QString::fromUtf8(c.name);
        g.name2 = QString::fromUtf8(c.name2);
        g.keySystem = c.keySystem;
        EXPECT_EQ(service.save(0, g).status, c.expected);
    }
    // The first cylinder and the two accepted cases make three; refused saves leave no journal
    // line.
    EXPECT_EQ(journal("New").size(), 3);
    TCylinderFields renamed = service.load(first);
    // "Z1 [Nord]" becomes plain "Z1", which the last case above has taken in key system 2.
    renamed.name2.clear(); // now the name of another cylinder of the key system
    EXPECT_EQ(service.save(first, renamed).status, TCardStatus::DuplicateName);
}

TEST_F(CylindersCardServiceTest, RetiringChecksItsInputBeforeANumberIsDrawn) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"ccnt", "10"}});
    // The three phrases belong to three checks: no action chosen (232), a count that is not a
    // positive number (233), and a date that is empty or impossible (230).
    struct Case {
        TRetireInput input;
        int phrase;
    } refused[] = {
        {retireInput(-1, "1"), 232}, {retireInput(1, "0"), 233},     {retireInput(1, "-2"), 233},
        {retireInput(1, "x"), 233},  {retireInput(1, "1", ""), 230}, {retireInput(1, "1", "99.99.9999"), 230},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(service.retire(cyl, c.input).status, TCardStatus::Invalid);
        // A refused date also says in which order dates are read.
        EXPECT_EQ(lastMessage(), c.phrase == 230 ? unreadableDateText() : GetLngTextCr(c.phrase));
    }
    // None of the six refused inputs may leave an entry. The numbers 0001 and 0002 below then show
    // that they did not use up a document number either.
    EXPECT_TRUE(service.holderRows(cyl).empty());
    ASSERT_TRUE(service.retire(cyl, retireInput(1, "2")).ok());
    ASSERT_TRUE(service.retire(cyl, retireInput(0, "1")).ok());
    const auto rows = service.holderRows(cyl);
    ASSERT_EQ(rows.size(), 2u);
    // Sorted because the test does not rely on the order in which the rows come back.
    QStringList numbers{rows[0].docNumber, rows[1].docNumber};
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("0001"), QStringLiteral("0002")}))
        << "consecutive, none used up";
    // 10 in total, less the 2 and the 1 retired above, leaves 7.
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("7"));
    for (const auto& r : rows) EXPECT_EQ(r.remark, QStringLiteral("kaputt"));

    // Revoking the lost entry gives its two pieces back; the right is asked first.
    const TCylinderHolderRow lost = rows[0].ownerType == owLost ? rows[0] : rows[1];
    // No answer is queued for this call, as the refusal has to come before the question.
    userAuth().setAll(UaNo);
    EXPECT_EQ(service.revoke(cyl, lost).status, TCardStatus::Denied);
    userAuth().setAll(UaYesAll);
    // Cancelling leaves the entry in place, so the same row can still be revoked after the yes
    // below.
    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(service.revoke(cyl, lost).status, TCardStatus::NotConfirmed);
    yes();
    ASSERT_TRUE(service.revoke(cyl, lost).ok());
    ASSERT_EQ(service.holderRows(cyl).size(), 1u);
    // The 2 pieces of the lost entry come back: 7 + 2 = 9.
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("9"));

    // An entry with a copy identifier and a cabinet is revoked with both.
    const int64_t cab = item(rcKeyCabinet, {{"n", "Schrank"}});
    // Written directly with writeHolderEntry, because the input for retiring used here has no
    // place for a copy identifier or a cabinet.
    THolderChange marked;
    marked.itemID = cyl;
    marked.owner = THolderRef{owDamaged, 0};
    marked.quantityChange = 1;
    marked.date = GetLocalPackedDate();
    marked.docNumber = QStringLiteral("0003");
    marked.copyID = QStringLiteral("Z-3");
    marked.cabinetID = cab;
    ASSERT_TRUE(writeHolderEntry(db(), marked).ok);
    TCylinderHolderRow withCopy;
    for (const auto& r : service.holderRows(cyl))
        if (r.docNumber == QStringLiteral("0003")) withCopy = r;
    EXPECT_EQ(withCopy.copyId, QStringLiteral("Z-3"));
    EXPECT_EQ(withCopy.cabinetId, cab);
    yes();
    ASSERT_TRUE(service.revoke(cyl, withCopy).ok());
    ASSERT_EQ(service.holderRows(cyl).size(), 1u);
    // The entry left must be the earlier one, so revoking took the row that matched and not just
    // the first it met.
    EXPECT_NE(service.holderRows(cyl)[0].docNumber, QStringLiteral("0003"));

    TStringGridModel grid(4, 2, 0, 1);
    service.fillHolderGrid(grid, service.holderRows(cyl));
    // The title row and the one entry still left.
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(grid.cell(0, 0), FrameCylsUnit::GetText(7));
}

TEST_F(CylindersCardServiceTest, TheNoKeysMarkerTogglesBackToTheFormerList) {
    // The list already has an entry, so the test can tell adding and removing the 4 from
    // overwriting the field: "3" becomes "3;4" and then "3" again.
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"dnl", "3"}});
    link(item(rcKey, {{"n", "S"}}), cyl);
    ASSERT_TRUE(service.toggleNoKeys(cyl).ok());
    EXPECT_EQ(db().getItemFieldW(cyl, "dnl"), QStringLiteral("3;4"));
    EXPECT_TRUE(TCylindersCardService::noKeysMarked(cyl));
    // Setting the marker on this cylinder, which has a key linked, adds a second phrase to the
    // message; taking it away shows the first phrase alone.
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(8) + QLatin1Char('\r') + GetLngTextCr(32));
    ASSERT_TRUE(service.toggleNoKeys(cyl).ok());
    EXPECT_EQ(db().getItemFieldW(cyl, "dnl"), QStringLiteral("3"));
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(8));
}

TEST_F(CylindersCardServiceTest, APinningNeedsTheLocksmithDatabase) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    // The parts between the TABs are an empty lead, the sums and the rows. The sums follow from
    // the rows: 3 + 5 = 8 and 5 + 2 = 7.
    const QString text = QStringLiteral("\t87\t35;52;");
    EXPECT_EQ(service.savePinning(cyl, text).status, TCardStatus::Invalid);
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(9));
    ASSERT_TRUE(openLocksmithDB(true));
    ASSERT_TRUE(service.savePinning(cyl, text).ok());
    EXPECT_EQ(TCylindersCardService::pinningText(cyl), text);
    // The cylinder's own record gets a positive number in "lmi", and the check after it shows that
    // this change is already saved.
    EXPECT_GT(db().getItemFieldW(cyl, "lmi").toLongLong(), 0);
    EXPECT_FALSE(db().isModified());
    // The shell globals hold this database, so it is dropped here and does not stay open past the
    // test.
    shellGlobals().locksmithDB.reset();
}

TEST_F(CylindersCardServiceTest, ACylinderIsNotEditedWhileOneOfItsDoorsIs) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    const int64_t door = item(rcDoor, {{"n", "T"}});
    link(door, cyl);
    int64_t edited = door;
    // The callback captures the variable by reference, so setting it to 0 further down is enough
    // to make the door count as no longer edited.
    service.doorInEdit = [&edited] { return edited; };
    EXPECT_FALSE(service.startEdit(cyl));
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(6));
    edited = 0;
    EXPECT_TRUE(service.startEdit(cyl));
}

// ---------------------------------------------------------------------------------------------
// The pinning

TPinGrid grid(std::initializer_list<const char*> rows) {
    TPinGrid g;
    int r = 0;
    for (const char* row : rows) {
        const QString text = QString::fromUtf8(row);
        // Characters beyond kPinPositions are dropped, and a space leaves its cell empty, so a gap
        // in a row can be written as it looks.
        for (int p = 0; p < text.size() && p < kPinPositions; ++p)
            if (text.at(p) != u' ') g[size_t(r)][size_t(p)] = text.at(p);
        ++r;
    }
    return g;
}

// Each position is added up through the rows from the first one on, so in the first case 3 + 5
// gives 8 and 5 + 2 gives 7. The order matters: a letter after a digit gives "?", but a letter met
// first gives nothing.
TEST(PinningTest, SumsPerPosition) {
    struct Case {
        std::initializer_list<const char*> rows;
        const char* sums; // one character per position 1..3, '.' for none
    } cases[] = {
        {{"35", "52"}, "87."}, {{"5", "5"}, "0.."}, // 10 shows 0
        {{"9", "3"}, "?.."},                        // 12 is no cut depth
        {{"X", "4"}, "4.."},                        // X is not counted
        {{"3", "A"}, "?.."},                        // a letter after a digit
        {{"A", "3"}, "..."},                        // a letter before any digit ends the sum: nothing
        {{"-/", " 2"}, ".2."},
    };
    for (const Case& c : cases) {
        const TPinGrid g = grid(c.rows);
        QString sums;
        for (int p = 0; p < 3; ++p) {
            const QString s = pinPositionSum(g, p);
            // An empty sum is written as '.', so that each position keeps its place in the
            // compared text.
            sums += s.isEmpty() ? QStringLiteral(".") : s;
        }
        EXPECT_EQ(sums.toStdString(), c.sums);
    }
}

TEST(PinningTest, TextRowsDisplayAndCuts) {
    const TPinGrid g = grid({"35", "52"});
    const QString text = buildPinText(QStringLiteral("lead"), g);
    EXPECT_EQ(text, QStringLiteral("lead\t87\t35;52;"));
    // At each position the cut may reach the first row's value or the sum with the next row: 3 or
    // 8, then 5 or 7. Combining them gives the four cuts.
    EXPECT_EQ(pinningCuts(g), (QStringList{QStringLiteral("35"), QStringLiteral("37"), QStringLiteral("85"),
                                           QStringLiteral("87")}));
    // The example of a rotor row with a gap and two build-up rows.
    const TPinGrid example = grid({"35 2", "5  3", "2  2"});
    // The positions give 3 + 5 + 2 = 10, shown as 0, then 5 alone, then nothing, then 2 + 3 + 2 =
    // 7. The empty position stays a space in "05 7", so the sums keep standing over their columns.
    EXPECT_EQ(buildPinText({}, example), QStringLiteral("\t05 7\t35 2;5  3;2  2;"));
    // An empty part between two ";" uses no row when loading.
    const TPinGrid loaded = pinGridFromRows(QStringLiteral("35;;52;"));
    EXPECT_EQ(loaded[0][1], QStringLiteral("5"));
    EXPECT_EQ(loaded[1][0], QStringLiteral("5"));
    EXPECT_TRUE(loaded[2][0].isEmpty());
    // Rows 0 and 1 are filled, so row 2 is shown as the next one to fill, while row 3 stays
    // hidden.
    EXPECT_TRUE(pinCellShown(loaded, 2, 0));
    EXPECT_FALSE(pinCellShown(loaded, 3, 0));
    // The display: sums first, the build-up rows upwards, the rotor row last.
    const auto shownRows = pinningDisplayRows(text);
    ASSERT_EQ(shownRows.size(), 3u);
    EXPECT_EQ(shownRows[0].second, QStringLiteral("87"));
    EXPECT_EQ(shownRows[1].second, QStringLiteral("52"));
    EXPECT_EQ(shownRows[2].second, QStringLiteral("35"));
    // Text without a TAB has no sums or rows to show, and a single row with a dash takes their
    // place.
    const auto dash = pinningDisplayRows(QStringLiteral("no tab"));
    ASSERT_EQ(dash.size(), 1u);
    EXPECT_EQ(dash[0].first, QStringLiteral("-"));
    // Typing.
    EXPECT_EQ(acceptedPinChar(u'a'), QChar(u'A'));
    EXPECT_TRUE(acceptedPinChar(u'#').isNull());
    EXPECT_EQ(acceptedPinChar(u'7'), QChar(u'7'));
}

} // namespace
} // namespace clavora::test
