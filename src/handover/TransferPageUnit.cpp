/*
 * Runs the page on which key copies are booked from one holder to another: issue, return, damage,
 * loss, find and subsequent order. startTransfer collects the keys, builds m_order with its two
 * endpoints and prepares m_form; the change, spin and exit handlers then keep texts, limits and
 * field colours in step while the user edits. apply turns form and order into one booking per key,
 * repeating the round when the data changed in between, and afterwards asks the host for receipts.
 * An order whose Mode is tmNone counts as finished, so one transfer at a time is open. The receipt
 * boxes' choices outlive the single transfer in a run-wide store.
 */
#include "handover/TransferPageUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/DateHintUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/NotRecommendedUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BasketTableUnit.h"
#include "handover/TransferRecheckUnit.h"
#include "platform/GlobalResets.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinVersion.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace clavora {

namespace {

// Ceiling for the count when the caller names none (count 0 in startTransfer). A positive MaxCount
// is what switches on the clamping in countChanged, so "unlimited" still needs a positive number
// here.
constexpr int kMaxCountUnlimited = 999;

// The numbers are the keys that text() is called with, so they must stay stable. "#13#" marks a
// line break, but it is turned into one only where the caller sends the text through crText.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameTransfer",
        {
            {1, u"Bitte beenden Sie zuerst den aktuellen Transfer (%1)#13#(durch Ausf\u00FChren oder "
                u"Abbrechen)"},
            {2, u"Bitte w\u00E4hlen Sie erst auf der Karteikarte \"Schl\u00FCssel\" einen Schl\u00FCssel "
                u"(oder legen Sie Schl\u00FCssel in den Warenkorb)."},
            {4, u"Bitte w\u00E4hlen Sie auf der Schl\u00FCssel-Karte#13#einen Eintrag aus der "
                u"Besitzer-Liste#13#und "
                u"dann dort die Funktion \"%1\"."},
            {5, u"Bitte w\u00E4hlen Sie einen neuen Besitzer."},
            {7, u"Der Fristablauf liegt vor dem Ausgabedatum.#13#Trotzdem fortsetzen? (nicht empfohlen)"},
            {11, u"M\u00F6chten Sie den Vorgang wirklich abbrechen?"},
            {12, u"jetzt"},
            {20, u"Ausgabe"},
            {21, u"R\u00FCcknahme"},
            {22, u"Defekt"},
            {23, u"Verlust"},
            {24, u"Nachlieferung"},
            {25, u"Wiedergefunden"},
            {26, u"Schl\u00FCssel"},
            {27, u"OK"},
            {28, u"Ignorieren"},
            {30, u"Inzwischen wurde an einem anderen Arbeitsplatz gebucht oder ge\u00E4ndert; es wurde nichts "
                 u"gebucht:"},
            {31, u"Die Buchung wird mit dem neuen Stand noch einmal gepr\u00FCft."},
            {32, u"Bitte pr\u00FCfen Sie die Angaben und klicken Sie noch einmal auf \"Ausf\u00FChren\"."},
            {33, u"%1 ist nicht mehr vorhanden (gel\u00F6scht)."},
            {34, u"%1: Bestand jetzt %2 statt %3, nach der Buchung %4."},
            {35, u"Der neue Besitzer %1 ist nicht mehr aktiv (gel\u00F6scht)."},
            {36, u"Ein Exemplar mit der Kennung %1 ist inzwischen ausgegeben."},
            {37, u"F\u00FCr %1 fehlt Ihnen inzwischen die Befugnis f\u00FCr diesen Vorgang."},
        });
}

QString crText(QString t) {
    return t.replace(QStringLiteral("#13#"), QStringLiteral("\r"));
}

// The run-wide choices of the receipt boxes.
struct TRemembered {
    // The first single-key issue of a run therefore starts with the receipt ticked and the
    // overview clear, unless the signature box is ticked.
    bool print = true;
    bool overview = false;
};
// The store is a local static, created on first use. Callers get a reference, so assigning through
// it changes the run-wide value.
TRemembered& remembered() {
    static TRemembered r;
    return r;
}
// Puts both choices back to their defaults. It serves the registered global reset as well as
// resetRemembered.
void resetTransferPage() {
    remembered() = TRemembered{};
}
const platform::GlobalResetRegistrar kReset("TransferPageUnit", resetTransferPage);

// The right the start of a mode asks; UserCan_Last_AllesVerboten: none.
TUserAuthIndex startRightOf(TransferModeType mode) {
    // Damage shares the right of an order, and a find shares that of a loss. The default value
    // makes startTransfer skip its right check; applyOnce later asks rightOfTransferMode instead.
    switch (mode) {
    case tmOrder:
    case tmDamaged:
        return UserCanKeyOrder;
    case tmIssue:
        return UserCanKeyIssue;
    case tmReturn:
        return UserCanKeyReturn;
    case tmLost:
    case tmFound:
        return UserCanKeyLost;
    default:
        return UserCan_Last_AllesVerboten;
    }
}

// 0 means the mode has no caption. startTransfer also takes it as the sign that there are no
// endpoints to set, so a new mode needs an entry here before setOrderEndpoints is called for it.
int captionTextOf(TransferModeType mode) {
    switch (mode) {
    case tmIssue:
        return 20;
    case tmReturn:
        return 21;
    case tmDamaged:
        return 22;
    case tmLost:
        return 23;
    case tmOrder:
        return 24;
    case tmFound:
        return 25;
    default:
        return 0;
    }
}

// A mode without a page of its own yields an empty string, which startTransfer hands on to the
// form unchanged.
QString helpPageOf(TransferModeType mode) {
    switch (mode) {
    case tmIssue:
        return QStringLiteral("issue.html");
    case tmReturn:
        return QStringLiteral("return.html");
    case tmDamaged:
        return QStringLiteral("defect.html");
    case tmLost:
        return QStringLiteral("lost.html");
    case tmFound:
        return QStringLiteral("found.html");
    case tmOrder:
        return QStringLiteral("order.html");
    default:
        return QString();
    }
}

