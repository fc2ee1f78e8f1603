// The transfer page's logic without widgets: start refusals, count clamps, the stock preview,
// the apply checks in their order and the booking of all keys of an apply.
#include "handover/TransferPageUnit.h"

#include "BookingFixture.h"
#include "foundation/LngUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "handover/BasketTableUnit.h"
#include "support/FileSizeLimit.h"
#include "support/LngFormTestSupport.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace clavora;
using platform::mrCancel;
using platform::mrYes;
using platform::mrOk;
using Outcome = TTransferPageController::TApplyOutcome;

namespace {

class RecordingHost : public TTransferPageHost {
public:
    int64_t currentKeyOfKeysCard() override { return currentKey; }
    int64_t personShownOnPersonsCard() override { return shownPerson; }
    bool keysCardEditing() override { return editing; }
    void showKeysPage() override { ++keysPageShown; }
    void showTransferPage() override { ++transferPageShown; }
    void refreshAfterBooking(int64_t) override { ++refreshed; }
    void showBookingWait() override {
        ++waits;
        if (onWait) onWait();
    }
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r) override {
        receipts.push_back(r);
        receiptDone.push_back(r.done ? r.done->count() : -1);
    }
    bool signaturePadOffered() override { return padOffered; }
    int64_t currentKey = 0, shownPerson = 0;
    bool editing = false;
    bool padOffered = false;
    int keysPageShown = 0, transferPageShown = 0, refreshed = 0, waits = 0;
    std::function<void()> onWait;
    std::vector<TTransferReceiptRequest> receipts;
    std::vector<int> receiptDone;
};

class TransferPage : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        TTransferPageController::resetRemembered();
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "5"}, {"total", "5"}});
        link(key2, cab);
        setCabinetCounts(key2, "5", "5");
        clerk = item(rcUser, {{"n", "Clerk"}});
        db().setActingUserID(clerk);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        host.currentKey = key;
    }

    bool start(TransferModeType mode, int64_t holder = 0, int32_t count = 0,
               const TItemList* keys = nullptr) {
        TTransferStartArgs a;
        a.mode = mode;
        a.holder = holder;
        a.cabinet = mode == tmIssue || mode == tmDamaged ? 0 : cab;
        a.count = count;
        a.keys = keys;
        return page.startTransfer(a);
    }
    TItemList bothKeys() const {
        TItemList l;
        l.add(key);
        l.add(key2);
        return l;
    }
    QString field(int64_t id, const char* name) {
        auto fresh = reopen();
        return QString::fromUtf8(fresh->getItemField(id, name));
    }
    int holdings(int64_t item, int64_t holder) {
        auto fresh = reopen();
        return createOwnersInfoList(*fresh, item, holder, true)->Count();
    }

    RecordingHost host;
    TTransferPageController page{&host};
    int64_t key2 = 0, clerk = 0;
};

TEST_F(TransferPage, StartIsRefusedWithoutKeyRightOrWhileBusy) {
    // No key: text 2, a statement with OK alone (Escape answers it); the page stays.
    host.currentKey = 0;
    const int before = host.keysPageShown;
    EXPECT_FALSE(start(tmIssue, person));
    EXPECT_EQ(lastMessage(), TTransferPageController::text(2));
    EXPECT_EQ(platform::buttonResults(shown.requests.back()), QList<int>{mrOk});
    EXPECT_EQ(shown.requests.back().escapeResult, mrOk);
    EXPECT_EQ(host.keysPageShown, before);
    EXPECT_FALSE(page.transferInProgress(false));
    host.currentKey = key;

    // The keys card is editing.
    host.editing = true;
    EXPECT_FALSE(start(tmIssue, person));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Schl\u00FCssel-Eingabe")));
    host.editing = false;

    // Each mode's right.
    struct Case {
        TransferModeType mode;
        TUserAuthIndex right;
    };
    for (const Case& c :
         {Case{tmIssue, UserCanKeyIssue}, Case{tmReturn, UserCanKeyReturn}, Case{tmLost, UserCanKeyLost},
          Case{tmFound, UserCanKeyLost}, Case{tmOrder, UserCanKeyOrder}, Case{tmDamaged, UserCanKeyOrder}}) {
        SCOPED_TRACE(int(c.mode));
        userAuth().Rights[c.right] = UaNo;
        EXPECT_FALSE(start(c.mode, person));
        EXPECT_FALSE(page.transferInProgress(false));
        userAuth().Rights[c.right] = UaYesAll;
    }

    // A second start while one is prepared names the first.
    ASSERT_TRUE(start(tmIssue, person));
    EXPECT_TRUE(page.transferInProgress(false));
    EXPECT_FALSE(start(tmOrder));
    EXPECT_TRUE(lastMessage().contains(TTransferPageController::text(20)));
    EXPECT_EQ(page.order()->Mode, tmIssue);

    // The persons card's person stands in for a missing holder.
    shown.queueAnswer(mrYes);
    ASSERT_TRUE(page.cancel());
    host.shownPerson = person2;
    ASSERT_TRUE(start(tmIssue));
    EXPECT_EQ(page.form().newOwner.chosenId(), person2);
}

