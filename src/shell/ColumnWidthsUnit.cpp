#include "shell/ColumnWidthsUnit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <numeric>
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

std::vector<int> fitColumnWidths(const std::vector<int>& needs, const std::vector<int>& kept, int cap, int lastCap,
                                 int room) {
    const size_t n = needs.size();
    std::vector<int> widths(n, 0);
    if (n == 0) return widths;
    const auto keptAt = [&](size_t i) { return i < kept.size() ? kept[i] : 0; };
    for (size_t i = 0; i < n; ++i)
        widths[i] = keptAt(i) > 0 ? keptAt(i) : std::min(std::max(needs[i], 0), i + 1 == n ? lastCap : cap);
    int spare = room - std::accumulate(widths.begin(), widths.end(), 0);
    // The cut columns widened while room is left, the smallest shortfall first: a column that
    // needs a little more is shown whole before a long one takes the rest.
    std::vector<size_t> cut;
    for (size_t i = 0; i < n; ++i)
        if (keptAt(i) <= 0 && needs[i] > widths[i]) cut.push_back(i);
    std::stable_sort(cut.begin(), cut.end(),
                     [&](size_t a, size_t b) { return needs[a] - widths[a] < needs[b] - widths[b]; });
    for (size_t k = 0; k < cut.size() && spare > 0; ++k) {
        // An equal share of what is left for this column and the wider-needing ones after it.
        const int share = spare / static_cast<int>(cut.size() - k);
        const int add = std::min(needs[cut[k]] - widths[cut[k]], std::max(share, 1));
        widths[cut[k]] += add;
        spare -= add;
    }
    if (spare > 0 && keptAt(n - 1) <= 0) widths[n - 1] += spare;
    return widths;
}

TColumnSizer::TColumnSizer(QTableView* view) : QObject(view), m_view(view) {
    if (!view) return;
    QHeaderView* header = view->horizontalHeader();
    // The last column is stretched here: the header's own stretch drops it to its minimum
    // where the others take the view's width.
    header->setStretchLastSection(false);
    m_titlesViewport = header->viewport();
    m_rowsViewport = view->viewport();
    m_titlesViewport->installEventFilter(this);
    m_rowsViewport->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { sectionResized(column, newSize); });
}

TColumnSizer* TColumnSizer::of(QTableView* view) {
    if (!view) return nullptr;
    if (auto* sizer = view->findChild<TColumnSizer*>(QString(), Qt::FindDirectChildrenOnly)) return sizer;
    return new TColumnSizer(view);
}

void TColumnSizer::sizeToTexts(const TColumnTexts& texts, int cap, int lastCap) {
    if (!m_view || !m_view->model()) return;
    std::vector<int> columns(static_cast<size_t>(m_view->model()->columnCount()));
    std::iota(columns.begin(), columns.end(), 0);
    sizeToNeeds(columnWidthsForTexts(m_view, columns, texts, std::max(cap, lastCap)), cap, lastCap);
}

void TColumnSizer::sizeToNeeds(std::vector<int> needs, int cap, int lastCap) {
    m_needs = std::move(needs);
    m_cap = cap;
    m_lastCap = lastCap;
    fit();
}

void TColumnSizer::fit() {
    if (!m_view || m_needs.empty() || m_sizing) return;
    std::vector<int> kept(m_needs.size(), 0);
    for (const auto& [column, width] : m_user)
        if (column >= 0 && static_cast<size_t>(column) < kept.size()) kept[static_cast<size_t>(column)] = width;
    std::vector<int> needs = m_needs;
    for (size_t c = 0; c < needs.size(); ++c)
        if (m_view->isColumnHidden(static_cast<int>(c))) needs[c] = 0, kept[c] = 0;
    // The room inside the view: a vertical scroll bar to come is left out already.
    const int room = m_view->viewport()->width();
    const std::vector<int> widths = fitColumnWidths(needs, kept, m_cap, m_lastCap, room);
    m_sizing = true;
    for (size_t c = 0; c < widths.size(); ++c)
        if (!m_view->isColumnHidden(static_cast<int>(c))) m_view->setColumnWidth(static_cast<int>(c), widths[c]);
    m_sizing = false;
}

void TColumnSizer::sectionResized(int column, int newSize) {
    if (m_sizing || !m_dragging) return;
    // A drag on the title row (or a double click on its divider) is the user's width.
    m_user[column] = newSize;
    // The last column follows the others to the view's right edge.
    if (m_view && column + 1 < m_view->model()->columnCount()) fit();
}

bool TColumnSizer::eventFilter(QObject* watched, QEvent* event) {
    // The watched widgets are compared as they were met: while the view is being destroyed it
    // still sends events, and is no table view any more.
    if (watched == m_titlesViewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_dragging = true;
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    } else if (watched == m_rowsViewport && event->type() == QEvent::Resize) {
        fit();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace clavora
