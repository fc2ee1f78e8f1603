// The record list frame: filters, the newest fill winning, rows and selection.
#include "cards/CardsFixture.h"
#include "cards/ListingFrameUnit.h"
#include "database/MandantUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Runs a TListingFrame over records made through the fixture and reads back the listed ids, row
// texts, fill counts, selection and painted pixels. The filter test leaves the frame out and calls
// applyListingFilters on a plain id list. The frame tests set the item classes before the first
// fill; after that a change of the search text or the key system box refills by itself, while a
// new showDeleted value shows with the next fill. fillCounter counts started fills and
// completedFills those that reached the list, so a gap between them means a newer fill overtook an
// older one. The typed-key tests compare a frame that went through many texts with a fresh one
// filled once.
class ListingFrameTest : public CardsFixture {
protected:
    std::vector<int64_t> filtered(const TItemList& all, const TListingFilters& f) {
        // The filters thin out the list they are given, so each case works on its own copy and the
        // next one starts again from the full set.
        TItemList ids = all;
        applyListingFilters(ids, f);
        return ids_(ids);
    }
    static std::vector<int64_t> ids_(const TItemList& l) { return {l.begin(), l.end()}; }
    std::vector<int64_t> rows(const TListingFrame& frame) { return ids_(*frame.listedItemIds()); }
};

TEST_F(ListingFrameTest, EveryFilterKeepsWhatItShould) {
    const int64_t house = item(rcBuilding, {{"n", "Haus"}});
    const int64_t wing = item(rcBuilding, {{"n", "Fl\u00FCgel"}});
    db().linkParentChild(house, wing);
    const int64_t other = item(rcBuilding, {{"n", "Anderes"}});
    const int64_t p1 = item(rcPerson, {{"n", "P1"}, {"Abt", "Einkauf"}, {"ext", "1"}, {"Firm", "Acme"}});
    // The leading space is deliberate: the department filter ignores case but not spaces, so
    // "einkauf" finds p1 and leaves p2 out.
    const int64_t p2 = item(rcPerson, {{"n", "P2"}, {"Abt", " Einkauf"}, {"ext", "0"}});
    const int64_t p3 = item(rcPerson, {{"n", "P3"}, {"Abt", "Verkauf"}, {"Firm", "acme"}});
    // p4 has no building, department, company or ext field. It is the one record that the "without
    // building" case keeps, and with p3 it shows that a missing ext counts as not extern.
    const int64_t p4 = item(rcPerson, {{"n", "P4"}});
    link(p1, house);
    link(p2, wing);
    link(p3, other);
    TItemList all;
    for (int64_t id : {p1, p2, p3, p4}) all.add(id);

    struct Case {
        const char* name;
        TListingFilters filters;
        std::vector<int64_t> expected;
    };
    // The defaults switch a filter off: building 0, no department, no company, extern index 0.
    // Index 1 keeps extern records and 2 the others. kAllBuildings is not the same as 0: it keeps
    // records that are linked to no building.
    const auto F = [](int64_t building, std::optional<QString> dept = std::nullopt,
                      std::optional<QString> company = std::nullopt, int ext = 0) {
        TListingFilters f;
        f.building = building;
        f.department = std::move(dept);
        f.company = std::move(company);
        f.externIndex = ext;
        return f;
    };
    // A record must pass both callbacks. The first drops p1 and the second p3, which leaves p2 and
    // p4.
    TListingFilters callbacks;
    callbacks.filter1 = [&](int64_t id) { return id != p1; };
    callbacks.filter2 = [&](int64_t id) { return id != p3; };
    const std::vector<Case> cases = {
        {"none", F(0), {p1, p2, p3, p4}},
        {"building with its sub-buildings", F(house), {p1, p2}},
        {"sub-building alone", F(wing), {p2}},
        {"without building", F(kAllBuildings), {p4}},
        {"department, case ignored", F(0, QStringLiteral("einkauf")), {p1}},
        {"all departments in any case", F(0, QStringLiteral("ALLE abteilungen")), {p1, p2, p3, p4}},
        {"empty department box", F(0, QString()), {p1, p2, p3, p4}},
        {"company", F(0, std::nullopt, QStringLiteral("ACME")), {p1, p3}},
        {"extern", F(0, std::nullopt, std::nullopt, 1), {p1}},
        {"not extern, no field included", F(0, std::nullopt, std::nullopt, 2), {p2, p3, p4}},
        {"both callbacks", callbacks, {p2, p4}},
    };
    for (const Case& c : cases) {
        // Names the table row in a failure message, since all cases share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filtered(all, c.filters), c.expected);
    }
}

