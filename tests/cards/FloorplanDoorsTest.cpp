// Plan and door-symbol records, the picture's name, the hit test, stamping and the rights and
// locks of every write.
#include "cards/CardsFixture.h"
#include "cards/FloorplanDoorsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks the free functions that keep floor plans and door symbols as linked records, and the
// drawing that turns those records into pixels. A plan hangs on a building and carries its floor's
// text; a symbol hangs on a plan, may point to a door, and holds the position, size and direction
// that the hit test and the drawing read. Bars are made and stamped on images in memory, and
// drawDoorSymbols() joins that with the stored symbols. Tests of refused or failed writes compare
// the database file's bytes before and after, so what they set up has to be on disk before the
// first comparison.
class FloorplanDoors : public CardsFixture {
protected:
    void SetUp() override {
        // The base class has to run first, because item() and link() below work on the database it
        // opens.
        CardsFixture::SetUp();
        building = item(rcBuilding, {{"n", "Haus"}});
        door = item(rcDoor, {{"n", "Tür 1"}, {"flr", "EG"}});
        link(door, building);
        ASSERT_EQ(db().saveDB(), rOk);
    }
    // A symbol record with the raw fields, on the plan.
    int64_t rawSymbol(int64_t plan, const QByteArray& xy, const QByteArray& dim, const QByteArray& rot = "0") {
        // The texts go into the record unchecked, so a test can store values that
        // newDoorSymbolItem() would not be given, such as a size of "x".
        const int64_t s = item(rcDoorSymbol, {{"xy", xy}, {"dim", dim}, {"rot", rot}});
        db().linkItems(s, plan, rcDoorSymbol, rcFloorPlan);
        return s;
    }
    // Both stay 0, the id of no record, until SetUp() has stored the building and its one door on
    // floor EG.
    int64_t building = 0;
    int64_t door = 0;
};

TEST_F(FloorplanDoors, FloorKeysAndPictureNames) {
    struct Case {
        QString floor;
        QString key;
    };
    const Case cases[] = {
        {QStringLiteral("eg"), QStringLiteral("4547")},
        {QStringLiteral("  eg "), QStringLiteral("4547")},
        {QStringLiteral("EG"), QStringLiteral("4547")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("1. OG"), QStringLiteral("312E204F47")},
        {QStringLiteral("Küche"), QStringLiteral("4BDC434845")}, // Ü is 0xDC in Windows-1252
    };
    // The key is the floor's text trimmed, put in capitals and written as hexadecimal bytes: " eg
    // " becomes "EG" and then 45 47. A blank inside the text stays and shows as 20 in the key of
    // "1. OG".
    for (const Case& c : cases) EXPECT_EQ(floorKeyText(c.floor), c.key) << c.floor.toStdString();
    // The building's id is written in hexadecimal with at least four digits: 26 is 1A and becomes
    // 001A. A longer id such as 12345 is not shortened, so two buildings cannot end up with the
    // same name.
    const QString name = floorplanPictureFileName(26, QStringLiteral(" eg "));
    EXPECT_TRUE(name.endsWith(QStringLiteral("/Images/Floorplan/001A-4547.jpg"))) << name.toStdString();
    EXPECT_TRUE(floorplanPictureFileName(0x12345, QStringLiteral("EG")).endsWith(QStringLiteral("/12345-4547.jpg")));
    EXPECT_EQ(externalPlanFieldKey(QStringLiteral("eg")), "FpLnk4547");
    // An empty floor leaves only the prefix, which is still a usable field name.
    EXPECT_EQ(externalPlanFieldKey(QString()), "FpLnk");
}

