/*
 * Locates the parts of a locking plan in a sheet of cell texts, driven by recognizePlan. The cells
 * are first reduced to one-byte mark classes, and the columns of marks yield the matrix rectangle.
 * That rectangle then limits where the title row and title column are searched, and those two in
 * turn limit the search for the single fields, so the steps depend on their order. At each step a
 * definition of the user is asked first and the search is the fallback. The vocabulary has to be
 * loaded and its language set beforehand, since the searches read their words from it while they
 * run.
 */
#include "import/PlanRecognitionUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"

#include <QDir>
#include <algorithm>

namespace clavora {

namespace {

// Counts in base 26 without a zero, which is why 1 is subtracted at each step. For 28, 27 % 26 = 1
// gives 'B', then n = 27 / 26 = 1 gives 'A', so the result is "AB". A column of 0 or less gives an
// empty text.
QString columnLetters(int32_t col) {
    QString s;
    for (int32_t n = col; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// A cell made comparable with a header word: control characters as blanks, runs of blanks
// as one, upper case; '' for a cell that is empty once trimmed.
QString normalizedHeader(const QString& cell) {
    QString t = trimBlanksW(cell);
    if (t.isEmpty()) return t;
    // Control characters that are not white space would survive simplified(), so they become
    // blanks first and then collapse with the others.
    for (QChar& c : t)
        if (c.unicode() < 32) c = u' ';
    return t.simplified().toUpper();
}

// The alternatives a cell must equal to name a field: the user's title text when there is
// one, else the phrase's words.
QStringList alternatives(const TIndiDefList& manual, uint8_t kind, int32_t index, const TPlanVocabulary& words,
                         int phraseId) {
    // A title text of the user replaces the vocabulary words altogether; they are not tried as a
    // second choice.
    const QString manualTitle = manual.titleTextOf(kind, index);
    if (!manualTitle.isEmpty()) return {manualTitle.toUpper()};
    QStringList alts = words.words(phraseId).split(u'\n');
    for (QString& a : alts) a = a.toUpper();
    // An unloaded vocabulary or a doubled separator leaves empty entries. Without them the list
    // may be empty, and then no cell matches the field.
    alts.removeAll(QString());
    return alts;
}

// The whole normalized cell must equal one alternative; a cell that merely contains the word does
// not count. The alternatives must already be in upper case, as the cell is compared in that form.
bool cellMatches(const QString& cell, const QStringList& alts) {
    const QString n = normalizedHeader(cell);
    return !n.isEmpty() && alts.contains(n);
}

// A column set by the user is returned at once and adds no automatic title. Otherwise the first
// match from the left wins, and its position is recorded in autoTitles. Returns -1 when neither
// row holds the word.
int32_t findColumnByTitle(const TPlanGrid& grid, const TIndiDefList& manual, TIndiDefList& autoTitles, int32_t index,
                          int32_t titleRow, const QStringList& alts) {
    const int32_t manualCol = manual.dataColumnOf(kPlanColumnField, index);
    if (manualCol > 0) return manualCol;
    // The title row itself goes before the row above it, which serves titles spread over two
    // lines. With titleRow 1 the second pass would be row 0, the grid's own header, so the loop
    // ends there.
    for (int32_t row : {titleRow, titleRow - 1}) {
        if (row < 1) break;
        for (int32_t c = 1; c < grid.colCount(); ++c)
            if (cellMatches(grid.cell(c, row), alts)) {
                autoTitles.addAutoTitle(kPlanColumnField, c, row);
                return c;
            }
    }
    return -1;
}

// Searches the title column first and then the columns to its left, each from top to bottom, so a
// title nearer to the matrix wins over one further left. Without a title column only a row set by
// the user can be returned.
int32_t findRowByTitle(const TPlanGrid& grid, const TIndiDefList& manual, TIndiDefList& autoTitles, int32_t index,
                       int32_t titleCol, const QStringList& alts) {
    const int32_t manualRow = manual.dataRowOf(kPlanKeyRowField, index);
    if (manualRow > 0) return manualRow;
    if (titleCol < 1) return -1;
    for (int32_t c = std::min(titleCol, grid.colCount() - 1); c >= 1; --c)
        for (int32_t r = 1; r < grid.rowCount(); ++r)
            if (cellMatches(grid.cell(c, r), alts)) {
                autoTitles.addAutoTitle(kPlanKeyRowField, c, r);
                return r;
            }
    return -1;
}

// Blanks on both sides turn a text search into a whole-word search: " POS " is found in " POS TÜR
// " but not in " POSTEN ".
QString padded(const QString& w) { return u' ' + w + u' '; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Grid

TPlanGrid::TPlanGrid(int32_t colCount, int32_t rowCount)
    : m_cols(std::max(colCount, 0)), m_rows(std::max(rowCount, 0)) {}

// The grid is one larger than the sheet in both directions because of the header row and column.
// Sheet cell (0, 0) therefore reads as grid cell (1, 1).
TPlanGrid TPlanGrid::fromSheet(const std::vector<QStringList>& rows) {
    TPlanGrid g;
    g.m_numbered = true;
    g.m_rows = static_cast<int32_t>(rows.size()) + 1;
    int32_t cols = 0;
    for (const QStringList& line : rows) {
        // The width counts the line as given, trailing empty cells included, though these are not
        // stored. A single line of "a" and two empty cells stores one cell and gives a grid of 4
        // columns.
        cols = std::max(cols, static_cast<int32_t>(line.size()));
        // Trailing empty cells are not kept.
        qsizetype used = line.size();
        while (used > 0 && line[used - 1].isEmpty()) --used;
        g.m_body.appendRow();
        for (qsizetype c = 0; c < used; ++c) (void)g.m_body.appendCell(line[c]);
    }
    g.m_cols = cols + 1;
    return g;
}

TPlanGrid TPlanGrid::fromSheet(TSheetRows&& rows, QString (*cellText)(const QString&)) {
    TPlanGrid g;
    g.m_numbered = true;
    g.m_cellText = cellText;
    g.m_rows = static_cast<int32_t>(rows.size()) + 1;
    int32_t cols = 0;
    // The widths are read before the rows are moved into the grid below; afterwards the source can
    // no longer be relied on.
    for (qsizetype r = 0; r < rows.size(); ++r) cols = std::max(cols, static_cast<int32_t>(rows.width(r)));
    g.m_cols = cols + 1;
    g.m_body = std::move(rows);
    return g;
}

// Texts set later win over the headers and over the sheet. A position outside the grid reads as
// empty, so callers may look one row or column past the edge without a check.
QString TPlanGrid::cell(int32_t col, int32_t row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return {};
    if (!m_set.empty())
        if (const auto it = m_set.find({col, row}); it != m_set.end()) return it->second;
    if (col == 0 || row == 0) {
        // One of the two is 0 here, so col == row means the corner cell, which has no header text.
        if (!m_numbered || col == row) return {};
        return row == 0 ? columnLetters(col) : QString::number(row);
    }
    const QString text = m_body.text(col - 1, row - 1);
    return m_cellText && !text.isEmpty() ? m_cellText(text) : text;
}

void TPlanGrid::setCell(int32_t col, int32_t row, const QString& text) {
    // The grid does not grow: a position outside is ignored. Headers, cells of a read sheet and
    // texts the packed body refuses go into m_set, which cell() asks first.
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return;
    // A read cell reads through cellText: a text set over it stands as it is given.
    if (col == 0 || row == 0 || m_cellText || !m_body.set(col - 1, row - 1, text)) m_set[{col, row}] = text;
}

// ---------------------------------------------------------------------------------------------
// Cells

QString cleanPlanCell(const QString& text) {
    QString t = trimBlanksW(text);
    t.replace(QChar(11), u' ');
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        // Vertical tabs are already blanks here, so a tab next to a blank collapses as well: "A",
        // tab, blank, "B" becomes "A B".
        if (c == u' ' && out.endsWith(u' ')) continue;
        out += c;
    }
    return out;
}

namespace {

// Expects a text whose leading blanks are gone, as the first character decides. Case is ignored
// for the letters a to z only. Whatever is neither a known mark nor a word for yes or no is
// kMarkOther, the class that ends a run of marks in analyzeMarkColumn.
uint8_t classifyMark(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0) return kMarkEmpty;
    if (n == 1) {
        const char16_t c = text[0].unicode();
        const char16_t u = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        switch (u) {
        case u'C':
        case u'Z':
            return kMarkZ;
        case u'I':
            return kMarkI;
        case u'M':
            return kMarkM;
        case u'O':
        case u'U':
        case u'X':
            return kMarkPlain;
        default:
            return kMarkOther;
        }
    }
    // Keeps the text within the buffer of 7 characters below, and spares long texts the word
    // comparison.
    if (n > 7) return kMarkOther;
    char16_t buffer[7];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        buffer[i] = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    const QStringView up(buffer, n);
    // At least two characters are left at this point, so up[1] exists. "Z1" and "z12" are central
    // marks, while "ZA" falls through to kMarkOther.
    if (up[0] == u'Z' && up[1] >= u'0' && up[1] <= u'9') return kMarkZ;
    // Words for no count as an empty cell and not as foreign text, so a sheet filled with TRUE and
    // FALSE still forms an unbroken block.
    if (up == u"FALSE" || up == u"NEIN" || up == u"NO") return kMarkEmpty;
    if (up == u"TRUE" || up == u"JA" || up == u"YES") return kMarkPlain;
    return kMarkOther;
}

} // namespace

uint8_t classifyPlanMark(const QString& text) {
    return classifyMark(text);
}

// ---------------------------------------------------------------------------------------------
// Vocabulary

TPlanVocabulary::TPlanVocabulary() : m_env(std::make_unique<TLngEnvironment>()) {}
// Defined here because the header only declares TLngEnvironment, and the unique_ptr needs the full
// type to delete it.
TPlanVocabulary::~TPlanVocabulary() = default;

QString TPlanVocabulary::filePath(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("System/Languages/LockingPlan.lng"));
}

bool TPlanVocabulary::load(const QString& path) {
    // The file goes into a new environment that replaces the old one only on success, so a failed
    // load leaves an earlier vocabulary in use.
    auto fresh = std::make_unique<TLngEnvironment>();
    if (!LoadLngFile(fresh.get(), path)) return false;
    m_env = std::move(fresh);
    m_loaded = true;
    return true;
}

void TPlanVocabulary::loadText(const QString& text) {
    m_env = std::make_unique<TLngEnvironment>();
    AddLngText(m_env.get(), text);
    m_loaded = true;
}

bool TPlanVocabulary::isLoaded() const { return m_loaded; }

// Has no effect before something is loaded. A later load or loadText brings a new environment, so
// the language must be set again after it.
void TPlanVocabulary::setLanguage(uint8_t lang) {
    if (m_loaded) m_env->setLanguage(lang, kLangEnglish);
}

QString TPlanVocabulary::words(int phraseId) const {
    if (!m_loaded) return {};
    QString t = m_env->getPhraseById(phraseId).Text;
    t.replace(u'|', u'\n');
    return trimBlanksW(t);
}

QString TPlanVocabulary::translate(const QString& german) const {
    if (!m_loaded) return german;
    const TLngStrRec r = TranslateText(m_env.get(), german, kLangGerman);
    return r.Text.isEmpty() ? german : r.Text;
}

// ---------------------------------------------------------------------------------------------
// Matrix

TMarkMatrix buildMarkMatrix(const TPlanGrid& grid) {
    // Each column made once at its full length; the cells are classed where they stand.
    TMarkMatrix m(static_cast<size_t>(grid.colCount()));
    for (int32_t c = 0; c < grid.colCount(); ++c) {
        QByteArray& column = m[static_cast<size_t>(c)];
        // The column starts out as foreign text over its full height, so the first two columns can
        // be skipped and still have a valid entry for each row.
        column = QByteArray(grid.rowCount(), char(kMarkOther));
        if (c < 2) continue;
        char* out = column.data();
        for (int32_t r = 0; r < grid.rowCount(); ++r) {
            const QString t = grid.cell(c, r);
            qsizetype b = 0;
            while (b < t.size() && t[b] == u' ') ++b;
            // Leading blanks are cut because classifyMark looks at the first character. The view
            // points into t, which lives until the end of the loop body.
            out[r] = char(classifyMark(QStringView(t).sliced(b)));
        }
    }
    return m;
}

// Looks for the lowest mark and grows the block from there, up and down, through marks and empty
// cells until foreign text stops it. With foreign text in rows 2 and 8 and marks in rows 4 and 6,
// lastMark is 6, Top 3, FirstMark 4, Bottom 7 and Length 5. Rows 0 and 1 are left out, since a
// column letter such as "X" in row 0 would itself class as a mark.
TMatrixColInfoRec analyzeMarkColumn(const QByteArray& column) {
    TMatrixColInfoRec info;
    const auto cls = [&column](qsizetype r) { return static_cast<uint8_t>(column[r]); };
    const auto isMark = [](uint8_t c) { return c >= 1 && c <= 254; };
    const qsizetype last = column.size() - 1;
    qsizetype lastMark = -1;
    for (qsizetype r = last; r >= 2; --r)
        if (isMark(cls(r))) {
            lastMark = r;
            break;
        }
    if (lastMark < 0) return info;
    info.LastMark = static_cast<int32_t>(lastMark);
    for (qsizetype r = lastMark; r >= 2; --r) {
        const uint8_t c = cls(r);
        if (c == kMarkOther) break;
        info.Top = static_cast<int32_t>(r);
        if (c != kMarkEmpty) info.FirstMark = static_cast<int32_t>(r);
    }
    for (qsizetype r = lastMark; r <= last; ++r) {
        const uint8_t c = cls(r);
        if (c == kMarkOther) break;
        info.Bottom = static_cast<int32_t>(r);
        if (c != kMarkEmpty) info.LastMark = static_cast<int32_t>(r);
    }
    // A block of one row is not taken as part of a matrix; Length then stays 0, although Top and
    // Bottom are set.
    info.Found = info.Bottom > info.Top;
    if (info.Found) info.Length = info.Bottom - info.Top + 1;
    return info;
}

// Keeps the columns whose block is at least of average length, takes the rightmost of them and
// extends to the left while the neighbours qualify too. Blocks of length 4, 10, 10 and 10 in
// columns 2 to 5 average 34 / 4 = 8, so the matrix spans columns 3 to 5. One short column ends the
// extension, even if longer ones follow further left.
TMatrixRect detectMatrixArea(const TMarkMatrix& marks, int32_t colCount, int32_t rowCount) {
    TMatrixRect rect;
    if (rowCount < 4 || colCount < 4) return rect;
    const int32_t cols = std::min<int32_t>(colCount, static_cast<int32_t>(marks.size()));
    std::vector<TMatrixColInfoRec> infos(static_cast<size_t>(std::max(cols, 0)));
    int64_t sum = 0;
    int32_t found = 0;
    for (int32_t c = 2; c < cols; ++c) {
        infos[static_cast<size_t>(c)] = analyzeMarkColumn(marks[static_cast<size_t>(c)]);
        if (infos[static_cast<size_t>(c)].Found) {
            sum += infos[static_cast<size_t>(c)].Length;
            ++found;
        }
    }
    if (found == 0) return rect;
    const int64_t average = sum / found;
    const auto qualifies = [&](int32_t c) {
        const TMatrixColInfoRec& i = infos[static_cast<size_t>(c)];
        return i.Found && i.Length >= average;
    };
    int32_t right = -1;
    for (int32_t c = cols - 1; c >= 2; --c)
        if (qualifies(c)) {
            right = c;
            break;
        }
    if (right < 0) return rect;
    int32_t left = right;
    int32_t top = 2;
    int32_t bottom = rowCount - 1;
    for (int32_t c = right; c >= 2 && qualifies(c); --c) {
        left = c;
        // The rows are those shared by the blocks of all accepted columns: the lowest Top and the
        // highest Bottom.
        top = std::max(top, infos[static_cast<size_t>(c)].Top);
        bottom = std::min(bottom, infos[static_cast<size_t>(c)].Bottom);
    }
    // A single column is not enough for a matrix; the rectangle stays invalid and the title
    // searches then cover the whole grid.
    if (left == right) return rect;
    rect = {left, top, right, bottom};
    return rect;
}

// "A1", an empty cell and "2" make a group row; "1" and "2" alone do not, since no cell has the
// "A". "A0" or a bare "A" fails the whole row.
bool isGroupNumberRow(const TPlanGrid& grid, int32_t firstCol, int32_t lastCol, int32_t row) {
    bool any = false;
    for (int32_t c = std::max(firstCol, 0); c <= lastCol && c < grid.colCount(); ++c) {
        QString t = trimBlanksW(grid.cell(c, row));
        if (t.isEmpty()) continue;
        if (t.startsWith(u'A')) {
            any = true;
            t.remove(0, 1);
        }
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok, 10);
        // The number parser accepts a plus sign and leading blanks, so "+3" and "A 3" have to be
        // refused separately.
        if (!ok || v < 1 || t.startsWith(u'+') || t.startsWith(u' ')) return false;
    }
    return any;
}

// ---------------------------------------------------------------------------------------------
// Titles

int32_t findTitleRow(const TPlanGrid& grid, const TPlanVocabulary& words, int32_t lastCol) {
    // Without a translation the German word itself comes back, so German headers are found even
    // when nothing is loaded.
    const QStringList headerWords = {
        words.translate(QStringLiteral("Tür")).toUpper(),
        words.translate(QStringLiteral("Zylinder")).toUpper(),
        words.translate(QStringLiteral("Raumbezeichnung")).toUpper(),
        // (The floor's word is the program's own, not the plan vocabulary's.)
        TranslateText(QStringLiteral("Stockwerk"), kLangGerman).Text.toUpper(),
    };
    const QString pos = padded(words.translate(QStringLiteral("Pos")).toUpper());
    const QString sla = padded(words.translate(QStringLiteral("SLA")).toUpper());
    const QString zya = padded(words.translate(QStringLiteral("ZYA")).toUpper());
    const int32_t last = std::min(lastCol, grid.colCount() - 1);
    int32_t headerRow = -1;
    int32_t titleRow = -1;
    for (int32_t r = 1; r < grid.rowCount(); ++r) {
        // The leading blank and the one after each cell let a word at the edge of a cell, or alone
        // in the first one, match its padded form.
        QString text = QStringLiteral(" ");
        for (int32_t c = 1; c <= last; ++c) text += grid.cell(c, r) + u' ';
        // With hyphens and full stops removed, a cell "Pos." reads as " POS " and matches as a
        // whole word.
        text.remove(u'-');
        text.remove(u'.');
        text = text.toUpper();
        if (headerRow < 0 && std::any_of(headerWords.begin(), headerWords.end(), [&text](const QString& w) {
                return !w.isEmpty() && text.contains(w);
            }))
            headerRow = r;
        bool became = false;
        // A position word counts only in or below the first row with a header word. This keeps the
        // text above the table from being taken for its title.
        if (headerRow >= 0 && (text.contains(pos) || text.contains(QStringLiteral(" POSIT")))) {
            titleRow = r;
            became = true;
        }
        // Decides on the first row below the title row that has no position word itself. If it
        // holds both SLA and ZYA, the title has two lines and the lower one becomes the title row;
        // in either case the search ends. With "Pos" in row 4 and SLA and ZYA in row 5, the result
        // is 5.
        if (!became && titleRow >= 0 && titleRow == r - 1) {
            if (text.contains(sla) && text.contains(zya)) titleRow = r;
            break;
        }
    }
    return titleRow >= 0 ? titleRow : headerRow;
}

int32_t findTitleColumn(const TPlanGrid& grid, const TPlanVocabulary& words, const TMatrixRect& matrix) {
    // With a matrix only the corner to the left of it and above it is searched, where the titles
    // of the key rows stand.
    const int32_t lastCol = matrix.isValid() ? matrix.Left - 1 : grid.colCount() - 1;
    const int32_t lastRow = matrix.isValid() ? matrix.Top - 1 : grid.rowCount() - 1;
    const QString groupKey = words.translate(QStringLiteral("Gruppenschlüssel")).toUpper();
    int32_t candidate = -1;
    int32_t result = -1;
    for (int32_t c = 1; c <= lastCol && c < grid.colCount(); ++c) {
        QString text = QStringLiteral(" ");
        for (int32_t r = 1; r <= lastRow && r < grid.rowCount(); ++r) text += grid.cell(c, r) + u' ';
        text.remove(u'-');
        text.remove(u'.');
        // The weakest sign: the first such column is remembered and used only if nothing better
        // turns up. The signs below that return at once are taken as certain.
        if (candidate < 0 && (text.contains(QStringLiteral("Färbungen")) || text.contains(QStringLiteral("Verwender"))))
            candidate = c;
        // The sheet loader turns vertical tabs into blanks, so either separates the two parts.
        QString flat = text;
        flat.replace(QChar(11), u' ');
        if (flat.contains(QStringLiteral("Nummerierung")) && flat.contains(QStringLiteral("übergeordneter Schlüssel >")))
            return c;
        if (text.contains(QStringLiteral(" Abw Lieferadresse: ")) && text.contains(QStringLiteral(" A1 "))) return c;
        const QString up = text.toUpper();
        if (!groupKey.isEmpty() && up.contains(groupKey)) return c;
        // The search goes on after this match, so the last such column wins, the one nearest to
        // the matrix.
        if ((up.contains(QStringLiteral(" ANZ ")) || up.contains(QStringLiteral("ANZAHL")))
            && (up.contains(QStringLiteral("SCHLÜSSEL")) || up.contains(QStringLiteral("BEZEICHNUNG"))))
            result = c;
    }
    return result >= 0 ? result : candidate;
}

// ---------------------------------------------------------------------------------------------
// Recognition

void TPlanRecognition::reset() {
    // The field arrays start at 0, which is a real grid column, so the constructor needs this call
    // to mark them absent. Title positions, matrix and marks are not touched.
    AutoTitles.clear();
    FieldColumns.fill(-1);
    FieldRows.fill(-1);
}

// Several fields can share a column, as recognizePlan copies columns for missing ones; the lowest
// field index is returned then. Pass a real column, since -1 would match the first absent field.
int32_t TPlanRecognition::fieldIndexOfColumn(int32_t col) const {
    for (int32_t i = 0; i < kPlanColumnFieldCount; ++i)
        if (FieldColumns[static_cast<size_t>(i)] == col) return i;
    return -1;
}

int32_t TPlanRecognition::fieldIndexOfRow(int32_t row) const {
    for (int32_t i = 0; i < kPlanKeyRowFieldCount; ++i)
        if (FieldRows[static_cast<size_t>(i)] == row) return i;
    return -1;
}

TPlanRecognition recognizePlan(const TPlanGrid& grid, const TPlanVocabulary& words, const TIndiDefList& manual) {
    TPlanRecognition p;
    p.Marks = buildMarkMatrix(grid);
    p.Matrix = detectMatrixArea(p.Marks, grid.colCount(), grid.rowCount());

    p.TitleRow = manual.lastTitleRowOfColumnFields();
    if (p.TitleRow < 1)
        p.TitleRow = findTitleRow(grid, words, p.Matrix.isValid() ? p.Matrix.Left - 1 : grid.colCount() - 1);
    p.TitleColumn = manual.lastTitleColumnOfKeyRowFields();
    if (p.TitleColumn < 1) p.TitleColumn = findTitleColumn(grid, words, p.Matrix);
    p.FirstDataRow = manual.firstDataRowOfColumnFields();
    // Without any title row this is -1 + 1 = 0, which the check below treats as no data row. The
    // first matrix column comes out as 0 in the same way.
    if (p.FirstDataRow < 1) p.FirstDataRow = p.TitleRow + 1;
    p.FirstMatrixCol = manual.firstDataColumnOfKeyRowFields();
    if (p.FirstMatrixCol < 1) p.FirstMatrixCol = p.TitleColumn + 1;

    // Marks and Matrix are already filled in this result; only the fields and Recognized are left
    // at their start values.
    if (p.TitleRow < 1 && p.FirstDataRow < 1) return p;

    static constexpr std::pair<int, int> kColumnOrder[] = {
        {ppPosition, pcfPosition},           {ppCylinder, pcfCylinder},         {ppDoor, pcfDoor},
        {ppRoom, pcfRoom},                   {ppRoomNo, pcfRoomNo},             {ppSingleKey, pcfSingleKey},
        {ppKeyCount, pcfKeyCount},           {ppCylinderCount, pcfCylinderCount}, {ppCylinderType, pcfCylinderType},
        {ppClosing, pcfClosing},             {ppLengthA, pcfLengthA},           {ppLengthB, pcfLengthB},
        {ppSurface, pcfSurface},             {ppBuilding, pcfBuilding},         {ppFloor, pcfFloor},
        {ppKeyRemark, pcfKeyRemark},         {ppCylinderRemark, pcfCylinderRemark}, {ppDoorRemark, pcfDoorRemark},
    };
    auto& cols = p.FieldColumns;
    for (const auto& [phrase, field] : kColumnOrder)
        cols[static_cast<size_t>(field)] =
            findColumnByTitle(grid, manual, p.AutoTitles, field, p.TitleRow,
                              alternatives(manual, kPlanColumnField, field, words, phrase));

    // The substitutes come after all searches, so that they copy final values. Their order counts:
    // closing takes its column from the single key before the single key may take one from
    // elsewhere.
    if (cols[pcfClosing] < 0) cols[pcfClosing] = cols[pcfSingleKey];
    if (cols[pcfRoom] < 0) cols[pcfRoom] = cols[pcfDoor];
    // A key count needs a column that names the key. With the cylinder in column 2, the key count
    // in 5 and neither closing nor single key found, the single key gets column 2.
    if (cols[pcfKeyCount] > 0 && cols[pcfSingleKey] < 0) {
        cols[pcfSingleKey] = cols[pcfClosing];
        if (cols[pcfSingleKey] < 0) cols[pcfSingleKey] = cols[pcfCylinder];
        if (cols[pcfSingleKey] < 0) cols[pcfSingleKey] = cols[pcfDoor];
    }

    auto& rows = p.FieldRows;
    rows.fill(-1);
    const auto rowOf = [&](int field, const QStringList& alts) {
        return findRowByTitle(grid, manual, p.AutoTitles, field, p.TitleColumn, alts);
    };
    rows[pkfGroupKey] = rowOf(pkfGroupKey, alternatives(manual, kPlanKeyRowField, pkfGroupKey, words, ppGroupKey));
    // Second try with a fixed word, written in upper case because cellMatches compares upper-case
    // texts.
    if (rows[pkfGroupKey] < 0)
        rows[pkfGroupKey] = rowOf(pkfGroupKey, {QStringLiteral("FÄRBUNGEN")});
    rows[pkfKeyType] = rowOf(pkfKeyType, alternatives(manual, kPlanKeyRowField, pkfKeyType, words, ppKeyType));
    rows[pkfGroupKeyCount] =
        rowOf(pkfGroupKeyCount, alternatives(manual, kPlanKeyRowField, pkfGroupKeyCount, words, ppGroupKeyCount));
    rows[pkfGroup] = rowOf(pkfGroup, alternatives(manual, kPlanKeyRowField, pkfGroup, words, ppGroup));

    // A row titled as group stands in for the group key when other key rows show that the plan has
    // such a block.
    if (rows[pkfGroupKey] < 0 && (rows[pkfKeyType] >= 0 || rows[pkfGroupKeyCount] >= 0))
        rows[pkfGroupKey] = rows[pkfGroup];
    // A group row without a title is recognized by its content, directly below the group key row:
    // with the group key in row 6 and "A1", "A2" in row 7, the group row is 7.
    if (rows[pkfGroupKey] > 0 && rows[pkfGroup] <= 0
        && isGroupNumberRow(grid, p.FirstMatrixCol, grid.colCount() - 1, rows[pkfGroupKey] + 1))
        rows[pkfGroup] = rows[pkfGroupKey] + 1;
    // The numbering can begin in the title column itself; the matrix then starts one column
    // earlier. This needs the group row, so it comes after the substitution above.
    if (rows[pkfGroup] > 0 && p.FirstMatrixCol > 0
        && trimBlanksW(grid.cell(p.FirstMatrixCol - 1, rows[pkfGroup])) == QStringLiteral("A1"))
        --p.FirstMatrixCol;

    p.Recognized = true;
    return p;
}

} // namespace clavora
