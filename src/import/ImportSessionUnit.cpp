/*
 * Prepares a table import up to the point where it can run: it fills the choices the import
 * offers, reads the table, and turns a stored profile into the column mapping and options held in
 * setup. Profile entries are matched against the lists that prepare() builds, so prepare() has to
 * come before loadImportProfile(), and the field table has to be loaded before either a preset or
 * a profile can be mapped. loadImportProfile() ends by calling loadTableFile() for the table the
 * profile names. runAutoImportProfile() chains all of this without a window and hands the finished
 * setup to runImport(). Failures go to the error log when quiet is set and to a message box
 * otherwise.
 */
#include "import/ImportSessionUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "output/ExcelUnit.h"
#include "platform/Presenter.h"
#include "shell/LoginSessionUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace clavora {

using ImportUnit::GetText;
using ImportUnit::GetTextFmt;

namespace {

// Profiles and tables are small; a bigger file is no profile.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

// The first byte Windows-1252 does not define in a text file that is not UTF-8 (a file of another
// code page, such as a DOS file, read as Windows-1252): its line and place in the line, both from
// 1, and the byte; nothing for a UTF-8 or UTF-16 file or one without such a byte.
struct TUndefinedByte {
    qint64 line = 0, column = 0;
    unsigned char byte = 0;
};
// Runs two passes: the first finds out whether the whole file decodes as UTF-8, the second, for a
// file that does not, looks for the byte. A file that cannot be opened or rewound gives nothing,
// the same answer as a file without such a byte.
std::optional<TUndefinedByte> undefinedWin1252Byte(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Peeking leaves the read position at 0, so the decoding loop below still sees the first three
    // bytes. The marks tested are those of UTF-8 and of UTF-16 in both byte orders.
    const QByteArray head = f.peek(3);
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return std::nullopt;
    constexpr qint64 kPiece = 1024 * 1024;
    // One decoder serves all pieces because it keeps its state between calls: a multi-byte
    // character cut at a 1 MiB boundary is completed by the next piece and is not taken for an
    // error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works when its result is taken.
    for (QByteArray piece = f.read(kPiece); !piece.isEmpty(); piece = f.read(kPiece))
        if (const QString text = utf8.decode(piece); utf8.hasError()) break;
    if (!utf8.hasError()) return std::nullopt;
    // The first pass stopped somewhere behind the start, so lines and columns can be counted
    // correctly only after going back to byte 0.
    if (!f.seek(0)) return std::nullopt;
    TUndefinedByte at{1, 0, 0};
    for (QByteArray piece = f.read(kPiece); !piece.isEmpty(); piece = f.read(kPiece)) {
        for (const char c : piece) {
            const auto b = static_cast<unsigned char>(c);
            if (b == '\n') {
                ++at.line;
                at.column = 0;
                continue;
            }
            ++at.column;
            if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
                at.byte = b;
                return at;
            }
        }
    }
    return std::nullopt;
}

void reportNotLoaded(const QString& fileName, bool quiet) {
    if (quiet)
        writeErrorLog(QStringLiteral("File could not be loaded:"), fileName);
    else
        MsgError(UnitCV100::GetText(91) + u'\r' + fileName);
}

// The field IDs that profiles written before the field table took its present numbers name, and the
// ID each field has now. A profile naming one of them still fills the same field.
constexpr std::pair<int64_t, int64_t> kEarlierFieldIds[] = {
    {301, 135},  {316, 136},  {303, 137},  {304, 139},  {305, 144},  {307, 145},   {312, 141},
    {401, 147},  {402, 151},  {403, 149},  {415, 152},  {417, 155},  {501, 166},   {502, 169},
    {503, 170},  {504, 171},  {518, 172},  {1501, 191}, {1503, 195}, {1505, 1002}, {1510, 184},
    {1511, 188}, {1513, 187}, {1514, 181}, {1512, 182}, {1516, 196},
};

