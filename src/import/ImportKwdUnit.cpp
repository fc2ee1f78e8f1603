#include "import/ImportKwdUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/MsgDlgUnit.h"
#include "import/BookingUnit.h"
#include "import/ImportProgressUnit.h"
#include "import/ImportRunUnit.h"
#include "shell/ToolsFormUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace clavora {

namespace {

using ImportKwdUnit::GetText;
using ImportKwdUnit::GetTextFmt;

QString field(const TKwdLine& line, int32_t number) {
    return TKwdTable::GetKwdField(line, number);
}

int32_t numberOf(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Where a refused line lacks its fields: the line's number in the file and each field's number
// with its place after the record kind, so that a file laid out otherwise can be put right.
QString emptyFieldsOf(const TKwdLine& line, std::initializer_list<int32_t> numbers) {
    const QString lineNumber = QString::number(line.lineNumber + 1);
    const QString kind(line.kind);
    QStringList fields;
    QStringList places;
    for (const int32_t n : numbers) {
        fields << QString::number(n);
        places << QString::number(n - line.base());
    }
    if (fields.size() == 1) return GetText(22).arg(lineNumber, fields[0], places[0], kind);
    return GetText(23).arg(lineNumber, fields[0], fields[1], places[0], places[1], kind);
}

// A field of the line by its number and its place after the record kind ("Zeile 5, Feld 217
// (Feld 17 nach der Satzart "D")").
QString kwdPlace(const TKwdLine& line, int32_t number) {
    return GetText(48).arg(QString::number(line.lineNumber + 1), QString::number(number),
                           QString::number(number - line.base()), QString(line.kind));
}

void setOrRemoveType(TMiniDB& db, int64_t id, const QString& type) {
    if (type.isEmpty() || type == QStringLiteral(" "))
        (void)db.deleteItemField(id, "k605");
    else
        (void)db.setItemFieldW(id, "k605", type);
}

// A file cut off inside a record: it ends without a line break (blanks, tabs and an
// end-of-file mark after the last break aside), and its last line is not a whole record. Many
// programs write a whole last line without its break.
bool kwdFileCutOff(const QString& fileName, const TKwdTextLines& lines) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const qint64 size = f.size();
    const qint64 tail = std::min<qint64>(size, 4096);
    if (tail == 0 || !f.seek(size - tail)) return false;
    const QByteArray end = f.read(tail);
    qsizetype i = end.size();
    while (i > 0 && (end[i - 1] == ' ' || end[i - 1] == '\t' || end[i - 1] == '\x1A')) --i;
    // Only blanks: the reader tells what is wrong with the file.
    if (i == 0 || end[i - 1] == '\n' || end[i - 1] == '\r') return false;
    return kwdLastLineCut(lines);
}

} // namespace

// ----- lookups within the import's key system --------------------------------------------------

namespace {

// The field a record of the class is found by before its name.
const char* kwdMatchField(int cls) {
    return cls == rcGroup ? "k701" : "k205";
}

// A key line's name (field 307 when 301 is blank) and whether it is imported: 0 yes, 1 status
// 30, 2 without name.
QString kwdKeyName(const TKwdLine& l) {
    QString n = field(l, 301);
    if (n.trimmed().isEmpty()) n = field(l, 307);
    return n;
}
int kwdKeyStatus(const TKwdLine& l) {
    if (field(l, 314) == QStringLiteral("30")) return 1;
    return kwdKeyName(l).trimmed().isEmpty() ? 2 : 0;
}

} // namespace

void TKwdImport::indexKwdRecords() {
    TMiniDB& db = mainDB();
    m_records.clear();
    m_keysByNameAndClosing.clear();
    m_cylindersByClosing.clear();
    for (const int cls : {rcCylinder, rcDoor, rcGroup})
        for (const int64_t id : itemsOfClassInKeySystem(cls, m_keySystem)) noteKwdRecord(cls, id);
    for (const int64_t id : itemsOfClassInKeySystem(rcKey, m_keySystem))
        m_keysByNameAndClosing.try_emplace({db.getItemFieldW(id, "k301"), db.getItemFieldW(id, "k317")}, id);
}

void TKwdImport::noteKwdRecord(int cls, int64_t id) {
    TMiniDB& db = mainDB();
    TRecordIndex& index = m_records[cls];
    const QString value = db.getItemFieldW(id, kwdMatchField(cls));
    if (!value.isEmpty())
        index.byField.try_emplace(value, id);
    else
        index.unplacedByName[db.getItemFieldW(id, "n")].push_back(id);
}

