// The shell services: messages, wait messages, guards, refresh and caption.
#include "shell/UnitCV100WinServices.h"
#include "shell/LoginSessionUnit.h"

#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/AppTermination.h"
#include "platform/Presenter.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/WaitPanelUnit.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QLocale>

namespace clavora {

namespace UnitCV100Win {
namespace {
// The numbers are the keys for GetText() and its relatives. They need not be consecutive: 5 and 6
// have no entry.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "UnitCV100Win",
        {
            {1, u"Die Eingabemaske ist nicht im Bearbeitungsmodus.#13#Bitte klicken Sie zuvor auf "
                u"\"\u00C4ndern\" "
                u"oder \"Neu\"."},
            {2, u"eigene Anlage"},
            {3, u"am Geb\u00E4ude"},
            {4,
             u"Eine Eingabe ist noch aktiv (gelbe Felder).#13#Bitte zun\u00E4chst Speichern oder Abbrechen "
             u"w\u00E4hlen."},
            {7, u"Internet-Links wurden vom Administrator gesperrt."},
            {8, u"Clavora  -  Schl\u00FCsselverwaltung    Schlie\u00DFanlagen und Schl\u00FCssel im Griff"},
            {9, u"Export"},
            {10, u"Der Datensatz wurde auf weitere %1 Datenbanken kopiert."},
            {11, u"Bei folgenden Datenbanken ist die Kopie jedoch FEHLGESCHLAGEN ..."},
            {12, u"Kopiervorgang fehlgeschlagen."},
            {13, u"Datenbank \u00F6ffnen"},
            {14, u"Bitte beenden Sie zuerst die aktuelle \u00DCbergabe."},
            {15, u"Eine Eingabe ist noch aktiv (gelbe Felder).#13#M\u00F6chten Sie die \u00C4nderungen vor dem "
                 u"Beenden speichern?"},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
TLngStrRec GetTextRec(int number) {
    return GetUnitText(texts(), number);
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace UnitCV100Win

namespace {
// Points to the services without owning them. It is null until setShellServices() is called, and
// again after a reset or once the registered object is destroyed, so users of shellServices() must
// allow for null.
TShellServices* gServices = nullptr;
void resetServices() {
    gServices = nullptr;
}
const platform::GlobalResetRegistrar kReset("shell.UnitCV100Win.services", &resetServices);

constexpr int32_t kLoadStateRestricted = 5;
constexpr int kMaxNameLength = 100;

// Sounds only under a full QApplication. With a plain QCoreApplication, or none at all, the cast
// gives null and nothing happens.
void beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
} // namespace

TShellServices* shellServices() {
    return gServices;
}
void setShellServices(TShellServices* services) {
    gServices = services;
}

// Constructing the object does not make it the one shellServices() returns; setShellServices() has
// to be called for that.
TShellServices::TShellServices(platform::Presenter& presenter, TPageHost& host)
    : m_presenter(presenter), m_host(host) {}

// The global pointer is cleared only if it still points here, so destroying an older object does
// not unregister a newer one.
TShellServices::~TShellServices() {
    delete m_waitPanel.data();
    if (gServices == this) gServices = nullptr;
}

// The scoped presenter lives just as long as the call of fn, so the dialogs fn opens go through
// this object's presenter. The result of fn is passed on, which lets callers use the answer to a
// question.
template <class F> auto TShellServices::withPresenter(F&& fn) const {
    platform::ScopedPresenter scoped(m_presenter);
    return fn();
}

bool TShellServices::ending() const {
    return platform::applicationTerminating();
}

// ---------------------------------------------------------------------------------------------
// Standard messages

void TShellServices::showFileAccessBlocked() {
    // While the application is ending, this message and the next ones are dropped, so that no
    // dialog holds up the shutdown.
    if (ending()) return;
    withPresenter([] { tellUntoldAccessRefusal(); });
}

void TShellServices::showCannotCreateDBMessage() {
    if (ending()) return;
    withPresenter([] { return MsgError(UnitCV100::GetText(151) + QLatin1Char('\r') + PgmSet().DataPath); });
}

void TShellServices::showPrintErrorMessage() {
    if (ending()) return;
    withPresenter([] { return MsgError(UnitCV100::GetText(29)); });
}

void TShellServices::showPleaseLoginMessage() {
    if (ending()) return;
    // The login page is brought up first, so it is already there when the user closes the message.
    m_host.goToPage(pgLogin, false);
    withPresenter([] { return MsgInfo(UnitCV100::GetText(30)); });
}

void TShellServices::showEnterNameMessage() {
    if (ending()) return;
    withPresenter([] { return MsgError(UnitCV100::GetText(31)); });
}

void TShellServices::showFinishInputMessage() {
    if (ending()) return;
    withPresenter([] { return MsgError(UnitCV100::GetText(32)); });
}

void TShellServices::showProgramIncompleteError(int number) {
    if (ending()) return;
    // The number is forced into 0 to 255 before it is shown: -1 appears as 0 and 300 as 255.
    const int n = std::clamp(number, 0, 255);
    withPresenter([n] { return MsgError(UnitCV100::GetTextFmt(33, QString::number(n))); });
}

void TShellServices::showNotInEditModeMessage() {
    beep();
    withPresenter([] { return MsgInfo(UnitCV100Win::GetText(1)); });
}

// ---------------------------------------------------------------------------------------------
// Wait messages

void TShellServices::showWaitPanelOnMain(const QString& text, QWidget* ownWindow) {
    // Both conditions are needed. On the first hold the count is already 1 while no panel is up,
    // and m_waitShown being false lets that call go on and create it.
    if (m_waitHolds > 0 && m_waitShown) {
        // A hold keeps its panel; the step inside only lets it repaint.
        processMessagesCounted();
        return;
    }
    // The page control stays disabled until hideWaitMessage() enables it again, so each wait
    // message needs its hide or release.
    m_host.setPageControlEnabled(false);
    // Outside a hold a new message replaces the panel of the one before, so there is at most one
    // panel.
    delete m_waitPanel.data();
    // A hidden or missing own window falls back to the main widget. If that is null too, no panel
    // is made, and the code using m_waitPanel copes with that.
    QWidget* over = ownWindow && ownWindow->isVisible() ? ownWindow : m_host.mainWidget();
    if (over) m_waitPanel = showWaitPanel(over, text);
    // Set even if no panel could be made, so that steps inside a hold still take the short way at
    // the top.
    m_waitShown = true;
    processMessagesCounted();
}

void TShellServices::showWaitMessage() {
    showWaitPanelOnMain(UnitCV100::GetText(45));
}
void TShellServices::showPrintingMessage() {
    showWaitPanelOnMain(UnitCV100::GetText(7));
}
void TShellServices::showExportMessage() {
    showWaitPanelOnMain(UnitCV100::GetText(154));
}
void TShellServices::showPrintOrExportMessage(bool exporting) {
    showWaitPanelOnMain(UnitCV100::GetText(exporting ? 154 : 7));
}

// Holds nest, and each needs one releaseWaitMessage(). Only the outermost puts up the panel, so
// ownWindow has no effect on an inner hold.
void TShellServices::holdWaitMessage(QWidget* ownWindow) {
    if (m_waitHolds++ == 0) showWaitPanelOnMain(UnitCV100::GetText(45), ownWindow);
}

// With two holds the first release only lowers the count to 1, and the second hides the panel. A
// release without a hold is ignored and cannot push the count below zero.
void TShellServices::releaseWaitMessage() {
    if (m_waitHolds <= 0 || --m_waitHolds > 0) return;
    hideWaitMessage();
}

// Without a panel nothing happens, and no messages are run either. The maximum is set before the
// position, so the position is measured against the new range.
void TShellServices::setWaitProgress(int position, int max) {
    if (TWaitPanel* panel = m_waitPanel.data()) {
        if (panel->max() != max) panel->setMax(max);
        panel->setPosition(position);
        processMessagesCounted();
    }
}

// Ignored while a hold is active. A refresh inside a hold can therefore call it at its end without
// taking the panel away from the outer work.
void TShellServices::hideWaitMessage() {
    if (m_waitHolds > 0) return;
    delete m_waitPanel.data();
    m_waitShown = false;
    m_host.setPageControlEnabled(true);
}

TWaitPanel* TShellServices::waitPanel() const {
    return m_waitPanel.data();
}

// ---------------------------------------------------------------------------------------------
// Guards

int32_t TShellServices::busyFlags() const {
    // Collects as bits what is still in progress: a locked database file, items reserved by this
    // station and journal lines not yet written. 0 means nothing is open.
    int32_t flags = 0;
    TMiniDB& db = mainDB();
    if (db.isDBFileLocked()) flags |= bfFileHeld;
    if (const TItemsLock* lock = db.itemsLock()) {
        const QByteArray& own = lock->ownEntry();
        // An own entry that reads "attend" does not count as a reservation.
        if (!own.isEmpty() && own != "attend") flags |= bfItemsReserved;
    }
    // A journal that may write nothing (time travel, read-only data) has nothing pending:
    // its lines are never written, and waiting for them would keep the window from closing.
    TLogFilesList& journal = historyLog();
    // One file with pending lines is enough for the flag, so the loop stops at the first.
    for (int i = 0; journal.writable() && i < journal.count(); ++i) {
        if (const TLogFile* file = journal.file(i); file && file->pendingLineCount() > 0) {
            flags |= bfJournalPending;
            break;
        }
    }
    return flags;
}

// The part of busyFlags() that is merely waiting to be written. Pending journal lines belong to
// it, reservations only if the database lists items left reserved, and a held file never does.
// What remains after masking these bits out is work really in progress.
int32_t TShellServices::heldBackFlags() const {
    const int32_t flags = busyFlags();
    int32_t held = flags & bfJournalPending;
    if (!mainDB().itemsLeftReserved().empty()) held |= flags & bfItemsReserved;
    return held;
}

// Items are retried only with a loaded database whose file is not locked, journal lines only while
// nobody holds the journal. The results are dropped on purpose: callers see what was achieved by
// reading the flags again.
void TShellServices::retryHeldBackWrites() {
    TMiniDB& db = mainDB();
    if (!db.itemsLeftReserved().empty() && db.isLoaded() && !db.isDBFileLocked())
        (void)db.retryItemsLeftReserved();
    if ((busyFlags() & bfJournalPending) && historyLog().holdCount() == 0) (void)historyLog().flushAll(true, false);
}

// Returns true if the caller must not go on, and the user has then been told why unless the
// program is ending. Held-back writes get another try first, so a command is not refused for
// something that can be finished now. With leaving set, such writes lead to a question instead of
// a refusal.
bool TShellServices::warnIfBusy(bool leaving) {
    QString untold;
    if (heldBackFlags() != 0) {
        retryHeldBackWrites();
        untold = takeUntoldAccessRefusal();
    }
    // Read only now, because the retry above may have cleared some of the bits.
    int32_t flags = busyFlags();
    // The mask makes sure that nothing but held-back writes is open. With pending journal lines
    // alone the refusal text is shown; if the file is held as well, bfFileHeld survives the mask
    // and the general message below is used.
    if (!leaving && flags != 0 && (flags & ~heldBackFlags()) == 0 && !untold.isEmpty()) {
        // Only writes held back for another workstation's lock are left, and that lock was
        // refused again just now: the command waits for the same workstation and says so in
        // the one wording every such wait has. What is held back stays and goes at the next try.
        if (!ending()) withPresenter([&] { platform::presenter().plainMessage(untold); });
        return true;
    }
    if (leaving) {
        // Another station's lock never keeps the program from ending: the user hears what is
        // not written yet, may wait for the other station and try again, or end all the same.
        for (int32_t held = heldBackFlags(); held != 0; held = heldBackFlags()) {
            QString text = GetLngTextCr(234);
            // With nothing left to save (in the file's image or the record being written back)
            // only the reservation waits, and it ends with the run.
            const bool owed = mainDB().isModified() || mainDB().isCurrentChanged();
            if (held & bfItemsReserved) text += QLatin1Char('\r') + GetLngTextCr(owed ? 235 : 238);
            if (held & bfJournalPending) text += QLatin1Char('\r') + GetLngTextCr(236);
            text += QStringLiteral("\r\r") + GetLngTextCr(237);
            // Yes tries again, and the flags are read anew for the next round. The loop ends when
            // nothing is held back or the user gives another answer.
            if (withPresenter([&] { return AskYesNoBothActing(text); }) != platform::mrYes) break;
            retryHeldBackWrites();
        }
        // Held-back writes no longer count here, so only work in progress, such as a held file,
        // can still stop the program from ending.
        flags = busyFlags() & ~heldBackFlags();
    }
    if (flags == 0) return false;
    QString text = GetLngTextCr(183) + QLatin1Char('\r') + GetLngTextCr(184) + QLatin1Char('\r');
    // Each open bit adds its own line, so the message may name several reasons at once.
    if (flags & bfFileHeld) text += QLatin1Char('\r') + GetLngTextCr(203);
    if (flags & bfItemsReserved) text += QLatin1Char('\r') + GetLngTextCr(204);
    if (flags & bfJournalPending) text += QLatin1Char('\r') + GetLngTextCr(205);
    withPresenter([&] { return MsgError(text); });
    return true;
}

// The checks run from the cheapest to the most specific and stop at the first that fails, so the
// user sees one message at most. A nested call is turned down silently, since the outer action is
// still running.
bool TShellServices::checkDBReady() {
    if (nestingCounter() != 0) return false;
    if (warnIfBusy()) return false;
    // The login sets the acting user; a database without user records logs in by name only.
    if (currentUserID() == 0 && shellGlobals().currentUserName.isEmpty()) {
        showPleaseLoginMessage();
        return false;
    }
    if (!mainDB().isLoaded()) {
        withPresenter([] { return MsgError(UnitCV100::GetText(152)); });
        return false;
    }
    return true;
}

// True only for a loaded database in the normal state, with neither sandbox nor time travel
// active. Otherwise one message covers all these cases.
bool TShellServices::checkNotInSandbox() {
    const TShellGlobals& g = shellGlobals();
    const TMiniDB& db = mainDB();
    if (!g.sandboxMode && !g.timeTravelMode && db.isLoaded() && db.loadState() == lsNormal) return true;
    withPresenter([] { return MsgError(UnitCV100::GetText(75)); });
    return false;
}

// Here true means blocked, with the state already shown, while the check functions above return
// true when the caller may go on.
bool TShellServices::showDBStateIfBlocked() {
    if (mainDB().loadState() != kLoadStateRestricted) return false;
    const QString text = mainDB().getDBStateText();
    withPresenter([&] {
        outputHooks().showMsgDlgFrameInfo(m_host.mainWidget(), text);
        return 0;
    });
    return true;
}

// Tests whether access can be had at this moment. The ticket is local and not handed over, so a
// caller that wants to write must take its own, for example through lockDBForSave().
bool TShellServices::checkExclusiveDBAccess() {
    TMiniDB& db = mainDB();
    TAccessTicket ticket = db.lockAccess(m_host.mainWidget());
    if (!ticket) {
        showFileAccessBlocked();
        return false;
    }
    if (const TItemsLock* lock = db.itemsLock()) {
        const QByteArray station = lock->getAttendingStation();
        if (!station.isEmpty()) {
            // The ticket is given back before the message opens; otherwise other stations would be
            // kept waiting until the user closes it.
            ticket.release();
            withPresenter([&] {
                showNoExclusiveAccess(station);
                return 0;
            });
            return false;
        }
    }
    return true;
}

// Up to 100 characters pass and 101 are too many; "|" and ";" are refused at any length. If a name
// breaks both rules, the message about the length is shown.
bool TShellServices::checkNameAllowed(const QString& name, const QString& fieldLabel) {
    const bool tooLong = name.size() > kMaxNameLength;
    if (!tooLong && !name.contains(QLatin1Char('|')) && !name.contains(QLatin1Char(';'))) return true;
    const QString label = TranslateText(fieldLabel, kLangGerman).Text;
    withPresenter([&] { return MsgWarning(GetLngTextFmt(tooLong ? 11 : 95, label)); });
    return false;
}

// An item's own key system comes first. A door without one takes that of its first linked
// cylinder, or of its first key if it has no cylinder. A linked cylinder decides even if it has no
// key system itself: the key is then not asked. Other classes without their own give 0.
int64_t getItemKeySystemOfDoor(int64_t id) {
    TMiniDB& db = mainDB();
    if (const int64_t own = db.getItemKeySystem(id); own > 0) return own;
    if (db.getItemClass(id) != rcDoor) return 0;
    if (const int64_t cylinder = db.getFirstLinkedItem(id, rcCylinder)) return db.getItemKeySystem(cylinder);
    if (const int64_t key = db.getFirstLinkedItem(id, rcKey)) return db.getItemKeySystem(key);
    return 0;
}

// Gathers the reasons why the item is hidden and names them in one warning, separated by a comma
// if both apply. Returns true if it warned.
bool TShellServices::warnIfHiddenForUser(int64_t id) {
    const TUserAuth& auth = userAuth();
    QString hidden;
    const int64_t keySystem = getItemKeySystemOfDoor(id);
    if (keySystem > 0 && auth.HiddenKeySystems.indexOf(keySystem) >= 0) hidden = UnitCV100::GetText(1);
    if (auth.HiddenBuildings.count() > 0 && !isItemVisibleUnderHiddenBuildings(id, auth.HiddenBuildings)) {
        if (!hidden.isEmpty()) hidden += QStringLiteral(", ");
        hidden += wordBuilding().Text;
    }
    if (hidden.isEmpty()) return false;
    withPresenter([&] {
        return MsgWarning(GetLngTextCr(283) + QLatin1Char('\r') + QLatin1Char('(') + hidden +
                          QLatin1Char(')'));
    });
    return true;
}

// An item in createdItems is visible whatever the hidden lists say, so this test has to come
// first. After that, either list alone can hide the item.
bool TShellServices::isVisibleToUser(int64_t id) {
    if (shellGlobals().createdItems.indexOf(id) >= 0) return true;
    const TUserAuth& auth = userAuth();
    if (auth.HiddenKeySystems.count() > 0) {
        const int64_t keySystem = getItemKeySystemOfDoor(id);
        // A key system of 0 means none, so such an item is never hidden by this list.
        if (keySystem > 0 && auth.HiddenKeySystems.indexOf(keySystem) >= 0) return false;
    }
    if (auth.HiddenBuildings.count() > 0 && !isItemVisibleUnderHiddenBuildings(id, auth.HiddenBuildings))
        return false;
    return true;
}

// The caller passes the reload counter it noted earlier. The database is reloaded here, and a
// different counter means the data has changed since then: the pages are refreshed, the user is
// told, and false asks the caller to start again from the new state.
bool TShellServices::checkDBNotChangedMeanwhile(int32_t counter) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return true;
    (void)db.reloadDB();
    if (db.reloadCounter() == counter) return true;
    refreshAllTabs(false);
    withPresenter([] { return MsgInfo(GetLngTextCr(91)); });
    return false;
}

// Puts all items below their minimum into a single message, one name per line. If none is below,
// nothing is shown.
void TShellServices::reportItemsBelowMinimum(const TItemList& items) {
    // The warning belongs to the database's minimum-stock switch.
    if (!minStockKeysSet()) return;
    QString names;
    for (const int64_t id : items) {
        if (!isBelowMinimumStock(id, false)) continue;
        names += QString::fromUtf8(mainDB().getCachedName(id)) + QLatin1Char('\r');
    }
    if (names.isEmpty()) return;
    withPresenter([&] { return MsgInfo(GetLngTextCr(222) + QLatin1Char('\r') + names); });
}

// Lists the linked keys one per line, then gives the name of the double lock itself as the reason.
// Without a name the reason line is left out.
QString doubleLockMessageText(int64_t doubleLock) {
    TMiniDB& db = mainDB();
    QString text = GetLngTextCr(47) + QStringLiteral("\r\r");
    TItemList keys;
    db.getItemLinks(doubleLock, 16, keys);
    for (const int64_t key : keys)
        text +=
            QStringLiteral(" *  ") + QString::fromUtf8(db.buildItemText(key, false, 40)) + QLatin1Char('\r');
    const QString name = QString::fromUtf8(db.getItemName(doubleLock));
    if (!name.isEmpty())
        text += QLatin1Char('\r') + TranslateText(QStringLiteral("Reason"), kLangEnglish).Text +
                QStringLiteral(": ") + name;
    return text;
}

void TShellServices::showDoubleLockMessage(int64_t doubleLock) {
    const QString text = doubleLockMessageText(doubleLock);
    withPresenter([&] { return MsgError(text); });
}

// ---------------------------------------------------------------------------------------------
// Refresh

void TShellServices::refreshAllTabs(bool withDeadlines) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return;
    // Noted before the pages are read, because messages run during the refresh. A
    // refreshIfDBChanged() called from there then sees no difference and does not start a second
    // refresh, while a later reload still shows up as a change.
    m_notedReloadCounter = db.reloadCounter();
    const bool hasGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // Qt stacks override cursors, so this must be matched by the restore at the end. Both depend
    // on hasGui, because a plain QCoreApplication has no cursor.
    if (hasGui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showWaitMessage();
    // Eight list pages make eight steps. The deadline and journal pages share the ninth.
    const int steps = withDeadlines ? 9 : 8;
    int step = 0;
    // A page without a frame still counts as a step, so the progress reaches its maximum. The flag
    // matters only without a panel, since setWaitProgress() runs messages itself.
    const auto refresh = [this, &step, steps](int page, bool letMessagesRun) {
        if (TPageFrame* frame = m_host.pageFrame(page)) frame->refreshList();
        if (m_waitPanel)
            setWaitProgress(++step, steps); // lets messages run
        else if (letMessagesRun)
            processMessagesCounted();
    };
    refresh(pgKeys, false);
    refresh(pgBuildings, false);
    refresh(pgCylinders, true);
    refresh(pgGroups, true);
    refresh(pgDoors, true);
    refresh(pgCabinets, false);
    refresh(pgPersons, true);
    refresh(pgUsers, false);
    if (withDeadlines) {
        if (TPageFrame* frame = m_host.pageFrame(pgLimits)) (void)frame->searchDeadlines();
        // The journal page reads a changed journal again once it is shown and this has ended.
        if (TPageFrame* frame = m_host.pageFrame(pgHistory)) frame->refreshList();
        setWaitProgress(++step, steps);
    }
    // Runs while the panel and the wait cursor are still up, so its work counts as part of the
    // refresh.
    if (m_afterRefresh) m_afterRefresh();
    hideWaitMessage();
    if (hasGui) QGuiApplication::restoreOverrideCursor();
}

void TShellServices::refreshIfDBChanged() {
    // The deadline page searches again too: another workstation's booking shows there as well.
    if (mainDB().reloadCounter() != m_notedReloadCounter) refreshAllTabs(true);
}

// The result of the reload is not used. Whether the pages need a refresh is decided by the reload
// counter alone.
void TShellServices::reloadDBAndRefresh() {
    (void)mainDB().reloadDB();
    refreshIfDBChanged();
}

void TShellServices::refreshIfFileChanged() {
    if (!mainDB().isLoaded() || !commandAllowed()) return;
    reloadDBAndRefresh();
}

// The ticket comes first and the reload second, so the caller changes the state that is current
// under its own access. The caller must test the ticket, which is empty if no database is loaded
// or access was refused, and keep it until the save is done.
TAccessTicket TShellServices::lockDBForSave() {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) {
        withPresenter([] { return MsgError(UnitCV100::GetText(152)); });
        return {};
    }
    TAccessTicket ticket = db.lockAccess(m_host.mainWidget());
    if (!ticket) {
        showFileAccessBlocked();
        return ticket;
    }
    reloadDBAndRefresh();
    return ticket;
}

// Shows the current record of the person, key and cylinder pages again. A page in edit mode is
// skipped, as showing the record would overwrite the user's input, and so is one with no current
// record.
void TShellServices::reshowCurrentRecords() {
    if (!mainDB().isLoaded()) return;
    for (const int page : {pgPersons, pgKeys, pgCylinders}) {
        TPageFrame* frame = m_host.pageFrame(page);
        if (!frame || frame->isEditing()) continue;
        if (const int64_t id = frame->currentItem()) frame->showItem(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Caption and title

QString TShellServices::buildMainCaption(const QString& suffix) const {
    // A given suffix wins over the time-travel date. The parts end up as front, program text and
    // user name, joined by dashes, and an empty part is left out together with its dash.
    QString front = suffix;
    const TShellGlobals& g = shellGlobals();
    if (front.isEmpty() && g.timeTravelMode && g.timeTravelDate.isValid()) {
        // The program's date format, with the year in four digits.
        front = UnitCV100::GetText(108) + QLatin1Char(' ') +
                PackedDateToText(DateToPackedDate(g.timeTravelDate.date())) + QLatin1Char(' ') +
                g.timeTravelDate.time().toString(QStringLiteral("hh:mm"));
    }
    QString caption = UnitCV100Win::GetText(8);
    if (!front.isEmpty()) caption = front + QStringLiteral("  -  ") + caption;
    if (const QString user = getCurrentUserPrintName(); !user.isEmpty())
        caption += QStringLiteral("  -  ") + user;
    return caption;
}

// Here the program name comes first, unlike in the main caption: the suffix "Export" gives
// "Clavora  -  Export". Without a suffix, time travel supplies its own text, and otherwise the
// name stands alone.
QString TShellServices::applicationTitle(const QString& suffix) const {
    QString s = suffix;
    if (s.isEmpty() && shellGlobals().timeTravelMode) s = UnitCV100::GetText(107);
    return s.isEmpty() ? QStringLiteral("Clavora") : QStringLiteral("Clavora  -  ") + s;
}

} // namespace clavora
