// The basket's rows: filling the empty row, holdings once, quantities, the editing rules,
// statistics and the conversion of rows into transfer orders with their errors.
#include "handover/BasketTableUnit.h"

#include "BookingFixture.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Adds a door and a key bunch to the key, cabinet and persons of the booking fixture. GoogleTest
// builds a new fixture object for each test, so each one starts with an untouched table and its
// own records.
class BasketTable : public test::BookingFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because item() and db() below work on the database it
        // prepares.
        BookingFixture::SetUp();
        door = item(rcDoor, {{"n", "T1"}});
        bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "0"}});
        // A fatal failure here also keeps the test body from running, so no test works with
        // records that were not saved.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // A holding of the person as the booking wrote it.
    std::unique_ptr<TOwnerInfo> issued(int count, int64_t holder) {
        // Books a real issue, then reads the holder's lines back and picks the one with the GUID
        // that execute() left in the order. The result is null when no such line exists, so
        // callers assert on it before using it.
        TTransferOrder o = order(tmIssue, count, holder);
        EXPECT_TRUE(o.execute());
        auto lines = createOwnersInfoList(db(), key, holder, true);
        TOwnerInfo* line = lines->findByGuid(o.LineGuid);
        // The list owns its lines and ends with this function, so the caller gets a clone of its
        // own.
        return line ? line->clone() : nullptr;
    }

    // Starts with two rows: the header as row 0 and one empty row as row 1. Row numbers in the
    // tests therefore count from 1 for the first record.
    TBasketTable table;
    int64_t door = 0, bunch = 0;
};

TEST_F(BasketTable, TheFirstRecordFillsTheEmptyRowAndQuantitiesFollowTheClass) {
    // rowCount() includes the header and the empty row, so 2 means a table without any record;
    // itemCount(), used further down, counts only the filled rows.
    ASSERT_EQ(table.rowCount(), 2);
    ASSERT_NE(table.emptyRow(), nullptr);
    EXPECT_FALSE(table.hasAnyItems());
    TBasketRow* first = table.addItem(key, QString(), 0, false, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.rowCount(), 2) << "the empty row is used, not a second one";
    EXPECT_EQ(table.row(1), first);
    EXPECT_EQ(table.emptyRow(), nullptr);
    EXPECT_EQ(first->CabinetId, cab) << "the key's only cabinet";
    EXPECT_EQ(first->Cells[bcCabinet], QStringLiteral("Schrank A"));
    EXPECT_TRUE(first->Cells[bcType].startsWith(u' '));

    struct Case {
        int64_t item;
        bool useCount;
        int32_t count;
        QString quantity;
    };
    // Without useCount a key starts at 1, while a door or a person gets no quantity. With useCount
    // the given number is taken as it is: the bunch shows 4 although its own count is 0. The
    // identifier X7 keeps the second key row apart from the first, which has none.
    for (const Case& c : {Case{key, false, 0, QStringLiteral("1")}, Case{door, false, 0, QString()},
                          Case{person, false, 0, QString()}, Case{bunch, true, 4, QStringLiteral("4")}}) {
        const TBasketRow* r = table.addItem(c.item, QStringLiteral("X7"), 0, c.useCount, c.count);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Cells[bcQuantity], c.quantity) << c.item;
        EXPECT_EQ(r->Cells[bcCopyId], QStringLiteral("X7"));
    }
    // Header, the first key row and the four rows of the loop: 1 + 1 + 4 = 6.
    EXPECT_EQ(table.rowCount(), 6);
    EXPECT_EQ(table.addItem(0, QString(), 0, false, 0), nullptr);

    // Cleared, header included: the next addition writes a new header.
    table.clear();
    // Unlike deleting the last row, clear() leaves no empty row behind. The next addition
    // therefore makes two rows at once, the header and the record.
    EXPECT_EQ(table.rowCount(), 0);
    ASSERT_NE(table.addItem(key, QString(), 0, false, 0), nullptr);
    EXPECT_TRUE(table.hasHeader());
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.cell(0, bcQuantity), QStringLiteral("Menge"));
}

