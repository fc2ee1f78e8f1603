/*
 * Keeps a list of field definitions for the plan import, each tying a field (kind and index) to a
 * title cell, a data cell or both, and reads and writes that list as tab-separated text. The
 * lookups scan Records from the front, so where several records fit a field the earliest usable
 * one answers. Editing a cell first frees it and then fills the field's record. Loading checks the
 * raw bytes before parseLines replaces the records, and saving goes through toLines, so those two
 * must agree on keys, field order and title encoding.
 */
#include "import/PlanRangeDefUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/SLUnit.h"
#include "output/ExcelUnit.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace clavora {

namespace {

// The position in this array is the field's index, so the order must follow TPlanColumnField:
// index 2 is pcfDoor and gives "Tür". A new field needs its enum value, the count constant and its
// caption here together, as an entry left out would be a null pointer.
const char* const kColumnCaptions[kPlanColumnFieldCount] = {
    "Position", "Schließung", "Tür", "Raum", "Raum-Nr.", "Einzelschlüssel", "Schlüssel-Anzahl",
    "Zylinder", "Zylinder-Anzahl", "Zylinder-Typ", "Zylinder-Länge A", "Zylinder-Länge B",
    "Oberfläche", "Gebäude", "Stockwerk", "Bemerkung zum Schlüssel", "Bemerkung zum Zylinder",
    "Bemerkung zur Tür",
};
// Ordered like TPlanKeyRowField, by the same rule as the column captions.
const char* const kKeyRowCaptions[kPlanKeyRowFieldCount] = {
    "Gruppenschlüssel", "Schlüssel-Typ", "Anzahl Gruppenschlüssel", "Gruppe",
};

const QString kFormatTag = QStringLiteral("LPIS");

// A decimal integer with an optional '-'; 0 for anything else.
int32_t number(const QString& s) {
    // toInt also fails on overflow, so "2147483648" gives 0 just as "abc" does.
    bool ok = false;
    const int32_t v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

QString planFieldSourceCaption(uint8_t kind, int index) {
    if (kind == kPlanColumnField && index >= 0 && index < kPlanColumnFieldCount)
        return QString::fromUtf8(kColumnCaptions[index]);
    if (kind == kPlanKeyRowField && index >= 0 && index < kPlanKeyRowFieldCount)
        return QString::fromUtf8(kKeyRowCaptions[index]);
    return {};
}

// A record may carry only a title, with its data cell at -1, and column 0 is a header. Asking for
// more than 0 passes over both, so a later record of the same field can still answer.
int32_t TIndiDefList::dataColumnOf(uint8_t kind, int32_t index) const {
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kind && r.Index == index && r.DataCol > 0) return r.DataCol;
    return -1;
}

int32_t TIndiDefList::dataRowOf(uint8_t kind, int32_t index) const {
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kind && r.Index == index && r.DataRow > 0) return r.DataRow;
    return -1;
}

QString TIndiDefList::titleTextOf(uint8_t kind, int32_t index) const {
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kind && r.Index == index && !r.TitleText.isEmpty()) return r.TitleText;
    return {};
}

// The smallest row wins and -1 stands for "none yet": rows 5, -1 and 3 give 3. The best < 0 test
// lets the first real row replace the -1, which a plain minimum would keep.
int32_t TIndiDefList::firstDataRowOfColumnFields() const {
    int32_t best = -1;
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kPlanColumnField && r.DataRow > 0 && (best < 0 || r.DataRow < best)) best = r.DataRow;
    return best;
}

int32_t TIndiDefList::firstDataColumnOfKeyRowFields() const {
    int32_t best = -1;
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kPlanKeyRowField && r.DataCol > 0 && (best < 0 || r.DataCol < best)) best = r.DataCol;
    return best;
}

// Records without a title cell hold -1 and cannot raise the maximum. Titles added by addAutoTitle
// count as well, since neither index nor text is looked at.
int32_t TIndiDefList::lastTitleRowOfColumnFields() const {
    int32_t best = -1;
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kPlanColumnField) best = std::max(best, r.TitleRow);
    return best;
}

