// A card written the one way gets every operation from the base: save with its field and its
// link list, the journal, delete, duplicate, reactivation and the refusals; a save that fails
// after its record was made keeps the record's ID; a link save names the targets it could not
// write.
#include "cards/CardsFixture.h"
#include "cards/LinkSaveUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/SampleCardUnit.h"
#include "database/MiniDBUnit.h"
#include "support/FileSizeLimit.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class SampleCardTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        key = item(rcKey, {{"n", "S1"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TSampleCabinetCard>();
        card->resize(900, 600);
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return card->letterCommand(QLatin1Char(c)); }
    void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Opens the key list's check list and ticks the key.
    void tickKey() {
        QTest::mouseClick(card->KeysFrame->EdBtn, Qt::LeftButton);
        ASSERT_TRUE(card->KeysFrame->isEditMode());
        QListWidget* list = card->KeysFrame->CheckListBox;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == key)
                list->item(i)->setCheckState(Qt::Checked);
    }
    std::vector<int64_t> links(int64_t id, int kind) {
        TItemList l;
        db().getItemLinks(id, kind, l);
        return ids(l);
    }
    int confirmations() const {
        int n = 0;
        for (const auto& r : shown.requests) n += r.type == platform::DialogType::Confirmation;
        return n;
    }
    int64_t key = 0;
    std::unique_ptr<TSampleCabinetCard> card;
};

TEST_F(SampleCardTest, ANewRecordIsSavedWithItsFieldAndLinksAndARenameIsJournaled) {
    ASSERT_TRUE(letter('N'));
    EXPECT_EQ(card->editState(), csNew);
    type(card->NameEd, QStringLiteral(" Schrank 1 "));
    type(card->PlaceEd, QStringLiteral(" Flur "));
    ASSERT_NO_FATAL_FAILURE(tickKey());
    ASSERT_TRUE(letter('S'));

    const int64_t made = card->currentItem();
    ASSERT_NE(made, 0);
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_EQ(db().getItemFieldW(made, "n"), QStringLiteral("Schrank 1"));
    EXPECT_EQ(db().getItemFieldW(made, "Ort"), QStringLiteral("Flur"));
    EXPECT_EQ(links(made, rcKey), std::vector<int64_t>{key});
    EXPECT_EQ(links(key, rcKeyCabinet), std::vector<int64_t>{made});
    EXPECT_EQ(journal("New").size(), 1);
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(card->KeysFrame->Listbox->count(), 1);

    ASSERT_TRUE(letter('E'));
    type(card->NameEd, QStringLiteral("Schrank A"));
    type(card->PlaceEd, QString()); // an emptied field is removed
    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(journal("Ren").size(), 1);
    EXPECT_FALSE(db().hasItemField(made, "Ort"));
    EXPECT_EQ(links(made, rcKey), std::vector<int64_t>{key}) << "a list not edited stays";
}

