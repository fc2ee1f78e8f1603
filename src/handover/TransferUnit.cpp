/*
 * Checks one movement of a key or bunch, books it and writes its journal entry. An order gets its
 * endpoints and sign from setOrderEndpoints; execute then opens a TBookingSession, which takes the
 * access lock, reloads the data and claims the records before bookOrder changes holder lines,
 * stock and cabinet counters. The journal entry is queued after that, and finish saves data and
 * journal together, while abort throws both away. Callers with a session of their own use
 * bookOrderInSession. The back-dating watch is run-wide state, fed by each journal entry that is
 * queued.
 */
#include "handover/TransferUnit.h"

#include "handover/BackdatingWatchUnit.h"

#include "database/AccessRefusalUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/TransferBooking.h"
#include "handover/UniquePiecesUnit.h"
#include "platform/GlobalResets.h"
#include "shell/UnitCV100WinServices.h"

#include <QDate>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace clavora {

namespace {

// Joins day and time in a stamp. parseDateTimeEntry splits its input at an ordinary blank, not at
// this character.
constexpr QChar kNbsp(0x00A0);

// Run-wide state: the open sessions, and the back-dating watch.
struct TransferState {
    // Raised once a session has opened completely and lowered by finish or abort, whichever comes
    // first.
    int sessionDepth = 0;
    // 0 until a movement dated before today has been journalled.
    PackedDate earliestBackdated = 0;
    // noteBookingDate only moves this from 0 to 1; other values come in through
    // setBackdatingWarning and restoreBackdatingWatch.
    int backdatingWarning = 0;
};

// Built at first use, so it does not depend on the order in which global objects of different
// source files are initialised.
TransferState& state() {
    static TransferState s;
    return s;
}

void resetTransferState() {
    state() = TransferState();
}

const platform::GlobalResetRegistrar kReset("TransferUnit", resetTransferState);

// Unreadable or empty text counts as 0, and a number outside the range is held at its limit:
// "3000000000" gives 2147483647.
int32_t int32Of(const QByteArray& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) return 0;
    return static_cast<int32_t>(
        std::clamp<qlonglong>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The sum is made in 64 bits and then limited, so a counter stops at the end of its range instead
// of overflowing.
int32_t addClamped(int32_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool isStorage(int32_t kind) {
    return kind == owStandardStorage || kind == owAStorage;
}

// Endpoints that are a record of their own and must be reserved. The kinds for manufacturer,
// damaged and lost are left out even when they carry an id, as the destination of a lost bunch or
// key does.
bool isClaimedHolder(const THolderRef& h) {
    return h.HolderId > 0 && (isStorage(h.Kind) || h.Kind == owAPerson || h.Kind == owBunch);
}

bool isPersonOrBunch(const THolderRef& h) {
    return h.Kind == owAPerson || h.Kind == owBunch;
}

// The cabinet of an endpoint: its holder id when it is a storage.
int64_t cabinetOf(const THolderRef& h) {
    return isStorage(h.Kind) ? h.HolderId : 0;
}

// An empty text means no date and gives 0 without asking the parser.
PackedDate parseHoldingDate(const QString& text) {
    return text.isEmpty() ? 0 : ParseDateText(text, false, true);
}

// Raises the warning only when a back-dated movement lies before an earlier back-dated one. With
// today the 20th, a booking for the 15th just sets the mark, one for the 18th changes nothing, and
// one for the 12th sets the warning and moves the mark. Dates of today or later and unreadable
// dates are ignored.
void noteBookingDate(const QByteArray& d) {
    const QDate date = QDate::fromString(QString::fromLatin1(d.left(10)), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return;
    const PackedDate day = DateToPackedDate(date);
    if (day == 0 || day >= GetLocalPackedDate()) return;
    TransferState& s = state();
    if (s.earliestBackdated != 0 && day < s.earliestBackdated && s.backdatingWarning == 0)
        s.backdatingWarning = 1;
    // Must follow the comparison above, which needs the old mark; moved first, the mark would
    // never be later than the day and no warning would come.
    if (s.earliestBackdated == 0 || day < s.earliestBackdated) s.earliestBackdated = day;
}

QByteArray objectRef(TMiniDB& db, uint8_t cls, int64_t id) {
    return historyObjectRef(cls, id, db.getCachedName(id));
}

// The journal entry of a booked order, keys in their fixed order; empty values left out.
void queueJournalEntry(TMiniDB& db, const TTransferOrder& o) {
    THistoryEntry e(historyTransferKind(o.Mode));
    QByteArray d = o.TimeStamp.toUtf8();
    // Without a time stamp the plain date stands in. Its first ten characters feed the back-dating
    // watch and its first four choose the journal year.
    if (d.isEmpty()) d = FormatPackedDate(o.Date).toUtf8();
    e.setWhenSet("d", d);
    e.setWhenSet("d2", toUtf8(logTimeStamp()));
    e.set("o", objectRef(db, rcKey, o.ItemId)); // a bunch is journalled as a key too
    // Only persons and bunches are named as source or destination; for storage, damaged and lost
    // endpoints the entry has no such field.
    if (isPersonOrBunch(o.Source) && o.Source.HolderId > 0)
        e.set("src", objectRef(db, db.classOfItem(o.Source.HolderId), o.Source.HolderId));
    if (isPersonOrBunch(o.Destination) && o.Destination.HolderId > 0)
        e.set("dest", objectRef(db, db.classOfItem(o.Destination.HolderId), o.Destination.HolderId));
    if (o.UserId != 0) e.set("u2", objectRef(db, rcUser, o.UserId));
    e.setWhenSet("u", historyUserRef());
    if (o.Count != 0) e.set("cnt", QByteArray::number(o.Count));
    // Read after bookOrder has written the counters, so the entry shows the stock after the
    // movement: issuing 3 from 5 of 10 gives "2/10".
    e.set("stock", db.getItemField(o.ItemId, "cnt") + '/' + db.getItemField(o.ItemId, "total"));
    e.setWhenSet("emb", o.CopyId.toUtf8());
    e.set("utc", utcNowBase32());
    e.setWhenSet("protid", o.ProtId.toUtf8());
    e.setWhenSet("sqnr", o.SeqNo.toUtf8());
    e.setWhenSet("lig", o.LineGuid.toUtf8());
    e.setWhenSet("prelig", o.PrevLineGuid.toUtf8());
    e.setWhenSet("r", o.Remark.toUtf8());
    noteBookingDate(d);
    // Filed under the year of the movement, not the year in which it was entered.
    TBookingSession::queueJournalLine(d.left(4), e.commaText());
}

// A holding to take back that is not there. Another workstation is named only when the reload
// under the lock brought another station's save.
void showHoldingGone(bool otherStationSaved) {
    MsgError(otherStationSaved
                 ? QStringLiteral("Diese Ausgabe besteht nicht mehr (sie wurde inzwischen an einem anderen "
                                  "Arbeitsplatz gebucht) oder hält weniger Exemplare. Es wurde nichts gebucht.")
                 : QStringLiteral("Diese Ausgabe besteht nicht oder hält weniger Exemplare. Es wurde nichts "
                                  "gebucht."));
}

// The GUID of the holder line the order takes back: by PrevLineGuid (of the source holder);
// without one, the source holder's line with HoldingDocNo when one is given, else the one with
// HoldingDate, else its last line. '' when there is none or it holds fewer copies than the count.
QString findHoldingTakenBack(TMiniDB& db, const TTransferOrder& o) {
    auto list = createOwnersInfoList(db, o.ItemId, 0, true);
    const QString key = ownerKey(o.Source.Kind, o.Source.HolderId);
    TOwnerInfo* line = o.PrevLineGuid.isEmpty() ? nullptr : list->findByGuid(o.PrevLineGuid);
    if (line && line->Key != key) return QString(); // the line belongs to another holder
    // A line named by its GUID that is gone was taken back elsewhere: another line of the
    // holder must not stand in for it.
    if (!line && o.PrevLineGuid.isEmpty())
        line = list->findBestEntry(key, FormatPackedDate(parseHoldingDate(o.HoldingDate)), o.HoldingDocNo);
    // A partial match is refused as a whole: taking back 3 from a line that holds 2 finds nothing.
    if (!line || line->quantityValue() < o.Count) return QString();
    if (line->GUID.isEmpty()) {
        // A line read without GUID gets one now, so that the write below meets exactly it.
        QString guid;
        // When no GUID can be given the result is empty, which the callers treat like a missing
        // holding.
        if (!getOwnerLineGuid(db, o.ItemId, line->Line, guid)) return QString();
        return guid;
    }
    return line->GUID;
}

// HoldingGone is kept apart from Failed because the caller then has its own message to show, with
// a wording that depends on the reload.
enum class TBooked { Ok, Failed, HoldingGone };

// Holder lines and counters of one order inside its session.
TBooked bookOrder(TMiniDB& db, TTransferOrder& o, THolderUnlinks* unlinks) {
    // An identifier of blanks only is none: not in the holder line, the journal or "embs".
    if (o.CopyId.trimmed().isEmpty()) o.CopyId.clear();
    // The signed change of the stock in storage: 3 copies with factor -1 give -3, with factor 1
    // they give 3.
    const int64_t d = int64_t(o.Count) * o.Factor;
    const int32_t dq = static_cast<int32_t>(std::clamp<int64_t>(d, -999999, 999999));

    // Opens a new holder line. The sign is turned because copies that leave the stock arrive at
    // the holder: an issue of 3 has dq -3, so the line gets +3.
    auto newLine = [&](const THolderRef& holder, int64_t cabinet) {
        return writeHolderEntry(db, {.itemID = o.ItemId,
                                     .findExisting = false,
                                     .owner = holder,
                                     .quantityChange = -dq,
                                     .date = o.Date,
                                     .deadline = o.Deadline,
                                     .remark = o.Remark,
                                     .docNumber = o.SeqNo,
                                     .copyID = o.CopyId,
                                     .protocolID = o.ProtId,
                                     .timeText = o.TimeStamp,
                                     .cabinetID = cabinet});
    };
    // Reduces the existing line that findHoldingTakenBack named, so change has to be negative when
    // copies leave the holder. The unlinks are passed on only in the modes that do nothing but
    // take back; a loss passes none.
    auto takeBack = [&](const QString& guid, int32_t change, bool withProtAndTime, int64_t cabinet) {
        return writeHolderEntry(db, {.itemID = o.ItemId,
                                     .findExisting = true,
                                     .owner = o.Source,
                                     .quantityChange = change,
                                     .date = parseHoldingDate(o.HoldingDate),
                                     .docNumber = o.HoldingDocNo,
                                     .protocolID = withProtAndTime ? o.ProtId : QString(),
                                     .timeText = withProtAndTime ? o.TimeStamp : QString(),
                                     .cabinetID = cabinet,
                                     .guidText = guid,
                                     .holderUnlinks = takesBackOnly(o.Mode) ? unlinks : nullptr});
    };

    QString takenBack;
    // The line is looked up before any counter changes, so a missing holding ends the booking here
    // with the stock untouched.
    if (o.Mode == tmReturn || o.Mode == tmFound || o.Mode == tmNotDamaged || o.Mode == tmLost) {
        takenBack = findHoldingTakenBack(db, o);
        if (takenBack.isEmpty()) return TBooked::HoldingGone;
    }

    // Starts as a success with no GUID because an order from the manufacturer writes no holder
    // line; its LineGuid stays empty.
    THolderWriteResult w{true, QString()};
    switch (o.Mode) {
    case tmOrder:
        break;
    case tmIssue:
    case tmDamaged:
        w = newLine(o.Destination, o.CabinetId);
        break;
    case tmReturn:
    case tmNotDamaged:
        // The factor is 1 here, so a return of 2 has dq 2 and the holder's line changes by -2.
        w = takeBack(takenBack, -dq, true, 0);
        break;
    case tmFound:
        w = takeBack(takenBack, -dq, true, o.CabinetId);
        break;
    case tmLost:
        // The factor of a loss is -1, so dq is already negative and is not turned. The holder's
        // line must shrink before the lost line is written; protocol and time go to the lost line
        // alone.
        w = takeBack(takenBack, dq, false, 0);
        if (w.ok) w = newLine(o.Destination, 0);
        break;
    default:
        return TBooked::Failed;
    }
    if (!w.ok) return TBooked::Failed;
    // After a loss this is the GUID of the lost line, since the second write replaced the first
    // result.
    o.LineGuid = w.guid;

    int32_t cnt = int32Of(db.getItemField(o.ItemId, "cnt"));
    int32_t total = int32Of(db.getItemField(o.ItemId, "total"));
    // Lost copies had already left the stock when they were issued, so a loss leaves "cnt" alone.
    // Only an order changes "total": from 5 of 10, ordering 2 gives 7 of 12, while returning 2
    // gives 7 of 10.
    if (o.Mode != tmLost) cnt = addClamped(cnt, d);
    if (o.Mode == tmOrder) total = addClamped(total, d);
    db.setItemFieldInt(o.ItemId, "cnt", cnt);
    db.setItemFieldInt(o.ItemId, "total", total);

    if (o.Mode == tmIssue && !o.CopyId.trimmed().isEmpty()) {
        setEmbsEntry(o.ItemId, o.CopyId, QString(), false);
        // A failure here comes after lines and counters were written, so the caller has to throw
        // the whole booking away.
        if (ensureCopyItem(o.ItemId, o.CopyId) == 0) return TBooked::Failed;
    }

    // Cabinet counters: "ct" and "tl" of the source cabinet, then of the destination cabinet.
    int64_t ctSource = 0, tlSource = 0, ctDest = 0, tlDest = 0;
    // The amounts keep the sign of d: an issue of 3 puts -3 on the "ct" of the source cabinet.
    // Damaged copies also leave its "tl" and come back to it with tmNotDamaged. A loss touches no
    // cabinet.
    switch (o.Mode) {
    case tmOrder:
    case tmNotDamaged:
        ctDest = tlDest = d;
        break;
    case tmIssue:
        ctSource = d;
        break;
    case tmDamaged:
        ctSource = tlSource = d;
        break;
    case tmReturn:
    case tmFound:
        ctDest = d;
        break;
    default:
        break;
    }
    const int64_t src = cabinetOf(o.Source);
    const int64_t dst = cabinetOf(o.Destination);
    // The same limits as for dq, so cabinet counters and holder lines move by the same amount.
    auto delta = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -999999, 999999)); };
    if (ctSource != 0) addToCabinetLinkCt(o.ItemId, src, delta(ctSource));
    if (tlSource != 0) addToCabinetLinkTl(o.ItemId, src, delta(tlSource));
    if (ctDest != 0) addToCabinetLinkCt(o.ItemId, dst, delta(ctDest));
    if (tlDest != 0) addToCabinetLinkTl(o.ItemId, dst, delta(tlDest));
    return TBooked::Ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The session

TBookingSession::TBookingSession(TMiniDB& db, const QByteArrayList& claims)
    : m_db(db), m_ticket(db.accessProtection(), nullptr, TLockRefusal::CallerShows) {
    // The ticket was asked to leave the message to its caller, so it is told here. The session
    // stays closed, and users must test it before booking.
    if (!m_ticket) {
        tellUntoldAccessRefusal();
        return;
    }
    // Has to come after the lock: only then can no other workstation save between the reload and
    // the booking.
    const TReloadResult reload = db.reloadDB();
    if (reload == rlNoAccess || reload == rlReadError || reload == rlNotOpened || db.isImageStale()) {
        m_ticket.release();
        return;
    }
    // Remembered so that a missing holding is blamed on another workstation only when its save was
    // really read in.
    m_reloadedOtherSave = reload == rlLoaded;
    if (!claims.isEmpty()) {
        // The claim ends before the lock is given back: checked, not written to the list.
        m_claim = db.claimItemsInHold(claims);
        if (!m_claim) {
            // The station's name is fetched before the claim is released. Claim and lock both go
            // back before the message opens, so nobody waits on a dialog.
            const QByteArray station = m_claim.blockingStation();
            m_claim.release();
            m_ticket.release();
            showEditRejected(station, true);
            return;
        }
    }
    m_heldBack.emplace();
    m_lines.emplace();
    m_bracket.emplace(db);
    // Counted only when everything before it succeeded, so a refused session never has to be
    // counted down.
    ++state().sessionDepth;
    m_open = true;
}

// A session left by an early return is rolled back here; after finish or abort this does nothing.
TBookingSession::~TBookingSession() {
    abort();
}

// The commit comes first, because its result decides whether the queued journal lines are kept or
// dropped. Claim and lock go back only afterwards, so no other workstation gets in between the
// saved data and its journal lines.
bool TBookingSession::finish() {
    if (!m_open || std::exchange(m_finished, true)) return m_open;
    --state().sessionDepth;
    // The outermost commit saves; a failed save (shown) has thrown the changes away.
    const bool saved = m_bracket->commit();
    m_bracket.reset();
    if (saved)
        m_lines->keep();
    else
        m_lines->drop();
    m_lines.reset();
    m_claim.release();
    m_ticket.release();
    m_heldBack.reset();
    return saved;
}

// Ends the session without saving. Lock and claim are free when it returns, so callers call it
// before they show a message.
void TBookingSession::abort() {
    if (!m_open || std::exchange(m_finished, true)) return;
    --state().sessionDepth;
    m_bracket.reset(); // thrown away
    m_lines.reset();   // dropped
    m_claim.release();
    m_ticket.release();
    m_heldBack.reset();
}

// Throws away what was booked so far but keeps lock, claim and session depth, so booking can start
// again on the same reloaded state. The journal lines are set up before the bracket, as in the
// constructor.
void TBookingSession::restart() {
    if (!m_open || m_finished) return;
    m_bracket.reset(); // thrown away
    m_lines.reset();   // dropped
    m_lines.emplace();
    m_bracket.emplace(m_db);
}

void TBookingSession::queueJournalLine(const QByteArray& year, const QByteArray& line) {
    // Inside a session the journal's queue holds it until the save.
    writeHistoryLine(year, line, true);
}

int TBookingSession::depth() {
    return state().sessionDepth;
}

// ---------------------------------------------------------------------------------------------
// Orders

int32_t rightOfTransferMode(TransferModeType mode) {
    // Putting repaired copies back into stock needs the right to order keys; the other modes have
    // their own right.
    return mode == tmNotDamaged ? UserCanKeyOrder : authIndexOfTransferMode(mode);
}

// Stops at the first refused text. transferOrderRefusal holds the same list of texts and labels,
// so a new text field of an order belongs in both.
bool orderTextsAllowed(const TTransferOrder& o) {
    const std::pair<const QString*, const char*> texts[] = {
        {&o.CopyId, "Kennung"},           {&o.Remark, "Bemerkung"},  {&o.SeqNo, "Belegnummer"},
        {&o.HoldingDocNo, "Belegnummer"}, {&o.ProtId, "Protokoll"},  {&o.HoldingDate, "Datum"},
        {&o.TimeStamp, "Datum"},          {&o.PrevLineGuid, "GUID"},
    };
    for (const auto& [text, label] : texts)
        if (!checkNameAllowed(*text, QString::fromLatin1(label))) return false;
    return true;
}

// Fills mode, endpoints, factor and cabinet; item, count and texts are left to the caller. For an
// issue from cabinet 5 to person 40 the source is storage 5, the destination person 40 and the
// factor -1. A mode without a case keeps the former endpoints and factor.
void setOrderEndpoints(TTransferOrder& o, TransferModeType mode, int64_t holder, int64_t cabinet) {
    o.Mode = mode;
    // A holder that is not a bunch counts as a person, also when the id is 0.
    const int32_t holderKind = mainDB().classOfItem(holder) == rcKeyBunch ? owBunch : owAPerson;
    switch (mode) {
    case tmOrder:
        o.Source = {owManu, 0};
        o.Destination = {owStandardStorage, cabinet};
        o.Factor = 1;
        break;
    case tmIssue:
        o.Source = {owStandardStorage, cabinet};
        o.Destination = {holderKind, holder};
        o.Factor = -1;
        break;
    case tmReturn:
        o.Source = {holderKind, holder};
        o.Destination = {owStandardStorage, cabinet};
        o.Factor = 1;
        break;
    case tmDamaged:
        o.Source = {owStandardStorage, cabinet};
        // Damaged copies have no holder id, so the damaged lines of a key share one owner key;
        // taking one back needs its GUID, document number or date to tell it from the others.
        o.Destination = {owDamaged, 0};
        o.Factor = -1;
        break;
    case tmLost:
        // A bunch's copies are lost from the bunch; the lost line names the bunch.
        o.Source = {holderKind, holder};
        o.Destination = {owLost, holder};
        o.Factor = -1;
        break;
    case tmFound:
        // The same kind and id that tmLost wrote as its destination, so the lookup by owner key
        // finds the lost line again.
        o.Source = {owLost, holder};
        o.Destination = {owStandardStorage, cabinet};
        o.Factor = 1;
        break;
    case tmNotDamaged:
        o.Source = {owDamaged, 0};
        o.Destination = {owStandardStorage, cabinet};
        o.Factor = 1;
        break;
    default:
        break;
    }
    // Set for a loss too, although bookOrder then writes its lines with cabinet 0.
    o.CabinetId = cabinet;
}

// The item comes first, then destination and source: key 12 issued from cabinet 5 to person 40
// gives 12, 40, 5.
QByteArrayList transferClaimsOf(const TTransferOrder& o) {
    QByteArrayList ids;
    ids.append(QByteArray::number(o.ItemId));
    if (isClaimedHolder(o.Destination)) ids.append(QByteArray::number(o.Destination.HolderId));
    if (isClaimedHolder(o.Source)) ids.append(QByteArray::number(o.Source.HolderId));
    return ids;
}

// Looks for a conflict among the items themselves first, then between them and the holder; 0 means
// none. Without a holder only the first check is made.
int64_t findDoubleLockOfIssue(const TItemList& items, int64_t holder) {
    if (const int64_t lock = findDoubleLockInKeySet(items, holder)) return lock;
    return holder > 0 ? findDoubleLockForHolder(holder, items) : 0;
}

void showDoubleLockRefusal(int64_t doubleLock) {
    if (TShellServices* services = shellServices())
        services->showDoubleLockMessage(doubleLock);
    else
        MsgError(doubleLockMessageText(doubleLock));
}

namespace {

// The refusals of an order before anything is written, each told.
bool orderAccepted(const TTransferOrder& o) {
    if (o.Mode == tmNone) {
        showProgramIncompleteError(2);
        return false;
    }
    // Relies on tmNotDamaged being the last mode that can be booked; a mode added behind it in the
    // enum would be refused here.
    if (o.Mode > tmNotDamaged) {
        showProgramIncompleteError(3);
        return false;
    }
    if (o.ItemId < 1 || o.Count < 0 || (o.Factor != 1 && o.Factor != -1)) return false;
    if (!orderTextsAllowed(o)) return false;
    return !userAuth().isDeniedFor(static_cast<TUserAuthIndex>(rightOfTransferMode(o.Mode)), o.ItemId, false);
}

} // namespace

// The item is %1 although it stands second in the sentence, so the arguments must keep the order
// item, holder, count.
QString holdingMissingText(const QString& itemName, const QString& holderName, int32_t count) {
    return TranslateText(QStringLiteral("\"%2\" h\u00E4lt keine Ausgabe von \"%1\" mit %3 St\u00FCck: es wurde nichts "
                                        "zur\u00FCckgenommen."),
                         kLangGerman)
        .Text.arg(itemName, holderName, QString::number(count));
}

// Returns the reason as text instead of showing it; an empty text means no objection. It takes no
// lock and reserves nothing, so the answer holds only for the data as loaded now, and the booking
// makes its own checks again.
QString transferOrderRefusal(const TTransferOrder& o) {
    if (o.Mode == tmNone || o.Mode > tmNotDamaged || o.ItemId < 1 || o.Count < 0 || (o.Factor != 1 && o.Factor != -1))
        return UnitCV100::GetTextFmt(33, QString::number(o.Mode == tmNone ? 2 : 3));
    const std::pair<const QString*, const char*> texts[] = {
        {&o.CopyId, "Kennung"},           {&o.Remark, "Bemerkung"},  {&o.SeqNo, "Belegnummer"},
        {&o.HoldingDocNo, "Belegnummer"}, {&o.ProtId, "Protokoll"},  {&o.HoldingDate, "Datum"},
        {&o.TimeStamp, "Datum"},          {&o.PrevLineGuid, "GUID"},
    };
    for (const auto& [text, label] : texts)
        if (QString refused = recordTextRefusal(*text, QString::fromLatin1(label)); !refused.isEmpty())
            return refused;
    TMiniDB& db = mainDB();
    const QString item = QString::fromUtf8(db.getCachedName(o.ItemId));
    if (userAuth().isDeniedFor(static_cast<TUserAuthIndex>(rightOfTransferMode(o.Mode)), o.ItemId, true))
        return TranslateText(QStringLiteral("Für diese Buchung von \"%1\" fehlt Ihnen das Recht."), kLangGerman)
            .Text.arg(item);
    if (!db.isItemActive(o.ItemId))
        return TranslateText(QStringLiteral("\"%1\" ist gelöscht und kann nicht gebucht werden."), kLangGerman)
            .Text.arg(item);
    if (o.Mode == tmReturn || o.Mode == tmFound || o.Mode == tmNotDamaged || o.Mode == tmLost) {
        // Uses the booking's own lookup, so this answer and the later booking agree on which line
        // is meant as long as the data stay the same.
        if (findHoldingTakenBack(db, o).isEmpty()) {
            const QString holder =
                o.Source.HolderId > 0 ? QString::fromUtf8(db.getCachedName(o.Source.HolderId)) : QString();
            return holdingMissingText(item, holder, o.Count);
        }
    }
    if (o.Mode == tmIssue && isPersonOrBunch(o.Destination) && o.Destination.HolderId > 0) {
        TItemList items;
        items.add(o.ItemId);
        if (const int64_t lock = findDoubleLockOfIssue(items, o.Destination.HolderId))
            return doubleLockMessageText(lock);
    }
    return {};
}

// A loss is not among them: it takes copies from the holder but also writes a new line.
bool takesBackOnly(TransferModeType mode) {
    return mode == tmReturn || mode == tmNotDamaged || mode == tmFound;
}

// Books into a session the caller has opened. After false, part of the order may already be
// written, so the caller must abort or restart the session. Double locks are not checked here;
// that is left to the caller.
bool bookOrderInSession(TTransferOrder& o, THolderUnlinks* unlinks) {
    o.Executed = false;
    if (!orderAccepted(o)) return false;
    TMiniDB& db = mainDB();
    if (!db.isItemActive(o.ItemId)) return false;
    // Cleared so that a failed order does not keep the GUID of an earlier booking.
    o.LineGuid.clear();
    const TBooked booked = bookOrder(db, o, unlinks);
    if (booked == TBooked::HoldingGone) showHoldingGone(false);
    if (booked != TBooked::Ok) return false;
    o.Executed = true;
    // Needs the new counters and the LineGuid, so it follows bookOrder.
    queueJournalEntry(db, o);
    return true;
}

bool TTransferOrder::execute() {
    if (!orderAccepted(*this)) return false;

    TMiniDB& db = mainDB();
    TBookingSession session(db, transferClaimsOf(*this));
    if (!session) return false;
    // Leaving here lets the session's destructor roll back and free the lock.
    if (!db.isItemActive(ItemId)) return false;
    // Checked on the state just reloaded under the lock, so that two workstations cannot each
    // give the holder one key of a pair.
    if (Mode == tmIssue && isPersonOrBunch(Destination) && Destination.HolderId > 0) {
        TItemList items;
        items.add(ItemId);
        if (const int64_t lock = findDoubleLockOfIssue(items, Destination.HolderId)) {
            // The lock goes back first, so the dialog holds up no other workstation.
            session.abort();
            showDoubleLockRefusal(lock);
            return false;
        }
    }

    LineGuid.clear();
    const TBooked booked = bookOrder(db, *this, nullptr);
    if (booked != TBooked::Ok) {
        // Nothing of a booking that failed halfway stays. Told once the lock is given back, so
        // that other workstations need not wait.
        session.abort();
        if (booked == TBooked::HoldingGone) showHoldingGone(session.reloadedOtherSave());
        return false;
    }
    Executed = true;
    // Queued before finish, which keeps the line only if the save succeeds.
    queueJournalEntry(db, *this);
    // A failed save has undone the booking, so the order must not count as executed.
    if (!session.finish()) {
        Executed = false;
        return false;
    }
    return true;
}

// Books in memory without session, lock or journal entry, and gives its own refusals as a plain
// false without a message.
bool TTransferOrder::bookInDemo() {
    TMiniDB& db = mainDB();
    // Only where nothing is saved: a normal database books through execute.
    if (!db.isLoaded() || db.loadState() == lsNormal) return false;
    if (Mode == tmNone || Mode > tmNotDamaged) return false;
    if (ItemId < 1 || Count < 0 || (Factor != 1 && Factor != -1)) return false;
    if (!db.isItemActive(ItemId)) return false;
    if (Mode == tmIssue && isPersonOrBunch(Destination) && Destination.HolderId > 0) {
        TItemList items;
        items.add(ItemId);
        if (findDoubleLockOfIssue(items, Destination.HolderId) != 0) return false;
    }
    // Stands in for the session's bracket, so a booking that fails halfway can still be undone as
    // a whole.
    TUpdateBracket bracket(db);
    LineGuid.clear();
    if (bookOrder(db, *this, nullptr) != TBooked::Ok) {
        bracket.rollback();
        return false;
    }
    // Saving is off in the demo state: the commit keeps the booking in memory and writes nothing.
    (void)bracket.commit();
    Executed = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Date entry and back-dating

TDateTimeEntry parseDateTimeEntry(const QString& text) {
    TDateTimeEntry r;
    QString datePart = text;
    QString timePart;
    // A blank at the very start does not separate; the whole text then goes to the date parser.
    const qsizetype blank = text.indexOf(u' ');
    if (blank > 0) {
        datePart = text.left(blank);
        timePart = text.mid(blank + 1).trimmed();
    }
    r.date = ParseDateText(datePart, false, false);
    if (r.date == 0) return r;
    // A date alone is valid and leaves the stamp empty.
    if (timePart.isEmpty()) {
        r.ok = true;
        return r;
    }
    int hour = 0, minute = 0;
    // The date is already set when the time is refused, so callers must look at ok and not at date
    // alone.
    if (!ParseTimeText(timePart, hour, minute)) return r;
    // Hour and minute are padded to two digits: 7 and 5 become "07:05".
    r.stamp = FormatPackedDate(r.date) + kNbsp +
              QStringLiteral("%1:%2").arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
    r.ok = true;
    return r;
}

PackedDate earliestBackdatedDate() {
    return state().earliestBackdated;
}

int backdatingWarning() {
    return state().backdatingWarning;
}

void setBackdatingWarning(int s) {
    state().backdatingWarning = s;
}

// Sets both values as given, without the comparison noteBookingDate makes, so an earlier state can
// be put back exactly.
void restoreBackdatingWatch(PackedDate earliest, int warning) {
    state().earliestBackdated = earliest;
    state().backdatingWarning = warning;
}

// A null GUID becomes an empty text, which the lookups here read as no GUID; others get braces and
// capital letters.
QString holderGuidText(const QUuid& guid) {
    return guid.isNull() ? QString() : guid.toString(QUuid::WithBraces).toUpper();
}

} // namespace clavora