// A profile's field ID as the field table knows it: an ID the table lacks that an earlier table
// gave a field is read as that field's ID now.
int64_t currentFieldId(int64_t id) {
    // IDs the field table knows win over the list of earlier ones, so a present number is never
    // redirected. 0 and the repeat marker 2147483647 fall outside 1 to 65535 and pass unchanged,
    // which also keeps the cast to 16 bits from cutting a value.
    if (id <= 0 || id > 65535 || fieldDefinitions().findById(static_cast<uint16_t>(id))) return id;
    // For example 301 becomes 135 if the table lacks 301 and has 135. If the table lacks 135 too,
    // 301 is returned and the caller logs it as unknown.
    for (const auto& [earlier, now] : kEarlierFieldIds)
        if (earlier == id) return fieldDefinitions().findById(static_cast<uint16_t>(now)) ? now : id;
    return id;
}

// Keeps a choice that is still offered and otherwise falls back to the first entry, or to 0 for an
// empty list.
template <typename List> int64_t keepOrFirst(const List& list, int64_t value) {
    for (const auto& c : list)
        if (c.value == value) return value;
    return list.empty() ? 0 : list.front().value;
}

} // namespace

// Can be called again: the lists are rebuilt from the current database, while a key system or
// building chosen before stays if it is still offered.
void TImportSession::prepare() {
    TMiniDB& db = mainDB();
    contents = {{UnitCV100::GetText(90), 0},
                {classWord(rcKey, true).Text, rcKey},
                {UnitCV100::GetText(133), rcPerson},
                {classWord(rcDoor, true).Text, rcDoor},
                {classWord(rcBuilding, true).Text, rcBuilding},
                {classWord(rcCylinder, true).Text, rcCylinder},
                {UnitCV100::GetText(131), rcGroup},
                {UnitCV100::GetText(92), rcHandover},
                {classWord(rcUser, true).Text, rcUser},
                {GetText(25), kContentRenaming},
                {GetText(32), kContentLockingFunctions}};
    recordTypes = {{classWord(rcKey, false).Text, rcKey},
                   {classWord(rcCylinder, false).Text, rcCylinder},
                   {classWord(rcDoor, false).Text, rcDoor},
                   {UnitCV100::GetText(133), rcPerson},
                   {classWord(rcKeyCabinet, false).Text, rcKeyCabinet},
                   {classWord(rcBuilding, false).Text, rcBuilding}};
    // The entry with value 0 must stay first in both lists: keepOrFirst() falls back to it, and
    // the search for a building by name in loadImportProfile() skips index 0.
    keySystems = {{UnitCV100::GetText(89), 0}};
    buildings = {{UnitCV100::GetText(89), 0}};
    // Without a loaded database both lists hold just their 0 entry, so the two lines after this
    // block reset an earlier choice to 0.
    if (db.isLoaded()) {
        TStringList ks;
        addNumberedKeySystems(ks);
        for (int i = 0; i < ks.count(); ++i)
            keySystems.push_back({ks.getWide(i), itemIDFromObject(ks.getObject(i))});
        TItemList houses;
        db.fillActiveItemsOfClass(rcBuilding, houses);
        for (const int64_t h : houses) buildings.push_back({QString::fromUtf8(db.getCachedName(h)), h});
    }
    setup.keySystem = keepOrFirst(keySystems, setup.keySystem);
    setup.building = keepOrFirst(buildings, setup.building);
    if (dateFormats.isEmpty()) ListDateFormats(dateFormats);
}

// Builds the entries a column can be given for the current content: the writable fields of its
// class, then the entry that ignores a column, and for handovers the repeat marker. A content
// outside 1 to 255, such as the 0 of the first content entry, has no choice at all.
std::vector<TImportColumn> TImportSession::fieldChoice() const {
    std::vector<TImportColumn> out;
    const int cls = setup.contentClass;
    if (cls < 1 || cls > 255) return out;
    const TFields& fields = fieldDefinitions();
    // Counting starts at 1, so item 0 of the field table is not offered; autoImportReady()
    // likewise asks for at least two items.
    for (int32_t i = 1; i < fields.count(); ++i) {
        const TField* f = fields.item(i);
        if (f->cls == cls && !f->readOnly) out.push_back({f, false});
    }
    out.push_back({});
    if (cls == rcHandover) out.push_back({nullptr, true});
    return out;
}