int32_t TIndiDefList::lastTitleColumnOfKeyRowFields() const {
    int32_t best = -1;
    for (const TIndiDefRec& r : Records)
        if (r.Kind == kPlanKeyRowField && r.TitleCol > 0) best = std::max(best, r.TitleCol);
    return best;
}

uint8_t TIndiDefList::definitionKindAt(int32_t col, int32_t row) const {
    for (const TIndiDefRec& r : Records)
        if ((r.DataCol == col && r.DataRow == row) || (r.TitleCol == col && r.TitleRow == row)) return r.Kind;
    return 0;
}

QString TIndiDefList::describeDefinitionsAt(int32_t col, int32_t row, const QString& dataText,
                                            const QString& titleText) const {
    QString out;
    // Records hold -1 for a cell they do not have, so a negative position would match those and
    // report definitions that lie nowhere.
    if (col < 0 || row < 0) return out;
    for (const TIndiDefRec& r : Records) {
        if (r.DataCol == col && r.DataRow == row) out += dataText + QChar(13);
        if (r.TitleCol == col && r.TitleRow == row) out += titleText + QChar(13);
    }
    return out;
}

// The index stays 0 and the text empty, so titleTextOf and the data lookups pass over such a
// record, while the title cell still counts for the last-title queries and definitionKindAt.
// Nothing already on the cell is removed.
void TIndiDefList::addAutoTitle(uint8_t kind, int32_t col, int32_t row) {
    TIndiDefRec r;
    r.Kind = kind;
    r.TitleCol = col;
    r.TitleRow = row;
    Records.push_back(r);
}

// The pointer leads into Records and is valid only until the vector grows or shrinks, so callers
// fetch it after removeDefinitionsAtCell and again after adding a record.
TIndiDefRec* TIndiDefList::recordOf(uint8_t kind, int32_t index) {
    for (TIndiDefRec& r : Records)
        if (r.Kind == kind && r.Index == index) return &r;
    return nullptr;
}

void TIndiDefList::removeDefinitionsAtCell(int32_t col, int32_t row) {
    // Runs backwards so that erasing a record does not shift those still to be visited. The index
    // is signed so that an empty list starts at -1 and ends at once.
    for (auto i = static_cast<qsizetype>(Records.size()) - 1; i >= 0; --i) {
        TIndiDefRec& r = Records[static_cast<size_t>(i)];
        bool changed = false;
        if (r.DataCol == col && r.DataRow == row) {
            r.DataCol = r.DataRow = -1;
            changed = true;
        }
        if (r.TitleCol == col && r.TitleRow == row) {
            r.TitleCol = r.TitleRow = -1;
            r.TitleText.clear();
            changed = true;
        }
        // Only a record changed here can go. One that loses its data cell but has a title text
        // stays, and so does one that loses its title but still has a data cell.
        if (changed && r.TitleText.isEmpty() && r.DataCol < 0) Records.erase(Records.begin() + i);
    }
}

void TIndiDefList::defineTitleAtCell(uint8_t kind, int32_t index, int32_t col, int32_t row,
                                     const QString& cellText) {
    // Comes before the lookup because it may erase records, and before the test for empty text, so
    // that an empty cell still loses its old definitions.
    removeDefinitionsAtCell(col, row);
    const QString text = trimBlanksW(cellText);
    if (text.isEmpty()) return;
    TIndiDefRec* r = recordOf(kind, index);
    if (!r) {
        Records.push_back(TIndiDefRec{kind, index, QString(), -1, -1, -1, -1});
        r = &Records.back();
    }
    // An existing record is overwritten, which moves the title here from wherever it was; its data
    // cell is kept.
    r->TitleText = text;
    r->TitleCol = col;
    r->TitleRow = row;
}

void TIndiDefList::defineDataAtCell(uint8_t kind, int32_t index, int32_t col, int32_t row) {
    removeDefinitionsAtCell(col, row);
    TIndiDefRec* r = recordOf(kind, index);
    if (!r) {
        Records.push_back(TIndiDefRec{kind, index, QString(), -1, -1, -1, -1});
        r = &Records.back();
    }
    r->DataCol = col;
    r->DataRow = row;
}