int64_t TKwdImport::firstUnplacedKwdRecord(int cls, const QString& name) {
    TMiniDB& db = mainDB();
    const auto it = m_records[cls].unplacedByName.find(name);
    if (it == m_records[cls].unplacedByName.end()) return 0;
    // A record noted without the field may have been given one since.
    for (const int64_t id : it->second)
        if (db.isItemActive(id) && db.getItemFieldW(id, kwdMatchField(cls)).isEmpty() &&
            db.getItemFieldW(id, "n") == name)
            return id;
    return 0;
}

void TKwdImport::indexKwdKeyLines() {
    m_keyLines.clear();
    const std::vector<TKwdLine>& lines = m_table.lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == u'K' && kwdKeyStatus(lines[i]) == 0)
            m_keyLines[{kwdKeyName(lines[i]), field(lines[i], 317)}].push_back(i);
}

int64_t TKwdImport::findKwdCylinderOrDoor(int cls, const QString& position, const QString& name) {
    // An empty position matches no position.
    if (!position.isEmpty()) {
        const TRecordIndex& index = m_records[cls];
        if (const auto it = index.byField.find(position); it != index.byField.end()) return it->second;
    }
    return name.isEmpty() ? 0 : firstUnplacedKwdRecord(cls, name);
}

int64_t TKwdImport::findKwdKey(const QString& name, const QString& closing) {
    const auto it = m_keysByNameAndClosing.find({name, closing});
    return it == m_keysByNameAndClosing.end() ? 0 : it->second;
}

int64_t TKwdImport::findKwdGroup(const QString& identifier, bool byName) {
    if (!identifier.isEmpty()) {
        const TRecordIndex& index = m_records[rcGroup];
        if (const auto it = index.byField.find(identifier); it != index.byField.end()) return it->second;
    }
    return byName ? firstUnplacedKwdRecord(rcGroup, identifier) : 0;
}

void TKwdImport::linkCylindersOfClosing(int64_t item, int cls, const QString& closing) {
    const auto it = m_cylindersByClosing.find(closing);
    if (it == m_cylindersByClosing.end()) return;
    for (const int64_t cylinder : it->second) linkLater(item, cls, cylinder, rcCylinder);
}

void TKwdImport::linkLater(int64_t a, int clsA, int64_t b, int clsB) {
    if (a == 0 || b == 0 || a == b) return;
    m_links[a][clsB].push_back(b);
    m_links[b][clsA].push_back(a);
}

void TKwdImport::writeLinks(TToolContext& context) {
    TMiniDB& db = mainDB();
    const auto count = static_cast<int64_t>(m_links.size());
    int64_t done = 0;
    for (const auto& [id, kinds] : m_links) {
        for (const auto& [kind, others] : kinds) (void)db.addOneWayLinks(id, others, kind);
        (void)showKwdProgress(context, kwdProgressAt(0.8, 0.95, ++done, count));
    }
    m_links.clear();
}

// ----- progress --------------------------------------------------------------------------------

namespace {
// The tool frame shows every eighth position.
constexpr int32_t kKwdProgressEvery = 8;
// The importing pass's save writes the whole database file at once: of the import of a plan
// of 30,000 closings into a new database it takes about a third (5.5 of 16 s).
constexpr double kKwdSaveShare = 1.0 / 3.0;
// The closing step after the save (the text cache, the journal of the bookings), and the part
// of it the text cache takes.
constexpr double kKwdClosingShare = 0.1;
constexpr double kKwdTextCachePart = 0.6;

// The progress of a pass that has reached its save: its end is left to the pass, so that the
// panel stays for the closing step. A pass that did not get so far (a lock refused, a handler
// failed) ends it with the tool run, before a refusal is shown.
class TKeptOpenProgress final : public TToolProgress {
public:
    TKeptOpenProgress(TToolProgress* progress, const bool& keep) : m_progress(progress), m_keep(keep) {}
    void begin(int32_t total) override {
        if (m_progress) m_progress->begin(total);
    }
    void setPosition(int32_t position) override {
        if (m_progress) m_progress->setPosition(position);
    }
    bool cancelRequested() override { return m_progress && m_progress->cancelRequested(); }
    void end() override {
        if (!m_keep && m_progress) m_progress->end();
    }

private:
    TToolProgress* m_progress;
    const bool& m_keep;
};
} // namespace

void TKwdImport::beginKwdProgress(TToolContext& context) {
    const int64_t lines = std::max<int64_t>(1, static_cast<int64_t>(m_table.lines().size()));
    const int64_t total = std::min<int64_t>(m_checking ? lines : 2 * lines, std::numeric_limits<int32_t>::max() / 2);
    m_progressTotal = static_cast<int32_t>((total + kKwdProgressEvery - 1) / kKwdProgressEvery * kKwdProgressEvery);
    m_progressShown = -1;
    m_workShare = m_checking ? 1.0 : 1.0 - kKwdSaveShare - kKwdClosingShare;
    m_closingFrom = m_checking ? m_progressTotal : static_cast<int32_t>(m_progressTotal * (1.0 - kKwdClosingShare));
    context.setTotal(m_progressTotal);
}

