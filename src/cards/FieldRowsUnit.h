#pragma once

#include <QLayout>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QGridLayout;

namespace clavora {

// One field of a card's grid with its label: in the wide arrangement the label stands in the
// column before `column` (none without a label) and the field spans `span` of the four columns.
struct TFieldCell {
    QWidget* label = nullptr;
    QWidget* field = nullptr;
    QLayout* fields = nullptr; // a row of fields instead of one
    int column = 1;
    int span = 1;
    Qt::Alignment labelAlign = {};
};

// A card's fields in a four-column grid (label, field, label, field) that give way to a
// narrow panel: first every field of a line moves onto a line of its own (the second column
// under the first), then the labels go above their fields. The panel never scrolls sideways
// where the fields can stand under one another.
class TFieldRows {
public:
    enum class Arrangement { Wide, OneColumn, Stacked };

    // Lines in the order they stand; a cell spanning all four columns without a label (a
    // line, a grid) keeps the whole width in every arrangement.
    using Line = std::vector<TFieldCell>;

    // `folds`: rows of fields in one cell that fold onto lines of their own when the labels
    // stand above the fields.
    TFieldRows(QGridLayout* grid, std::vector<Line> lines, std::vector<QBoxLayout*> folds = {});

    // Picks the widest arrangement whose least width fits `innerWidth` (the panel's width
    // inside its frame and upright bar) and places the fields so.
    void arrange(int innerWidth);
    [[nodiscard]] Arrangement arrangement() const { return m_arrangement; }

private:
    void place(Arrangement arrangement);

    QGridLayout* m_grid;
    std::vector<Line> m_lines;
    std::vector<QBoxLayout*> m_folds;
    Arrangement m_arrangement = Arrangement::Wide;
    bool m_placed = false;
};

} // namespace clavora
