// The holders of the keys card.
#include "handover/KeyHoldersUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/KeysCardTextsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"

namespace clavora {

unsigned holderActionsFor(const TOwnerInfo* holding, bool editing) {
    if (!holding || editing) return 0;
    constexpr unsigned always = haDetails | haPrintOwners;
    constexpr unsigned person = haGotoHolder | haReturn | haLost | haReceipt | haLendControl | always;
    switch (holding->OwnerType) {
    case owAPerson:
        return person;
    case owBunch:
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

std::vector<THoldingRow> holdingRows(const TOwnersInfoList& holdings, const QString& seek, bool withTime) {
    std::vector<THoldingRow> rows;
    const QString filter = seek.trimmed().toLower();
    for (int32_t i = 0; i < holdings.Count(); ++i) {
        TOwnerInfo* h = holdings.item(i);
        if (!h) continue;
        const QString holder = holdingHolderText(*h);
        if (!filter.isEmpty() && !holder.toLower().contains(filter) && !h->CopyID.toLower().contains(filter))
            continue;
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

bool ensureHoldingGuid(TOwnerInfo& holding) {
    if (!holding.GUID.isEmpty()) return true;
    TMiniDB& db = mainDB();
    // A GUID is a write: never in a read-only or past state.
    if (shellGlobals().readOnly || shellGlobals().timeTravelMode || db.loadState() != lsNormal) {
        MsgError(KeyHoldersUnit::GetText(9));
        return false;
    }
    QString guid;
    if (!getOwnerLineGuid(db, holding.ItemID, holding.Line, guid) || guid.isEmpty()) return false;
    const auto fresh = createOwnersInfoList(db, holding.ItemID, 0, true);
    const TOwnerInfo* found = fresh->findByGuid(guid);
    if (!found) {
        MsgInfo(KeyHoldersUnit::GetText(3));
        return false;
    }
    const auto copy = found->clone();
    holding.GUID = copy->GUID;
    holding.Line = copy->Line;
    return true;
}

namespace {

TTransferOrder orderOfHolding(const TOwnerInfo& h, TransferModeType mode) {
    TTransferOrder o;
    // A lost line names no cabinet: found copies go back into the key's only cabinet.
    const int64_t cabinet = h.CabinetID != 0 ? h.CabinetID : onlyCabinetOf(h.ItemID);
    setOrderEndpoints(o, mode, h.HolderID, cabinet);
    o.ItemId = h.ItemID;
    o.Count = o.MaxCount = h.quantityValue();
    o.HoldingDate = h.Date;
    o.HoldingDocNo = h.DocNumber;
    o.PrevLineGuid = h.GUID;
    o.CopyId = h.CopyID;
    o.CabinetId = cabinet;
    o.UserId = currentUserID();
    o.Date = GetLocalPackedDate();
    // Booked now: the journal line carries the time like every other movement.
    o.TimeStamp = QString::fromUtf8(toUtf8(logTimeStamp()));
    return o;
}

bool denied(TUserAuthIndex right, int64_t item) {
    return userAuth().isDeniedFor(right, item, false);
}

} // namespace

bool returnHoldingNow(TOwnerInfo& holding) {
    if (denied(UserCanKeyReturn, holding.ItemID) || !ensureHoldingGuid(holding)) return false;
    return bookReturn(&holding, QString(), 0);
}

bool bookHoldingLostNow(TOwnerInfo& holding) {
    if (holding.OwnerType != owAPerson) return false; // a loss is a person's
    if (denied(UserCanKeyLost, holding.ItemID) || !ensureHoldingGuid(holding)) return false;
    TTransferOrder o = orderOfHolding(holding, tmLost);
    return o.execute();
}

bool bookHoldingFoundNow(TOwnerInfo& holding) {
    if (holding.OwnerType != owLost) return false;
    if (denied(UserCanKeyLost, holding.ItemID) || !ensureHoldingGuid(holding)) return false;
    TTransferOrder o = orderOfHolding(holding, tmFound);
    return o.execute();
}

bool revokeDefectNow(TOwnerInfo& holding, bool ask) {
    if (holding.OwnerType != owDamaged) return false;
    if (denied(UserCanKeyReturn, holding.ItemID)) return false;
    if (ask && AskYesCancel(UnitCV100::GetText(146)) != platform::mrYes) return false;
    if (!ensureHoldingGuid(holding)) return false;
    return bookNotDamaged(&holding, QString());
}

bool bookCopyDefectNow(int64_t key, const QString& copyId, int64_t cabinet) {
    if (key <= 0 || denied(static_cast<TUserAuthIndex>(rightOfTransferMode(tmDamaged)), key)) return false;
    TTransferOrder o;
    setOrderEndpoints(o, tmDamaged, 0, cabinet);
    o.ItemId = key;
    o.Count = 1;
    o.CopyId = copyId.trimmed();
    o.CabinetId = cabinet;
    o.UserId = currentUserID();
    o.Date = GetLocalPackedDate();
    o.TimeStamp = QString::fromUtf8(toUtf8(logTimeStamp()));
    return o.execute();
}

bool returnAllHoldingsNow(int64_t key, bool ask) {
    if (key <= 0 || denied(UserCanKeyReturn, key)) return false;
    if (ask && AskYesCancel(KeyHoldersUnit::GetTextFmt(10, QString::fromUtf8(mainDB().getCachedName(key)))) !=
                   platform::mrYes)
        return false;
    return returnKeyOfHolder(key, 0, QString(), 0);
}

} // namespace clavora