int64_t TKwdImport::kwdProgressAt(double from, double to, int64_t done, int64_t count) const {
    const double part = count > 0 ? double(std::min(done, count)) / double(count) : 1.0;
    return static_cast<int64_t>(m_progressTotal * m_workShare * (from + (to - from) * part));
}

void TKwdImport::showKwdSaveStep(TToolProgress* progress, int32_t position) {
    position = std::min(position, m_progressTotal);
    if (!progress || position <= m_progressShown) return;
    m_progressShown = position;
    progress->setPosition(position);
}

bool TKwdImport::showKwdProgress(TToolContext& context, int64_t position) {
    position = std::clamp<int64_t>(position, 0, m_progressTotal);
    const auto shown = static_cast<int32_t>(position - position % kKwdProgressEvery);
    if (shown <= m_progressShown) return !context.wasCancelled();
    m_progressShown = shown;
    return context.step(shown);
}

// ----- the handlers ----------------------------------------------------------------------------

void TKwdImport::reportUnknownKwdKind(QChar kind) {
    if (!m_checking || kind == u'G' || kind == u'R' || kind == m_lastReported) return;
    m_lastReported = kind;
    if (kind == u'S')
        m_notices.push_back({TNoticeKind::Info, GetText(16)});
    else
        m_notices.push_back({TNoticeKind::Info, ImportKwdUnit::GetTextFmt(1, QString(kind)) + u'\r' +
                                                    GetText(2) + u'\r' + GetText(3)});
}

bool TKwdImport::importKwdKeySystemLine(const TKwdLine& line) {
    const QString name = field(line, 103);
    if (name.isEmpty()) {
        m_notices.push_back({TNoticeKind::Error, GetText(11) + QStringLiteral(": ") + emptyFieldsOf(line, {103})});
        return false;
    }
    m_keySystem = importKeySystemNumber(name, m_checking);
    if (m_keySystem == 0) {
        m_notices.push_back({TNoticeKind::Error, UnitCV100::GetText(149)});
        return false;
    }
    return true;
}

void TKwdImport::importKwdBuildingLine(const TKwdLine& line) {
    const QString name = field(line, 2);
    const QString code = field(line, 3);
    if (name.isEmpty() || code.isEmpty()) return;
    TMiniDB& db = mainDB();
    int64_t building = findBuildingByName(name);
    // The checking pass writes nothing; its lines make no doors that would need the building.
    if (building == 0 && m_checking) return;
    if (building == 0) building = db.newNamedItem(rcBuilding, name.toUtf8(), QByteArray());
    if (building == 0) return;
    for (const auto& [known, id] : m_buildingCodes)
        if (id == building) return;
    m_buildingCodes.emplace(code, building);
}

void TKwdImport::createKwdDoor(int64_t cylinder, const QString& displayName, const QString& prefix,
                               const QString& position, const QString& buildingCode) {
    TMiniDB& db = mainDB();
    const QString doorName = (prefix + u' ' + displayName).trimmed();
    if (findKwdCylinderOrDoor(rcDoor, position, doorName) != 0) return;
    const int64_t door = db.newNamedItem(rcDoor, doorName.toUtf8(), QByteArray());
    if (door == 0) return;
    // The door carries the key system, so that the next import of the plan finds it.
    db.setItemKeySystem(door, m_keySystem);
    (void)db.setItemFieldW(door, "k205", position);
    noteKwdRecord(rcDoor, door);
    linkLater(door, rcDoor, cylinder, rcCylinder);
    if (!buildingCode.isEmpty())
        if (const auto it = m_buildingCodes.find(buildingCode); it != m_buildingCodes.end() &&
                                                                db.isItemActive(it->second) &&
                                                                db.getItemClass(it->second) == rcBuilding)
            linkLater(door, rcDoor, it->second, rcBuilding);
}

void TKwdImport::skipKwdLine(const TKwdLine& line, const QString& why) {
    m_skipped.push_back({line.lineNumber, why});
}

bool TKwdImport::skipKwdLineWithoutClosing(const TKwdLine& line, int32_t number, const QString& name) {
    const QString closing = field(line, number);
    const QString named = name.isEmpty() ? GetText(14) : name;
    // An empty closing names none, though a closing without identifier would match it.
    if (closing.isEmpty()) {
        skipKwdLine(line, GetText(44).arg(kwdPlace(line, number), named));
        return true;
    }
    QString designation;
    QString type;
    if (m_table.findKwdClosing(closing, designation, type)) return false;
    skipKwdLine(line, GetText(43).arg(kwdPlace(line, number), closing, named));
    return true;
}