bool isStorage(int32_t kind) {
    return kind == owStandardStorage || kind == owAStorage;
}

// The date part of an entry (before the first blank).
PackedDate dateOfEntry(const QString& text) {
    // An entry like "05.03.2024 14:30" is cut to "05.03.2024" before parsing, so the spin buttons
    // step by day and drop the time.
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    return ParseDateText(blank < 0 ? t : t.left(blank), false, false);
}

// The deadline as the field reads: the whole text, a time behind the date ignored, a full date
// (a year or a month alone is no deadline).
PackedDate deadlineOfEntry(const QString& text) {
    return ParseDateText(text.trimmed(), true, false);
}

bool isNowWord(const QString& text) {
    // The word is accepted in the current language and also as the fixed German word, in either
    // case with capitals ignored. An entry of "Jetzt" thus still works after the language has
    // changed.
    return text.trimmed().toLower() == TTransferPageController::text(12).toLower() ||
           text.trimmed().toLower() == QStringLiteral("jetzt");
}

int32_t toInt(const QString& text) {
    // Empty, unreadable or overflowing text gives 0 and no error. Callers that need at least 1
    // must clamp the result themselves, as countChanged does.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Whether the booking moves copies into or out of the stock: a loss moves them from the holder
// to the lost line only.
bool stockChanges(const TTransferOrder& o) {
    // Narrower than isStorage: owAStorage on its own does not count as a stock movement here. The
    // result decides which figure oldQty shows and whether a negative result is asked about.
    return o.Source.Kind == owStandardStorage || o.Destination.Kind == owStandardStorage;
}

// The copies of the item the holder holds in all its lines.
int32_t copiesHeldBy(TMiniDB& db, int64_t item, const THolderRef& holder) {
    // Without a holder there is nothing to sum. The lines found are filtered again by kind and id,
    // and the sum is built in 64 bits and clamped to 0..999999 before it is narrowed.
    if (holder.HolderId <= 0) return 0;
    const auto lines = createOwnersInfoList(db, item, holder.HolderId, false);
    int64_t held = 0;
    for (int i = 0; i < lines->Count(); ++i)
        if (lines->item(i)->OwnerType == holder.Kind && lines->item(i)->HolderID == holder.HolderId)
            held += lines->item(i)->quantityValue();
    return static_cast<int32_t>(std::clamp<int64_t>(held, 0, 999999));
}

// How often an apply checks again after another workstation changed what it checked, before
// it leaves the page to the user.
constexpr int kApplyRounds = 3;

QString itemName(TMiniDB& db, int64_t id) {
    return QString::fromUtf8(db.getCachedName(id));
}

// The stock a key counts, or none for a key that keeps no stock.
std::optional<int32_t> stockOf(TMiniDB& db, int64_t key) {
    const QByteArray cnt = db.getItemField(key, "cnt");
    // An empty count alone does not mean "no stock kept": if a total is present, the empty count
    // is read as 0 by toInt. Only when both fields are empty is there nothing to compare.
    if (cnt.isEmpty() && db.getItemField(key, "total").isEmpty()) return std::nullopt;
    return toInt(QString::fromLatin1(cnt));
}

} // namespace

int TTransferCombo::indexOfId(int64_t id) const {
    // Gives the position of the first entry with this id, or -1. Callers either test for -1 or, as
    // the cabinet list does, fall back to position 0.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id) return int(i);
    return -1;
}

int receiptTypeValue(bool print, bool overview, bool signature) {
    // Packs the three boxes into one number by bits: print and signature without the overview give
    // 1 + 4 = 5. applyOnce stores this value for the user, so the bit values must not be
    // reassigned.
    return (print ? 1 : 0) + (overview ? 2 : 0) + (signature ? 4 : 0);
}

QString TTransferPageController::text(int number) {
    // Returns the text with its "#13#" marks still in place; messages that contain them have to go
    // through crText.
    return GetUnitText(texts(), number).Text;
}

bool TTransferPageController::rememberedPrint() {
    return remembered().print;
}
bool TTransferPageController::rememberedOverview() {
    return remembered().overview;
}
void TTransferPageController::resetRemembered() {
    resetTransferPage();
}

// A null host is replaced by the member m_noHost, so the methods can call m_host without testing
// it.
TTransferPageController::TTransferPageController(TTransferPageHost* host) : m_host(host ? host : &m_noHost) {
    clearPage();
}

bool TTransferPageController::transferInProgress(bool saySo) {
    // The order object may outlive its transfer: cancel, dropTransfer and a finished apply keep it
    // and set its Mode to tmNone. Both the pointer and the Mode must therefore be tested.
    const bool busy = m_order && m_order->Mode != tmNone;
    if (busy && saySo) {
        m_host->showTransferPage();
        // The page behind it looks like the start asked for: keys typed on after the click
        // must not close it unread.
        MsgErrorToRead(crText(GetUnitTextFmt(texts(), 1, m_form.groupCaption.trimmed())));
    }
    return busy;
}

// Resets the form only. m_order and m_keys stay as they are, which applyOnce relies on when it
// reads the keys after clearing the page.
void TTransferPageController::clearPage() {
    const TransferModeType keepMode = tmNone;
    m_form = TTransferForm{};
    m_form.highlighted = keepMode;
    m_form.print = TTransferCheck{};
    m_form.overview = TTransferCheck{};
    m_form.signature = TTransferCheck{false, false, false};
}

