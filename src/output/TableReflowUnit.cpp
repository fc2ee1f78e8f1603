#include "output/TableReflowUnit.h"

#include <algorithm>

namespace clavora {

namespace {
constexpr int32_t kTagTr = 19, kTagTd = 20, kTagTh = 21;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TDomTableTR::build() {
    Cells.clear();
    const TElementsOfBlock* elements = RowBlock ? RowBlock->elements() : nullptr;
    if (!elements || !elements->Lines) return;
    for (int i = 0; i < elements->Lines->count(); ++i) {
        TBlockElement* b = elements->Lines->blockAt(i);
        if (b && (b->tagId() == kTagTd || b->tagId() == kTagTh)) Cells.push_back(b);
    }
}

int32_t TDomTableTR::sumCellWidths() {
    int32_t total = 0;
    for (TBlockElement* cell : Cells) {
        int32_t w = 0;
        if (!getFixedOuterWidth(cell->Rule, w)) return 0;
        total += w;
    }
    if (RowBlock) setFixedOuterWidth(RowBlock->Rule, total);
    return total;
}

int32_t TDomTableTR::equalizeHeights() {
    int32_t m = 0;
    for (const TBlockElement* cell : Cells) m = std::max(m, cell->OuterHeight);
    for (TBlockElement* cell : Cells) cell->setOuterHeight(m);
    if (!RowBlock) return m;
    RowBlock->setContentHeight(m);
    return RowBlock->OuterHeight;
}

// ---------------------------------------------------------------------------------------------
// Columns

void TDomTableColumn::setWidth(int32_t width) {
    CurrentWidth = width;
    for (TBlockElement* cell : Cells) {
        setFixedOuterWidth(cell->Rule, width);
        cell->ContentWidth = resolveWidth(cell->Rule, 1);
        cell->OuterWidth = outerWidth(cell->Rule, 1);
    }
}

void TDomTableColumns::build(TDomTable& table) {
    Columns.clear();
    for (size_t c = 0;; ++c) {
        auto column = std::make_unique<TDomTableColumn>();
        column->Index = static_cast<int32_t>(c);
        for (const auto& row : table.Rows) {
            if (c >= row->Cells.size()) continue;
            TBlockElement* cell = row->Cells[c];
            cell->Rule.Fixed.IsSet = false;
            column->MinWidth =
                std::max(column->MinWidth, cell->Rule.MinContent.Width + cell->Rule.MinContent.Extra);
            column->MaxWidth = std::max(column->MaxWidth, outerWidth(cell->Rule, 1));
            column->Cells.push_back(cell);
        }
        if (column->Cells.empty()) break;
        Columns.push_back(std::move(column));
    }
}

void TDomTableColumns::setColumnWidth(int index, int32_t width) {
    if (index >= 0 && index < count()) Columns[static_cast<size_t>(index)]->setWidth(width);
}

// ---------------------------------------------------------------------------------------------
// Table

void TDomTable::build(TBlockElement* tableBlock) {
    TableBlock = tableBlock;
    Rows.clear();
    const TElementsOfBlock* elements = tableBlock ? tableBlock->elements() : nullptr;
    if (elements && elements->Lines) {
        // A tbody or thead tag is no block: its rows count as direct rows.
        for (int i = 0; i < elements->Lines->count(); ++i) {
            TBlockElement* b = elements->Lines->blockAt(i);
            if (!b || b->tagId() != kTagTr) continue;
            Rows.push_back(std::make_unique<TDomTableTR>(this, b));
            Rows.back()->build();
        }
    }
    Columns.build(*this);
    for (size_t r = 0; r < Rows.size(); ++r) {
        const std::vector<TBlockElement*>& cells = Rows[r]->Cells;
        const std::vector<TBlockElement*>* next = r + 1 < Rows.size() ? &Rows[r + 1]->Cells : nullptr;
        for (size_t c = 0; c < cells.size(); ++c)
            cells[c]->setTableNeighbours(c + 1 < cells.size() ? cells[c + 1] : nullptr,
                                         next && c < next->size() ? (*next)[c] : nullptr);
    }
}

void TDomTable::distributeWidth(int32_t available) {
    if (!TableBlock) return;
    int32_t w = resolveWidth(TableBlock->Rule, 2);
    if (w > 0) {
        w -= TableBlock->Rule.MinContent.Extra;
        setSizePixels(TableBlock->Box.Width, w);
    }
    const int32_t target = w > 0 && w < available ? w : available;
    shrinkColumns(target);
    int32_t current = 0;
    getFixedOuterWidth(TableBlock->Rule, current);
    if (current >= w || Rows.empty()) return;
    // Columns that all fit whole grow evenly to the table's width; narrowed ones keep their
    // widths and the pixels the cap left are handed to them one by one.
    int32_t whole = 0;
    const size_t firstCells = Rows.front()->Cells.size();
    for (size_t c = 0; c < firstCells && c < Columns.Columns.size(); ++c)
        whole += Columns.Columns[c]->MaxWidth;
    if (whole <= w) {
        growColumns(w);
        return;
    }
    for (size_t c = 0; c < firstCells && c < Columns.Columns.size() && current < target; ++c) {
        TDomTableColumn& column = *Columns.Columns[c];
        if (column.CurrentWidth >= column.MaxWidth) continue;
        column.setWidth(column.CurrentWidth + 1);
        ++current;
    }
    fixRowWidths(Rows.front()->sumCellWidths());
}

int32_t columnCap(const std::vector<int32_t>& minWidths, const std::vector<int32_t>& maxWidths,
                  const std::vector<int32_t>& firstRow, int32_t target) {
    // The first row's total at cap C is the sum of its columns' max(min, min(max, C)): it grows
    // with C, so the largest cap that fits is found by halving.
    auto total = [&](int64_t cap) {
        int64_t sum = 0;
        for (int32_t c : firstRow) {
            const auto i = static_cast<size_t>(c);
            sum += std::max<int64_t>(minWidths[i], std::min<int64_t>(maxWidths[i], cap));
        }
        return sum;
    };
    int64_t widest = 0;
    for (size_t c = 0; c < maxWidths.size(); ++c) widest = std::max<int64_t>(widest, maxWidths[c]);
    if (total(widest) <= target) return static_cast<int32_t>(widest);
    int64_t low = 0, high = widest; // total(high) > target
    if (total(low) > target) return 0;
    while (high - low > 1) {
        const int64_t mid = low + (high - low) / 2;
        (total(mid) <= target ? low : high) = mid;
    }
    return static_cast<int32_t>(low);
}

// The widest columns give up width first: every column is cut to a common cap (never below its
// minimum), the largest with which the first row fits the target. A column whose widest line
// is below the cap keeps it whole (a name, a key's line), and the room comes from the columns
// that wrap anyway (a long remark); all computed in one step.
void TDomTable::shrinkColumns(int32_t target) {
    if (Rows.empty() || Columns.count() == 0 || target <= 0) return;
    std::vector<int32_t> mins, maxs, firstRow;
    for (const auto& column : Columns.Columns) {
        mins.push_back(column->MinWidth);
        maxs.push_back(column->MaxWidth);
    }
    for (size_t i = 0; i < Rows.front()->Cells.size(); ++i) firstRow.push_back(static_cast<int32_t>(i));
    const int32_t cap = columnCap(mins, maxs, firstRow, target);
    for (int c = 0; c < Columns.count(); ++c) {
        const TDomTableColumn& column = *Columns.Columns[static_cast<size_t>(c)];
        const int32_t v = std::max(std::min(column.MaxWidth, cap), column.MinWidth);
        if (column.CurrentWidth != v) Columns.setColumnWidth(c, v);
    }
    fixRowWidths(Rows.front()->sumCellWidths());
}

// Every column gets its maximum width plus an equal share of what the first row lacks.
void TDomTable::growColumns(int32_t target) {
    if (Rows.empty() || Columns.count() == 0 || target <= 0) return;
    const int32_t n = Columns.count();
    for (int c = 0; c < n; ++c) Columns.setColumnWidth(c, Columns.Columns[static_cast<size_t>(c)]->MaxWidth);
    int32_t total = Rows.front()->sumCellWidths();
    const int32_t share = (target - total) / n;
    if (total < target && share > 0) {
        for (int c = 0; c < n; ++c)
            Columns.setColumnWidth(c, Columns.Columns[static_cast<size_t>(c)]->MaxWidth + share);
        total = Rows.front()->sumCellWidths();
    }
    fixRowWidths(total);
}

void TDomTable::fixRowWidths(int32_t firstRowTotal) {
    setFixedOuterWidth(TableBlock->Rule, firstRowTotal);
    for (size_t i = 1; i < Rows.size(); ++i) Rows[i]->sumCellWidths();
}

void TDomTable::equalizeRowHeights() {
    int32_t sum = 0;
    for (auto& row : Rows) sum += row->equalizeHeights();
    if (TableBlock) TableBlock->setContentHeight(sum);
}

} // namespace clavora
