/*
 * Reads a TAB-separated table of field definitions into one shared list and uses it to turn a
 * record and a dotted path into text. Loading decodes the bytes to UTF-8, checks size and header,
 * and only then fills the list; while the list is empty, an attribute word in a path finds no
 * definition and gives an empty text. Resolving goes word by word: a class word moves on to
 * another record, taken from the caller's context or from the database, and an attribute word ends
 * the walk through its definition, which reads a stored field or computes a value.
 */
#include "domain/ListFieldsUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/InstallUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/StrToolsUnit.h"
#include "foundation/TextLinesUnit.h"

namespace clavora {

namespace {

// The closing TAB is part of the check: joinedWithTabs ends each field with one, so a ninth column
// named "IDs" does not match, while further columns after "ID" are accepted.
const QByteArray kHeader = QByteArrayLiteral("Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\t");
const QString kFileName = QStringLiteral("System\\Fields.csv");
// A field key of a record is at most this long.
constexpr qsizetype kMaxDbFieldKey = 31;

// The columns a definition line is read from; further ones are not cut.
constexpr qsizetype kReadColumns = 11;

// The line's fields cut as CSV at TAB, each trimmed (the first kReadColumns).
QList<QByteArray> normalisedFields(QByteArray line) {
    QList<QByteArray> fields;
    // An empty line gives no fields and a short one fewer than eleven, which is why parse reads
    // its columns through fieldAt.
    while (!line.isEmpty() && fields.size() < kReadColumns) {
        QByteArray field;
        cutCsvField(field, line, '\t');
        fields.append(field.trimmed());
    }
    return fields;
}

QByteArray joinedWithTabs(const QList<QByteArray>& fields) {
    QByteArray out;
    for (const QByteArray& f : fields) out += f + '\t';
    return out;
}

// Text that is no unsigned number, or one above maxValue, becomes 0 before the narrowing cast
// could wrap it: "300" with a limit of 255 gives 0, not 44.
template <class T> T numberOrZero(const QByteArray& text, unsigned maxValue) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value <= maxValue ? static_cast<T>(value) : T(0);
}

QByteArray fieldAt(const QList<QByteArray>& fields, qsizetype i) {
    return i < fields.size() ? fields[i] : QByteArray();
}

TMiniDB& db() {
    return mainDB();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The table

int32_t TFields::indexOf(const TField* field) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].get() == field) return static_cast<int32_t>(i);
    return -1;
}

// Each entry is its own heap object, so the returned reference and the pointers from the find
// methods stay valid while the vector grows; clear() ends them.
TField& TFields::addNew() {
    m_entries.push_back(std::make_unique<TField>());
    return *m_entries.back();
}

namespace {

// The lines of the text: a CR, an LF or a CR LF ends one; empty lines at the end are dropped.
// False when there are more than kMaxFieldLines before them (counted before anything is cut).
bool splitFieldLines(const QByteArray& text, QList<QByteArray>& lines) {
    // A rough bound that avoids splitting a huge text; the exact limit is tested after trimming. A
    // text with 10400 line ends, the last 500 of them closing empty lines, passes here and is
    // accepted below.
    if (countAnyLineEnds(text) > kMaxFieldLines + 1000) return false; // even with many empty lines at the end
    lines = splitAnyLineEnds(text);
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines.size() <= kMaxFieldLines;
}

} // namespace

// Each check returns before the first addNew, so a rejected text leaves nothing behind, not even
// the placeholder.
TFieldsParse TFields::parse(const QByteArray& utf8Text) {
    clear();
    if (utf8Text.size() > kMaxFieldsBytes) return TFieldsParse::tooLarge;
    QList<QByteArray> lines;
    if (!splitFieldLines(utf8Text, lines)) return TFieldsParse::tooLarge;
    if (lines.size() < 2) return TFieldsParse::tooFewLines;
    if (!joinedWithTabs(normalisedFields(lines.front())).startsWith(kHeader)) return TFieldsParse::wrongHeader;

    // The placeholder takes the header's position, so lines[i] becomes entry i. A blank line in
    // the middle also gets an entry, with class 0 and empty texts apart from the inherited object
    // word.
    TField& placeholder = addNew();
    placeholder.obsolete = placeholder.readOnly = placeholder.isVirtual = true;
    QByteArray objectWord;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = normalisedFields(lines[i]);
        TField& d = addNew();
        d.cls = numberOrZero<uint8_t>(fieldAt(f, 0), 255);
        d.refClass = numberOrZero<uint8_t>(fieldAt(f, 2), 255);
        d.name = QString::fromUtf8(fieldAt(f, 3));
        d.displayName = d.name;
        d.dbField = fieldAt(f, 4);
        d.check = fieldAt(f, 5);
        d.docVar = fieldAt(f, 6);
        // The cell is searched for words, not compared, so one cell can set several flags:
        // "ReadOnly, Virtual" sets both.
        const QByteArray status = fieldAt(f, 7).toLower();
        d.obsolete = status.contains("obsolete");
        d.readOnly = status.contains("readonly");
        d.writeOnly = status.contains("writeonly");
        d.isVirtual = status.contains("virtual");
        d.id = numberOrZero<uint16_t>(fieldAt(f, 8), 65535);
        // The object word carries over from line to line. After a line with "Key" and "Name" (path
        // "key.name"), a line with an empty object cell and "Number" gets "key.number"; a "-"
        // clears the word, and the lines after it have neither attribute nor path until a new word
        // appears.
        const QByteArray word = fieldAt(f, 9).toLower();
        if (word == "-")
            objectWord.clear();
        else if (!word.isEmpty())
            objectWord = word;
        d.objectWord = objectWord;
        if (!objectWord.isEmpty()) {
            d.attribute = fieldAt(f, 10).toLower();
            if (!d.attribute.isEmpty()) d.path = objectWord + '.' + d.attribute;
        }
    }
    return TFieldsParse::ok;
}

