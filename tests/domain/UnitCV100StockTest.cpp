/*
 * Checks the stock figures of cylinders and keys, the moves between a key and its record copy, the
 * counters on cabinet links, and the named values in a copy's embs field. A cylinder's stock is
 * worked out from its total, its doors and the copies held, while a key's stock is a stored field.
 * The tests on sharing open a second set of globals on the same data folder, so both stations have
 * their own image in memory and meet only in the file and its item locks. Results are therefore
 * read both from memory and through a newly opened database.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"

#include <QStringList>
#include <set>

namespace clavora::test {
namespace {

class StockTest : public DomainFixture {
protected:
    // A key with a record copy (kind 10 to the parent, 11 back).
    void keyWithCopy(const char* parentCnt, const char* copyCnt, const char* copyTotal) {
        // Sets parent and copy for the test. The save puts both items in the file, where a second
        // station can find them, and leaves nothing unsaved that could blur a later isModified
        // check. A failing ASSERT ends only this helper, not the calling test.
        parent = item(rcKey, {{"n", "K1"}, {"cnt", parentCnt}, {"total", "9"}});
        copy = item(rcKey, {{"n", "K1 copy"}, {"cnt", copyCnt}, {"total", copyTotal}});
        db().linkParentChild(parent, copy);
        ASSERT_EQ(db().saveDB(), rOk);
    }
    QByteArray field(int64_t id, const char* key) { return db().getItemField(id, key); }

    // Another workstation on the same data folder.
    void openSecondStation(TShellGlobals& second, const QByteArray& station = "bernd@pc2") {
        // The other name is set only while the database is opened. It must be put back afterwards,
        // because the name is not part of the globals passed in and the first station goes on
        // working under its own.
        setStationName(station);
        ASSERT_TRUE(second.mainDB->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        setStationName(kOwnStation);
    }
    // What a workstation that opens the folder now reads.
    QByteArray fieldInFile(int64_t id, const char* key) {
        // A new database object has no image from earlier, so it shows what was really saved. If
        // it cannot open, the returned text matches no expected value and the check fails visibly.
        TMiniDB reader;
        if (!reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return "(not opened)";
        return reader.getItemField(id, key);
    }

    int64_t parent = 0;
    int64_t copy = 0;
};

TEST_F(StockTest, CylinderTotalAndStockCountDoorsAndCopiesHeldOutOfStock) {
    const int64_t person = item(rcPerson, {{"n", "Eva"}});
    const QByteArray heldByPerson = "E" + QByteArray::number(person) + "=1";
    // Stock is total minus linked doors minus copies held, and may go below zero: 2 - 3 - 1 = -2,
    // clamped to 0. In the last row F, G and H take away 1 + 2 + 1 from 6, which leaves 2, while
    // the C and D entries do not count. An empty total falls back to ccnt, and with both empty the
    // total is 1.
    struct Case {
        const char* what;
        QByteArray total, ccnt;
        int doors;
        QByteArray own;
        int32_t expectTotal, expectStock, expectClamped;
    } cases[] = {
        {"no total: one cylinder, built in once", "", "", 1, "", 1, 0, 0},
        {"total 2, three doors, one held", "2", "", 3, heldByPerson, 2, -2, 0},
        {"ccnt when total is empty", "", "4", 0, "", 4, 4, 4},
        {"total before ccnt", "3", "7", 1, "", 3, 2, 2},
        {"not a number counts 0", "x", "", 0, "", 0, 0, 0},
        {"lost, damaged and bunch count, cabinets do not", "6", "", 0, "F0=1;G0=2;H0=1;C0=5;D0=4", 6, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t cyl =
            item(rcCylinder, {{"n", "Z"}, {"total", c.total}, {"ccnt", c.ccnt}, {"own", c.own}});
        for (int i = 0; i < c.doors; ++i) link(cyl, item(rcDoor, {{"n", "D"}}));
        EXPECT_EQ(cylinderTotal(cyl), c.expectTotal);
        EXPECT_EQ(cylinderStock(cyl, false), c.expectStock);
        EXPECT_EQ(cylinderStock(cyl, true), c.expectClamped);
        EXPECT_EQ(stockCount(cyl), c.expectStock);
        // The shown stock is the unclamped figure, so a shortage stays visible as a negative
        // number.
        EXPECT_EQ(stockText(cyl), QString::number(c.expectStock));
        // The total is shown as stored, without the conversion of cylinderTotal: "x" stays "x"
        // although it counts 0, and with both fields empty the text is empty although the count is
        // 1.
        EXPECT_EQ(totalText(cyl), QString::fromUtf8(c.total.isEmpty() ? c.ccnt : c.total));
        EXPECT_FALSE(setStockText(cyl, QStringLiteral("5"))) << "a cylinder's stock is never stored";
        EXPECT_FALSE(db().hasItemField(cyl, "cnt"));
    }
}

TEST_F(StockTest, KeyStockIsStoredAndComparedWithTheMinimum) {
    const int64_t key = item(rcKey, {{"total", "4"}, {"ccnt", "8"}});
    EXPECT_TRUE(setStockText(key, QStringLiteral("2")));
    EXPECT_EQ(stockText(key), QStringLiteral("2"));
    EXPECT_EQ(totalText(key), QStringLiteral("4"));
    // A text that is not a number counts as 0 when read.
    setStockText(key, QStringLiteral("zwei"));
    EXPECT_EQ(stockCount(key), 0);

    // With true the test is whether the stock would be too low after giving out one more: for a
    // minimum of 3, a stock of 3 is then short and 4 is not. A minimum that is empty or not a
    // number switches the check off, whereas "0" is a real minimum that -1 falls below.
    struct Case {
        QByteArray min, cnt;
        bool below, belowPlusOne;
    } cases[] = {
        {"3", "2", true, true},   {"3", "3", false, true},  {"3", "4", false, false},
        {"", "-5", false, false}, {"x", "0", false, false}, {"0", "-1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(("min " + c.min + " cnt " + c.cnt).toStdString());
        db().setItemField(key, "min", c.min);
        db().setItemField(key, "cnt", c.cnt);
        EXPECT_EQ(isBelowMinimumStock(key, false), c.below);
        EXPECT_EQ(isBelowMinimumStock(key, true), c.belowPlusOne);
    }
    EXPECT_TRUE(negativeStockAllowed());
}

TEST_F(StockTest, StockMovesIntoTheCopyAndBackAndIsSaved) {
    keyWithCopy("5", "0", "0");
    // The parent goes from 5 to 3, the copy from 0 to 2, and the copy's total grows by the same 2.
    ASSERT_TRUE(moveStockToCopy(copy, 2));
    EXPECT_EQ(field(parent, "cnt"), "3");
    EXPECT_EQ(field(copy, "cnt"), "2");
    EXPECT_EQ(field(copy, "total"), "2");
    // The move has saved by itself; the caller needs no saveDB.
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(fieldInFile(copy, "total"), "2");

    // Only what the copy holds goes back.
    EXPECT_EQ(returnCountFromCopy(copy, 5), 0);
    EXPECT_EQ(field(parent, "cnt"), "5");
    EXPECT_EQ(field(copy, "cnt"), "0");
    EXPECT_EQ(fieldInFile(parent, "cnt"), "5");

    // Moving nothing counts as success, unlike a move without a parent below.
    EXPECT_TRUE(moveStockToCopy(copy, 0));
    const int64_t orphan = item(rcKey, {{"cnt", "3"}});
    EXPECT_FALSE(moveStockToCopy(orphan, 1)) << "no parent";
    EXPECT_EQ(returnCountFromCopy(orphan, 1), 0);
    EXPECT_EQ(field(orphan, "cnt"), "3");
}

TEST_F(StockTest, TwoWorkstationsMovingStockLoseNeitherMove) {
    keyWithCopy("10", "0", "0");
    TShellGlobals second;
    openSecondStation(second);
    // Each station's image is older than the other's last save when it moves.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(moveStockToCopy(copy, 2));
        // While use exists, the global functions work on the second station. It ends with the loop
        // body, so the next round starts on the first station again.
        TUseShellGlobals use(second);
        ASSERT_TRUE(moveStockToCopy(copy, 1));
    }
    // Three rounds of 2 + 1 move 9, which leaves 10 - 9 = 1. A station that calculated from its
    // old image would overwrite the other's move and leave more than 1 here.
    EXPECT_EQ(fieldInFile(parent, "cnt"), "1");
    EXPECT_EQ(fieldInFile(copy, "cnt"), "9");
    EXPECT_EQ(fieldInFile(copy, "total"), "9");
    // The second station moved last, so its image in memory must already hold the final count
    // without a reload.
    TUseShellGlobals use(second);
    EXPECT_EQ(mainDB().getItemField(parent, "cnt"), "1");
}

TEST_F(StockTest, ARefusedReservationChangesNothingAndAnswersFalse) {
    keyWithCopy("5", "1", "1");
    TShellGlobals second;
    openSecondStation(second);
    QByteArray blocking;
    // Only the parent is reserved. The move needs both items, so one that is taken must stop the
    // whole move, with no half of it written.
    QByteArrayList entries{QByteArray::number(parent)};
    ASSERT_TRUE(second.mainDB->itemsLock()->setDBAccess(blocking, TItemsLock::actReserve, entries));

    EXPECT_FALSE(moveStockToCopy(copy, 2));
    // No value means refused. It differs from 0, which is the answer of a call that was carried
    // out or had nothing to do.
    EXPECT_EQ(returnCountFromCopy(copy, 1), std::nullopt);
    for (TMiniDB* d : {&db(), second.mainDB.get()}) {
        // Reloaded first, so that the values compared come from the file and not from an image
        // that simply missed a change.
        d->reloadDB();
        EXPECT_EQ(d->getItemField(parent, "cnt"), "5");
        EXPECT_EQ(d->getItemField(copy, "cnt"), "1");
        EXPECT_EQ(d->getItemField(copy, "total"), "1");
    }
    EXPECT_FALSE(db().isModified());
    EXPECT_TRUE(shown.requests.empty()) << "the caller tells the user";

    // After the release the same move works: 5 - 2 = 3. The refused attempts have left no
    // reservation behind.
    ASSERT_TRUE(second.mainDB->itemsLock()->setDBAccess(blocking, TItemsLock::actRelease, entries));
    EXPECT_TRUE(moveStockToCopy(copy, 2));
    EXPECT_EQ(fieldInFile(parent, "cnt"), "3");
}

TEST_F(StockTest, CabinetLinkCountersChangeOnlyWhenTheyHoldANumber) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "S"}});
    const int64_t door = item(rcDoor, {{"n", "D"}});
    const int64_t key = item(rcKey, {{"n", "K"}});
    link(key, cab);
    // The counters are changed by 2: 3 becomes 5 and -1 becomes 1. An empty counter is not started
    // at 2, and "3a" is not read as 3. The door row stores a valid number, so only the class of
    // the linked item can be the reason for the refusal.
    struct Case {
        const char* what;
        int64_t cabinet;
        QByteArray before, after;
        bool changed;
    } cases[] = {
        {"a number", cab, "3", "5", true},
        {"a negative number", cab, "-1", "1", true},
        {"empty", cab, "", "", false},
        {"not a number", cab, "3a", "3a", false},
        {"not a cabinet", door, "3", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counters follow the same rules, so one table serves the two functions.
        for (const char* name : {"ct", "tl"}) {
            db().setLinkSetting(key, c.cabinet, name, c.before);
            const bool changed = QByteArray(name) == "ct" ? addToCabinetLinkCt(key, c.cabinet, 2)
                                                          : addToCabinetLinkTl(key, c.cabinet, 2);
            EXPECT_EQ(changed, c.changed) << name;
            EXPECT_EQ(db().getLinkSetting(key, c.cabinet, name), c.after) << name;
        }
    }
}

TEST_F(StockTest, CabinetLinkCountsAreCheckedAgainstTheGivenTotals) {
    const int64_t key = item(rcKey, {{"n", "K"}});
    const int64_t a = item(rcKeyCabinet, {{"n", "A"}});
    const int64_t b = item(rcKeyCabinet, {{"n", "B"}});
    EXPECT_EQ(checkCabinetLinkCounts(key, "1", "1").bits, 0) << "no cabinet links";
    link(key, a);
    link(key, b);
    // ct must equal the sum over the links, while tl may be lower than its sum and differs only
    // when higher: with 4 + 3 = 7, a total of 5 is in order and 8 is not. One link with an empty
    // ct switches off the ct check, so 9 against 2 is not reported, but tl is still checked. An
    // empty text skips its own check, yet the sums are still made unless both texts are empty.
    struct Case {
        const char* what;
        QByteArray ctA, tlA, ctB, tlB;
        QString ct, tl;
        int bits;
        int64_t ctSum, tlSum;
    } cases[] = {
        {"both agree", "2", "1", "3", "0", "5", "1", 0, 5, 1},
        {"ct differs", "2", "1", "3", "0", "4", "1", TCabinetLinkCheck::kCtDiffers, 5, 1},
        {"both differ", "2", "1", "3", "0", "4", "7", 3, 5, 1},
        {"a link without ct is not checked", "2", "1", "", "0", "9", "9", TCabinetLinkCheck::kTlDiffers, 2,
         1},
        {"an empty text is not checked", "2", "1", "3", "0", "", "1", 0, 5, 1},
        {"invalid values count 0", "x", "1", "3", "0", "0", "1", TCabinetLinkCheck::kCtDiffers, 3, 1},
        {"both texts empty: nothing summed", "2", "1", "3", "0", "", "", 0, 0, 0},
        {"a total below the sum of the maxima is in order", "2", "4", "3", "3", "5", "5", 0, 5, 7},
        {"a total above the sum of the maxima", "2", "4", "3", "3", "5", "8", TCabinetLinkCheck::kTlDiffers, 5,
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().setLinkSetting(key, a, "ct", c.ctA);
        db().setLinkSetting(key, a, "tl", c.tlA);
        db().setLinkSetting(key, b, "ct", c.ctB);
        db().setLinkSetting(key, b, "tl", c.tlB);
        const TCabinetLinkCheck r = checkCabinetLinkCounts(key, c.ct, c.tl);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.ctSum, c.ctSum);
        EXPECT_EQ(r.tlSum, c.tlSum);
    }
}

TEST_F(StockTest, CabinetPositionsFromTheLinkOrTheKeysOnlyCabinet) {
    const int64_t a = item(rcKeyCabinet, {{"n", "A"}});
    const int64_t b = item(rcKeyCabinet, {{"n", "B"}});
    // cabpos belongs to the key and not to a link, so it says nothing about which cabinet is meant
    // once the key is in two.
    const int64_t k1 = item(rcKey, {{"n", "K1"}, {"cabpos", "7"}});
    const int64_t k2 = item(rcKey, {{"n", "K2"}, {"cabpos", "8"}});
    const int64_t k3 = item(rcKey, {{"n", "K3"}});
    link(k1, a);
    link(k2, a);
    link(k2, b);
    link(k3, a);
    // A position on the link itself names its cabinet and needs no such fallback.
    db().setLinkSetting(k3, a, "po", "A12");
    EXPECT_EQ(keyCabinetPosition(k1, a), QStringLiteral("7")) << "its only cabinet";
    EXPECT_EQ(keyCabinetPosition(k1, b), QString()) << "not its cabinet";
    EXPECT_EQ(keyCabinetPosition(k2, a), QString()) << "two cabinets, no position";
    EXPECT_EQ(keyCabinetPosition(k3, a), QStringLiteral("A12"));

    EXPECT_EQ(findKeyAtCabinetPosition(a, QStringLiteral("A12"), 0), k3);
    EXPECT_EQ(findKeyAtCabinetPosition(a, QStringLiteral("7"), 0), k1);
    // The last argument is a key to leave out, so a key being edited does not collide with its own
    // position.
    EXPECT_EQ(findKeyAtCabinetPosition(a, QStringLiteral("7"), k1), 0);
    EXPECT_EQ(findKeyAtCabinetPosition(a, QStringLiteral("A1"), 0), 0) << "exactly";
    // k2 is linked to b and has cabpos 8, but being in two cabinets it has no position in either.
    EXPECT_EQ(findKeyAtCabinetPosition(b, QStringLiteral("8"), 0), 0);
}

TEST_F(StockTest, CabinetNamesAreSortedWithEqualNamesKept) {
    const int64_t b1 = item(rcKeyCabinet, {{"n", "Beta"}});
    // In lower case on purpose: by character code "Beta" would come before "alpha", so the
    // expected order shows that case is ignored.
    const int64_t a = item(rcKeyCabinet, {{"n", "alpha"}});
    const int64_t b2 = item(rcKeyCabinet, {{"n", "Beta"}});
    const int64_t gone = item(rcKeyCabinet, {{"n", "Gamma"}});
    ASSERT_TRUE(db().deleteItem(gone));
    const int64_t key = item(rcKey, {{"n", "K"}});
    link(key, b2);
    link(key, a);

    const auto all = cabinetNameList(0);
    ASSERT_EQ(all->count(), 3);
    EXPECT_EQ(all->get(0), "alpha");
    EXPECT_EQ(itemIDFromObject(all->getObject(0)), a);
    EXPECT_EQ(all->get(1), "Beta");
    EXPECT_EQ(all->get(2), "Beta");
    // The order among equal names is left open, so the two IDs are compared as a set. Both must
    // appear, which a list that drops duplicates would fail.
    EXPECT_EQ(std::set<int64_t>({itemIDFromObject(all->getObject(1)), itemIDFromObject(all->getObject(2))}),
              std::set<int64_t>({b1, b2}));

    // With a key's ID only the cabinets linked to it are listed; 0 above lists the active ones and
    // leaves out the deleted Gamma.
    const auto mine = cabinetNameList(key);
    ASSERT_EQ(mine->count(), 2);
    EXPECT_EQ(itemIDFromObject(mine->getObject(0)), a);
    EXPECT_EQ(itemIDFromObject(mine->getObject(1)), b2);
}

TEST_F(StockTest, MainBuildingAndCabinetAreMadeOnceAcrossWorkstations) {
    ASSERT_EQ(db().saveDB(), rOk);
    TShellGlobals second;
    // Opened before anything is made, so this station's image has neither building nor cabinet. It
    // has to take in the first station's save before it decides, or it would make a second pair.
    openSecondStation(second);
    ASSERT_TRUE(ensureMainBuildingAndCabinet(true));
    EXPECT_FALSE(db().isModified());
    {
        TUseShellGlobals use(second);
        ASSERT_TRUE(ensureMainBuildingAndCabinet(true));
        EXPECT_EQ(mainDB().countActiveItemsOfClass(rcBuilding), 1) << "the other station's building counts";
        EXPECT_EQ(mainDB().countActiveItemsOfClass(rcKeyCabinet), 1);
    }
    TMiniDB reader;
    ASSERT_TRUE(reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(reader.getItemName(reader.firstActiveItemOfClass(rcBuilding)), "Hauptgebäude");
    EXPECT_EQ(reader.getItemName(reader.firstActiveItemOfClass(rcKeyCabinet)), "Hauptschrank");

    // Only what is missing is made.
    const int64_t cab = db().firstActiveItemOfClass(rcKeyCabinet);
    // The building is still there and must stay the only one. The new cabinet has another ID, so
    // the deleted one was not brought back.
    ASSERT_TRUE(db().deleteItem(cab));
    ASSERT_TRUE(ensureMainBuildingAndCabinet(false));
    EXPECT_EQ(db().countActiveItemsOfClass(rcBuilding), 1);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeyCabinet), 1);
    EXPECT_NE(db().firstActiveItemOfClass(rcKeyCabinet), cab);
}

TEST_F(StockTest, NamedValuesOfACopyAreSetByNameWithoutRegardToCase) {
    // An entry is the name, character 11, the value and a TAB.
    const QString tab = QStringLiteral("\t"), sep = QString(QChar(11));
    // Every entry ends with a TAB, the last one too; data with a TAB only between entries
    // reads the same.
    const QString start = "Farbe" + sep + "rot" + tab + "Nr" + sep + "4" + tab + sep + "ohne Namen" + tab;
    const QString written = "Farbe" + sep + "rot" + tab + "Nr" + sep + "4" + tab + sep + "ohne Namen";
    // A changed entry keeps its place and takes the caller's spelling, so FARBE replaces Farbe at
    // the front. An empty value without remove does not clear the entry; it stays rot. When
    // something is added to data without the last TAB, that TAB is put in first, or the new name
    // would run into the value before it.
    struct Case {
        const char* what;
        QString before, name, value;
        bool remove, changed;
        QString after;
    } cases[] = {
        {"other case, empty value: nothing written", start, "FARBE", "", false, false, start},
        {"other case, new value: caller's spelling", start, "FARBE", "blau", false, true,
         "FARBE" + sep + "blau" + tab + "Nr" + sep + "4" + tab + sep + "ohne Namen" + tab},
        {"removed", start, "nr", "", true, true, "Farbe" + sep + "rot" + tab + sep + "ohne Namen" + tab},
        {"appended", start, "Form", "rund", false, true, start + "Form" + sep + "rund" + tab},
        {"appended to data without the last TAB", written, "Form", "rund", false, true,
         start + "Form" + sep + "rund" + tab},
        {"first entry", "", "Form", "rund", false, true, "Form" + sep + "rund" + tab},
        {"last entry removed", "Form" + sep + "rund" + tab, "form", "", true, true, ""},
        {"removing what is not there", start, "Form", "", true, false, start},
        {"empty name", start, "", "x", false, false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = item(rcKeyCopy);
        db().setItemFieldW(id, "embs", c.before);
        EXPECT_EQ(setEmbsEntry(id, c.name, c.value, c.remove), c.changed);
        EXPECT_EQ(db().getItemFieldW(id, "embs"), c.after);
    }
    // Both spellings list the same names.
    for (const QString& text : {start, written}) {
        const int64_t id = item(rcKeyCopy);
        db().setItemFieldW(id, "embs", text);
        TStringList names;
        listEmbsNames(id, names);
        ASSERT_EQ(names.count(), 2);
        EXPECT_EQ(names.getWide(1), QStringLiteral("Nr"));
    }
    const int64_t id = item(rcKeyCopy);
    db().setItemFieldW(id, "embs", start);
    TStringList names;
    // An entry from earlier use, which listEmbsNames must clear: the count below is 2, not 3.
    names.add("old");
    listEmbsNames(id, names);
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(names.getWide(0), QStringLiteral("Farbe"));
    EXPECT_EQ(names.getWide(1), QStringLiteral("Nr"));
    // There is no item with ID 0, and the answer is false instead of a write.
    EXPECT_FALSE(setEmbsEntry(0, QStringLiteral("Farbe"), QStringLiteral("x"), false));
}

} // namespace
} // namespace clavora::test
