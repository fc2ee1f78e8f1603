#pragma once
// Finding a locking plan in a sheet: the mark class of each cell, the locking matrix (the
// block of mark columns that ends at the rightmost one), the title row of the door rows, the
// title column of the key rows, and the grid column or row of every plan field. The user's
// range definitions win over everything found here.
//
// The sheet stands in a plain grid of cell texts: row 0 and column 0 are headers, sheet
// cell (c, r), counted from 1, is grid cell (c, r).
//
// The header words the recognition looks for come from "System/Languages/LockingPlan.lng"
// (language-file format; German and English), read by phrase id (alternatives separated by
// '|') and by source text (a German word translated into the current language).
#include "import/PlanRangeDefUnit.h"
#include "output/ExcelUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace clavora {

class TLngEnvironment;

// Grid of cell texts with header row and column. The cells stand in one packed sheet (a row
// holds only the cells up to its own last one; a cell beyond reads as ''), so that a sheet of a
// million rows or of a few far-apart cells costs little more than its texts.
class TPlanGrid {
public:
    TPlanGrid() = default;
    TPlanGrid(int32_t colCount, int32_t rowCount);
    // Sheet rows (each a list of cells from sheet column A) put below and right of the
    // headers; the headers hold column letters and row numbers.
    static TPlanGrid fromSheet(const std::vector<QStringList>& rows);
    // The same from a sheet as it was read, taken over as it is (no copy of it is made): each
    // cell that is not empty reads through cellText.
    static TPlanGrid fromSheet(TSheetRows&& rows, QString (*cellText)(const QString&));

    int32_t colCount() const { return m_cols; }
    int32_t rowCount() const { return m_rows; }
    QString cell(int32_t col, int32_t row) const;
    void setCell(int32_t col, int32_t row, const QString& text);
    // The rows from rowCount on are left out (the columns stay).
    void keepRows(int32_t rowCount) { m_rows = std::clamp(rowCount, 0, m_rows); }

private:
    int32_t m_cols = 0;
    int32_t m_rows = 0;
    bool m_numbered = false;                      // headers: column letters and row numbers
    TSheetRows m_body;                            // grid cell (c, r) at sheet cell (c - 1, r - 1)
    QString (*m_cellText)(const QString&) = nullptr; // how a cell of the read sheet reads
    std::map<std::pair<int32_t, int32_t>, QString> m_set; // headers and read cells set since
};

// Mark classes of a cell.
constexpr uint8_t kMarkEmpty = 0;
constexpr uint8_t kMarkPlain = 1;
constexpr uint8_t kMarkI = 'I';
constexpr uint8_t kMarkM = 'M';
constexpr uint8_t kMarkZ = 'Z';
constexpr uint8_t kMarkOther = 255;

// Text trimmed, vertical tabs as blanks, runs of blanks as one.
QString cleanPlanCell(const QString& text);
// The class of a text without leading blanks.
uint8_t classifyPlanMark(const QString& text);

// Phrase ids of the header vocabulary.
enum TPlanPhrase : int {
    ppPosition = 1,
    ppCylinder = 2,
    ppDoor = 3,
    ppRoom = 4,
    ppRoomNo = 5,
    ppSingleKey = 6,
    ppKeyCount = 7,
    ppCylinderCount = 8,
    ppCylinderType = 9,
    ppClosing = 10,
    ppLengthA = 11,
    ppLengthB = 12,
    ppSurface = 13,
    ppBuilding = 14,
    ppKeyRemark = 15,
    ppCylinderRemark = 16,
    ppDoorRemark = 17,
    ppFloor = 18,
    ppGroupKey = 19,
    ppKeyType = 20,
    ppGroupKeyCount = 21,
    ppGroup = 22,
};

// The header vocabulary in one language.
class TPlanVocabulary {
public:
    TPlanVocabulary();
    ~TPlanVocabulary();
    TPlanVocabulary(const TPlanVocabulary&) = delete;
    TPlanVocabulary& operator=(const TPlanVocabulary&) = delete;

    // "System/Languages/LockingPlan.lng" below the program folder.
    static QString filePath(const QString& programFolder);
    // Loads a vocabulary file; false (nothing loaded) when it cannot be read.
    bool load(const QString& path);
    // Language-file text held in memory.
    void loadText(const QString& text);
    bool isLoaded() const;
    // The language the words are given in (a primary language id, e.g. German 7, English 9).
    void setLanguage(uint8_t lang);

    // The phrase's alternatives, one per line ('|' becomes a line break), trimmed; '' when
    // nothing is loaded.
    QString words(int phraseId) const;
    // A German word in the current language (the word itself when the file lacks it).
    QString translate(const QString& german) const;

private:
    std::unique_ptr<TLngEnvironment> m_env;
    bool m_loaded = false;
};

// The analysis of one column of the mark matrix.
struct TMatrixColInfoRec {
    bool Found = false;
    int32_t Top = -1;
    int32_t FirstMark = -1;
    int32_t LastMark = -1;
    int32_t Bottom = -1;
    int32_t Length = 0;
};

// Column by column, one class per row (columns 0 and 1 stay 255).
using TMarkMatrix = std::vector<QByteArray>;

TMarkMatrix buildMarkMatrix(const TPlanGrid& grid);
TMatrixColInfoRec analyzeMarkColumn(const QByteArray& column);

struct TMatrixRect {
    int32_t Left = -1;
    int32_t Top = -1;
    int32_t Right = -1;
    int32_t Bottom = -1;
    bool isValid() const { return Left > 0; }
};
TMatrixRect detectMatrixArea(const TMarkMatrix& marks, int32_t colCount, int32_t rowCount);

// True when the row holds at least one group cell ("A" and a whole number of at least 1)
// between the columns and, besides, only empty cells and whole numbers of at least 1.
bool isGroupNumberRow(const TPlanGrid& grid, int32_t firstCol, int32_t lastCol, int32_t row);

// Everything the recognition finds; -1 means absent.
struct TPlanRecognition {
    std::array<int32_t, kPlanColumnFieldCount> FieldColumns{};
    std::array<int32_t, kPlanKeyRowFieldCount> FieldRows{};
    int32_t TitleRow = -1;
    int32_t TitleColumn = -1;
    int32_t FirstDataRow = -1;
    int32_t FirstMatrixCol = -1;
    TMatrixRect Matrix;
    TMarkMatrix Marks;
    TIndiDefList AutoTitles;
    bool Recognized = false;

    TPlanRecognition() { reset(); }
    // Empties the automatic titles and sets every field to absent.
    void reset();
    int32_t fieldIndexOfColumn(int32_t col) const;
    int32_t fieldIndexOfRow(int32_t row) const;
};

// The title row of the door rows; lastCol is the last column looked at (the column before
// the matrix, or the grid's last column).
int32_t findTitleRow(const TPlanGrid& grid, const TPlanVocabulary& words, int32_t lastCol);
// The title column of the key rows within the given matrix (none: the whole grid).
int32_t findTitleColumn(const TPlanGrid& grid, const TPlanVocabulary& words, const TMatrixRect& matrix);

// Runs the whole recognition (mark matrix, matrix area, titles, fields) on the grid with
// the user's definitions; Recognized is false when no row data can be located.
TPlanRecognition recognizePlan(const TPlanGrid& grid, const TPlanVocabulary& words, const TIndiDefList& manual);

} // namespace clavora
