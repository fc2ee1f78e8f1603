// The identified copies of a key, as the window works with them.
#include "handover/StampedKeysUnit.h"

#include "database/AccessRefusalUnit.h"
#include "cards/CardWriteUnit.h"
#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UserAuthUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/KeysCardTextsUnit.h"

namespace clavora {

// A number longer than the width is padded no further and never cut, so the range "98-101" with
// width 2 gives 98, 99, 100 and 101.
QString TIdentifierRange::text(int64_t n) const {
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

// Both ends belong to the range: "001-012" gives twelve identifiers, "001" to "012".
QStringList TIdentifierRange::identifiers() const {
    QStringList ids;
    for (int64_t n = first; n <= last; ++n) ids << text(n);
    return ids;
}

namespace {
bool allDigits(const QString& s) {
    // An empty side counts as no number, which turns down "12-" in the range check.
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
} // namespace

std::optional<TIdentifierRange> offeredIdentifierRange(const QString& typed) {
    const QString text = typed.trimmed();
    const int dash = text.lastIndexOf(QLatin1Char('-'));
    // Neither a text without a dash (-1) nor one that starts with it (0) is a range. Since the
    // last dash splits the text, "1-2-3" leaves "1-2" on the left and fails the digit test.
    if (dash < 1) return std::nullopt;
    const QString a = text.left(dash), b = text.mid(dash + 1);
    // Digits only on both sides: one "-" and nothing else; at most 9 digits, so no overflow.
    if (!allDigits(a) || !allDigits(b) || a.size() > 9 || b.size() > 9) return std::nullopt;
    TIdentifierRange r;
    r.first = a.toLongLong();
    r.last = b.toLongLong();
    r.width = static_cast<int>(a.size());
    // The difference may reach 100, so "1-101" is accepted with 101 identifiers and "1-102" is
    // not. Equal or descending ends are no range either and stay a single identifier for the
    // caller.
    if (r.first <= 0 || r.last <= r.first || r.last - r.first >= 101) return std::nullopt;
    return r;
}

// Builds a bit mask in two steps: the kind of holding picks the booking actions, then the
// identifier and the absence of a holding add their own. A kind that no branch names gets no
// booking action.
unsigned copyLineActions(const TUniquePieces_LineInfo* line) {
    if (!line) return 0;
    unsigned actions = 0;
    const int kind = line->Holding ? line->Holding->OwnerType : owUnknown;
    // This relies on the order of the owner kinds: everything below owAPerson is treated like a
    // copy without a holding. Deletion below still tells the two apart, because it asks for the
    // missing holding itself.
    if (!line->Holding || kind < owAPerson)
        actions = caDefect | caIssue;
    else if (kind == owAPerson)
        actions = caReturn | caLost | caShowPerson;
    else if (kind == owBunch)
        actions = caReturn;
    else if (kind == owLost)
        actions = caFound | caShowPerson;
    else if (kind == owDamaged)
        actions = caNotDefect;
    if (!line->Identifier.trimmed().isEmpty()) actions |= caEditDepot;
    if (!line->Holding) actions |= caDelete;
    return actions;
}

bool copyActionAllowed(const TUniquePieces_LineInfo* line, TCopyAction action) {
    // A null line has an empty mask, so no action is allowed for it.
    return (copyLineActions(line) & action) != 0;
}

QStringList copyLineCells(const TUniquePieces_LineInfo& line) {
    TMiniDB& db = mainDB();
    QStringList cells(6);
    cells[0] = line.Identifier;
    // Stays 0 without a holding; otherwise the holding's cabinet is handed to the place lookup
    // below.
    int64_t cabinet = 0;
    if (const TOwnerInfo* h = line.Holding) {
        cells[3] = IsoDateToDisplayDate(h->Date);
        cells[4] = h->DocNumber;
        QString holder;
        ownerDisplayText(db, holder, {h->OwnerType, h->HolderID});
        cells[5] = holder;
        cabinet = h->CabinetID;
    }
    const TCabinetAndHook place = line.getCabinetAndHook(true, cabinet);
    if (place.cabinet != 0) cells[1] = QString::fromUtf8(db.getCachedName(place.cabinet));
    cells[2] = place.hook;
    for (QString& c : cells)
        c = (QLatin1Char(' ') + c).trimmed().isEmpty() ? QString() : QLatin1Char(' ') + c.trimmed();
    return cells;
}

namespace {
// Shows its box at once, so it may be called only while the access lock is not held.
// refusedInWrite keeps its default false, which lets a caller tell these early refusals from those
// under the lock.
TCopiesWriteResult refused(const QString& message) {
    if (!message.isEmpty()) MsgError(message);
    return {false, 0, message};
}
} // namespace

TCopiesWriteResult saveCopyIdentifiers(int64_t key, const QStringList& identifiers, int64_t cabinet,
                                       const QString& hook) {
    if (key <= 0 || identifiers.isEmpty()) return refused(StampedKeysFrameUnit::GetText(1));
    if (userAuth().isDeniedFor(UserCanEditKeys, key, false)) return {};
    if (cabinet != 0 && !userAuth().allowedForCabinet(UserCanEditKeys, cabinet))
        return refused(UnitCV100::GetText(145));
    // The checks run over the whole list before anything is written, so one bad identifier refuses
    // the entire save. Only the trimmed texts in ids are used from here on.
    QStringList ids;
    for (const QString& raw : identifiers) {
        const QString id = raw.trimmed();
        if (id.isEmpty()) return refused(StampedKeysFrameUnit::GetText(1));
        if (!checkNameAllowed(id, KeyHoldersUnit::GetText(12))) return {};
        ids << id;
    }
    const QString trimmedHook = hook.trimmed();
    if (!checkNameAllowed(trimmedHook, UnitCV100::GetText(99))) return {};

    // Every refusal under the lock is only noted: it is shown once the lock is given back.
    TMiniDB& db = mainDB();
    // These results are declared outside the block because they are read after the write object
    // has gone out of scope.
    TCopiesWriteResult result;
    bool blocked = false, saved = false;
    QByteArray station;
    QString message;
    {
        TCardWrite write(db, false);
        if (!write) {
            blocked = true;
        } else if (!db.isItemActive(key)) {
            message = FrameKeysUnit::GetText(1);
        } else {
            // The key, the cabinet and every copy record with every cabinet it has now: a
            // refusal comes before the first change, and no box is shown under the lock.
            std::vector<int64_t> claims{key, cabinet};
            // Identifiers without a copy record add no claim here; their records are made in the
            // write loop.
            for (const QString& id : ids)
                if (const int64_t copy = findCopyItem(key, id); copy > 0) {
                    claims.push_back(copy);
                    TItemList cabinets;
                    db.getItemLinks(copy, rcKeyCabinet, cabinets);
                    for (const int64_t c : cabinets) claims.push_back(c);
                }
            if (!write.reserve(claims)) {
                station = write.blockingStation();
            } else {
                // An identifier without its copy record stops the range (the ones before it
                // stay); a refused cabinet or hook is told once and the range goes on, so that
                // no identifier is lost for its place.
                for (const QString& id : ids) {
                    const int64_t copy = ensureCopyItem(key, id);
                    if (copy <= 0) {
                        message = StampedKeysFrameUnit::GetText(2) + QStringLiteral(" (") + id + u')';
                        break;
                    }
                    // The write stands before the message test on purpose: the other way round,
                    // the first refusal would skip cabinet and hook for all later identifiers.
                    if (!setCopyCabinetAndHook(copy, cabinet, trimmedHook) && message.isEmpty())
                        message = StampedKeysFrameUnit::GetText(3);
                    ++result.written;
                }
                // Without a single written identifier nothing is committed. If the second of three
                // has no record, the first is committed, written is 1, and the message makes ok
                // false.
                saved = result.written > 0 ? write.commit() : false;
            }
        }
    }
    if (blocked) tellUntoldAccessRefusal();
    if (!station.isEmpty()) showEditRejected(station, true);
    if (!message.isEmpty()) MsgError(message);
    // A failed commit leaves nothing saved, so the count from the loop must not reach the caller.
    if (!saved) result.written = 0;
    result.ok = saved && message.isEmpty();
    result.message = message;
    result.refusedInWrite = !message.isEmpty();
    return result;
}

// Checks in this order: a held copy is refused with a message, an empty identifier ends silently,
// then come the right for the key and the right for the cabinet.
TCopiesWriteResult deleteCopyIdentifier(const TUniquePieces_LineInfo& line) {
    if (line.Holding) return refused(StampedKeysFrameUnit::GetText(9));
    if (line.Identifier.trimmed().isEmpty()) return {};
    if (userAuth().isDeniedFor(UserCanEditKeys, line.KeyId, false)) return {};
    if (const int64_t copy = line.CopyItemId; copy > 0) {
        // The cabinet is read from the copy record now, not taken from the line, so the right is
        // checked against the place the copy has at this moment.
        const TCabinetAndHook place = getCopyCabinetAndHook(copy);
        if (place.cabinet != 0 && !userAuth().allowedForCabinet(UserCanEditKeys, place.cabinet))
            return refused(UnitCV100::GetText(145));
    }
    if (!deleteCopy(line.KeyId, line.Identifier)) return {};
    return {true, 1, {}};
}

} // namespace clavora