// A record added again with the same identifier (as typed in its row) finds its row instead of
// making a second; another identifier, or a holding of the same key, is a row of its own, and a
// row deleted or a table cleared takes the record again.
TEST_F(BasketTable, ARecordAddedAgainKeepsItsOneRow) {
    TBasketRow* plain = table.addItem(key, QString(), 0, false, 0);
    TBasketRow* identified = table.addItem(key, QStringLiteral("A1"), 0, false, 0);
    auto held = issued(1, person);
    // Checked together before the next line dereferences held, which is null if the booking could
    // not be read back.
    ASSERT_TRUE(plain && identified && held);
    TBasketRow* holding = table.addHolding(*held);
    ASSERT_NE(holding, nullptr);
    ASSERT_EQ(table.itemCount(), 3);
    struct Case {
        const char* name;
        QString copyId;
        TBasketRow* row;
    };
    for (const Case& c :
         {Case{"no identifier", QString(), plain}, Case{"blanks around", QStringLiteral(" A1 "), identified},
          Case{"same identifier", QStringLiteral("A1"), identified}}) {
        // Asks for a count of 3 on purpose: if the call wrote to the row it finds, the quantity
        // checked after the loop would no longer be 1.
        EXPECT_EQ(table.addItem(key, c.copyId, 0, true, 3), c.row) << c.name;
        EXPECT_EQ(table.itemCount(), 3) << c.name;
    }
    EXPECT_EQ(plain->Cells[bcQuantity], QStringLiteral("1")) << "the row keeps its values";
    // An identifier typed into the row is the one compared.
    ASSERT_TRUE(table.setCellText(1, bcCopyId, QStringLiteral("B2")));
    EXPECT_EQ(table.addItem(key, QStringLiteral("B2"), 0, false, 0), plain);
    // The row that had no identifier is now B2, so an empty identifier matches nothing and makes a
    // fourth row.
    EXPECT_NE(table.addItem(key, QString(), 0, false, 0), plain);
    EXPECT_EQ(table.itemCount(), 4);
    // Removes plain, and the pointer is not used after this. With its row gone, B2 is unknown
    // again and the next addition appends a row.
    table.deleteRows({1});
    EXPECT_EQ(table.itemCount(), 3);
    const TBasketRow* again = table.addItem(key, QStringLiteral("B2"), 0, false, 0);
    // Row 0 is the header, so the last record sits at rowCount() - 1.
    EXPECT_EQ(again, table.row(table.rowCount() - 1)) << "a row of its own at the end";
    EXPECT_EQ(table.itemCount(), 4);
    table.clear();
    ASSERT_NE(table.addItem(key, QStringLiteral("A1"), 0, false, 0), nullptr);
    EXPECT_EQ(table.itemCount(), 1);
}

TEST_F(BasketTable, AHoldingIsAddedOnceAndCarriesItsValues) {
    auto h = issued(2, person);
    ASSERT_NE(h, nullptr);
    TBasketRow* r = table.addHolding(*h);
    ASSERT_NE(r, nullptr);
    // The second call returns the row already there instead of null, so a caller can go on with
    // the row in both cases.
    EXPECT_EQ(table.addHolding(*h), r);
    EXPECT_EQ(table.itemCount(), 1);
    EXPECT_EQ(r->Cells[bcQuantity], QStringLiteral("2"));
    EXPECT_EQ(r->Cells[bcIssued], IsoDateToDisplayDate(h->Date));
    EXPECT_EQ(table.findHolding(*h), r);
    // Nothing is filled in here, so the holding names no record and no row is made for it.
    TOwnerInfo withoutItem;
    EXPECT_EQ(table.addHolding(withoutItem), nullptr);
}

