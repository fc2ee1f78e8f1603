// The shell services: editing state, current records, showing records on their pages and the
// visibility of the optional tabs.
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100SortKeys.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <QApplication>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Editing state

int TShellServices::findEditingPage() const {
    // Stays -1 when no page is being edited; warnIfInputActive relies on a negative result for
    // that.
    const int active = m_host.currentPage();
    int found = -1;
    for (const int page : editablePagesInCheckOrder()) {
        const TPageFrame* frame = m_host.pageFrame(page);
        if (!frame || !frame->isEditing()) continue;
        // The page in front wins at once. Otherwise the loop runs to its end and keeps the last
        // editing page in check order, not the first: with A and B being edited in that order and
        // C in front, B is returned.
        if (page == active) return page;
        found = page;
    }
    return found;
}

// True tells the caller that input is still open. The page being edited is brought to the front
// before the message, so the user sees the card it refers to.
bool TShellServices::warnIfInputActive() {
    const int page = findEditingPage();
    if (page < 0) return false;
    m_host.goToPage(page, true);
    platform::ScopedPresenter scoped(m_presenter);
    MsgWarning(UnitCV100Win::GetText(4));
    return true;
}

// kAllPages or a higher number walks the editable pages, a lower number means that one page. Pages
// without a frame or not being edited are left untouched.
void TShellServices::cancelEdits(int page) {
    const auto cancel = [this](int p) {
        if (TPageFrame* frame = m_host.pageFrame(p); frame && frame->isEditing()) frame->cancelEdit();
    };
    if (page >= kAllPages) {
        for (const int p : editablePagesInCheckOrder()) cancel(p);
    } else {
        cancel(page);
    }
}

// Unlike cancelEdits this does not ask isEditing: every editable page that has a frame is cleared.
void TShellServices::clearAllCards() {
    for (const int page : editablePagesInCheckOrder())
        if (TPageFrame* frame = m_host.pageFrame(page)) frame->clearForNextUser();
}

// ---------------------------------------------------------------------------------------------
// Current records

TPageFrame* TShellServices::getFrameOfClass(int cls) const {
    // Page 0 stands for a class without a page, so callers get null for it as well as for a page
    // that has no frame.
    const int page = getPageOfClass(cls);
    return page == 0 ? nullptr : m_host.pageFrame(page);
}

int TShellServices::getClassOfActiveTab() const {
    const int page = m_host.currentPage();
    return page < 0 ? 0 : getClassOfPage(page);
}

// 0 means that there is no record to act on: the page belongs to no class or has no frame.
// addActiveRecordToBasket then adds nothing.
int64_t TShellServices::getActiveTabItem() const {
    const int page = m_host.currentPage();
    if (getClassOfPage(page) == 0) return 0;
    const TPageFrame* frame = m_host.pageFrame(page);
    return frame ? frame->currentItem() : 0;
}

int64_t TShellServices::getCurrentItemOfClass(int cls) const {
    const TPageFrame* frame = getFrameOfClass(cls);
    return frame ? frame->currentItem() : 0;
}

// ---------------------------------------------------------------------------------------------
// Showing records

bool TShellServices::showItemOnItsTab(int64_t id, bool activate) {
    if (id <= 0) return false;
    const int cls = mainDB().getItemClass(id);
    const int page = getPageOfClass(cls);
    if (cls == 0 || page == 0) return false;
    TPageFrame* frame = m_host.createPageFrame(page);
    if (!frame) return false;
    // The page comes to the front before the record is asked for, so it stays in front even when
    // its frame refuses the record and the result is false.
    if (activate) m_host.goToPage(page, true);
    switch (cls) {
    case rcUser:
    case rcBuilding:
    case rcGroup:
    case rcKeyCabinet:
        // A frame being edited keeps its record. The result is then true only if that record
        // happens to be the one asked for.
        if (!frame->isEditing()) frame->showItem(id);
        return frame->currentItem() == id;
    default: // doors, persons, cylinders, keys and bunches refuse while editing themselves
        return frame->gotoItem(id);
    }
}