QString TKwdImport::skippedLinesNote() const {
    if (m_skipped.empty()) return QString();
    std::vector<std::pair<int32_t, QString>> lines = m_skipped;
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto count = static_cast<qsizetype>(lines.size());
    QString note = count == 1 ? GetText(41) : GetTextFmt(42, QString::number(count));
    for (qsizetype i = 0; i < count && i < kKwdSkippedListed; ++i) note += u'\r' + lines[static_cast<size_t>(i)].second;
    if (count > kKwdSkippedListed) note += u'\r' + GetTextFmt(46, QString::number(count - kKwdSkippedListed));
    return note;
}

void TKwdImport::noteFurtherKeySystems() {
    // The first "L" line gives the key system; a further one is named with the lines that follow
    // it up to the next, which went into the first. An "L" line naming the first again passes
    // nothing over.
    const std::vector<TKwdLine>& lines = m_table.lines();
    QString first;
    bool firstSeen = false;
    // Named like skipped lines: the first ones, then how many more.
    qsizetype further = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TKwdLine& line = lines[i];
        if (line.kind != u'L' || line.processed) continue;
        const QString name = field(line, 103);
        if (!firstSeen) {
            first = name;
            firstSeen = true;
            continue;
        }
        if (name == first) continue;
        if (++further > kKwdSkippedListed) continue;
        int cylinders = 0;
        int keys = 0;
        for (size_t j = i + 1; j < lines.size() && lines[j].kind != u'L'; ++j) {
            if (lines[j].processed) continue;
            if (lines[j].kind == u'D') ++cylinders;
            if (lines[j].kind == u'K') ++keys;
        }
        m_furtherKeySystems << GetText(52).arg(QString::number(line.lineNumber + 1), name, QString::number(cylinders),
                                               QString::number(keys), first);
    }
    if (further > kKwdSkippedListed) m_furtherKeySystems << GetTextFmt(46, QString::number(further - kKwdSkippedListed));
    if (!m_furtherKeySystems.isEmpty()) m_furtherKeySystems.prepend(GetTextFmt(51, first));
}

QString TKwdImport::closingNote() const {
    const QString skipped = skippedLinesNote();
    const QString further = m_furtherKeySystems.join(u'\r');
    if (further.isEmpty() || skipped.isEmpty()) return further + skipped;
    return further + QStringLiteral("\r\r") + skipped;
}

bool TKwdImport::importKwdCylinderLine(const TKwdLine& line) {
    if (field(line, 215) == QStringLiteral("30")) return true;
    const QString count = field(line, 212);
    const QString f201 = field(line, 201);
    const QString f202 = field(line, 202);
    if (f201.isEmpty() && f202.isEmpty() && numberOf(count) == 0) {
        skipKwdLine(line, GetTextFmt(50, QString::number(line.lineNumber + 1)));
        return true;
    }
    const QString position = field(line, 205);
    QString features = field(line, 206);
    if (features.isEmpty()) features = field(line, 258);
    int64_t cylinder = m_uniquePositions ? findKwdCylinderOrDoor(rcCylinder, position, f201) : 0;
    const QString closing = field(line, 217);
    if (skipKwdLineWithoutClosing(line, 217, !f201.isEmpty() ? f201 : !f202.isEmpty() ? f202 : position))
        return true;
    QString designation;
    QString type;
    (void)m_table.findKwdClosing(closing, designation, type);
    QString name;
    QString second;
    makeKwdCylinderNames(f201, f202, designation, m_unnamedCounter, name, second);
    const QString displayName =
        name.isEmpty() || second.isEmpty() ? name : name + QStringLiteral(" [") + second + u']';
    if (m_checking) return true;

    TMiniDB& db = mainDB();
    const bool made = cylinder == 0;
    if (made) {
        cylinder = db.newNamedItem(rcCylinder, name.toUtf8(), second.toUtf8());
        if (cylinder == 0) return false;
        db.setItemKeySystem(cylinder, m_keySystem);
        if (!f201.isEmpty() || !f202.isEmpty())
            createKwdDoor(cylinder, displayName, field(line, 203), position, field(line, 218));
    }
    TBookingEntry& entry = m_booking.currentEntry();
    TImportBooking::startBookingEntry(entry, rcCylinder, displayName, position);
    if (made) TImportBooking::markBookingNew(&entry, count);
    (void)db.deleteItemField(cylinder, "v");
    (void)db.setItemFieldW(cylinder, "k201", f201);
    (void)db.setItemFieldW(cylinder, "k202", f202);
    (void)db.setItemFieldW(cylinder, "k205", position);
    (void)db.setItemFieldW(cylinder, "k217", closing);
    (void)db.setItemFieldW(cylinder, "k603", designation);
    setOrRemoveType(db, cylinder, type);
    (void)db.setItemFieldW(cylinder, "pos", kwdDigitsOnly(position));
    const TCylinderFeatures f = splitCylinderFeatures(features);
    (void)db.setItemFieldW(cylinder, "len", f.length);
    (void)db.setItemFieldW(cylinder, "ofl", f.surface);
    (void)db.setItemFieldW(cylinder, "ctyp", f.type);
    if (!count.isEmpty()) (void)changeCount(db, cylinder, count, "ccnt", "", &entry);
    m_booking.finishBookingEntry(entry);
    noteKwdRecord(rcCylinder, cylinder);
    return true;
}

