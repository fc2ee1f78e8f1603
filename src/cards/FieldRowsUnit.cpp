/*
 * Moves a form's labels and fields between three grid arrangements so that they fit the width they
 * are given. The constructor places them wide at once; arrange() then tries each arrangement from
 * the widest by really placing it and measuring the grid. place() empties the grid and fills it
 * again from the stored lines, so these lines, not the grid, are what every arrangement is built
 * from.
 */
#include "cards/FieldRowsUnit.h"

#include <QBoxLayout>
#include <QGridLayout>

namespace clavora {

TFieldRows::TFieldRows(QGridLayout* grid, std::vector<Line> lines, std::vector<QBoxLayout*> folds)
    : m_grid(grid), m_lines(std::move(lines)), m_folds(std::move(folds)) {
    place(Arrangement::Wide);
}

void TFieldRows::arrange(int innerWidth) {
    // Tried from the widest; the grid's own least width decides, margins included.
    for (const Arrangement a : {Arrangement::Wide, Arrangement::OneColumn, Arrangement::Stacked}) {
        place(a);
        // The least width is known only after place() has run; Stacked is kept even when it does
        // not fit.
        if (a == Arrangement::Stacked || m_grid->minimumSize().width() <= innerWidth) break;
    }
}

void TFieldRows::place(Arrangement arrangement) {
    // m_arrangement starts as Wide, so without m_placed the constructor's call would return with
    // an empty grid.
    if (m_placed && arrangement == m_arrangement) return;
    // Taken out and put back in the order they stand: rows of sub-layouts stay made.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        // A sub-layout is its own item: deleting it would destroy the row, and it needs to lose
        // its parent before addLayout() takes it again. For a widget only the wrapper item is
        // deleted.
        if (QLayout* l = item->layout())
            l->setParent(nullptr);
        else
            delete item;
    }
    int row = 0;
    const auto addField = [&](const TFieldCell& cell, int column, int span) {
        if (cell.field)
            m_grid->addWidget(cell.field, row, column, 1, span);
        else if (cell.fields)
            m_grid->addLayout(cell.fields, row, column, 1, span);
    };
    for (const Line& line : m_lines) {
        if (arrangement == Arrangement::Wide) {
            for (const TFieldCell& cell : line) {
                if (cell.label) m_grid->addWidget(cell.label, row, cell.column - 1, cell.labelAlign);
                addField(cell, cell.column, cell.span);
            }
            ++row;
            continue;
        }
        for (const TFieldCell& cell : line) {
            const bool whole = !cell.label && cell.column == 0 && cell.span == 4;
            if (whole) {
                addField(cell, 0, 2);
            } else if (arrangement == Arrangement::OneColumn) {
                if (cell.label) m_grid->addWidget(cell.label, row, 0, cell.labelAlign);
                addField(cell, 1, 1);
            } else {
                // The label takes a row of its own here: a line with two labelled fields fills one
                // row wide, two in one column and four stacked.
                if (cell.label) m_grid->addWidget(cell.label, row++, 0, 1, 2);
                addField(cell, 0, 2);
            }
            ++row;
        }
    }
    for (QBoxLayout* fold : m_folds)
        fold->setDirection(arrangement == Arrangement::Stacked ? QBoxLayout::TopToBottom
                                                               : QBoxLayout::LeftToRight);
    const bool wide = arrangement == Arrangement::Wide;
    m_grid->setColumnStretch(1, wide ? 3 : 1);
    m_grid->setColumnStretch(3, wide ? 2 : 0);
    m_arrangement = arrangement;
    m_placed = true;
    m_grid->activate();
}

} // namespace clavora
