// The basket window's logic without widgets: the three actions, the apply's checks in their
// order (each refusal told once, nothing booked, the basket unchanged), the booking of the
// marked rows under one lock, the rows that leave the basket, memorised returns and the one
// receipt request of an apply.
#include "handover/BasketControllerUnit.h"

#include "BookingFixture.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/LngUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "support/FileSizeLimit.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace clavora;
using platform::mrCancel;
using platform::mrNo;
using platform::mrYes;
using Outcome = TBasketController::TApplyOutcome;

namespace {

class RecordingBasketHost : public TBasketHost {
public:
    bool cardEditing() override { return editing; }
    bool transferRunning() override { return transfer; }
    int64_t personOfPersonsPage() override { return person; }
    int64_t currentKeyOfKeysPage() override { return key; }
    // The callback runs before anything is recorded, so a test can read the clock at the moment
    // the refresh starts. The event text depends on the waiting flag, which is how a test sees
    // whether the pages were refreshed before the wait sign was taken down.
    void refreshAfterBooking(const TItemList& items) override {
        if (onRefresh) onRefresh();
        refreshed.push_back(items.count());
        events << (waiting ? QStringLiteral("refreshed under the wait sign") : QStringLiteral("refreshed"));
    }
    void basketChanged() override { events << QStringLiteral("rows changed"); }
    // Showing and hiding must alternate. A second show without a hide between them fails here, and
    // hideBookingWait fails for a hide without a show, so tests that never look at events still
    // check the pairing.
    void showBookingWait() override {
        EXPECT_FALSE(waiting) << "shown twice";
        if (onShowWait) onShowWait();
        waiting = true;
        events << QStringLiteral("wait shown");
    }
    void hideBookingWait() override {
        EXPECT_TRUE(waiting) << "hidden while not shown";
        waiting = false;
        events << QStringLiteral("wait hidden");
    }
    void hideBasketWindow() override { ++hidden; }
    bool editing = false, transfer = false, waiting = false;
    int64_t person = 0, key = 0;
    std::vector<int> refreshed;
    int hidden = 0;
    QStringList events;
    // Both are empty unless a test sets them, hence the check before each call.
    std::function<void()> onShowWait, onRefresh;
};

// What one receipt call carried. The request refers to its list of booked items through a pointer,
// so the count, mode and item ids are copied out while the call runs, and the tests read these
// copies after apply has returned.
struct TReceiptCall {
    TTransferReceiptRequest request;
    int doneCount = 0;
    TransferModeType doneMode = tmNone;
    std::vector<int64_t> doneItems;
};

class RecordingReceipts : public TReceiptHooks {
public:
    // The recorder is handed over to installReceiptHooks, so it writes into a vector owned by the
    // fixture, which the tests can still reach. That vector has to outlive the installed recorder.
    explicit RecordingReceipts(std::vector<TReceiptCall>& calls) : m_calls(calls) {}
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget*) override {
        // A request without a list is recorded with a count of -1, which keeps it apart from an
        // empty list with a count of 0.
        TReceiptCall c{r, r.done ? r.done->count() : -1, r.done ? r.done->Mode : tmNone, {}};
        for (int i = 0; r.done && i < r.done->count(); ++i) c.doneItems.push_back(r.done->item(i)->ItemId);
        m_calls.push_back(c);
    }

private:
    std::vector<TReceiptCall>& m_calls;
};

class Basket : public test::BookingFixture {
protected:
    // The base fixture comes first because the records below are created in its database and
    // linked to its cabinet. key2 starts with 5 copies and the bunch with 3, all in that cabinet,
    // while the door has no cabinet. The flush at the end puts this into the file, so tests that
    // compare file bytes start from a saved state.
    void SetUp() override {
        BookingFixture::SetUp();
        installReceiptHooks(std::make_unique<RecordingReceipts>(receipts));
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "5"}, {"total", "5"}});
        link(key2, cab);
        setCabinetCounts(key2, "5", "5");
        bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "3"}, {"total", "3"}});
        link(bunch, cab);
        setCabinetCounts(bunch, "3", "3");
        door = item(rcDoor, {{"n", "T1"}});
        clerk = item(rcUser, {{"n", "Clerk"}});
        db().setActingUserID(clerk);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // The recorder holds a reference to this fixture's vector, so it is taken out while the
    // fixture still exists.
    void TearDown() override {
        installReceiptHooks(nullptr);
        BookingFixture::TearDown();
    }

    // The holding a booking of the mode wrote.
    std::unique_ptr<TOwnerInfo> book(int64_t item, TransferModeType mode, int64_t holder, int count = 1) {
        // Books straight through a transfer order, without the basket, to prepare holdings for a
        // test. A loss has no cabinet as its endpoint and names the holder's first line as the one
        // it continues, so the holder must already have the key. The written line is found again
        // by its guid and cloned, because the list it comes from ends with this call. The result
        // is null when no such line is found, so callers test it before use.
        TTransferOrder o;
        o.ItemId = item;
        o.Count = count;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, mode, holder, mode == tmLost ? 0 : cab);
        if (mode == tmLost) {
            auto held = createOwnersInfoList(db(), item, holder, false);
            EXPECT_GT(held->Count(), 0);
            if (held->Count() > 0) o.PrevLineGuid = held->item(0)->GUID;
        }
        EXPECT_TRUE(o.execute());
        auto lines = createOwnersInfoList(db(), item, 0, true);
        TOwnerInfo* line = lines->findByGuid(o.LineGuid);
        return line ? line->clone() : nullptr;
    }
    // Counts through a newly opened database and not the image in db(), so it proves what reached
    // the file, including bookings of another process. The quantities are summed because a holder
    // can have several lines for one key: a line of 2 and two lines of 1 both give 2.
    int held(int64_t item, int64_t holder) {
        auto fresh = reopen();
        int sum = 0;
        const auto lines = createOwnersInfoList(*fresh, item, holder, false);
        for (int i = 0; i < lines->Count(); ++i) sum += lines->item(i)->quantityValue();
        return sum;
    }
    // Read from the file as in held(), so it can differ from db().getItemField until the image is
    // read again.
    QByteArray stock(int64_t item) { return reopen()->getItemField(item, "cnt"); }

    // Works only after startMode, which fills the list of holders. An id that is not offered gives
    // index -1, which is the same as having no holder chosen.
    void choose(int64_t holder) { basket.chooseHolder(basket.form().holders.indexOfId(holder)); }
    // Looks through all messages since the list was last cleared, so a test clears shown.requests
    // first when it wants to judge a single apply.
    bool shownText(const QString& text) const {
        for (const auto& r : shown.requests)
            if (r.message.contains(text)) return true;
        return false;
    }

    std::vector<TReceiptCall> receipts;
    // The controller is built on the table and the host, so both are declared before it: members
    // are constructed in this order and destroyed in reverse.
    RecordingBasketHost host;
    TBasketTable table;
    TBasketController basket{table, &host};
    int64_t key2 = 0, bunch = 0, door = 0, clerk = 0;
};

