// The cylinders card as a user drives it: a new cylinder by the letters with its doors linked
// through the link frame, retiring pieces through the dialog and revoking them, the pinning
// typed in its dialog and stored with the save, the marker for no keys, and the receipt of a
// retired entry.
#include "cards/CardsFixture.h"
#include "cards/DefectCylUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PinningFormUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"
#include "database/HolderUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameCylsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        loadKeySystemNames();
        door = item(rcDoor, {{"n", "Tor"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TFrameCyls>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        shellGlobals().locksmithDB.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    static void tick(TLinkingFrame* frame, int64_t id) {
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                frame->CheckListBox->item(i)->setCheckState(Qt::Checked);
    }
    // The main database saved and the locksmith database opened with this many records (so that
    // a limited write stops inside its file); its file name.
    QString locksmithWithRecords(int records) {
        EXPECT_EQ(db().saveDB(), rOk);
        db().rebuildTextCache();
        EXPECT_TRUE(openLocksmithDB(true));
        TMiniDB& lm = *shellGlobals().locksmithDB;
        for (int i = 0; i < records; ++i)
            (void)lm.newNamedItem(rcLocksmith, "Eintrag " + QByteArray::number(i), {});
        lm.setModified();
        EXPECT_EQ(lm.saveDB(), rOk);
        return lm.fileName();
    }
    // Shows the cylinder and types the pin into its pinning dialog (which starts the edit).
    bool showWithPinTyped(int64_t cyl, const QString& pin) {
        card->refreshList();
        card->showItem(cyl);
        return card->pinsLabelClick([pin](TPinningForm& form) {
            form.pinEdit(0, 0)->setText(pin);
            return int(QDialog::Accepted);
        });
    }
    int64_t door = 0;
    std::unique_ptr<TFrameCyls> card;
};

TEST_F(FrameCylsTest, ANewCylinderWithItsDoorRetiredAndRevoked) {
    ASSERT_TRUE(letter('N'));
    card->NameEd->setText(QStringLiteral("Z-Tor"));
    card->TotalEd->setText(QStringLiteral("4"));
    ASSERT_TRUE(card->linkFrameEdBtnClick(card->LinkDoorsFrame));
    tick(card->LinkDoorsFrame, door);
    ASSERT_TRUE(letter('S'));
    const int64_t cyl = card->currentItem();
    ASSERT_GT(cyl, 0);
    EXPECT_TRUE(db().isLinkedTo(door, rcCylinder, cyl));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("3"));

    const auto retireTwoLost = [](TDefectCylForm& form) {
        EXPECT_FALSE(form.okBtnClick()) << "no action chosen";
        form.ActionCombo->setCurrentIndex(1);
        form.CntEd->setText(QStringLiteral("2"));
        return form.okBtnClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    ASSERT_TRUE(card->defectCylsClick(retireTwoLost));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("1"));
    EXPECT_EQ(card->ownersGrid().cell(1, 1), QStringLiteral("2"));
    yes();
    ASSERT_TRUE(card->notDamagedClick(1));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("3"));

    ASSERT_TRUE(card->cannotKeysClick());
    EXPECT_TRUE(TCylindersCardService::noKeysMarked(cyl));
}

TEST_F(FrameCylsTest, AReceiptIsPrintedForARetiredEntryAndForNoEmptyRow) {
    struct Recording final : TOutputHooks {
        std::vector<std::unique_ptr<TOwnerInfo>>* printed;
        explicit Recording(std::vector<std::unique_ptr<TOwnerInfo>>* p) : printed(p) {}
        void runSingleReceipt(const TOwnerInfo& holding, QWidget*) override { printed->push_back(holding.clone()); }
    };
    std::vector<std::unique_ptr<TOwnerInfo>> printed;
    installOutputHooks(std::make_unique<Recording>(&printed));
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"ccnt", "5"}});
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(cyl);
    EXPECT_FALSE(card->printOwnerReceipt(1)) << "the empty row holds no entry";

    const auto retireOneDefect = [](TDefectCylForm& form) {
        form.ActionCombo->setCurrentIndex(0);
        form.CntEd->setText(QStringLiteral("1"));
        form.RemEd->setText(QStringLiteral("gebrochen"));
        return form.okBtnClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    ASSERT_TRUE(card->defectCylsClick(retireOneDefect));
    EXPECT_FALSE(card->printOwnerReceipt(2)) << "beyond the entries";
    ASSERT_TRUE(card->printOwnerReceipt(1));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0]->ItemID, cyl);
    EXPECT_EQ(printed[0]->OwnerType, owDamaged);
    EXPECT_EQ(printed[0]->Quantity, QStringLiteral("1"));
    EXPECT_EQ(printed[0]->Remark, QStringLiteral("gebrochen"));
    EXPECT_FALSE(printed[0]->DocNumber.isEmpty()) << "the retirement's document number";
    installOutputHooks(nullptr);
}

