#pragma once
// The print templates of the receipts: one row per kind of receipt (the record kind and the
// transaction type it prints), each a button that opens the template editor on the template
// chosen in the row's box. The window the menu's "Druckvorlagen bearbeiten ..." opens.
#include "shell/ContentFrameUnit.h"

#include <QList>
#include <QString>
#include <cstdint>

class QComboBox;
class QPushButton;

namespace clavora {

class TContentForm;
class TPrintOrder;

struct TPrintTemplateRow {
    const char* name;    // the button's object name
    const char* caption; // German source text
    uint8_t recordKind;  // class number of the records the receipt prints
    int32_t transType;
};

// The rows in their order: the two overviews, then issue, return, lost and defective of a key,
// then a defective or lost cylinder.
const QList<TPrintTemplateRow>& printTemplateRows();

class TPrintTemplatesFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit TPrintTemplatesFrame(QWidget* parent = nullptr);

    // Fills every row's box with its templates (the built-in one when none is stored),
    // keeping each row's choice where it still exists.
    void fillTemplateCombos();
    // Opens the editor on the row's chosen template; the boxes are filled again afterwards.
    void templateBtnClick(int row);
    // The template the row's box has chosen (0: the built-in one), -1 when nothing is chosen.
    int64_t chosenTemplate(int row) const;

    QList<QPushButton*> TemplateBtns;
    QList<QComboBox*> TemplateCombos;
};

// The window over the content form; returns when it is closed.
void showPrintTemplates(TContentForm* form);

} // namespace clavora