// One controller goes through the three actions in turn, so each startMode also has to undo what
// the action before it left in the form.
TEST_F(Basket, TheActionsSetUpTheirPanelsHoldersAndReceiptBoxes) {
    // The basket needs a key before any action opens its form.
    table.addItem(key, QString(), 0, false, 0);
    host.person = person2;
    host.key = bunch;
    basket.startMode(bmIssueToPerson);
    // A reference to the live form, so the later checks through f see each change without asking
    // again.
    const TBasketFormState& f = basket.form();
    EXPECT_TRUE(f.issuePanel);
    EXPECT_FALSE(f.topPanel || f.cabinetPanel || f.buttonsPanel);
    EXPECT_EQ(f.holders.chosenId(), person2) << "the persons page's person";
    EXPECT_EQ(f.actionText, basketText(241));
    EXPECT_TRUE(f.overview.enabled && f.overview.checked && f.overviewForAll.visible);
    EXPECT_TRUE(f.singleReceipt.enabled);
    EXPECT_EQ(f.date.text, PackedDateToText(GetLocalPackedDate()));

    basket.startMode(bmAttachToBunch);
    EXPECT_EQ(f.holders.chosenId(), bunch) << "the keys page's bunch";
    // The list is replaced when the action changes: a person offered for issuing is no longer
    // offered for a bunch.
    EXPECT_EQ(f.holders.indexOfId(person), -1);
    EXPECT_FALSE(f.overview.enabled || f.overview.checked || f.overviewForAll.visible);
    EXPECT_FALSE(f.singleReceipt.enabled || f.singleReceipt.checked);

    basket.startMode(bmTakeBack);
    // A take-back offers a single disabled entry, since the holder follows from the rows and there
    // is nothing to choose.
    ASSERT_EQ(f.holders.entries.size(), 1u);
    EXPECT_EQ(f.holders.entries[0].text, basketText(250));
    EXPECT_FALSE(f.holders.enabled);
    EXPECT_TRUE(f.overview.checked) << "ticked again after the attach cleared it";
    EXPECT_EQ(f.overviewCaption, basketText(253));

    // The two receipt boxes exclude each other, and both directions are checked: ticking the
    // single receipt clears the overview, and ticking the overview clears the single receipt.
    basket.setSingleReceipt(true);
    EXPECT_FALSE(f.overview.checked);
    basket.setOverview(true);
    EXPECT_FALSE(f.singleReceipt.checked);

    basket.dateChanged(QStringLiteral("kein Datum"));
    EXPECT_EQ(f.date.colour, TFieldColour::Invalid);
    // Stepping up from a text that is no date gives today and not tomorrow, as there is no day to
    // step from. The step down after it then starts from a valid date and gives yesterday, with
    // the field back in its normal colour.
    basket.dateSpin(true);
    EXPECT_EQ(f.date.text, PackedDateToText(GetLocalPackedDate())) << "today when the text is no date";
    basket.dateSpin(false);
    EXPECT_EQ(f.date.text, PackedDateToText(PackedDatePrevDay(GetLocalPackedDate())));
    EXPECT_EQ(f.date.colour, TFieldColour::Input);

    basket.cancelMode();
    EXPECT_FALSE(f.issuePanel);
    EXPECT_TRUE(f.topPanel && f.cabinetPanel && f.buttonsPanel);
}