bool TFields::loadFieldsCsv(bool quiet) {
    // A successful parse leaves the placeholder and at least one definition, a failed one leaves
    // nothing, so two entries are enough to tell that the table is loaded.
    if (count() >= 2) return true;
    const QByteArray embedded = loadEmbeddedSystemFile(kSectionMiscSysFiles, kFileName);
    const QByteArray bytes = embedded.isEmpty() ? loadSystemFile(kSectionMiscSysFiles, kFileName) : embedded;
    const QByteArray text = fieldsTextToUtf8(bytes);
    // A file read from the folder without byte-order mark is read as UTF-8 or Windows-1252, and
    // the user is told (the program's own file carries one).
    int bomLength = 0;
    // The mark has to be looked for in the raw bytes, because fieldsTextToUtf8 has already removed
    // it from the text.
    const BOMType bom = DetectBOM(bytes, bomLength);
    if (!quiet && embedded.isEmpty() && !text.isEmpty() && bom != bomUTF8 && bom != bomUTF16LE &&
        bom != bomUTF16BE)
        MsgInfo(QStringLiteral("Fields.csv without BOM"));
    if (text.isEmpty()) {
        if (quiet)
            writeErrorLog(QStringLiteral("File not found:"), kFileName);
        else
            MsgError(TranslateText(QStringLiteral("Datei nicht gefunden:"), kLangGerman).Text + u'\n' + kFileName);
        return false;
    }
    switch (parse(text)) {
    case TFieldsParse::ok: return true;
    case TFieldsParse::tooFewLines:
        return false; // no definitions: nothing loaded, nothing said
    case TFieldsParse::tooLarge:
        // A table far beyond any the program ships is no table.
        if (quiet)
            writeErrorLog(QStringLiteral("Invalid file format:"), kFileName);
        else
            MsgError(QStringLiteral("Invalid file format\n") + kFileName);
        return false;
    case TFieldsParse::wrongHeader:
        if (quiet)
            writeErrorLog(QStringLiteral("Invalid file format:"), kFileName);
        else
            MsgError(QStringLiteral("Wrong file version\n") + kFileName);
        return false;
    }
    return false;
}

// The first match wins. Definitions whose ID cell was empty or unreadable hold id 0, so a search
// for 0 finds the first of those.
const TField* TFields::findById(uint16_t id) const {
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (m_entries[i]->id == id) return m_entries[i].get();
    return nullptr;
}

const TField* TFields::findByPath(const QByteArray& path) const {
    // Definitions without an attribute have an empty path, so an empty search text would otherwise
    // hit the first of them.
    if (path.isEmpty()) return nullptr;
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (m_entries[i]->path == path) return m_entries[i].get();
    return nullptr;
}

// The comparison is exact and the stored attributes are lower case, so the caller has to pass
// lower case, as resolvePath does.
const TField* TFields::findByClassAndAttribute(int cls, const QByteArray& attribute) const {
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (m_entries[i]->cls == cls && m_entries[i]->attribute == attribute) return m_entries[i].get();
    return nullptr;
}

const TField* TFields::findByClassAndDbField(int cls, const QByteArray& dbField) const {
    const QByteArray low = dbField.toLower();
    // The caller may leave out the parentheses of a computed field: "n12" finds a definition with
    // "n12" as well as one with "(n12)", whichever comes first in the table.
    const QByteArray wrapped = '(' + low + ')';
    for (size_t i = 1; i < m_entries.size(); ++i) {
        const TField& d = *m_entries[i];
        if (d.cls != cls) continue;
        const QByteArray own = d.dbField.toLower();
        if (own == low || own == wrapped) return &d;
    }
    return nullptr;
}