// A pump that types the next key into the search box whenever a fill lets messages run: a
// user typing faster than the list fills.
class TypingPump final : public platform::MessagePump {
public:
    void processMessages() override {
        ++calls;
        // Without keys left the pump does nothing, which lets the last fill run to its end.
        if (keys.isEmpty() || !box) return;
        const char key = keys.front().toLatin1();
        // The key must leave the queue before it is sent. keyClick delivers it at once, the text
        // change starts a fill inside this call, and that fill pumps again; a key still queued
        // would be typed over and over.
        keys.remove(0, 1);
        QTest::keyClick(box, key);
    }
    QLineEdit* box = nullptr;
    QString keys;
    int calls = 0;
};

TEST_F(ListingFrameTest, FastTypingFillsTheListOnce) {
    for (const char* n : {"Haus Nord", "Haus S\u00FCd", "Halle", "Werk"}) item(rcBuilding, {{"n", n}});
    TListingFrame frame;
    frame.setItemClasses(rcBuilding, 0, 300, 400);
    frame.show();
    frame.fillList();
    ASSERT_EQ(frame.completedFills(), 1);
    ASSERT_EQ(frame.ListBox->count(), 4);

    TypingPump typing;
    typing.box = frame.SeekCombo->lineEdit();
    typing.keys = QStringLiteral("aus");
    // Installed after the first fill, so that fill runs without typed keys. The pump object is
    // declared earlier and so outlives this scope object.
    platform::ScopedMessagePump scoped(typing);
    // The first fill was number 1. H starts fill 2, whose pump types a and starts fill 3, then u
    // gives 4 and s gives 5. Fill 5 finds no more keys and completes; 2, 3 and 4 were overtaken
    // and must not add rows, or "Haus" would show more than its two buildings.
    QTest::keyClick(typing.box, 'H');
    EXPECT_EQ(frame.SeekCombo->currentText(), QStringLiteral("Haus"));
    EXPECT_EQ(frame.fillCounter(), 5);    // one fill per key ...
    EXPECT_EQ(frame.completedFills(), 2); // ... but only the last reached the list
    EXPECT_EQ(frame.ListBox->count(), 2);
    EXPECT_TRUE(frame.Placeholder->isHidden());
}