// A take-back row starts without the holding's deadline and remark: the booking's journal line
// and receipt carry what is typed for it, never the issue's old remark.
TEST_F(BasketTable, AHoldingsOldDeadlineAndRemarkStayOutOfItsOrder) {
    // The order is built by hand because issued() sets neither a deadline nor a remark.
    TTransferOrder o = order(tmIssue, 1, person);
    o.Deadline = PackedDateNextDay(GetLocalPackedDate());
    o.Remark = QStringLiteral("bis Freitag");
    ASSERT_TRUE(o.execute());
    auto lines = createOwnersInfoList(db(), key, person, true);
    const TOwnerInfo* h = lines->findByGuid(o.LineGuid);
    ASSERT_NE(h, nullptr);
    // Makes sure the stored holding really has a deadline; otherwise the empty cell checked below
    // would prove nothing.
    ASSERT_FALSE(h->Deadline.isEmpty());

    TBasketRow* r = table.addHolding(*h);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Cells[bcDeadline].isEmpty());
    EXPECT_TRUE(r->Cells[bcRemark].isEmpty());
    TBasketTable::TOrderResult made = table.makeTransferOrder(1);
    ASSERT_EQ(made.code, rOk);
    EXPECT_TRUE(made.order->Remark.isEmpty()) << "not the issue's remark";

    r->Cells[bcRemark] = QStringLiteral("zur\u00FCck am Empfang");
    // Each call builds a new order from the cells as they are at that moment, so the remark typed
    // after the first order appears in the second.
    made = table.makeTransferOrder(1);
    ASSERT_EQ(made.code, rOk);
    EXPECT_EQ(made.order->Remark, QStringLiteral("zur\u00FCck am Empfang")) << "what was typed for it";
}

TEST_F(BasketTable, OnlyTheEditableColumnsTakeTextAndAKeysQuantityIsAWholeNumber) {
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(door, QString(), 0, false, 0);
    struct Case {
        int32_t row;
        int col;
        QString text;
        bool taken;
    };
    // The cases run in sequence on one table, with the key in row 1 and the door in row 2. A key's
    // quantity takes 0 but neither a negative number nor a word, while the door's takes any text
    // tried here. Row 0 is the header and row 9 does not exist, so both refuse even the editable
    // remark column.
    for (const Case& c : {Case{1, bcQuantity, QStringLiteral("3"), true}, Case{1, bcQuantity, QStringLiteral("0"), true},
                          Case{1, bcQuantity, QStringLiteral("-1"), false}, Case{1, bcQuantity, QStringLiteral("zwei"), false},
                          Case{2, bcQuantity, QStringLiteral("zwei"), true}, Case{1, bcEntry, QStringLiteral("x"), false},
                          Case{1, bcCabinet, QStringLiteral("x"), false}, Case{1, bcRemark, QStringLiteral("r"), true},
                          Case{0, bcRemark, QStringLiteral("r"), false}, Case{9, bcRemark, QStringLiteral("r"), false}}) {
        SCOPED_TRACE((c.text + u' ' + QString::number(c.col)).toStdString());
        EXPECT_EQ(table.setCellText(c.row, c.col, c.text), c.taken);
    }
    // The 0 was the last quantity accepted for the key; the refused -1 and "zwei" that followed
    // must not have touched it.
    EXPECT_EQ(table.cell(1, bcQuantity), QStringLiteral("0"));
}

