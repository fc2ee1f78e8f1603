#include "output/TableReflowUnit.h"

#include <algorithm>
#include <limits>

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
}

void TDomTable::distributeWidth(int32_t available) {
    if (!TableBlock) return;
    int32_t w = resolveWidth(TableBlock->Rule, 2);
    if (w > 0) {
        w -= TableBlock->Rule.MinContent.Extra;
        setSizePixels(TableBlock->Box.Width, w);
    }
    shrinkColumns(w > 0 && w < available ? w : available);
    int32_t current = 0;
    getFixedOuterWidth(TableBlock->Rule, current);
    if (current < w) growColumns(w);
}

int32_t shrinkStep(const std::vector<int32_t>& minWidths, const std::vector<int32_t>& maxWidths,
                   const std::vector<int32_t>& firstRow, int32_t target) {
    // Beyond the largest gap between maximum and minimum no column shrinks any more.
    int64_t lastStep = 0;
    for (size_t c = 0; c < minWidths.size(); ++c)
        lastStep = std::max<int64_t>(lastStep, static_cast<int64_t>(maxWidths[c]) - minWidths[c]);
    // The first row's total at step k is sum(max(max - k, min)): piecewise linear, falling
    // with the number of its columns still above their minimum.
    struct Col {
        int64_t gap, max, min;
    };
    std::vector<Col> cols;
    int64_t activeMax = 0, inactiveMin = 0;
    for (int32_t c : firstRow) {
        const Col col{static_cast<int64_t>(maxWidths[static_cast<size_t>(c)]) -
                          minWidths[static_cast<size_t>(c)],
                      maxWidths[static_cast<size_t>(c)], minWidths[static_cast<size_t>(c)]};
        if (col.gap > 0) {
            cols.push_back(col);
            activeMax += col.max;
        } else {
            inactiveMin += col.min;
        }
    }
    std::sort(cols.begin(), cols.end(), [](const Col& a, const Col& b) { return a.gap < b.gap; });
    int64_t step = std::numeric_limits<int64_t>::max(); // the total never reaches the target
    if (activeMax + inactiveMin <= target) {
        step = 0;
    } else {
        size_t next = 0;
        while (next < cols.size()) {
            const int64_t active = static_cast<int64_t>(cols.size() - next);
            const int64_t excess = activeMax + inactiveMin - target; // > 0
            const int64_t k = (excess + active - 1) / active;
            if (k <= cols[next].gap) {
                step = k;
                break;
            }
            // Columns whose gap is used up stay at their minimum from here on.
            const int64_t gap = cols[next].gap;
            while (next < cols.size() && cols[next].gap == gap) {
                activeMax -= cols[next].max;
                inactiveMin += cols[next].min;
                ++next;
            }
        }
    }
    return static_cast<int32_t>(std::min(step, lastStep));
}

// All columns lose the same number of pixels from their maximum widths, each stopping at its
// minimum, until the first row fits the target or nothing can shrink: computed in one step.
void TDomTable::shrinkColumns(int32_t target) {
    if (Rows.empty() || Columns.count() == 0 || target <= 0) return;
    std::vector<int32_t> mins, maxs, firstRow;
    for (const auto& column : Columns.Columns) {
        mins.push_back(column->MinWidth);
        maxs.push_back(column->MaxWidth);
    }
    for (size_t i = 0; i < Rows.front()->Cells.size(); ++i) firstRow.push_back(static_cast<int32_t>(i));
    const int32_t k = shrinkStep(mins, maxs, firstRow, target);
    for (int c = 0; c < Columns.count(); ++c) {
        const TDomTableColumn& column = *Columns.Columns[static_cast<size_t>(c)];
        const int32_t v = std::max(column.MaxWidth - k, column.MinWidth);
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
