#pragma once
// The locking plan of one key system as a matrix, without widgets: one row per door or
// cylinder, one column per key, a mark where the key locks the row, and information columns
// (position, door, room, cylinder data, single key) left of the matrix. The plan view
// (PlanUnit.h) shows it and keeps the user's choices.
//
// Grid layout with n shown information columns: columns 0..n-1 the information columns,
// column n the label column, one column per key from n+1. Row 0 holds each key's count, row 1
// its name (both shown upright), row 2 the captions of the information columns, rows from 3
// one per plan row. A key column carries its key as the value of its row-0 cell.
#include "shell/ContactUnit.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace clavora {

namespace PlanUnit {
// The unit's texts 1..13 (translated).
QString GetText(int number);
} // namespace PlanUnit

// The information columns in their fixed order.
enum TPlanColumn : int {
    pcPosition,
    pcDoor,
    pcRoomNumber,
    pcRoom,
    pcCylinder,
    pcLocking,
    pcCylinderCount,
    pcType,
    pcColour,
    pcLength,
    pcSingleKey,
    pcKeyCount,
    kPlanColumnCount
};

enum class TPlanSort { Position, Door, RoomNumber };

// The program-wide choice of columns and sort order.
struct TPlanViewSettings {
    std::array<bool, kPlanColumnCount> shown{};
    TPlanSort sort = TPlanSort::Position;
    bool operator==(const TPlanViewSettings&) const = default;
    // Position, cylinder and single key ("ACI").
    static TPlanViewSettings defaults();
    // A hidden single-key column hides the key count; with no column shown the cylinder is.
    TPlanViewSettings effective() const;
};

// The column code: one letter per shown column in the order A..J, L, M, then "K" when sorted by
// door.
QByteArray planViewCode(const TPlanViewSettings& settings);
// The settings of a stored code: only the part before the first ";" counts; a column is shown
// when its letter occurs, sorted by door when "K" occurs, else by position.
TPlanViewSettings applyPlanViewCode(const QByteArray& stored);
// The code letter of a column.
char planColumnLetter(TPlanColumn column);

// One plan row.
struct TPlanRowRec {
    int64_t Cylinder = 0;
    int64_t Door = 0;
    uint8_t FromDoor = 0; // 1: made from a door; 0: a cylinder without such a door row
    bool operator==(const TPlanRowRec&) const = default;
};

// What is shown: the key system (below 1: nothing), a building (0: all) and the two options.
struct TPlanQuery {
    int64_t keySystem = 0;
    int64_t building = 0;
    bool singleKeys = false;
    bool unusedKeys = true;
};

// The door, cylinder and key the go-to commands open (0: none).
struct TPlanTargets {
    int64_t door = 0;
    int64_t cylinder = 0;
    int64_t key = 0;
    bool operator==(const TPlanTargets&) const = default;
};

constexpr int kPlanHeaderRows = 3;

class TPlanMatrix {
public:
    TPlanMatrix();

    TStringGridModel grid;
    // rows[i] is grid row 3 + i.
    std::vector<TPlanRowRec> rows;
    // The grid column of each information column; -1 when hidden.
    std::array<int, kPlanColumnCount> columnOf{};
    int infoColumns = 0;
    // Nothing to show for the key system ("keine Zuordnungen ...").
    bool noResults = false;

    int labelColumn() const { return infoColumns; }
    int firstKeyColumn() const { return infoColumns + 1; }
    bool isKeyColumn(int col) const { return col > infoColumns && col < grid.colCount(); }
    bool isPlanRow(int row) const { return row >= kPlanHeaderRows && row - kPlanHeaderRows < static_cast<int>(rows.size()); }
    // The key of a key column, else 0.
    int64_t keyOfColumn(int col) const;
    // The record of a plan row, else none.
    const TPlanRowRec* rowRec(int row) const;
    // The column of the key, the first row with the cylinder; -1 when absent.
    int columnOfKey(int64_t key) const;
    int rowOfCylinder(int64_t cylinder) const;
    // What the current cell opens: its column's key, its row's door and cylinder.
    TPlanTargets targetsAt(int col, int row) const;
};

// The plan of the key system as the settings and the query say; the current cell is the
// column of previous.key (else the first key column) and the row of previous.cylinder (rows
// made from a cylinder) or previous.door (rows made from a door), else the first plan row.
// pump (when given) runs once before the database is reloaded.
TPlanMatrix buildPlanMatrix(const TPlanViewSettings& settings, const TPlanQuery& query,
                            const TPlanTargets& previous = {}, const std::function<void()>& pump = {});
// Key columns without any mark go; the others move left in their order.
void compactKeyColumns(TPlanMatrix& matrix);

// The first cell (row by row from row 3, key columns) holding "I"; none when there is none.
struct TPlanCell {
    int col = -1;
    int row = -1;
    bool operator==(const TPlanCell&) const = default;
};
std::optional<TPlanCell> findCoLocking(const TPlanMatrix& matrix);
// The first plan row whose cylinder is marked "Z" in "k605"; -1 when none.
int findCentralCylinderRow(const TPlanMatrix& matrix);

// Column widths and row heights in pixels.
struct TPlanSizes {
    std::vector<int> colWidths;
    std::vector<int> rowHeights;
};
struct TPlanSizeRules {
    std::function<int(const QString&)> measure; // text width in the window's font
    std::function<int(int)> zoomX = [](int v) { return v; };
    std::function<int(int)> zoomY = [](int v) { return v; };
    int defaultColWidth = 24;
    int defaultRowHeight = 24;
};
// Information columns: the widest text from row 2 down, at most zoomX(300), plus zoomX(18);
// label and key columns the zoomed default width; rows 0 and 1 the widest upright text of the
// label and key columns, at most zoomX(200), plus zoomY(18); other rows the default height.
TPlanSizes autoSizePlanGrid(const TPlanMatrix& matrix, const TPlanSizeRules& rules);

} // namespace clavora