TEST_F(TransferPage, CountIsClampedAndTheStockPreviewColoured) {
    struct Case {
        TransferModeType mode;
        int32_t startCount;
        QString typed;
        QString shown;
        QString newQty;
        TFieldColour colour;
    };
    const TFieldColour ok = TFieldColour::View, bad = TFieldColour::Invalid;
    for (const Case& c : std::vector<Case>{
             {tmReturn, 3, "0", "1", "6", ok}, // a holding of 3: 1 to 3 only
             {tmReturn, 3, "5", "3", "8", ok},
             {tmReturn, 3, "x", "1", "6", ok},
             {tmIssue, 0, "3", "3", "2", ok},   // cnt 5 - 3
             {tmIssue, 0, "6", "6", "-1", bad}, // the stock would become negative
             {tmIssue, 0, "1000", "999", "-994", bad},
             {tmOrder, 0, "4", "4", "9", ok},
             // A loss counts the holder's copies (TransferPageChoicesTest).
         }) {
        SCOPED_TRACE(c.typed.toStdString() + " mode " + std::to_string(int(c.mode)));
        ASSERT_TRUE(start(c.mode, person, c.startCount));
        EXPECT_EQ(page.form().oldQty.text, QStringLiteral("5"));
        page.countChanged(c.typed);
        EXPECT_EQ(page.form().adjustQty.text, c.shown);
        EXPECT_EQ(page.form().newQty.text, c.newQty);
        EXPECT_EQ(page.form().newQty.colour, c.colour);
        // The sign follows the booking's factor.
        EXPECT_EQ(page.form().quantitySign, c.mode == tmIssue ? "-" : "+");
        page.clearPage();
        shown.queueAnswer(mrYes);
        ASSERT_TRUE(page.cancel());
    }
    // The spinner stays within 1 and the start count.
    ASSERT_TRUE(start(tmReturn, person, 2));
    page.countSpin(false);
    EXPECT_EQ(page.form().adjustQty.text, QStringLiteral("1"));
    page.countSpin(true);
    page.countSpin(true);
    page.countSpin(true);
    EXPECT_EQ(page.form().adjustQty.text, QStringLiteral("2"));
}

TEST_F(TransferPage, SeveralKeysBookOneCopyEachAndLeaveOutTheSingleReceipt) {
    const TItemList keys = bothKeys();
    ASSERT_TRUE(start(tmIssue, person, 0, &keys));
    const TTransferForm& f = page.form();
    EXPECT_TRUE(f.keyName.text.startsWith(QStringLiteral("2 ")));
    EXPECT_FALSE(f.adjustQty.enabled);
    EXPECT_EQ(f.adjustQty.text, QStringLiteral("1"));
    EXPECT_TRUE(f.oldQty.text.isEmpty());
    EXPECT_FALSE(f.print.enabled);
    EXPECT_FALSE(f.print.checked);
    EXPECT_TRUE(f.overview.checked) << "the remembered receipt choice ticks the overview";
    EXPECT_EQ(f.helpPage, QStringLiteral("issue.html"));
    EXPECT_EQ(f.limit.colour, TFieldColour::Input);
    // Both keys lie in cabinet A: the source offers it and has it chosen, so that each key's
    // cabinet line follows its stock.
    EXPECT_EQ(f.oldOwner.chosenId(), cab);

    page.limitChanged(FormatPackedDate(PackedDateNextDay(GetLocalPackedDate())));
    const auto r = page.apply();
    EXPECT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(r.booked, 2);
    for (const int64_t k : {key, key2}) EXPECT_EQ(reopen()->getLinkSetting(k, cab, "ct"), QByteArray("4"));
    EXPECT_EQ(holdings(key, person), 1);
    EXPECT_EQ(holdings(key2, person), 1);
    EXPECT_EQ(field(key, "cnt"), QStringLiteral("4"));
    EXPECT_EQ(field(key2, "cnt"), QStringLiteral("4"));
    EXPECT_EQ(journal().size(), 2u);
    ASSERT_EQ(host.receipts.size(), 1u);
    EXPECT_EQ(host.receiptDone[0], 2);
    EXPECT_TRUE(host.receipts[0].loanOverview);
    EXPECT_FALSE(host.receipts[0].singleReceipt);
    EXPECT_EQ(host.receipts[0].holder.HolderId, person);
    EXPECT_EQ(reopen()->getIniValue(clerk, "ReceiptType"), QByteArray("2"));
    EXPECT_FALSE(page.transferInProgress(false));
    EXPECT_FALSE(page.form().groupEnabled);
}