TEST_F(SampleCardTest, DeleteDuplicateAndReactivationComeFromTheBase) {
    const int64_t full = item(rcKeyCabinet, {{"n", "Voll"}});
    link(full, key);
    const int64_t empty = item(rcKeyCabinet, {{"n", "Leer"}, {"Ort", "Keller"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();

    // The card's own refusal: told why, nothing asked.
    ASSERT_TRUE(card->gotoItem(full));
    EXPECT_EQ(card->deleteShownRecord().status, TCardStatus::InUse);
    EXPECT_EQ(confirmations(), 0);
    EXPECT_TRUE(db().isItemActive(full));

    // Duplicate: the copy with its journal line, edited at once.
    ASSERT_TRUE(card->gotoItem(empty));
    ASSERT_TRUE(letter('D'));
    const int64_t copy = card->currentItem();
    EXPECT_NE(copy, empty);
    EXPECT_EQ(db().getItemFieldW(copy, "Ort"), QStringLiteral("Keller"));
    EXPECT_EQ(journal("New").size(), 1);
    EXPECT_EQ(card->editState(), csEditing);
    card->cancelEdit();

    // Delete asks; No writes nothing, Yes deletes with its journal line.
    ASSERT_TRUE(card->gotoItem(empty));
    no();
    EXPECT_EQ(card->deleteShownRecord().status, TCardStatus::NotConfirmed);
    EXPECT_TRUE(db().isItemActive(empty));
    yes();
    EXPECT_TRUE(card->deleteShownRecord().ok());
    EXPECT_FALSE(db().isItemActive(empty));
    EXPECT_EQ(card->currentItem(), 0);
    EXPECT_EQ(journal("Del").size(), 1);

    card->setShowDeleted(true);
    ASSERT_TRUE(card->gotoItem(empty));
    EXPECT_TRUE(card->reactivateShownRecord().ok());
    EXPECT_TRUE(db().isItemActive(empty));
    EXPECT_FALSE(db().isModified());
}

TEST_F(SampleCardTest, TheBaseRefusesWithoutTheRightATakenNameAndARecordHeldElsewhere) {
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(cabinet));

    userAuth().Rights[UserCanEditKeys] = UaNo;
    EXPECT_FALSE(card->newRecord());
    EXPECT_FALSE(card->startEdit());
    EXPECT_EQ(card->duplicateRecord(), 0);
    EXPECT_EQ(card->deleteShownRecord().status, TCardStatus::Denied);
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_EQ(confirmations(), 0);
    userAuth().Rights[UserCanEditKeys] = UaYesAll;

    const QByteArray before = fileBytes();
    ASSERT_TRUE(card->newRecord());
    type(card->NameEd, QStringLiteral("schrank"));
    EXPECT_FALSE(card->saveCard());
    EXPECT_EQ(lastMessage(), FrameMotherUnit::GetText(3) + QStringLiteral("\rBitte den Namen ändern!"));
    EXPECT_EQ(card->editState(), csNew);
    type(card->NameEd, QStringLiteral("  "));
    EXPECT_FALSE(card->saveCard());
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(31));
    EXPECT_EQ(fileBytes(), before);
    card->cancelEdit();

    atOther([&](TMiniDB& other) { otherHeld = other.reserveForEdit(cabinet, false); });
    ASSERT_TRUE(card->gotoItem(cabinet));
    EXPECT_FALSE(card->startEdit());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_FALSE(card->holdsReservation());
}

TEST_F(SampleCardTest, ASaveFailingAfterItsRecordWasMadeKeepsTheIdAndNothingHalfSaved) {
    // The key is edited at another workstation: its list cannot take the cabinet.
    atOther([&](TMiniDB& other) { otherHeld = other.reserveForEdit(key, false); });
    ASSERT_TRUE(letter('N'));
    type(card->NameEd, QStringLiteral("Schrank 1"));
    ASSERT_NO_FATAL_FAILURE(tickKey());
    EXPECT_FALSE(letter('S') && card->editState() == csBrowsing);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();

    // The record was made and saved: the card edits it, the journal has its line.
    const int64_t made = card->currentItem();
    ASSERT_NE(made, 0);
    EXPECT_EQ(card->editState(), csEditing);
    EXPECT_EQ(journal("New").size(), 1);
    atOther([&](TMiniDB& other) {
        EXPECT_EQ(other.getItemFieldW(made, "n"), QStringLiteral("Schrank 1"));
        EXPECT_FALSE(other.hasLinksOfClass(made, rcKey)) << "the refused list is not written";
        EXPECT_FALSE(other.hasLinksOfClass(key, rcKeyCabinet));
        otherHeld = {};
    });

    // Saved again: the same record, no second one and no refusal of its own name.
    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_EQ(card->currentItem(), made);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeyCabinet), 1);
    EXPECT_EQ(links(made, rcKey), std::vector<int64_t>{key});
    EXPECT_EQ(journal("New").size(), 1);
}

TEST_F(SampleCardTest, ASaveWhoseFileWriteFailsKeepsNothingAndTheCardStaysNew) {
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    ASSERT_TRUE(letter('N'));
    type(card->NameEd, QStringLiteral("Schrank 1"));
    ASSERT_NO_FATAL_FAILURE(tickKey());
    {
        ScopedFileSizeLimit limit(2048); // the write stops after 2 KB
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(card->saveCard());
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(db().isModified()) << "nothing of the failed save waits for a later one";
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeyCabinet), 0) << "the record made for it is gone";
    EXPECT_TRUE(links(key, rcKeyCabinet).empty());
    EXPECT_TRUE(journal("New").isEmpty());
    EXPECT_EQ(card->editState(), csNew);
    EXPECT_EQ(card->currentItem(), 0);

    // The input is still on the card: saving again makes the record once.
    ASSERT_TRUE(card->saveCard());
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeyCabinet), 1);
    EXPECT_EQ(links(card->currentItem(), rcKey), std::vector<int64_t>{key});
    EXPECT_EQ(journal("New").size(), 1);
}

// A service whose deletion changes a record and then fails: the write is not committed.
class TFailingDeletion final : public TRecordCardService {
public:
    TFailingDeletion() : TRecordCardService(rcKeyCabinet, UserCanEditKeys) {}
    int64_t touched = 0;

protected:
    std::vector<int64_t> alsoReservedForDelete(int64_t) override { return {touched}; }
    bool writeDeletion(TCardWrite& write, int64_t id) override {
        (void)write.db().setItemField(touched, "Ort", "weg");
        (void)write.db().deleteItem(id);
        return false;
    }
};

using CommitRuleTest = CardsFixture;

