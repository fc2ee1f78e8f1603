#pragma once
// The join-columns dialog of the table import: each cell of a column joined with the cell to
// its right, on the table loaded in the import window.
#include "output/ExcelUnit.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QRadioButton;

namespace clavora {

// Joins column col (0 = A) with col + 1 in every line where the right cell is not empty:
// style 0 "a b", 1 "a, b", 2 "a [b]". The right column keeps its text. The number of cells
// joined.
int32_t joinColumns(TSheetRows& lines, int32_t col, int style);

class TConcatCellsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TConcatCellsForm(QWidget* parent = nullptr);
    ~TConcatCellsForm() override;
    // 0 for A.
    int32_t column() const;
    int style() const;
    QComboBox* cellCombo() const { return m_cellCombo; }
    QRadioButton* radio(int i) const { return m_radios[i]; }

private:
    QComboBox* m_cellCombo = nullptr;
    QRadioButton* m_radios[3] = {};
};

// Shows the dialog (made once by its window, so that it keeps its choices) and joins the lines
// when it closes with OK; true then.
bool showConcatCells(TConcatCellsForm& form, TSheetRows& lines);

} // namespace clavora