int TShellServices::showItemsFromText(const QString& text) {
    std::vector<int64_t> ids;
    // Empty parts are dropped here, so in "12;15;" the 15 is still the last part and its page is
    // activated. A part of blanks is kept, becomes 0, and takes the last place.
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int64_t id = part.trimmed().toLongLong(&ok);
        // A record the user may not see is passed over as a part that is not a number (0).
        ids.push_back(ok && id > 0 && isVisibleToUser(id) ? id : 0);
    }
    // Only the last part's page is activated: none when the last part names no record.
    int shown = 0;
    // The zeros keep their places so that "last" refers to the text: "12;abc;15" gives 12, 0, 15,
    // shows 12 in the background and activates the page of 15; "12;15;abc" activates none. The
    // result counts the records really shown.
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] > 0 && showItemOnItsTab(ids[i], i + 1 == ids.size())) ++shown;
    return shown;
}

int TShellServices::gotoKeyHolder(int64_t key, int64_t holder, const QString& date,
                                  const QString& documentNumber, int mode) {
    TPageFrame* frame = m_host.createPageFrame(pgKeys);
    return frame ? frame->selectHolderRow(key, holder, date, documentNumber, mode) : 0;
}

bool TShellServices::gotoOwnerInfo(const TOwnerInfo& entry, int mode) {
    TPageFrame* frame = m_host.createPageFrame(pgKeys);
    if (!frame) return false;
    // A GUID decides alone: when no row is found by it, the holder, date and document number are
    // not tried.
    if (!entry.GUID.isEmpty()) return frame->selectHolderRowByGuid(entry.ItemID, entry.GUID.toUtf8(), mode);
    return frame->selectHolderRow(entry.ItemID, entry.HolderID, entry.Date, entry.DocNumber, mode) > 0;
}

void TShellServices::showItemJournal(int cls, int64_t id) {
    if (TPageFrame* frame = m_host.createPageFrame(pgHistory)) frame->showItemJournal(cls, id);
}

bool TShellServices::startTransferFromOwnerInfo(int mode, const TOwnerInfo& entry) {
    TPageFrame* frame = m_host.createPageFrame(pgTransfer);
    if (!frame) return false;
    TTransferStart start;
    start.mode = mode;
    start.holder = entry.HolderID;
    // The cabinet is passed on for a return only; other modes start with 0.
    start.cabinetHook = mode == tmReturn ? entry.CabinetID : 0;
    start.handoverDate = entry.Date;
    start.documentNumber = entry.DocNumber;
    start.copyID = entry.CopyID;
    bool ok = false;
    // The quantity is text and must be a whole number apart from outer blanks: " 3 " gives 3,
    // while "3 pcs" or an empty text gives 0.
    const int32_t count = entry.Quantity.trimmed().toInt(&ok);
    start.count = ok ? count : 0;
    start.remark = entry.Remark;
    start.guid = entry.GUID.toUtf8();
    start.item = entry.ItemID;
    return frame->startTransfer(start);
}

