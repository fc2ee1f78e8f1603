// The software users card.
#include "cards/FrameUsersUnit.h"

#include "cards/AuthorisationsFormUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace clavora {

namespace {
// Shows one software user beside the user list and lets his names, remark, password and rights be
// changed. The base class runs the browse, edit and new states; setViewMode and setEditMode switch
// the fields and buttons to match. Plain texts live in the widgets, while a password entry and
// changed rights wait in the users() service. Those waiting values belong to the user being
// edited, so switching user, starting a new one, clearing and cancelling drop them. While
// m_pickForTransfer is set, the card also serves to choose the clerk for the handover page.
constexpr int kPasswordMaxLength = 127;
} // namespace

TFrameUsers::TFrameUsers(QWidget* parent)
    : TFrameMother(pgUsers, std::make_unique<TUsersCardService>(), parent) {
    setObjectName(QStringLiteral("FrameUsers"));
    // Held as a replaceable function so that authorisationsBtnClick does not depend on the dialog.
    // The result comes back through the rights reference, and false means nothing was chosen.
    editRights = [this](int64_t user, QByteArray& rights) {
        return TAuthorisationsForm::editAuthorisations(user, rights, window());
    };

    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(EdContent);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    NameLabel = new QLabel(QStringLiteral("Login-Name:"), EdContent);
    UserNameEd = edit("UserNameEd");
    LabelNice = new QLabel(QStringLiteral("Ausgabename:"), EdContent);
    RealNameEd = edit("RealNameEd");
    Label3 = new QLabel(QStringLiteral("Bemerkung:"), EdContent);
    UserRemMemo = new QPlainTextEdit(EdContent);
    UserRemMemo->setObjectName(QStringLiteral("UserRemMemo"));
    UserRemMemo->setMinimumHeight(zoomY(60));
    UserRemMemo->setMaximumHeight(zoomY(110));
    Label4 = new QLabel(QStringLiteral("Passwort:"), EdContent);
    UserPW1Ed = edit("UserPW1Ed");
    Label5 = new QLabel(QStringLiteral("Wiederholung:"), EdContent);
    UserPW2Ed = edit("UserPW2Ed");
    for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
        pw->setEchoMode(QLineEdit::Password);
        // The limit also applies to setText, so the placeholder that setEditMode writes must fit
        // into it or it would be cut.
        pw->setMaxLength(kPasswordMaxLength);
    }
    AuthorisationsBtn = new QPushButton(QStringLiteral("Berechtigungen ..."), EdContent);
    AuthorisationsBtn->setObjectName(QStringLiteral("AuthorisationsBtn"));
    LoginKeyRemoveBtn = new QPushButton(QStringLiteral("Anmeldeschl\u00FCssel entfernen"), EdContent);
    LoginKeyRemoveBtn->setObjectName(QStringLiteral("LoginKeyRemoveBtn"));
    LoginKeyRemoveBtn->hide();
    int row = 0;
    // The order of the pairs is the order of the rows: five pairs take rows 0 to 4, row ends at 5
    // for the buttons, and row 6 takes the spare height. Only the multi-line remark has its label
    // aligned to the top.
    for (auto [label, field] : {std::pair<QLabel*, QWidget*>{NameLabel, UserNameEd}, {LabelNice, RealNameEd},
                                {Label3, UserRemMemo}, {Label4, UserPW1Ed}, {Label5, UserPW2Ed}}) {
        grid->addWidget(label, row, 0, field == UserRemMemo ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(field, row, 1);
        ++row;
    }
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(zoomX(8));
    buttons->addWidget(AuthorisationsBtn);
    buttons->addWidget(LoginKeyRemoveBtn);
    buttons->addStretch(1);
    grid->addLayout(buttons, row, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row + 1, 1);
    watchReadOnlyTyping(UserNameEd);
    watchReadOnlyTyping(RealNameEd);

    // The button handlers ask commandAllowed() before acting; the methods behind them do not, so
    // code calling those directly has to decide that itself.
    connect(AuthorisationsBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) (void)authorisationsBtnClick();
    });
    connect(LoginKeyRemoveBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) (void)loginKeyRemoveBtnClick();
    });
    connect(JournalBtn, &QToolButton::clicked, this, [this] {
        if (commandAllowed()) userHistoryBtnClick();
    });
    connect(TransferBtn, &QToolButton::clicked, this, [this] {
        if (commandAllowed()) (void)userTransferBtnClick();
    });
    // Goes through the button's click instead of calling the method, so a double click passes the
    // same commandAllowed() check. Outside a pick it does nothing here.
    connect(ListingFrame->ListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_pickForTransfer && TransferBtn->isVisible()) TransferBtn->click();
    });
    ListingFrame->SeekCombo->hide();
    ListingFrame->setBuildingRestriction(false);
    // A view of the past lists the users of its moment only.
    ListingFrame->filter1 = [](int64_t id) { return isUserOfShownData(id); };

    // Must stay behind the creation of the widgets, since these calls write to the fields, labels
    // and buttons made above.
    setViewMode();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFrameUsers::~TFrameUsers() = default;

