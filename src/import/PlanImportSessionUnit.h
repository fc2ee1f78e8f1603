#pragma once
// What the locking-plan import window holds, without widgets: the sheet in its grid, the
// recognition over it, the user's range definitions (one list for the program run, kept in
// "PlanImportSettings.pis" of the data folder) and the header vocabulary; loading a sheet,
// recognising it again, tilting the grid and splitting cell enumerations into rows.
#include "import/PlanImportRunUnit.h"
#include "import/PlanRecognitionUnit.h"

#include <QString>

namespace clavora {

// The program run's vocabulary, loaded on first use from the program folder and set to the
// current language on every call; false (nothing loaded, the next call tries again) when the
// file cannot be read.
bool loadLockingPlanVocabulary();
const TPlanVocabulary& lockingPlanVocabulary();

// The program run's range definitions; made on first use.
TIndiDefList& planDefinitions();
bool planDefinitionsMade();
// "PlanImportSettings.pis" in the data folder.
QString planDefinitionsFile(const QString& dataFolder);
// Loads a definition file the user chose into planDefinitions(), which becomes the last
// definition file. The file is read into a list of its own first: a file that cannot be read or
// is no definition file leaves planDefinitions() as it was (definitions and paths), so that a
// wrong choice cannot empty the definitions stored in the data folder on closing.
TPlanDefLoadResult loadPlanDefinitionsFrom(const QString& file);

// The sheet's rows as the grid shows them: every text cleaned of control characters, given one
// leading blank and stripped of trailing blanks.
TPlanGrid planGridFromSheet(const QList<QStringList>& rows);
TPlanGrid planGridFromSheet(TSheetRows&& rows); // the packed rows taken over, not copied

// A changed grid, or the grid as it was and why the change was refused.
struct TPlanSplitResult {
    TPlanGrid grid;  // the changed grid; when refused, the grid as it was
    QString refusal; // '' when changed
};

// Mirrors the grid on the diagonal through (col, row) (sheet cells counted from 1): cell
// (col + d, row + e) goes to (col + e, row + d); rows and columns are added as needed, cells
// that would fall before column 1 or row 1 are dropped. The headers are made again.
// A tilt whose result would hold more than kMaxSheetCells cells is refused (the grid as it was
// and the reason, naming the cell and the limit).
TPlanSplitResult tiltPlanGrid(const TPlanGrid& grid, int32_t col, int32_t row);
// Every cell of the column holding a comma list (a leading "ES " dropped; ranges "a-b" of whole
// numbers expanded) becomes one row per entry, the other cells copied. A range of more than
// kMaxPlanRangeEntries numbers stays as it is written; a split that would leave more than
// kMaxPlanSplitRows rows (fewer in a wide sheet, so that it holds at most kMaxSheetCells cells)
// is refused as a whole, naming the cell where the limit was passed.
constexpr int32_t kMaxPlanRangeEntries = 10000;
constexpr int32_t kMaxPlanSplitRows = 100000;
TPlanSplitResult splitPlanEnumerations(const TPlanGrid& grid, int32_t col);

class TPlanImportSession {
public:
    TPlanGrid grid;
    TPlanRecognition plan;
    // The Import button may be pressed (a recognition found row data; a tilt keeps the state
    // only until the next change and never enables it).
    bool importReady = false;

    // Reads a spreadsheet file into the grid; false (the grid as it was) when it cannot be read,
    // or when its rectangle (the widest row by all rows) would hold more than kMaxSheetCells
    // cells: loadRefusal then says so, naming the farthest cell ('' for an unreadable file).
    bool loadSheet(const QString& fileName);
    QString loadRefusal;
    // Reset, mark matrix, matrix area, recognition with the definitions, trailing rows whose
    // only content is a position cut off, and the matrix from the results. The result of the
    // recognition.
    bool recognize(const TPlanVocabulary& words, const TIndiDefList& definitions);
    // The grid tilted at the cell; every field becomes absent and the import cannot start
    // until the plan is recognised again.
    // '' when done, else why the grid stays as it was (the tilt would make too many cells).
    [[nodiscard]] QString tilt(int32_t col, int32_t row);
    // The split of the column (see splitPlanEnumerations), the marks classed again for the new
    // rows; '' when done, else why the grid stays as it was.
    [[nodiscard]] QString splitEnumerations(int32_t col);
    void clear();

    // A cell's role as the hover hint shows it: the definitions on it, the fields whose column
    // or row it lies in, "= Matrix"; lines separated by CR.
    QString describeCellRole(int32_t col, int32_t row, const TIndiDefList& definitions) const;
    // The captions of the plan fields in the current language.
    static QString fieldCaption(uint8_t kind, int index);
    // Cell colour roles for the grid's painting (0 none).
    enum TCellRole { crNone, crAutoTitle, crData, crMatrix, crManualColumn, crManualRow };
    TCellRole cellRole(int32_t col, int32_t row, const TIndiDefList& definitions) const;
};

} // namespace clavora
