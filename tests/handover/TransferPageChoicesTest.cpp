// The transfer page after bookings of every kind: the receipt box of the next movement starts as
// the user last chose it, and the count line of a loss, a defect and a find agrees with what the
// booking does to the stock and to the holder's copies.
#include "handover/TransferPageUnit.h"

#include "BookingFixture.h"

#include <gtest/gtest.h>

using namespace clavora;
using platform::mrYes;
using Outcome = TTransferPageController::TApplyOutcome;

namespace {

class PadHost : public TTransferPageHost {
public:
    int64_t currentKeyOfKeysCard() override { return currentKey; }
    bool signaturePadOffered() override { return padOffered; }
    int64_t currentKey = 0;
    bool padOffered = false;
};

class TransferPageChoices : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        TTransferPageController::resetRemembered();
        clerk = item(rcUser, {{"n", "Clerk"}});
        db().setActingUserID(clerk);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        host.currentKey = key;
    }

    // The first line of the holder of the kind (a person's or the lost line naming him).
    std::unique_ptr<TOwnerInfo> lineOf(int32_t kind, int64_t holder) {
        const auto lines = createOwnersInfoList(db(), key, holder, true);
        for (int i = 0; i < lines->Count(); ++i)
            if (lines->item(i)->OwnerType == kind) return lines->item(i)->clone();
        return nullptr;
    }
    int32_t copiesIn(int32_t kind, int64_t holder) {
        auto fresh = reopen();
        const auto lines = createOwnersInfoList(*fresh, key, holder, true);
        int32_t n = 0;
        for (int i = 0; i < lines->Count(); ++i)
            if (lines->item(i)->OwnerType == kind) n += lines->item(i)->quantityValue();
        return n;
    }
    QString stock() { return QString::fromUtf8(reopen()->getItemField(key, "cnt")); }

    // Starts the movement as its command does: issue, defect and order from the key, the others
    // from the holder's line (with its copies as the count unless told otherwise).
    bool start(TransferModeType mode, bool withHoldingCount = true) {
        TTransferStartArgs a;
        a.mode = mode;
        a.holder = person;
        a.cabinet = mode == tmIssue || mode == tmDamaged ? 0 : cab;
        if (mode == tmDamaged) a.count = 1;
        if (mode == tmReturn || mode == tmLost || mode == tmFound) {
            const auto line = lineOf(mode == tmFound ? owLost : owAPerson, person);
            if (!line) return false;
            a.count = withHoldingCount ? line->quantityValue() : 0;
            a.holdingGuid = line->GUID;
            a.holdingDate = line->Date;
        }
        return page.startTransfer(a);
    }
    bool book(TransferModeType mode, int32_t count) {
        if (!start(mode)) return false;
        page.countChanged(QString::number(count));
        return page.apply().outcome == Outcome::Booked;
    }

    PadHost host;
    TTransferPageController page{&host};
    int64_t clerk = 0;
};