TEST_F(FrameCylsTest, TheListNamesCylindersByKeySystemOrLockingNumberAsTheUserChose) {
    const int64_t user = item(rcUser, {{"n", "Ida"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z-Nord"}, {"k603", "S-777"}});
    db().rebuildTextCache();
    db().setActingUserID(user);
    card->refreshList();
    const auto listed = [this] {
        QStringList texts;
        for (int i = 0; i < card->ListingFrame->ListBox->count(); ++i)
            if (!card->ListingFrame->ListBox->item(i)->isHidden()) texts << card->ListingFrame->ListBox->item(i)->text();
        return texts;
    };
    EXPECT_TRUE(card->ViewCylKS1->isChecked());
    EXPECT_FALSE(listed().join(u'|').contains(QStringLiteral("S-777")));

    card->ViewCylLock1->trigger();
    EXPECT_TRUE(card->ViewCylLock1->isChecked());
    EXPECT_EQ(db().getItemField(user, "ini").contains("CylName=1"), true) << "stored for the user";
    EXPECT_EQ(TCylindersCardService::storedListView(), TCylindersCardService::cvLockNumber);
    ASSERT_TRUE(listed().join(u'|').contains(QStringLiteral("Z-Nord\tS-777")));
    EXPECT_TRUE(card->ListingFrame->searchWholeRow) << "the seek text matches the locking number";

    // A new card of the same user starts with the stored view.
    TCylindersCardService::applyListView(TCylindersCardService::cvKeySystem);
    TFrameCyls again;
    again.initFrame();
    EXPECT_TRUE(again.ViewCylLock1->isChecked());
    EXPECT_EQ(TCylindersCardService::listView(), TCylindersCardService::cvLockNumber);

    card->ViewCylKS1->trigger();
    EXPECT_EQ(TCylindersCardService::storedListView(), TCylindersCardService::cvKeySystem);
    EXPECT_FALSE(card->ListingFrame->searchWholeRow);
    (void)cyl;
    db().setActingUserID(0);
}

TEST_F(FrameCylsTest, ThePinningIsTypedInItsDialogAndStoredWithTheSave) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(cyl);
    EXPECT_FALSE(card->pinsLabelClick()) << "no locksmith database: only information";
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(9));
    EXPECT_EQ(card->editState(), csBrowsing);

    ASSERT_TRUE(openLocksmithDB(true));
    const auto type = [](TPinningForm& form) {
        form.pinEdit(0, 0)->setText(QStringLiteral("3"));
        form.pinEdit(0, 1)->setText(QStringLiteral("5"));
        EXPECT_TRUE(form.pinEdit(1, 0)->isVisibleTo(&form));
        EXPECT_FALSE(form.pinEdit(2, 0)->isVisibleTo(&form));
        form.pinEdit(1, 0)->setText(QStringLiteral("5"));
        form.pinEdit(1, 1)->setText(QStringLiteral("a"));
        EXPECT_EQ(form.pinEdit(1, 1)->text(), QStringLiteral("A"));
        form.pinEdit(1, 1)->setText(QStringLiteral("#"));
        EXPECT_TRUE(form.pinEdit(1, 1)->text().isEmpty());
        form.pinEdit(1, 1)->setText(QStringLiteral("2"));
        EXPECT_EQ(form.sumLabel(0)->text(), QStringLiteral("8"));
        EXPECT_EQ(form.sumLabel(1)->text(), QStringLiteral("7"));
        form.refreshCuts();
        EXPECT_EQ(form.CutsMemo->toPlainText(), QStringLiteral("35\n37\n85\n87"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(card->pinsLabelClick(type));
    EXPECT_EQ(card->editState(), csEditing) << "the dialog starts the edit";
    EXPECT_TRUE(TCylindersCardService::pinningText(cyl).isEmpty()) << "stored only by the save";
    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(TCylindersCardService::pinningText(cyl), QStringLiteral("\t87\t35;52;"));
}

// A pinning whose locksmith write fails midway stops the save: the card keeps editing with the
// pinning typed, neither database file changes and the cylinder names no locksmith record.
// Saved again, both are written and the cylinder names the record that holds the pinning.
TEST_F(FrameCylsTest, APinningThatCannotBeWrittenKeepsTheCardEditingAndNamesNoRecord) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    const QString lmPath = locksmithWithRecords(200);
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(showWithPinTyped(cyl, QStringLiteral("4")));
    const QByteArray mainBefore = fileBytes();
    const QByteArray lmBefore = bytesOf(lmPath);
    {
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(letter('S') && card->editState() == csBrowsing);
    }
    EXPECT_EQ(card->editState(), csEditing) << "the card keeps the edit";
    EXPECT_EQ(fileBytes(), mainBefore);
    EXPECT_EQ(bytesOf(lmPath), lmBefore);
    EXPECT_TRUE(db().getItemField(cyl, "lmi").isEmpty()) << "no link to a record that was not written";
    EXPECT_TRUE(TCylindersCardService::pinningText(cyl).isEmpty());

    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(card->editState(), csBrowsing);
    const int64_t record = db().getItemField(cyl, "lmi").toLongLong();
    ASSERT_GT(record, 0);
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDBFile(lmPath, kLocksmithAppName));
    EXPECT_EQ(fresh.getItemClass(record), rcLocksmith);
    EXPECT_EQ(fresh.getItemFieldW(record, "cp"), TCylindersCardService::pinningText(cyl));
    EXPECT_EQ(fresh.getItemField(record, "id1"), QByteArray::number(cyl));
}

// A cylinder whose link names a locksmith record that is not there (a write that failed before):
// the pinning's save fails in the locksmith file and taking the link back fails too, so the
// cylinder names the number the failed write gave its record. Another cylinder's pinning then
// gets that number: the first cylinder neither shows nor overwrites it, and its next save gives
// it a record of its own.
TEST_F(FrameCylsTest, ALinkThatCannotBeTakenBackNeverReachesAnotherCylindersPinning) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}, {"lmi", "99999999"}});
    const int64_t other = item(rcCylinder, {{"n", "Y"}});
    const QString lmPath = locksmithWithRecords(300);
    ASSERT_TRUE(showWithPinTyped(cyl, QStringLiteral("4")));
    const QByteArray mainBefore = fileBytes();
    ASSERT_GT(test::readAll(lmPath).size(), mainBefore.size() + 4096);
    {
        // The cylinder's save (a shorter link) fits, the locksmith file and the longer link
        // written back do not.
        ScopedFileSizeLimit limit(mainBefore.size() - 1);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(letter('S') && card->editState() == csBrowsing);
    }
    EXPECT_EQ(card->editState(), csEditing);
    const QByteArray unsaved = db().getItemField(cyl, "lmi");
    ASSERT_NE(unsaved, "99999999") << "the take-back failed";
    EXPECT_TRUE(TCylindersCardService::pinningText(cyl).isEmpty());

    TCylindersCardService service;
    const QString othersPinning = QStringLiteral("\t1\t9;");
    ASSERT_TRUE(service.savePinning(other, othersPinning).ok());
    ASSERT_EQ(db().getItemField(other, "lmi"), unsaved) << "the number the failed write had given";
    EXPECT_TRUE(TCylindersCardService::pinningText(cyl).isEmpty()) << "not the other cylinder's pinning";

    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(card->editState(), csBrowsing);
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDBFile(lmPath, kLocksmithAppName));
    const int64_t own = db().getItemField(cyl, "lmi").toLongLong();
    EXPECT_NE(own, unsaved.toLongLong());
    EXPECT_EQ(fresh.getItemField(own, "id1"), QByteArray::number(cyl));
    EXPECT_EQ(fresh.getItemFieldW(own, "cp"), TCylindersCardService::pinningText(cyl));
    EXPECT_FALSE(TCylindersCardService::pinningText(cyl).isEmpty());
    EXPECT_EQ(fresh.getItemFieldW(unsaved.toLongLong(), "cp"), othersPinning) << "the other's pinning stays";
    EXPECT_EQ(fresh.getItemField(unsaved.toLongLong(), "id1"), QByteArray::number(other));
}