// A plan belongs to a floor of a building: what a place lacks decides what the user is asked
// for. A building's floors are those of its doors and of its floor records.
TEST_F(FloorplanDoors, APlaceLacksABuildingAFloorOrTheBuildingsFloors) {
    // This building has a floor record but no door, so its floors can only come from that record.
    const int64_t withRecord = item(rcBuilding, {{"n", "Halle"}});
    link(item(rcFloor, {{"n", "OG"}}), withRecord);
    const int64_t bare = item(rcBuilding, {{"n", "Schuppen"}});
    const int64_t gone = item(rcBuilding, {{"n", "Abriss"}});
    // A deleted building keeps its id, but that id must be treated like no building at all.
    db().deleteItem(gone);
    const struct {
        int64_t building;
        QString floor;
        TPlanPlaceGap gap;
    } cases[] = {
        {building, QStringLiteral("EG"), TPlanPlaceGap::None},
        {building, QStringLiteral("DG"), TPlanPlaceGap::None}, // typed on the door, not saved yet
        {building, QString(), TPlanPlaceGap::NoFloor},
        {building, QStringLiteral("  "), TPlanPlaceGap::NoFloor},
        {withRecord, QString(), TPlanPlaceGap::NoFloor},
        {bare, QString(), TPlanPlaceGap::NoFloors},
        {bare, QStringLiteral("EG"), TPlanPlaceGap::None},
        {0, QStringLiteral("EG"), TPlanPlaceGap::NoBuilding},
        {gone, QStringLiteral("EG"), TPlanPlaceGap::NoBuilding},
        {door, QStringLiteral("EG"), TPlanPlaceGap::NoBuilding},
    };
    // The building is judged before the floor, and its list of floors matters only while no floor
    // is given: `bare` with EG has no gap, but without a floor it lacks floors altogether. The
    // last row passes a door's id, which is a record but not a building.
    for (const auto& c : cases)
        EXPECT_EQ(planPlaceGap(c.building, c.floor), c.gap) << c.building << " " << c.floor.toStdString();
}