// Returns false when a transfer is already open, the right is denied, no key is found or the keys
// card is being edited. A double-lock refusal returns true although no transfer is open
// afterwards, so true does not prove that an order exists.
bool TTransferPageController::startTransfer(const TTransferStartArgs& a) {
    if (transferInProgress(true)) return false;
    (void)warnOldVersionOnce();
    TMiniDB& db = mainDB();

    // Replaces the finished order of the previous transfer. Each refusal below resets the pointer,
    // so that no half-prepared order is left to block the next start.
    m_order = std::make_unique<TTransferOrder>();
    m_order->HoldingDate = a.holdingDate;
    m_order->HoldingDocNo = a.holdingDocNo;
    m_order->PrevLineGuid = a.holdingGuid;
    // A list passed by the caller wins even if it is empty; the key shown on the keys card is used
    // only when no list was passed at all.
    m_keys.clear();
    if (a.keys) {
        m_keys.addList(a.keys);
    } else if (const int64_t k = m_host->currentKeyOfKeysCard()) {
        m_keys.add(k);
    }

    // The mode's right over all keys.
    const TUserAuthIndex right = startRightOf(a.mode);
    if (right != UserCan_Last_AllesVerboten && userAuth().isDeniedForAny(right, &m_keys)) {
        m_order.reset();
        return false;
    }
    int64_t holder = a.holder;
    // A caller that names no holder gets the person currently shown on the persons card.
    if (holder == 0) holder = m_host->personShownOnPersonsCard();

    if (m_keys.count() == 0) {
        m_order.reset();
        // A statement: OK is its only answer.
        MsgError(text(2));
        return false;
    }
    // The order is dropped and the keys page brought forward before the message, so the user sees
    // the card that has to be finished first.
    if (m_host->keysCardEditing()) {
        m_order.reset();
        m_host->showKeysPage();
        MsgError(crText(UnitCV100::GetText(100)));
        return false;
    }

    // Cleared only after the checks above have passed, and before the endpoints are used to fill
    // the lists.
    clearPage();
    m_form.oldOwner.enabled = m_form.newOwner.enabled = true;
    m_order->Mode = a.mode;
    int32_t startCount = 1;
    // Count 0 starts at 1 with the ceiling 999. A given count is both start value and ceiling:
    // with 3, the field shows 3 and can only be lowered, down to 1.
    if (a.count == 0) {
        m_order->MaxCount = kMaxCountUnlimited;
    } else {
        startCount = a.count;
        m_order->MaxCount = a.count;
    }

    if (const int t = captionTextOf(a.mode)) {
        m_form.highlighted = a.mode;
        m_form.groupCaption = QLatin1Char(' ') + text(t) + QLatin1Char(' ');
        setOrderEndpoints(*m_order, a.mode, holder, a.cabinet);
        // An issue is signed on the pad when one is set up and the setting allows it.
        if (a.mode == tmIssue && m_host->signaturePadOffered()) m_form.signature = TTransferCheck{true, true, true};
    } else {
        m_order->Mode = a.mode;
    }
    // The sign shown beside the count mirrors Factor, which updateNewQty multiplies the count by.
    m_form.quantitySign = m_order->Factor == 1 ? QStringLiteral("+") : QStringLiteral("-");

    // The one key's id, or 0 when there are several. It serves as value and as flag below, and
    // fillOwnerCombo reads 0 as "use the cabinets common to m_keys".
    const int64_t single = m_keys.count() == 1 ? m_keys.get(0) : 0;
    fillOwnerCombo(m_form.oldOwner, single, m_order->Source);
    fillOwnerCombo(m_form.newOwner, single, m_order->Destination);

    // Early refusal when the person is already known. applyOnce repeats the search, because the
    // person can still be chosen or changed on the page.
    if (a.mode == tmIssue && m_order->Destination.HolderId > 0) {
        if (const int64_t lock = findDoubleLockForHolder(m_order->Destination.HolderId, m_keys)) {
            showDoubleLockRefusal(lock);
            m_order.reset();
            clearPage();
            return true;
        }
    }

    // Needs the endpoints set and both lists filled, since it colours the new owner by what is
    // chosen there. It must also run before the branch for several keys, which locks the count
    // field again that this call opens.
    setFieldModes();

    if (single) {
        m_form.keyName.text = QString::fromUtf8(db.buildItemText(single, false, 40));
        // Where the stock stays (a loss) the line counts the holder's copies instead, so that
        // old, count and new agree: the holding's copies, else all the holder has.
        if (stockChanges(*m_order))
            m_form.oldQty.text = QString::fromUtf8(db.getItemField(single, "cnt"));
        else
            m_form.oldQty.text =
                QString::number(a.count > 0 ? a.count : copiesHeldBy(db, single, m_order->Source));
    } else {
        // The number and the language's word for keys (the database's own term).
        m_form.keyName.text = QString::number(m_keys.count()) + QLatin1Char(' ') + wordKeys().Text;
        // With several keys one copy of each is moved. The ceiling 1 makes countChanged hold the
        // field at 1, and applyOnce sets the count to 1 as well.
        startCount = 1;
        m_order->MaxCount = 1;
        m_form.adjustQty.enabled = false;
        m_form.adjustQty.colour = TFieldColour::Locked;
        m_form.quantitySpinEnabled = false;
        m_form.oldQty.text.clear();
    }
    m_form.seq.text = a.copyId;
    m_form.remark.text = a.remark;
    m_order->UserId = currentUserID();
    m_form.user.text = QString::fromUtf8(db.getCachedName(m_order->UserId));
    // The word written here is kept in m_nowWordShown, so that retext can later tell an untouched
    // date field from one the user has filled in.
    m_form.date.text = m_nowWordShown = text(12);
    // Comes after oldQty is set, because the new quantity is calculated from that field.
    countChanged(QString::number(startCount));

    const bool withBunch = m_order->Source.Kind == owBunch || m_order->Destination.Kind == owBunch;
    const bool printMode = a.mode == tmIssue || a.mode == tmReturn || a.mode == tmDamaged || a.mode == tmLost;
    // The single receipt is offered for exactly one key and not where a bunch is the source or
    // destination.
    m_form.print.enabled = printMode && !withBunch && m_keys.count() == 1;
    // A ticked signature takes the place of the plain receipt, so the remembered choice is not
    // applied then.
    m_form.print.checked = m_form.print.enabled && !m_form.signature.checked && remembered().print;
    m_form.overview.enabled = a.mode == tmIssue || a.mode == tmReturn || a.mode == tmLost;
    // With several keys the single receipt is disabled, so a remembered wish for a receipt ticks
    // the overview instead.
    m_form.overview.checked =
        m_form.overview.enabled && (remembered().overview || (m_keys.count() > 1 && remembered().print));

    m_host->showTransferPage();
    m_form.helpPage = helpPageOf(a.mode);
    m_form.applyEnabled = true;
    return true;
}

