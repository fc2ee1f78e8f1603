#include "import/PlanImportSessionUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "import/ImportRunUnit.h"
#include "output/ExcelUnit.h"
#include "platform/GlobalResets.h"

#include <QDir>
#include <algorithm>
#include <memory>

namespace clavora {

namespace {

std::unique_ptr<TPlanVocabulary> gVocabulary;
std::unique_ptr<TIndiDefList> gDefinitions;

const platform::GlobalResetRegistrar kReset("PlanImportSessionUnit", [] {
    gVocabulary.reset();
    gDefinitions.reset();
});

constexpr uint8_t kGerman = 7;

} // namespace

bool loadLockingPlanVocabulary() {
    if (!gVocabulary || !gVocabulary->isLoaded()) {
        auto fresh = std::make_unique<TPlanVocabulary>();
        const QString path = TPlanVocabulary::filePath(PgmSet().PgmFolder);
        if (!fresh->load(path)) {
            gVocabulary.reset();
            MsgFileNotFound(QDir::toNativeSeparators(path));
            return false;
        }
        gVocabulary = std::move(fresh);
    }
    gVocabulary->setLanguage(GetCurrentLanguage());
    return true;
}

const TPlanVocabulary& lockingPlanVocabulary() {
    if (!gVocabulary) gVocabulary = std::make_unique<TPlanVocabulary>();
    return *gVocabulary;
}

TIndiDefList& planDefinitions() {
    if (!gDefinitions) gDefinitions = std::make_unique<TIndiDefList>();
    return *gDefinitions;
}

bool planDefinitionsMade() {
    return gDefinitions != nullptr;
}

QString planDefinitionsFile(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("PlanImportSettings.pis"));
}

TPlanDefLoadResult loadPlanDefinitionsFrom(const QString& file) {
    TIndiDefList& defs = planDefinitions();
    // The paths as a load keeps them when the file names none.
    TIndiDefList loaded;
    loaded.LastSheetFile = defs.LastSheetFile;
    loaded.LastDefFile = defs.LastDefFile;
    TPlanDefLoadResult result = loaded.loadFromFile(file);
    if (!result.ok) return result;
    loaded.LastDefFile = file;
    defs = std::move(loaded);
    return result;
}

namespace {

// Whether any cell of the rows holds more than blanks.
bool anyCellText(const TSheetRows& rows) {
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows.width(r); ++c)
            if (!rows.text(static_cast<int32_t>(c), static_cast<int32_t>(r)).trimmed().isEmpty()) return true;
    return false;
}

// The sheet's rows become the grid's, each cell cleaned where it is read.
QString planCellText(const QString& c) {
    return u' ' + trimRightW(cleanCellText(c, u' '));
}
} // namespace

TPlanGrid planGridFromSheet(TSheetRows&& rows) {
    return TPlanGrid::fromSheet(std::move(rows), planCellText);
}

TPlanGrid planGridFromSheet(const QList<QStringList>& rows) {
    return planGridFromSheet(TSheetRows(rows));
}

namespace {

// The data cells (from column 1 and row 1) as sheet rows.
std::vector<QStringList> sheetRows(const TPlanGrid& grid) {
    std::vector<QStringList> rows;
    for (int32_t r = 1; r < grid.rowCount(); ++r) {
        QStringList line;
        for (int32_t c = 1; c < grid.colCount(); ++c) line << grid.cell(c, r);
        rows.push_back(line);
    }
    return rows;
}

} // namespace

TPlanSplitResult tiltPlanGrid(const TPlanGrid& grid, int32_t col, int32_t row) {
    col = std::max(col, 1);
    row = std::max(row, 1);
    // (c, r) -> (col + (r - row), row + (c - col)); size the result to hold every kept cell.
    int32_t cols = 1, rows = 1;
    for (int32_t r = 1; r < grid.rowCount(); ++r)
        for (int32_t c = 1; c < grid.colCount(); ++c) {
            const int32_t nc = col + (r - row), nr = row + (c - col);
            if (nc < 1 || nr < 1) continue;
            cols = std::max(cols, nc + 1);
            rows = std::max(rows, nr + 1);
        }
    // A tilt far off the diagonal of a large sheet makes a grid of billions of cells: it is
    // refused before anything is made, with the same cell limit the sheets are read with.
    if (static_cast<int64_t>(cols - 1) * static_cast<int64_t>(rows - 1) > kMaxSheetCells)
        return {grid, ImportPlanUnit::GetText(34).arg(grid.cell(col, 0) + grid.cell(0, row),
                                                      QString::number(kMaxSheetCells))};
    std::vector<QStringList> out(static_cast<size_t>(rows - 1), QStringList(cols - 1, QString()));
    for (int32_t r = 1; r < grid.rowCount(); ++r)
        for (int32_t c = 1; c < grid.colCount(); ++c) {
            const int32_t nc = col + (r - row), nr = row + (c - col);
            if (nc < 1 || nr < 1) continue;
            out[static_cast<size_t>(nr - 1)][nc - 1] = grid.cell(c, r);
        }
    return {TPlanGrid::fromSheet(out), {}};
}

