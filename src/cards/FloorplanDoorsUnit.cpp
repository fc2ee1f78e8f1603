// Floor-plan records, door symbols, the plan picture's name and the stamping of symbols.
#include "cards/FloorplanDoorsUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UserAuthUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace clavora {

namespace {
// Both colours carry red in the lowest byte, then green, then blue, as stampDoorBar() takes them
// apart.
uint32_t g_doorColor = kDefaultDoorColor;
uint32_t g_activeDoorColor = kDefaultActiveDoorColor;
std::unique_ptr<TDoorBars> g_bars;

// Puts the colours back to their defaults and drops the drawn bars; an image reference got from
// getBar() ends here.
const platform::GlobalResetRegistrar g_reset("cards.FloorplanDoors", [] {
    g_doorColor = kDefaultDoorColor;
    g_activeDoorColor = kDefaultActiveDoorColor;
    g_bars.reset();
});

// The prefix takes 5 characters and each byte of the floor name two hex digits, so 12 bytes fit
// (29 characters) and 13 do not (31).
constexpr int kMaxFieldKeyLength = 30;

// A number of the stored text, or nothing.
std::optional<int32_t> toInt(const QByteArray& text) {
    // Blanks around the number are allowed; empty text or text with other characters gives
    // nothing, which each caller turns into its own default or a refusal.
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int32_t>(v) : std::nullopt;
}

bool deniedToEditDoors() {
    return userAuth().isDenied(UserCanEditDoors);
}

// An ID counts only while its item is active, so a deleted building, plan or symbol is refused
// like one of the wrong class.
bool isOfClass(TMiniDB& db, int64_t id, int cls) {
    return id > 0 && db.isItemActive(id) && db.getItemClass(id) == cls;
}
} // namespace

uint32_t& gDoorColor() {
    return g_doorColor;
}
uint32_t& gActiveDoorColor() {
    return g_activeDoorColor;
}

TFloorplanPropsRec defaultFloorplanProps() {
    return {};
}

// Turns the stored code into percent, the reverse of the mapping in readFloorplanProps(); a code
// other than 1 or 2 means full size.
int startZoomPercent(uint8_t zoom) {
    return zoom == 1 ? 50 : zoom == 2 ? 25 : 100;
}

// ---------------------------------------------------------------------------------------------
// Names

