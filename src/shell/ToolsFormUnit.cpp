/*
 * Shows a dialog of bulk tools on four tabs: mass deletion, automation, compatibility and the
 * release of workstation entries. The click handlers ask for what a tool needs, such as a key
 * system or a building, and pass the answers to a function that does the work; a cancelled
 * question ends the handler before that call. The tools reach the shell through a TToolHooks
 * value, which carries the input check, the page refresh and the wait panel's progress. The dialog
 * is made at the first showing and kept in a global pointer, and prepare brings it up to date
 * before it runs. Key returns go through a TKeyReturnService, by default one that forwards to the
 * handover hooks.
 */
#include "shell/ToolsFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/FreeStationsUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/LinkRepairUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace clavora {

using MassDeleteUnit::specialDeleteText;

namespace {

// The main widget is the dialog's parent and may delete it; the QPointer then turns null, and the
// next showing makes a new dialog.
QPointer<TSpecialDeleteForm> gSpecialDeleteForm;

// Deleting is harmless when no dialog was ever shown, as the pointer is then null.
const platform::GlobalResetRegistrar kReset("ToolsFormUnit", [] {
    delete gSpecialDeleteForm.data();
    gSpecialDeleteForm = nullptr;
});

} // namespace

// ----- wait panel ------------------------------------------------------------------------------

TWaitPanelToolProgress::TWaitPanelToolProgress(QWidget* owner, const QString& message, bool withCancel)
    : m_owner(owner), m_message(message), m_withCancel(withCancel) {}

// Takes down a panel that is still up when the progress object goes, for instance after a tool
// that left early.
TWaitPanelToolProgress::~TWaitPanelToolProgress() {
    end();
}

// The panel is made at the first call and reused by later ones, which only set a new total; after
// end a further call makes a new one. The text is the one last given to setMessage, even if that
// came before the panel. Without an owner there is no panel, and the call just processes pending
// events.
void TWaitPanelToolProgress::begin(int32_t total) {
    if (!m_panel && m_owner)
        m_panel = showWaitPanel(m_owner, m_message, m_withCancel ? MsgDlgUnit::GetText(8) : QString());
    if (m_panel) m_panel->setMax(total);
    // The tool runs in the same thread as the window, so the panel is painted and its Cancel
    // button answers only when events are processed here and in the other progress calls.
    processMessagesCounted();
}

void TWaitPanelToolProgress::setPosition(int32_t position) {
    if (m_panel) m_panel->setPosition(position);
    processMessagesCounted();
}

// Without a panel nobody can cancel, so the answer is false.
bool TWaitPanelToolProgress::cancelRequested() {
    return m_panel && m_panel->cancelled();
}

// The text is kept as well as shown, so that a panel made later starts with it.
void TWaitPanelToolProgress::setMessage(const QString& message) {
    m_message = message;
    if (m_panel) m_panel->setMessage(message);
    processMessagesCounted();
}

// May be called repeatedly: the pointer is cleared, and deleting null does nothing.
void TWaitPanelToolProgress::end() {
    delete m_panel.data();
    m_panel = nullptr;
}

// The lambdas refer to the services and the hooks carry the bare progress pointer, so both must
// outlive the returned value. Nothing is called here; the tool decides when to ask, refresh or
// change page.
TToolHooks shellToolHooks(TShellServices& services, TToolProgress* progress) {
    TToolHooks hooks;
    hooks.inputActive = [&services] { return services.warnIfInputActive(); };
    hooks.progress = progress;
    hooks.refreshAllPages = [&services] { services.refreshAllTabs(false); };
    hooks.showPage = [&services](int page) { services.host().goToPage(page, false); };
    return hooks;
}

// ----- the dialog ------------------------------------------------------------------------------

