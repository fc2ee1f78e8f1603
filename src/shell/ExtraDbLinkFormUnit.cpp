/*
 * Lets the user edit, remove or follow a record's link to another database in a modal window.
 * showExtraDbLink builds the window, fills the frame from the stored link and hooks the close
 * query, so that closing with OK first runs the frame's jump and the window stays open when the
 * jump fails. The typed path is written to the record only after a close with OK. Removal takes
 * another way: it clears the link at once and closes as cancelled, so nothing is written
 * afterwards.
 */
#include "shell/ExtraDbLinkFormUnit.h"

#include "domain/ExtraDbLinkUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace clavora {

namespace {
constexpr int kDialogWidth = 520;

// The jump button's caption is longer than the footer's "OK": the button grows to its text
// (in either language, at every zoom step) and Cancel moves along.
void fitFootButtons(TWindowFrame* window) {
    // The caption must be set before this runs, because the width is the larger of zoomX(117) and
    // the caption's width plus zoomX(24). Where zoomX leaves numbers as they are, a caption 150
    // wide gives 174, and Cancel starts at 20 + 174 + 15 = 209.
    if (!window) return;
    QPushButton* ok = window->OkBtn;
    QPushButton* cancel = window->CancelBtn;
    const int width = std::max(zoomX(117), ok->fontMetrics().horizontalAdvance(ok->text()) + zoomX(24));
    ok->setGeometry(zoomX(20), ok->y(), width, ok->height());
    cancel->move(ok->x() + width + zoomX(15), cancel->y());
}

QFrame* newBevel(QWidget* parent) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}
} // namespace

TExtraDbLinkFrame::TExtraDbLinkFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("ExtraDbLinkForm"));
    auto* grid = new QGridLayout(this);
    DSLabel = new QLabel(this);
    DSLabel->setObjectName(QStringLiteral("DSLabel"));
    DSLabel->setWordWrap(true);
    Label2 = new QLabel(QStringLiteral("Datenverzeichnis:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PathEd = new QLineEdit(this);
    PathEd->setObjectName(QStringLiteral("PathEd"));
    Label2->setBuddy(PathEd);
    ChooseBtn = new QPushButton(QStringLiteral("durchsuchen"), this);
    ChooseBtn->setObjectName(QStringLiteral("ChooseBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("Verkn\u00FCpfung entfernen"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    RemoveBtn->setAutoDefault(false);
    ChooseBtn->setAutoDefault(false);

    grid->addWidget(DSLabel, 0, 0, 1, 2);
    grid->addWidget(newBevel(this), 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(PathEd, 3, 0);
    grid->addWidget(ChooseBtn, 3, 1);
    grid->addWidget(newBevel(this), 4, 0, 1, 2);
    grid->addWidget(RemoveBtn, 5, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);

    connect(PathEd, &QLineEdit::textChanged, this, [this] { PathEdChange(); });
    connect(ChooseBtn, &QPushButton::clicked, this, [this] { ChooseBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });

    RegisterFormTranslator(this);
    zoomForm(this, 2, [this](TFormZoomer*) {
        // The content is at least zoomX(520) wide and as high as its layout asks. Inside a window,
        // the window takes that size and its foot buttons are fitted again; a frame without a host
        // resizes itself.
        const QSize size = sizeHint().expandedTo(QSize(zoomX(kDialogWidth), 0));
        if (TWindowFrame* window = host()) {
            window->setContentSize(size.width(), size.height());
            fitFootButtons(window);
        } else {
            resize(size);
        }
    });
}

void TExtraDbLinkFrame::PathEdChange() {
    if (TWindowFrame* window = host()) window->OkBtn->setEnabled(canJumpTo(PathEd->text()));
}

void TExtraDbLinkFrame::ChooseBtnClick() {
    const QString chosen = askDatabaseFileName(true);
    if (!chosen.isEmpty()) PathEd->setText(chosen);
}

void TExtraDbLinkFrame::RemoveBtnClick() {
    (void)setOtherDB(ItemID, QString());
    // Closing as cancelled skips both the jump in the close query and the final write in
    // showExtraDbLink, which would store the path still standing in the field again.
    if (TWindowFrame* window = host()) window->closeWith(kResultCancel);
}

bool TExtraDbLinkFrame::OkBtnClick() {
    switch (jumpToOtherDB(PathEd->text())) {
    case TOtherDBJump::Started:
        return true;
    case TOtherDBJump::NotFound: // told; the user may correct the path
        return false;
    case TOtherDBJump::StartFailed:
        MsgError(TranslateText(QStringLiteral("Die weitere Datenbank konnte nicht ge\u00F6ffnet werden."),
                               kLangGerman)
                     .Text);
        return false;
    }
    return false;
}

bool showExtraDbLink(QWidget* owner, int64_t itemID) {
    if (itemID <= 0) return false;
    TContentForm* form = contentFormOf(owner);
    // The window and its content are held by QPointer, since either may be destroyed while
    // showModal runs its event loop. Both are tested again before the path is read.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return false;
    auto* content = new TExtraDbLinkFrame;
    content->ItemID = itemID;
    SetComponentText(content->DSLabel, otherDBRecordCaption(itemID), kLangComposed);
    const QString link = getOtherDB(itemID);
    content->PathEd->setText(link);
    window->setContent(content, true);
    window->setTitle(QStringLiteral("Zu einer weiteren Datenbank springen"), kLangGerman);
    SetComponentText(window->OkBtn, QStringLiteral("Datenbank aufrufen"), kLangGerman);
    fitFootButtons(window);
    // With a link the jump is one key away; without one the path is to be typed first.
    const bool linked = !link.isEmpty();
    // The path was filled in before the frame went into the window, so the first state of the
    // button is set here and not left to PathEdChange.
    window->OkBtn->setEnabled(linked);
    content->RemoveBtn->setEnabled(linked);
    QPointer<TExtraDbLinkFrame> guard(content);
    window->OnCloseQuery = [guard](TWindowFrame*, int result, bool& canClose) {
        if (result == kResultOk) canClose = guard && guard->OkBtnClick();
    };
    const QSize need = content->sizeHint().expandedTo(QSize(zoomX(kDialogWidth), 0));
    window->setContentSize(need.width(), need.height());
    const int result = window->showModal(linked ? static_cast<QWidget*>(window->OkBtn) : content->PathEd);
    const bool ok = result == kResultOk && window && guard;
    // Read before the window is deleted, because the frame with its field may go with it.
    const QString typed = ok ? trimmedLinkText(guard->PathEd->text()) : QString();
    delete window.data();
    if (ok) (void)setOtherDB(itemID, typed);
    return ok;
}

} // namespace clavora
