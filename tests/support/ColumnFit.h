#pragma once
// Whether a table view's columns show their texts whole: each column against Qt's own measure
// of its title and of the texts of every row (not the sample of rows Qt measures by default).
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

namespace clavora::test {

// The columns narrower than that measure (at most cap), each as "column: width < needed";
// '' when every text stands whole.
inline std::string cutColumns(QTableView* view, const std::vector<int>& columns, int cap) {
    QStringList cut;
    QHeaderView* rows = view->verticalHeader();
    const int precision = rows->resizeContentsPrecision();
    rows->setResizeContentsPrecision(-1);
    for (const int c : columns) {
        const QAbstractItemView* asView = view; // public there
        const int needed = std::max(std::min(asView->sizeHintForColumn(c), cap),
                                    view->horizontalHeader()->sectionSizeHint(c));
        if (view->columnWidth(c) < needed)
            cut << QStringLiteral("%1: %2 < %3").arg(c).arg(view->columnWidth(c)).arg(needed);
    }
    rows->setResizeContentsPrecision(precision);
    return cut.join(u'\n').toStdString();
}

} // namespace clavora::test