void TFrameUsers::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    setZoomMode(EdPanel, 2);
    setViewMode();
    setTexts();
    // Comes last because it may show the logged-in user, which fills the fields and sets the view
    // mode again.
    refreshList();
}

void TFrameUsers::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Software-Benutzer"), kLangGerman);
    ListingFrame->setTexts();
    const QString hint = FrameUsersUnit::GetText(11);
    LabelNice->setToolTip(hint);
    RealNameEd->setToolTip(hint);
    arrangeButtons();
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameUsers::setFieldsInput(bool input) {
    for (QLineEdit* e : {UserNameEd, RealNameEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    UserRemMemo->setReadOnly(!input);
    setInputOrViewMode(UserRemMemo, input);
    // readCard reads the read-only flag of UserPW1Ed to tell whether a password could be entered,
    // so the flag is more than appearance and has to follow input.
    for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
        pw->setReadOnly(!input);
        setInputOrLockedMode(pw, input);
    }
}

// Boxes and service are emptied together; clearing only the boxes would leave the entry that
// readCard handed over.
void TFrameUsers::emptyPasswordBoxes() {
    UserPW1Ed->clear();
    UserPW2Ed->clear();
    users().forgetPassword();
}

// Judges the buttons by currentItem(), where 0 means no user is shown, so callers set the current
// user first, as showItem does through its base call.
void TFrameUsers::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    JournalBtn->setVisible(currentItem() != 0);
    TransferBtn->setVisible(currentItem() != 0 && m_pickForTransfer);
    arrangeButtons();
    setFieldsInput(false);
    showLoginKeyBtn();
    // The rights are changed through an edit, which data only looked at does not offer.
    // Without the right to edit users, his own rights are not his to change either.
    AuthorisationsBtn->setEnabled(userAuth().grants(UserCanEditUsers));
}

void TFrameUsers::setEditMode() {
    TFrameMother::setEditMode();
    // With the list locked, no other user can be picked from it while this one is being edited.
    ListingFrame->setEnabled(false);
    showStateButtons();
    JournalBtn->hide();
    TransferBtn->hide();
    arrangeButtons();
    setFieldsInput(true);
    LoginKeyRemoveBtn->hide();
    AuthorisationsBtn->setEnabled(userAuth().grants(UserCanEditUsers));
    // "Unchanged" until the user types a new password; a new user has none to keep.
    if (editState() != csNew) {
        UserPW1Ed->setText(unchangedPasswordPlaceholder());
        UserPW2Ed->setText(unchangedPasswordPlaceholder());
    } else {
        emptyPasswordBoxes();
    }
    UserNameEd->setFocus();
}

void TFrameUsers::clearCard() {
    TFrameMother::clearCard();
    users().dropPendingRights();
    UserNameEd->clear();
    RealNameEd->clear();
    UserRemMemo->clear();
    emptyPasswordBoxes();
    setViewMode();
}

void TFrameUsers::showItem(int64_t id) {
    const TUserFields f = users().load(id);
    // An empty name means there is no user to show; the card then keeps what it showed before.
    if (f.name.isEmpty()) return;
    // Has to run before the base call changes currentItem(). With user 7 shown, showing 7 again
    // keeps rights waiting to be saved, while showing 9 drops them.
    if (id != currentItem()) users().dropPendingRights();
    TFrameMother::showItem(id);
    setViewMode();
    UserNameEd->setText(f.name);
    RealNameEd->setText(f.printName);
    UserRemMemo->setPlainText(f.remark);
    emptyPasswordBoxes();
    showLoginKeyBtn();
}

void TFrameUsers::refreshList() {
    TFrameMother::refreshList();
    // While browsing the shown user stays, else the logged-in one is shown (when the data shown
    // holds him).
    if (editState() == csBrowsing && currentItem() == 0 && currentUserID() > 0 && isUserOfShownData(currentUserID()))
        showItem(currentUserID());
}

bool TFrameUsers::newRecord() {
    // A refused start returns before anything is dropped, so waiting rights survive it.
    if (!TFrameMother::newRecord()) return false;
    users().dropPendingRights();
    UserNameEd->setFocus();
    return true;
}

void TFrameUsers::cancelEdit() {
    // Dropped explicitly because showItem keeps waiting rights when the same user is shown again.
    users().dropPendingRights();
    emptyPasswordBoxes();
    TFrameMother::cancelEdit();
}

