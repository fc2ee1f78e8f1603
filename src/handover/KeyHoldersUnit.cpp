// The holders of the keys card.
#include "handover/KeyHoldersUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/KeysCardTextsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "shell/ContactUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <algorithm>

namespace clavora {

// Builds the bit mask of actions offered for one holding. No holding, or a card being edited,
// gives 0, so not even details or printing remain. An owner type without a case of its own keeps
// just those two.
unsigned holderActionsFor(const TOwnerInfo* holding, bool editing) {
    if (!holding || editing) return 0;
    constexpr unsigned always = haDetails | haPrintOwners;
    constexpr unsigned person = haGotoHolder | haReturn | haLost | haReceipt | haLendControl | always;
    switch (holding->OwnerType) {
    case owAPerson:
        return person;
    case owBunch:
        // A bunch gets the person's set with the one bit for going to the holder cleared, so a bit
        // added to person reaches bunches too.
        return person & ~haGotoHolder;
    case owLost:
        return haGotoHolder | haFound | haReceipt | haLendControl | always;
    case owDamaged:
        return haReceipt | haNotDamaged | always;
    default:
        return always;
    }
}

QString holdingHolderText(const TOwnerInfo& holding) {
    QString text;
    ownerDisplayText(mainDB(), text, {holding.OwnerType, holding.HolderID});
    return text;
}

// Each row is built with the pointer held by holdings, not with a clone, so the list must outlive
// the use of the rows. The filter ignores case and matches the holder text or the copy ID; a blank
// seek keeps every holding. The order of the cells is what sortHoldingRows takes as its column
// index.
std::vector<THoldingRow> holdingRows(const TOwnersInfoList& holdings, const QString& seek, bool withTime) {
    std::vector<THoldingRow> rows;
    const QString filter = seek.trimmed().toLower();
    for (int32_t i = 0; i < holdings.Count(); ++i) {
        TOwnerInfo* h = holdings.item(i);
        if (!h) continue;
        const QString holder = holdingHolderText(*h);
        if (!filter.isEmpty() && !holder.toLower().contains(filter) && !h->CopyID.toLower().contains(filter))
            continue;
        // A full ISO date has 10 characters; anything shorter is shown as an empty date.
        QString date = h->Date.size() >= 10 ? IsoDateToDisplayDate(h->Date) : QString();
        if (withTime && !h->Time.isEmpty()) date += QLatin1Char(' ') + h->Time;
        rows.push_back(
            {h, {holder, h->Quantity, h->CopyID, date, IsoDateToDisplayDate(h->Deadline), h->Remark}});
    }
    return rows;
}

QString holdingSummaryOf(int64_t key, int64_t holder) {
    QString text;
    holderCopyIdsText(mainDB(), text, key, holder);
    return text.trimmed();
}

// Makes sure the holding can be found again by GUID, whatever its line number. When it returns
// false the user has already seen a message and the holding is unchanged.
bool ensureHoldingGuid(TOwnerInfo& holding) {
    if (!holding.GUID.isEmpty()) return true;
    TMiniDB& db = mainDB();
    // A GUID is a write: never in a read-only or past state.
    if (shellGlobals().readOnly || shellGlobals().timeTravelMode) {
        MsgError(KeyHoldersUnit::GetText(9));
        return false;
    }
    if (db.loadState() != lsNormal) {
        MsgError(db.getDBStateText());
        return false;
    }
    QString guid;
    // Without a GUID, item and line number are the only way to address the entry.
    if (!getOwnerLineGuid(db, holding.ItemID, holding.Line, guid)) {
        MsgError(KeyHoldersUnit::GetText(13));
        return false;
    }
    // The list is read again because the line number may have moved; GUID and line are then both
    // taken from the entry found.
    const auto fresh = createOwnersInfoList(db, holding.ItemID, 0, true);
    // Empty: the line is gone (another station booked it meanwhile).
    const TOwnerInfo* found = guid.isEmpty() ? nullptr : fresh->findByGuid(guid);
    if (!found) {
        MsgInfo(KeyHoldersUnit::GetText(3));
        return false;
    }
    holding.GUID = found->GUID;
    holding.Line = found->Line;
    return true;
}

// Sorts ascending, or reverses when the rows already stand in ascending order, so repeated calls
// on one column toggle. Cells b, a, c give the order 1, 0, 2 and thus a, b, c; the next call finds
// 0, 1, 2 and turns it into c, b, a. If any row lacks the column, nothing is moved.
void sortHoldingRows(std::vector<THoldingRow>& rows, int column) {
    if (column < 0 || std::any_of(rows.begin(), rows.end(),
                                  [column](const THoldingRow& r) { return column >= r.cells.size(); }))
        return;
    const TSortKeyCollator collator;
    // The sort keys are made once per row, not again in each comparison.
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const THoldingRow& r : rows) keys.push_back(gridSortKey(r.cells.at(column)));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
    // The sort is stable, so indices still rising mean that no row had to move, equal keys
    // included.
    const bool inOrder = std::is_sorted(order.begin(), order.end());
    std::vector<THoldingRow> sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order) sorted.push_back(std::move(rows[i]));
    if (inOrder) std::reverse(sorted.begin(), sorted.end());
    rows = std::move(sorted);
}