QString floorKeyText(const QString& floor) {
    // Trimmed and in capitals before the hex form, so " eg " and "EG" both give "4547". Hex digits
    // keep characters of the floor name that a file name could not hold out of it.
    const QByteArray bytes = platform::toWin1252(floor.trimmed().toUpper());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString floorplanPictureFolder() {
    QString images;
    if (const std::optional<TMandantInfoRec>& client = gCurrentClient(); client)
        images = clientDataSubPath(*client, QStringLiteral("Images"));
    // Without a current client, or when it yields no folder, the pictures are looked for beside
    // the database. The subfolder below is appended as plain text, so the path has to end in a
    // separator by then.
    if (images.isEmpty()) {
        const QString folder = mainDB().folder();
        if (folder.isEmpty()) return {};
        images = QDir(folder).filePath(QStringLiteral("Images")) + QLatin1Char('/');
    }
    return images + QStringLiteral("Floorplan/");
}

QString floorplanPictureFileName(int64_t building, const QString& floor) {
    const QString folder = floorplanPictureFolder();
    if (folder.isEmpty()) return {};
    // Only the number is padded and put in capitals, not the folder: building 26 with floor "EG"
    // gives "001A-4547.jpg".
    return folder + QStringLiteral("%1").arg(static_cast<qulonglong>(building), 4, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('-') + floorKeyText(floor) + QStringLiteral(".jpg");
}

QByteArray externalPlanFieldKey(const QString& floor) {
    return QByteArrayLiteral("FpLnk") + floorKeyText(floor).toLatin1();
}

QString externalPlanFile(int64_t building, const QString& floor, bool mustExist) {
    if (building <= 0) return {};
    const QByteArray key = externalPlanFieldKey(floor);
    // A longer key is never written by setExternalPlanFile(), so there is no field to look for.
    if (key.size() > kMaxFieldKeyLength) return {};
    QString path = mainDB().getItemFieldW(building, key);
    // Only the part before the first semicolon is the path; a text that begins with one counts as
    // no file.
    const qsizetype semi = path.indexOf(QLatin1Char(';'));
    if (semi >= 0) path.truncate(semi);
    if (path.isEmpty()) return {};
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (mustExist && !QFileInfo(path).isFile()) return {};
    return path;
}

// The picture in the program's own folder is looked for first; the external file counts only when
// it exists on disk.
bool floorplanAvailable(int64_t building, const QString& floor) {
    const QString picture = floorplanPictureFileName(building, floor);
    if (!picture.isEmpty() && QFileInfo(picture).isFile()) return true;
    return !externalPlanFile(building, floor, true).isEmpty();
}

// A floor that is given is taken as it is, without a look at the building's floors. Only for an
// empty one does the list decide between "choose a floor" and "there are none to choose".
TPlanPlaceGap planPlaceGap(int64_t building, const QString& floor) {
    TMiniDB& db = mainDB();
    if (!isOfClass(db, building, rcBuilding)) return TPlanPlaceGap::NoBuilding;
    if (!floor.trimmed().isEmpty()) return TPlanPlaceGap::None;
    return listFloorsOfBuilding(building).count() > 0 ? TPlanPlaceGap::NoFloor : TPlanPlaceGap::NoFloors;
}

// ---------------------------------------------------------------------------------------------
// Records

int64_t planOfFloor(int64_t building, const QString& floor) {
    if (building <= 0) return 0;
    TMiniDB& db = mainDB();
    TItemList plans;
    db.getItemLinks(building, rcFloorPlan, plans);
    // The stored bytes are compared exactly, case and blanks included, while floorKeyText() evens
    // these out for the picture's name.
    const QByteArray wanted = floor.toUtf8();
    for (const int64_t plan : plans)
        if (isOfClass(db, plan, rcFloorPlan) && db.getItemField(plan, "flr") == wanted) return plan;
    return 0;
}

int64_t planOfDoor(int64_t door) {
    if (door <= 0) return 0;
    TMiniDB& db = mainDB();
    TItemList symbols;
    db.getItemLinks(door, rcDoorSymbol, symbols);
    // A symbol without a plan is passed over; with symbols on several plans the first in link
    // order decides.
    for (const int64_t symbol : symbols)
        if (const int64_t plan = db.getFirstLinkedItem(symbol, rcFloorPlan)) return plan;
    return 0;
}

int64_t symbolOfDoorOnPlan(int64_t door, int64_t plan) {
    if (door <= 0 || plan <= 0) return 0;
    TMiniDB& db = mainDB();
    TItemList symbols;
    db.getItemLinks(door, rcDoorSymbol, symbols);
    // Should the door have several symbols on this plan, the first in link order is returned.
    for (const int64_t symbol : symbols)
        if (db.isLinkedTo(symbol, rcFloorPlan, plan)) return symbol;
    return 0;
}

TPlanPlace placeOfPlan(int64_t plan) {
    TPlanPlace place;
    if (plan <= 0) return place;
    TMiniDB& db = mainDB();
    place.building = db.getFirstLinkedItem(plan, rcBuilding);
    place.floor = db.getItemFieldW(plan, "flr");
    return place;
}

namespace {
// "xy" and "dim" as the reader and the hit test take them.
bool readPlace(TMiniDB& db, int64_t symbol, TDoorCoord& c) {
    // "12;34" gives 12 and 34, and ";34" gives x = 0. Without a readable y, as in "12", or with a
    // missing or negative size the symbol has no place. x may be set already when false is
    // returned, so the caller must not use the result then.
    const QByteArray xy = db.getItemField(symbol, "xy");
    const qsizetype semi = xy.indexOf(';');
    const QByteArray xs = semi < 0 ? xy : xy.left(semi);
    const QByteArray ys = semi < 0 ? QByteArray() : xy.mid(semi + 1);
    c.x = toInt(xs).value_or(0);
    const std::optional<int32_t> y = toInt(ys);
    if (!y) return false;
    c.y = *y;
    const std::optional<int32_t> dim = toInt(db.getItemField(symbol, "dim"));
    if (!dim || *dim < 0) return false;
    c.dim = *dim;
    return true;
}
} // namespace

bool readDoorCoord(int64_t symbol, TDoorCoord& coord) {
    // The hint is emptied even when the read fails. The active mark is not stored with the symbol
    // and stays as the caller had it.
    coord.hint.clear();
    if (symbol <= 0) return false;
    TMiniDB& db = mainDB();
    if (!readPlace(db, symbol, coord)) return false;
    // A missing turn counts as 0, and a number above 255 keeps its low eight bits; getBar() uses
    // the lowest three of them.
    coord.rot = static_cast<uint8_t>(toInt(db.getItemField(symbol, "rot")).value_or(0));
    coord.hint = QString::fromUtf8(db.getItemFieldR(symbol));
    coord.door = db.getFirstLinkedItem(symbol, rcDoor);
    return true;
}

// x and y are in the stored coordinates of the unzoomed plan, so a position on a zoomed picture
// has to be scaled back first. Where symbols overlap, the first in link order is found.
int64_t doorSymbolAt(int64_t plan, int32_t x, int32_t y) {
    if (plan <= 0) return 0;
    TMiniDB& db = mainDB();
    TItemList symbols;
    db.getItemLinks(plan, rcDoorSymbol, symbols);
    for (const int64_t symbol : symbols) {
        TDoorCoord c;
        if (!readPlace(db, symbol, c)) continue;
        const int32_t half = c.dim / 2;
        // The edges do not count: with size 20 at x = 100, 91 to 109 hit. A size of 0 or 1 halves
        // to 0 and cannot be hit.
        if (c.x - half < x && x < c.x + half && c.y - half < y && y < c.y + half) return symbol;
    }
    return 0;
}

std::vector<std::pair<int64_t, TDoorCoord>> doorSymbolsOfPlan(int64_t plan) {
    std::vector<std::pair<int64_t, TDoorCoord>> out;
    if (plan <= 0) return out;
    TItemList symbols;
    mainDB().getItemLinks(plan, rcDoorSymbol, symbols);
    for (const int64_t symbol : symbols) {
        TDoorCoord c;
        // Symbols without a readable place are left out, so they are neither drawn nor returned.
        if (readDoorCoord(symbol, c)) out.emplace_back(symbol, c);
    }
    return out;
}

namespace {
// The values of the symbol and its door link, inside a write.
void storeDoorCoord(TMiniDB& db, int64_t symbol, const TDoorCoord& c) {
    // The caller has the write open and has reserved the symbol and both the old and the new door,
    // because the link below may change all three.
    db.setItemField(symbol, "xy", QByteArray::number(c.x) + ';' + QByteArray::number(c.y));
    db.setItemField(symbol, "dim", QByteArray::number(c.dim));
    db.setItemField(symbol, "rot", QByteArray::number(c.rot));
    db.setItemField(symbol, "r", c.hint.toUtf8());
    const int64_t current = db.getFirstLinkedItem(symbol, rcDoor);
    // The link is touched only when the door differs; door 0 takes the old link away and sets no
    // new one.
    if (current != c.door) {
        if (current > 0) db.unlinkItems(symbol, current, rcDoorSymbol, rcDoor);
        if (c.door > 0) db.linkItems(symbol, c.door, rcDoorSymbol, rcDoor);
    }
}
} // namespace

int64_t newFloorplanItem(int64_t building, const QString& floor, const QString& picturePath) {
    if (building <= 0 || deniedToEditDoors()) return 0;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    // The building is checked once the write is open, and reserved before anything is made.
    if (!w || !isOfClass(db, building, rcBuilding) || !w.reserve({building})) return 0;
    const int64_t plan = db.newNamedItem(rcFloorPlan, "Floorplan", QByteArray());
    // The new plan gets its ID only from newNamedItem(), so it is reserved in a second step,
    // before its fields and link are written.
    if (plan == 0 || !w.reserve({plan})) return 0;
    db.setItemFieldW(plan, "flr", floor);
    db.setItemFieldW(plan, "jpg", picturePath);
    db.linkItems(plan, building, rcFloorPlan, rcBuilding);
    return w.commit() ? plan : 0;
}

int64_t newDoorSymbolItem(int64_t plan, const TDoorCoord& coord, int32_t type) {
    if (plan <= 0 || deniedToEditDoors()) return 0;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, plan, rcFloorPlan)) return 0;
    // Plan and door are reserved before the symbol is made, so a refusal here creates no item.
    if (!w.reserve({plan}) || (coord.door > 0 && !w.reserve({coord.door}))) return 0;
    const int64_t symbol = db.newNamedItem(rcDoorSymbol, "Component", QByteArray());
    if (symbol == 0 || !w.reserve({symbol})) return 0;
    // The type is written only when the symbol is made; storeDoorCoord() leaves it alone on later
    // changes.
    db.setItemField(symbol, "typ", QByteArray::number(type));
    db.linkItems(symbol, plan, rcDoorSymbol, rcFloorPlan);
    storeDoorCoord(db, symbol, coord);
    return w.commit() ? symbol : 0;
}