TEST_F(ListingFrameTest, DeletedRecordsSecondClassAndKeySystemBox) {
    const int64_t a = item(rcKey, {{"n", "S1"}, {"ks", "3"}});
    const int64_t b = item(rcKey, {{"n", "S2"}, {"ks", "4"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    const int64_t gone = item(rcKey, {{"n", "S0"}});
    ASSERT_TRUE(db().deleteItem(gone));
    TListingFrame frame;
    frame.setItemClasses(rcKey, rcKeyBunch, 300, 400);
    frame.fillList();
    // These checks are about which records are listed, not their order, so both sides are sorted.
    auto sorted = [](std::vector<int64_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(rows(frame)), sorted({a, b, bunch}));
    // A deleted record stays in the database and can be listed again; the flag takes effect with
    // the next fill.
    frame.showDeleted = true;
    frame.fillList();
    EXPECT_EQ(sorted(rows(frame)), sorted({a, b, bunch, gone}));

    frame.showDeleted = false;
    frame.SysCombo->show();
    {
        // The first entry added to an empty combo box moves its index from -1 to 0 and would
        // signal a change. Blocking that leaves setCurrentIndex(1) below as the one change that
        // refills; the block must end before it.
        const QSignalBlocker block(frame.SysCombo);
        frame.SysCombo->addItem(QStringLiteral("alle"), QVariant::fromValue<qint64>(kAllKeySystems));
        frame.SysCombo->addItem(QStringLiteral("3"), QVariant::fromValue<qint64>(3));
    }
    frame.SysCombo->setCurrentIndex(1); // the change refills
    // Key system 3 keeps a, drops b with its 4, and also drops the bunch, which has no ks field.
    EXPECT_EQ(rows(frame), std::vector<int64_t>{a});
}

TEST_F(ListingFrameTest, RowsKeepTheTabPartAndARightClickBelowTheRowsSelectsNothing) {
    const int64_t a = item(rcBuilding, {{"n", "Haus"}});
    TListingFrame frame;
    frame.setItemClasses(rcBuilding, 0, 300, 400);
    frame.show();
    frame.fillList();
    ASSERT_EQ(frame.ListBox->count(), 1);
    int clicks = 0;
    QObject::connect(&frame, &TListingFrame::listClicked, [&] { ++clicks; });
    const QRect row = frame.ListBox->visualItemRect(frame.ListBox->item(0));
    QTest::mouseClick(frame.ListBox->viewport(), Qt::RightButton, {}, row.center());
    EXPECT_EQ(frame.selectedItemId(), a);
    EXPECT_EQ(clicks, 1);
    // Five pixels from the left and three above the bottom edge of the list: with a single row
    // this point lies below it. The selection falls back to 0 and listClicked is not sent, so the
    // click count stays at 1.
    QTest::mouseClick(frame.ListBox->viewport(), Qt::RightButton, {},
                      QPoint(5, frame.ListBox->viewport()->height() - 3));
    EXPECT_EQ(frame.selectedItemId(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ListingFrameTest, TheAllEntriesMenusSelectEntryZeroAndRefill) {
    const int64_t a = item(rcKey, {{"n", "S1"}, {"ks", "3"}});
    const int64_t b = item(rcKey, {{"n", "S2"}, {"ks", "4"}});
    TListingFrame frame;
    frame.setItemClasses(rcKey, 0, 300, 400);
    frame.SysCombo->show();
    frame.DeptCombo->show();
    {
        const QSignalBlocker block(frame.SysCombo);
        frame.SysCombo->addItem(QStringLiteral("alle"), QVariant::fromValue<qint64>(kAllKeySystems));
        frame.SysCombo->addItem(QStringLiteral("3"), QVariant::fromValue<qint64>(3));
    }
    frame.SysCombo->setCurrentIndex(1);
    ASSERT_EQ(rows(frame), std::vector<int64_t>{a});
    frame.allSystems1->trigger();
    EXPECT_EQ(frame.SysCombo->currentIndex(), 0);
    std::vector<int64_t> all = rows(frame);
    std::sort(all.begin(), all.end());
    // min and max spare the test from assuming which record got the lower id.
    EXPECT_EQ(all, (std::vector<int64_t>{std::min(a, b), std::max(a, b)}));

    // Already on entry 0: the box's change is still handled (a refill); an empty box: nothing.
    const int32_t fills = frame.fillCounter();
    frame.allSystems1->trigger();
    EXPECT_EQ(frame.fillCounter(), fills + 1);
    // DeptCombo was shown but never given entries, so this is the empty box, and the count stays
    // where the systems menu left it.
    frame.allDepartments1->trigger();
    EXPECT_EQ(frame.fillCounter(), fills + 1);
    EXPECT_EQ(frame.allHouses1->text(), UnitCV100::GetText(71));
    EXPECT_EQ(frame.allDepartments1->text(), UnitCV100::GetText(144));
}

TEST_F(ListingFrameTest, TheListIsPaintedIntoThePictureAtItsPlace) {
    (void)item(rcBuilding, {{"n", "Haus"}});
    QWidget window;
    window.resize(500, 450);
    // The window is the Qt parent and deletes the frame.
    auto* frame = new TListingFrame(&window);
    frame->setItemClasses(rcBuilding, 0, 300, 400);
    frame->move(50, 20);
    QImage picture(500, 450, QImage::Format_ARGB32);
    // A new QImage has undefined pixels. The checks below compare with transparent, so the picture
    // needs this known background.
    picture.fill(Qt::transparent);
    EXPECT_FALSE(frame->paintToBitmap(picture, frame->pos())) << "not visible";
    window.show();
    frame->fillList();
    ASSERT_TRUE(frame->paintToBitmap(picture, frame->pos()));
    // The picture has the window's size, so the frame's position plus the centre of the list
    // within the frame gives the picture point.
    const QPoint inList = frame->pos() + frame->ListBox->geometry().center();
    EXPECT_NE(picture.pixel(inList), QColor(Qt::transparent).rgba());
    // x = 10 is left of the frame, which starts at x = 50.
    EXPECT_EQ(picture.pixel(10, 440), QColor(Qt::transparent).rgba()) << "outside the frame nothing";
}

TEST_F(ListingFrameTest, TypedKeysGiveTheRowsOfAFullFillAndSeeEveryChangeInBetween) {
    const int64_t parent = item(rcBuilding, {{"n", "Haus Nord"}});
    const int64_t wing = item(rcBuilding, {{"n", "Haus Nord Fl\u00FCgel"}});
    db().linkParentChild(parent, wing);
    const int64_t south = item(rcBuilding, {{"n", "Haus S\u00FCd"}});
    for (const char* n : {"Halle", "Werk", "Hausmeister", "haus ost", "Lager Haus"})
        item(rcBuilding, {{"n", n}});
    TListingFrame frame;
    frame.setItemClasses(rcBuilding, 0, 300, 400);
    frame.show();
    frame.fillList();
    // The rows a fill from the database gives for the text.
    const auto fullRows = [&](const QString& text) {
        TListingFrame fresh;
        fresh.setItemClasses(rcBuilding, 0, 300, 400);
        // seekTag is 1 just while the text is put in, so that the explicit fillList below does the
        // fill.
        fresh.seekTag = 1;
        fresh.SeekCombo->setEditText(text);
        fresh.seekTag = 0;
        fresh.fillList();
        // Text and id are kept in row order, so a wrong caption, record or order makes the
        // comparison fail.
        std::vector<std::pair<QString, int64_t>> out;
        for (int i = 0; i < fresh.ListBox->count(); ++i)
            out.emplace_back(fresh.ListBox->item(i)->text(),
                             fresh.ListBox->item(i)->data(Qt::UserRole).toLongLong());
        return out;
    };
    const auto shownRows = [&] {
        std::vector<std::pair<QString, int64_t>> out;
        for (int i = 0; i < frame.ListBox->count(); ++i)
            out.emplace_back(frame.ListBox->item(i)->text(),
                             frame.ListBox->item(i)->data(Qt::UserRole).toLongLong());
        return out;
    };
    const auto type = [&](const char* text) {
        // One text change must give exactly one completed fill, whether the text grew or shrank.
        const int before = frame.completedFills();
        frame.SeekCombo->setEditText(QString::fromUtf8(text));
        EXPECT_EQ(frame.completedFills(), before + 1) << text;
        EXPECT_EQ(shownRows(), fullRows(QString::fromUtf8(text))) << text;
    };
    type("h");
    type("ha");
    type("hau");
    type("haus");
    type("haus ");
    type("haus n");
    type("haus");   // a key taken back
    type("\"haus"); // a phrase
    type("haus");
    type("h");

    // A saved change, a change not yet saved and a hidden building between two keys.
    const int64_t added = item(rcBuilding, {{"n", "Hauptlager"}});
    // The new building is not among the rows shown for "h", so thinning out those rows would miss
    // it.
    type("ha");
    EXPECT_GE(frame.listedItemIds()->indexOf(added), 0);
    // "Lagerhalle" still contains "ha" but not "hau", so the next fill must already use the new
    // name.
    db().setItemField(added, "n", "Lagerhalle");
    type("hau");
    EXPECT_LT(frame.listedItemIds()->indexOf(added), 0);
    db().releaseCurrentItem();
    type("ha");
    userAuth().HiddenBuildings.add(south);
    type("hau");
    EXPECT_LT(frame.listedItemIds()->indexOf(south), 0);
    userAuth().HiddenBuildings.clear();
    // "haus" extends "hau", yet the southern building was hidden then and is missing from those
    // rows. It can come back only if the fill notices that the hidden list changed.
    type("haus");
    EXPECT_GE(frame.listedItemIds()->indexOf(south), 0);
}

TEST_F(ListingFrameTest, TypedKeysNarrowAListWithoutParentsByItsRows) {
    for (const char* n : {"Meier, Anna", "Meyer, Udo", "Mei\u00DFner, J\u00F6rg", "Schmidt, Maier", "meier, eva"})
        item(rcPerson, {{"n", n}, {"Abt", "Einkauf"}});
    item(rcPerson, {{"n", "Meier, Tab"}, {"Abt", "Meier-Abteilung"}}); // matches only after the TAB
    const auto rowsOf = [](const TListingFrame& f) {
        std::vector<std::pair<QString, int64_t>> out;
        for (int i = 0; i < f.ListBox->count(); ++i)
            out.emplace_back(f.ListBox->item(i)->text(), f.ListBox->item(i)->data(Qt::UserRole).toLongLong());
        return out;
    };
    for (const bool wholeRow : {false, true}) {
        SCOPED_TRACE(wholeRow ? "whole row" : "before the TAB");
        TListingFrame frame;
        frame.setItemClasses(rcPerson, 0, 300, 400);
        frame.searchWholeRow = wholeRow;
        frame.fillList();
        // The text grows to "meier, a", shrinks to "meier", which must bring dropped rows back,
        // and ends with "x", which does not extend the text before it.
        for (const char* text : {"m", "me", "mei", "meie", "meier", "meier,", "meier, a", "meier", "x"}) {
            frame.SeekCombo->setEditText(QString::fromUtf8(text));
            TListingFrame fresh;
            fresh.setItemClasses(rcPerson, 0, 300, 400);
            fresh.searchWholeRow = wholeRow;
            fresh.seekTag = 1;
            fresh.SeekCombo->setEditText(QString::fromUtf8(text));
            fresh.seekTag = 0;
            fresh.fillList();
            EXPECT_EQ(rowsOf(frame), rowsOf(fresh)) << text;
            // The search box's own entries must match too: typing through many texts may not leave
            // more of them than a single fill does.
            EXPECT_EQ(frame.SeekCombo->count(), fresh.SeekCombo->count()) << text;
        }
    }
}

} // namespace
} // namespace clavora::test