// A booking whose mode, holder or pad leaves the receipt box out (or cleared) does not carry that
// into the next issue: it starts as the user's last own choice, ticked at the program's start.
TEST_F(TransferPageChoices, TheReceiptBoxOfTheNextIssueStartsAsTheUserLastChoseIt) {
    struct Case {
        const char* what;
        TransferModeType mode;
        bool pad;
        bool boxOffered; // the booking's own receipt box could be chosen
    };
    for (const bool lastChoice : {true, false}) {
        for (const Case& c : {Case{"issue", tmIssue, false, true}, Case{"return", tmReturn, false, true},
                              Case{"loss", tmLost, false, true}, Case{"defect", tmDamaged, false, true},
                              Case{"found again", tmFound, false, false}, Case{"order", tmOrder, false, false},
                              Case{"signed issue", tmIssue, true, true}}) {
            SCOPED_TRACE(std::string(c.what) + (lastChoice ? ", ticked before" : ", unticked before"));
            TTransferPageController::resetRemembered();
            // The user's own choice on an issue, then copies out to lose, return and find.
            ASSERT_TRUE(start(tmIssue));
            page.setPrintChecked(lastChoice);
            page.countChanged(QStringLiteral("2"));
            ASSERT_EQ(page.apply().outcome, Outcome::Booked);
            if (c.mode == tmFound) {
                ASSERT_TRUE(book(tmLost, 1));
            }
            ASSERT_EQ(TTransferPageController::rememberedPrint(), lastChoice);

            // The booking of the kind, its boxes left as they start.
            host.padOffered = c.pad;
            ASSERT_TRUE(start(c.mode));
            EXPECT_EQ(page.form().print.enabled, c.boxOffered);
            page.countChanged(QStringLiteral("1"));
            ASSERT_EQ(page.apply().outcome, Outcome::Booked);
            host.padOffered = false;

            ASSERT_TRUE(start(tmIssue));
            EXPECT_EQ(page.form().print.checked, lastChoice);
            shown.queueAnswer(mrYes);
            ASSERT_TRUE(page.cancel());
            // What is still held goes back, so that every case starts alike.
            while (lineOf(owAPerson, person)) ASSERT_TRUE(book(tmReturn, copiesIn(owAPerson, person)));
            while (lineOf(owLost, person)) ASSERT_TRUE(book(tmFound, 1));
        }
    }
}

// Old, count and new read as a sum that is true: of the stock where the booking changes it, of the
// holder's copies where it does not (a loss), and the file agrees after the booking.
TEST_F(TransferPageChoices, TheCountLineOfALossDefectAndFindAgreesWithTheBooking) {
    ASSERT_TRUE(start(tmIssue));
    page.setPrintChecked(false);
    page.countChanged(QStringLiteral("3"));
    ASSERT_EQ(page.apply().outcome, Outcome::Booked); // the stock 5 - 3 = 2, the person holds 3

    struct Case {
        const char* what;
        TransferModeType mode;
        bool withHoldingCount;
        int32_t count;
        QString oldQty, sign, newQty;
        bool stockChanges;
    };
    for (const Case& c : std::vector<Case>{
             {"loss of 1 of 3 held", tmLost, true, 1, "3", "-", "2", false},
             {"loss, the count not passed", tmLost, false, 1, "2", "-", "1", false},
             {"found again", tmFound, true, 1, "2", "+", "3", true},
             {"found again, the second", tmFound, true, 1, "3", "+", "4", true},
             {"defect", tmDamaged, true, 1, "4", "-", "3", true},
             {"loss of the last copy held", tmLost, true, 1, "1", "-", "0", false},
         }) {
        SCOPED_TRACE(c.what);
        const QString stockBefore = stock();
        const int32_t heldBefore = copiesIn(owAPerson, person);
        ASSERT_TRUE(start(c.mode, c.withHoldingCount));
        page.countChanged(QString::number(c.count));
        const TTransferForm& f = page.form();
        EXPECT_EQ(f.oldQty.text, c.oldQty);
        EXPECT_EQ(f.quantitySign, c.sign);
        EXPECT_EQ(f.adjustQty.text, QString::number(c.count));
        EXPECT_EQ(f.newQty.text, c.newQty);
        EXPECT_EQ(f.newQty.colour, TFieldColour::View);
        const int32_t factor = c.sign == QStringLiteral("+") ? 1 : -1;
        EXPECT_EQ(f.oldQty.text.toInt() + factor * f.adjustQty.text.toInt(), f.newQty.text.toInt());
        const QString shownNew = f.newQty.text;
        ASSERT_EQ(page.apply().outcome, Outcome::Booked);
        if (c.stockChanges) {
            EXPECT_EQ(stock(), shownNew) << "the stock the page foretold";
            EXPECT_EQ(copiesIn(owAPerson, person), heldBefore);
        } else {
            EXPECT_EQ(stock(), stockBefore) << "a loss leaves the stock";
            EXPECT_EQ(QString::number(copiesIn(owAPerson, person)), shownNew) << "the copies the page foretold";
        }
    }
}

} // namespace