namespace {
// Each part left as shown takes the file's value: another workstation's change of it stays.
template <class T> void keepUnchanged(T& typed, const T& shown, const T& inFile) {
    // With 100 shown, 100 typed and 120 in the file, 120 stays; with 110 typed, 110 is written
    // over the 120.
    if (typed == shown) typed = inFile;
}
} // namespace

bool writeDoorCoord(int64_t symbol, const TDoorCoord& typed, const TDoorCoord* shown) {
    if (symbol <= 0 || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, symbol, rcDoorSymbol)) return false;
    TDoorCoord coord = typed;
    // Without the shown values, or when the stored place cannot be read, everything is written as
    // typed. The file is read inside the write, so the comparison uses its present values.
    if (TDoorCoord inFile; shown && readDoorCoord(symbol, inFile)) {
        keepUnchanged(coord.x, shown->x, inFile.x);
        keepUnchanged(coord.y, shown->y, inFile.y);
        keepUnchanged(coord.dim, shown->dim, inFile.dim);
        keepUnchanged(coord.rot, shown->rot, inFile.rot);
        keepUnchanged(coord.active, shown->active, inFile.active);
        keepUnchanged(coord.door, shown->door, inFile.door);
        keepUnchanged(coord.hint, shown->hint, inFile.hint);
    }
    // This has to follow the merge, which may have put the file's door back. Moving a symbol from
    // door 5 to door 8 reserves the symbol, 5 and 8; an unchanged door is not reserved.
    const int64_t current = db.getFirstLinkedItem(symbol, rcDoor);
    std::vector<int64_t> ids{symbol};
    if (current != coord.door) {
        if (current > 0) ids.push_back(current);
        if (coord.door > 0) ids.push_back(coord.door);
    }
    if (!w.reserve(ids)) return false;
    storeDoorCoord(db, symbol, coord);
    return w.commit();
}