TCardSaveRequest TFrameUsers::readCard() {
    // A new user is sent as 0, whatever currentItem() says; an existing one keeps his ID. The
    // password does not travel in the request but is handed to the service just before it.
    const int64_t id = editState() == csNew ? 0 : currentItem();
    users().setPasswordEntry(
        passwordEntryOf(!UserPW1Ed->isReadOnly(), UserPW1Ed->text(), UserPW2Ed->text()));
    return TUsersCardService::request(id, {UserNameEd->text(), RealNameEd->text(), UserRemMemo->toPlainText()});
}

QWidget* TFrameUsers::nameField() const {
    return UserNameEd;
}

void TFrameUsers::afterSaveCard(int64_t id) {
    TShellServices* s = shellServices();
    // Entry 0 of the register holds its titles: more than two entries are two clients or more.
    if (!s || shellGlobals().sandboxMode || gClientRegister().size() <= 2) return;
    if (AskYesNo(GetLngTextCr(9)) == platform::mrYes) (void)copyRecordToOtherClientDBs(id, *s);
}

bool TFrameUsers::letterCommand(QChar letter) {
    // Withheld from the base class, which gets every other letter. The comparison is exact, so a
    // lower-case d is passed on.
    if (letter == QLatin1Char('D')) return false;
    return TFrameMother::letterCommand(letter);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TFrameUsers::authorisationsBtnClick() {
    // Rights are edited for an existing ID, which a new user does not have until he is saved.
    if (editState() == csNew) {
        MsgInfo(FrameUsersUnit::GetText(10));
        return false;
    }
    if (currentItem() == 0) return false;
    // Reloads before the permission check and before the rights are read, so both work on current
    // data. Without a shell only the database is reloaded.
    if (TShellServices* s = shellServices())
        s->reloadDBAndRefresh();
    else
        (void)mainDB().reloadDB();
    if (users().isDenied()) return false;
    // Remembers who opened the edit. If the dialog is dismissed, only an edit begun here is
    // cancelled; one already running keeps its typed texts.
    const bool startedHere = editState() == csBrowsing;
    if (startedHere && !startEdit()) return false;
    QByteArray rights = users().rightsToShow(currentItem());
    if (editRights && editRights(currentItem(), rights)) {
        // The rights are only parked in the service and the card stays in edit mode, so cancelling
        // still discards them.
        users().setPendingRights(rights);
        return true;
    }
    if (startedHere) cancelEdit();
    return false;
}

void TFrameUsers::showLoginKeyBtn() {
    // Offered only where it can succeed: a session that only looks, or a user who may not
    // change the shown user, is not asked a question that ends in a refusal.
    LoginKeyRemoveBtn->setVisible(editState() == csBrowsing && users().mayRemoveLoginKey(currentItem()));
}

bool TFrameUsers::loginKeyRemoveBtnClick() {
    const int64_t id = currentItem();
    // Works only while browsing, so the removal is not part of an edit that could be cancelled
    // afterwards.
    if (editState() != csBrowsing || id <= 0 || !users().hasLoginKey(id)) return false;
    // Asked anyway where it cannot succeed: the reason, without a question before it.
    if (!users().mayRemoveLoginKey(id)) {
        (void)users().removeLoginKey(id);
        showLoginKeyBtn();
        return false;
    }
    if (AskYesNoDefaultNo(FrameUsersUnit::GetTextFmt(14, UserNameEd->text())) != platform::mrYes)
        return false;
    const bool removed = users().removeLoginKey(id);
    // Judged again whether or not the removal succeeded, since the answer of mayRemoveLoginKey may
    // have changed.
    showLoginKeyBtn();
    return removed;
}

void TFrameUsers::userHistoryBtnClick() {
    if (currentItem() == 0) return;
    if (TShellServices* s = shellServices()) s->showItemJournal(rcUser, currentItem());
}

// ---------------------------------------------------------------------------------------------
// The clerk of a handover

void TFrameUsers::showTransferBtn() {
    // Also checks for browsing, because a pick can begin or end during an edit, when the button
    // must stay hidden. The flag is kept, and the next setViewMode shows the button.
    TransferBtn->setVisible(m_pickForTransfer && editState() == csBrowsing && currentItem() != 0);
    arrangeButtons();
}

void TFrameUsers::beginPickForTransfer() {
    m_pickForTransfer = true;
    showTransferBtn();
}

void TFrameUsers::endPickForTransfer() {
    m_pickForTransfer = false;
    showTransferBtn();
}

bool TFrameUsers::userTransferBtnClick() {
    if (!m_pickForTransfer || currentItem() == 0) return false;
    TShellServices* s = shellServices();
    if (!s) return false;
    TPageFrame* page = s->host().createPageFrame(pgTransfer);
    if (!page) return false;
    // The handover page takes the shown user as its clerk (and ends the pick).
    const bool taken = page->takePickedHolderAndUser();
    s->host().goToPage(pgTransfer, true);
    return taken;
}

} // namespace clavora