// A deadline typed into the grid shows in the user's date form as every other date does (a
// time behind it dropped, as the order keeps none); what is no day of the calendar stays as
// typed and refuses at the apply. The order reads the rewritten text as the same day.
TEST_F(BasketTable, ATypedDeadlineIsShownInTheUsersDateForm) {
    // Declared ahead of the first SetDateFormat call, so all format changes of the loop fall
    // within its lifetime.
    const ScopedDateFormat keep;
    table.addItem(key, QString(), 0, false, 0);
    const PackedDate feb28 = DateToPackedDate(QDate(2027, 2, 28));
    struct Case {
        const char* format; // the desktop's short date format
        QString typed;
        QString shown;
        PackedDate deadline; // the order's; 0 with rDateErr when shown is not empty
    };
    // A date is understood in ISO form or in day.month.year form, whichever format is set, and is
    // shown with two-digit day and month. The year is written in full even for a "yy" pattern:
    // "dd.MM.yy" shows 28.02.2027. 30 February and "bald" stay as typed.
    const Case cases[] = {
        {"dd.MM.yy", QStringLiteral("2027-02-28"), QStringLiteral("28.02.2027"), feb28},
        {"dd.MM.yyyy", QStringLiteral("28.2.2027"), QStringLiteral("28.02.2027"), feb28},
        {"M/d/yy", QStringLiteral("2027-02-28"), QStringLiteral("02/28/2027"), feb28},
        {"yyyy-MM-dd", QStringLiteral("28.02.2027"), QStringLiteral("2027-02-28"), feb28},
        {"dd.MM.yy", QStringLiteral(" 2027-02-28 14:30 "), QStringLiteral("28.02.2027"), feb28},
        {"dd.MM.yy", QStringLiteral("2027-02-30"), QStringLiteral("2027-02-30"), 0},
        {"dd.MM.yy", QStringLiteral("bald"), QStringLiteral("bald"), 0},
        {"dd.MM.yy", QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::fromLatin1(c.format) + u' ' + c.typed).toStdString());
        // The format has to be in force before the text goes in, because setCellText rewrites the
        // date at that moment.
        SetDateFormat(QString::fromLatin1(c.format));
        // Text that is no date is accepted here too; the refusal comes from makeTransferOrder.
        ASSERT_TRUE(table.setCellText(1, bcDeadline, c.typed));
        EXPECT_EQ(table.cell(1, bcDeadline), c.shown);
        const TBasketTable::TOrderResult o = table.makeTransferOrder(1);
        if (c.deadline != 0) {
            ASSERT_EQ(o.code, rOk);
            EXPECT_EQ(o.order->Deadline, c.deadline);
        } else {
            // An empty deadline is allowed and gives an order without one; other text without a
            // valid day gives rDateErr.
            EXPECT_EQ(o.code, c.typed.trimmed().isEmpty() ? rOk : rDateErr);
        }
    }
}

// Holdings are found by item and GUID in any case of its letters; a deleted row's holding can
// come in again, and an emptied table finds none.
TEST_F(BasketTable, AHoldingLeavesWithItsRowAndComesBackOnce) {
    auto h = issued(1, person);
    auto h2 = issued(1, person2);
    ASSERT_TRUE(h && h2);
    TBasketRow* first = table.addHolding(*h);
    ASSERT_NE(table.addHolding(*h2), nullptr);
    // Works on a copy so that h keeps the GUID as stored for the later lookups.
    const std::unique_ptr<TOwnerInfo> lower = h->clone();
    lower->GUID = lower->GUID.toLower();
    EXPECT_EQ(table.findHolding(*lower), first);
    const std::unique_ptr<TOwnerInfo> otherItem = h->clone();
    otherItem->ItemID = door;
    EXPECT_EQ(table.findHolding(*otherItem), nullptr) << "the same GUID of another record";
    // Row 1 holds h, and the row of h2 moves up into its place. The lookup must forget the first
    // and still find the second after the shift.
    table.deleteRows({1});
    EXPECT_EQ(table.findHolding(*h), nullptr);
    EXPECT_NE(table.findHolding(*h2), nullptr);
    EXPECT_NE(table.addHolding(*h), nullptr);
    EXPECT_EQ(table.itemCount(), 2);
    table.clear();
    EXPECT_EQ(table.findHolding(*h2), nullptr);
    EXPECT_NE(table.addHolding(*h2), nullptr);
    EXPECT_EQ(table.itemCount(), 1);
}