// Rebuilds entries and choice from the holder's kind and leaves the colour alone. A kind without a
// case ends with an empty list and nothing chosen. h.HolderId is the id to preselect.
void TTransferPageController::fillOwnerCombo(TTransferCombo& combo, int64_t single, const THolderRef& h) {
    TMiniDB& db = mainDB();
    combo.entries.clear();
    combo.chosen = -1;
    // The range check guards the index into gOwnerTypeNames; a kind outside it gets an empty word.
    auto word = [](int32_t kind) {
        return kind >= 0 && kind < int32_t(gOwnerTypeNames.size()) ? gOwnerTypeNames[size_t(kind)]
                                                                   : QString();
    };
    switch (h.Kind) {
    case owManu:
    case owLost:
    case owDamaged:
    case owBunch:
        // The word of the owner kind, the holder as its object.
        combo.entries.push_back({word(h.Kind), h.HolderId});
        combo.chosen = 0;
        break;
    case owStandardStorage:
    case owAStorage: {
        // The cabinets of the item; with several keys those that hold every one of them.
        TItemList cabinets;
        if (single) {
            db.getItemLinks(single, rcKeyCabinet, cabinets);
        } else if (m_keys.count() > 0) {
            db.getItemLinks(m_keys.get(0), rcKeyCabinet, cabinets);
            // Keeps the intersection: the first key's cabinets A, B, C and the next key's B, C, D
            // leave B, C. The inner loop runs backwards because deleteAt moves the later entries
            // down.
            for (int i = 1; i < m_keys.count(); ++i) {
                TItemList other;
                db.getItemLinks(m_keys.get(i), rcKeyCabinet, other);
                for (int j = cabinets.count() - 1; j >= 0; --j)
                    if (other.indexOf(cabinets.get(j)) < 0) cabinets.deleteAt(j);
            }
        }
        // An item without cabinets, or keys with none in common, gets the plain storage word as
        // its single entry, already chosen.
        if (cabinets.count() == 0) {
            combo.entries.push_back({word(owStandardStorage), h.HolderId});
            combo.chosen = 0;
            break;
        }
        // The "-" with id 0 must stay at position 0: the fallback below chooses it, and
        // setFieldModes treats a position below 1 as no cabinet chosen.
        combo.entries.push_back({QStringLiteral("-"), 0});
        for (const int64_t c : cabinets)
            if (db.isItemActive(c)) combo.entries.push_back({QString::fromUtf8(db.getCachedName(c)), c});
        // A cabinet missing from the list, for instance an inactive one, gives -1 and falls back
        // to "-".
        combo.chosen = std::max(0, combo.indexOfId(h.HolderId));
        // Two entries mean "-" plus one active cabinet. With nothing asked for, that only cabinet
        // is preselected.
        if (h.HolderId == 0 && combo.entries.size() == 2) combo.chosen = 1;
        break;
    }
    case owAPerson: {
        // Sorted, "-" first; the holder stays in the list when no longer active, so that a
        // return or loss from a person who left still has its source.
        const auto persons = db.newItemListOfClass(rcPerson);
        for (const auto& [name, id] : itemChoices(*persons, true, false, h.HolderId))
            combo.entries.push_back({name, id});
        combo.chosen = combo.indexOfId(h.HolderId);
        break;
    }
    default:
        break;
    }
}

// Sets which fields are open and how they are coloured for the mode of m_order. View and Input
// differ in colour here, not in enabled; the limit field is the one that gets disabled by mode.
void TTransferPageController::setFieldModes() {
    const TransferModeType mode = m_order->Mode;
    m_form.groupEnabled = true;
    for (TTransferField* f : {&m_form.keyName, &m_form.user, &m_form.oldQty, &m_form.newQty}) {
        f->enabled = true;
        f->colour = TFieldColour::View;
    }
    for (TTransferField* f : {&m_form.date, &m_form.remark, &m_form.adjustQty}) {
        f->enabled = true;
        f->colour = TFieldColour::Input;
    }
    // The copy identifier and the old owner take the input colour for an issue and a damage, the
    // view colour in the other modes.
    const bool seqOpen = mode == tmIssue || mode == tmDamaged;
    m_form.seq.enabled = true;
    m_form.seq.colour = seqOpen ? TFieldColour::Input : TFieldColour::View;
    m_form.oldOwner.enabled = true;
    m_form.oldOwner.colour = seqOpen ? TFieldColour::Input : TFieldColour::View;
    m_form.newOwner.enabled = true;
    m_form.newOwner.colour = TFieldColour::Input;
    // A person as destination must be named. Until one is chosen the field is marked Invalid;
    // chooseNewOwner takes the mark away.
    m_form.goNewOwnerEnabled = m_order->Destination.Kind == owAPerson;
    if (m_form.goNewOwnerEnabled && m_order->Destination.HolderId == 0)
        m_form.newOwner.colour = TFieldColour::Invalid;
    // Marks a storage destination while "-" is chosen although cabinets are offered. A list of one
    // entry has nothing to choose and is not marked.
    if (isStorage(m_order->Destination.Kind) && m_order->Destination.HolderId == 0 &&
        m_form.newOwner.entries.size() > 1 && m_form.newOwner.chosen < 1)
        m_form.newOwner.colour = TFieldColour::Invalid;
    // Only an issue and a loss can carry a deadline. For the other modes the disabled field makes
    // applyOnce book deadline 0.
    const bool limitOpen = mode == tmIssue || mode == tmLost;
    m_form.limit.enabled = limitOpen;
    m_form.limit.colour = limitOpen ? TFieldColour::Input : TFieldColour::Locked;
    m_form.limitSpinEnabled = limitOpen;
    m_form.dateSpinEnabled = m_form.cancelEnabled = m_form.applyEnabled = true;
    // Follows the count field, whatever its state is at this moment; a later change of
    // adjustQty.enabled has to set the spin buttons too.
    m_form.quantitySpinEnabled = m_form.adjustQty.enabled;
}