TPlanSplitResult splitPlanEnumerations(const TPlanGrid& grid, int32_t col) {
    if (col < 1 || col >= grid.colCount()) return {grid, {}};
    const std::vector<QStringList> rows = sheetRows(grid);
    const int64_t width = std::max<int64_t>(grid.colCount() - 1, 1);
    const int64_t maxRows = std::min<int64_t>(kMaxPlanSplitRows, kMaxSheetCells / width);
    // The entries of one cell as ranges [a, b] (a single entry's text in `text` with a > b).
    struct TPiece {
        QString text;
        int64_t a = 1;
        int64_t b = 0;
        int64_t count() const { return a <= b ? b - a + 1 : 1; }
    };
    std::vector<QStringList> out;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringList& line = rows[r];
        QString text = line.value(col - 1).trimmed();
        if (text.startsWith(QStringLiteral("ES "))) text = text.mid(3);
        std::vector<TPiece> pieces;
        int64_t entries = 0;
        if (text.contains(u',') || text.contains(u'-')) {
            for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
                const QString p = part.trimmed();
                const QStringList ends = p.split(u'-');
                bool okA = false, okB = false;
                const int a = ends.size() == 2 ? ends[0].trimmed().toInt(&okA) : 0;
                const int b = ends.size() == 2 ? ends[1].trimmed().toInt(&okB) : 0;
                // A range of whole numbers (so that a typing error cannot make millions of rows).
                if (okA && okB && a <= b && int64_t(b) - a < kMaxPlanRangeEntries)
                    pieces.push_back({QString(), a, b});
                else if (!p.isEmpty())
                    pieces.push_back({p});
                else
                    continue;
                entries += pieces.back().count();
            }
        }
        if (entries < 2) {
            out.push_back(line);
            continue;
        }
        // Many cells within the range limit can still make an endless sheet: the whole split is
        // refused at the cell that passes the limit, so that no half-split grid is left.
        const auto rowsAfter = static_cast<int64_t>(out.size()) + entries + static_cast<int64_t>(rows.size() - r - 1);
        if (rowsAfter > maxRows) {
            const int32_t gridRow = static_cast<int32_t>(r) + 1;
            return {grid, ImportPlanUnit::GetText(33).arg(grid.cell(col, 0) + grid.cell(0, gridRow),
                                                         QString::number(maxRows))};
        }
        for (const TPiece& piece : pieces)
            for (int64_t n = piece.a; n <= std::max(piece.a, piece.b); ++n) {
                QStringList copy = line;
                copy[col - 1] = u' ' + (piece.a <= piece.b ? QString::number(n) : piece.text);
                out.push_back(std::move(copy));
            }
    }
    return {TPlanGrid::fromSheet(out), {}};
}