TEST_F(BasketTable, RowsBecomeOrdersOrFailWithTheirError) {
    auto h = issued(2, person);
    ASSERT_NE(h, nullptr);
    const PackedDate feb28 = DateToPackedDate(QDate(2027, 2, 28));
    // Turns the text of 28 February 2027 into 31 February. The year contains no "28", so only the
    // day changes, and the text keeps the form PackedDateToText writes.
    const QString noDate = PackedDateToText(feb28).replace(QStringLiteral("28"), QStringLiteral("31"));
    struct Case {
        bool holding;
        QString quantity;
        QString deadline;
        TStandardResult code;
    };
    // The holding covers 2 copies, so taking back 3 is too many while 2 is just allowed. Zero,
    // negative and non-numeric quantities share one error code.
    for (const Case& c : {Case{false, QStringLiteral("0"), QString(), rNumberIsZeroOrNegative},
                          Case{false, QStringLiteral("-2"), QString(), rNumberIsZeroOrNegative},
                          Case{false, QStringLiteral("drei"), QString(), rNumberIsZeroOrNegative},
                          Case{true, QStringLiteral("3"), QString(), rNumberTooBig},
                          Case{true, QStringLiteral("2"), QString(), rOk},
                          Case{false, QStringLiteral("1"), noDate, rDateErr},
                          Case{false, QStringLiteral("1"), PackedDateToText(feb28) + QStringLiteral(" 10:30"), rOk}}) {
        SCOPED_TRACE((c.quantity + u'/' + c.deadline).toStdString());
        TBasketTable t;
        TBasketRow* r = c.holding ? t.addHolding(*h) : t.addItem(key, QStringLiteral("A1"), 0, false, 0);
        ASSERT_NE(r, nullptr);
        // Written straight into the cells, past setCellText, which would refuse "-2" and "drei"
        // for a key. The conversion has to check the values itself.
        r->Cells[bcQuantity] = c.quantity;
        r->Cells[bcDeadline] = c.deadline;
        const TBasketTable::TOrderResult o = t.makeTransferOrder(1);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.order != nullptr, c.code == rOk);
        if (!o.order) continue;
        EXPECT_EQ(o.order->RowNo, 1);
        if (c.holding) {
            // Copies come back from the holder into the storage of the row's cabinet.
            EXPECT_EQ(o.order->Factor, 1);
            EXPECT_EQ(o.order->Source.Kind, owAPerson);
            EXPECT_EQ(o.order->Source.HolderId, person);
            EXPECT_EQ(o.order->Destination.Kind, owStandardStorage);
            // The GUID and date of the issue line go into the order, which ties the take-back to
            // the booking it ends.
            EXPECT_EQ(o.order->PrevLineGuid, h->GUID);
            EXPECT_EQ(o.order->HoldingDate, h->Date);
        } else {
            // A plain record goes the other way: out of storage with factor -1, and the source's
            // HolderId is then the cabinet.
            EXPECT_EQ(o.order->Factor, -1);
            EXPECT_EQ(o.order->Source.Kind, owStandardStorage);
            EXPECT_EQ(o.order->Source.HolderId, cab);
            EXPECT_EQ(o.order->CopyId, QStringLiteral("A1"));
            EXPECT_EQ(o.order->Deadline, feb28) << "the date part of the deadline alone";
        }
    }
    TBasketTable t;
    // Row 0 is the header and row 5 lies past the end of a new table, which has only two rows.
    EXPECT_EQ(t.makeTransferOrder(0).code, rParametersErr);
    EXPECT_EQ(t.makeTransferOrder(5).code, rParametersErr);
}