QString TImportSession::columnText(const TImportColumn& column) const {
    if (column.repeatMarker) return GetText(8);
    if (!column.field) return GetText(6);
    return TranslateText(column.field->name, kLangGerman).Text;
}

// Sets content and mapping together, since the fields belong to one class. A kind without a preset
// leaves the setup as it was.
void TImportSession::applyPreset(int kind) {
    // The column lists of the main window's import commands.
    const char* ids = nullptr;
    switch (kind) {
    case rcDoor:
        ids = "135;136;137;139;144;145;141";
        break;
    case rcKey:
        ids = "147;151;149;152;155";
        break;
    case rcPerson:
        ids = "166;169;170;171;172";
        break;
    case rcHandover:
        ids = "191;195;1002;184;188;187;181;182;196";
        break;
    default:
        return;
    }
    setup.contentClass = kind;
    setup.columns = columnsFromIds(QString::fromLatin1(ids));
    // The copy lets loadTableFile() tell a preset nobody has changed from a mapping made by hand.
    presetColumns = setup.columns;
}

// Drops the table but keeps the mapping and the options, so another table can be loaded under the
// same setup.
void TImportSession::clearTable() {
    setup.lines.clear();
    setup.fileName.clear();
}

// The old table goes first and the new one is stored after every check has passed, so a failed
// load leaves the setup without a table.
bool TImportSession::loadTableFile(const QString& fileName, bool quiet) {
    clearTable();
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const bool known = ext == QStringLiteral("csv") || ext == QStringLiteral("txt") ||
                       ext == QStringLiteral("xls") || ext == QStringLiteral("xlsx") ||
                       ext == QStringLiteral("ods");
    // An empty file is told as such, not as a table without rows.
    if (isEmptyImportFile(fileName)) {
        if (quiet)
            writeErrorLog(QStringLiteral("File is empty (0 bytes):"), fileName);
        else
            MsgError(emptyImportFileText(fileName));
        return false;
    }
    TSheetReadResult read;
    if (known) read = readSpreadsheetFile(fileName);
    if (!known || !read.ok) {
        if (read.notText && !quiet)
            MsgError(GetText(48) + u'\r' + fileName);
        else
            reportNotLoaded(fileName, quiet);
        return false;
    }
    // A text of another code page is not taken with wrong letters: its first byte Windows-1252
    // does not define is named.
    if (ext == QStringLiteral("csv") || ext == QStringLiteral("txt")) {
        // This check comes after the read but before anything is stored in setup, so a refused
        // text leaves no rows behind.
        if (const std::optional<TUndefinedByte> at = undefinedWin1252Byte(fileName)) {
            const QString text =
                GetText(87).arg(QString::number(at->line), QString::number(at->column),
                                QStringLiteral("0x") + QString::number(at->byte, 16).toUpper());
            if (quiet)
                writeErrorLog(text, fileName);
            else
                MsgError(text + u'\r' + fileName);
            return false;
        }
    }
    // The packed sheet is the table (no list of texts per row is made); the cells of a
    // workbook are trimmed where they stand.
    setup.lines = std::move(read.sheet.rows);
    // Cells of csv and txt files are not trimmed here and keep the blanks the reader gave them.
    if (ext != QStringLiteral("csv") && ext != QStringLiteral("txt")) setup.lines.trimCells();
    setup.fileName = fileName;
    // Entries are compared by the ID a profile would store, so two ignored columns count as equal.
    const auto sameIds = [](const std::vector<TImportColumn>& a, const std::vector<TImportColumn>& b) {
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const TImportColumn& x, const TImportColumn& y) { return x.profileId() == y.profileId(); });
    };
    const auto width = static_cast<size_t>(std::max(0, setup.columnCount()));
    // Shortens an unchanged preset to the width of the table: the five key columns become 147, 151
    // and 149 for a table of three. A mapping that differs from the preset keeps its length, as
    // does any mapping when the table has no columns.
    if (width > 0 && setup.columns.size() > width && sameIds(setup.columns, presetColumns)) {
        setup.columns.resize(width);
        // The remembered preset is shortened as well; otherwise the next, still narrower table
        // would find the lists different and leave the mapping too long.
        presetColumns = setup.columns;
    }
    return true;
}