int32_t TFields::listFieldNames(int cls, bool withObsolete, bool withWriteOnly, bool withVirtual, bool withReadOnly,
                                TStringList& strings) const {
    int32_t added = 0;
    for (size_t i = 1; i < m_entries.size(); ++i) {
        const TField& d = *m_entries[i];
        if (cls != 0 && d.cls != cls) continue;
        // Each flag a definition carries needs its own permission: one that is read-only and
        // virtual is listed only when both withReadOnly and withVirtual are set.
        if ((d.obsolete && !withObsolete) || (d.writeOnly && !withWriteOnly) || (d.isVirtual && !withVirtual) ||
            (d.readOnly && !withReadOnly))
            continue;
        strings.addObject(TCodePageString(TranslateText(d.displayName, kLangGerman).Text),
                          itemIDToObject(static_cast<int64_t>(i)));
        ++added;
    }
    return added;
}

namespace {
// A function-local static is built on first use, so the list can be asked for during static
// initialisation too.
std::unique_ptr<TFields>& fieldsSlot() {
    static std::unique_ptr<TFields> slot;
    return slot;
}
} // namespace

TFields& fieldDefinitions() {
    auto& slot = fieldsSlot();
    if (!slot) slot = std::make_unique<TFields>();
    return *slot;
}

// Destroys the list with its entries: references from fieldDefinitions() and TField pointers taken
// earlier dangle afterwards. The next call of fieldDefinitions() starts with an empty list.
void resetFieldDefinitions() {
    fieldsSlot().reset();
}

QByteArray fieldsTextToUtf8(const QByteArray& bytes) {
    int bomLength = 0;
    switch (DetectBOM(bytes, bomLength)) {
    case bomUTF8: return bytes.mid(bomLength);
    case bomUTF16LE:
    case bomUTF16BE: {
        const QByteArray body = bytes.mid(bomLength);
        const bool little = bytes.startsWith("\xFF\xFE");
        QString text;
        text.reserve(body.size() / 2);
        // Two bytes form one UTF-16 unit, which QString takes as it is, surrogates included. "A"
        // is 41 00 in little and 00 41 in big endian; both give 0x0041. A single byte left at the
        // end is dropped.
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            const auto lo = static_cast<uchar>(body[little ? i : i + 1]);
            const auto hi = static_cast<uchar>(body[little ? i + 1 : i]);
            text.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
        }
        return text.toUtf8();
    }
    default: break;
    }
    // UTF-8 has to be tried first, since its valid sequences would also decode as Windows-1252: C3
    // BC would turn from "ü" into "Ã¼". A lone FC is not valid UTF-8 and so becomes "ü" through
    // the code page.
    if (isValidUtf8(bytes)) return bytes;
    return toUtf8(TCodePageString(bytes, 1252));
}

QByteArray readFieldsCsvText() {
    return fieldsTextToUtf8(loadSystemFile(kSectionMiscSysFiles, kFileName));
}

// ---------------------------------------------------------------------------------------------
// Values

QString TField::valueOf(int64_t record) const {
    return fieldValueOfItem(record, dbField, refClass);
}

// A key without parentheses is read from the record, cut to 31 characters; one in parentheses
// selects a computation by its inner name, so "(cnt)" gives the stock text. The names are
// case-sensitive except "ownsitems", and an unknown one gives an empty text.
QString fieldValueOfItem(int64_t record, const QByteArray& dbField, int linkClass) {
    if (record <= 0 || dbField.isEmpty()) return {};
    if (!dbField.startsWith('(')) return db().getItemFieldW(record, dbField.left(kMaxDbFieldKey));
    const QByteArray inner = dbField.mid(1, dbField.size() - 2);
    if (inner == "r") return remarkAsOneLine(record);
    if (inner == "ks") return keySystemNameOfItem(record);
    if (inner == "kt") return keyTypeAbbrOfKey(record);
    if (inner == "n12") return QString::fromUtf8(db().getCachedName(record));
    if (inner == "cnt") return stockText(record);
    if (inner == "DbID") return QString::number(record);
    if (inner == "total") return totalText(record);
    if (inner == "LonelyRef") {
        const int64_t other = db().getFirstLinkedItem(record, linkClass);
        return other > 0 ? QString::fromUtf8(db().getCachedName(other)) : QString();
    }
    if (inner.toLower() == "ownsitems") return linkedKeysText(record, true, true);
    return {};
}