TEST_F(CommitRuleTest, WhatARefusedWriteChangedIsThrownAway) {
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank"}});
    const int64_t other = item(rcKeyCabinet, {{"n", "Anderer"}, {"Ort", "Keller"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    TFailingDeletion service;
    service.touched = other;
    yes();
    EXPECT_FALSE(service.deleteRecord(cabinet).ok());
    EXPECT_TRUE(db().isItemActive(cabinet));
    EXPECT_EQ(db().getItemField(other, "Ort"), "Keller");
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(journal("Del").isEmpty());
    // Nothing of it reaches the file with the next save either.
    ASSERT_TRUE(TRecordCardService(rcKeyCabinet, UserCanEditKeys)
                    .save({other, QStringLiteral("Anderer"), {}, {}})
                    .ok());
    atOther([&](TMiniDB& db2) {
        EXPECT_TRUE(db2.isItemActive(cabinet));
        EXPECT_EQ(db2.getItemField(other, "Ort"), "Keller");
    });
}

// The link-save service: every target checked first, each written or refused on its own, the
// answer a failure naming each refused target wherever it stands in the order.
using LinkSaveTest = CardsFixture;

TEST_F(LinkSaveTest, ALinkSaveNamesEveryRefusedTarget) {
    const int64_t parent = item(rcBuilding, {{"n", "Haus"}});
    const int64_t a = item(rcBuilding, {{"n", "Nord"}});
    const int64_t b = item(rcBuilding, {{"n", "S\u00FCd"}});
    db().linkParentChild(parent, a);
    db().linkParentChild(parent, b);
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const TItemList targets = linkSaveTargets(a);
    ASSERT_EQ(targets.count(), 3);

    TCardLinkList list{rcPerson, {}, false, true};
    list.links.add(person);
    for (const int64_t refused : targets) {
        SCOPED_TRACE(refused);
        atOther([&](TMiniDB& other) { otherHeld = other.reserveForEdit(refused, false); });
        TLinkSaveResult r;
        {
            TCardWrite write(db());
            r = saveLinkLists(write, a, rcBuilding, UserCanEditSystems, {list});
            ASSERT_TRUE(write.commit());
        }
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.failedTargets, std::vector<int64_t>{refused});
        for (const int64_t t : targets) EXPECT_EQ(db().isLinkedTo(t, rcPerson, person), t != refused) << t;
        atOther([&](TMiniDB&) { otherHeld = {}; });
        TCardWrite undo(db());
        for (const int64_t t : targets) db().unlinkItems(t, person, rcBuilding, rcPerson);
        ASSERT_TRUE(undo.commit());
    }

    // A target the user's right does not cover (cabinet-bound right, the target in none of the
    // user's cabinets) is refused before anything is written.
    const int64_t user = item(rcUser, {{"n", "Clerk"}});
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "K1"}});
    db().addOneWayLink(user, cabinet, rcKeyCabinet);
    for (const int64_t t : {a, b}) db().addOneWayLink(t, cabinet, rcKeyCabinet);
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    db().setActingUserID(user);
    userAuth().Rights[UserCanEditSystems] = UaAssignedCabinet;
    shown.requests.clear();
    TLinkSaveResult r;
    {
        TCardWrite write(db());
        r = saveLinkLists(write, a, rcBuilding, UserCanEditSystems, {list});
        ASSERT_TRUE(write.commit());
    }
    EXPECT_EQ(r.failedTargets, std::vector<int64_t>{parent});
    EXPECT_EQ(shown.requests.size(), 1u) << "the refusal shown once";
    EXPECT_FALSE(db().isLinkedTo(parent, rcPerson, person));
    EXPECT_TRUE(db().isLinkedTo(a, rcPerson, person));
    EXPECT_TRUE(db().isLinkedTo(b, rcPerson, person));
}

// A target that cannot be selected (a child the parent still lists, though its record is not in
// the file) is reported with "[No Dataset]" as the station; the other targets are written.
TEST_F(LinkSaveTest, ATargetThatCannotBeSelectedIsReportedAsNoDataset) {
    const int64_t parent = item(rcBuilding, {{"n", "Haus"}});
    const int64_t a = item(rcBuilding, {{"n", "Nord"}});
    db().linkParentChild(parent, a);
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    const int64_t ghost = person + 1000;
    ASSERT_TRUE(db().addOneWayLink(parent, ghost, TMiniDB::kLinkChildren));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    const TItemList targets = linkSaveTargets(a);
    ASSERT_EQ(targets.count(), 3);
    ASSERT_GE(targets.indexOf(ghost), 0);

    TCardLinkList list{rcPerson, {}, false, true};
    list.links.add(person);
    shown.requests.clear();
    TLinkSaveResult r;
    {
        TCardWrite write(db());
        r = saveLinkLists(write, a, rcBuilding, UserCanEditSystems, {list});
        ASSERT_TRUE(write.commit());
    }
    EXPECT_EQ(r.failedTargets, std::vector<int64_t>{ghost});
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().startsWith(MiniDBUnit::GetText(2))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(MiniDBUnit::GetTextFmt(5, QStringLiteral("[No Dataset]"))))
        << lastMessage().toStdString();
    EXPECT_TRUE(db().isLinkedTo(a, rcPerson, person));
    EXPECT_TRUE(db().isLinkedTo(parent, rcPerson, person));
    EXPECT_EQ(db().getItemClass(ghost), 0) << "nothing made for the missing record";
}

} // namespace
} // namespace clavora::test
