#pragma once
// Columns of a list sized to what they show after every fill: each column as wide as its
// widest text and its title, up to a maximum. Long lists are measured whole, not a sample of
// their rows: every text is weighed by the advances of its characters (each character measured
// once), and only the heaviest few are measured as the view draws them.
#include <QFontMetrics>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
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

// The widths of a row of columns in room pixels. A column with a kept width (above 0: a width
// the user dragged) keeps it; every other takes what it needs up to cap (the last column up to
// lastCap). Room left over goes to the columns still narrower than they need, the narrowest
// shortfall first, and the last column stretches over what remains; without room to spare the
// columns keep those widths and the view scrolls.
std::vector<int> fitColumnWidths(const std::vector<int>& needs, const std::vector<int>& kept, int cap, int lastCap,
                                 int room);

// The columns of a table view sized by the program and by the user at once: after every fill the
// program measures what each column needs and fits them to the view (fitColumnWidths); a width
// the user drags on a column's title is kept over every later fill and refresh; the last column
// fills the view whenever the view's width changes.
class TColumnSizer final : public QObject {
    Q_OBJECT
public:
    explicit TColumnSizer(QTableView* view);
    // The sizer of the view, made with the view's first call.
    static TColumnSizer* of(QTableView* view);
    // Measures every column of the view over the texts (the titles too) and fits them.
    void sizeToTexts(const TColumnTexts& texts, int cap, int lastCap);
    // The needs as the caller measured them (one per column), fitted.
    void sizeToNeeds(std::vector<int> needs, int cap, int lastCap);
    // Fits the columns again to the view's present width.
    void fit();
    bool userSized(int column) const { return m_user.count(column) > 0; }
    void forgetUserWidths() { m_user.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionResized(int column, int newSize);
    QPointer<QTableView> m_view;
    QObject* m_titlesViewport = nullptr;
    QObject* m_rowsViewport = nullptr;
    std::vector<int> m_needs;
    std::map<int, int> m_user;
    int m_cap = 0;
    int m_lastCap = 0;
    bool m_dragging = false;
    bool m_sizing = false;
};

} // namespace clavora