TEST_F(FloorplanDoors, ExternalFileKeysAreBoundedAndOnlyTheTextBeforeTheSemicolonCounts) {
    // A real file is made so that a negative answer below cannot be put down to a missing file.
    const QString file = dir.filePath(QStringLiteral("plan.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
    f.close();
    // Written straight into the field, because the text after the semicolon is part of the stored
    // form and must be cut off on reading. The field is stored for "EG" and read for "eg"; both
    // give the same key.
    db().setItemFieldW(building, externalPlanFieldKey(QStringLiteral("EG")), file + QStringLiteral(";rest"));
    EXPECT_EQ(externalPlanFile(building, QStringLiteral("eg"), true), file);
    EXPECT_EQ(externalPlanFile(0, QStringLiteral("eg"), false), QString());
    EXPECT_TRUE(floorplanAvailable(building, QStringLiteral("EG")));
    EXPECT_FALSE(floorplanAvailable(building, QStringLiteral("OG")));
    // 12 bytes give a key of 29 characters, 13 bytes one of 31: never linked.
    const QString twelve = QStringLiteral("ABCDEFGHIJKL"), thirteen = QStringLiteral("ABCDEFGHIJKLM");
    EXPECT_TRUE(setExternalPlanFile(building, twelve, file));
    EXPECT_EQ(externalPlanFile(building, twelve, false), file);
    EXPECT_FALSE(setExternalPlanFile(building, thirteen, file));
    // Goes round the setter, which has just refused this floor, to show that reading keeps the
    // same limit by itself.
    db().setItemFieldW(building, externalPlanFieldKey(thirteen), file);
    EXPECT_EQ(externalPlanFile(building, thirteen, false), QString()) << "a key above 30 characters is never read";
    EXPECT_TRUE(removeExternalPlanFile(building, twelve));
    EXPECT_EQ(externalPlanFile(building, twelve, false), QString());
}

TEST_F(FloorplanDoors, ProgramFilesAreRecognised) {
    // The ending decides, whatever its case, so .EXE counts like .exe.
    EXPECT_TRUE(isProgramFile(QStringLiteral("/x/setup.EXE")));
    EXPECT_TRUE(isProgramFile(QStringLiteral("/x/run.sh")));
    EXPECT_TRUE(isProgramFile(QStringLiteral("/x/a.desktop")));
    EXPECT_FALSE(isProgramFile(QStringLiteral("/x/plan.pdf")));
}

TEST_F(FloorplanDoors, PlansAreFoundByTheExactFloorTextAndSymbolsKeepTheirValues) {
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QStringLiteral("/p.jpg"));
    ASSERT_GT(plan, 0);
    EXPECT_EQ(db().getItemName(plan), "Floorplan");
    // Plans are looked up by the floor's text exactly as stored, unlike picture names and external
    // files, whose key ignores case and outer blanks. "eg" therefore finds the external file of
    // "EG" but not its plan.
    EXPECT_EQ(planOfFloor(building, QStringLiteral("EG")), plan);
    EXPECT_EQ(planOfFloor(building, QStringLiteral("eg")), 0) << "case counts";
    EXPECT_EQ(planOfFloor(building, QStringLiteral("EG ")), 0) << "blanks count";
    EXPECT_EQ(placeOfPlan(plan).building, building);
    EXPECT_EQ(placeOfPlan(plan).floor, QStringLiteral("EG"));

    TDoorCoord c{120, 45, 40, 3, false, door, QStringLiteral("Flur")};
    // The last argument ends up in the field typ, while x and y share the field xy as "120;45".
    const int64_t symbol = newDoorSymbolItem(plan, c, 3);
    ASSERT_GT(symbol, 0);
    EXPECT_EQ(db().getItemField(symbol, "typ"), "3");
    EXPECT_EQ(db().getItemField(symbol, "xy"), "120;45");
    TDoorCoord back;
    ASSERT_TRUE(readDoorCoord(symbol, back));
    // Compares the whole structure, so a field that is written but not read back, or the reverse,
    // shows up here.
    EXPECT_EQ(back, c);
    EXPECT_EQ(planOfDoor(door), plan);
    EXPECT_EQ(symbolOfDoorOnPlan(door, plan), symbol);

    // Another door: the old link goes both ways; door 0 removes it.
    const int64_t door2 = item(rcDoor, {{"n", "Tür 2"}});
    c.door = door2;
    // Writing the coordinates also moves the symbol from one door to the other. A link left on the
    // old door would make planOfDoor() still find this plan for it.
    ASSERT_TRUE(writeDoorCoord(symbol, c));
    EXPECT_FALSE(db().isLinkedTo(door, rcDoorSymbol, symbol));
    EXPECT_TRUE(db().isLinkedTo(door2, rcDoorSymbol, symbol));
    c.door = 0;
    ASSERT_TRUE(writeDoorCoord(symbol, c));
    EXPECT_FALSE(db().hasLinksOfClass(door2, rcDoorSymbol));
    EXPECT_EQ(planOfDoor(door2), 0);

    ASSERT_TRUE(deleteDoorSymbol(symbol));
    EXPECT_EQ(doorSymbolsOfPlan(plan).size(), 0u);
}

TEST_F(FloorplanDoors, SymbolFieldsReadAsStored) {
    const int64_t plan = item(rcFloorPlan, {{"flr", "EG"}});
    struct Case {
        QByteArray xy, dim, rot;
        bool reads;
        int32_t x, y, d;
        uint8_t r;
    };
    // The fields are not equally strict: y and the size must be numbers and the size must not be
    // negative, or the symbol is not read at all, while a bad x or direction only counts as 0. A
    // direction above 7 is kept as stored; 10 is reduced to 2 when the bar is drawn.
    const Case cases[] = {
        {"120;45", "40", "10", true, 120, 45, 40, 10}, // drawn with direction 2
        {"abc;45", "40", "0", true, 0, 45, 40, 0},     // x that is no number reads as 0
        {"120", "40", "0", false, 0, 0, 0, 0},         // no y
        {"120;x", "40", "0", false, 0, 0, 0, 0},
        {"1;2", "-1", "0", false, 0, 0, 0, 0},          // negative size
        {"1;2", "big", "0", false, 0, 0, 0, 0},
        {"1;2", "5", "x", true, 1, 2, 5, 0},            // a direction that is no number is 0
    };
    for (const Case& k : cases) {
        const int64_t s = rawSymbol(plan, k.xy, k.dim, k.rot);
        TDoorCoord c;
        EXPECT_EQ(readDoorCoord(s, c), k.reads) << k.xy.constData() << " " << k.dim.constData();
        // The values are compared only where reading succeeds; after a failure the contents of `c`
        // are not relied on.
        if (k.reads) {
            EXPECT_EQ(c.x, k.x);
            EXPECT_EQ(c.y, k.y);
            EXPECT_EQ(c.dim, k.d);
            EXPECT_EQ(c.rot, k.r);
        }
    }
    // Every round adds a symbol to the same plan, seven in all; the first, the second and the last
    // can be read.
    EXPECT_EQ(doorSymbolsOfPlan(plan).size(), 3u) << "the broken ones are skipped";
}

TEST_F(FloorplanDoors, HitTestIsStrictlyInsideTheSquareAndTakesTheFirst) {
    const int64_t plan = item(rcFloorPlan, {{"flr", "EG"}});
    const int64_t a = rawSymbol(plan, "100;100", "40");
    const int64_t b = rawSymbol(plan, "110;100", "40");
    rawSymbol(plan, "300;300", "1"); // too small to be hit
    rawSymbol(plan, "500;500", "x"); // broken: skipped
    struct Case {
        int32_t x, y;
        int64_t hit;
    };
    // Half of size 40 is 20, and the distance must be below that: the symbol at 100 is hit from 81
    // to 119, the one at 110 from 91 to 129. At 119 both would fit and the first one wins; 129
    // reaches only the second. Size 1 has a half of 0 in whole numbers, so not even its centre
    // hits.
    const Case cases[] = {{100, 100, a}, {119, 100, a}, {81, 100, a},  {80, 100, 0},  {129, 100, b},
                          {130, 100, 0}, {100, 119, a}, {100, 120, 0}, {300, 300, 0}, {500, 500, 0}};
    for (const Case& c : cases) EXPECT_EQ(doorSymbolAt(plan, c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(doorSymbolAt(0, 100, 100), 0);
}

TEST_F(FloorplanDoors, PropsReadWithTheirDefaultsAndStoreAsTheyAreRead) {
    // Each value takes a different way out: 75 is none of the stored zoom steps, "abc" is no
    // colour, and the second colour is missing altogether.
    const int64_t plan = item(rcFloorPlan, {{"zoom", "75"}, {"gray", "1"}, {"color1", "abc"}});
    TFloorplanPropsRec p;
    ASSERT_TRUE(readFloorplanProps(plan, p));
    EXPECT_EQ(p.zoom, 0) << "75 reads as 100 %";
    EXPECT_TRUE(p.gray);
    EXPECT_EQ(p.color1, kDefaultDoorColor);
    EXPECT_EQ(p.color2, kDefaultActiveDoorColor);
    EXPECT_FALSE(readFloorplanProps(0, p));
    // The structure holds the zoom as a step, the record as a percentage: 0 is stored as an empty
    // text, 1 as 50 and 2 as 25. Starting with 0 also proves that the 75 stored above is cleared
    // and not left standing.
    for (uint8_t z : {0, 1, 2}) {
        TFloorplanPropsRec w{z, z == 1, 255, 65280};
        ASSERT_TRUE(writeFloorplanProps(plan, w));
        EXPECT_EQ(db().getItemField(plan, "zoom"), z == 0 ? "" : z == 1 ? "50" : "25");
        TFloorplanPropsRec r;
        ASSERT_TRUE(readFloorplanProps(plan, r));
        EXPECT_EQ(r, w);
    }
    EXPECT_EQ(startZoomPercent(0), 100);
    EXPECT_EQ(startZoomPercent(1), 50);
    EXPECT_EQ(startZoomPercent(2), 25);
}

TEST_F(FloorplanDoors, EveryWriteNeedsTheRightToEditDoors) {
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{10, 10, 40, 2, false, 0, {}}, 3);
    ASSERT_GT(symbol, 0);
    // Withdrawn only after the plan and the symbol exist, since making them needs the same right.
    userAuth().Rights[UserCanEditDoors] = UaNo;
    // Taken after the records are made, so only the refused calls below could change the bytes.
    const QByteArray before = fileBytes();
    const size_t shownBefore = shown.requests.size();
    EXPECT_EQ(newFloorplanItem(building, QStringLiteral("OG"), QString()), 0);
    EXPECT_EQ(newDoorSymbolItem(plan, TDoorCoord{1, 1, 40, 0, false, 0, {}}, 3), 0);
    EXPECT_FALSE(writeDoorCoord(symbol, TDoorCoord{5, 5, 40, 0, false, 0, {}}));
    EXPECT_FALSE(deleteDoorSymbol(symbol));
    EXPECT_FALSE(deleteSymbolsOfPlan(plan));
    EXPECT_FALSE(writeFloorplanProps(plan, TFloorplanPropsRec{1, true, 1, 2}));
    EXPECT_FALSE(setExternalPlanFile(building, QStringLiteral("EG"), QStringLiteral("/x.pdf")));
    // Refused with a message although no file is linked for this floor: the right is asked before
    // looking for something to remove.
    EXPECT_FALSE(removeExternalPlanFile(building, QStringLiteral("EG")));
    // Eight calls, eight messages: a refusal is not silent, and no call shows its message twice.
    EXPECT_EQ(shown.requests.size(), shownBefore + 8) << "each refusal is shown";
    EXPECT_EQ(fileBytes(), before) << "nothing was written";
}

TEST_F(FloorplanDoors, AWriteOnAPlanHeldByAnotherProcessIsRefusedAndNothingChanges) {
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{10, 10, 40, 2, false, 0, {}}, 3);
    ASSERT_GT(symbol, 0);
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(plan)});
    // The helper reports once it has the plan; without waiting for that, the writes below could
    // still succeed.
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    EXPECT_FALSE(writeFloorplanProps(plan, TFloorplanPropsRec{1, true, 1, 2}));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    // The symbol would be a new record that nobody can hold, yet it is refused, because making it
    // also changes the plan it is linked to.
    EXPECT_EQ(newDoorSymbolItem(plan, TDoorCoord{1, 1, 40, 0, false, 0, {}}, 3), 0);
    EXPECT_FALSE(deleteSymbolsOfPlan(plan));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(other.finish(), 0);
    // Once the helper has ended, the same write goes through, so the refusals above came from its
    // lock and not from the values.
    EXPECT_TRUE(writeFloorplanProps(plan, TFloorplanPropsRec{1, true, 1, 2})) << "free again";
}