TEST_F(BasketTable, OnlyMarkedRowsBecomeOrdersInTableOrderAndTheFirstFailureNamesItsRow) {
    // The identifiers differ because the same key with the same identifier would return its
    // existing row; this way rows 1 to 5 carry "0" to "4".
    for (int i = 0; i < 5; ++i) table.addItem(key, QString::number(i), 0, false, 0);
    TTransferOrderList orders;
    // Given in descending order on purpose; the orders still come out for row 2 first and then row
    // 4.
    const std::vector<int32_t> marked{4, 2};
    EXPECT_EQ(table.fillTransferOrderList(orders, &marked).code, rOk);
    ASSERT_EQ(orders.count(), 2);
    EXPECT_EQ(orders.item(0)->RowNo, 2);
    EXPECT_EQ(orders.item(1)->RowNo, 4);

    table.row(3)->Cells[bcQuantity] = QStringLiteral("0");
    TTransferOrderList all;
    // A null selection means all rows. Rows 1 and 2 become orders, row 3 fails and ends the run,
    // so rows 4 and 5 are not converted and the two finished orders stay in the list.
    const TBasketTable::TFillResult r = table.fillTransferOrderList(all, nullptr);
    EXPECT_EQ(r.code, rNumberIsZeroOrNegative);
    EXPECT_EQ(r.failedRow, 3);
    EXPECT_EQ(all.count(), 2);
}

TEST_F(BasketTable, StatisticsCountMarkedAndOtherRowsByWhatTheyHold) {
    auto byPerson = issued(1, person);
    // Issues the key to the bunch, which gives a holding whose holder is not a person.
    TTransferOrder toBunch = order(tmIssue, 1, bunch);
    ASSERT_TRUE(toBunch.execute());
    auto lines = createOwnersInfoList(db(), key, bunch, true);
    ASSERT_EQ(lines->Count(), 1);
    // Writes the count as 0 just before the rows are added, since row 3 must stand for a bunch
    // with none left.
    db().setItemField(bunch, "cnt", "0");

    table.addHolding(*byPerson);           // 1: key held by a person
    table.addHolding(*lines->item(0));     // 2: key held by a bunch
    table.addItem(bunch, QString(), 0, false, 0); // 3: a bunch in stock, none left
    table.addItem(door, QString(), 0, false, 0);  // 4: a door
    table.addItem(key, QString(), 0, false, 0);   // 5: a key in stock
    // Rows 1, 2 and 4 are counted as marked, and the remaining rows 3 and 5 go into the second
    // record.
    const TBasketTable::TStatistics s = table.makeStatistics({1, 2, 4});
    TBasketStatisticsRec marked;
    // Each row falls under one kind and one way of being held, so both groups add up to the rows:
    // 2 keys + 1 other = 3, and 1 + 1 + 1 = 3. Counters not set here are expected at their
    // default.
    marked.rows = 3;
    marked.keys = 2;
    marked.others = 1;
    marked.heldByPerson = 1;
    marked.notHeldByPerson = 1;
    marked.heldOtherwise = 1;
    EXPECT_EQ(s.marked, marked);
    TBasketStatisticsRec others;
    others.rows = 2;
    others.keys = 1;
    others.bunches = 1;
    others.notHeldByPerson = 2;
    others.noStock = 1;
    EXPECT_EQ(s.others, others);
}

TEST_F(BasketTable, DeletingRowsKeepsTheOthersAndAnEmptiedTableGetsItsEmptyRowBack) {
    for (int i = 0; i < 3; ++i) table.addItem(key, QString::number(i), 0, false, 0);
    // The numbers mean the rows as they were before the call and need not be sorted. Rows 3 and 1
    // go, and the middle one, with identifier "1", becomes row 1.
    table.deleteRows({3, 1});
    ASSERT_EQ(table.itemCount(), 1);
    EXPECT_EQ(table.cell(1, bcCopyId), QStringLiteral("1"));
    // The row already has cab, the key's only cabinet, so assigning it again is no change.
    EXPECT_FALSE(table.assignCabinet({1}, cab).changed);
    table.deleteRows({1});
    EXPECT_FALSE(table.hasAnyItems());
    EXPECT_NE(table.emptyRow(), nullptr);
}