bool TKwdImport::importKwdKeyLine(TKwdLine& line) {
    // The lines of one key (same name and closing) make one key; its numbers are joined once each.
    if (const int status = kwdKeyStatus(line); status != 0) {
        // A line of status 30 is not to be imported; one without a name cannot be.
        if (status == 2) skipKwdLine(line, GetText(49).arg(kwdPlace(line, 301)));
        return true;
    }
    const QString name = kwdKeyName(line);
    const QString closing = field(line, 317);
    int32_t total = 0;
    // The key's numbers as stored: each followed by ";", in the order of their lines, a number
    // joined once. A number is compared whole ("1" after "11" is its own); an empty number is
    // there once the text holds any number, so it stands (as ";") only when it comes first.
    QString joined;
    QSet<QString> seen;
    // The lines merged into the key.
    std::vector<size_t> merged;
    for (const size_t i : m_keyLines[{name, closing}]) {
        TKwdLine& other = m_table.lines()[i];
        if (other.processed) continue;
        total += numberOf(field(other, 312));
        const QString number = field(other, 304);
        if (number.isEmpty() ? joined.isEmpty() : !seen.contains(number)) {
            seen.insert(number);
            joined += number + u';';
        }
        other.processed = true;
        merged.push_back(i);
    }
    // Every line of a key whose closing is missing is skipped, each named (the lines share the
    // closing, so each is named alike).
    bool skipped = false;
    for (const size_t i : merged)
        if (skipKwdLineWithoutClosing(m_table.lines()[i], 317, name)) skipped = true;
    if (skipped) return true;
    QString designation;
    QString type;
    (void)m_table.findKwdClosing(closing, designation, type);
    int64_t key = m_uniquePositions ? findKwdKey(name, closing) : 0;
    if (m_checking) return true;

    TMiniDB& db = mainDB();
    const bool made = key == 0;
    if (made) {
        key = db.newNamedItem(rcKey, name.toUtf8(), QByteArray());
        if (key == 0) return false;
        db.setItemKeySystem(key, m_keySystem);
        m_keysByNameAndClosing.try_emplace({name, closing}, key);
    }
    (void)db.deleteItemField(key, "v");
    (void)db.setItemFieldW(key, "k301", name);
    (void)db.setItemFieldW(key, "k304", joined);
    (void)db.setItemFieldW(key, "k317", closing);
    (void)db.setItemFieldW(key, "k603", designation);
    setOrRemoveType(db, key, type);
    if (const int32_t kind = kwdKeyKind(type); kind > 0) (void)db.setItemFieldInt(key, "kt", kind);
    TBookingEntry& entry = m_booking.currentEntry();
    // The journal keeps the numbers as stored; its viewer shows them without the closing ";".
    TImportBooking::startBookingEntry(entry, rcKey, name, joined);
    if (made) TImportBooking::markBookingNew(&entry, QString::number(total));
    (void)changeCount(db, key, QString::number(total), "total", "cnt", &entry);
    m_booking.finishBookingEntry(entry);
    return true;
}

void TKwdImport::findOrCreateKwdGroup(const QString& identifier, const QString& name,
                                      const QString& designation, const QString& type) {
    TMiniDB& db = mainDB();
    int64_t group = findKwdGroup(identifier, true);
    if (group == 0) {
        group = db.newNamedItem(rcGroup, name.toUtf8(), QByteArray());
        if (group == 0) return;
        db.setItemKeySystem(group, m_keySystem);
    }
    (void)db.deleteItemField(group, "v");
    (void)db.setItemFieldW(group, "k701", identifier);
    (void)db.setItemFieldW(group, "k702", name);
    (void)db.setItemFieldW(group, "k603", designation);
    (void)db.setItemFieldW(group, "k605", type);
    noteKwdRecord(rcGroup, group);
}