bool deleteDoorSymbol(int64_t symbol) {
    if (symbol <= 0 || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, symbol, rcDoorSymbol) || !w.reserve({symbol})) return false;
    if (!db.deleteItem(symbol)) return false;
    return w.commit();
}

// Removes the plan's symbols and keeps the plan itself; a plan without symbols succeeds too.
bool deleteSymbolsOfPlan(int64_t plan) {
    if (plan <= 0 || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, plan, rcFloorPlan)) return false;
    TItemList symbols;
    db.getItemLinks(plan, rcDoorSymbol, symbols);
    std::vector<int64_t> ids{plan};
    for (const int64_t s : symbols) ids.push_back(s);
    // All are reserved before the first is deleted, so one that cannot be had stops the whole step
    // while nothing is deleted yet.
    if (!w.reserve(ids)) return false;
    for (const int64_t s : symbols)
        if (!db.deleteItem(s)) return false;
    return w.commit();
}

bool setExternalPlanFile(int64_t building, const QString& floor, const QString& path) {
    const QByteArray key = externalPlanFieldKey(floor);
    if (building <= 0 || key.size() > kMaxFieldKeyLength || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, building, rcBuilding) || !w.reserve({building})) return false;
    // The path is stored as given; externalPlanFile() cuts it at a semicolon and turns the
    // backslashes when it reads. An empty path reads back as no file, but the field is deleted
    // only by removeExternalPlanFile().
    db.setItemFieldW(building, key, path);
    return w.commit();
}

bool removeExternalPlanFile(int64_t building, const QString& floor) {
    const QByteArray key = externalPlanFieldKey(floor);
    if (building <= 0 || key.size() > kMaxFieldKeyLength || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, building, rcBuilding) || !w.reserve({building})) return false;
    db.deleteItemField(building, key);
    return w.commit();
}

