// The rights dialog: thin widgets over TAuthorisationsModel.
#include "cards/AuthorisationsFormUnit.h"

#include "cards/DisallowFormUnit.h"
#include "foundation/LngUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

namespace {
// Shows the rights of a user as one combo box per row of the model and passes each choice back to
// it. The constructor builds the grid with a heading before each group, connects the widgets and
// then calls showAll to fill the boxes. A choice goes to the model first and showBox then draws
// that box again, so the rows' state lives in the model and the widgets only mirror it. OK has the
// model write and closes the dialog only on success; editAuthorisations runs it modally and copies
// the new rights string out.
QColor fromBgr(uint32_t bgr) {
    // The lowest byte is red and the third one blue: 0x0000FF gives pure red, 0xFF0000 pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
} // namespace

TAuthorisationsForm::TAuthorisationsForm(int64_t userID, const QByteArray& rightsString, QWidget* parent)
    : QDialog(parent), m_model(userID, rightsString) {
    setObjectName(QStringLiteral("AuthorisationsForm"));
    setWindowModality(Qt::WindowModal);
    // Texts made at run time (the user's name, the database's words) are shown as they are;
    // the fixed captions are translated when the dialog is complete.
    TFormTranslator* translator = RegisterFormTranslator(this);
    SetComponentText(this, m_model.caption(), kLangComposed);

    auto* grid = new QGridLayout;
    const auto& groups = authorisationGroups();
    int line = 0;
    size_t group = 0;
    const QFontMetrics metrics(font());
    for (int row = 0; row < kAuthorisationRows; ++row) {
        // Only the next group is compared, so the groups must be sorted by firstRow; one out of
        // order would get no heading and would hold up those after it.
        if (group < groups.size() && groups[group].firstRow == row) {
            auto* heading = new QLabel(QString::fromUtf16(groups[group].caption), this);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            grid->addWidget(heading, line++, 0, 1, 2);
            ++group;
        }
        const TAuthorisationRow& r = authorisationRows()[static_cast<size_t>(row)];
        auto* label = new QLabel(this);
        // The label is translated before the dots are added, since the width left to fill depends
        // on the translated text.
        SetComponentText(label,
                         padWithDotLeaders(TranslateText(m_model.label(row), kLangGerman).Text,
                                           [&](const QString& t) { return metrics.horizontalAdvance(t); }),
                         kLangComposed);
        label->setProperty("tag", r.tag);
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(r.boxName));
        box->setProperty("tag", r.tag);
        box->setAutoFillBackground(true);
        connect(box, &QComboBox::currentIndexChanged, this, [this, row](int index) {
            if (m_filling) return;
            m_model.select(row, index);
            showBox(row);
        });
        label->setBuddy(box);
        m_labels[static_cast<size_t>(row)] = label;
        m_boxes[static_cast<size_t>(row)] = box;
        grid->addWidget(label, line, 0);
        grid->addWidget(box, line++, 1);
    }

    AllYesBtn = new QPushButton(QStringLiteral("Alle \"Ja\""), this);
    AllYesBtn->setObjectName(QStringLiteral("AllYesBtn"));
    AllNoBtn = new QPushButton(QStringLiteral("Alle \"Nein\""), this);
    AllNoBtn->setObjectName(QStringLiteral("AllNoBtn"));
    ViewBtn = new QPushButton(QStringLiteral("Ansicht einschr\u00E4nken ..."), this);
    ViewBtn->setObjectName(QStringLiteral("ViewBtn"));
    ShowOnlyAssignedCabsCheck = new QCheckBox(
        QStringLiteral("Dem Benutzer nur Schl\u00FCssel aus zugewiesenen Schr\u00E4nken anzeigen"), this);
    ShowOnlyAssignedCabsCheck->setObjectName(QStringLiteral("ShowOnlyAssignedCabsCheck"));
    ShowOnlyAssignedCabsCheck->setChecked(m_model.onlyAssignedCabinets);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    EscBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    // Enter belongs to Cancel as the default button; without auto default, OK does not take over
    // that role when it gets the focus.
    OkBtn->setAutoDefault(false);
    EscBtn->setDefault(true);

    connect(AllYesBtn, &QPushButton::clicked, this, [this] {
        m_model.setAllYes();
        showAll();
    });
    connect(AllNoBtn, &QPushButton::clicked, this, [this] {
        m_model.setAllNo();
        showAll();
    });
    connect(ViewBtn, &QPushButton::clicked, this,
            [this] { TDisallowForm::showDisallowForm(m_model.userID(), this); });
    // OK does not accept the dialog directly, because the write in okClicked can fail.
    connect(OkBtn, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* allRow = new QHBoxLayout;
    allRow->addWidget(AllYesBtn);
    allRow->addWidget(AllNoBtn);
    allRow->addStretch();
    allRow->addWidget(ViewBtn);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    endRow->addWidget(OkBtn);
    endRow->addWidget(EscBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(allRow);
    layout->addWidget(ShowOnlyAssignedCabsCheck);
    layout->addLayout(endRow);
    // The rights scroll on a small or scaled screen; OK and Cancel stay in sight.
    scrollFormBody(layout, QStringLiteral("RightsScroll"));

    // Needs every entry of m_boxes set, and comes before adjustSize because the boxes have no
    // items until now.
    showAll();
    if (translator) translator->translateNewComponents();
    EscBtn->setFocus();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
    adjustSize();
}

void TAuthorisationsForm::showBox(int row) {
    QComboBox* box = m_boxes[static_cast<size_t>(row)];
    // Clearing the box emits index -1, which select accepts, and adding items to an empty box
    // emits 0. Without this flag both would reach the model as choices and overwrite the real one
    // before it is read below.
    m_filling = true;
    const QStringList choices = m_model.choices(row);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    // The model sets its choice lists only when it is constructed, so after the first fill just
    // the index and the colour change.
    if (shown != choices) {
        box->clear();
        box->addItems(choices);
    }
    box->setCurrentIndex(m_model.selectedIndex(row));
    m_filling = false;
    QPalette palette = box->palette();
    const QColor colour = fromBgr(m_model.colour(row));
    // Which of these roles paints a combo box depends on the widget style, so all three get the
    // colour.
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
}

void TAuthorisationsForm::showAll() {
    for (int row = 0; row < kAuthorisationRows; ++row) showBox(row);
}

void TAuthorisationsForm::okClicked() {
    // The check box has no handler of its own; its state reaches the model only here, and must do
    // so before apply writes it.
    m_model.onlyAssignedCabinets = ShowOnlyAssignedCabsCheck->isChecked();
    // A refused write was shown; the dialog stays open so that the user can try again or cancel.
    const std::optional<QByteArray> rights = m_model.apply();
    if (!rights) return;
    // Set before accept, because editAuthorisations reads it as soon as exec returns.
    m_result = *rights;
    accept();
}

bool TAuthorisationsForm::editAuthorisations(int64_t userID, QByteArray& rights, QWidget* parent) {
    TAuthorisationsForm form(userID, rights, parent);
    if (form.exec() != QDialog::Accepted) return false;
    rights = form.result();
    return true;
}

} // namespace clavora