bool TKwdImport::importKwdGroupLine(const TKwdLine& line) {
    QString identifier;
    QString name;
    QString designation;
    QString type;
    if (line.kind == u'A') {
        identifier = field(line, 701);
        name = identifier.isEmpty() ? field(line, 702) : (identifier + u' ' + field(line, 702)).trimmed();
        if (name.trimmed().isEmpty()) {
            m_notices.push_back(
                {TNoticeKind::Error, GetText(12) + QStringLiteral(": ") + emptyFieldsOf(line, {701, 702})});
            return false;
        }
        designation = field(line, 703);
        type = field(line, 705);
    } else {
        identifier = line.fields[1];
        if (!m_table.findKwdClosing(identifier, designation, type) || type != QStringLiteral("M"))
            return true;
        name = identifier;
    }
    if (!m_checking) findOrCreateKwdGroup(identifier, name, designation, type);
    return true;
}

void TKwdImport::importKwdGroupClosing(const TKwdLine& line) {
    if (field(line, 610) != QStringLiteral("6")) return;
    const QString d = field(line, 603);
    if (!m_checking) findOrCreateKwdGroup(d, d, d, d == QStringLiteral("GHS") ? d : QStringLiteral("GS"));
}

void TKwdImport::linkKwdGroupsToCylinders(TToolContext& context) {
    TMiniDB& db = mainDB();
    const TItemList groups = itemsOfClassInKeySystem(rcGroup, m_keySystem);
    const auto count = static_cast<int64_t>(groups.count());
    int64_t done = 0;
    for (const int64_t group : groups) {
        (void)showKwdProgress(context, kwdProgressAt(0.5, 0.6, done++, count));
        const QString identifier = db.getItemFieldW(group, "k701");
        if (identifier.isEmpty()) continue;
        m_table.forEachKwdGroupClosing(
            identifier, [&](const QString& closing) { linkCylindersOfClosing(group, rcGroup, closing); });
    }
}

void TKwdImport::linkKwdKeysToGroups(TToolContext& context) {
    TMiniDB& db = mainDB();
    const TItemList keys = itemsOfClassInKeySystem(rcKey, m_keySystem);
    const auto count = static_cast<int64_t>(keys.count());
    int64_t done = 0;
    for (const int64_t key : keys) {
        (void)showKwdProgress(context, kwdProgressAt(0.6, 0.8, done++, count));
        const QString closing = db.getItemFieldW(key, "k317");
        if (closing.isEmpty()) continue;
        int64_t group = findKwdGroup(closing, false);
        if (group == 0)
            if (const QString master = m_table.findMasterClosing(closing); !master.isEmpty())
                group = findKwdGroup(master, false);
        if (group != 0)
            linkLater(key, rcKey, group, rcGroup);
        else
            linkCylindersOfClosing(key, rcKey, closing);
    }
}

// ----- what imports keep -----------------------------------------------------------------------

TKwdRunMemory& kwdRunMemory() {
    static TKwdRunMemory memory;
    return memory;
}

void resetKwdRunMemory() {
    kwdRunMemory() = TKwdRunMemory();
}

namespace {
const platform::GlobalResetRegistrar kReset("ImportKwdUnit", [] { resetKwdRunMemory(); });
} // namespace

// ----- a pass ----------------------------------------------------------------------------------

void TKwdImport::work(TToolContext& context, bool& failed) {
    m_links.clear();
    indexKwdRecords();
    indexKwdKeyLines();
    // The buildings are made under the lock, like every other record.
    for (const TKwdLine& line : m_table.lines())
        if (line.kind == u'B') importKwdBuildingLine(line);

    auto& lines = m_table.lines();
    beginKwdProgress(context);
    const auto lineCount = static_cast<int64_t>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        TKwdLine& line = lines[i];
        if (!line.processed) {
            bool ok = true;
            switch (line.kind.unicode()) {
            case u'A':
            case u'E':
            case u'F':
                ok = importKwdGroupLine(line);
                break;
            case u'D':
                ok = importKwdCylinderLine(line);
                break;
            case u'K':
                ok = importKwdKeyLine(line);
                break;
            case u'B':
            case u'C':
            case u'L':
            case u'O':
            case 0:
                break;
            default:
                reportUnknownKwdKind(line.kind);
                break;
            }
            if (!ok) {
                failed = true;
                return;
            }
        }
        // Only the checking pass can be cancelled: an import stopped halfway would leave half a plan.
        if (!showKwdProgress(context, kwdProgressAt(0.0, m_checking ? 1.0 : 0.5, static_cast<int64_t>(i), lineCount)) &&
            m_checking) {
            failed = true;
            return;
        }
    }
    if (m_table.countKwdGroupLines() == 0)
        for (const TKwdLine& line : lines)
            if (line.kind == u'C') importKwdGroupClosing(line);
    if (!m_checking) {
        for (const int64_t cylinder : itemsOfClassInKeySystem(rcCylinder, m_keySystem))
            m_cylindersByClosing[mainDB().getItemFieldW(cylinder, "k217")].push_back(cylinder);
        linkKwdGroupsToCylinders(context);
        linkKwdKeysToGroups(context);
    }
    writeLinks(context);
}