// One final "s" is removed before the comparison, so "Doors" and "door" both give 3. A word added
// here must therefore be lower case and must not end in "s".
int classOfWord(const QString& word) {
    QString w = word.trimmed().toLower();
    if (w.size() > 1 && w.endsWith(u's')) w.chop(1);
    if (w.startsWith(u"cyl")) return 6;
    if (w == u"door") return 3;
    if (w == u"depot") return 8;
    if (w == u"house") return 2;
    if (w == u"handover" || w == u"transfer" || w.startsWith(u"issu")) return 15;
    if (w == u"key") return 4;
    if (w == u"keysystem") return 9;
    if (w == u"lock") return 6;
    if (w == u"lockgroup") return 7;
    if (w == u"person") return 5;
    if (w == u"user") return 1;
    return 0;
}

namespace {

// The key's representative door (and its building), preferring the context person's building.
int64_t representativeDoor(int64_t key, const TContextItems* context, bool building) {
    TDsRepresentative* entry = allDsRepresentatives().findOrAdd(&db(), key);
    const int64_t person = context && context->of(5) > 0 ? context->of(5) : 0;
    return building ? getDoorBuilding(entry, person) : getDoor(entry, person);
}

constexpr int kMaxPathDepth = 16;

// Each call handles one word and passes the rest on. For a key without context, "door.house.name"
// goes to its representative door, from there to the first linked house, and then reads the "name"
// definition of class 2. Depths 0 to 16 are resolved; a deeper call gives an empty text, as does a
// step that finds no record.
QString resolvePath(int64_t record, QString path, const TContextItems* context, int depth) {
    if (record <= 0 || depth > kMaxPathDepth) return {};
    QString head;
    QString rest;
    const qsizetype dot = path.indexOf(u'.');
    if (dot >= 0) {
        head = path.left(dot).trimmed();
        rest = path.mid(dot + 1).trimmed();
        if (head.isEmpty()) {
            head = rest;
            rest.clear();
        }
    } else {
        head = path.trimmed();
    }
    if (head.isEmpty()) return QString::fromUtf8(db().getCachedName(record));
    const int c = db().getItemClass(record);
    const int w = classOfWord(head);
    // A record the caller put into the context for this class is preferred to one looked up in the
    // database.
    const int64_t ctx = w > 0 && context ? context->of(w) : 0;
    // For these classes door and house come from the representative choice, so this branch must
    // precede the general one, which would take the first link.
    if ((c == 4 || c == 14) && (w == 2 || w == 3)) {
        const int64_t target = ctx > 0 ? ctx : representativeDoor(record, context, w == 2);
        return resolvePath(target, rest, context, depth + 1);
    }
    if (w == 0) {
        const TField* d = fieldDefinitions().findByClassAndAttribute(c, head.toLower().toUtf8());
        return d ? d->valueOf(record) : QString();
    }
    // A word naming the record's own class is just consumed: "key.name" on a key equals "name".
    // Later, the link search would look for another record of that class.
    if (w == c) return resolvePath(record, rest, context, depth + 1);
    if (w == 9) return keySystemNameOfItem(record);
    const int64_t other = ctx > 0 ? ctx : db().getFirstLinkedItem(record, w);
    return resolvePath(other, rest, context, depth + 1);
}

} // namespace

QString resolveFieldPath(int64_t record, const QString& path, const TContextItems* context) {
    return resolvePath(record, path, context, 0);
}

// The first word chooses the starting record: "item", a leading dot or the record's own class
// start at the record, another class word starts at the context's record of that class. Links are
// not followed for this first step, so "door.name" for a key gives an empty text when the context
// holds no door.
QString resolveFieldExpression(const QString& expression, int64_t record, const TContextItems* context) {
    const QString s = expression.trimmed();
    const QString low = s.toLower();
    if (low.isEmpty()) return {};
    if (low.startsWith(u'.')) return resolveFieldPath(record, low.mid(1), context);
    const qsizetype dot = low.indexOf(u'.');
    const QString head = (dot >= 0 ? low.left(dot) : low).trimmed();
    const QString rest = dot >= 0 ? low.mid(dot + 1) : QString();
    if (head == u"item") return resolveFieldPath(record, rest, context);
    const int w = classOfWord(head);
    if (w == 0) return resolveFieldPath(record, expression, context);
    if (record > 0 && db().getItemClass(record) == w) return resolveFieldPath(record, rest, context);
    if (!context) return {};
    return resolveFieldPath(context->of(w), rest, context);
}

QString fieldCaption(const TField* field, bool plural) {
    if (!field) return {};
    // An obsolete name field keeps its own display name, so it stays distinguishable from the
    // current one in a list.
    if (!field->obsolete && (field->dbField == "n" || field->dbField == "(n12)"))
        return classWord(field->cls, plural).Text;
    return TranslateText(field->displayName, kLangGerman).Text;
}

} // namespace clavora