// The person chooser sorts as the persons list does: an umlaut beside its letter.
TEST_F(Basket, ThePersonChooserSortsUmlautsBesideTheirLetters) {
    // The literal is split after \xA4 because a hex escape takes in all hex digits that follow,
    // and the f and e of the name would become part of it. The bytes are the UTF-8 forms of the
    // umlauts.
    for (const char* name : {"Sch\xC3\xA4" "fer", "\xC3\x96" "zdemir", "Otto", "Pohl"}) (void)item(rcPerson, {{"n", name}});
    table.addItem(key, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    QStringList names;
    for (const auto& e : basket.form().holders.entries) names << e.text;
    const auto at = [&](const char* utf8) { return names.indexOf(QString::fromUtf8(utf8)); };
    // Ordering by plain character codes would put the name with the leading umlaut after all names
    // that begin with A to Z, so its place between Otto and Pohl shows that the language's sorting
    // is used.
    EXPECT_LT(at("Otto"), at("\xC3\x96" "zdemir")) << names.join(u',').toStdString();
    EXPECT_LT(at("\xC3\x96" "zdemir"), at("Pohl"));
    EXPECT_LT(at("Pohl"), at("Sch\xC3\xA4" "fer"));
}

// Each check of the apply in its order: the message it shows, and nothing booked.
TEST_F(Basket, EachApplyCheckRefusesWithItsMessageAndBooksNothing) {
    // The order matters. The loss continues the line that the first booking gave to person, so
    // byPerson is from then on a copy of the state before the loss. heldByPerson is booked
    // afterwards to give person a current holding again, which the cases for two holders rely on.
    auto byPerson = book(key, tmIssue, person);
    auto byPerson2 = book(key2, tmIssue, person2);
    auto onBunch = book(key2, tmIssue, bunch);
    auto lostOne = book(key, tmLost, person);
    ASSERT_TRUE(byPerson && byPerson2 && onBunch && lostOne);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    auto heldByPerson = book(key, tmIssue, person);
    ASSERT_TRUE(heldByPerson);

    using Fill = std::function<void(TBasketTable&)>;
    // One refusal: fill builds the rows, marked gives row numbers counted from 1, answers are
    // queued for the message boxes, and message is a text the single box must contain.
    struct Case {
        const char* name;
        TBasketMode mode;
        Fill fill;
        std::vector<int32_t> marked;
        std::vector<int> answers;
        QString message;
        // Runs last before the apply, when the form is open, the holder chosen and the rows
        // marked. It can therefore break a state that was valid when the form opened, such as
        // deleting the holder who was offered.
        std::function<void()> before = {};
    };
    // With false as the fourth argument the fifth is not used and a key's row stands for one copy.
    // With true the fifth argument is the quantity, which the cases below use for 0 and for 40.
    const auto keyRow = [this](TBasketTable& t) { t.addItem(key, QString(), 0, false, 0); };
    const auto twoKeys = [this](TBasketTable& t) {
        t.addItem(key, QString(), 0, false, 0);
        t.addItem(key2, QString(), 0, false, 0);
    };
    // The cases share one database and what their before steps book stays there, so later cases
    // run on what earlier ones left. A new case with a booking of its own has to be checked
    // against those after it.
    const std::vector<Case> cases = {
        {"no row marked, cancelled", bmIssueToPerson, keyRow, {}, {mrCancel}, basketText(231)},
        {"no holder chosen", bmIssueToPerson, keyRow, {1}, {}, basketText(229), [this] { basket.chooseHolder(-1); }},
        {"holder no longer active", bmIssueToPerson, keyRow, {1}, {}, GetLngTextCr(49),
         [this] { db().deleteItem(person2); }},
        {"no date", bmIssueToPerson, keyRow, {1}, {}, GetLngTextCr(230),
         [this] { basket.dateChanged(QStringLiteral("31.02.")); }},
        {"a bunch onto a bunch", bmAttachToBunch,
         [this](TBasketTable& t) { t.addItem(bunch, QString(), 0, false, 0); }, {1}, {}, basketText(238)},
        {"issuing copies a person holds", bmIssueToPerson,
         [&](TBasketTable& t) { t.addHolding(*byPerson); }, {1}, {}, basketText(243)},
        {"issuing copies a bunch holds", bmIssueToPerson,
         [&](TBasketTable& t) { t.addHolding(*onBunch); }, {1}, {}, basketText(243)},
        {"attaching a lost copy", bmAttachToBunch, [&](TBasketTable& t) { t.addHolding(*lostOne); }, {1}, {},
         basketText(243)},
        {"taking back a key issued to two persons", bmTakeBack, keyRow, {1}, {}, basketText(281),
         [this] { ASSERT_TRUE(book(key, tmIssue, person2)); }},
        {"taking back copies of a bunch", bmTakeBack, [&](TBasketTable& t) { t.addHolding(*onBunch); }, {1}, {},
         basketText(280)},
        {"a door", bmIssueToPerson, [this](TBasketTable& t) { t.addItem(door, QString(), 0, false, 0); }, {1}, {},
         basketText(234)},
        {"single receipt for two rows", bmIssueToPerson, twoKeys, {1, 2}, {}, basketText(272),
         [this] { basket.setSingleReceipt(true); }},
        {"unmarked keys left, cancelled", bmIssueToPerson, twoKeys, {1}, {mrCancel}, basketText(235)},
        {"a quantity of zero", bmIssueToPerson,
         [this](TBasketTable& t) {
             t.addItem(key, QString(), 0, false, 0);
             // A quantity of 0 given on purpose in the second row. The first row is in order, so
             // the message must name row 2.
             t.addItem(key2, QString(), 0, true, 0);
         },
         {1, 2}, {}, basketTextFmt(228, QStringLiteral("2"))},
        {"overview of two holders", bmTakeBack,
         [&](TBasketTable& t) {
             // The two holdings belong to different persons, and startMode ticks the overview for
             // a take-back. An overview covers one holder, so this pair is refused; with the box
             // cleared such a pair can be booked, as a later test shows.
             t.addHolding(*heldByPerson);
             t.addHolding(*byPerson2);
         },
         {1, 2}, {}, basketText(255)},
        {"a key kept in cabinets without one", bmIssueToPerson,
         [this](TBasketTable& t) { t.addItem(key, QString(), 0, false, 0)->setCabinet(0); }, {1}, {},
         basketText(239)},
        {"short of stock, cancelled", bmIssueToPerson,
         [this](TBasketTable& t) { t.addItem(key, QString(), 0, true, 40); }, {1}, {mrCancel}, basketText(226)},
        {"identifier in use, cancelled", bmIssueToPerson,
         [this](TBasketTable& t) { t.addItem(key, QStringLiteral("E-1"), 0, false, 0); }, {1}, {mrCancel},
         GetLngTextCr(246),
         [this] {
             // The identifier is booked to person once the row already stands in the basket, so
             // the clash has to be found by the apply itself.
             TTransferOrder o = order(tmIssue, 1, person);
             o.CopyId = QStringLiteral("E-1");
             ASSERT_TRUE(o.execute());
         }},
    };
    // Each round follows the user's order of steps: fill the basket, open the action, choose the
    // holder, mark the rows. The form does not open for an empty basket, and the holders are
    // offered only once it is open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.clear();
        c.fill(table);
        basket.startMode(c.mode);
        if (c.mode == bmIssueToPerson) choose(person2);
        if (c.mode == bmAttachToBunch) choose(bunch);
        basket.setMarkedRows(c.marked);
        if (c.before) c.before();
        // A before step may have changed records in memory only. Saving them now means that a
        // difference in the file bytes later can come from the apply alone.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const int rowsBefore = table.rowCount();
        const QByteArray before = dbFileBytes();
        shown.requests.clear();
        for (const int a : c.answers) shown.queueAnswer(a);
        const auto r = basket.apply();
        EXPECT_EQ(r.outcome, Outcome::Stopped);
        EXPECT_EQ(r.booked, 0);
        // Exactly one box also shows that the checks stop at the first refusal and that a
        // cancelled question is not followed by another message.
        ASSERT_EQ(shown.requests.size(), 1u) << "one message, then nothing";
        EXPECT_TRUE(shown.requests.front().message.contains(c.message)) << shown.requests.front().message.toStdString();
        EXPECT_EQ(dbFileBytes(), before);
        EXPECT_EQ(table.rowCount(), rowsBefore);
        EXPECT_TRUE(receipts.empty());
        EXPECT_TRUE(basket.form().applyEnabled);
        EXPECT_TRUE(basket.form().issuePanel) << "the action stays chosen";
        // Puts the receipt boxes back as they were, so that the tick set by the single receipt
        // case does not reach the cases after it.
        basket.setSingleReceipt(false);
        basket.setOverview(true);
        // The case that deletes the holder leaves person2 pointing to an inactive record. The
        // following cases choose person2 again, so the member gets a new person; the lambdas read
        // it through the fixture and see the new id.
        if (!db().isItemActive(person2)) {
            person2 = item(rcPerson, {{"n", "Huber"}});
            ASSERT_TRUE(db().flushCacheAndSaveDB());
        }
    }
}

// While a movement is open on the transfer page no action's form opens (the host told the
// user): the basket stays as it was, and opens the form once the movement is done.
TEST_F(Basket, NoActionOpensWhileATransferIsOpen) {
    table.addItem(key, QString(), 0, false, 0);
    for (const TBasketMode mode : {bmIssueToPerson, bmAttachToBunch, bmTakeBack}) {
        SCOPED_TRACE(int(mode));
        host.transfer = true;
        // Compared with the number before the call and not with zero, so the check holds whatever
        // list an earlier round left in the form.
        const size_t holders = basket.form().holders.entries.size();
        EXPECT_FALSE(basket.startMode(mode));
        EXPECT_EQ(basket.form().mode, bmNone);
        EXPECT_FALSE(basket.form().issuePanel);
        EXPECT_TRUE(basket.form().buttonsPanel) << "the basket's own buttons stay";
        EXPECT_EQ(basket.form().holders.entries.size(), holders) << "no holder offered";
        // The same call on the same basket now succeeds, which shows that the open movement alone
        // had refused it.
        host.transfer = false;
        EXPECT_TRUE(basket.startMode(mode));
        EXPECT_EQ(basket.form().mode, mode);
        EXPECT_TRUE(basket.form().issuePanel);
        basket.cancelMode();
    }
}

// A basket without keys and bunches (persons or doors remembered only, or nothing) opens no
// action's form: each action says why, and the basket's own buttons stay.
TEST_F(Basket, AnActionWithoutKeysInTheBasketSaysSoAndOpensNoForm) {
    const QString why = basketText(275);
    struct Case {
        const char* what;
        // The mixed cases set the rule: one key or bunch among other records is enough to open the
        // form, while persons and doors by themselves are not.
        std::vector<int64_t> records;
        bool opens;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"persons only", {person, person2}, false},
        {"a person and a door", {person, door}, false},
        {"a person and a key", {person, key}, true},
        {"a bunch", {bunch}, true},
    };
    for (const Case& c : cases)
        for (const TBasketMode mode : {bmIssueToPerson, bmAttachToBunch, bmTakeBack}) {
            SCOPED_TRACE(std::string(c.what) + ' ' + std::to_string(int(mode)));
            table.clear();
            for (const int64_t r : c.records) table.addItem(r, QString(), 0, false, 0);
            shown.requests.clear();
            EXPECT_EQ(basket.startMode(mode), c.opens);
            EXPECT_EQ(basket.form().issuePanel, c.opens);
            // The basket's own buttons and the action's form replace each other, so exactly one of
            // the two is visible in each case.
            EXPECT_EQ(basket.form().buttonsPanel, !c.opens);
            if (c.opens) {
                EXPECT_TRUE(shown.requests.empty());
            } else {
                ASSERT_EQ(shown.requests.size(), 1u);
                // The stored text marks its line breaks with #13# and the box shows carriage
                // returns, so the expected text is converted in the same way before the
                // comparison.
                EXPECT_EQ(shown.requests[0].message, why.split(QStringLiteral("#13#")).join(u'\r'));
            }
            basket.cancelMode();
        }
}