// The record type of a renaming and the options for creating records are not stored. Loading a
// profile sets the record type to 0 and leaves those options as they are.
TImportProfile TImportSession::makeProfile() const {
    TImportProfile p;
    p.dataFileName = setup.fileName;
    p.containsColumnHeader = setup.headlines;
    p.dateFormat = setup.dateFormat;
    p.primaryContentClass = setup.contentClass;
    p.removeUnlistedPersons = setup.options.removeUnlisted;
    p.keySystemId = setup.keySystem;
    p.buildingId = setup.building;
    for (const TImportColumn& c : setup.columns) p.fields.push_back(c.profileId());
    return p;
}

bool TImportSession::saveProfile(const QString& fileName) const {
    if (setup.columns.empty()) {
        MsgError(GetText(24));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), which runs only
    // after a successful write. On failure a profile already stored under that name stays intact.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(writeImportProfile(makeProfile())) < 0 || !f.commit()) {
        MsgError(UnitCV100::GetText(134) + u'\r' + fileName);
        return false;
    }
    return true;
}

// Refuses a wrong extension, an oversized or damaged file and bad field entries before it touches
// the setup. After that the result depends on the table alone: it stays true when the profile
// names none or the user declines to load it, and the table held so far then remains.
bool TImportSession::loadImportProfile(const QString& fileName, bool noAsk, bool quiet) {
    QByteArray bytes;
    if (QFileInfo(fileName).suffix().toLower() != QStringLiteral("ipo") ||
        ReadFileToStringMax(fileName, bytes, kMaxProfileBytes + 1) != rOk ||
        bytes.size() > kMaxProfileBytes) {
        reportNotLoaded(fileName, quiet);
        return false;
    }
    const TImportProfile p = parseImportProfile(bytes);
    // Text entries alone do not refuse a profile; they are logged further down as unknown fields.
    if (p.damaged || !p.badFields.isEmpty()) {
        // Said with what is wrong; nothing of the setup changes.
        QString text = GetText(55);
        if (!p.damaged) {
            // Entries that are no number are named with them: the list is wrong in both.
            const QStringList wrong = p.badFields + p.textFields;
            // At most five entries are named: with seven wrong ones the message shows five and
            // then "...".
            QStringList named = wrong.mid(0, 5);
            if (wrong.size() > named.size()) named << QStringLiteral("...");
            text = GetTextFmt(56, named.join(QStringLiteral(", ")));
        }
        if (quiet)
            writeErrorLog(text, fileName);
        else
            MsgError(text + u'\r' + fileName);
        return false;
    }
    setup.columns.clear();
    // A content the list does not offer falls back to the first entry.
    setup.contentClass = contents.empty() ? 0 : contents.front().value;
    for (const TImportChoice& c : contents)
        if (c.value == p.primaryContentClass) setup.contentClass = static_cast<int>(c.value);
    // The choice changes only if the profile carries a key system. An ID that is not in this
    // database's list becomes 0, so no foreign ID reaches the run.
    if (p.hasKeySystemId) {
        setup.keySystem = 0;
        for (const TImportChoice& c : keySystems)
            if (c.value == p.keySystemId) setup.keySystem = c.value;
    }
    if (p.hasBuildingId) {
        setup.building = 0;
        for (const TImportChoice& c : buildings)
            if (c.value == p.buildingId) setup.building = c.value;
    }
    // Handled after the building's ID, so a name decides when a profile holds both. Of several
    // buildings with the same name the first in the list is taken.
    if (p.buildingName) {
        setup.building = 0;
        for (size_t i = 1; i < buildings.size(); ++i)
            if (buildings[i].text == *p.buildingName) {
                setup.building = buildings[i].value;
                break;
            }
    }
    QString ids;
    QStringList unknown;
    // Unknown IDs stay in the list instead of being dropped: the position of an entry decides
    // which table column it fills, and leaving one out would shift all those after it.
    for (int64_t id : p.fields) {
        id = currentFieldId(id);
        ids += QString::number(id) + u';';
        if (id != 0 && id != kRepeatMarkerId &&
            (id < 0 || id > 65535 || !fieldDefinitions().findById(static_cast<uint16_t>(id))))
            unknown << QString::number(id);
    }
    setup.columns = columnsFromIds(ids);
    unknown += p.textFields;
    if (!unknown.isEmpty()) {
        // The columns show "(ignorieren)"; the error log keeps which IDs the field table lacks.
        writeErrorLog(QStringLiteral("Unknown field IDs in the field mapping:"),
                      unknown.join(QStringLiteral(", ")) + QStringLiteral(" (") + fileName + u')');
    }
    // A format that is not in the list is passed over and the current one stays.
    if (!p.dateFormat.isEmpty() && dateFormats.contains(p.dateFormat)) setup.dateFormat = p.dateFormat;
    setup.recordType = 0;
    setup.options.removeUnlisted = p.removeUnlistedPersons;
    bool result = true;
    if (!p.dataFileName.isEmpty()) {
        const bool load = noAsk || AskYesNo(GetText(26) + u'\r' + p.dataFileName) == platform::mrYes;
        if (load) {
            QString table = QDir::fromNativeSeparators(p.dataFileName);
            // A relative table name is looked up beside the profile, not in the working directory,
            // so profile and table can be moved together.
            if (QFileInfo(table).isRelative()) table = QFileInfo(fileName).absoluteDir().filePath(table);
            result = loadTableFile(table, quiet);
            setup.headlines = p.containsColumnHeader;
        }
    }
    return result;
}