// Control characters must be escaped because a TAB or line end within a title would split its
// line. "Tür" becomes "T&#252;r"; a character outside the 16-bit range is two units and becomes
// two references.
QString encodePlanDefTitle(const QString& title) {
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        if (u < 32 || u > 127)
            out += QStringLiteral("&#%1;").arg(u);
        else
            out += c;
    }
    return out;
}

QString decodePlanDefTitle(const QString& stored) {
    // Without "&" or character 30 there is nothing to decode. A character 30 is dropped only at
    // the very start; elsewhere it is kept.
    if (!stored.contains(u'&') && !stored.contains(QChar(30))) return stored;
    QString s = stored;
    if (s.startsWith(QChar(30))) s.remove(0, 1);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 2 < s.size() && s[i + 1] == u'#') {
            const bool hex = s[i + 2] == u'x' || s[i + 2] == u'X';
            const qsizetype start = i + (hex ? 3 : 2);
            const qsizetype semi = s.indexOf(u';', start);
            // Needs at least one and at most eight characters between the prefix and ";". A
            // missing ";" gives -1 and fails here too. For "&#252;" at position 0, start is 2 and
            // semi is 5; the hexadecimal form "&#xFC;" starts at 3.
            if (semi > start && semi - start <= 8) {
                bool ok = false;
                const uint v = s.mid(start, semi - start).toUInt(&ok, hex ? 16 : 10);
                if (ok && v < 65536) {
                    out += QChar(static_cast<char16_t>(v));
                    // Leaves i on the ";", which the loop's own step then passes. A reference that
                    // cannot be read gets no such jump: its "&" is copied as it stands and the
                    // rest follows character by character.
                    i = semi;
                    continue;
                }
            }
        }
        out += s[i];
    }
    return out;
}

QStringList TIndiDefList::toLines() const {
    QStringList lines;
    lines << QString(QChar(1));
    lines << QStringLiteral("A\t") + kFormatTag;
    if (!LastDefFile.isEmpty()) lines << QStringLiteral("P\t") + LastDefFile;
    if (!LastSheetFile.isEmpty()) lines << QStringLiteral("E\t") + LastSheetFile;
    // Records are written in list order, since the lookups depend on which one comes first.
    for (const TIndiDefRec& r : Records)
        // Joined, not filled in one argument after the other: a title such as "Anteil %1"
        // would take the next number's place.
        lines << QStringList{QStringLiteral("C"),
                             QString::number(r.Kind),
                             QString::number(r.Index),
                             encodePlanDefTitle(r.TitleText),
                             QString::number(r.DataCol),
                             QString::number(r.DataRow),
                             QString::number(r.TitleCol),
                             QString::number(r.TitleRow)}
                     .join(u'\t');
    return lines;
}

