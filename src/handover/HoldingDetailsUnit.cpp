/*
 * Reserves a holding's key for editing, turns deadline text into dates and back, and writes the
 * changed copy identifier, deadline and remark. The save checks the input before it takes any
 * lock, then finds the line again inside the write bracket and fills untouched fields from it.
 * That stored line, not the caller's holding, decides whether there is still something to write.
 */
#include "handover/HoldingDetailsUnit.h"

#include "database/AccessRefusalUnit.h"
#include "cards/CardWriteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100TextChecks.h"
#include "foundation/DateHintUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"

namespace clavora {

namespace {

// U+00FF in front: the holder-line writer replaces (or, alone, clears) instead of appending.
const QChar kReplaceMarker(0x00FF);

QString german(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
}

} // namespace

// The access ticket ends with this call, but the reservation leaves in the returned hold and lasts
// as long as the caller keeps it. ItemID 0 gives an empty hold without a message.
THoldingEditHold openHolding(TMiniDB& db, const TOwnerInfo& holding) {
    THoldingEditHold hold;
    if (holding.ItemID == 0) return hold;
    const TAccessTicket access = db.lockAccess();
    if (!access) {
        // The user asked for the details: a blocked database is told, not passed over.
        tellUntoldAccessRefusal();
        return hold;
    }
    db.reloadDB();
    hold.m_reservation = db.reserveItems({QByteArray::number(static_cast<qlonglong>(holding.ItemID))});
    if (!hold.m_reservation) showEditRejected(hold.m_reservation.blockingStation(), false);
    return hold;
}

PackedDate deadlineOfEntry(const QString& text) {
    // Trimming comes first, as a leading blank would make the first section empty; "12.03.2025
    // 14:30" gives "12.03.2025".
    const QString date = text.trimmed().section(QLatin1Char(' '), 0, 0);
    return date.isEmpty() ? 0 : ParseDateText(date, false, false);
}

QString stepDeadlineText(const QString& text, bool up) {
    PackedDate d = deadlineOfEntry(text);
    // Today is only the starting point and is stepped too, so an empty field with up gives
    // tomorrow.
    if (d == 0) d = GetLocalPackedDate();
    return PackedDateToText(up ? PackedDateNextDay(d) : PackedDatePrevDay(d));
}

bool isDeadlineTextBad(const QString& text) {
    const QString t = text.trimmed();
    return !t.isEmpty() && ParseDateText(t, false, false) == 0;
}

QString deadlineTextOnExit(const QString& text) {
    const QString shown = formatStoredDateTime(text);
    // Sixteen characters are a ten-character date, a blank and a five-character time, as in
    // "12.03.2025 14:30"; other lengths stay whole.
    return shown.size() == 16 ? shown.left(10) : shown;
}

std::unique_ptr<TOwnerInfo> holdingInFile(TMiniDB& db, const TOwnerInfo& holding) {
    TOwnersInfoList lines(&db);
    if (!loadAllHolders(&lines, db, holding.ItemID)) return nullptr;
    const TOwnerInfo* line = holding.GUID.isEmpty()
                                 ? lines.findBestEntry(holding.Key, holding.Date, holding.DocNumber)
                                 : lines.findByGuid(holding.GUID);
    // The found line belongs to the local list, which ends here, so the caller gets its own copy.
    return line ? line->clone() : nullptr;
}

THoldingDetailsInput holdingDetailsShown(const TOwnerInfo& holding) {
    return {holding.CopyID, IsoDateToDisplayDate(holding.Deadline), holding.Remark};
}

THoldingSaveResult saveHoldingDetails(TMiniDB& db, const TOwnerInfo& holding, const THoldingDetailsInput& input,
                                      const THoldingDetailsInput* shown) {
    const QString deadlineText = input.deadline.trimmed();
    PackedDate deadline = deadlineText.isEmpty() ? 0 : ParseDateText(deadlineText, false, false);
    if (deadline < 1) {
        if (!deadlineText.isEmpty()) {
            MsgError(unreadableDateText());
            return THoldingSaveResult::BadDeadline;
        }
        // From here on -1 clears the deadline, 0 keeps the stored one and a positive value
        // replaces it.
        deadline = -1; // cleared
    }
    QString remark = input.remark.trimmed();
    if (!checkNameAllowed(remark, german(u"Bemerkung"))) return THoldingSaveResult::BadRemark;
    QString copyId = input.copyId.trimmed();
    if (!checkNameAllowed(copyId, german(u"Kennung"))) return THoldingSaveResult::BadCopyId;

    TCardWrite write(db);
    if (!write || !write.reserve({holding.ItemID})) return THoldingSaveResult::Refused;
    // The line as it is in the file now: one taken back meanwhile is not made again.
    const std::unique_ptr<TOwnerInfo> inFile = holdingInFile(db, holding);
    if (!inFile) {
        MsgInfo(GetLngTextCr(91));
        return THoldingSaveResult::Gone;
    }
    // A field the user left as shown keeps what the file holds now.
    if (shown) {
        if (input.deadline.trimmed() == shown->deadline.trimmed()) deadline = 0; // kept as stored
        // If the dialog showed remark A, another workstation stored B and the user changed only
        // the deadline, B is written back, not A.
        if (input.remark.trimmed() == shown->remark.trimmed()) remark = inFile->Remark;
        if (input.copyId.trimmed() == shown->copyId.trimmed()) copyId = inFile->CopyID;
    }
    THolderChange change;
    change.itemID = holding.ItemID;
    change.findExisting = true;
    change.owner = THolderRef{holding.OwnerType, holding.HolderID};
    change.quantityChange = 0;
    change.date = ParseDateText(holding.Date, false, false);
    change.deadline = deadline;
    change.remark = kReplaceMarker + remark;
    change.docNumber = holding.DocNumber;
    // Only an empty identifier needs the marker, to be cleared; the remark carries it in both
    // cases, since its text would otherwise be appended.
    change.copyID = copyId.isEmpty() ? QString(kReplaceMarker) : copyId;
    change.guidText = holding.GUID;
    if (!writeHolderEntry(db, change).ok) return THoldingSaveResult::SaveFailed;
    return write.commit() ? THoldingSaveResult::Saved : THoldingSaveResult::SaveFailed;
}

} // namespace clavora