// Loads the field table as its first step, because the IDs of a profile cannot be resolved without
// it.
bool autoImportReady(bool quiet) {
    if (!fieldDefinitions().loadFieldsCsv(quiet) || fieldDefinitions().count() < 2) return false;
    // Logged in: as a user, or as "NoName" while the database holds no user.
    if (currentUserID() <= 0 && !isLoggedIn()) {
        writeErrorLog(QStringLiteral("Login missing"), QString());
        return false;
    }
    return true;
}

// Only a relative name is placed below the import folder, and only if one is set; an absolute path
// is used as given.
QString autoImportProfileFile(const QString& profileFile) {
    QString file = QDir::fromNativeSeparators(profileFile);
    if (QFileInfo(file).isRelative() && !shellGlobals().importPath.isEmpty())
        file = QDir(QDir::fromNativeSeparators(shellGlobals().importPath)).filePath(file);
    return file;
}

void logAutoImport(bool ok, const QString& file) {
    if (ok)
        writeSuccessLog(QStringLiteral("Import successful"), file);
    else
        writeErrorLog(QStringLiteral("Import failed"), file);
}

// Returns before anything is logged as a failed import when the program is not ready. Otherwise
// the outcome is logged once, with the resolved profile name.
bool runAutoImportProfile(TImportSession& session, const QString& profileFile, bool quiet) {
    if (!autoImportReady(quiet)) return false;
    session.prepare();
    const QString file = autoImportProfileFile(profileFile);
    bool ok = session.loadImportProfile(file, true, quiet);
    // The run is the real import, not a check, and starts only with a loaded profile. ok() holds
    // for the status Done alone, so a blocked, cancelled or denied run counts as failed.
    if (ok) ok = runImport(session.setup, false, quiet).ok();
    logAutoImport(ok, file);
    // The table is released after success and failure alike; the mapping taken from the profile
    // stays in the session.
    session.clearTable();
    return ok;
}

} // namespace clavora