TEST_F(TransferPage, RememberedChoicesAndReceiptTypeFollowTheLastApply) {
    struct Case {
        bool print, overview;
        const char* receiptType;
    };
    for (const Case& c : {Case{true, true, "3"}, Case{false, false, "0"}, Case{true, false, "1"}}) {
        ASSERT_TRUE(start(tmIssue, person));
        page.setPrintChecked(c.print);
        page.setOverviewChecked(c.overview);
        ASSERT_EQ(page.apply().outcome, Outcome::Booked);
        EXPECT_EQ(reopen()->getIniValue(clerk, "ReceiptType"), QByteArray(c.receiptType));
        EXPECT_EQ(TTransferPageController::rememberedPrint(), c.print);
        EXPECT_EQ(TTransferPageController::rememberedOverview(), c.overview);
        ASSERT_TRUE(start(tmIssue, person));
        EXPECT_EQ(page.form().print.checked, c.print);
        EXPECT_EQ(page.form().overview.checked, c.overview);
        shown.queueAnswer(mrYes);
        ASSERT_TRUE(page.cancel());
    }
    // A bunch as holder leaves the single receipt out.
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    initSharedTexts(); // the owner-kind words, as the program's start makes them
    ASSERT_TRUE(start(tmIssue, bunch));
    EXPECT_FALSE(page.form().print.enabled);
    // The bunch stands in its row as the word of its owner kind, with the bunch as the object.
    ASSERT_EQ(page.form().newOwner.entries.size(), 1u);
    EXPECT_EQ(page.form().newOwner.entries[0].text, UnitCV100::GetText(85));
    EXPECT_EQ(page.form().newOwner.chosenId(), bunch);
}

// With a signature pad set up, an issue offers the pad box ticked instead of the plain receipt;
// the user's "ReceiptType" then holds bit 4 and the receipt is made to be signed. A return
// offers no pad, and its keys are remembered for the basket.
TEST_F(TransferPage, ThePadBoxIsOfferedForAnIssueAndReturnsAreRemembered) {
    host.padOffered = true;
    ASSERT_TRUE(start(tmIssue, person));
    EXPECT_TRUE(page.form().signature.visible);
    EXPECT_TRUE(page.form().signature.checked);
    EXPECT_FALSE(page.form().print.checked) << "the signed receipt takes the plain one's place";
    page.setOverviewChecked(false);
    ASSERT_EQ(page.apply().outcome, Outcome::Booked);
    EXPECT_EQ(reopen()->getIniValue(clerk, "ReceiptType"), QByteArray("4"));
    ASSERT_EQ(host.receipts.size(), 1u);
    EXPECT_TRUE(host.receipts[0].singleReceipt);

    setMemorizedReturns(nullptr);
    // A return of the holding, as the keys card starts it.
    const auto held = createOwnersInfoList(db(), key, person, false);
    ASSERT_EQ(held->Count(), 1);
    TTransferStartArgs back;
    back.mode = tmReturn;
    back.holder = person;
    back.cabinet = cab;
    back.count = 1;
    back.holdingGuid = held->item(0)->GUID;
    back.holdingDate = held->item(0)->Date;
    ASSERT_TRUE(page.startTransfer(back));
    EXPECT_FALSE(page.form().signature.visible);
    ASSERT_EQ(page.apply().outcome, Outcome::Booked);
    ASSERT_NE(memorizedReturns(), nullptr);
    ASSERT_EQ(memorizedReturns()->count(), 1);
    EXPECT_EQ(memorizedReturns()->item(0)->ItemId, key);
    setMemorizedReturns(nullptr);

    host.padOffered = false;
    ASSERT_TRUE(start(tmIssue, person));
    EXPECT_FALSE(page.form().signature.visible);
    // A person saved meanwhile on the persons card is offered; the choice stays.
    const int64_t newcomer = item(rcPerson, {{"n", "Neu, Nina"}});
    EXPECT_LT(page.form().newOwner.indexOfId(newcomer), 0);
    page.refreshPersonChoice();
    EXPECT_GE(page.form().newOwner.indexOfId(newcomer), 0);
    EXPECT_EQ(page.form().newOwner.chosenId(), person);
    shown.queueAnswer(mrYes);
    ASSERT_TRUE(page.cancel());
}

