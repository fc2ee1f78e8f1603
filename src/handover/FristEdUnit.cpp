// The holding details dialog.
#include "handover/FristEdUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/HoldingDetailsUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinVersion.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

// Builds the whole dialog with its German texts but no data; fill supplies the holding later. All
// child widgets are parented to the dialog, so Qt deletes them with it.
TFristEdForm::TFristEdForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FristEdForm"));
    setWindowTitle(QStringLiteral("Eigenschaften Schl\u00FCsselbesitz"));
    setWindowModality(Qt::WindowModal);
    // Registered before any component exists, which is why the constructor ends with
    // translateNewComponents. The destructor removes the registration again.
    TFormTranslator* translator = RegisterFormTranslator(this);

    const auto label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    Label1 = label(QStringLiteral("Schl\u00FCssel:"), "Label1");
    KeyLabel = label(QString(), "KeyLabel");
    EmbossLabel = label(QStringLiteral("Kennung:"), "EmbossLabel");
    EmbossLabel->setToolTip(QStringLiteral("individuelle Kennung des einzelnen Schl\u00FCssels, z.B. Gravur"));
    EmbossEd = edit("EmbossEd");
    Label2 = label(QStringLiteral("Besitzer:"), "Label2");
    HolderLabel = label(QString(), "HolderLabel");
    FristLabel = label(QStringLiteral("Frist:"), "FristLabel");
    FristLabel->setToolTip(QStringLiteral("R\u00FCckgabefrist / Erinnerungstermin"));
    FristEd = edit("FristEd");
    LimitUpBtn = new QToolButton(this);
    LimitUpBtn->setObjectName(QStringLiteral("LimitUpBtn"));
    LimitUpBtn->setArrowType(Qt::UpArrow);
    LimitDownBtn = new QToolButton(this);
    LimitDownBtn->setObjectName(QStringLiteral("LimitDownBtn"));
    LimitDownBtn->setArrowType(Qt::DownArrow);
    Label4 = label(QStringLiteral("Bemerkung:"), "Label4");
    RemEd = edit("RemEd");
    SaveBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(KeyLabel, 0, 1, 1, 2);
    grid->addWidget(EmbossLabel, 1, 0);
    grid->addWidget(EmbossEd, 1, 1, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(HolderLabel, 2, 1, 1, 2);
    grid->addWidget(FristLabel, 3, 0);
    auto* deadline = new QHBoxLayout;
    deadline->setSpacing(2);
    deadline->addWidget(FristEd, 1);
    deadline->addWidget(LimitDownBtn);
    deadline->addWidget(LimitUpBtn);
    // The deadline row takes column 1 only, while the other fields span columns 1 and 2. With
    // equal stretch on both columns, the date field and its arrows get about half the width.
    grid->addLayout(deadline, 3, 1);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(RemEd, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addStretch();
    all->addLayout(buttons);
    SaveBtn->setDefault(true);
    // Without autoDefault this button does not become the default when it has the focus, so Enter
    // still triggers SaveBtn there; the space bar presses it.
    CancelBtn->setAutoDefault(false);

    connect(SaveBtn, &QPushButton::clicked, this, [this] { (void)saveBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    connect(LimitUpBtn, &QToolButton::clicked, this, [this] { limitUpDownClick(true); });
    connect(LimitDownBtn, &QToolButton::clicked, this, [this] { limitUpDownClick(false); });
    // Typing, the arrow buttons and the rewrite on leaving the field all change the text, so this
    // one connection keeps the colour right for each of them.
    connect(FristEd, &QLineEdit::textChanged, this, [this] { fristEdChange(); });
    FristEd->installEventFilter(this);
    if (translator) translator->translateNewComponents();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
}

TFristEdForm::~TFristEdForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TFristEdForm::showEvent(QShowEvent* event) {
    // The hints of the labels belong to their fields too (translated by now).
    EmbossEd->setToolTip(EmbossLabel->toolTip());
    FristEd->setToolTip(FristLabel->toolTip());
    QDialog::showEvent(event);
}

// Keeps a pointer to the holding, not a copy: the caller's object must outlive the use of the
// form, because saveBtnClick reads it again.
void TFristEdForm::fill(const TOwnerInfo& holding) {
    m_holding = &holding;
    TMiniDB& db = mainDB();
    SetComponentText(KeyLabel, QString::fromUtf8(db.buildItemText(holding.ItemID, false, 40)), kLangComposed);
    EmbossEd->setText(holding.CopyID);
    QString holder;
    ownerDisplayText(db, holder, THolderRef{holding.OwnerType, holding.HolderID});
    SetComponentText(HolderLabel, holder, kLangComposed);
    FristEd->setText(IsoDateToDisplayDate(holding.Deadline));
    RemEd->setText(holding.Remark);
    // Taken from the same holding as the fields above and passed to saveHoldingDetails with the
    // input, so both must be set together.
    m_shown = holdingDetailsShown(holding);
    SaveBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    // setText emits textChanged only when the text differs. An empty deadline put into the still
    // empty field would not set the colour, hence the direct call.
    fristEdChange();
    EmbossEd->setFocus();
}

// Returns true only for Saved. A rejected field gets the focus and the dialog stays open; Saved
// and Gone close it. Before fill has run there is no holding and nothing happens.
bool TFristEdForm::saveBtnClick() {
    if (!m_holding) return false;
    // The deadline is passed as it stands in the field. Enter triggers the default button without
    // moving the focus, so the text may not have gone through deadlineTextOnExit.
    const THoldingDetailsInput input{EmbossEd->text(), FristEd->text(), RemEd->text()};
    // Both buttons are off while saving, so a second click cannot start another save or cancel
    // this one. They come back before the result is handled, since most results leave the dialog
    // open.
    SaveBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    const THoldingSaveResult r = saveHoldingDetails(mainDB(), *m_holding, input, &m_shown);
    SaveBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    switch (r) {
    case THoldingSaveResult::Saved:
        done(platform::mrOk);
        return true;
    case THoldingSaveResult::BadDeadline:
        FristEd->setFocus();
        return false;
    case THoldingSaveResult::BadRemark:
        RemEd->setFocus();
        return false;
    case THoldingSaveResult::BadCopyId:
        EmbossEd->setFocus();
        return false;
    case THoldingSaveResult::Gone:
        done(platform::mrCancel); // nothing left to edit
        return false;
    default:
        return false; // refused or not saved (shown): the input stays for another try
    }
}

// Steps from the text now in the field, including unsaved typing, not from the stored deadline.
void TFristEdForm::limitUpDownClick(bool up) {
    FristEd->setText(stepDeadlineText(FristEd->text(), up));
}

void TFristEdForm::fristEdChange() {
    QPalette p = FristEd->palette();
    // The colour number has blue in its high byte: 0xA0A0FF is red FF with green and blue A0, a
    // light red for a bad deadline. White marks an acceptable one.
    p.setColor(QPalette::Base, bgrColor(isDeadlineTextBad(FristEd->text()) ? 0xA0A0FF : 0xFFFFFF));
    FristEd->setPalette(p);
}

bool TFristEdForm::eventFilter(QObject* watched, QEvent* event) {
    // The text is rewritten only when the focus leaves, so half-typed dates are not disturbed. The
    // event is then passed on, as the field needs it for its own focus handling.
    if (watched == FristEd && event->type() == QEvent::FocusOut)
        FristEd->setText(deadlineTextOnExit(FristEd->text()));
    return QDialog::eventFilter(watched, event);
}

// Reserves the key, rereads the holding, then runs the dialog. False covers a null holding, a
// refused reservation, a vanished line and a cancelled dialog alike. A given run replaces the
// modal loop: it gets the filled form, and its result counts as the dialog's answer.
bool showFristEdForm(const TOwnerInfo* holding, QWidget* owner, const std::function<int(TFristEdForm&)>& run) {
    if (!holding) return false;
    (void)warnOldVersionOnce();
    // Held in a local variable so that it lasts through rereading, editing and saving.
    const THoldingEditHold hold = openHolding(mainDB(), *holding);
    if (!hold) return false;
    // The line as the file has it now that the key is reserved, not as the caller read it.
    const std::unique_ptr<TOwnerInfo> fresh = holdingInFile(mainDB(), *holding);
    if (!fresh) {
        MsgInfo(GetLngTextCr(91));
        return false;
    }
    // Declared after fresh and therefore destroyed before it, which keeps the form's pointer to
    // the holding valid. Without an owner the active window becomes the parent.
    TFristEdForm form(owner ? owner : QApplication::activeWindow());
    form.adjustSize();
    // Widens the form to at least the zoomed 420 but never narrows it. This comes before placing,
    // so that the position is worked out from the final size.
    form.resize(std::max(form.width(), zoomX(420)), form.height());
    placeOverParentWindow(form);
    form.fill(*fresh);
    const int answer = run ? run(form) : execCounted(form);
    processMessagesCounted();
    return answer == platform::mrOk;
}

} // namespace clavora