// Lines may come in any order and unknown keys are skipped, the leading 0x01 line among them. For
// example "C", 1, 2, "T&#252;r", 4, 7, 4, 6 defines the door column with its title at column 4,
// row 6 and its data from row 7. The paths are replaced only when their lines occur.
TPlanDefLoadResult TIndiDefList::parseLines(const QStringList& lines) {
    Records.clear();
    QString tag;
    bool tagSeen = false;
    for (const QString& raw : lines) {
        const QString line = trimBlanksW(raw);
        const qsizetype tab = line.indexOf(u'\t');
        const QString key = tab < 0 ? line : line.left(tab);
        const QString rest = tab < 0 ? QString() : line.mid(tab + 1);
        if (key.size() != 1) continue;
        const QString upToTab = rest.section(u'\t', 0, 0);
        switch (key[0].unicode()) {
        case u'A':
            tag = upToTab;
            tagSeen = true;
            break;
        case u'C': {
            const QStringList f = rest.split(u'\t');
            // A line with too few fields yields empty strings, which number() turns into 0 rather
            // than -1; the data lookups treat both as undefined.
            const auto at = [&f](int i) { return i < f.size() ? f[i] : QString(); };
            // A number the field cannot hold is read as one that cannot be read: 0. A kind is a
            // byte (257 is no kind 1); a cell lies no farther from the grid's origin than the
            // sheet reaches (a negative one is no cell and stays as it was written), so that no
            // far cell reaches the recognition's arithmetic.
            const auto within = [](int32_t v, int32_t low, int32_t high) {
                return v >= low && v <= high ? v : 0;
            };
            TIndiDefRec r;
            r.Kind = static_cast<uint8_t>(within(number(at(0)), 0, 255));
            r.Index = number(at(1));
            r.TitleText = decodePlanDefTitle(at(2));
            r.DataCol = within(number(at(3)), -kMaxSheetCols, kMaxSheetCols);
            r.DataRow = within(number(at(4)), -kMaxSheetRows, kMaxSheetRows);
            r.TitleCol = within(number(at(5)), -kMaxSheetCols, kMaxSheetCols);
            r.TitleRow = within(number(at(6)), -kMaxSheetRows, kMaxSheetRows);
            Records.push_back(r);
            break;
        }
        case u'E':
        case u'P': {
            // No path holds a control character: such a line is damaged (and would not come
            // back as it was when written again).
            if (std::any_of(upToTab.cbegin(), upToTab.cend(), [](QChar c) { return c.unicode() < 32; })) {
                Records.clear();
                return {false, QStringLiteral("a path holds a control character")};
            }
            // A path ends at its first TAB, without the blanks before it (as a line's end loses
            // its blanks), so that it comes back alike when written again.
            (key[0] == u'E' ? LastSheetFile : LastDefFile) = trimRightW(upToTab);
            break;
        }
        default:
            break;
        }
    }
    // Tested only after the loop, so the format line need not come first; if there are several,
    // the last one counts.
    if (tag != kFormatTag) {
        Records.clear();
        return {false, tagSeen ? QStringLiteral("unknown format tag \"%1\" (expected \"LPIS\")").arg(tag)
                               : QStringLiteral("no format line \"A<TAB>LPIS\"")};
    }
    return {true, QString()};
}

TPlanDefLoadResult TIndiDefList::loadFromFile(const QString& path) {
    // A definition file is small: a larger one is no definition file and is not read. A file
    // that is not read leaves the list as it was.
    const QFileInfo info(path);
    // A missing file passes this test, and the read below reports the error.
    if (info.exists() && info.size() > kMaxPlanDefFileBytes) return {false, ResultText(rInvalidLength)};
    QByteArray bytes;
    // The limit is one byte above the allowed size, so that the next test can tell a file of
    // exactly that size from a larger one, even if it grew after the first check.
    if (const TStandardResult read = ReadFileToStringMax(path, bytes, kMaxPlanDefFileBytes + 1); read != rOk)
        return {false, ResultText(read)};
    if (bytes.size() > kMaxPlanDefFileBytes) return {false, ResultText(rInvalidLength)};
    // UTF-16 text cut off within a character, or holding a surrogate half alone, is damaged.
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray units = bytes.mid(2);
        bool damaged = units.size() % 2 != 0;
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
        for (qsizetype i = 0; i < text.size() && !damaged; ++i) {
            // A high half directly followed by a low half is one character, so both are skipped;
            // any other surrogate, such as a high half at the very end, marks the text as damaged.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else
                damaged = text[i].isSurrogate();
        }
        if (damaged) return {false, ResultText(rDataIncomplete)};
    }
    // The file is read a second time here, now split into lines. The list is first touched by
    // parseLines below, so each earlier return leaves it unchanged.
    TStringList raw;
    const TStandardResult r = loadFileToStringlist(path, &raw, true, true, kCpAcp);
    if (r != rOk) return {false, ResultText(r)};
    QStringList lines;
    lines.reserve(raw.count());
    for (int i = 0; i < raw.count(); ++i) lines << raw.getWide(i);
    return parseLines(lines);
}

bool TIndiDefList::saveToFile(const QString& path) const {
    TStringList out;
    // Titles are plain ASCII by now, but the paths are not encoded and depend on what the code
    // page can hold.
    for (const QString& line : toLines()) out.add(TCodePageString(line));
    TResultRec rec;
    return saveToFile_asAnsi_detourTMP(&out, path, false, rec);
}

bool TIndiDefList::saveAsDefinitionFile(const QString& path) {
    // The saved file names no last definition file; a failed save leaves none named.
    LastDefFile.clear();
    const bool saved = saveToFile(path);
    if (saved) LastDefFile = path;
    return saved;
}

} // namespace clavora