// The cylinder is saved before its pinning: a cylinder save that fails leaves the locksmith
// database as it was (no record made, no pinning changed) and the card keeps editing; saved
// again, both are written.
TEST_F(FrameCylsTest, ACylinderSaveThatFailsLeavesTheLocksmithDatabaseAsItWas) {
    struct Case {
        const char* what;
        QString storedBefore; // the first pin of a pinning saved before ('' none)
    };
    for (const Case& c : {Case{"no locksmith record yet", {}}, Case{"a pinning stored before", QStringLiteral("3")}}) {
        SCOPED_TRACE(c.what);
        const int64_t cyl = item(rcCylinder, {{"n", "Z " + QByteArray(c.what)}});
        // Enough records that a limited write stops inside the main file, not the locksmith one.
        for (int i = 0; i < 300; ++i) (void)item(rcDoor, {{"n", "Door " + QByteArray::number(i)}});
        ASSERT_EQ(db().saveDB(), rOk);
        db().rebuildTextCache();
        ASSERT_TRUE(openLocksmithDB(true));
        const QString lmPath = shellGlobals().locksmithDB->fileName();
        card->refreshList();
        card->showItem(cyl);
        const auto typePin = [this](const QString& pin) {
            return card->pinsLabelClick([pin](TPinningForm& form) {
                form.pinEdit(0, 0)->setText(pin);
                return int(QDialog::Accepted);
            });
        };
        if (!c.storedBefore.isEmpty()) {
            ASSERT_TRUE(typePin(c.storedBefore));
            ASSERT_TRUE(letter('S'));
        }
        const QString pinningBefore = TCylindersCardService::pinningText(cyl);
        const QByteArray linkBefore = db().getItemField(cyl, "lmi");
        ASSERT_TRUE(typePin(QStringLiteral("4")));
        // A change of the cylinder's own record too: the cylinder's save has something to write.
        card->PosEd->setText(QStringLiteral("Keller"));
        const QByteArray lmBefore = test::readAll(lmPath);
        ASSERT_GT(fileBytes().size(), lmBefore.size() + 4096);
        {
            ScopedFileSizeLimit limit(lmBefore.size() + 2048);
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(letter('S') && card->editState() == csBrowsing);
        }
        EXPECT_EQ(card->editState(), csEditing) << "the card keeps the edit";
        EXPECT_EQ(test::readAll(lmPath), lmBefore) << "the locksmith file as it was";
        EXPECT_EQ(TCylindersCardService::pinningText(cyl), pinningBefore);
        EXPECT_EQ(db().getItemField(cyl, "lmi"), linkBefore);

        ASSERT_TRUE(letter('S'));
        EXPECT_EQ(card->editState(), csBrowsing);
        TMiniDB fresh;
        ASSERT_TRUE(fresh.openDBFile(lmPath, kLocksmithAppName));
        const int64_t record = db().getItemField(cyl, "lmi").toLongLong();
        EXPECT_EQ(fresh.getItemFieldW(record, "cp"), TCylindersCardService::pinningText(cyl));
        EXPECT_NE(TCylindersCardService::pinningText(cyl), pinningBefore);
        EXPECT_EQ(fresh.getItemField(record, "id1"), QByteArray::number(cyl));
        EXPECT_EQ(db().getItemFieldW(cyl, "pos"), QStringLiteral("Keller"));
        shellGlobals().locksmithDB.reset();
    }
}

} // namespace
} // namespace clavora::test

