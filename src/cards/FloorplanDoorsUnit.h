#pragma once
// Floor plans and their door symbols as records, the plan picture's file, the link to an
// outside plan file, and the drawing of door symbols onto a plan picture.
//
// A plan is one floor of one building: the building record and the floor text that doors
// carry in "flr". Its record (class 61) is made when the first door symbol is placed; a door
// symbol (class 62) stands at plan coordinates (pixels of the stored picture at 100 %, not
// turned) and links to at most one door. Every write here needs the right to edit doors and
// follows the card write protocol (access lock, reload, reservation, bracket, commit).
//
// Pictures are QImage in Format_ARGB32 (bytes B, G, R, A in memory); colours are stored as
// the program always stored them: red in the low byte, green in the second, blue in the third.
#include "shell/ZoomUnit.h" // roundHalfEven

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TItemList;

// One door symbol in memory.
struct TDoorCoord {
    int32_t x = 0;   // centre, plan coordinates
    int32_t y = 0;
    int32_t dim = 0; // side of the square
    uint8_t rot = 0; // direction; taken modulo 8 when drawn
    bool active = false;
    int64_t door = 0;
    QString hint;
    bool operator==(const TDoorCoord&) const = default;
};

inline constexpr uint32_t kDefaultDoorColor = 57599;          // golden yellow
inline constexpr uint32_t kDefaultActiveDoorColor = 16770560; // light blue

// The properties of a plan: start zoom 0 = 100 %, 1 = 50 %, 2 = 25 %.
struct TFloorplanPropsRec {
    uint8_t zoom = 0;
    bool gray = false;
    uint32_t color1 = kDefaultDoorColor;
    uint32_t color2 = kDefaultActiveDoorColor;
    bool operator==(const TFloorplanPropsRec&) const = default;
};
TFloorplanPropsRec defaultFloorplanProps();
// The percent of a start zoom (100, 50 or 25).
int startZoomPercent(uint8_t zoom);

// The two process-wide symbol colours (reset by the test resets).
uint32_t& gDoorColor();
uint32_t& gActiveDoorColor();

// ----- names ---------------------------------------------------------------------------------

// The floor text trimmed, upper-cased, in Windows-1252, each byte as two upper-case hex digits:
// "eg" gives "4547".
QString floorKeyText(const QString& floor);
// The folder of the plan pictures: the client's "Images" folder + "Floorplan/".
QString floorplanPictureFolder();
// That folder + building ID in upper-case hex (at least four digits) + "-" + floor key + ".jpg".
QString floorplanPictureFileName(int64_t building, const QString& floor);
// "FpLnk" + floor key text.
QByteArray externalPlanFieldKey(const QString& floor);
// The building's linked outside plan file: the text before the first ";" of the field; '' for
// building 0, a key longer than 30 characters, an empty field or (mustExist) a missing file.
QString externalPlanFile(int64_t building, const QString& floor, bool mustExist);
// The plan picture exists, or an outside plan file is linked and exists.
bool floorplanAvailable(int64_t building, const QString& floor);

// What a place lacks before a plan picture can belong to it: a plan is one floor of one
// building, and a floor belongs to the building that has it.
enum class TPlanPlaceGap {
    None,       // a building and a floor
    NoBuilding, // no building (or one that is gone)
    NoFloor,    // a building with floors, none of them chosen
    NoFloors,   // a building without any floor yet
};
TPlanPlaceGap planPlaceGap(int64_t building, const QString& floor);

// ----- records -------------------------------------------------------------------------------

// The first plan in the building's l61 whose "flr" equals the floor exactly; 0 for none.
int64_t planOfFloor(int64_t building, const QString& floor);
// The plan of the first of the door's symbols that lies on a plan; 0 for none.
int64_t planOfDoor(int64_t door);
// The symbol of the door that lies on the plan; 0 for none.
int64_t symbolOfDoorOnPlan(int64_t door, int64_t plan);
// The building (l2) and floor ("flr") of a plan record.
struct TPlanPlace {
    int64_t building = 0;
    QString floor;
};
TPlanPlace placeOfPlan(int64_t plan);

// Reads the symbol; false for a missing y or a size that is no number or negative. The active
// flag is left as it is.
bool readDoorCoord(int64_t symbol, TDoorCoord& coord);
// The first symbol of the plan hit at the plan point (strictly inside its square); 0 for none.
int64_t doorSymbolAt(int64_t plan, int32_t x, int32_t y);
// The plan's symbols that read, in list order.
std::vector<std::pair<int64_t, TDoorCoord>> doorSymbolsOfPlan(int64_t plan);

// The writes; each refuses (with the right's or the lock's message) and answers 0 / false.
// A new plan record for the floor.
int64_t newFloorplanItem(int64_t building, const QString& floor, const QString& picturePath);
// A new symbol on the plan with its values and type.
int64_t newDoorSymbolItem(int64_t plan, const TDoorCoord& coord, int32_t type);
// The symbol's values and its door link. With shown (the values when the edit began), a value
// left as shown keeps what the file holds at the save.
bool writeDoorCoord(int64_t symbol, const TDoorCoord& coord, const TDoorCoord* shown = nullptr);
// Deletes the symbol (its links go with it).
bool deleteDoorSymbol(int64_t symbol);
// Deletes every symbol of the plan; the plan record stays.
bool deleteSymbolsOfPlan(int64_t plan);
// Links the outside file to the building's floor; false also for a key that is too long.
bool setExternalPlanFile(int64_t building, const QString& floor, const QString& path);
bool removeExternalPlanFile(int64_t building, const QString& floor);

bool readFloorplanProps(int64_t plan, TFloorplanPropsRec& props);
// With shown (the values the dialog showed), a value left as shown keeps what the file holds.
bool writeFloorplanProps(int64_t plan, const TFloorplanPropsRec& props, const TFloorplanPropsRec* shown = nullptr);

// ----- drawing -------------------------------------------------------------------------------

// The angle of a direction (0, 22, 45, 67, 90, 112, 135, 157 degrees for 0..7).
int directionAngle(int direction);
// A white square of the size with a black bar through its centre at the angle.
QImage makeDoorBar(int size, int angle);
// Stamps the bar centred at (x, y): where the bar is black, a white-ish plan pixel (sum of
// blue, green and red from 513) becomes the colour, a mid one (256..512) the average of both,
// and a dark one (to 255) stays.
void stampDoorBar(const QImage& bar, QImage& target, int32_t x, int32_t y, uint32_t colour);
// stampDoorBar with the cached bar of the symbol's size and direction and the door colour or
// the active one.
void stampDoorSymbol(const TDoorCoord& coord, QImage& target);
// Stamps every symbol of the plan at the zoom (0 counts as 100); the active symbol's stored
// values go to activeCoord when given. With editedActive the active symbol is stamped with
// those values instead of the stored ones (the symbol editor's unsaved changes). The number of
// symbols stamped.
int drawDoorSymbols(int64_t plan, QImage& target, int zoom, int64_t activeSymbol, TDoorCoord* activeCoord,
                    const TDoorCoord* editedActive = nullptr);

// The cache of door bars: one per size and direction, made on first use.
class TDoorBars {
public:
    const QImage& getBar(int size, int rot);
    int entryCount() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        int size = 0;
        QImage bars[8];
    };
    std::vector<Entry> m_entries;
};
TDoorBars& doorBars();

} // namespace clavora
