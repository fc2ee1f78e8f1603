/*
 * Merges each cell of one table column with its right neighbour, in place. The dialog only holds
 * the choice; after it is accepted, showConcatCells reads column and style from it and passes them
 * to joinColumns, which changes the lines. The style numbers 0, 1 and 2 follow the order of the
 * radio buttons and their captions, so a new form needs a caption, a button and a case.
 */
#include "import/ConcatCellsUnit.h"

#include "foundation/LngUnit.h"
#include "shell/ZoomUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace clavora {

// With "Key" and "12" the styles give "Key 12", "Key, 12" and "Key [12]". As the source cell stays
// filled, a second run with style 2 gives "Key [12] [12]".
int32_t joinColumns(TSheetRows& lines, int32_t col, int style) {
    int32_t joined = 0;
    for (int32_t row = 0; row < lines.size(); ++row) {
        const QString second = lines.text(col + 1, row).trimmed();
        // A right cell of blanks counts as empty; the left cell then stays as it is, not even
        // trimmed.
        if (second.isEmpty()) continue;
        const QString first = lines.text(col, row).trimmed();
        QString text;
        switch (style) {
        case 1:
            text = first + QStringLiteral(", ") + second;
            break;
        case 2:
            text = first + QStringLiteral(" [") + second + u']';
            break;
        default:
            text = first + u' ' + second;
        }
        // For an empty left cell the trim drops the leading space: "12" or "[12]", but style 1
        // keeps its comma, ", 12". A refused write is not counted.
        if (!lines.set(col, row, text.trimmed())) continue;
        ++joined;
    }
    return joined;
}

TConcatCellsForm::TConcatCellsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConcatCellsForm"));
    setWindowTitle(QStringLiteral("Tabellenzellen verbinden"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QGridLayout;
    auto* label1 = new QLabel(QStringLiteral("Spalte"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_cellCombo = new QComboBox(this);
    m_cellCombo->setObjectName(QStringLiteral("CellCombo"));
    // Stops at Y (index 24) so that the following column is at most Z (25).
    for (char c = 'A'; c <= 'Y'; ++c) m_cellCombo->addItem(QString(QChar(c)));
    m_cellCombo->setCurrentIndex(0);
    auto* label2 = new QLabel(QStringLiteral("und folgende"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    row->addWidget(label1, 0, 0);
    row->addWidget(m_cellCombo, 0, 1);
    row->addWidget(label2, 0, 2);
    layout->addLayout(row);
    const char* captions[] = {"Spalte1 Spalte2", "Spalte1, Spalte2", "Spalte1 [Spalte2]"};
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        m_radios[i]->setObjectName(QStringLiteral("Radio%1").arg(i + 1));
        // The captions show the joined form, not words to translate.
        m_radios[i]->setProperty(kLngUntranslatedPropertyName, true);
        layout->addWidget(m_radios[i]);
    }
    m_radios[2]->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("Verbinden"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    auto* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    RegisterFormTranslator(this);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

TConcatCellsForm::~TConcatCellsForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// The combo is filled from A without gaps, so its index is the column number.
int32_t TConcatCellsForm::column() const {
    return m_cellCombo->currentIndex();
}

int TConcatCellsForm::style() const {
    if (m_radios[1]->isChecked()) return 1;
    if (m_radios[2]->isChecked()) return 2;
    return 0;
}

// True means accepted, even when no cell was joined; cancelling leaves the lines untouched.
bool showConcatCells(TConcatCellsForm& form, TSheetRows& lines) {
    if (form.exec() != QDialog::Accepted) return false;
    joinColumns(lines, form.column(), form.style());
    return true;
}

} // namespace clavora