namespace {

bool denied(TUserAuthIndex right, int64_t item) {
    return userAuth().isDeniedFor(right, item, false);
}

} // namespace

// Return and loss need a person or a bunch as holder, found needs a lost line. Found is checked
// against the same right as lost, and other modes are refused.
bool holdingTransferAllowed(const TOwnerInfo& holding, TransferModeType mode) {
    switch (mode) {
    case tmReturn:
        if (holding.OwnerType != owAPerson && holding.OwnerType != owBunch) return false;
        return !denied(UserCanKeyReturn, holding.ItemID);
    case tmLost:
        if (holding.OwnerType != owAPerson && holding.OwnerType != owBunch) return false;
        return !denied(UserCanKeyLost, holding.ItemID);
    case tmFound:
        return holding.OwnerType == owLost && !denied(UserCanKeyLost, holding.ItemID);
    default:
        return false;
    }
}

bool transferPageBusy() {
    TShellServices* shell = shellServices();
    TPageFrame* page = shell ? shell->host().pageFrame(pgTransfer) : nullptr;
    return page && page->transferInProgress(true);
}

// The GUID comes after the other checks because fetching it may write to the database and show
// messages.
bool startHoldingTransfer(TOwnerInfo& holding, TransferModeType mode) {
    TShellServices* shell = shellServices();
    if (!shell || transferPageBusy()) return false;
    if (!holdingTransferAllowed(holding, mode)) return false;
    if (!ensureHoldingGuid(holding)) return false;
    // The person whose keys move is shown on the persons card, which the page then takes as
    // its holder; a key or bunch holder stays where it is.
    if (mode != tmFound) {
        const int cls = mainDB().getItemClass(holding.HolderID);
        if (cls != rcKey && cls != rcKeyBunch) (void)shell->showItemOnItsTab(holding.HolderID, false);
    }
    // The cabinet is cleared on a clone, so the caller's holding keeps its own.
    std::unique_ptr<TOwnerInfo> copy = holding.clone();
    // A lost line names no cabinet: found copies go into the cabinet chosen on the page.
    if (mode != tmReturn) copy->CabinetID = 0;
    return shell->startTransferFromOwnerInfo(mode, *copy);
}

// Starts from the key itself instead of a holding, so no GUID is needed. Modes that move an
// existing holding go through startHoldingTransfer.
bool startKeyTransfer(TransferModeType mode, int64_t key, const QString& copyId, int64_t cabinet) {
    TShellServices* shell = shellServices();
    if (!shell || key <= 0 || (mode != tmIssue && mode != tmDamaged) || transferPageBusy()) return false;
    TPageFrame* page = shell->host().createPageFrame(pgTransfer);
    if (!page) return false;
    shell->host().goToPage(pgTransfer, true);
    TTransferStart start;
    start.mode = mode;
    start.cabinetHook = cabinet;
    start.copyID = copyId.trimmed();
    // A defect is of one copy; an issue offers as many as the stock holds.
    start.count = mode == tmDamaged ? 1 : 0;
    start.item = key;
    return page->startTransfer(start);
}

// Type and right are checked before the question, so nobody confirms something that is then
// refused. The GUID follows the answer, so cancelling writes nothing.
bool revokeDefectNow(TOwnerInfo& holding, bool ask) {
    if (holding.OwnerType != owDamaged) return false;
    if (denied(UserCanKeyReturn, holding.ItemID)) return false;
    if (ask && AskYesCancelDefaultCancel(UnitCV100::GetText(146)) != platform::mrYes) return false;
    if (!ensureHoldingGuid(holding)) return false;
    return bookNotDamaged(&holding, QString());
}

} // namespace clavora
