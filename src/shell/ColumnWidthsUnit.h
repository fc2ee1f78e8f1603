#pragma once
// Columns of a list sized to what they show after every fill: each column as wide as its
// widest text and its title, up to a maximum. Long lists are measured whole, not a sample of
// their rows: every text is weighed by the advances of its characters (each character measured
// once), and only the heaviest few are measured as the view draws them.
#include <QFontMetrics>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

class QTableView;

namespace clavora {

// The rows of the texts that may be the widest as drawn, heaviest first, at most
// kWidestCandidates: the texts within a character's width of the heaviest by the sum of their
// characters' advances (kerning and rounding move a drawn text by a few pixels only), each shape
// once (texts that differ in their digits alone draw alike). Empty texts are left out.
inline constexpr size_t kWidestCandidates = 32;
std::vector<int> widestTextCandidates(int count, const std::function<QStringView(int)>& textAt,
                                      const QFontMetrics& metrics);

// The widths of the columns of a table view: the room the view's style gives the widest text of
// the column (row, column) in a cell, at least the column's title, at most maximum.
struct TColumnTexts {
    int rows = 0;
    std::function<QStringView(int row, int column)> textAt;
};
std::vector<int> columnWidthsForTexts(const QTableView* view, const std::vector<int>& columns,
                                      const TColumnTexts& texts, int maximum);

// Sets those widths.
void sizeColumnsToTexts(QTableView* view, const std::vector<int>& columns, const TColumnTexts& texts, int maximum);

} // namespace clavora