// Takes the first source that applies: focused holdings, then the list's marked rows, then the
// page's current record. True only when something was added.
bool TShellServices::addActiveRecordToBasket() {
    const int page = m_host.currentPage();
    TPageFrame* frame = page >= 0 ? m_host.pageFrame(page) : nullptr;
    int32_t added = 0;
    const bool holdersPage = frame && (page == pgKeys || page == pgPersons);
    const std::vector<const TOwnerInfo*> holdings =
        holdersPage ? frame->focusedHoldings() : std::vector<const TOwnerInfo*>();
    if (holdings.size() == 1) {
        // The holding chosen in the card's holder grid, to be taken back.
        added = handoverHooks().addHoldingToBasket(*holdings.front());
    } else if (!holdings.empty()) {
        added = handoverHooks().addHoldingsToBasket(holdings, false);
    } else {
        // On every page with a list: the list's marked rows where the list has the focus, and
        // several marked rows wherever the focus is (a click on a tab or a field takes it from
        // the list, not the marks).
        const TItemList selected = frame ? frame->selectedItems() : TItemList();
        if (frame && (frame->listHasFocus() || selected.count() > 1)) {
            // A focused list without marked rows adds nothing and does not fall back to the
            // current record. A single marked row in a list without the focus is ignored in favour
            // of the current record.
            if (selected.count() > 0) added = handoverHooks().addListToBasket(selected);
        } else if (const int64_t id = getActiveTabItem()) {
            added = handoverHooks().addToBasket(id);
        }
    }
    if (added <= 0) {
        // The beep needs a QApplication; with a plain QCoreApplication, or none, the cast gives
        // null and the call is skipped.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
        return false;
    }
    handoverHooks().showBasketWindow();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The restriction to one building

void TPagesBuildingFilter::restrict(int page, int by, int64_t id) {
    // The frame is created if need be, but the page is not brought to the front. The restriction
    // must be set before refreshList, or the list would be rebuilt without it.
    TPageFrame* frame = m_host.createPageFrame(page);
    if (!frame) return;
    frame->restrictList(by, id);
    frame->refreshList();
}
void TPagesBuildingFilter::filterDoorsByBuilding(int64_t building) {
    restrict(pgDoors, lrBuilding, building);
}
void TPagesBuildingFilter::filterKeysByKeySystem(int64_t keySystem) {
    restrict(pgKeys, lrKeySystem, keySystem);
}
void TPagesBuildingFilter::filterCylindersByKeySystem(int64_t keySystem) {
    restrict(pgCylinders, lrKeySystem, keySystem);
}
void TPagesBuildingFilter::filterKeysByBuilding(int64_t building) {
    restrict(pgKeys, lrBuilding, building);
}
void TPagesBuildingFilter::filterCylindersByBuilding(int64_t building) {
    restrict(pgCylinders, lrBuilding, building);
}
void TPagesBuildingFilter::filterPersonsByBuilding(int64_t building) {
    restrict(pgPersons, lrBuilding, building);
}

// ---------------------------------------------------------------------------------------------
// Tab visibility

void TShellServices::applyViewTabSetting() {
    for (int page = 1; page < kPageCount; ++page) {
        // A negative digit leaves the tab as it is; 0 hides it and 1 or more shows it.
        const int digit = getViewTabDigit(gViewTab(), page);
        if (digit >= 0) m_host.setTabVisible(page, digit >= 1);
    }
    const QByteArray& more = gViewTabMore();
    // Character i belongs to kViewTabMorePages[i]. Missing or other characters change nothing:
    // with "1" the first page is shown and the rest stay as they are.
    for (size_t i = 0; i < kViewTabMorePages.size(); ++i)
        if (static_cast<qsizetype>(i) < more.size() && (more[i] == '0' || more[i] == '1'))
            m_host.setTabVisible(kViewTabMorePages[i], more[i] == '1');
}

bool TShellServices::saveViewTabSetting() {
    QByteArray digits;
    // The digits carry no page names, so this order is part of the stored format.
    for (const int page : {pgBuildings, pgDoors, pgLimits, pgHistory, pgCylinders, pgCabinets})
        digits.append(m_host.isTabVisible(page) ? '1' : '0');
    gViewTab() = digits;
    QByteArray more;
    for (const int page : kViewTabMorePages) more.append(m_host.isTabVisible(page) ? '1' : '0');
    gViewTabMore() = more;
    // Without a logged-in user (ID 0) both go to the database's settings record.
    const bool saved = saveUserViewSetting(currentUserID(), "ViewTab", digits);
    // The call stands before "&& saved" so that the second setting is written even when the first
    // failed; swapped, it would be skipped.
    return saveUserViewSetting(currentUserID(), "ViewTabMore", more) && saved;
}

bool TShellServices::gotoLastTab(int page) {
    const int previous = m_host.pageBeforeHelp();
    // Refuses when no earlier page is known, when it is the page being left, or when its tab is
    // hidden.
    if (previous < 0 || previous == page || !m_host.isTabVisible(previous)) return false;
    m_host.goToPage(previous, false);
    return true;
}

void TShellServices::toggleTabVisible(int page, bool save) {
    if (m_host.isTabVisible(page)) {
        // The page is left while its tab is still visible. With no page to go back to, the tab is
        // hidden all the same.
        if (m_host.currentPage() == page) (void)gotoLastTab(page);
        m_host.setTabVisible(page, false);
    } else {
        m_host.setTabVisible(page, true);
        m_host.goToPage(page, true);
    }
    // Saving comes last because saveViewTabSetting reads the visibility back from the host.
    if (save) {
        processMessagesCounted();
        (void)saveViewTabSetting();
    }
}

bool TShellServices::saveViewSortSetting() {
    return saveUserViewSetting(currentUserID(), "ViewSort", viewSortSettingText());
}

} // namespace clavora