// "Entnahme-Schrank zuweisen" with no row marked, or with no cabinet chosen, says what is
// missing and changes no row.
TEST_F(Basket, AssigningACabinetWithoutRowsOrCabinetSaysWhatIsMissing) {
    // This key is linked to no cabinet, so its row starts with cabinet 0, while the row of the
    // first key gets its cabinet when it is added.
    const int64_t loose = item(rcKey, {{"n", "Lose"}, {"cnt", "1"}, {"total", "1"}});
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(loose, QString(), 0, false, 0);
    ASSERT_EQ(table.row(1)->CabinetId, cab);
    const auto message = [](int n) { return basketText(n).split(QStringLiteral("#13#")).join(u'\r'); };
    struct Case {
        const char* what;
        std::vector<int32_t> marked;
        int64_t cabinet;
        int text;
    };
    // The last two cases both pass cabinet 0 and differ in the marked rows. With row 1 among them
    // there is a cabinet that could have been chosen, so the choice is missing; with row 2 alone
    // there is no cabinet to choose from, and the text says that instead.
    const Case cases[] = {
        {"no row marked", {}, cab, 277},
        {"none chosen", {1, 2}, 0, 276},
        {"no cabinet holds the marked key", {2}, 0, 278},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        basket.setMarkedRows(c.marked);
        shown.requests.clear();
        EXPECT_FALSE(basket.assignCabinetToMarked(c.cabinet));
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(shown.requests[0].message, message(c.text));
        EXPECT_EQ(table.row(1)->CabinetId, cab) << "kept";
        EXPECT_EQ(table.row(2)->CabinetId, 0) << "kept";
    }
}

TEST_F(Basket, NothingHappensWhileTheBasketIsEmptyOrACardOrTransferIsOpen) {
    table.addItem(key, QString(), 0, false, 0);
    ASSERT_TRUE(basket.startMode(bmIssueToPerson));
    choose(person);
    // startMode refuses an empty basket, so the row is removed after the form has opened. This way
    // the apply's own check for an empty basket is reached.
    table.deleteRows({1}); // emptied while the action's form is open
    EXPECT_EQ(basket.apply().outcome, Outcome::NotStarted);
    table.addItem(key, QString(), 0, false, 0);
    basket.setMarkedRows({1});
    // Pointers to the two host flags let one body test both. Each flag is cleared again before the
    // next round, so each has to stop the apply by itself.
    for (bool* flag : {&host.editing, &host.transfer}) {
        *flag = true;
        EXPECT_EQ(basket.apply().outcome, Outcome::NotStarted);
        *flag = false;
    }
    EXPECT_EQ(held(key, person), 0);
    // No new startMode or choice of holder is needed: the applies that did not start left the form
    // as it was. The booking also shows that the flags were the only obstacle.
    EXPECT_EQ(basket.apply().outcome, Outcome::Booked);
}

// The basket asks the right to issue keys for every action, for every row and cabinet (phrase
// 240 names the cabinets); a take-back asks the return right as well, so that it needs both.
TEST_F(Basket, TheIssueRightGuardsEveryActionsRowsAndTheirCabinets) {
    // The take-back cases need a holding of this person, so it is booked while all rights are
    // still given.
    auto holding = book(key, tmIssue, person);
    ASSERT_TRUE(holding);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    struct Case {
        TBasketMode mode;
        TUserAuthIndex right;
        TUserAuthorisation value;
        Outcome outcome;
    };
    for (const Case& c : {Case{bmTakeBack, UserCanKeyReturn, UaNo, Outcome::Stopped},
                          Case{bmTakeBack, UserCanKeyIssue, UaNo, Outcome::Stopped},
                          Case{bmIssueToPerson, UserCanKeyIssue, UaNo, Outcome::Stopped},
                          Case{bmIssueToPerson, UserCanKeyReturn, UaNo, Outcome::Booked},
                          Case{bmTakeBack, UserCanKeyIssue, UaAssignedCabinet, Outcome::Stopped},
                          Case{bmTakeBack, UserCanKeyReturn, UaAssignedCabinet, Outcome::Stopped},
                          Case{bmIssueToPerson, UserCanKeyIssue, UaAssignedCabinet, Outcome::Stopped}}) {
        SCOPED_TRACE(int(c.mode) * 100 + int(c.right) * 10 + int(c.value));
        // All rights are given back before one is limited, so the limits of the rounds do not add
        // up.
        userAuth().setAll(UaYesAll);
        userAuth().Rights[c.right] = c.value;
        table.clear();
        if (c.mode == bmTakeBack)
            table.addHolding(*createOwnersInfoList(db(), key, person, false)->item(0));
        else
            table.addItem(key, QString(), 0, false, 0);
        const QByteArray before = dbFileBytes();
        shown.requests.clear();
        // Without the right at all the action is refused, with its reason, before its form.
        if (c.value == UaNo && c.outcome == Outcome::Stopped) {
            EXPECT_FALSE(basket.startMode(c.mode));
            EXPECT_FALSE(shown.requests.empty()) << "a refusal is told";
            // The refused action left no form open, so an apply after it has nothing to carry out
            // and does not even start.
            EXPECT_EQ(basket.apply().outcome, Outcome::NotStarted);
            EXPECT_EQ(dbFileBytes(), before);
            continue;
        }
        // A right limited to assigned cabinets still opens the form. Whether it is enough depends
        // on the cabinets of the marked rows, so these cases are refused by the apply, with the
        // phrase about cabinets.
        ASSERT_TRUE(basket.startMode(c.mode));
        choose(person);
        basket.setMarkedRows({1});
        basket.setOverview(false);
        shown.requests.clear();
        const auto r = basket.apply();
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.outcome == Outcome::Stopped) {
            EXPECT_EQ(dbFileBytes(), before);
            EXPECT_FALSE(shown.requests.empty()) << "a refusal is told";
        }
        if (c.value == UaAssignedCabinet) {
            EXPECT_TRUE(shownText(GetLngTextCr(240)));
        }
    }
    userAuth().setAll(UaYesAll);
}

// With no row marked the apply asks first, and Yes takes all rows. The result counts rows and not
// copies: one copy of the first key and two of the second give booked = 2, while the stock of the
// second key falls from 5 to 3.
TEST_F(Basket, NoMarkedRowAsksAndMarkAllConvertsEveryRow) {
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(key2, QString(), 0, true, 2);
    basket.startMode(bmIssueToPerson);
    choose(person);
    shown.queueAnswer(mrYes); // "Alle Zeilen"
    const auto r = basket.apply();
    EXPECT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(r.booked, 2);
    EXPECT_EQ(held(key, person), 1);
    EXPECT_EQ(held(key2, person), 2);
    EXPECT_EQ(stock(key2), "3");
    EXPECT_FALSE(table.hasAnyItems());
    EXPECT_EQ(host.hidden, 1) << "the emptied basket hides";
    EXPECT_FALSE(basket.form().issuePanel);
}