int32_t TTransferPageController::countValue() const {
    return toInt(m_form.adjustQty.text);
}

void TTransferPageController::updateNewQty(int32_t n) {
    if (!m_order) return;
    // Several keys have no one stock to preview.
    if (m_keys.count() > 1) {
        m_form.newQty.text.clear();
        m_form.newQty.colour = TFieldColour::View;
        return;
    }
    // With Factor -1, an old quantity of 5 and a count of 2 the result is 3; a count of 6 gives
    // -1. For a stock movement that negative figure turns the field Invalid, which applyOnce uses
    // as its cue to ask.
    const int32_t result = n * m_order->Factor + toInt(m_form.oldQty.text);
    m_form.newQty.text = QString::number(result);
    // Only a stock below zero is asked about; the holder's copies are limited by the holding.
    m_form.newQty.colour = result >= 0 || !stockChanges(*m_order) ? TFieldColour::View : TFieldColour::Invalid;
}

// Takes over the typed text and corrects it only when it is out of range. With ceiling 999, "1200"
// becomes "999", and an empty or unreadable entry counts as 0 and becomes "1". The preview is then
// redone with the corrected number.
void TTransferPageController::countChanged(const QString& t) {
    m_form.adjustQty.text = t;
    if (!m_order) return;
    int32_t n = toInt(t);
    if (m_order->MaxCount > 0) {
        if (n < 1) {
            n = 1;
            m_form.adjustQty.text = QStringLiteral("1");
        } else if (n > m_order->MaxCount) {
            n = m_order->MaxCount;
            m_form.adjustQty.text = QString::number(n);
        }
    }
    updateNewQty(n);
}

void TTransferPageController::countSpin(bool up) {
    if (!m_order || !m_form.adjustQty.enabled) return;
    // The upper bound is raised to at least 1, because std::clamp needs its bounds in order; a
    // MaxCount of 0 would break that.
    const int32_t n = std::clamp(countValue() + (up ? 1 : -1), 1, std::max(1, m_order->MaxCount));
    countChanged(QString::number(n));
}

void TTransferPageController::dateChanged(const QString& t) {
    m_form.date.text = t;
    // A closed field keeps the text but gets no new colour.
    if (!m_form.date.enabled || !m_form.groupEnabled) return;
    const QString trimmed = t.trimmed();
    // An empty entry is not marked while typing. applyOnce parses the field again and refuses a
    // date of 0.
    if (trimmed.isEmpty() || isNowWord(trimmed)) {
        m_form.date.colour = TFieldColour::Input;
        return;
    }
    m_form.date.colour = parseDateTimeEntry(trimmed).ok ? TFieldColour::Input : TFieldColour::Invalid;
}

void TTransferPageController::dateSpin(bool up) {
    PackedDate d = dateOfEntry(m_form.date.text);
    // An entry without a readable date first becomes today, whichever button was pressed; the next
    // press steps from there.
    if (d == 0)
        d = GetLocalPackedDate();
    else
        d = up ? PackedDateNextDay(d) : PackedDatePrevDay(d);
    dateChanged(PackedDateToText(d));
}

void TTransferPageController::dateExit() {
    const QString t = m_form.date.text.trimmed();
    // The word for now is left standing, since it is turned into a date and time only when the
    // booking is made.
    if (t.isEmpty() || isNowWord(t)) return;
    const TDateTimeEntry e = parseDateTimeEntry(t);
    if (!e.ok) return;
    // Rewrites a readable entry in the standard form. An entry with a stamp keeps its time, one
    // without is shown as a date.
    dateChanged(e.stamp.isEmpty() ? PackedDateToText(e.date) : formatStoredDateTime(e.stamp));
}

// Puts the parts of the page that hold translated words into the new language without losing the
// user's entries.
void TTransferPageController::retext() {
    if (!m_form.groupCaption.isEmpty())
        if (const int t = captionTextOf(m_form.highlighted))
            m_form.groupCaption = QLatin1Char(' ') + text(t) + QLatin1Char(' ');
    // Replaced only while the field still shows the word this page wrote. The new word is
    // remembered at once, so a second language change finds it too.
    if (!m_nowWordShown.isEmpty() && m_form.date.text.trimmed() == m_nowWordShown.trimmed())
        dateChanged(m_nowWordShown = text(12));
    // Holders shown by the word of their kind ("Schlüsselschrank", "Schlüsselbund") take the
    // new language's word.
    if (transferInProgress(false)) {
        refillOwnerCombo(m_form.oldOwner, m_order->Source.Kind);
        refillOwnerCombo(m_form.newOwner, m_order->Destination.Kind);
    }
}

void TTransferPageController::limitChanged(const QString& t) {
    m_form.limit.text = t;
    if (!m_form.limit.enabled || !m_form.groupEnabled) return;
    const QString trimmed = t.trimmed();
    // An empty field is valid and means no deadline; text that gives no full date is marked, and
    // applyOnce refuses the booking while the mark stands.
    m_form.limit.colour =
        !trimmed.isEmpty() && deadlineOfEntry(trimmed) == 0 ? TFieldColour::Invalid : TFieldColour::Input;
}

void TTransferPageController::limitSpin(bool up) {
    if (!m_form.limit.enabled) return;
    PackedDate d = dateOfEntry(m_form.limit.text);
    // Unlike dateSpin, an empty field starts from today and is stepped in the same press, so the
    // first press gives tomorrow or yesterday.
    if (d == 0) d = GetLocalPackedDate();
    d = up ? PackedDateNextDay(d) : PackedDatePrevDay(d);
    limitChanged(PackedDateToText(d));
}