bool TKwdImport::runKwdImport(bool checking, TToolProgress* progress, const std::function<void()>& saving,
                              const TClosingStep& closing) {
    // The first pass starts from what earlier imports into this database left.
    if (checking) {
        const TKwdRunMemory& memory = kwdRunMemory();
        const bool sameDatabase = !memory.folder.isEmpty() && memory.folder == mainDB().folder();
        m_buildingCodes = sameDatabase ? memory.buildingCodes : std::map<QString, int64_t>();
        m_keySystem = sameDatabase ? memory.keySystem : 0;
    }
    m_checking = checking;
    m_unnamedCounter = 0;
    m_booking.clearBookingLines();
    m_notices.clear();
    m_skipped.clear();
    m_furtherKeySystems.clear();
    // A quoted field that is never closed took the rest of its line: the file is not whole
    // (importKwdFile names the line).
    if (!m_table.parseKwdLines(m_fileLines) || m_table.openQuote().line >= 0) {
        m_table.clearKwdLines();
        return false;
    }
    skipKwdNoteLines();
    m_uniquePositions = m_table.kwdPositionsUnique();
    bool failed = false;
    // The importing pass's save moves the bar from where the work left it to the closing step,
    // step by step of the save, while the panel still stands.
    bool atSave = false;
    int32_t saveFrom = -1;
    const TSaveProgressScope saveSteps(mainDB(), [&](int32_t done, int32_t of) {
        if (!atSave || of <= 0) return;
        if (saveFrom < 0) saveFrom = std::max(0, m_progressShown);
        showKwdSaveStep(
            progress, saveFrom + static_cast<int32_t>((m_closingFrom - saveFrom) * saveStretchAt(done, of)));
    });
    // The importing pass's panel closes after its closing step, not with the pass.
    TKeptOpenProgress keptOpen(progress, atSave);
    const TToolResult result = runImportPass(checking ? progress : &keptOpen, 8, [&](TToolContext& context, TToolResult&) {
        // A pass that fails halfway keeps nothing of what it wrote, its key system included.
        TUpdateBracket pass(mainDB());
        for (const TKwdLine& line : m_table.lines()) {
            if (line.kind != u'L' || line.processed) continue;
            failed = !importKwdKeySystemLine(line);
            break;
        }
        if (!failed) noteFurtherKeySystems();
        if (!failed) work(context, failed);
        if (!failed) (void)pass.commit();
        if (failed) return;
        // The checking pass saves nothing; the importing pass's save (when the frame closes its
        // bracket) is a step of its own, told before the file is written.
        (void)showKwdProgress(context, checking ? m_progressTotal : kwdProgressAt(1.0, 1.0, 1, 1));
        if (checking) return;
        if (saving) saving();
        atSave = true;
        // An import that changed nothing has nothing to save: its bar is at the closing step at once.
        if (!mainDB().isModified() && !mainDB().isCurrentChanged()) showKwdSaveStep(progress, m_closingFrom);
    });
    if (!checking) {
        if (!failed && result.status == TToolStatus::Done) {
            showKwdSaveStep(progress, m_closingFrom);
            if (closing)
                closing([&](double part) {
                    showKwdSaveStep(progress, m_closingFrom + static_cast<int32_t>(
                                                                  (m_progressTotal - m_closingFrom) * std::clamp(part, 0.0, 1.0)));
                });
            showKwdSaveStep(progress, m_progressTotal);
        }
        if (progress) progress->end();
    }
    // A pass that was thrown away takes its key-system name with it; a saved one is remembered.
    if (!checking && (failed || result.status != TToolStatus::Done)) loadKeySystemNames();
    if (!checking && !failed && result.status == TToolStatus::Done)
        kwdRunMemory() = {mainDB().folder(), m_buildingCodes, m_keySystem};
    m_table.clearKwdLines();
    // The error that failed the pass says in the same box what became of the file.
    m_verdictTold = false;
    if (failed)
        for (auto n = m_notices.rbegin(); n != m_notices.rend(); ++n)
            if (n->kind == TNoticeKind::Error) {
                n->text += u'\r' + GetText(checking ? 10 : 9);
                m_verdictTold = true;
                break;
            }
    // Shown once the database is given back, so that no other workstation waits for the user.
    for (const TNotice& n : m_notices) {
        switch (n.kind) {
        case TNoticeKind::Info:
            MsgInfo(n.text);
            break;
        case TNoticeKind::Error:
            MsgError(n.text);
            break;
        case TNoticeKind::Plain:
            platform::presenter().plainMessage(n.text);
            break;
        }
    }
    if (result.status == TToolStatus::Cancelled && !checking) return !failed;
    return result.status == TToolStatus::Done && !failed;
}