bool readFloorplanProps(int64_t plan, TFloorplanPropsRec& props) {
    if (plan <= 0) return false;
    TMiniDB& db = mainDB();
    const int32_t zoom = toInt(db.getItemField(plan, "zoom")).value_or(0);
    // Stored as percent, held as a code: 50 becomes 1, 25 becomes 2, and everything else, a
    // missing field included, becomes 0 for full size.
    props.zoom = zoom == 50 ? 1 : zoom == 25 ? 2 : 0;
    props.gray = toInt(db.getItemField(plan, "gray")).value_or(0) == 1;
    // An empty field and one that is not a number both give the default colour.
    const auto colour = [&](const char* key, uint32_t fallback) {
        const QByteArray text = db.getItemField(plan, key);
        if (text.isEmpty()) return fallback;
        const std::optional<int32_t> v = toInt(text);
        return v ? static_cast<uint32_t>(*v) : fallback;
    };
    props.color1 = colour("color1", kDefaultDoorColor);
    props.color2 = colour("color2", kDefaultActiveDoorColor);
    return true;
}

bool writeFloorplanProps(int64_t plan, const TFloorplanPropsRec& typed, const TFloorplanPropsRec* shown) {
    if (plan <= 0 || deniedToEditDoors()) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    if (!w || !isOfClass(db, plan, rcFloorPlan) || !w.reserve({plan})) return false;
    TFloorplanPropsRec props = typed;
    // With the shown values given, a zoom changed here and a colour changed at another workstation
    // are both kept.
    if (TFloorplanPropsRec inFile; shown && readFloorplanProps(plan, inFile)) {
        keepUnchanged(props.zoom, shown->zoom, inFile.zoom);
        keepUnchanged(props.gray, shown->gray, inFile.gray);
        keepUnchanged(props.color1, shown->color1, inFile.color1);
        keepUnchanged(props.color2, shown->color2, inFile.color2);
    }
    // Full size and "not gray" are written as empty text, which readFloorplanProps() takes as 0
    // and false.
    db.setItemField(plan, "zoom", props.zoom == 1 ? "50" : props.zoom == 2 ? "25" : "");
    db.setItemField(plan, "gray", props.gray ? "1" : "");
    // Written as a signed number because toInt() reads 32 signed bits: a colour with its top bit
    // set would be out of range as an unsigned one and fall back to the default.
    db.setItemField(plan, "color1", QByteArray::number(static_cast<int32_t>(props.color1)));
    db.setItemField(plan, "color2", QByteArray::number(static_cast<int32_t>(props.color2)));
    return w.commit();
}

// ---------------------------------------------------------------------------------------------
// Drawing

int directionAngle(int direction) {
    // Steps of 22.5 degrees, cut to whole ones. They end below 180 because the bar looks the same
    // after half a turn; the mask wraps other numbers, so 9 gives 22.
    static constexpr int angles[8] = {0, 22, 45, 67, 90, 112, 135, 157};
    return angles[direction & 7];
}

QImage makeDoorBar(int size, int angle) {
    // At least one pixel, since an image of size 0 would be null and could not be painted.
    QImage bar(std::max(size, 1), std::max(size, 1), QImage::Format_ARGB32);
    bar.fill(Qt::white);
    const int c = size / 2;
    const int h = 15;
    constexpr double degToRad = 3.14159265358979323846 / 180.0;
    const auto corner = [&](int theta) {
        return QPoint(c + static_cast<int>(std::trunc(c * std::sin(theta * degToRad))),
                      c + static_cast<int>(std::trunc(c * std::cos(theta * degToRad))));
    };
    // Two corners lie 15 degrees either side of one end and two opposite them. Size 40 at angle 0
    // gives (15,39), (25,39), (25,1) and (15,1), an upright bar; a growing angle turns it
    // clockwise.
    const QPolygon polygon{corner(-angle - h), corner(h - angle), corner(180 - h - angle), corner(180 + h - angle)};
    QPainter p(&bar);
    // Without smoothing the image holds pure black and white, which stampDoorBar() uses as a mask.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(polygon);
    return bar;
}