TEST_F(FloorplanDoors, ASymbolWhoseSaveFailsMidwayIsNotMade) {
    const int64_t plan = newFloorplanItem(building, QStringLiteral("EG"), QString());
    // The 200 names alone come to 1890 bytes, so with the rest of the records a save runs into the
    // limit of 2048 bytes set below after part of it is written.
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    int64_t made = 0;
    {
        // The limit lasts only as long as this block, so it no longer affects the checks that
        // follow.
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        made = newDoorSymbolItem(plan, TDoorCoord{1, 1, 40, 0, false, door, {}}, 3);
    }
    EXPECT_EQ(made, 0);
    EXPECT_EQ(fileBytes(), before);
    // A failed save must be undone in memory too. A link left on the plan or the door would reach
    // the file with the next save that succeeds.
    EXPECT_FALSE(db().hasLinksOfClass(plan, rcDoorSymbol));
    EXPECT_FALSE(db().hasLinksOfClass(door, rcDoorSymbol));
}

TEST_F(FloorplanDoors, RoundingHalvesGoToTheEvenNeighbour) {
    // Plain rounding would turn 0.5 into 1 and 2.5 into 3. The values 16.5, 20.5 and 50.5 are what
    // a symbol at (101, 33) with size 41 gives at zoom 50.
    const std::pair<double, int32_t> cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},  {3.5, 4},  {-0.5, 0},
                                                {-1.5, -2}, {-2.5, -2}, {2.4, 2},  {2.6, 3},  {16.5, 16},
                                                {20.5, 20}, {50.5, 50}, {-2.6, -3}};
    for (const auto& [v, r] : cases) EXPECT_EQ(roundHalfEven(v), r) << v;
}