bool TPlanImportSession::loadSheet(const QString& fileName) {
    loadRefusal.clear();
    // An empty file is told as such; nothing of the window changes.
    if (isEmptyImportFile(fileName)) {
        loadRefusal = emptyImportFileText(fileName);
        return false;
    }
    // The recognition goes over the grid's whole rectangle: one far cell would make it billions
    // of cells long. The reader stops where the rectangle passes the limit (CSV and .xlsx).
    TSheetReadResult read = readSpreadsheetFile(fileName, kMaxSheetCells);
    if (!read.ok && !read.overRectangle) return false;
    const int64_t cols = read.overRectangle ? read.rectangleCols : int64_t(read.sheet.lastCol()) + 1;
    const int64_t rows = read.overRectangle ? read.rectangleRows : read.sheet.rows.size();
    if (cols * rows > kMaxSheetCells) {
        QString letters;
        for (int64_t n = cols; n > 0; n = (n - 1) / 26) letters.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
        loadRefusal =
            ImportPlanUnit::GetText(35).arg(letters + QString::number(rows), QString::number(kMaxSheetCells));
        return false;
    }
    // A sheet without a cell of text is told as an empty file is, and is no load: the sheet
    // loaded last stays the one the window offers next time.
    if (!read.overRectangle && !anyCellText(read.sheet.rows)) {
        loadRefusal = ImportPlanUnit::GetText(36).arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // The packed sheet becomes the grid as it is: no list of texts per row is made.
    grid = planGridFromSheet(std::move(read.sheet.rows));
    plan = TPlanRecognition();
    importReady = false;
    return true;
}

bool TPlanImportSession::recognize(const TPlanVocabulary& words, const TIndiDefList& definitions) {
    plan = recognizePlan(grid, words, definitions);
    importReady = plan.Recognized;
    if (plan.Recognized && plan.FirstDataRow > 0) {
        const int32_t positionCol = plan.FieldColumns[pcfPosition];
        int32_t last = -1;
        for (int32_t r = grid.rowCount() - 1; r > plan.FirstDataRow && last < 0; --r)
            for (int32_t c = 1; c < grid.colCount(); ++c)
                if (c != positionCol && !grid.cell(c, r).trimmed().isEmpty()) {
                    last = r;
                    break;
                }
        if (last > 0 && last < grid.rowCount() - 1) {
            // The rows below are left out where they stand: no copy of the sheet is made.
            grid.keepRows(last + 1);
            for (QByteArray& column : plan.Marks) column.truncate(last + 1);
        }
    }
    if (plan.FirstMatrixCol > 0 && plan.FirstDataRow > 0)
        plan.Matrix = {plan.FirstMatrixCol, plan.FirstDataRow, grid.colCount() - 1, grid.rowCount() - 1};
    return plan.Recognized;
}

QString TPlanImportSession::tilt(int32_t col, int32_t row) {
    TPlanSplitResult tilted = tiltPlanGrid(grid, col, row);
    if (!tilted.refusal.isEmpty()) return tilted.refusal;
    grid = std::move(tilted.grid);
    plan = TPlanRecognition();
    plan.Marks = buildMarkMatrix(grid);
    plan.Matrix = detectMatrixArea(plan.Marks, grid.colCount(), grid.rowCount());
    // The fields are absent now: the import must wait for the next recognition.
    importReady = false;
    return {};
}

QString TPlanImportSession::splitEnumerations(int32_t col) {
    TPlanSplitResult split = splitPlanEnumerations(grid, col);
    if (!split.refusal.isEmpty()) return split.refusal;
    const bool matrixToTheEnd = plan.Matrix.isValid() && plan.Matrix.Bottom == grid.rowCount() - 1;
    grid = std::move(split.grid);
    // The import reads the marks the plan holds: they follow the rows the split made.
    plan.Marks = buildMarkMatrix(grid);
    if (matrixToTheEnd) plan.Matrix.Bottom = grid.rowCount() - 1;
    return {};
}

void TPlanImportSession::clear() {
    grid = TPlanGrid();
    plan = TPlanRecognition();
    importReady = false;
}

QString TPlanImportSession::fieldCaption(uint8_t kind, int index) {
    // "Zylinder" and "Gebäude" are the entity words of their classes.
    if (kind == kPlanColumnField && index == pcfCylinder) return classWord(rcCylinder, false).Text;
    if (kind == kPlanColumnField && index == pcfBuilding) return classWord(rcBuilding, false).Text;
    QString source = planFieldSourceCaption(kind, index);
    QString suffix;
    if (kind == kPlanColumnField && (index == pcfLengthA || index == pcfLengthB)) {
        suffix = source.right(2);
        source.chop(2);
    }
    return TranslateText(source, kGerman).Text + suffix;
}

QString TPlanImportSession::describeCellRole(int32_t col, int32_t row, const TIndiDefList& definitions) const {
    QString text = definitions.describeDefinitionsAt(
        col, row, TranslateText(QStringLiteral("manuelle Definition: Daten"), kGerman).Text,
        TranslateText(QStringLiteral("manuelle Definition: \u00DCberschrift"), kGerman).Text);
    if (row >= plan.FirstDataRow && plan.FirstDataRow > 0)
        for (int i = 0; i < kPlanColumnFieldCount; ++i)
            if (plan.FieldColumns[static_cast<size_t>(i)] == col && col > 0)
                text += QStringLiteral("= ") + fieldCaption(kPlanColumnField, i) + u'\r';
    if (col >= plan.FirstMatrixCol && plan.FirstMatrixCol > 0)
        for (int i = 0; i < kPlanKeyRowFieldCount; ++i)
            if (plan.FieldRows[static_cast<size_t>(i)] == row && row > 0)
                text += QStringLiteral("= ") + fieldCaption(kPlanKeyRowField, i) + u'\r';
    const TMatrixRect& m = plan.Matrix;
    if (m.isValid() && col >= m.Left && col <= m.Right && row >= m.Top && row <= m.Bottom)
        text += QStringLiteral("= Matrix\r");
    text.chop(1);
    return text;
}

TPlanImportSession::TCellRole TPlanImportSession::cellRole(int32_t col, int32_t row,
                                                           const TIndiDefList& definitions) const {
    TCellRole role = crNone;
    for (const TIndiDefRec& r : plan.AutoTitles.Records)
        if ((r.DataCol == col && r.DataRow == row) || (r.TitleCol == col && r.TitleRow == row)) role = crAutoTitle;
    if (plan.FirstDataRow > 0 && row >= plan.FirstDataRow && col > 0 && plan.fieldIndexOfColumn(col) >= 0)
        role = crData;
    if (plan.FirstMatrixCol > 0 && col >= plan.FirstMatrixCol && row > 0 && plan.fieldIndexOfRow(row) >= 0)
        role = crData;
    const TMatrixRect& m = plan.Matrix;
    if (m.isValid() && col >= m.Left && col <= m.Right && row >= m.Top && row <= m.Bottom) role = crMatrix;
    if (const uint8_t kind = definitions.definitionKindAt(col, row); kind != 0)
        role = kind == kPlanColumnField ? crManualColumn : crManualRow;
    return role;
}

} // namespace clavora