namespace clavora::test {
namespace {

// "Schließung:" and "Länge:" open the stock overview on cylinders of the chosen key system with
// this very locking number, and from "Länge:" this very length; with no cylinder shown and no
// key system every key system is searched, and the empty quotes clear the overview's boxes.
TEST_F(FrameCylsTest, TheLockingNumberAndLengthOpenTheStockOverviewOnSuchCylinders) {
    struct Calls final : THandoverHooks {
        QStringList* seen;
        explicit Calls(QStringList* s) : seen(s) {}
        void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                                 const QString& length) override {
            *seen << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(cls)
                         .arg(keySystem)
                         .arg(group)
                         .arg(lockingNumber, length);
        }
        void openKeyBoxForm() override { *seen << QStringLiteral("open"); }
    };
    QStringList seen;
    installHandoverHooks(std::make_unique<Calls>(&seen));
    const int64_t cyl = item(rcCylinder, {{"n", "Z-Tor"}, {"ks", "2"}, {"k603", "A12 "}, {"len", " 30/35"}});
    db().rebuildTextCache();
    card->refreshList();
    const QString all = QString::number(kAllKeySystems);
    const struct {
        int64_t shown;
        bool length;
        QString preset;
    } cases[] = {
        {cyl, false, QStringLiteral("6|2|0|\"A12\"|")},
        {cyl, true, QStringLiteral("6|2|0|\"A12\"|\"30/35\"")},
        {0, false, QStringLiteral("6|%1|0|\"\"|").arg(all)},
        {0, true, QStringLiteral("6|%1|0|\"\"|\"\"").arg(all)},
    };
    for (const auto& c : cases) {
        seen.clear();
        card->showItem(c.shown);
        QTest::mouseClick(c.length ? card->LenLabel : card->LockLabel, Qt::LeftButton);
        EXPECT_EQ(seen, (QStringList{c.preset, QStringLiteral("open")})) << c.shown << " " << c.length;
    }
}

} // namespace
} // namespace clavora::test
