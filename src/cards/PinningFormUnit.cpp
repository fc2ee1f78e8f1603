// The pinning display and dialog.
#include "cards/PinningFormUnit.h"

#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

namespace {
QFont fixedFont() {
    QFont f(QStringLiteral("Courier New"));
    // The hint makes Qt pick another fixed-width font where Courier New is not installed.
    f.setStyleHint(QFont::Monospace);
    return f;
}
} // namespace

TPinningFrame::TPinningFrame(QWidget* parent) : QFrame(parent), m_grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("PinsFrame"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(0);
    showPinning({});
}

void TPinningFrame::showPinning(const QString& text) {
    // Taking an item out of the layout frees neither the item nor its label, so both are deleted.
    // Without this, the labels of the previous text would stay in the frame under the new ones.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows = pinningDisplayRows(text);
    int r = 0;
    for (const auto& [caption, value] : m_rows) {
        auto* c = new QLabel(caption, this);
        auto* v = new QLabel(value, this);
        v->setFont(fixedFont());
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_grid->addWidget(c, r, 0);
        m_grid->addWidget(v, r, 1);
        ++r;
    }
    m_grid->setColumnStretch(1, 1);
}

TPinningForm::TPinningForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PinningForm"));
    setWindowTitle(QStringLiteral("Zylinderf\u00FCllung"));
    setWindowModality(Qt::WindowModal);
    // Registered before any child exists; the widgets made below are handed to the translator once
    // they are complete. The destructor takes the registration back.
    TFormTranslator* translator = RegisterFormTranslator(this);
    auto* pins = new QGridLayout;
    auto* sumCaption = new QLabel(QStringLiteral("Summe"), this);
    auto* rotorCaption = new QLabel(QStringLiteral("Rotorstifte"), this);
    auto* buildCaption = new QLabel(QStringLiteral("Aufbaustifte"), this);
    pins->addWidget(sumCaption, 0, 0);
    pins->addWidget(rotorCaption, 1, 0);
    pins->addWidget(buildCaption, 2, 0, Qt::AlignTop);
    for (int p = 0; p < kPinPositions; ++p) {
        auto* sum = new QLabel(this);
        // Object names count positions from 1 but rows from 0: the cell r = 2, p = 0 is
        // "PinEd2_1".
        sum->setObjectName(QStringLiteral("SumLabel%1").arg(p + 1));
        sum->setAlignment(Qt::AlignCenter);
        sum->setFont(fixedFont());
        m_sums[size_t(p)] = sum;
        // Grid column 0 holds the captions and grid row 0 the sums, so position p sits in column p
        // + 1 and pin row r in grid row r + 1.
        pins->addWidget(sum, 0, p + 1);
        for (int r = 0; r < kPinRows; ++r) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("PinEd%1_%2").arg(r).arg(p + 1));
            e->setMaxLength(1);
            e->setAlignment(Qt::AlignCenter);
            e->setFixedWidth(zoomX(24));
            m_edits[size_t(r)][size_t(p)] = e;
            pins->addWidget(e, r + 1, p + 1);
            // textChanged also fires when the program sets a text, so m_filling keeps a load from
            // being handled as typing.
            connect(e, &QLineEdit::textChanged, this, [this, r, p] {
                if (!m_filling) pinEdChange(r, p);
            });
        }
    }
    SaveBtn = new QPushButton(QStringLiteral("OK"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    EscBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    auto* cutsCaption = new QLabel(QStringLiteral("Schl\u00FCsseleinschnitte"), this);
    CutsMemo = new QPlainTextEdit(this);
    CutsMemo->setObjectName(QStringLiteral("CutsMemo"));
    CutsMemo->setReadOnly(true);
    CutsMemo->setFont(fixedFont());
    RefreshBtn = new QPushButton(QStringLiteral("Aktualisieren"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    // Otherwise Enter in a pin cell would press one of these buttons, and could close the dialog.
    for (QPushButton* b : {SaveBtn, EscBtn, RefreshBtn}) b->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addLayout(pins);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveBtn);
    buttons->addWidget(EscBtn);
    left->addLayout(buttons);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(cutsCaption);
    right->addWidget(CutsMemo, 1);
    right->addWidget(RefreshBtn);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right, 1);
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { refreshCuts(); });
    if (translator) translator->translateNewComponents();
    recalc();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
}