TEST_F(TransferPage, NowAndTheShortTimeFormsDateTheBooking) {
    ASSERT_TRUE(start(tmIssue, person));
    for (const QString& t : {QStringLiteral("Jetzt"), QStringLiteral("JETZT"), QStringLiteral("")}) {
        page.dateChanged(t);
        EXPECT_EQ(page.form().date.colour, TFieldColour::Input) << t.toStdString();
    }
    page.dateChanged(QStringLiteral("kein Datum"));
    EXPECT_EQ(page.form().date.colour, TFieldColour::Invalid);
    page.dateSpin(true); // an unreadable date becomes today
    EXPECT_EQ(page.form().date.text, PackedDateToText(GetLocalPackedDate()));
    EXPECT_EQ(page.form().date.colour, TFieldColour::Input);

    // The deadline spinner on an empty deadline: tomorrow or yesterday.
    page.limitChanged(QString());
    page.limitSpin(true);
    EXPECT_EQ(page.form().limit.text, PackedDateToText(PackedDateNextDay(GetLocalPackedDate())));
    page.limitChanged(QString());
    page.limitSpin(false);
    EXPECT_EQ(page.form().limit.text, PackedDateToText(PackedDatePrevDay(GetLocalPackedDate())));
    // A deadline with a time keeps only its date.
    page.limitChanged(PackedDateToText(PackedDateNextDay(GetLocalPackedDate())) + QStringLiteral(" 8:30"));
    page.limitExit();
    EXPECT_EQ(page.form().limit.text, PackedDateToText(PackedDateNextDay(GetLocalPackedDate())));
    page.limitChanged(QString());

    page.dateChanged(QStringLiteral("jEtZt"));
    ASSERT_EQ(page.apply().outcome, Outcome::Booked);
    const auto now = reopen();
    auto lines = createOwnersInfoList(*now, key, person, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->Date, PackedDateToDate(GetLocalPackedDate()).toString(Qt::ISODate));
    EXPECT_FALSE(lines->item(0)->Time.isEmpty()) << "now books the current time";

    // A date and 8:30 books that date with the time 08:30.
    const PackedDate yesterday = PackedDatePrevDay(GetLocalPackedDate());
    ASSERT_TRUE(start(tmIssue, person2));
    page.dateChanged(PackedDateToText(yesterday) + QStringLiteral(" 8:30"));
    EXPECT_EQ(page.form().date.colour, TFieldColour::Input);
    ASSERT_EQ(page.apply().outcome, Outcome::Booked);
    EXPECT_TRUE(page.order()->TimeStamp.endsWith(QStringLiteral("08:30")))
        << page.order()->TimeStamp.toStdString();
    EXPECT_EQ(page.order()->Date, yesterday);
}

