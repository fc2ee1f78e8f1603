#include "shell/ColumnWidthsUnit.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace clavora {

std::vector<int> widestTextCandidates(int count, const std::function<QStringView(int)>& textAt,
                                      const QFontMetrics& metrics) {
    if (count <= 0) return {};
    // Each character's advance, measured when first met; a text weighs their sum.
    std::vector<int> advance(0x10000, -1);
    std::vector<int> weights(static_cast<size_t>(count), 0);
    int heaviest = 0;
    for (int row = 0; row < count; ++row) {
        int weight = 0;
        for (const QChar c : textAt(row)) {
            int& a = advance[c.unicode()];
            if (a < 0) a = metrics.horizontalAdvance(c);
            weight += a;
        }
        weights[static_cast<size_t>(row)] = weight;
        heaviest = std::max(heaviest, weight);
    }
    if (heaviest == 0) return {};
    // Kerning and rounding move a drawn text from its weight by a few pixels: every text within
    // a character's width of the heaviest may be the widest drawn. Texts that differ only in
    // their digits (dates, numbers) draw alike and are measured once.
    const int slack = std::max(1, metrics.averageCharWidth());
    struct TWeighed {
        int weight;
        int row;
    };
    std::vector<TWeighed> near;
    std::unordered_set<uint64_t> shapes;
    for (int row = 0; row < count && shapes.size() < kWidestCandidates * 8; ++row) {
        const int weight = weights[static_cast<size_t>(row)];
        if (weight < heaviest - slack) continue;
        uint64_t shape = 1469598103934665603ull; // FNV-1a over the text, digits as '0'
        for (const QChar c : textAt(row)) {
            shape ^= c.isDigit() ? u'0' : c.unicode();
            shape *= 1099511628211ull;
        }
        if (shapes.insert(shape).second) near.push_back({weight, row});
    }
    std::stable_sort(near.begin(), near.end(), [](const TWeighed& a, const TWeighed& b) { return a.weight > b.weight; });
    if (near.size() > kWidestCandidates) near.resize(kWidestCandidates);
    std::vector<int> rows;
    rows.reserve(near.size());
    for (const TWeighed& e : near) rows.push_back(e.row);
    return rows;
}

std::vector<int> columnWidthsForTexts(const QTableView* view, const std::vector<int>& columns,
                                      const TColumnTexts& texts, int maximum) {
    std::vector<int> widths;
    widths.reserve(columns.size());
    if (!view) return widths;
    const QFontMetrics metrics(view->font());
    // A cell as the view's delegate sizes it: the style's room around the text; the grid line
    // takes a pixel more.
    QStyleOptionViewItem cell;
    cell.initFrom(view);
    cell.font = view->font();
    cell.fontMetrics = metrics;
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    cell.textElideMode = view->textElideMode();
    const int grid = view->showGrid() ? 1 : 0;
    for (const int column : columns) {
        const auto textOf = [&](int row) { return texts.textAt(row, column); };
        int widest = 0;
        for (const int row : widestTextCandidates(texts.rows, textOf, metrics)) {
            cell.text = textOf(row).toString();
            widest = std::max(widest,
                              view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), view).width() + grid);
        }
        const int title = view->horizontalHeader()->sectionSizeHint(column);
        widths.push_back(std::max(std::min(widest, maximum), title));
    }
    return widths;
}

void sizeColumnsToTexts(QTableView* view, const std::vector<int>& columns, const TColumnTexts& texts, int maximum) {
    const std::vector<int> widths = columnWidthsForTexts(view, columns, texts, maximum);
    for (size_t i = 0; i < widths.size(); ++i) view->setColumnWidth(columns[i], widths[i]);
}

} // namespace clavora