void TTransferPageController::limitExit() {
    const PackedDate d = deadlineOfEntry(m_form.limit.text);
    if (d == 0) return;
    // A deadline keeps no time.
    limitChanged(PackedDateToText(d));
}

void TTransferPageController::chooseNewOwner(int index) {
    // -1 is accepted and means nothing chosen; other positions outside the list are ignored.
    if (index < -1 || index >= int(m_form.newOwner.entries.size())) return;
    m_form.newOwner.chosen = index;
    // The mark is lifted only by an entry with a real id, so picking "-" leaves a missing owner
    // marked. The order itself is not touched here: applyOnce reads both holders from the lists.
    if (index >= 0 && m_form.newOwner.colour == TFieldColour::Invalid &&
        m_form.newOwner.entries[size_t(index)].id != 0)
        m_form.newOwner.colour = TFieldColour::Input;
}

void TTransferPageController::chooseOldOwner(int index) {
    if (index < -1 || index >= int(m_form.oldOwner.entries.size())) return;
    m_form.oldOwner.chosen = index;
}

void TTransferPageController::takePickedPerson(int64_t person) {
    // Ignored unless a transfer to a person is open, so a late answer from a person selection
    // cannot alter another kind of movement.
    if (!transferInProgress(false) || person == 0 || m_order->Destination.Kind != owAPerson) return;
    m_order->Destination.HolderId = person;
    // A person not in the list, such as one created after it was filled, is appended at the end so
    // that there is a position to choose.
    int i = m_form.newOwner.indexOfId(person);
    if (i < 0) {
        m_form.newOwner.entries.push_back({QString::fromUtf8(mainDB().getCachedName(person)), person});
        i = int(m_form.newOwner.entries.size()) - 1;
    }
    chooseNewOwner(i);
}

// Rebuilds a list while keeping the user's choice and the colour, for a new language or a changed
// set of persons.
void TTransferPageController::refillOwnerCombo(TTransferCombo& combo, int32_t kind) {
    const int64_t chosen = combo.chosenId();
    const TFieldColour colour = combo.colour;
    fillOwnerCombo(combo, m_keys.count() == 1 ? m_keys.get(0) : 0, THolderRef{kind, chosen});
    // Restores the choice because fillOwnerCombo may preselect on its own: a deliberate "-" would
    // otherwise turn into the only cabinet offered.
    if (const int at = combo.indexOfId(chosen); at >= 0) combo.chosen = at;
    combo.colour = colour;
}

void TTransferPageController::refreshPersonChoice() {
    if (!transferInProgress(false) || !m_form.newOwner.enabled || m_order->Destination.Kind != owAPerson) return;
    refillOwnerCombo(m_form.newOwner, owAPerson);
}

void TTransferPageController::takePickedUser(int64_t user) {
    // An id that does not belong to a user record is ignored, so the order keeps the user it had.
    if (!transferInProgress(false) || user == 0 || mainDB().getItemClass(user) != rcUser) return;
    m_order->UserId = user;
    m_form.user.text = QString::fromUtf8(mainDB().getCachedName(user));
}

// Returns false when the user wants to go on; the page is then unchanged. After a yes the keys and
// the order object remain, but the order no longer counts as open.
bool TTransferPageController::cancel() {
    if (AskYesNo(text(11)) != platform::mrYes) return false;
    clearPage();
    if (m_order) m_order->Mode = tmNone;
    return true;
}

// Ends the transfer as cancel does, but without asking.
void TTransferPageController::dropTransfer() {
    clearPage();
    if (m_order) m_order->Mode = tmNone;
}

TTransferPageController::TApplyResult TTransferPageController::apply() {
    // Another workstation may book between the questions and the lock: what the questions
    // relied on is checked again under the lock. A change gives the lock back, is told, and the
    // apply asks again on the new state (the negative stock, a copy identifier in use, a
    // holder or a right gone), a few times at most.
    for (int round = 1;; ++round) {
        // A fresh list for each round. Leaving it empty is how applyOnce says that its result is
        // final, whether booked, refused or stopped by a question.
        QStringList changed;
        TApplyResult result = applyOnce(changed);
        if (changed.isEmpty()) return result;
        m_host->hideBookingWait();
        refreshFiguresAfterChange();
        // applyOnce switched the button off before it tried to book; the page is usable again
        // before the message appears.
        m_form.applyEnabled = true;
        m_host->showFormNow();
        QString message = text(30);
        for (const QString& line : changed) message += QLatin1Char('\r') + line;
        // Rounds 1 and 2 announce another check and go round again; round 3 asks the user to look
        // at the entries and stops.
        message += QStringLiteral("\r\r") + text(round < kApplyRounds ? 31 : 32);
        MsgWarning(message);
        if (round >= kApplyRounds) {
            result.outcome = TApplyOutcome::Stopped; // nothing booked; the page stays prepared
            return result;
        }
    }
}

void TTransferPageController::refreshFiguresAfterChange() {
    if (!m_order || m_keys.count() != 1 || !stockChanges(*m_order)) return;
    // The next round takes the figure shown here as the stock the user has seen, and the colour of
    // the new quantity decides whether the negative stock is asked about. Without the refresh the
    // same change would be reported again.
    m_form.oldQty.text = QString::fromUtf8(mainDB().getItemField(m_keys.get(0), "cnt"));
    updateNewQty(countValue());
}

