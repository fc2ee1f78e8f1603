#pragma once
// Common column widths and row heights of a table of the draw tree. The n-th cell of every
// row belongs to column n (no spanning). Every column starts at its widest need; when the first
// row does not fit the available width, the widest columns are narrowed first, down to a
// common cap and never below their minimum, so that short columns keep their lines whole; a
// table with a CSS width widens its columns evenly to that width.
// After wrapping, the cells of a row get the height of the row's tallest cell.
#include "output/DOMUnit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TDomTable;

class TDomTableTR {
public:
    TDomTableTR(TDomTable* owner, TBlockElement* rowBlock) : Owner(owner), RowBlock(rowBlock) {}
    void build();
    // The sum of the cells' fixed outer widths (0 as soon as one has none); fixes the row's width.
    int32_t sumCellWidths();
    // The row's outer height.
    int32_t equalizeHeights();

    TDomTable* Owner = nullptr;
    TBlockElement* RowBlock = nullptr;
    std::vector<TBlockElement*> Cells; // not owned
};

class TDomTableColumn {
public:
    void setWidth(int32_t width);

    int32_t Index = 0;
    int32_t MinWidth = 0; // outer widths of cells
    int32_t MaxWidth = 0;
    int32_t CurrentWidth = -1;         // -1: not given yet
    std::vector<TBlockElement*> Cells; // not owned
};

class TDomTableColumns {
public:
    void build(TDomTable& table);
    void setColumnWidth(int index, int32_t width);
    int count() const { return static_cast<int>(Columns.size()); }

    std::vector<std::unique_ptr<TDomTableColumn>> Columns;
};

class TDomTable {
public:
    void build(TBlockElement* tableBlock);
    void distributeWidth(int32_t available);
    void shrinkColumns(int32_t target);
    void growColumns(int32_t target);
    void equalizeRowHeights();

    TBlockElement* TableBlock = nullptr; // not owned
    std::vector<std::unique_ptr<TDomTableTR>> Rows;
    TDomTableColumns Columns;

private:
    // Table's width from the first row; every row's width fixed.
    void fixRowWidths(int32_t firstRowTotal);
};

// The narrowing of shrinkColumns in closed form: the largest cap such that the columns of the
// first row, each at its maximum cut to the cap but not below its minimum, sum to target or
// less; 0 when even their minimums do not fit, the widest maximum when all fit whole.
// firstRow lists the column indexes of the first row's cells.
int32_t columnCap(const std::vector<int32_t>& minWidths, const std::vector<int32_t>& maxWidths,
                  const std::vector<int32_t>& firstRow, int32_t target);

} // namespace clavora