// Row 2 is marked and row 1 is not. Yes goes on with the marked row alone, giving 1 booked and 1
// left; No takes the other key along, giving 2 booked and an empty basket.
TEST_F(Basket, UnmarkedKeysLeftCanBeLeftOrTakenAlong) {
    for (const int answer : {mrYes, mrNo}) {
        SCOPED_TRACE(answer);
        table.clear();
        table.addItem(key, QString(), 0, false, 0);
        table.addItem(key2, QString(), 0, false, 0);
        basket.startMode(bmIssueToPerson);
        choose(person);
        basket.setMarkedRows({2});
        shown.queueAnswer(answer);
        const auto r = basket.apply();
        EXPECT_EQ(r.outcome, Outcome::Booked);
        EXPECT_EQ(r.booked, answer == mrYes ? 1 : 2);
        EXPECT_EQ(table.itemCount(), answer == mrYes ? 1 : 0);
    }
}

TEST_F(Basket, AnIssueBooksEveryMarkedRowAndAsksForOneReceipt) {
    table.addItem(key, QStringLiteral("A-1"), 0, false, 0);
    table.addItem(key2, QString(), 0, false, 0);
    table.row(2)->Cells[bcRemark] = QStringLiteral("Urlaub");
    table.addItem(door, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1, 2});
    // This choice has to arrive in the receipt request, where it is checked as overviewOfAllKeys.
    basket.setOverviewForAll(false);
    shown.queueAnswer(mrYes); // go on with the marked rows; the door is no key
    const auto r = basket.apply();
    ASSERT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(held(key, person), 1);
    EXPECT_EQ(held(key2, person), 1);
    EXPECT_EQ(stock(key), "4");
    EXPECT_EQ(table.itemCount(), 1) << "the door stays";
    EXPECT_EQ(host.hidden, 0);
    ASSERT_EQ(receipts.size(), 1u);
    const TReceiptCall& c = receipts.front();
    EXPECT_EQ(c.request.mode, tmIssue);
    EXPECT_EQ(c.request.holder.HolderId, person);
    EXPECT_TRUE(c.request.loanOverview);
    EXPECT_FALSE(c.request.singleReceipt);
    EXPECT_FALSE(c.request.overviewOfAllKeys);
    EXPECT_EQ(c.doneCount, 2);
    // The receipt lists the booked keys in the order of their rows, without the door.
    EXPECT_EQ(c.doneItems, (std::vector<int64_t>{key, key2}));
    // One journal line per booked row, one save for the apply.
    EXPECT_EQ(journal().size(), 2u);
    // One refresh serves the whole apply and is handed both booked keys, not one refresh for each
    // row.
    ASSERT_EQ(host.refreshed.size(), 1u);
    EXPECT_EQ(host.refreshed.front(), 2);
}