// A key is given out of a cabinet that holds it: only such cabinets are offered for the marked
// rows (for all rows while none is marked), and another one is not taken.
TEST_F(BasketTable, OnlyACabinetThatHoldsTheKeyIsAssigned) {
    const int64_t cab2 = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t cab3 = item(rcKeyCabinet, {{"n", "Schrank C"}});
    const int64_t gone = item(rcKeyCabinet, {{"n", "Schrank alt"}});
    const int64_t other = item(rcKey, {{"n", "Keller"}, {"cnt", "1"}, {"total", "1"}});
    // The key now lies in two cabinets, so there is no single one to fill in: its row keeps
    // CabinetId 0 until one is assigned.
    link(key, cab2);
    link(other, cab3);
    link(other, gone);
    // Deleted only after it was linked, so that the key still had a cabinet which must not be
    // offered any more.
    ASSERT_TRUE(db().deleteItem(gone));
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(other, QString(), 0, false, 0);
    table.addItem(door, QString(), 0, false, 0);
    EXPECT_EQ(table.cabinetsHolding({1}), (std::vector<int64_t>{cab, cab2}));
    EXPECT_EQ(table.cabinetsHolding({2, 3}), (std::vector<int64_t>{cab3})) << "no deleted cabinet";
    // No marked rows means all rows: the cabinets of both keys are joined, and the door adds none.
    EXPECT_EQ(table.cabinetsHolding({}), (std::vector<int64_t>{cab, cab2, cab3}));
    const TBasketTable::TCabinetAssignment none = table.assignCabinet({1}, cab3);
    EXPECT_FALSE(none.changed) << "the key is not in it";
    EXPECT_EQ(none.notHeld, std::vector<int32_t>{1});
    EXPECT_EQ(table.row(1)->CabinetId, 0);
    // Several rows marked (the door among them, in any order): the rows the cabinet does not
    // hold are named, in row order and once, and keep what they had.
    table.row(2)->setCabinet(cab3);
    // Row 2 is listed twice but reported once. Row 1 takes cab2, which is enough for changed to be
    // true although row 2 is refused.
    const TBasketTable::TCabinetAssignment some = table.assignCabinet({3, 2, 1, 2}, cab2);
    EXPECT_TRUE(some.changed);
    EXPECT_EQ(some.notHeld, std::vector<int32_t>{2}) << "the door has no cabinet to refuse";
    EXPECT_EQ(table.cell(1, bcCabinet), QStringLiteral("Schrank B"));
    EXPECT_EQ(table.row(2)->CabinetId, cab3) << "the other key is not in that cabinet";
    EXPECT_EQ(table.cell(2, bcCabinet), QStringLiteral("Schrank C"));
    // Row 1 already has cab2. Changed is false here as it is for a refusal, and only the empty
    // notHeld tells the two apart.
    const TBasketTable::TCabinetAssignment again = table.assignCabinet({1}, cab2);
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(again.notHeld.empty());
}

TEST_F(BasketTable, MemorisedReturnsComeBackAsPlainRecordsOnce) {
    auto list = std::make_unique<TDoneTransfersList>();
    TDoneTransfersList done;
    // The entry is filled in before copyItemsFrom runs, so the copied list carries the identifier,
    // cabinet and count.
    TDoneTransfer* d = done.addDone(key, QUuid::createUuid(), QString());
    d->CopyId = QStringLiteral("S-9");
    d->CabinetId = cab;
    d->Count = 2;
    list->copyItemsFrom(done);
    setMemorizedReturns(std::move(list));
    // Returns the number of records added. The memorised list is used up by the call, so the
    // second one finds nothing and adds 0.
    EXPECT_EQ(addMemorizedReturnsToBasket(table), 1);
    EXPECT_EQ(memorizedReturns(), nullptr);
    EXPECT_EQ(addMemorizedReturnsToBasket(table), 0);
    const TBasketRow* r = table.row(1);
    ASSERT_NE(r, nullptr);
    // Without a holding the row counts as a plain record; identifier, quantity and cabinet come
    // from the memorised entry.
    EXPECT_EQ(r->Holding, nullptr);
    EXPECT_EQ(r->Cells[bcCopyId], QStringLiteral("S-9"));
    EXPECT_EQ(r->Cells[bcQuantity], QStringLiteral("2"));
    EXPECT_EQ(r->CabinetId, cab);
}

} // namespace