void stampDoorBar(const QImage& bar, QImage& target, int32_t x, int32_t y, uint32_t colour) {
    if (bar.isNull() || target.isNull()) return;
    // The rows below are read and written as 32-bit pixels, so a target in another format is
    // replaced by a converted one.
    if (target.format() != QImage::Format_ARGB32 && target.format() != QImage::Format_RGB32)
        target = target.convertToFormat(QImage::Format_ARGB32);
    const uint8_t cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    const QRgb pixel = qRgb(cr, cg, cb);
    const int bw = bar.width(), bh = bar.height(), tw = target.width(), th = target.height();
    for (int r = 0; r < bh; ++r) {
        // The bar is centred on x and y; what reaches past the target's edges is skipped row by
        // row and pixel by pixel.
        const int ty = y - bh / 2 + r;
        if (ty < 0 || ty >= th) continue;
        const auto* barRow = reinterpret_cast<const QRgb*>(bar.constScanLine(r));
        auto* row = reinterpret_cast<QRgb*>(target.scanLine(ty));
        for (int c = 0; c < bw; ++c) {
            const int tx = x - bw / 2 + c;
            if (tx < 0 || tx >= tw) continue;
            if (qBlue(barRow[c]) >= 128) continue;
            const QRgb old = row[tx];
            // The sum of the three channels, 0 to 765, tells how dark the plan is here. Dark
            // pixels up to 255 stay, so the plan's lines show through the symbol; middle ones are
            // mixed and light ones take the full colour. Grey 150 (sum 450) under pure red becomes
            // 202, 75, 75.
            const int s = qBlue(old) + qGreen(old) + qRed(old);
            if (s <= 255) continue;
            if (s <= 512)
                row[tx] = qRgba((qRed(old) + cr) >> 1, (qGreen(old) + cg) >> 1, (qBlue(old) + cb) >> 1, qAlpha(old));
            else
                row[tx] = pixel;
        }
    }
}

const QImage& TDoorBars::getBar(int size, int rot) {
    const int direction = rot & 7;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [size](const Entry& e) { return e.size == size; });
    if (it == m_entries.end()) {
        // A new size starts with empty slots; each direction is drawn when it is first asked for
        // and reused afterwards.
        m_entries.push_back(Entry{size, {}});
        it = m_entries.end() - 1;
    }
    QImage& slot = it->bars[direction];
    if (slot.isNull()) slot = makeDoorBar(size, directionAngle(direction));
    return slot;
}

TDoorBars& doorBars() {
    if (!g_bars) g_bars = std::make_unique<TDoorBars>();
    return *g_bars;
}

void stampDoorSymbol(const TDoorCoord& coord, QImage& target) {
    // Looked at after zooming: size 1 at 50 percent rounds to 0 and is not drawn, where
    // makeDoorBar() would still give one pixel.
    if (coord.dim <= 0) return;
    stampDoorBar(doorBars().getBar(coord.dim, coord.rot), target, coord.x, coord.y,
                 coord.active ? g_activeDoorColor : g_doorColor);
}

// The stored places are scaled to the zoom and stamped in link order. The result counts the
// symbols passed on for stamping, and zoom 0 stands for 100 percent.
int drawDoorSymbols(int64_t plan, QImage& target, int zoom, int64_t activeSymbol, TDoorCoord* activeCoord,
                    const TDoorCoord* editedActive) {
    if (plan <= 0 || target.isNull()) return 0;
    if (zoom == 0) zoom = 100;
    const double scale = zoom / 100.0;
    int stamped = 0;
    for (auto& [id, c] : doorSymbolsOfPlan(plan)) {
        c.active = id == activeSymbol;
        // The place being edited stands in for the stored one, and activeCoord is then left
        // untouched. Otherwise activeCoord receives the stored place before scaling, in the
        // coordinates writeDoorCoord() takes.
        if (c.active && editedActive) {
            c = *editedActive;
            // Set again because the copy brought the edited record's own mark, which may be false.
            c.active = true;
        } else if (c.active && activeCoord) {
            *activeCoord = c;
        }
        if (zoom != 100) {
            // Halves go to the even number: at 50 percent 5 becomes 2 and 7 becomes 4. Only the
            // copy in this list is scaled, not the stored place.
            c.x = roundHalfEven(c.x * scale);
            c.y = roundHalfEven(c.y * scale);
            c.dim = roundHalfEven(c.dim * scale);
        }
        stampDoorSymbol(c, target);
        ++stamped;
    }
    return stamped;
}

} // namespace clavora