// Keys that never counted a stock (imported with a name only) or whose total is 0: issuing
// them or hanging them on a bunch asks, as the transfer page does before a stock goes below
// zero, naming each of them and not the key that has stock. Cancel leaves every file of the
// data folder as it was and the rows in the basket; "Issue anyway" books them below zero.
TEST_F(Basket, AStockGoingBelowZeroIsAskedNamingTheKeys) {
    // The first key has neither a stock nor a total field, the second has a total of 0 but no
    // stock field. Both count as a stock of 0 when copies are taken away.
    const int64_t bare = item(rcKey, {{"n", "Importiert Eins"}});
    const int64_t noTotal = item(rcKey, {{"n", "Importiert Zwei"}, {"total", "0"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    struct Case {
        const char* name;
        TBasketMode mode;
        int64_t holder;
    };
    for (const Case& c : {Case{"issue to a person", bmIssueToPerson, person2},
                          Case{"attach to a bunch", bmAttachToBunch, bunch}}) {
        SCOPED_TRACE(c.name);
        table.clear();
        // The key with 5 copies stands between the two without stock, so the question has to pick
        // out the keys concerned and cannot simply name all marked rows.
        for (const int64_t k : {bare, key2, noTotal}) table.addItem(k, QString(), 0, false, 0);
        ASSERT_TRUE(basket.startMode(c.mode));
        choose(c.holder);
        basket.setOverview(false);
        basket.setMarkedRows({1, 2, 3});
        // A digest of the whole folder is stricter than comparing the database file: a cancelled
        // apply may not leave a changed journal or an additional file either.
        const test::FolderDigest before = test::folderDigest(dir.path());
        shown.requests.clear();
        shown.queueAnswer(mrCancel);
        EXPECT_EQ(basket.apply().outcome, Outcome::Stopped);
        ASSERT_EQ(shown.requests.size(), 1u);
        const QString asked = shown.requests.front().message;
        EXPECT_TRUE(asked.startsWith(basketText(226))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Importiert Eins"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("Importiert Zwei"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(QStringLiteral("K2"))) << "a key with stock is not named";
        EXPECT_EQ(test::folderDigest(dir.path()), before);
        EXPECT_EQ(table.itemCount(), 3);
        EXPECT_FALSE(host.waiting);
    }
    // The form of the last round is still open, since the cancelled apply kept the action, the
    // bunch and the marks. Applying again therefore hangs the keys on the bunch, and with one copy
    // each the stock goes from 0 to -1.
    shown.queueAnswer(mrYes);
    EXPECT_EQ(basket.apply().outcome, Outcome::Booked);
    EXPECT_EQ(stock(bare), "-1");
    EXPECT_EQ(stock(noTotal), "-1");
    EXPECT_EQ(held(bare, bunch), 1);
}

// The fixture's clock, and another workstation that holds the access lock until the clock has
// reached the given time: the lock's wait sleeps on the clock, and once the time is reached the
// other workstation ends (its lock freed with it) before the wait goes on.
class LockHeldUntil final : public platform::Clock {
public:
    LockHeldUntil(platform::ManualClock& clock, test::SecondProcess& holder, qint64 untilMs)
        : m_clock(clock), m_holder(holder), m_until(untilMs) {}
    QDateTime now() const override { return m_clock.now(); }
    QDateTime utcNow() const override { return m_clock.utcNow(); }
    qint64 monotonicMs() const override { return m_clock.monotonicMs(); }
    // The clock moves first and is compared afterwards, so the lock is let go in the very sleep
    // that reaches the time. With a limit of 1500 and sleeps of 400 ms that is the fourth, at
    // 1600. The flag is set so that the other process is ended once, however many sleeps follow.
    void sleepMs(qint64 ms) override {
        m_clock.advanceMs(ms);
        if (!m_released && m_clock.monotonicMs() >= m_until) {
            m_released = true;
            (void)m_holder.finish();
        }
    }
    bool released() const { return m_released; }

private:
    platform::ManualClock& m_clock;
    test::SecondProcess& m_holder;
    // A point on the clock's monotonic scale, not a duration.
    qint64 m_until;
    bool m_released = false;
};

// A basket of 5,000 keys issued to a person after "All rows": the wait sign comes at once after
// the answer (before the rows are even marked) and stands until the pages are refreshed; the
// booking is saved once with one journal line for each key, and every key goes to the person.
// While the question stands another workstation takes the access lock and keeps it for 1.5 s on
// the clock: the wait sign stands within half a second of the answer all the same, and the
// booking waits under it.
TEST_F(Basket, FiveThousandKeysAreBookedUnderTheWaitSignWithOneJournalLineEach) {
    constexpr int kKeys = 5000;
    constexpr qint64 kHeldMs = 1500;
    std::vector<int64_t> keys;
    {
        // The 5,000 records are created in one bracket and committed together, before the basket
        // refers to them.
        TUpdateBracket bracket(db());
        for (int i = 0; i < kKeys; ++i)
            keys.push_back(
                item(rcKey, {{"n", "Serie " + QByteArray::number(i)}, {"cnt", "1"}, {"total", "1"}}));
        ASSERT_TRUE(bracket.commit());
    }
    for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 0);
    ASSERT_TRUE(basket.startMode(bmIssueToPerson));
    choose(person2);
    basket.setOverview(false);
    // Filling the table and opening the form may have been recorded as well. The list compared
    // below is to begin with the apply.
    host.events.clear();
    // The times on the clock of the answer, of each showing of the wait sign and of the refresh.
    qint64 answeredAt = -1, refreshedAt = -1;
    std::vector<qint64> shownAt;
    host.onShowWait = [&] { shownAt.push_back(clock.monotonicMs()); };
    host.onRefresh = [&] { refreshedAt = clock.monotonicMs(); };
    // The order of these three matters at the end of the scope: the scoped clock refers to
    // heldClock, and heldClock to the process. Destroyed in reverse, each goes before the one it
    // uses, also when an ASSERT leaves the test early.
    std::unique_ptr<test::SecondProcess> other;
    std::unique_ptr<LockHeldUntil> heldClock;
    std::unique_ptr<platform::ScopedClock> scopedHeldClock;
    // Runs while the question is on screen, before the answer reaches the controller. The lock is
    // taken here so that the apply can begin and ask freely and meets the foreign lock only after
    // the answer.
    shown.whileShown = [&](const platform::MessageRequest& r) {
        host.events << QStringLiteral("asked: ") + r.message;
        other = std::make_unique<test::SecondProcess>(QStringLiteral("booking_helper"),
                                                      QStringList{dir.path(), QStringLiteral("Data"),
                                                                  QStringLiteral("OTHER@PC2"),
                                                                  QStringLiteral("hold-lock")});
        ASSERT_TRUE(other->started());
        // The helper writes this line once it has the lock. Without waiting for it the answer
        // could be given before the lock is really taken.
        ASSERT_EQ(other->line(), "held");
        answeredAt = clock.monotonicMs();
        heldClock = std::make_unique<LockHeldUntil>(clock, *other, answeredAt + kHeldMs);
        // From here the controller's waiting sleeps on heldClock, which ends the other process
        // 1500 ms after the answer.
        scopedHeldClock = std::make_unique<platform::ScopedClock>(*heldClock);
    };
    shown.queueAnswer(mrYes); // "All rows"
    const std::size_t journalBefore = journal().size();
    const auto r = basket.apply();
    // Gives the fixture's clock back before the results are read, so nothing below depends on the
    // special one.
    scopedHeldClock.reset();
    ASSERT_EQ(r.outcome, Outcome::Booked) << lastMessage().toStdString();
    EXPECT_EQ(r.booked, kKeys);
    ASSERT_EQ(shown.requests.size(), 1u) << "no other question or message";
    EXPECT_TRUE(shown.requests.front().message.contains(basketText(231)));
    // The sign stands during the first reading, is taken away for the question and comes back
    // after the answer. The first change of rows is the marking of all rows, the second the
    // removal of the booked ones; the refresh lies between them, and the sign goes last.
    const QStringList expected = {QStringLiteral("wait shown"),
                                  QStringLiteral("wait hidden"),
                                  QStringLiteral("asked: ") + shown.requests.front().message,
                                  QStringLiteral("wait shown"),
                                  QStringLiteral("rows changed"),
                                  QStringLiteral("refreshed under the wait sign"),
                                  QStringLiteral("rows changed"),
                                  QStringLiteral("wait hidden")};
    EXPECT_EQ(host.events, expected) << host.events.join(u'|').toStdString();
    ASSERT_TRUE(heldClock && heldClock->released()) << "the booking never waited for the other workstation";
    ASSERT_EQ(shownAt.size(), 2u);
    // The clock moves only by what is slept on it, so the half second measures waiting done before
    // the sign was shown and not the speed of the machine.
    EXPECT_LE(shownAt[1] - answeredAt, 500) << "the wait sign came late after the answer";
    EXPECT_GE(refreshedAt - answeredAt, kHeldMs) << "booked before the other workstation let go";

    const std::vector<QByteArrayList> lines = journal();
    ASSERT_EQ(lines.size() - journalBefore, std::size_t(kKeys));
    // The number of new lines alone would also fit if one key were written twice and another left
    // out. As many different object fields as lines rules that out.
    std::set<QByteArray> objects;
    for (std::size_t i = journalBefore; i < lines.size(); ++i)
        for (const QByteArray& field : lines[i])
            if (field.startsWith("o=")) objects.insert(field);
    EXPECT_EQ(objects.size(), std::size_t(kKeys)) << "each key's line once";
    auto fresh = reopen();
    TItemList linked;
    fresh->getItemLinks(person2, rcKey, linked);
    EXPECT_EQ(linked.count(), kKeys);
    // Each key had a single copy, so the last one created ends at 0.
    EXPECT_EQ(fresh->getItemField(keys.back(), "cnt"), "0");
    EXPECT_FALSE(table.hasAnyItems());
}

// Both bookings use the same controller. The first apply empties the basket, so the key added
// after it is row 1 again.
TEST_F(Basket, AttachingToABunchAndASingleReceipt) {
    table.addItem(key, QString(), 0, false, 0);
    basket.startMode(bmAttachToBunch);
    choose(bunch);
    basket.setMarkedRows({1});
    EXPECT_EQ(basket.apply().outcome, Outcome::Booked);
    EXPECT_EQ(held(key, bunch), 1);
    EXPECT_TRUE(receipts.empty()) << "no receipt for a bunch";

    table.addItem(key2, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person2);
    basket.setSingleReceipt(true);
    basket.setMarkedRows({1});
    EXPECT_EQ(basket.apply().outcome, Outcome::Booked);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_TRUE(receipts.front().request.singleReceipt);
    EXPECT_FALSE(receipts.front().request.loanOverview);
    // A single receipt stands for one key, and the request names it; the overview flag is off
    // because the two boxes exclude each other.
    EXPECT_EQ(receipts.front().request.firstKey, key2);
}

TEST_F(Basket, ATakeBackFromTwoPersonsWithoutOverviewIsBookedAndRemembered) {
    auto a = book(key, tmIssue, person, 2);
    auto b = book(key2, tmIssue, person2);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    table.addHolding(*a);
    table.addHolding(*b);
    // The identifier is entered in the row and not in the booked line. It has to survive the
    // return and come back with the remembered keys.
    table.row(1)->Cells[bcCopyId] = QStringLiteral("C-4");
    basket.startMode(bmTakeBack);
    // The rows belong to two persons, which the apply refuses while the overview is ticked.
    basket.setOverview(false);
    basket.setMarkedRows({1, 2});
    const auto r = basket.apply();
    ASSERT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(held(key, person), 0);
    EXPECT_EQ(held(key2, person2), 0);
    EXPECT_EQ(stock(key), "5");
    EXPECT_TRUE(receipts.empty());
    EXPECT_FALSE(table.hasAnyItems());

    // The same keys come back into the basket as plain records with identifier, cabinet and count.
    ASSERT_NE(memorizedReturns(), nullptr);
    EXPECT_EQ(addMemorizedReturnsToBasket(table), 2);
    ASSERT_EQ(table.itemCount(), 2);
    // The holding ended with the return, so the row comes back as a plain record. Its quantity of
    // 2 is taken from the returned line, and it can be issued again at once.
    EXPECT_EQ(table.row(1)->Holding, nullptr);
    EXPECT_EQ(table.row(1)->ItemId, key);
    EXPECT_EQ(table.cell(1, bcCopyId), QStringLiteral("C-4"));
    EXPECT_EQ(table.cell(1, bcQuantity), QStringLiteral("2"));
    EXPECT_EQ(table.row(1)->CabinetId, cab);
}

// Keys put into the basket from the keys list (as records, not as holdings): each issued to
// exactly one person in one line is taken back from that person; where that cannot be decided
// (issued to nobody, or in several lines) nothing is booked and the message names those keys.
TEST_F(Basket, KeysAddedAsRecordsAreTakenBackFromTheirOneHolder) {
    auto a = book(key, tmIssue, person, 2);
    auto b = book(key2, tmIssue, person2);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(key2, QString(), 0, false, 0);
    // A key added as a record stands for one copy, but person holds two in one line. With the
    // quantity set to 2 the whole line goes back and the stock returns from 3 to 5.
    table.row(1)->Cells[bcQuantity] = QStringLiteral("2");
    basket.startMode(bmTakeBack);
    basket.setOverview(false);
    basket.setMarkedRows({1, 2});
    shown.requests.clear();
    const auto r = basket.apply();
    ASSERT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(r.booked, 2);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(shown.requests.empty()) << shown.requests.front().message.toStdString();
    EXPECT_EQ(held(key, person), 0);
    EXPECT_EQ(held(key2, person2), 0);
    EXPECT_EQ(stock(key), "5");
    EXPECT_EQ(stock(key2), "5");

    // Not decidable: a key in stock only, a key issued twice; the key issued once waits with them.
    const int64_t inStock = item(rcKey, {{"n", "K3"}, {"cnt", "2"}, {"total", "2"}});
    link(inStock, cab);
    setCabinetCounts(inStock, "2", "2");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // After these bookings key2 has one line, K1 has two lines with different persons and K3 has
    // none, which gives one decidable key and both kinds that cannot be decided.
    ASSERT_TRUE(book(key, tmIssue, person) && book(key, tmIssue, person2) && book(key2, tmIssue, person));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    table.clear();
    table.addItem(key2, QString(), 0, false, 0);
    table.addItem(inStock, QString(), 0, false, 0);
    table.addItem(key, QString(), 0, false, 0);
    basket.startMode(bmTakeBack);
    basket.setOverview(false);
    basket.setMarkedRows({1, 2, 3});
    const QByteArray before = dbFileBytes();
    shown.requests.clear();
    EXPECT_EQ(basket.apply().outcome, Outcome::Stopped);
    ASSERT_EQ(shown.requests.size(), 1u);
    const QString told = shown.requests.front().message;
    // One box carries both reasons, each followed by the names of its keys on lines of their own:
    // K3 is issued to nobody, K1 more than once.
    EXPECT_TRUE(told.contains(basketText(280) + QStringLiteral("\rK3"))) << told.toStdString();
    EXPECT_TRUE(told.contains(basketText(281) + QStringLiteral("\rK1"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("K2"))) << "the key issued once is decided";
    EXPECT_EQ(dbFileBytes(), before);
    // The key that could be decided is not booked either: the apply takes back all marked rows or
    // none when a holder cannot be found.
    EXPECT_EQ(held(key2, person), 1);
}

TEST_F(Basket, ATakeBackWithOverviewAsksForTheReturnOverviewOfThePerson) {
    auto a = book(key, tmIssue, person);
    auto b = book(key2, tmIssue, person);
    ASSERT_TRUE(a && b);
    table.addHolding(*a);
    table.addHolding(*b);
    basket.startMode(bmTakeBack);
    basket.setMarkedRows({1, 2});
    ASSERT_EQ(basket.apply().outcome, Outcome::Booked);
    ASSERT_EQ(receipts.size(), 1u);
    // The request keeps the mode of the booking, while the list of booked items carries the
    // overview's own mode. The holder comes from the rows, as none was chosen.
    EXPECT_EQ(receipts.front().request.mode, tmReturn);
    EXPECT_EQ(receipts.front().doneMode, tmReturnOverview);
    EXPECT_EQ(receipts.front().request.holder.HolderId, person);
    EXPECT_TRUE(receipts.front().request.loanOverview);
    EXPECT_EQ(receipts.front().doneCount, 2);
}

TEST_F(Basket, ABookingThatStopsAtARowKeepsTheRowsBeforeItAndRemovesThem) {
    auto a = book(key, tmIssue, person);
    auto b = book(key2, tmIssue, person);
    auto c = book(key2, tmIssue, person);
    ASSERT_TRUE(a && b && c);
    table.addHolding(*a);
    table.addHolding(*b);
    table.addHolding(*c);
    // Another clerk took the second holding back meanwhile.
    ASSERT_TRUE(bookReturn(b.get(), QString(), 0));
    basket.startMode(bmTakeBack);
    basket.setMarkedRows({1, 2, 3});
    shown.requests.clear();
    const auto r = basket.apply();
    EXPECT_EQ(r.outcome, Outcome::PartlyBooked);
    EXPECT_EQ(r.booked, 1);
    // Row 1 is booked, row 2 fails and row 3 is not tried. The number refers to the basket as it
    // was at the apply: once row 1 has left, the failed row stands first, as the check of its guid
    // shows.
    EXPECT_EQ(r.failedRow, 2);
    EXPECT_TRUE(shownText(basketTextFmt(244, QStringLiteral("2"))));
    EXPECT_EQ(held(key, person), 0);
    EXPECT_EQ(held(key2, person), 1);
    ASSERT_EQ(table.itemCount(), 2) << "the booked row left, the failed and the later one stay";
    EXPECT_EQ(table.row(1)->Holding->GUID, b->GUID);
    ASSERT_EQ(receipts.size(), 1u);
    // The receipt covers what was really booked, here one key, although the apply did not finish.
    EXPECT_EQ(receipts.front().doneCount, 1);
}

TEST_F(Basket, AKeyHeldByAnotherWorkstationRefusesTheWholeApply) {
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(key2, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1, 2});
    const QByteArray before = dbFileBytes();
    {
        // The helper reserves the second key alone. The first one is free, so an apply that booked
        // row by row would change the file before it met the obstacle.
        test::SecondProcess other(QStringLiteral("booking_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                   QStringLiteral("reserve"), QString::number(key2)});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "held");
        shown.requests.clear();
        const auto r = basket.apply();
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_EQ(r.booked, 0);
        EXPECT_TRUE(shownText(QStringLiteral("OTHER@PC2")));
        EXPECT_EQ(dbFileBytes(), before) << "not even the first key";
        EXPECT_TRUE(journal().empty());
        EXPECT_TRUE(receipts.empty());
        EXPECT_EQ(table.itemCount(), 2);
        EXPECT_TRUE(basket.form().issuePanel);
        other.finish();
    }
    {
        // The access lock held elsewhere: refused as well.
        test::SecondProcess other(QStringLiteral("booking_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                   QStringLiteral("hold-lock")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "held");
        // The earlier refusal left the action, the holder and the marks in place, so the apply can
        // simply be repeated.
        EXPECT_EQ(basket.apply().outcome, Outcome::Refused);
        EXPECT_EQ(dbFileBytes(), before);
        other.finish();
    }
    // Once the other workstation let go, the same apply books both.
    EXPECT_EQ(basket.apply().outcome, Outcome::Booked);
    EXPECT_EQ(held(key2, person), 1);
    // Three applies, but one receipt: the two refused ones asked for none.
    EXPECT_EQ(receipts.size(), 1u);
}

// Another workstation issues the last copies after the basket was filled: the apply reads the
// file as it is now, so the shortage is asked about and a refusal leaves the stock at zero.
TEST_F(Basket, StockIssuedByAnotherWorkstationMeanwhileIsAskedAbout) {
    table.addItem(key, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1});
    // This workstation's image still says 5 when the other process takes all five copies. The
    // controller may not rely on it.
    ASSERT_EQ(db().getItemField(key, "cnt"), "5") << "the image as the basket was filled";
    {
        test::SecondProcess other(QStringLiteral("booking_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                   QStringLiteral("issue"), QString::number(key), QString::number(cab),
                                   QString::number(person2), QStringLiteral("5")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "issued");
        other.finish();
    }
    ASSERT_EQ(stock(key), "0");
    const QByteArray before = dbFileBytes();
    shown.requests.clear();
    shown.queueAnswer(mrCancel);
    const auto r = basket.apply();
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_TRUE(shownText(basketText(226))) << "the shortage is asked about";
    EXPECT_EQ(dbFileBytes(), before);
    // Issuing one copy from the old image would have written 4 over the 0 in the file. The stock
    // of 0 and the other person's 5 copies are both untouched.
    EXPECT_EQ(stock(key), "0") << "never below zero without the question";
    EXPECT_EQ(held(key, person), 0);
    EXPECT_EQ(held(key, person2), 5);
    EXPECT_EQ(table.itemCount(), 1);
    EXPECT_TRUE(receipts.empty());
}

// Another workstation issues the last copies while a question of the apply stands: the check
// under the lock finds the stock changed, the lock is given back before the change is told,
// nothing is booked and the row stays in the basket.
TEST_F(Basket, ABookingElsewhereWhileAQuestionStandsIsToldAndBooksNothing) {
    {
        // One of the five copies goes out with this identifier, which leaves 4 in stock and makes
        // the apply below ask about the identifier.
        TTransferOrder o = order(tmIssue, 1, person2);
        o.CopyId = QStringLiteral("E-1");
        ASSERT_TRUE(o.execute());
    }
    table.addItem(key, QStringLiteral("E-1"), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    bool otherBooked = false, lockHeldWhileShown = false;
    shown.whileShown = [&](const platform::MessageRequest& r) {
        // The condition is collected over all boxes of the apply, so one box shown under the lock
        // is enough to fail the check further down.
        lockHeldWhileShown = lockHeldWhileShown || db().accessProtection()->isOpen();
        // The foreign booking is made once, and only while the question about the identifier
        // stands. This places it after the first checks and before the check under the lock.
        if (otherBooked || !r.message.contains(GetLngTextCr(246))) return;
        otherBooked = true;
        test::SecondProcess other(QStringLiteral("booking_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                   QStringLiteral("issue"), QString::number(key), QString::number(cab),
                                   QString::number(person2), QStringLiteral("4")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "issued");
        other.finish();
    };
    shown.requests.clear();
    shown.queueAnswer(mrYes); // the identifier is in use: go on
    const auto r = basket.apply();
    // The second apply below shows its boxes without this step, which would otherwise go on
    // looking at them.
    shown.whileShown = nullptr;
    ASSERT_TRUE(otherBooked);
    EXPECT_FALSE(lockHeldWhileShown) << "no box while other workstations wait";
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_EQ(r.booked, 0);
    ASSERT_EQ(shown.requests.size(), 2u);
    const QString told = shown.requests.back().message;
    EXPECT_TRUE(told.startsWith(TTransferPageController::text(30))) << told.toStdString();
    // The numbers follow from the bookings: the apply first saw 4 copies, the other workstation
    // took all 4 and left 0, and issuing one more would give -1.
    EXPECT_TRUE(told.contains(TTransferPageController::text(34).arg(QStringLiteral("K1"), QStringLiteral("0"),
                                                                   QStringLiteral("4"), QStringLiteral("-1"))))
        << told.toStdString();
    EXPECT_EQ(stock(key), "0") << "never below zero without the question";
    EXPECT_EQ(held(key, person), 0);
    EXPECT_EQ(table.itemCount(), 1);
    EXPECT_TRUE(receipts.empty());

    // Applied again, the shortage is asked about as for a single desk.
    shown.requests.clear();
    // Two answers in the order of the questions: the identifier is still in use and is accepted,
    // then the shortage is cancelled.
    shown.queueAnswer(mrYes);
    shown.queueAnswer(mrCancel);
    EXPECT_EQ(basket.apply().outcome, Outcome::Stopped);
    EXPECT_TRUE(shownText(basketText(226)));
    EXPECT_EQ(stock(key), "0");
}

TEST_F(Basket, ASaveThatFailsBooksNothingAndKeepsTheRows) {
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(key2, QString(), 0, false, 0);
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1, 2});
    const QByteArray before = dbFileBytes();
    TBasketController::TApplyResult r;
    {
        // Half the present file size is too little for a complete database file, so the write
        // fails in the middle of the save. The block ends the limit before the file is read again
        // for the checks.
        test::ScopedFileSizeLimit limit(static_cast<rlim_t>(before.size() / 2));
        ASSERT_TRUE(limit.ok());
        r = basket.apply();
    }
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_EQ(r.booked, 0) << "nothing booked is reported as booked";
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(receipts.empty());
    EXPECT_EQ(table.itemCount(), 2);
    EXPECT_EQ(held(key, person), 0);
    // Nothing may be remembered or sent to the receipts from a booking that did not reach the
    // file.
    EXPECT_EQ(memorizedReturns(), nullptr);
}

TEST_F(Basket, ADoubleLockTheRowsWouldCompleteIsRefused) {
    // The record lists its keys as kind 16, each key its double locks as kind 67.
    const int64_t lock = item(rcDoubleLock, {{"n", "Tresor"}});
    db().linkItems(key, lock, 16, rcDoubleLock);
    db().linkItems(key2, lock, 16, rcDoubleLock);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    table.addItem(key, QString(), 0, false, 0);
    table.addItem(key2, QString(), 0, false, 0);
    // Neither key is held by anyone yet. The lock would be completed by the two rows together, so
    // the check has to take all marked rows of the apply into account and not just what the person
    // already has.
    basket.startMode(bmIssueToPerson);
    choose(person);
    basket.setMarkedRows({1, 2});
    const QByteArray before = dbFileBytes();
    shown.requests.clear();
    EXPECT_EQ(basket.apply().outcome, Outcome::Stopped);
    EXPECT_TRUE(shownText(QStringLiteral("Tresor")));
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_EQ(table.itemCount(), 2);
}

} // namespace