TSpecialDeleteForm::TSpecialDeleteForm(TShellServices& services, TKeyReturnService& returns, QWidget* parent)
    : QDialog(parent), m_services(services), m_returns(returns), m_progress(this, UnitCV100::GetText(45)) {
    setObjectName(QStringLiteral("SpecialDeleteForm"));
    setWindowTitle(QStringLiteral("Spezialfunktionen"));
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Starts from the dialog's current font, so that size and weight stay and just the family
    // changes.
    QFont f = font();
    f.setFamily(QStringLiteral("Verdana"));
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    m_topText = new QLabel(this);
    m_topText->setObjectName(QStringLiteral("StaticText"));
    m_topText->setWordWrap(true);
    // Set from the unit's text table at every showing.
    m_topText->setProperty(kLngUntranslatedPropertyName, true);
    layout->addWidget(m_topText);
    m_pages = new QTabWidget(this);
    // All three page captions stay readable: the dialog grows to the tab row.
    m_pages->setUsesScrollButtons(false);
    layout->addWidget(m_pages);

    std::vector<QWidget*> pageBodies;
    // Makes a tab and returns the inner page, not the scroll area around it, because the buttons
    // belong in the page's layout.
    auto makePage = [this, &pageBodies](const QString& caption) {
        auto* page = new QWidget(m_pages);
        // The count is read before the tab is added, so the first page is Page0 with the scroll
        // area Page0Scroll, the next one Page1.
        page->setObjectName(QStringLiteral("Page%1").arg(m_pages->count()));
        // The layout installs itself on the page. addButton and the stretch added at the end both
        // rely on its being there.
        new QVBoxLayout(page);
        // The page's title is the text the translation engine re-texts; the tab follows it.
        page->setWindowTitle(caption);
        // A page higher than a small or scaled screen scrolls below its tab.
        QWidget* scroll = newScrollingBody(m_pages, page, page->objectName() + QStringLiteral("Scroll"));
        m_pages->addTab(scroll, caption);
        connect(page, &QWidget::windowTitleChanged, this, [this, scroll](const QString& title) {
            // The tab holds the scroll area, so that is what must be looked up, not the page. The
            // search runs at every change of title because a stored index would go wrong if tabs
            // moved.
            const int index = m_pages->indexOf(scroll);
            if (index >= 0) m_pages->setTabText(index, title);
        });
        pageBodies.push_back(page);
        return page;
    };
    QWidget* deletion = makePage(QStringLiteral("Massenl\u00F6schung"));
    addButton(deletion, "DeletePersonsWithoutKeysBtn",
              QStringLiteral("Personen ohne Schl\u00FCssel l\u00F6schen"),
              &TSpecialDeleteForm::deletePersonsWithoutKeysClick);
    addButton(deletion, "DeleteAllPersonsBtn", QStringLiteral("alle Personen l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllPersonsClick);
    addButton(deletion, "DeleteAllKeysBtn", QStringLiteral("alle Schl\u00FCssel l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllKeysClick);
    addButton(deletion, "DeleteAllKeyIssuancesBtn",
              QStringLiteral("alle Schl\u00FCssel\u00FCbergaben l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllKeyIssuancesClick);
    addButton(deletion, "DeleteAllDoorsBtn", QStringLiteral("alle T\u00FCren l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllDoorsClick);
    addButton(deletion, "DeleteAllCylsBtn", QStringLiteral("alle Zylinder l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllCylsClick);
    // The button exists with its handler connected but is hidden from the start.
    addButton(deletion, "DeleteAllIrrevocable1",
              QStringLiteral("Gel\u00F6schte Datens\u00E4tze endg\u00FCltig l\u00F6schen"),
              &TSpecialDeleteForm::deleteAllIrrevocableClick)
        ->setVisible(false);

    QWidget* automation = makePage(QStringLiteral("Automatisierung"));
    addButton(automation, "ChangeKsBtn", QStringLiteral("Schlie\u00DFanlagen-Zuordnungen \u00E4ndern"),
              &TSpecialDeleteForm::changeKsClick);
    addButton(automation, "ChangeCabBtn", QStringLiteral("Schl\u00FCsselschr\u00E4nke zuordnen"),
              &TSpecialDeleteForm::changeCabClick);
    addButton(automation, "AssignDoorsBtn", QStringLiteral("T\u00FCren zuordnen"),
              &TSpecialDeleteForm::assignDoorsClick);
    addButton(automation, "NewKeysBtn", QStringLiteral("Schl\u00FCssel erzeugen (wie vorhandene Zylinder)"),
              &TSpecialDeleteForm::newKeysClick);
    addButton(automation, "NewCylsBtn", QStringLiteral("Zylinder erzeugen (wie vorhandene Schl\u00FCssel)"),
              &TSpecialDeleteForm::newCylsClick);
    addButton(automation, "ESCylBtn", QStringLiteral("Einzelschl\u00FCssel schlie\u00DFen Zylinder"),
              &TSpecialDeleteForm::esCylClick)
        ->setToolTip(QStringLiteral("gleichnamige Schl\u00FCssel und Zylinder verkn\u00FCpfen"));
    addButton(automation, "GSBtn", QStringLiteral("Verkn\u00FCpfungen reparieren"),
              &TSpecialDeleteForm::gsClick);
    addButton(automation, "MeldKeysBtn", QStringLiteral("Schl\u00FCssel gleicher Schlie\u00DFung vereinen"),
              &TSpecialDeleteForm::meldKeysClick);
    addButton(automation, "MeldCylsBtn", QStringLiteral("Zylinder gleicher Schlie\u00DFung vereinen"),
              &TSpecialDeleteForm::meldCylsClick);
    addButton(automation, "MeldKeysBtn2", QStringLiteral("Schl\u00FCssel mit \u00E4hnlichem Namen vereinen"),
              &TSpecialDeleteForm::meldKeys2Click);

    QWidget* compatibility = makePage(QStringLiteral("Kompatibilit\u00E4t"));
    // The captions of the next two buttons begin with dots and read on from this label, so it has
    // to stay directly above them.
    compatibility->layout()->addWidget(new QLabel(QStringLiteral("Zylinder erstellen ..."), compatibility));
    addButton(compatibility, "DoorsToCylsBtn", QStringLiteral("... f\u00FCr T\u00FCren ohne Zyl.-Angaben"),
              &TSpecialDeleteForm::doorsToCylsClick);
    addButton(compatibility, "ConvertCylsBtn", QStringLiteral("... f\u00FCr T\u00FCren mit Zylinder-Angaben"),
              &TSpecialDeleteForm::convertCylsClick);
    addButton(compatibility, "ConvertKeysBtn", QStringLiteral("Schl\u00FCssel schlie\u00DFen Zylinder"),
              &TSpecialDeleteForm::convertKeysClick)
        ->setToolTip(
            QStringLiteral("Schl\u00FCssel:T\u00FCren wandeln zu Schl\u00FCssel:Zylinder Schlie\u00DFungen"));
    addButton(compatibility, "DelRedundantLinksBtn", QStringLiteral("Redundante Schlie\u00DFungen entfernen"),
              &TSpecialDeleteForm::delRedundantLinksClick);

    QWidget* workstations = makePage(QStringLiteral("Arbeitspl\u00E4tze"));
    auto* about = new QLabel(QStringLiteral("Ein Programm, das nicht mehr l\u00E4uft, kann in der Liste der "
                                            "Arbeitspl\u00E4tze Eintr\u00E4ge hinterlassen, die kein anderes "
                                            "Programm freigibt. Ein Benutzer mit dem Recht zur "
                                            "\"Benutzer-\u00C4nderung\" gibt sie hier frei."),
                             workstations);
    about->setObjectName(QStringLiteral("FreeStationsText"));
    about->setWordWrap(true);
    workstations->layout()->addWidget(about);
    addButton(workstations, "FreeStationsBtn", QStringLiteral("Eintr\u00E4ge von Arbeitspl\u00E4tzen freigeben ..."),
              &TSpecialDeleteForm::freeStationsClick);
    // Both labels and the button are always created; prepare decides at each showing whether this
    // reason is visible.
    m_freeStationsReason = new QLabel(QStringLiteral("Nur ein Benutzer mit dem Recht zur \"Benutzer-\u00C4nderung\" "
                                                     "kann Eintr\u00E4ge freigeben."),
                                      workstations);
    m_freeStationsReason->setObjectName(QStringLiteral("FreeStationsReason"));
    m_freeStationsReason->setWordWrap(true);
    workstations->layout()->addWidget(m_freeStationsReason);

    // The stretch must come after the last button of a page: it takes up the spare height and
    // keeps the buttons together at the top. Added in makePage, it would push them to the bottom.
    // The cast holds because makePage gives each body a QVBoxLayout.
    for (QWidget* page : pageBodies) static_cast<QVBoxLayout*>(page->layout())->addStretch();

    auto* close = new QPushButton(QStringLiteral("Schlie\u00DFen"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    // Closing by the button ends the dialog with the same result as Escape.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    m_pages->setCurrentIndex(pgMassDelete);

    // The destructor takes this registration back, so the two calls belong together.
    RegisterFormTranslator(this);
    // The callback fits the dialog to its contents again when the zoomer calls it.
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

// Unregistering happens here, while the form is still whole; its child widgets are deleted later
// by the base class.
TSpecialDeleteForm::~TSpecialDeleteForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Buttons appear on the page in the order of these calls. The object name is what button()
// searches for, so a renamed button needs the same change in the lookups. The returned pointer
// lets the constructor add a tooltip or hide the button; the page owns it.
QPushButton* TSpecialDeleteForm::addButton(QWidget* page, const char* name, const QString& caption,
                                           void (TSpecialDeleteForm::*handler)()) {
    auto* b = new QPushButton(caption, page);
    b->setObjectName(QString::fromLatin1(name));
    page->layout()->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
}

// Searches through all levels of child widgets and gives null for an unknown name. Callers use the
// result at once, so the name must match one from the constructor exactly.
QPushButton* TSpecialDeleteForm::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

// Asked for the deletion page, it always goes there. Otherwise it only leaves the deletion page,
// for the automation page, and any other page stays as the user left it: a dialog closed on the
// compatibility page opens there again.
void TSpecialDeleteForm::prepare(bool onDeletionPage) {
    if (onDeletionPage)
        m_pages->setCurrentIndex(pgMassDelete);
    else if (m_pages->currentIndex() == pgMassDelete)
        m_pages->setCurrentIndex(pgAutomation);
    m_topText->setText(specialDeleteText(12));
    // Greyed, with the reason beside it, for a user without the right.
    const bool may = mayFreeStationEntries();
    button(QStringLiteral("FreeStationsBtn"))->setEnabled(may);
    m_freeStationsReason->setVisible(!may);
}

// Built anew for each tool run. The value points to this form's own progress object, so it must
// not be kept beyond the form's life.
TToolHooks TSpecialDeleteForm::hooks() {
    return shellToolHooks(m_services, &m_progress);
}

// ----- deletion page ---------------------------------------------------------------------------

void TSpecialDeleteForm::deletePersonsWithoutKeysClick() {
    (void)deletePersonsWithoutKeys(hooks());
}

// Asks for the department and then for the remark; cancelling either one ends here with nothing
// deleted. The remark's field starts with a text the user can change.
void TSpecialDeleteForm::deleteAllPersonsClick() {
    QString department;
    if (!InputTextDialog(GetLngText(25), department, true)) return;
    QString remark = specialDeleteText(21);
    if (!InputTextDialog(specialDeleteText(22), remark, true)) return;
    TMassDeleteRequest request;
    request.entityWords = sharedWords().personWord.Text;
    request.cls = rcPerson;
    request.page = sdpPersons;
    request.remark = remark;
    request.department = department;
    (void)massDelete(request, m_returns, hooks());
}

void TSpecialDeleteForm::deleteAllKeysClick() {
    // "-" takes the keys without a key system.
    const std::optional<int64_t> chosen =
        adminHooks().chooseKeySystemOrNone(button(QStringLiteral("DeleteAllKeysBtn"))->text());
    // An empty optional means the choice was cancelled, while 0 is a real answer: the keys without
    // a key system. The two must not be tested alike.
    if (!chosen) return;
    const int64_t ks = *chosen;
    // For the choice 0 the name is "-", so the suggested remark ends in " (-)" and the entity
    // words end in "/-".
    const QString ksName = ks == 0 ? QStringLiteral("-") : keySystemName(ks);
    QString remark = specialDeleteText(20) + QStringLiteral(" (") + ksName + u')';
    if (!InputTextDialog(specialDeleteText(22), remark, true)) return;
    TMassDeleteRequest request;
    request.entityWords = wordKeys().Text + u'/' + ksName;
    request.cls = rcKey;
    request.page = sdpKeys;
    request.keySystem = ks;
    // Says outright that 0 in keySystem is meant as "none", so that the request does not depend on
    // the number alone.
    request.withoutKeySystem = ks == 0;
    request.remark = remark;
    (void)massDelete(request, m_returns, hooks());
}

// This chooser has no "none" entry, so 0 means no choice was made. The button's own caption is
// passed to it and therefore appears in the current language.
void TSpecialDeleteForm::deleteAllKeyIssuancesClick() {
    const int64_t ks =
        adminHooks().chooseKeySystem(button(QStringLiteral("DeleteAllKeyIssuancesBtn"))->text());
    if (ks == 0) return;
    (void)deleteAllKeyIssuances(ks, QString(), m_returns, hooks());
}

// Limited to one building, and no remark is asked for, unlike for persons and keys.
void TSpecialDeleteForm::deleteAllDoorsClick() {
    const int64_t building = adminHooks().chooseBuilding(button(QStringLiteral("DeleteAllDoorsBtn"))->text());
    if (building == 0) return;
    TMassDeleteRequest request;
    request.entityWords = wordDoors().Text;
    request.cls = rcDoor;
    request.page = sdpDoors;
    request.building = building;
    (void)massDelete(request, m_returns, hooks());
}

void TSpecialDeleteForm::deleteAllCylsClick() {
    const int64_t ks = adminHooks().chooseKeySystem(button(QStringLiteral("DeleteAllCylsBtn"))->text());
    if (ks == 0) return;
    TMassDeleteRequest request;
    // The key system's name is joined to the word for cylinders with a slash, as for keys.
    request.entityWords = wordCylinders().Text + u'/' + keySystemName(ks);
    request.cls = rcCylinder;
    request.page = sdpCylinders;
    request.keySystem = ks;
    (void)massDelete(request, m_returns, hooks());
}

void TSpecialDeleteForm::deleteAllIrrevocableClick() {
    (void)purgeDeletedRecords(hooks());
}

// ----- automation page -------------------------------------------------------------------------

void TSpecialDeleteForm::changeKsClick() {
    // The dialog leaves the screen before the other form opens. The pages are refreshed only if
    // that form reports true, and reject then ends this showing in either case.
    hide();
    if (adminHooks().showKsToolForm()) m_services.refreshAllTabs(false);
    reject();
}

void TSpecialDeleteForm::changeCabClick() {
    hide();
    if (adminHooks().showCabinetToolForm()) m_services.refreshAllTabs(false);
    reject();
}

void TSpecialDeleteForm::assignDoorsClick() {
    // The rights first: a user who may not move doors is not led through the questions.
    if (isToolDenied(moveDoorsPlan())) return;
    // Stays 0 if the first question is answered with No. After Yes a 0 from the chooser ends the
    // handler, so a 0 that reaches moveDoorsToBuilding always comes from that No.
    int64_t from = 0;
    // Both answers go on: Cancel (and Escape) ends here.
    const int fromOne = AskYesNoCancel(GetLngText(172));
    if (fromOne == platform::mrCancel || fromOne == platform::mrNone) return;
    if (fromOne == platform::mrYes) {
        if (AskOkCancel(GetLngText(170)) != platform::mrOk) return;
        from = adminHooks().chooseBuilding(QString());
        if (from == 0) return;
    }
    if (AskOkCancel(GetLngText(171)) != platform::mrOk) return;
    const int64_t to = adminHooks().chooseBuilding(QString());
    if (to == 0) return;
    QPushButton* b = button(QStringLiteral("AssignDoorsBtn"));
    // Events are processed while the tool runs, so a second click could start it again inside the
    // first run. The button is enabled again before the dialog closes, because the same dialog is
    // reused at the next showing.
    b->setEnabled(false);
    processMessagesCounted();
    (void)moveDoorsToBuilding(from, to, hooks());
    // Refreshes whatever the move returned, as its result is not looked at.
    m_services.refreshAllTabs(false);
    b->setEnabled(true);
    reject();
}

void TSpecialDeleteForm::newKeysClick() {
    const int64_t ks = adminHooks().chooseKeySystem(button(QStringLiteral("NewKeysBtn"))->text());
    if (ks == 0) return;
    // Both answers make keys: Cancel (and Escape) makes none.
    const int naming = AskYesNoCancel(GetLngText(52));
    // Only Yes and No go on, so any other answer, including a closed box, makes nothing. Yes
    // passes true for the naming, No passes false.
    if (naming != platform::mrYes && naming != platform::mrNo) return;
    (void)newKeysLikeCylinders(ks, naming == platform::mrYes, hooks());
}

// Unlike newKeysClick, it asks no question about names: the chosen key system is enough.
void TSpecialDeleteForm::newCylsClick() {
    const int64_t ks = adminHooks().chooseKeySystem(button(QStringLiteral("NewCylsBtn"))->text());
    if (ks == 0) return;
    (void)newCylindersLikeKeys(ks, hooks());
}

void TSpecialDeleteForm::esCylClick() {
    (void)linkSingleKeysByLockingNumber(hooks());
}

void TSpecialDeleteForm::gsClick() {
    (void)repairKeyCylinderLinkKinds(hooks());
}

// The chooser gets an empty text here, not the button's caption; a 0 from it ends the handler
// without a merge.
void TSpecialDeleteForm::meldKeysClick() {
    const int64_t ks = adminHooks().chooseKeySystem(QString());
    if (ks != 0) (void)mergeKeysOfEqualLocking(ks, hooks());
}

void TSpecialDeleteForm::meldCylsClick() {
    const int64_t ks = adminHooks().chooseKeySystem(QString());
    if (ks != 0) (void)mergeCylindersOfKeySystem(ks, hooks());
}

void TSpecialDeleteForm::meldKeys2Click() {
    const int64_t ks = adminHooks().chooseKeySystem(QString());
    if (ks != 0) (void)mergeKeyWithSimilar(ks, hooks());
}

// ----- compatibility page ----------------------------------------------------------------------

void TSpecialDeleteForm::doorsToCylsClick() {
    const int answer =
        AskThreeWay(specialDeleteText(9), specialDeleteText(10), specialDeleteText(11), QString(), true);
    // Answer 1 passes true and answer 2 passes false to the tool; everything else counts as
    // cancelled.
    if (answer != 1 && answer != 2) return;
    (void)createCylindersForDoors(answer == 1, hooks());
}

void TSpecialDeleteForm::convertCylsClick() {
    (void)extractCylindersFromDoors(hooks());
}

void TSpecialDeleteForm::convertKeysClick() {
    (void)convertAllKeyDoorLinks(hooks());
}

void TSpecialDeleteForm::delRedundantLinksClick() {
    TControlList disabled;
    // The controls switched off are collected in the list, and the same list is handed back
    // afterwards. A button that was already greyed for lack of a right can so be told from those
    // disabled just for this run.
    disableControls(this, disabled);
    (void)removeRedundantLinks(hooks());
    reenableControls(this, disabled, true);
}

// ----- workstations page ----------------------------------------------------------------------

void TSpecialDeleteForm::freeStationsClick() {
    (void)freeStationEntries(mainDB());
}

// ----- returns through the key handover -------------------------------------------------------

namespace {
// Adapts the handover hooks to the interface the delete tools expect, passing on key, person and
// remark and returning the hooks' answer unchanged.
class THandoverKeyReturns final : public TKeyReturnService {
public:
    bool returnKeyCopies(int64_t key, const QString& remark) override {
        return handoverHooks().returnKeyCopies(key, 0, remark, 0);
    }
    bool returnAllKeysOfPerson(int64_t person, const QString& remark) override {
        return handoverHooks().returnAllKeysOfPerson(person, remark, 0);
    }
    int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark) override {
        return handoverHooks().returnHolderEntriesOfKey(key, remark, 0);
    }
};
} // namespace

// The object lives until the program ends, which suits a dialog that is kept between showings and
// goes on using the service it was given.
TKeyReturnService& handoverKeyReturns() {
    static THandoverKeyReturns returns; // stateless: it asks the hooks in force at each call
    return returns;
}

// ----- showing ---------------------------------------------------------------------------------

void showSpecialDeleteForm(TShellServices& services, TKeyReturnService& returns, bool onDeletionPage) {
    // The data is reloaded before the dialog appears, so that the tools start from the current
    // state.
    services.reloadDBAndRefresh();
    // The services and the key return service are taken in only when the dialog is made; later
    // showings go on with those of the first.
    if (!gSpecialDeleteForm)
        gSpecialDeleteForm = new TSpecialDeleteForm(services, returns, services.host().mainWidget());
    gSpecialDeleteForm->prepare(onDeletionPage);
    (void)execCounted(*gSpecialDeleteForm);
}

// The usual way in, with key returns going through the handover; the longer overload lets a caller
// supply another service.
void showSpecialDeleteForm(TShellServices& services, bool onDeletionPage) {
    showSpecialDeleteForm(services, handoverKeyReturns(), onDeletionPage);
}

// Null before the first showing and after a reset.
TSpecialDeleteForm* specialDeleteForm() {
    return gSpecialDeleteForm.data();
}

} // namespace clavora