// One round: check the entries, ask the questions, then book all keys together. An early return
// leaves changed empty and the result as constructed, with the page still prepared. Lines in
// changed come from the recheck and mean that the round has to be repeated.
TTransferPageController::TApplyResult TTransferPageController::applyOnce(QStringList& changed) {
    TApplyResult result;
    if (!m_order || m_order->Mode == tmNone || m_keys.count() == 0) return result;
    TMiniDB& db = mainDB();
    TTransferOrder& o = *m_order;
    const TransferModeType mode = o.Mode;
    const int64_t firstItem = o.ItemId ? o.ItemId : m_keys.get(0);

    const QString seq = m_form.seq.text.trimmed();
    const QString remark = m_form.remark.text.trimmed();
    if (!checkNameAllowed(seq, QStringLiteral("Kennung")) ||
        !checkNameAllowed(remark, QStringLiteral("Bemerkung")))
        return result;

    // The holders chosen; a cabinet chosen on either side is the movement's cabinet.
    o.Source.HolderId = m_form.oldOwner.chosenId();
    o.Destination.HolderId = m_form.newOwner.chosenId();
    // Reset on each round, because an earlier choice may have left a cabinet. If both sides name
    // one, the destination wins since it is tested last.
    o.CabinetId = 0;
    if (isStorage(o.Source.Kind) && db.getItemClass(o.Source.HolderId) == rcKeyCabinet)
        o.CabinetId = o.Source.HolderId;
    if (isStorage(o.Destination.Kind) && db.getItemClass(o.Destination.HolderId) == rcKeyCabinet)
        o.CabinetId = o.Destination.HolderId;

    // The mode's right again (it may have changed since the start), and for the cabinet.
    const auto right = static_cast<TUserAuthIndex>(rightOfTransferMode(mode));
    if (userAuth().isDeniedForAny(right, &m_keys)) return result;
    if (o.CabinetId != 0 && db.getItemClass(o.CabinetId) == rcKeyCabinet &&
        !userAuth().allowedForCabinet(right, o.CabinetId)) {
        MsgError(GetLngTextCr(240));
        return result;
    }
    // No cabinet was chosen although the first key has some. Any answer other than 2 stops the
    // booking; the further keys are not looked at here.
    if ((mode == tmIssue || mode == tmReturn) && o.CabinetId == 0) {
        TItemList cabinets;
        db.getItemLinks(firstItem, rcKeyCabinet, cabinets);
        if (cabinets.count() > 0 && AskThreeWay(GetLngTextCr(34), text(27), text(28), QString(), false) != 2)
            return result;
    }
    if (o.Destination.Kind == owAPerson) {
        if (o.Destination.HolderId == 0) {
            MsgError(text(5));
            return result;
        }
        // The list may hold a person who has become inactive since it was filled, so the state is
        // read again.
        if (!db.isItemActive(o.Destination.HolderId)) {
            MsgError(GetLngTextCr(49));
            return result;
        }
    }
    if (mode == tmIssue) {
        const int64_t holder = o.Destination.HolderId;
        // First looks within the keys being issued together, then between them and what the person
        // already holds. One hit refuses the whole issue.
        int64_t lock = findDoubleLockInKeySet(m_keys, holder);
        if (lock == 0) lock = findDoubleLockForHolder(holder, m_keys);
        if (lock != 0) {
            showDoubleLockRefusal(lock);
            return result;
        }
        if (hasHolderWithCopyId(db, firstItem, seq) && !seq.isEmpty() &&
            AskYesCancel(GetLngTextCr(246) + QLatin1Char('\r') + GetLngTextCr(245)) != platform::mrYes)
            return result;
    }
    // True when the identifier is still in use after the question was answered with yes. The
    // recheck then stays silent about it and reports only a use that appeared later.
    const bool copyIdAskedAbout = mode == tmIssue && !seq.isEmpty() && hasHolderWithCopyId(db, firstItem, seq);

    const QString dateText = m_form.date.text.trimmed();
    // The moment is taken at each attempt, not when the page was opened, so a page left open for
    // an hour books the current time.
    if (isNowWord(dateText)) {
        o.Date = GetLocalPackedDate();
        o.TimeStamp = QString::fromUtf8(toUtf8(logTimeStamp()));
    } else {
        const TDateTimeEntry e = parseDateTimeEntry(dateText);
        o.Date = e.ok ? e.date : 0;
        o.TimeStamp = e.ok ? e.stamp : QString();
    }
    o.Deadline = m_form.limit.enabled ? deadlineOfEntry(m_form.limit.text) : 0;
    // The count is per key: three keys make three bookings of one copy each.
    o.Count = m_keys.count() > 1 ? 1 : countValue();
    o.Remark = remark;
    o.CopyId = seq;
    if (o.Date == 0 || m_form.limit.colour == TFieldColour::Invalid ||
        m_form.date.colour == TFieldColour::Invalid) {
        MsgError(unreadableDateText());
        return result;
    }
    // A deadline on the day of the booking itself passes without a question; an earlier one needs
    // a yes.
    if (o.Deadline > 0 && o.Deadline < o.Date && AskNotRecommended(crText(text(7))) != platform::mrYes)
        return result;
    if (m_form.newQty.colour == TFieldColour::Invalid &&
        AskNotRecommended(crText(UnitCV100::GetText(111))) != platform::mrYes)
        return result;

    // Only a box the user could choose is remembered: one left out by the mode (a find, an
    // order), by a bunch or by several keys, or the receipt cleared for the signed one, says
    // nothing of the next movement's receipt.
    if (m_form.print.enabled && !(m_form.signature.checked && !m_form.print.checked))
        remembered().print = m_form.print.checked;
    if (m_form.overview.enabled) remembered().overview = m_form.overview.checked;
    // Copied now because clearPage resets the boxes before the receipts are requested further
    // down.
    const bool print = m_form.print.checked, overview = m_form.overview.checked;
    const bool signature = m_form.signature.visible && m_form.signature.checked;
    // Off for the duration of the booking, so that a second click cannot start another one.
    m_form.applyEnabled = false;
    m_host->showBookingWait();

    // One lock, one reservation and one bracket around every key of the apply.
    TTransferOrderList list;
    // Each key gets its own copy of the order. Executed is cleared because the result is later
    // counted from this flag, and the line id must not be shared between keys.
    for (const int64_t k : m_keys) {
        TTransferOrder one = o;
        one.ItemId = k;
        one.LineGuid.clear();
        one.Executed = false;
        list.add(one);
    }
    // The receipt choice is stored for the user who is logged in, not for the user picked on the
    // page, who stands in o.UserId.
    const int64_t user = currentUserID();
    const QByteArray receiptType =
        QByteArray::number(receiptTypeValue(print, overview, m_form.signature.checked));
    TDoneTransfersList done;
    // The stock each key had where the answers were given: for one key the figure the page
    // shows (its negative result was asked about), for several the stock at the questions.
    std::vector<std::pair<int64_t, int32_t>> stockSeen;
    // Only a movement that lowers the stock can push it below zero, so there is nothing to
    // remember otherwise.
    if (stockChanges(o) && o.Factor < 0) {
        for (const int64_t k : m_keys) {
            const std::optional<int32_t> stock = stockOf(db, k);
            if (m_keys.count() == 1)
                stockSeen.emplace_back(k, toInt(m_form.oldQty.text));
            else if (stock)
                stockSeen.emplace_back(k, *stock);
        }
    }
    // 0 stands for a destination that is no person and switches the person check in the recheck
    // off.
    const int64_t newPerson = o.Destination.Kind == owAPerson ? o.Destination.HolderId : 0;
    // Compares what the questions relied on with the database as it is now and returns one line
    // per difference. An empty answer lets the booking go ahead.
    const auto recheck = [&](TMiniDB& d) {
        QStringList lines;
        for (const int64_t k : m_keys) {
            // A deleted key is reported once; its right is tested only if it still exists.
            if (!d.isItemActive(k))
                lines << text(33).arg(itemName(d, k));
            else if (!userAuth().grants(right, k))
                lines << text(37).arg(itemName(d, k));
        }
        if (newPerson != 0 && !d.isItemActive(newPerson)) lines << text(35).arg(itemName(d, newPerson));
        for (const auto& [k, seen] : stockSeen) {
            const std::optional<int32_t> now = stockOf(d, k);
            const int32_t after = now.value_or(0) - o.Count;
            // Reported only if the stock changed and the booking would make it negative. With 5
            // seen and a count of 2, a stock of 1 is reported (after: -1) and a stock of 3 is not.
            // An unchanged stock of 1 is not reported either, as its negative result was already
            // asked about.
            if (now && *now != seen && after < 0)
                lines << text(34).arg(itemName(d, k), QString::number(*now), QString::number(seen),
                                      QString::number(after));
        }
        if (mode == tmIssue && !seq.isEmpty() && !copyIdAskedAbout && hasHolderWithCopyId(d, firstItem, seq))
            lines << text(36).arg(seq);
        return lines;
    };
    // The warning tells about this booking only: one due from a booking elsewhere (the basket, an
    // import, a save that failed) is not this booking's.
    if (backdatingWarning() == 1) setBackdatingWarning(0);
    TRecheckedBooking booking = executeRechecked(
        list, &done,
        [user, &receiptType](TMiniDB& d) {
            if (user > 0) (void)d.setIniValue(user, "ReceiptType", receiptType);
        },
        recheck);
    // Only the lines are moved out; the result member of booking is still read below.
    changed = std::move(booking.changed);
    const TTransferOrderList::TResult r = booking.result;
    // Counted from the orders themselves, so a run that stopped midway shows how many keys went
    // through.
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->Executed) ++result.booked;
    if (r.ok)
        result.outcome = TApplyOutcome::Booked;
    else if (result.booked > 0)
        result.outcome = TApplyOutcome::PartlyBooked;
    else
        result.outcome = TApplyOutcome::Refused;

    if (result.booked == 0) {
        // Nothing was booked (lock or reservation refused, the save failed, the first key
        // refused): the page stays prepared, so the user can try again or cancel.
        m_form.applyEnabled = true;
        return result;
    }

    // From here on the form is empty. What follows works with the order, the keys and the copies
    // taken above.
    clearPage();
    // Several keys have no single one to show, so the host is given 0.
    m_host->refreshAfterBooking(m_keys.count() == 1 ? m_keys.get(0) : 0);

    // The keys taken back here are remembered for the run, as the basket's are.
    if (mode == tmReturn && done.count() > 0) {
        // An existing list is extended with the returned items; the first return of the run
        // creates it and hands over its ownership.
        if (TDoneTransfersList* memo = memorizedReturns()) {
            memo->copyItemsFrom(done);
        } else {
            auto fresh = std::make_unique<TDoneTransfersList>();
            fresh->copyItemsFrom(done);
            setMemorizedReturns(std::move(fresh));
        }
    }

    m_host->hideBookingWait();
    if (result.booked > 0 && (print || overview || signature)) {
        TTransferReceiptRequest req;
        req.mode = mode;
        // The person concerned is the receiver of an issue and, in the other modes, the one the
        // keys come from.
        req.holder = mode == tmIssue ? o.Destination : o.Source;
        req.firstKey = m_keys.get(0);
        req.cabinet = o.CabinetId;
        req.count = o.Count;
        req.date = o.Date;
        req.deadline = o.Deadline;
        req.remark = o.Remark;
        req.seqNo = o.SeqNo;
        req.copyId = o.CopyId;
        // A receipt to be signed is made as the single receipt, which offers the pad.
        req.singleReceipt = print || signature;
        // An overview of loans needs a person; for another kind of holder a ticked box has no
        // effect.
        req.loanOverview = overview && db.getItemClass(req.holder.HolderId) == rcPerson;
        // Points to a local list, so it is valid only until this method returns. The host must not
        // keep it beyond the call.
        req.done = &done;
        m_host->runReceiptsOfTransfer(req);
    }
    // Set after the receipts, so the transfer still counts as open while they run and another
    // start is turned away.
    o.Mode = tmNone;
    // 1 means the warning is due. Setting 2 after telling keeps this test from firing again until
    // a booking makes it due once more.
    if (backdatingWarning() == 1) {
        MsgWarning(GetLngTextCr(33));
        setBackdatingWarning(2);
    }
    return result;
}

} // namespace clavora