void TKwdImport::skipKwdNoteLines() {
    // A record's kind is one letter followed by the delimiter; a line of text whose first word
    // begins with a kind letter ("Dies ist ...") would be read as a record of that kind that
    // names nothing and be skipped unseen. Other letters are named as unknown kinds.
    const QByteArray kinds = "ABCDEFGKLR";
    const char delimiter = m_table.delimiter().toLatin1();
    for (TKwdLine& line : m_table.lines()) {
        if (line.kind.isNull() || !kinds.contains(static_cast<char>(line.kind.unicode()))) continue;
        QByteArrayView text = m_fileLines.line(line.lineNumber);
        while (!text.isEmpty() && static_cast<unsigned char>(text.front()) < 33) text = text.sliced(1);
        while (!text.isEmpty() && static_cast<unsigned char>(text.back()) < 33) text.chop(1);
        if (text.size() <= 1 || text[1] == delimiter) continue;
        skipKwdLine(line, GetTextFmt(45, QString::number(line.lineNumber + 1)));
        // Named once: its handler does not read it as a record that names nothing.
        line.processed = true;
    }
}

// ----- the command -----------------------------------------------------------------------------

bool importKwdFile(const QString& fileName, const TBookingFormRun& viewerRun) {
    const QString file =
        fileName.isEmpty() ? chooseImportFile(GetText(20), QStringLiteral("KWD  (*.kwd)|*.kwd|all files|*.*"))
                           : fileName;
    if (file.isEmpty()) return false;
    if (isEmptyImportFile(file)) {
        MsgError(emptyImportFileText(file));
        return false;
    }
    TWaitPanelToolProgress checkingPanel(importPanelOwner(), GetText(5));
    checkingPanel.begin(0);
    std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
    if (!lines) {
        checkingPanel.end();
        MsgError(GetText(7));
        return false;
    }
    // The reader's refusal first: a file it refuses is read only up to the refused line, whose
    // last line would otherwise be judged as cut.
    TKwdTable table;
    if (!table.parseKwdLines(*lines)) {
        checkingPanel.end();
        // Junk names its line; a file without a header is no KWD file, and its check fails.
        MsgError(table.badLine() >= 0 ? GetTextFmt(18, QString::number(table.badLine() + 1)) : GetText(10));
        return false;
    }
    // A file cut off is not taken in part.
    if (kwdFileCutOff(file, *lines)) {
        checkingPanel.end();
        MsgError(GetText(17));
        return false;
    }
    // Nor one whose record lost the closing quote of a field: the field took the rest of its line.
    if (const TKwdTable::TOpenQuote open = table.openQuote(); open.line >= 0) {
        const TKwdLine& line = table.lines()[static_cast<size_t>(open.line)];
        checkingPanel.end();
        MsgError(GetTextFmt(47, kwdPlace(line, line.base() + open.field)));
        return false;
    }
    table.clearKwdLines();
    TKwdImport run(std::move(*lines));
    if (!run.runKwdImport(true, &checkingPanel)) {
        checkingPanel.end();
        if (!run.verdictTold()) MsgError(GetText(10));
        return false;
    }
    checkingPanel.end();
    QStringList journal;
    bool imported = true;
    {
        TWaitPanelToolProgress importingPanel(importPanelOwner(), GetText(8), false);
        importingPanel.begin(0);
        // The closing step is the bar's last stretch: the text cache, then the journal.
        const auto closing = [&](const std::function<void(double)>& done) {
            importingPanel.setMessage(GetText(24));
            mainDB().rebuildTextCache();
            done(kKwdTextCachePart);
            journal = run.booking().buildBookingJournal();
        };
        imported = run.runKwdImport(false, &importingPanel, [&] { importingPanel.setMessage(GetText(21)); }, closing);
        if (!imported) {
            importingPanel.end();
            if (!run.verdictTold()) MsgError(GetText(9));
        }
    }
    // A pass that did not reach its closing step (it failed) still rebuilds the text cache.
    if (journal.isEmpty()) {
        mainDB().rebuildTextCache();
        if (imported) journal = run.booking().buildBookingJournal();
    }
    // The further key systems of the file and the lines the import skipped are named in the
    // one closing notice.
    showImportClosingNotice(run.closingNote());
    run.booking().clearBookingLines();
    // A failed pass has no journal: its lines would book what may not have been saved.
    if (!imported) return true;
    if (!saveBookingJournal(journal, mainDB().folder(), platform::currentClock().now()))
        MsgError(UnitCV100::GetText(134) + u'\r' + importJournalFolder(mainDB().folder()));
    showBookingJournal(journal, viewerRun);
    return true;
}

} // namespace clavora
