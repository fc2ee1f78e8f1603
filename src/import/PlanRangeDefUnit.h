#pragma once
// The plan fields of the locking-plan import and the user's range definitions: "this cell is
// the title of field X" or "this cell is the first data cell of field X". The same record
// type carries the title cells the recognition found by itself, so that both kinds can be
// shown. Definitions survive between runs in a ".pis" text file (Windows-1252, CR LF):
//
//   <0x01>
//   A <TAB> LPIS
//   P <TAB> path of the last definition file      (only when set)
//   E <TAB> path of the last spreadsheet           (only when set)
//   C <TAB> kind <TAB> index <TAB> title <TAB> dataCol <TAB> dataRow <TAB> titleCol <TAB> titleRow
//
// Titles are written in plain ASCII: every UTF-16 unit below 32 or above 127 becomes "&#n;".
// Coordinates are those of the import grid (column 0 and row 0 hold the headers).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace clavora {

// Kind 1: column fields (values in a column below the title, one door per data row).
// Kind 2: key-row fields (values in a row beside the title, one group key per matrix column).
constexpr uint8_t kPlanColumnField = 1;
constexpr uint8_t kPlanKeyRowField = 2;
constexpr int kPlanColumnFieldCount = 18;
constexpr int kPlanKeyRowFieldCount = 4;

enum TPlanColumnField : int {
    pcfPosition = 0,
    pcfClosing = 1,      // "Schließung"
    pcfDoor = 2,
    pcfRoom = 3,
    pcfRoomNo = 4,
    pcfSingleKey = 5,
    pcfKeyCount = 6,
    pcfCylinder = 7,
    pcfCylinderCount = 8,
    pcfCylinderType = 9,
    pcfLengthA = 10,
    pcfLengthB = 11,
    pcfSurface = 12,
    pcfBuilding = 13,
    pcfFloor = 14,
    pcfKeyRemark = 15,
    pcfCylinderRemark = 16,
    pcfDoorRemark = 17,
};

enum TPlanKeyRowField : int {
    pkfGroupKey = 0,
    pkfKeyType = 1,
    pkfGroupKeyCount = 2,
    pkfGroup = 3,
};

// The German source caption of a field ('' for a kind or index that names none).
QString planFieldSourceCaption(uint8_t kind, int index);

struct TIndiDefRec {
    uint8_t Kind = 0;
    int32_t Index = 0;
    QString TitleText;
    int32_t DataCol = -1;
    int32_t DataRow = -1;
    int32_t TitleCol = -1;
    int32_t TitleRow = -1;
    bool operator==(const TIndiDefRec&) const = default;
};

// Why a definition file was not taken ('' when it was).
struct TPlanDefLoadResult {
    bool ok = false;
    QString error;
};

class TIndiDefList {
public:
    std::vector<TIndiDefRec> Records;
    QString LastDefFile;
    QString LastSheetFile;

    // Queries; -1 / '' when nothing fits.
    int32_t dataColumnOf(uint8_t kind, int32_t index) const;
    int32_t dataRowOf(uint8_t kind, int32_t index) const;
    QString titleTextOf(uint8_t kind, int32_t index) const;
    int32_t firstDataRowOfColumnFields() const;
    int32_t firstDataColumnOfKeyRowFields() const;
    int32_t lastTitleRowOfColumnFields() const;
    int32_t lastTitleColumnOfKeyRowFields() const;
    // Kind of the first record whose data or title cell is (col, row); 0 when none.
    uint8_t definitionKindAt(int32_t col, int32_t row) const;
    // "manuelle Definition: Daten" / "...: Überschrift" (translated by the caller's table),
    // each followed by CR, for every record on that cell.
    QString describeDefinitionsAt(int32_t col, int32_t row, const QString& dataText,
                                  const QString& titleText) const;

    void addAutoTitle(uint8_t kind, int32_t col, int32_t row);
    void clear() { Records.clear(); }

    // Editing one cell as the range-definition dialog does. removeDefinitionsAtCell frees the
    // cell of data and title positions and drops records left with neither title nor data.
    void removeDefinitionsAtCell(int32_t col, int32_t row);
    // The cell's text (trimmed) becomes the field's title at that cell; an empty text adds
    // nothing. Both first remove what lay on the cell; a field keeps one record.
    void defineTitleAtCell(uint8_t kind, int32_t index, int32_t col, int32_t row, const QString& cellText);
    void defineDataAtCell(uint8_t kind, int32_t index, int32_t col, int32_t row);

    // The file's lines (without line ends) and the text they are parsed from.
    QStringList toLines() const;
    TPlanDefLoadResult parseLines(const QStringList& lines);

    // A file that cannot be read, is larger than kMaxPlanDefFileBytes or is UTF-16 cut off within
    // a character or holding a surrogate half alone leaves the list as it was; one that lacks
    // the "LPIS" tag or holds a path with a control character leaves no records (paths read
    // from it stay). Both report why.
    static constexpr int64_t kMaxPlanDefFileBytes = 1024 * 1024;
    TPlanDefLoadResult loadFromFile(const QString& path);
    // Replaces the file in one step; false when it could not be written (the old file stays).
    bool saveToFile(const QString& path) const;
    // "Save as": the file is written without a last definition file of its own and becomes the
    // last definition file once it was written; after a failed save no file is named.
    bool saveAsDefinitionFile(const QString& path);

private:
    TIndiDefRec* recordOf(uint8_t kind, int32_t index);
};

// Title text as stored in a .pis line, and back.
QString encodePlanDefTitle(const QString& title);
QString decodePlanDefTitle(const QString& stored);

} // namespace clavora
