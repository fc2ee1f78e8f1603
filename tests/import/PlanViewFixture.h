/*
 * Fills a database with a small key system and gives tests short ways to build the plan matrix and
 * read it back. SetUp creates and links the records, deletes one cylinder and flushes, leaving the
 * ids in the members. A test then picks columns with withColumns, passes the settings to build,
 * and compares rows, key names or one column's texts through the static helpers, which hold no
 * state.
 */
#pragma once
// A small key system for the locking-plan view.
#include "database/MiniDBUnit.h"
#include "domain/DomainFixture.h"
#include "import/PlanMatrixUnit.h"

#include <vector>

namespace clavora::test {

// Key system 1: four rows (two doors with cylinders, a door without cylinder, a cylinder
// without door) and six keys of types 2..5, one of them without any locking; beside them a
// single key, a deleted cylinder and records of key system 2 that never show.
class PlanViewFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        house = item(rcBuilding, {{"n", "Haus A"}});
        wing = item(rcBuilding, {{"n", "Haus A Flügel"}});
        db().linkParentChild(house, wing);
        other = item(rcBuilding, {{"n", "Haus B"}});

        // Entrance and office carry no ks value; their only tie to key system 1 is the cylinder
        // linked to each. The store has no cylinder and needs its own ks.
        entrance = item(rcDoor, {{"n", "Eingang"}, {"pos", "2"}, {"romn", "E01"}, {"rom", "Foyer"}, {"len", "40/40"}});
        office = item(rcDoor, {{"n", "Büro"}, {"pos", "1"}, {"romn", "1.05"}});
        store = item(rcDoor, {{"n", "Lager"}, {"pos", "4"}, {"ks", "1"}, {"cyl", "Vorhang"}, {"len", "35/35"}});
        foreignDoor = item(rcDoor, {{"n", "Fremd"}, {"ks", "2"}});
        link(entrance, house);
        // The office hangs on the wing, so it belongs to Haus A only through the parent link made
        // above.
        link(office, wing);
        link(store, other);

        // Position 10 here and 2 on the next cylinder sort differently as text and as numbers.
        central = item(rcCylinder, {{"n", "Z-Haupt"}, {"ks", "1"}, {"pos", "10"}, {"k605", "Z"}, {"k603", "A1"},
                                    {"ctyp", "DZ"}, {"ofl", "MS"}, {"len", "30/30"}, {"total", "3"}});
        coLock = item(rcCylinder, {{"n", "M-Büro"}, {"ks", "1"}, {"pos", "2"}, {"k605", "M"}, {"ccnt", "2"}});
        loose = item(rcCylinder, {{"n", "Lose"}, {"ks", "1"}, {"pos", "3"}});
        gone = item(rcCylinder, {{"n", "Weg"}, {"ks", "1"}});
        foreignCyl = item(rcCylinder, {{"n", "Fremdzyl"}, {"ks", "2"}});
        link(entrance, central);
        link(office, coLock);
        // Gives the entrance a second cylinder, which only its ks value keeps apart from the
        // first.
        link(entrance, foreignCyl);

        // Neither master nor unused is linked to anything; type 5 against type 2 is what tells
        // them apart, so linking either would change the case.
        master = item(rcKey, {{"n", "GHS"}, {"ks", "1"}, {"kt", "5"}, {"total", "1"}});
        house1 = item(rcKey, {{"n", "HS1"}, {"ks", "1"}, {"kt", "4"}, {"total", "4"}});
        groupKey = item(rcKey, {{"n", "GS1"}, {"ks", "1"}, {"kt", "2"}, {"k605", "I"}});
        viaGroup = item(rcKey, {{"n", "GS2"}, {"ks", "1"}, {"kt", "3"}});
        doorKey = item(rcKey, {{"n", "GS3"}, {"ks", "1"}, {"kt", "2"}});
        unused = item(rcKey, {{"n", "GS9"}, {"ks", "1"}, {"kt", "2"}});
        single = item(rcKey, {{"n", "ES1"}, {"ks", "1"}, {"kt", "1"}, {"total", "2"}});
        foreignKey = item(rcKey, {{"n", "Fremd"}, {"ks", "2"}, {"kt", "2"}});
        link(house1, central);
        link(house1, coLock);
        link(groupKey, coLock);
        link(foreignKey, foreignCyl);
        link(single, loose);
        link(doorKey, store);
        // GS2 reaches the central cylinder only through this group, in two steps.
        const int64_t group = item(rcGroup, {{"n", "G1"}});
        link(group, central);
        link(viaGroup, group);
        // Like the loose cylinder this one has ks 1 and no door, so only the deletion keeps it
        // from being a row.
        ASSERT_TRUE(db().deleteItem(gone));
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }

    static TPlanViewSettings withColumns(std::initializer_list<TPlanColumn> columns,
                                         TPlanSort sort = TPlanSort::Position) {
        TPlanViewSettings s;
        for (const TPlanColumn c : columns) s.shown[c] = true;
        s.sort = sort;
        return s;
    }
    static TPlanMatrix build(const TPlanViewSettings& s, TPlanQuery q = {1, 0, false, true}) {
        return buildPlanMatrix(s, q);
    }
    // A row without a door is given as its negated cylinder id, so the loose cylinder appears as
    // -loose and cannot be mistaken for a door.
    static std::vector<int64_t> doorsOf(const TPlanMatrix& m) {
        std::vector<int64_t> out;
        for (const TPlanRowRec& r : m.rows) out.push_back(r.Door ? r.Door : -r.Cylinder);
        return out;
    }
    static std::vector<QString> texts(std::initializer_list<const char*> list) {
        std::vector<QString> out;
        for (const char* t : list) out.push_back(QString::fromUtf8(t));
        return out;
    }
    static std::vector<QString> keyNames(const TPlanMatrix& m) {
        std::vector<QString> out;
        for (int c = m.firstKeyColumn(); c < m.grid.colCount(); ++c) out.push_back(m.grid.cell(c, 1));
        return out;
    }
    // Pass only a column that the matrix shows, since its grid position is used without a check.
    static std::vector<QString> column(const TPlanMatrix& m, TPlanColumn c) {
        std::vector<QString> out;
        for (int row = kPlanHeaderRows; row < m.grid.rowCount(); ++row) out.push_back(m.grid.cell(m.columnOf[c], row));
        return out;
    }

    int64_t house = 0, wing = 0, other = 0;
    int64_t entrance = 0, office = 0, store = 0, foreignDoor = 0;
    int64_t central = 0, coLock = 0, loose = 0, gone = 0, foreignCyl = 0;
    int64_t master = 0, house1 = 0, groupKey = 0, viaGroup = 0, doorKey = 0, unused = 0, single = 0, foreignKey = 0;
};

} // namespace clavora::test