// The back-dating warning speaks of the booking just made: one due from bookings elsewhere (the
// basket, an import) does not come after a booking dated now, the day's latest; a page booking
// dated before the earliest back-dated one brings it, once in the run.
TEST_F(TransferPage, TheBackDatingWarningFollowsOnlyABookingDatedBeforeAnEarlierOne) {
    const auto daysBack = [](int n) {
        PackedDate d = GetLocalPackedDate();
        while (n-- > 0) d = PackedDatePrevDay(d);
        return d;
    };
    for (const int back : {10, 20}) {
        TTransferOrder o = order(tmOrder, 1);
        o.Date = daysBack(back);
        ASSERT_TRUE(o.execute());
    }
    ASSERT_EQ(backdatingWarning(), 1) << "due from the bookings elsewhere";
    const QString warning = GetLngTextCr(33);
    const auto warned = [&] {
        return std::count_if(shown.requests.begin(), shown.requests.end(),
                             [&](const platform::MessageRequest& r) { return r.message == warning; });
    };
    const struct {
        const char* what;
        QString date;
        long warnings;
        int state;
    } steps[] = {
        {"now", QStringLiteral("jetzt"), 0, 0},
        {"today", PackedDateToText(GetLocalPackedDate()), 0, 0},
        {"after the earliest", PackedDateToText(daysBack(15)), 0, 0},
        {"before the earliest", PackedDateToText(daysBack(30)), 1, 2},
        {"before it again: once in the run", PackedDateToText(daysBack(40)), 0, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(start(tmIssue, person));
        page.dateChanged(step.date);
        shown.requests.clear();
        ASSERT_EQ(page.apply().outcome, Outcome::Booked);
        EXPECT_EQ(warned(), step.warnings);
        EXPECT_EQ(backdatingWarning(), step.state);
    }
}

// A change of language while a movement is prepared: its caption and the date field's word for
// now follow, so that the word still books now and is not refused as a date.
TEST_F(TransferPage, ALanguageChangeRetextsTheMovementUnderWay) {
    test::TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_TRUE(start(tmIssue, person));
    const QString nowEnglish = page.form().date.text;
    const QString captionEnglish = page.form().groupCaption;
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    page.retext();
    EXPECT_NE(page.form().date.text, nowEnglish);
    EXPECT_EQ(page.form().date.text, TTransferPageController::text(12));
    EXPECT_NE(page.form().groupCaption, captionEnglish);
    EXPECT_EQ(page.form().date.colour, TFieldColour::Input);
    // A date the user typed stays as typed.
    page.dateChanged(QStringLiteral("1.2.2026 8:30"));
    page.retext();
    EXPECT_EQ(page.form().date.text, QStringLiteral("1.2.2026 8:30"));
    page.dateChanged(TTransferPageController::text(12));
    ASSERT_EQ(page.apply().outcome, Outcome::Booked);
    EXPECT_EQ(page.order()->Date, GetLocalPackedDate());
}

// Holders shown by the word of their kind follow a change of language; a chosen holder stays
// chosen and a missing one stays marked.
TEST_F(TransferPage, ALanguageChangeRewordsTheHoldersAndKeepsTheChoice) {
    test::TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    initSharedTexts();
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    const int64_t loose = item(rcKey, {{"n", "ohne Schrank"}, {"cnt", "2"}, {"total", "2"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    host.currentKey = loose;
    ASSERT_TRUE(start(tmIssue, bunch));
    const auto texts = [](const TTransferCombo& c) {
        QStringList l;
        for (const auto& e : c.entries) l << e.text;
        return l;
    };
    EXPECT_EQ(texts(page.form().oldOwner), QStringList{QStringLiteral("Key cabinet")});
    EXPECT_EQ(texts(page.form().newOwner), QStringList{QStringLiteral("Key bunch")});
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    initSharedTexts();
    page.retext();
    EXPECT_EQ(texts(page.form().oldOwner), QStringList{QStringLiteral("Schl\u00FCsselschrank")});
    EXPECT_EQ(texts(page.form().newOwner), QStringList{QStringLiteral("Schl\u00FCsselbund")});
    EXPECT_EQ(page.form().newOwner.chosenId(), bunch);
    shown.queueAnswer(mrYes);
    ASSERT_TRUE(page.cancel());

    // A person chosen, and an issue still without one.
    host.currentKey = key;
    for (const int64_t holder : {person, int64_t(0)}) {
        ASSERT_TRUE(start(tmIssue, holder));
        const TTransferCombo before = page.form().newOwner;
        const int64_t cabinet = page.form().oldOwner.chosenId();
        page.retext();
        EXPECT_EQ(page.form().newOwner.chosenId(), before.chosenId());
        EXPECT_EQ(page.form().newOwner.colour, before.colour);
        EXPECT_EQ(page.form().newOwner.entries.size(), before.entries.size());
        EXPECT_EQ(page.form().oldOwner.chosenId(), cabinet);
        shown.queueAnswer(mrYes);
        ASSERT_TRUE(page.cancel());
    }
}

// The deadline is read as the field holds it: a time behind the date is ignored also when the
// field was not left; a year or a month alone is no deadline (the field is marked, nothing booked).
TEST_F(TransferPage, TheDeadlineIsReadWithItsTimeAndAsAFullDate) {
    const PackedDate inAWeek = DateToPackedDate(QDate::currentDate().addDays(7));
    const struct {
        QString text;
        PackedDate deadline; // 0: refused
    } cases[] = {
        {PackedDateToText(inAWeek) + QStringLiteral(" 8:30"), inAWeek},
        {QStringLiteral("  ") + PackedDateToText(inAWeek) + QStringLiteral(" 17:05  "), inAWeek},
        {QString::number(QDate::currentDate().year() + 1), 0},
        {QStringLiteral("05.%1").arg(QDate::currentDate().year() + 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(start(tmIssue, person));
        page.limitChanged(c.text);
        EXPECT_EQ(page.form().limit.colour, c.deadline > 0 ? TFieldColour::Input : TFieldColour::Invalid);
        if (c.deadline == 0) {
            EXPECT_NE(page.apply().outcome, Outcome::Booked);
            shown.queueAnswer(mrYes);
            ASSERT_TRUE(page.cancel());
            continue;
        }
        ASSERT_EQ(page.apply().outcome, Outcome::Booked);
        EXPECT_EQ(page.order() ? page.order()->Deadline : PackedDate(0), c.deadline);
    }
}

// Each check of an apply stops it with its message and books nothing; where two checks fail,
// the earlier one speaks.
TEST_F(TransferPage, ApplyChecksStopInTheirOrder) {
    const int64_t gone = item(rcPerson, {{"n", "Weg"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<int> answers;
        QString message; // '' : a language phrase; checked by count only
        bool books;
    };
    const QString tomorrow = PackedDateToText(PackedDateNextDay(GetLocalPackedDate()));
    const QString yesterday = PackedDateToText(PackedDatePrevDay(GetLocalPackedDate()));
    std::vector<Case> cases{
        {"no person", [&] { page.chooseNewOwner(-1); }, {}, TTransferPageController::text(5), false},
        {"no person before a bad date",
         [&] {
             page.chooseNewOwner(-1);
             page.dateChanged(QStringLiteral("nix"));
         },
         {},
         TTransferPageController::text(5),
         false},
        {"bad date", [&] { page.dateChanged(QStringLiteral("nix")); }, {}, QString(), false},
        {"bad deadline", [&] { page.limitChanged(QStringLiteral("nix")); }, {}, QString(), false},
        {"deadline before date, cancelled",
         [&] {
             page.dateChanged(tomorrow);
             page.limitChanged(yesterday);
         },
         {mrCancel},
         TTransferPageController::text(7).left(20),
         false},
        {"deadline before date, yes",
         [&] {
             page.dateChanged(tomorrow);
             page.limitChanged(yesterday);
         },
         {mrYes},
         QString(),
         true},
        {"negative stock, cancelled",
         [&] { page.countChanged(QStringLiteral("6")); },
         {mrCancel},
         QStringLiteral("negativ"),
         false},
        {"negative stock, yes", [&] { page.countChanged(QStringLiteral("6")); }, {mrYes}, QString(), true},
        {"no cabinet, OK", [&] { page.chooseOldOwner(0); }, {mrYes}, QString(), false},
        {"no cabinet before no person",
         [&] {
             page.chooseOldOwner(0);
             page.chooseNewOwner(-1);
         },
         {mrYes},
         QString(),
         false},
        {"no cabinet, ignored", [&] { page.chooseOldOwner(0); }, {platform::mrNo}, QString(), true},
        {"text with a bar", [&] { page.remarkChanged(QStringLiteral("a|b")); }, {}, QString(), false},
        {"person no longer active",
         [&] {
             page.takePickedPerson(gone);
             ASSERT_TRUE(db().deleteItem(gone));
             ASSERT_TRUE(db().flushCacheAndSaveDB());
         },
         {},
         QString(),
         false},
    };
    // The wait message comes once every question was answered, and only for a booking.
    size_t questionsBeforeWait = 0;
    host.onWait = [&] { questionsBeforeWait = shown.requests.size(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.receipts.clear();
        ASSERT_TRUE(start(tmIssue, person));
        ASSERT_EQ(page.form().oldOwner.chosenId(), cab);
        c.prepare();
        for (const int a : c.answers) shown.queueAnswer(a);
        shown.requests.clear();
        host.waits = 0;
        const QByteArray before = dbFileBytes();
        const size_t lines = journal().size();
        const auto r = page.apply();
        EXPECT_EQ(r.outcome == Outcome::Booked, c.books);
        EXPECT_EQ(host.waits, c.books ? 1 : 0);
        if (c.books) {
            EXPECT_EQ(questionsBeforeWait, shown.requests.size()) << "no question after the wait message";
        }
        if (!c.books) {
            EXPECT_EQ(dbFileBytes(), before);
            EXPECT_EQ(journal().size(), lines);
            ASSERT_FALSE(shown.requests.empty());
            if (!c.message.isEmpty()) {
                EXPECT_TRUE(shown.requests.front().message.contains(c.message));
            }
            EXPECT_TRUE(page.transferInProgress(false)) << "the page stays prepared";
            shown.queueAnswer(mrYes);
            ASSERT_TRUE(page.cancel());
        } else {
            EXPECT_EQ(journal().size(), lines + 1);
            // Take it back for the next case.
            ASSERT_TRUE(returnKeyOfHolder(key, person, QString(), 0));
        }
        EXPECT_TRUE(shown.answers.empty()) << "every scripted question was asked";
        shown.answers.clear();
    }
}

// The per-cabinet right holds at apply for every mode that carries a cabinet, with the mode's
// own right, and the mode's right is asked again at apply.
TEST_F(TransferPage, RightsAreCheckedAgainAtApplyForTheChosenCabinet) {
    const int64_t cab2 = item(rcKeyCabinet, {{"n", "Schrank B"}});
    link(key, cab2);
    link(clerk, cab2);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    struct Case {
        TransferModeType mode;
        TUserAuthIndex right;
        bool intoStorage; // the cabinet is the destination
        std::function<void()> prepare;
    };
    const std::vector<Case> cases{
        {tmIssue, UserCanKeyIssue, false, {}},
        {tmDamaged, UserCanKeyOrder, false, {}},
        {tmOrder, UserCanKeyOrder, true, {}},
        {tmReturn, UserCanKeyReturn, true, [&] { ASSERT_TRUE(order(tmIssue, 1, person).execute()); }},
        {tmFound, UserCanKeyLost, true,
         [&] {
             ASSERT_TRUE(order(tmIssue, 1, person).execute());
             ASSERT_TRUE(order(tmLost, 1, person).execute());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        if (c.prepare) c.prepare();
        userAuth().Rights[c.right] = UaAssignedCabinet;
        ASSERT_TRUE(start(c.mode, person));
        auto choose = [&](int64_t cabinet) {
            if (c.intoStorage)
                page.chooseNewOwner(page.form().newOwner.indexOfId(cabinet));
            else
                page.chooseOldOwner(page.form().oldOwner.indexOfId(cabinet));
        };
        choose(cab);
        const QByteArray before = dbFileBytes();
        shown.requests.clear();
        EXPECT_EQ(page.apply().outcome, Outcome::Stopped);
        EXPECT_EQ(lastMessage(), GetLngTextCr(240));
        EXPECT_EQ(dbFileBytes(), before);
        choose(cab2);
        // The right taken away after the start.
        userAuth().Rights[c.right] = UaNo;
        EXPECT_EQ(page.apply().outcome, Outcome::Stopped);
        EXPECT_EQ(dbFileBytes(), before);
        userAuth().Rights[c.right] = UaAssignedCabinet;
        EXPECT_EQ(page.apply().outcome, Outcome::Booked);
        userAuth().Rights[c.right] = UaYesAll;
    }
}

// Another workstation holding any record of the apply (one of the keys, or the person) refuses
// the whole apply: not even the keys before it are booked.
TEST_F(TransferPage, ARecordReservedElsewhereRefusesTheWholeApply) {
    const TItemList keys = bothKeys();
    for (const int64_t held : {key2, person}) {
        SCOPED_TRACE(held == person ? "the person" : "the second key");
        const QByteArray before = dbFileBytes();
        const size_t lines = journal().size();
        host.receipts.clear();
        ASSERT_TRUE(start(tmIssue, person, 0, &keys));
        {
            test::SecondProcess other(QStringLiteral("booking_helper"),
                                      {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                       QStringLiteral("reserve"), QString::number(held)});
            ASSERT_TRUE(other.started());
            ASSERT_EQ(other.line(), "held");
            shown.requests.clear();
            const auto r = page.apply();
            EXPECT_EQ(r.outcome, Outcome::Refused);
            EXPECT_EQ(r.booked, 0);
            EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER@PC2")));
            EXPECT_EQ(dbFileBytes(), before) << "not even the first key";
            EXPECT_EQ(journal().size(), lines);
            EXPECT_TRUE(host.receipts.empty());
            EXPECT_TRUE(page.transferInProgress(false));
            EXPECT_TRUE(page.form().applyEnabled);
            other.finish();
        }
        // Once the other workstation let go, the same apply books both.
        EXPECT_EQ(page.apply().outcome, Outcome::Booked);
        EXPECT_EQ(holdings(key, person), 1);
        EXPECT_EQ(holdings(key2, person), 1);
        EXPECT_EQ(host.receipts.size(), 1u);
        ASSERT_TRUE(returnKeyOfHolder(key, person, QString(), 0));
        ASSERT_TRUE(returnKeyOfHolder(key2, person, QString(), 0));
    }
}

// Another workstation books or changes what an apply relies on between its questions and its
// lock: the check under the lock finds it, gives the lock back, tells what changed and asks the
// questions again on the new state; nothing is booked unasked.
TEST_F(TransferPage, AChangeElsewhereBeforeTheLockIsToldAndAskedAgain) {
    const QString negativeStock = UnitCV100::GetText(111).replace(QStringLiteral("#13#"), QStringLiteral("\r"));
    struct Case {
        const char* name;
        const char* stock;                // K1's stock when the page is prepared
        std::function<void()> meanwhile;  // the other workstation's change
        std::vector<int> answers;         // to the questions asked again
        QString told;                     // a line of the change told; '' : nothing told
        bool books;
        const char* stockAfter;
    };
    const auto otherIssues = [this] {
        test::SecondProcess other(QStringLiteral("booking_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                                   QStringLiteral("issue"), QString::number(key), QString::number(cab),
                                   QString::number(person2), QStringLiteral("1")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "issued");
        EXPECT_EQ(other.finish(), 0);
    };
    const auto stockLine = [](const char* now, const char* seen, const char* after) {
        return TTransferPageController::text(34)
            .arg(QStringLiteral("K1"), QLatin1String(now), QLatin1String(seen), QLatin1String(after));
    };
    const std::vector<Case> cases{
        {"the last copy, the negative stock refused", "1", otherIssues, {mrCancel}, stockLine("0", "1", "-1"),
         false, "0"},
        {"the last copy, the negative stock accepted", "1", otherIssues, {mrYes}, stockLine("0", "1", "-1"),
         true, "-1"},
        {"enough left", "3", otherIssues, {}, QString(), true, "1"},
        {"the new holder deleted",
         "3",
         [this] {
             auto other = reopen();
             ASSERT_TRUE(other->deleteItem(person));
             ASSERT_TRUE(other->flushCacheAndSaveDB());
             ASSERT_EQ(other->closeDB(), rOk);
         },
         {},
         TTransferPageController::text(35).arg(QStringLiteral("Meier")),
         false,
         "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from the key's stock in the file (the deletion comes last).
        db().setItemField(key, "cnt", c.stock);
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        const size_t heldBefore = size_t(holdings(key, person));
        ASSERT_TRUE(start(tmIssue, person, 1));
        ASSERT_EQ(page.form().newQty.colour, TFieldColour::View) << "no question on the page as prepared";
        ASSERT_NO_FATAL_FAILURE(c.meanwhile());

        shown.requests.clear();
        bool lockHeldWhileShown = false;
        shown.whileShown = [&](const platform::MessageRequest&) {
            lockHeldWhileShown = lockHeldWhileShown || db().accessProtection()->isOpen();
        };
        if (!c.told.isEmpty()) shown.queueAnswer(mrOk); // the change told
        for (const int a : c.answers) shown.queueAnswer(a);
        const auto r = page.apply();
        shown.whileShown = nullptr;
        EXPECT_FALSE(lockHeldWhileShown) << "no box while other workstations wait";

        std::vector<QString> messages;
        for (const auto& m : shown.requests) messages.push_back(m.message);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(messages.front().startsWith(TTransferPageController::text(30)));
            EXPECT_TRUE(messages.front().contains(c.told)) << messages.front().toStdString();
        }
        // The question a single desk gets is asked on the new state.
        const bool askedNegative = std::any_of(messages.begin(), messages.end(),
                                               [&](const QString& m) { return m == negativeStock; });
        EXPECT_EQ(askedNegative, !c.answers.empty());
        EXPECT_EQ(r.outcome == Outcome::Booked, c.books);
        EXPECT_EQ(field(key, "cnt"), QLatin1String(c.stockAfter));
        EXPECT_EQ(size_t(holdings(key, person)), heldBefore + (c.books ? 1 : 0));
        if (!c.books) {
            // The page stays prepared and shows the stock as it is now.
            EXPECT_TRUE(page.transferInProgress(false));
            EXPECT_TRUE(page.form().applyEnabled);
            EXPECT_EQ(page.form().oldQty.text, QLatin1String(c.stockAfter));
            page.dropTransfer();
        }
        // The other workstation's copies go back for the next case.
        ASSERT_TRUE(db().reloadDB() < rlNoAccess);
        ASSERT_TRUE(returnAllOfHolder(person2, QString(), 0));
    }
}

TEST_F(TransferPage, ASaveThatFailsBooksNothingAndWritesNoJournalLine) {
    const TItemList keys = bothKeys();
    ASSERT_TRUE(start(tmIssue, person, 0, &keys));
    const QByteArray before = dbFileBytes();
    TTransferPageController::TApplyResult r;
    {
        test::ScopedFileSizeLimit limit(static_cast<rlim_t>(before.size() / 2));
        ASSERT_TRUE(limit.ok());
        r = page.apply();
    }
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_EQ(r.booked, 0) << "nothing booked is reported as booked";
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(host.receipts.empty());
    EXPECT_EQ(holdings(key, person), 0);
    EXPECT_TRUE(reopen()->getIniValue(clerk, "ReceiptType").isEmpty());
}

TEST_F(TransferPage, BookingStopsAtTheFirstFailingKeyAndKeepsTheKeysBeforeIt) {
    // K1 is with the person, K2 is not: a return of both books K1 and stops at K2.
    TTransferOrder issue = order(tmIssue, 1, person);
    ASSERT_TRUE(issue.execute());
    const TItemList keys = bothKeys();
    TTransferStartArgs a;
    a.mode = tmReturn;
    a.holder = person;
    a.cabinet = cab;
    a.keys = &keys;
    ASSERT_TRUE(page.startTransfer(a));
    const auto r = page.apply();
    EXPECT_EQ(r.outcome, Outcome::PartlyBooked);
    EXPECT_EQ(r.booked, 1);
    EXPECT_EQ(holdings(key, person), 0);
    EXPECT_EQ(field(key, "cnt"), QStringLiteral("5"));
    EXPECT_EQ(field(key2, "cnt"), QStringLiteral("5"));
    EXPECT_EQ(journal().size(), 2u);
    ASSERT_EQ(host.receiptDone.size(), 1u);
    EXPECT_EQ(host.receipts[0].firstKey, key) << "the booked key gets its receipt";
    EXPECT_FALSE(page.transferInProgress(false));
}

// The person list of the page: "-" first, the persons sorted, the holder kept when no longer
// active, so that the key of a person who left goes back with that person as its source.
TEST_F(TransferPage, AReturnFromAPersonNoLongerActiveKeepsThatPersonAsItsSource) {
    const int64_t anton = item(rcPerson, {{"n", "Anton"}});
    TTransferOrder issue = order(tmIssue, 1, person);
    ASSERT_TRUE(issue.execute());
    ASSERT_TRUE(db().deleteItem(person));
    db().releaseCurrentItem();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(start(tmReturn, person));
    const TTransferCombo& source = page.form().oldOwner;
    ASSERT_GE(source.entries.size(), 3u);
    EXPECT_EQ(source.entries[0].text, QStringLiteral("-"));
    EXPECT_EQ(source.entries[0].id, 0);
    EXPECT_EQ(source.chosenId(), person) << "the inactive holder is kept and chosen";
    EXPECT_GE(source.indexOfId(anton), 1);
    EXPECT_EQ(source.entries[1].id, anton) << "sorted: Anton before the others";
    const auto r = page.apply();
    EXPECT_EQ(r.outcome, Outcome::Booked);
    EXPECT_EQ(holdings(key, person), 0);
    EXPECT_EQ(field(key, "cnt"), QStringLiteral("5"));
    ASSERT_EQ(host.receipts.size(), 1u) << "the return gets its receipt";
}

} // namespace