// ----- stamping --------------------------------------------------------------------------------

QImage filled(int w, int h, QRgb c) {
    // A new QImage has undefined pixels, so it must be filled before a test reads or stamps it.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

TEST_F(FloorplanDoors, StampingKeepsDarkLinesAndMixesMidTones) {
    const QImage bar = makeDoorBar(40, 0);
    ASSERT_EQ(bar.size(), QSize(40, 40));
    // The bar is black on white, so one channel is enough to tell the two apart, with 128 as the
    // dividing line.
    EXPECT_LT(qBlue(bar.pixel(20, 20)), 128) << "black through the centre";
    EXPECT_GE(qBlue(bar.pixel(0, 0)), 128) << "white corners";
    const uint32_t colour = kDefaultDoorColor; // $00E0FF: red FF, green E0, blue 00
    struct Case {
        QRgb plan;
        QRgb expected;
    };
    const Case cases[] = {
        {qRgb(255, 255, 255), qRgb(255, 0xE0, 0)},                 // white becomes the colour
        {qRgb(128, 128, 128), qRgb((128 + 255) >> 1, (128 + 0xE0) >> 1, 64)}, // sum 384: average
        {qRgb(0, 0, 0), qRgb(0, 0, 0)},                            // black line stays
        {qRgb(85, 85, 85), qRgb(85, 85, 85)},                      // sum 255 stays
        {qRgb(171, 171, 171), qRgb(255, 0xE0, 0)},                 // sum 513: replaced
    };
    // The plan's own brightness decides, as the sum of its three channels: 255 keeps the pixel,
    // 384 mixes it and 513 replaces it. Mixing halves each channel with a shift that drops the
    // remainder: 128 with 255 gives 191, 128 with E0 gives 176, 128 with 0 gives 64.
    for (const Case& c : cases) {
        QImage target = filled(100, 100, c.plan);
        stampDoorBar(bar, target, 50, 50, colour);
        EXPECT_EQ(target.pixel(50, 50), c.expected) << std::hex << c.plan;
        // The bar is 40 wide and centred on 50, so (32, 32) lies inside its square but in a white
        // corner.
        EXPECT_EQ(target.pixel(32, 32), c.plan) << "white of the bar leaves the plan alone";
    }
}

TEST_F(FloorplanDoors, BarsTurnClockwiseAndAreCachedPerSizeAndDirection) {
    // An odd size has a true middle pixel, 20 of 0 to 40, so the same pair of points swapped tells
    // upright from flat.
    const QImage vertical = makeDoorBar(41, directionAngle(0));
    const QImage horizontal = makeDoorBar(41, directionAngle(4));
    EXPECT_LT(qBlue(vertical.pixel(20, 3)), 128);
    EXPECT_GE(qBlue(vertical.pixel(3, 20)), 128);
    EXPECT_LT(qBlue(horizontal.pixel(3, 20)), 128);
    EXPECT_GE(qBlue(horizontal.pixel(20, 3)), 128);
    const QImage diagonal = makeDoorBar(41, directionAngle(2)); // lower left to upper right
    EXPECT_LT(qBlue(diagonal.pixel(33, 7)), 128);
    EXPECT_LT(qBlue(diagonal.pixel(7, 33)), 128);
    // The other diagonal must be white; this is what tells a clockwise turn from one the other
    // way.
    EXPECT_GE(qBlue(diagonal.pixel(7, 7)), 128);

    TDoorBars bars;
    const QImage& a = bars.getBar(40, 10);
    // Compares addresses, not pictures: 10 and 2 must give the very same stored image, as 10
    // modulo 8 is 2.
    EXPECT_EQ(&a, &bars.getBar(40, 2)) << "direction modulo 8";
    (void)bars.getBar(40, 3);
    (void)bars.getBar(30, 3);
    // Three different pairs of size and direction were asked for, but the count is 2: it goes by
    // size, 40 and 30, and the directions of one size share an entry.
    EXPECT_EQ(bars.entryCount(), 2);
}

TEST_F(FloorplanDoors, SymbolsAreStampedAtTheZoomWithTheActiveColour) {
    const int64_t plan = item(rcFloorPlan, {{"flr", "EG"}});
    const int64_t s1 = rawSymbol(plan, "101;33", "41", "0");
    const int64_t s2 = rawSymbol(plan, "200;200", "40", "4");
    // Colours carry red in the lowest byte, the reverse of qRgb(), so 0x0000FF is drawn as red and
    // 0xFF0000 as blue.
    gDoorColor() = 0x0000FF;       // red
    gActiveDoorColor() = 0xFF0000; // blue
    QImage at100 = filled(300, 300, qRgb(255, 255, 255));
    TDoorCoord active;
    // Zoom 0 draws at full size. The result is the number of symbols drawn, and the one named as
    // active takes the second colour and has its stored values copied to `active`.
    EXPECT_EQ(drawDoorSymbols(plan, at100, 0, s2, &active), 2);
    EXPECT_EQ(active.x, 200);
    EXPECT_EQ(active.dim, 40) << "the active values are unscaled";
    EXPECT_EQ(at100.pixel(101, 33), qRgb(255, 0, 0));
    EXPECT_EQ(at100.pixel(200, 200), qRgb(0, 0, 255));
    // Zoom 50: (101, 33) size 41 is stamped at (50, 16) size 20 (halves to even).
    QImage at50 = filled(150, 150, qRgb(255, 255, 255));
    // With 0 as the active symbol and no place for its values, both symbols are drawn in the
    // ordinary colour.
    EXPECT_EQ(drawDoorSymbols(plan, at50, 50, 0, nullptr), 2);
    EXPECT_EQ(at50.pixel(50, 16), qRgb(255, 0, 0));
    // Size 20 centred on row 16 covers rows 6 to 25, so 16 + 9 is its last row and 16 + 11 lies
    // outside. Had 20.5 been rounded up to 21, the bar would be longer than the stored size allows
    // at this zoom.
    EXPECT_EQ(at50.pixel(50, 16 + 9), qRgb(255, 0, 0)) << "size 20 reaches 9 below";
    EXPECT_EQ(at50.pixel(50, 16 + 11), qRgb(255, 255, 255));
    (void)s1;
}

} // namespace
} // namespace clavora::test