TPinningForm::~TPinningForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Reads every cell, including those that recalc() has hidden: hiding does not clear the text.
TPinGrid TPinningForm::pinGrid() const {
    TPinGrid g;
    for (int r = 0; r < kPinRows; ++r)
        for (int p = 0; p < kPinPositions; ++p)
            g[size_t(r)][size_t(p)] = m_edits[size_t(r)][size_t(p)]->text();
    return g;
}

// The lead is kept aside in m_lead because no cell shows it; buildPinText() joins it to the edited
// pins again. Only the cells pass through the grid.
void TPinningForm::loadPinText(const QString& text) {
    const TPinningText t = splitPinningText(text);
    m_lead = t.lead;
    const TPinGrid g = pinGridFromRows(t.rows);
    // While the cells are filled one by one, the grid is a mixture of old and new pins. The
    // handlers stay off until it is complete, which also keeps the focus from wandering; sums,
    // visibility and cuts then follow once.
    m_filling = true;
    for (int r = 0; r < kPinRows; ++r)
        for (int p = 0; p < kPinPositions; ++p)
            m_edits[size_t(r)][size_t(p)]->setText(g[size_t(r)][size_t(p)]);
    m_filling = false;
    recalc();
    refreshCuts();
}

QString TPinningForm::buildPinText() const {
    // The qualification is needed: the member hides the free function of the same name.
    return clavora::buildPinText(m_lead, pinGrid());
}

// Must run after every change of the pins. Visibility and sums come from one snapshot of the grid,
// so the order in which cells are shown or hidden does not matter.
void TPinningForm::recalc() {
    const TPinGrid g = pinGrid();
    for (int r = 0; r < kPinRows; ++r)
        for (int p = 0; p < kPinPositions; ++p)
            m_edits[size_t(r)][size_t(p)]->setVisible(pinCellShown(g, r, p));
    for (int p = 0; p < kPinPositions; ++p) m_sums[size_t(p)]->setText(pinPositionSum(g, p));
}

// Cuts are worked out only on loading and on the button. An edit empties the memo instead, so the
// cuts on display always belong to the pins in the cells.
void TPinningForm::refreshCuts() {
    CutsMemo->setPlainText(pinningCuts(pinGrid()).join(u'\n'));
}

// Handles one typed character. If acceptedPinChar() changes it, setText() fires textChanged and a
// nested call does the remaining work with the new text, so the outer call returns at once. This
// ends only if an accepted character is accepted unchanged the next time. A refused character
// empties the cell, and the focus stays.
void TPinningForm::pinEdChange(int row, int position) {
    QLineEdit* e = m_edits[size_t(row)][size_t(position)];
    const QString text = e->text();
    if (!text.isEmpty()) {
        const QChar accepted = acceptedPinChar(text.at(0));
        if (accepted != text.at(0)) {
            e->setText(accepted.isNull() ? QString() : QString(accepted)); // runs this again
            return;
        }
    }
    CutsMemo->clear();
    recalc();
    // The focus moves on within the row only and stops at the last position. It comes after
    // recalc(), since the new pin can change which cells are shown.
    if (!e->text().isEmpty() && position + 1 < kPinPositions) {
        QLineEdit* next = m_edits[size_t(row)][size_t(position + 1)];
        // isVisibleTo() asks whether the cell would show with the dialog, so the answer also holds
        // before the dialog itself is on screen.
        if (next->isVisibleTo(this)) next->setFocus();
    }
}

QString editCylinderPinning(const QString& text, const std::function<int(TPinningForm&)>& run) {
    TPinningForm form(QApplication::activeWindow());
    form.resize(form.sizeHint());
    placeOverParentWindow(form);
    form.loadPinText(text);
    // A given run function takes the place of the modal loop and can work on the filled form; its
    // return value counts as the dialog's answer. Any answer but Accepted gives an empty string
    // and drops the edits.
    const int answer = run ? run(form) : execCounted(form);
    return answer == QDialog::Accepted ? form.buildPinText() : QString();
}

} // namespace clavora
