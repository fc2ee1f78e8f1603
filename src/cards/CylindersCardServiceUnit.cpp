// The cylinders card's rules: what a cylinder shows, its save with the pinning, retiring and
// revoking pieces, and the no-keys marker.
#include "cards/CylindersCardServiceUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/DateHintUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "shell/ContactUnit.h"

#include <algorithm>

namespace clavora {

namespace FrameCylsUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameCyls",
        {
            {1, u"Dieser Zylinder wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet "
                u"werden."},
            {2, u"nur der angezeigte Zylinder"},
            {3, u"die in der Liste angezeigten Zylinder"},
            {4, u"Es gibt bereits einen Zylinder mit diesem Namen."},
            {5, u"Es kann kein neuer Zylinder angelegt werden."},
            {6, u"Bitte schlie\u00DFen Sie zuvor die \u00C4nderungen an der zugeh\u00F6rigen T\u00FCr ab."},
            {7, u"Verbleib"},
            {8, u"Der Status wurde ge\u00E4ndert."},
            {9, u"Die Bestiftung ist eine Spezialfunktion f\u00FCr Schl\u00FCsseldienste.#13#Sie muss bei "
                u"Bedarf "
                u"zun\u00E4chst in den Einstellungen aktiviert werden."},
            {10, u"Folgende T\u00FCren enthalten neben diesem Zylinder auch noch weitere Zylinder"},
            {11, u"Die Bestiftung konnte nicht gespeichert werden."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameCylsUnit

namespace DefectCylUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "DefectCyl",
                         {{1, u"Defekt/Vernichtung"}, {2, u"Verlust"}, {3, u"Zylinder ausmustern"}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace DefectCylUnit

using FrameCylsUnit::GetText;

namespace {

// The marker is the class number of keys, written as decimal text into "dnl". Another value here
// would no longer match the markers already stored.
constexpr int kNoKeysClass = rcKey;

QStringList dnlEntries(int64_t cylinder) {
    // Skipping empty parts makes an empty field an empty list and not a list with one empty entry;
    // ";4;" gives just "4".
    return mainDB().getItemFieldW(cylinder, "dnl").split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

TCylindersCardService::TCylindersCardService() : TRecordCardService(rcCylinder, UserCanEditSystems) {}

QString TCylindersCardService::duplicateNameText() const {
    return GetText(4);
}
QString TCylindersCardService::deletedText() const {
    return GetText(1);
}
QString TCylindersCardService::notCreatedText() const {
    return GetText(5);
}
QByteArray TCylindersCardService::saveStatusLine() const {
    return "User clicked SAVE Cylinder";
}

// ---------------------------------------------------------------------------------------------
// Reading

TCylinderFields TCylindersCardService::load(int64_t cyl) const {
    TCylinderFields f;
    // Without a stored record the defaults go back: empty texts and key system 0.
    if (cyl <= 0) return f;
    TMiniDB& db = mainDB();
    f.name = db.getItemFieldW(cyl, "n");
    f.name2 = db.getItemFieldW(cyl, "n2");
    f.keySystem = db.getItemKeySystem(cyl);
    f.position = db.getItemFieldW(cyl, "pos");
    f.length = db.getItemFieldW(cyl, "len");
    f.type = db.getItemFieldW(cyl, "ctyp");
    f.surface = db.getItemFieldW(cyl, "ofl");
    f.lockingNumber = db.getItemFieldW(cyl, "k603");
    f.lockingType = db.getItemFieldW(cyl, "k605");
    // The total comes through totalText(), not straight from "ccnt". An older "total" thus reaches
    // the card, and the next save of these fields writes it to "ccnt" while writeFields() deletes
    // the old field.
    f.total = totalText(cyl);
    f.remark = db.getItemFieldW(cyl, "r");
    return f;
}

QString TCylindersCardService::totalText(int64_t cyl) {
    return cylinderTotalText(cyl);
}

QString TCylindersCardService::availableText(int64_t cyl) {
    // A total of blanks counts as none. The empty result keeps "no total known" apart from a stock
    // that really is 0.
    if (totalText(cyl).trimmed().isEmpty()) return {};
    return QString::number(cylinderStock(cyl, false));
}

QString TCylindersCardService::displayNameOf(const TCylinderFields& f) {
    return appendBracketed(f.name.trimmed(), f.name2.trimmed());
}

int64_t TCylindersCardService::storedKeySystem(int64_t boxNumber) {
    // Zero, negative numbers and the building's own entry all become 0; other numbers pass
    // unchanged. As request() sends the box number through here, findDuplicate() compares key
    // systems in their stored form.
    return boxNumber <= 0 || boxNumber == kBuildingKeySystemBase ? 0 : boxNumber;
}

bool TCylindersCardService::locksmithOpen() {
    const TMiniDB* lm = shellGlobals().locksmithDB.get();
    return lm && lm->isLoaded();
}

QString TCylindersCardService::pinningText(int64_t cyl) {
    // When the locksmith database is closed the result is a null string, which request() treats as
    // no pinning given, so handing it on leaves "cp" out of the save.
    return locksmithOpen() ? getLocksmithField(cyl, "cp") : QString();
}

bool TCylindersCardService::noKeysMarked(int64_t cyl) {
    return dnlEntries(cyl).contains(QString::number(kNoKeysClass));
}

QStringList TCylindersCardService::doorsWithSeveralCylinders(int64_t cyl) const {
    TMiniDB& db = mainDB();
    TItemList doors;
    db.getItemLinks(cyl, rcDoor, doors);
    QStringList names;
    // The link count includes this cylinder itself, hence the test for more than 1: a door holding
    // just this cylinder counts 1 and is left out. Doors that are no longer active are skipped as
    // well.
    for (const int64_t door : doors)
        if (db.isItemActive(door) && db.countLinksOfClass(door, rcCylinder) > 1)
            names << QString::fromUtf8(db.getCachedName(door));
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::vector<TCylinderHolderRow> TCylindersCardService::holderRows(int64_t cyl) const {
    std::vector<TCylinderHolderRow> rows;
    if (cyl <= 0) return rows;
    TMiniDB& db = mainDB();
    const auto list = createOwnersInfoList(db, cyl, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        TCylinderHolderRow row;
        // Lost pieces are worded here: text 50 when no holder is recorded, otherwise text 51, a
        // blank and the holder's cached name. The other owner types leave their wording to
        // ownerDisplayText().
        if (e->OwnerType == owLost)
            row.holder = e->HolderID == 0 ? UnitCV100::GetText(50)
                                          : UnitCV100::GetText(51) + QLatin1Char(' ') +
                                                QString::fromUtf8(db.getCachedName(e->HolderID));
        else
            ownerDisplayText(db, row.holder, THolderRef{e->OwnerType, e->HolderID});
        row.quantity = e->Quantity;
        row.date = IsoDateToDisplayDate(e->Date);
        row.remark = e->Remark;
        // From here on the values are not shown in the grid. The line, owner type and holder ID
        // let receiptHolding() find the entry again; revoke() hands the owner, document number,
        // copy identifier and cabinet back to writeHolderEntry().
        row.line = e->Line;
        row.ownerType = e->OwnerType;
        row.holderId = e->HolderID;
        row.docNumber = e->DocNumber;
        row.copyId = e->CopyID;
        row.cabinetId = e->CabinetID;
        rows.push_back(std::move(row));
    }
    return rows;
}

int TCylindersCardService::storedListView() {
    const QByteArray v = mainDB().getUserIniValue("CylName");
    // The test for empty must come first, because at(0) needs at least one character. Just the
    // first one counts: "10" reads as the locking number view, "01" as the key system view.
    return !v.isEmpty() && v.at(0) == '1' ? cvLockNumber : cvKeySystem;
}

bool TCylindersCardService::storeListView(int view) {
    const int64_t user = currentUserID();
    // A view outside the two known values is refused before saving, so this method does not store
    // a number that storedListView() would read back as something else.
    if (user <= 0 || (view != cvKeySystem && view != cvLockNumber)) return false;
    return saveUserViewSetting(user, "CylName", QByteArray::number(view));
}

bool TCylindersCardService::applyListView(int view) {
    const TTextBuilder builder = view == cvLockNumber ? textWithLockingNumber : textWithKeySystem;
    TMiniDB& db = mainDB();
    // The view in force is kept nowhere but in the database's text builder for cylinders.
    // Comparing first lets a caller see from the result whether names in the list can have
    // changed.
    if (db.textBuilder(rcCylinder) == builder) return false;
    db.setTextBuilder(rcCylinder, builder);
    return true;
}

int TCylindersCardService::listView() {
    // A text builder other than the locking number one, whatever it is, is reported as the key
    // system view.
    return mainDB().textBuilder(rcCylinder) == textWithLockingNumber ? cvLockNumber : cvKeySystem;
}

std::unique_ptr<TOwnerInfo> TCylindersCardService::receiptHolding(int64_t cyl, const TCylinderHolderRow& row) const {
    if (cyl <= 0 || copyStateOfOwnerType(row.ownerType) == 0) return nullptr;
    // The list is built afresh, since the row may come from an older reading and its entry may
    // have changed or gone. Line, owner type and holder must all agree; without a match the result
    // is nullptr.
    const auto list = createOwnersInfoList(mainDB(), cyl, 0, true);
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        if (e->Line == row.line && e->OwnerType == row.ownerType && e->HolderID == row.holderId) {
            // The entry belongs to the local list, so the caller gets a clone that it owns and
            // that outlives this call.
            std::unique_ptr<TOwnerInfo> holding = e->clone();
            holding->ItemID = cyl;
            return holding;
        }
    }
    return nullptr;
}

void TCylindersCardService::fillHolderGrid(TStringGridModel& grid,
                                           const std::vector<TCylinderHolderRow>& rows) const {
    TGridUpdate update(grid);
    grid.setColCount(4);
    // The grid keeps the heading and at least one row below it: no entries give max(2, 1) = 2
    // rows, three entries give 4.
    grid.setRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
    grid.setFixedRows(1);
    // The grid may still hold an earlier cylinder's entries. Texts and attached values are cleared
    // in every row below the heading, which also leaves the single row blank when there are no
    // entries.
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < 4; ++c) {
            grid.setCell(c, r, {});
            grid.setValue(c, r, 0);
        }
    grid.setCell(0, 0, GetText(7));
    grid.setCell(1, 0, UnitCV100::GetText(6));
    grid.setCell(2, 0, UnitCV100::GetText(48));
    grid.setCell(3, 0, UnitCV100::GetText(10));
    int r = 1;
    for (const TCylinderHolderRow& row : rows) {
        grid.setRowObject(r, r); // the row's index + 1 into the rows
        grid.setCell(0, r, row.holder);
        grid.setCell(1, r, row.quantity);
        grid.setCell(2, r, row.date);
        grid.setCell(3, r, row.remark);
        ++r;
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

TCardSaveRequest TCylindersCardService::request(int64_t cyl, const TCylinderFields& f,
                                                const QString& pinning) {
    TCardSaveRequest r;
    r.id = cyl;
    r.name = f.name;
    r.fields = {{"n2", f.name2},           {"ks", QString::number(storedKeySystem(f.keySystem))},
                {"pos", f.position},       {"len", f.length},
                {"ctyp", f.type},          {"ofl", f.surface},
                {"k603", f.lockingNumber}, {"k605", f.lockingType},
                {"ccnt", f.total},         {"r", f.remark}};
    // Null and empty differ here. A null pinning leaves "cp" out and the stored one stays
    // untouched, while an empty but not null text is sent along and replaces it.
    if (!pinning.isNull()) r.fields.emplace_back("cp", pinning);
    return r;
}

QString TCylindersCardService::displayName(const TCardSaveRequest& r) const {
    return appendBracketed(r.name.trimmed(), r.value("n2").trimmed());
}

int64_t TCylindersCardService::findDuplicate(const TCardSaveRequest& r) {
    TMiniDB& d = db();
    const QString name = displayName(r);
    const int64_t keySystem = r.number("ks");
    // An existing cylinder with unchanged name and key system skips the search, so two cylinders
    // that already share a name can still have their other fields saved. A new one has no ID above
    // 0 and is searched for in any case.
    if (r.id > 0 && name == QString::fromUtf8(d.getCachedName(r.id)) && keySystem == d.getItemKeySystem(r.id))
        return 0; // neither the display name nor the key system changed
    return findItemByDisplayNameInKeySystem(name, rcCylinder, keySystem, r.id);
}

bool TCylindersCardService::canEdit(int64_t id) {
    // Without a callback, or when it answers 0, no door is being edited and the cylinder is free.
    // Otherwise just the cylinders linked to that one door are held back.
    if (!doorInEdit) return true;
    const int64_t edited = doorInEdit();
    if (edited != 0 && db().isLinkedTo(id, rcDoor, edited)) {
        MsgInfo(GetText(6));
        return false;
    }
    return true;
}

namespace {
// The cylinder's link to its locksmith record as it was before a pinning whose locksmith save
// failed: "lmi" never names a record that the locksmith file does not hold.
void writeLocksmithLink(TMiniDB& d, int64_t cyl, const QByteArray& link) {
    // An empty link means the cylinder had none, so the field is deleted and not stored empty.
    if (link.isEmpty())
        (void)d.deleteItemField(cyl, "lmi");
    else
        d.setItemField(cyl, "lmi", link);
}

// True when the cylinder's "lmi" is as before (saved).
[[nodiscard]] bool takeBackLocksmithLink(int64_t cyl, const QByteArray& before) {
    TMiniDB& d = mainDB();
    // When the link already is as before there is nothing to write, and the answer is given
    // without asking for the lock. Otherwise this opens a write of its own, so the cylinder's
    // earlier write must be finished by then.
    if (d.getItemField(cyl, "lmi") == before) return true;
    TCardWrite write(d);
    if (!write || !write.reserve({cyl})) return false;
    writeLocksmithLink(d, cyl, before);
    return write.commit();
}
} // namespace

QByteArray TCylindersCardService::locksmithLinkBeforeWrite(int64_t cyl) {
    TMiniDB& d = db();
    const auto pending = m_linksToTakeBack.find(cyl);
    // Call this inside the cylinder's write, as it may change "lmi". With nothing pending, the
    // stored link is the starting point. If a failed save left a new link on a cylinder that had
    // none, the pending value is empty: the field is deleted, and empty is returned as the state
    // to go back to.
    if (pending == m_linksToTakeBack.end()) return d.getItemField(cyl, "lmi");
    // A link that could not be taken back before goes back with this write.
    writeLocksmithLink(d, cyl, pending->second);
    m_linkTakenBackIn = cyl;
    return pending->second;
}

void TCylindersCardService::afterLocksmithWrite(int64_t cyl, bool companionSaved) {
    // There are three outcomes. A failed companion whose link cannot be restored is remembered for
    // the next write. A failed companion with the link restored, or a good save that took back a
    // pending link, drops the remembered one. A good save that took back nothing leaves the map
    // alone.
    if (!companionSaved && !takeBackLocksmithLink(cyl, m_locksmithLinkBefore)) {
        // The cylinder still names a record the locksmith file does not hold: the next write
        // of the cylinder takes it back.
        m_linksToTakeBack[cyl] = m_locksmithLinkBefore;
    } else if (!companionSaved || m_linkTakenBackIn == cyl) {
        m_linksToTakeBack.erase(cyl);
    }
    // Cleared in each case, so that a later call does not take this cylinder's take-back for its
    // own and erase an entry still needed.
    m_linkTakenBackIn = 0;
}

TCardServiceResult TCylindersCardService::checkUnderLock(const TCardSaveRequest& r) {
    // The base class checks first, so a save it refuses does not take the locksmith lock.
    if (TCardServiceResult base = TRecordCardService::checkUnderLock(r); !base.ok()) return base;
    // The pinning typed in the dialog goes into the locksmith database, saved right after the
    // cylinder: its lock is taken now, so that a refusal stops the save before anything changed
    // and the card stays editing.
    if (!r.has("cp") || !locksmithOpen()) return {TCardStatus::Ok, r.id, {}, {}};
    if (!takeCompanionWrite(*shellGlobals().locksmithDB)) return refusedCard(TCardStatus::Blocked, r.id);
    return {TCardStatus::Ok, r.id, {}, {}};
}

void TCylindersCardService::writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& r) {
    // The pinning is no field of the cylinder's own record.
    TCardSaveRequest own = r;
    // The entry is removed from a copy, because the request itself is still read for "cp" further
    // down. Left in, the base class would be handed the pinning as a field of the cylinder.
    std::erase_if(own.fields, [](const auto& f) { return f.first == "cp"; });
    // The base class has to write first: the lines below replace or delete what it stored for
    // "k605" and "total", and would be overwritten if they came before it.
    TRecordCardService::writeFields(write, id, own);
    TMiniDB& d = db();
    // "k605" is stored as chosen; an older "total" gives way to "ccnt".
    if (r.value("k605").isEmpty())
        (void)d.deleteItemField(id, "k605");
    else
        (void)d.setItemFieldW(id, "k605", r.value("k605"));
    (void)d.deleteItemField(id, "total");
    // An earlier write may have ended without reaching afterLocksmithWrite(), as when
    // savePinning() fails to commit the cylinder. Its leftover value must not count for this save.
    m_linkTakenBackIn = 0;
    // The link is read before setLocksmithField() runs, since that call may point the cylinder to
    // a new locksmith record. Read later, the value to go back to would be lost.
    m_locksmithLinkBefore = locksmithLinkBeforeWrite(id);
    // checkUnderLock() takes the companion write just for a request with "cp" and an open
    // locksmith database, so other saves do not touch the pinning.
    if (companionWrite() && !setLocksmithField(id, "cp", r.value("cp")))
        refuseSave(shownCardError(TCardStatus::Invalid, GetText(11), r.id));
}

void TCylindersCardService::companionNotSaved(int64_t id) {
    afterLocksmithWrite(id, false);
}

void TCylindersCardService::afterSave(int64_t id, bool made) {
    // The cylinder's write is saved; a companion that failed was answered before.
    if (m_linkTakenBackIn == id) afterLocksmithWrite(id, true);
    TRecordCardService::afterSave(id, made);
    rebuildAllOfKeySystemList();
}

TCardServiceResult TCylindersCardService::savePinning(int64_t cyl, const QString& text) {
    if (cyl <= 0) return refusedCard(TCardStatus::NoRecord);
    if (!locksmithOpen()) return shownCardInfo(TCardStatus::Invalid, GetText(9), cyl);
    if (isDenied()) return refusedCard(TCardStatus::Denied, cyl);
    TMiniDB& d = db();
    TCardWrite write(d);
    if (!write || !write.reserve({cyl})) return refusedCard(TCardStatus::Blocked, cyl);
    // The locksmith side is saved after the cylinder: a failed cylinder save throws it away.
    TCardWrite lmWrite(*shellGlobals().locksmithDB);
    if (!lmWrite) return refusedCard(TCardStatus::Blocked, cyl);
    // The comparison is made with both locks held, so it sees the current pinning. An unchanged
    // text ends as Ok with neither database written.
    if (getLocksmithField(cyl, "cp") == text) return {TCardStatus::Ok, cyl, {}, {}};
    m_linkTakenBackIn = 0;
    m_locksmithLinkBefore = locksmithLinkBeforeWrite(cyl);
    if (!setLocksmithField(cyl, "cp", text)) return shownCardError(TCardStatus::Invalid, GetText(11), cyl);
    // The cylinder is committed first. If that fails, the locksmith write is not committed either
    // and both sides stay as they were.
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, cyl);
    const bool saved = lmWrite.commit();
    // If the second commit fails, the cylinder is already stored and may name a record the
    // locksmith file lacks. This call takes the link back or remembers it, so it must run before
    // the result is returned.
    afterLocksmithWrite(cyl, saved);
    if (!saved) return refusedCard(TCardStatus::SaveFailed, cyl);
    return {TCardStatus::Ok, cyl, {}, {}};
}

// ---------------------------------------------------------------------------------------------
// Retiring and revoking

TCardServiceResult TCylindersCardService::retire(int64_t cyl, const TRetireInput& in) {
    if (cyl <= 0) return refusedCard(TCardStatus::NoRecord);
    // The dialog's combo box gives -1 while nothing is chosen, which is refused here before the
    // count and the date are read.
    if (in.action < 0 || in.action > 1) return shownCardInfo(TCardStatus::Invalid, GetLngTextCr(232), cyl);
    bool number = false;
    const int count = in.count.trimmed().toInt(&number);
    // The count must be a whole number of at least 1: " 3 " gives 3, while "2.5" and an empty text
    // fail to convert and "0" is too small.
    if (!number || count < 1) return shownCardError(TCardStatus::Invalid, GetLngTextCr(233), cyl);
    // Just the part before the first blank is read, so a time typed after the date does not make
    // it unreadable.
    const PackedDate date = ParseDateText(in.date.section(QLatin1Char(' '), 0, 0), true, false);
    if (date == 0) return shownCardError(TCardStatus::Invalid, unreadableDateText(), cyl);
    if (isDenied()) return refusedCard(TCardStatus::Denied, cyl);
    // The number is drawn only now: a refused input uses none.
    const QString docNumber = formSeqNoText(nextFormSeqNo(true));
    TMiniDB& d = db();
    TCardWrite write(d);
    if (!write || !write.reserve({cyl})) return refusedCard(TCardStatus::Blocked, cyl);
    // Asked under the lock, because the cylinder may have been deleted elsewhere while the dialog
    // was open.
    if (!d.isItemActive(cyl)) return shownCardInfo(TCardStatus::Deleted, deletedText(), cyl);
    THolderChange change;
    change.itemID = cyl;
    // Action 0 books the pieces as damaged, 1 as lost, both with holder 0. For a lost entry
    // holderRows() therefore shows text 50, the wording without a name.
    change.owner = THolderRef{in.action == 0 ? int32_t(owDamaged) : int32_t(owLost), 0};
    change.quantityChange = count;
    change.date = date;
    change.remark = in.remark.trimmed();
    change.docNumber = docNumber;
    if (!writeHolderEntry(d, change).ok) return refusedCard(TCardStatus::SaveFailed, cyl);
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, cyl);
    return {TCardStatus::Ok, cyl, {}, {}};
}

TCardServiceResult TCylindersCardService::revoke(int64_t cyl, const TCylinderHolderRow& row) {
    if (cyl <= 0 || row.line.isEmpty()) return refusedCard(TCardStatus::NoRecord);
    if (isDenied()) return refusedCard(TCardStatus::Denied, cyl);
    // The question comes before the write is opened, so other users are not locked out while it
    // waits for an answer.
    if (AskYesCancelDefaultCancel(UnitCV100::GetText(146)) != platform::mrYes)
        return refusedCard(TCardStatus::NotConfirmed, cyl);
    TMiniDB& d = db();
    TCardWrite write(d);
    if (!write || !write.reserve({cyl})) return refusedCard(TCardStatus::Blocked, cyl);
    THolderChange change;
    change.itemID = cyl;
    change.findExisting = true;
    change.owner = THolderRef{row.ownerType, row.holderId};
    bool number = false;
    const int quantity = row.quantity.trimmed().toInt(&number);
    // The change is the shown quantity with its sign turned: a row with "3" gives -3. A text that
    // is no number gives 0.
    change.quantityChange = number ? -quantity : 0;
    change.date = GetLocalPackedDate();
    // The entry's document number, copy identifier and cabinet go with the call.
    change.docNumber = row.docNumber;
    change.copyID = row.copyId;
    change.cabinetID = row.cabinetId;
    if (!writeHolderEntry(d, change).ok) return refusedCard(TCardStatus::SaveFailed, cyl);
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, cyl);
    return {TCardStatus::Ok, cyl, {}, {}};
}

TCardServiceResult TCylindersCardService::toggleNoKeys(int64_t cyl) {
    if (cyl <= 0) return refusedCard(TCardStatus::NoRecord);
    if (isDenied()) return refusedCard(TCardStatus::Denied, cyl);
    TMiniDB& d = db();
    TCardWrite write(d);
    if (!write || !write.reserve({cyl})) return refusedCard(TCardStatus::Blocked, cyl);
    // The marker is read after the lock is held, so the toggle starts from what is stored now and
    // not from what the card last showed.
    QStringList entries = dnlEntries(cyl);
    const QString mark = QString::number(kNoKeysClass);
    // With "dnl" at "7" the marker is added and "7;4" stored; from "7;4" it goes back to "7".
    // removeAll() also clears a marker that stands there twice.
    const bool added = !entries.contains(mark);
    if (added)
        entries << mark;
    else
        entries.removeAll(mark);
    // If the marker was the last entry, the field is deleted and not kept as an empty text; other
    // classes in the list stay.
    if (entries.isEmpty())
        (void)d.deleteItemField(cyl, "dnl");
    else
        (void)d.setItemFieldW(cyl, "dnl", entries.join(QLatin1Char(';')));
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, cyl);
    QString text = GetText(8);
    // Setting the marker does not remove keys already linked, so the message gets a second line
    // when there are some. Clearing the marker does not need it.
    if (added && d.hasLinksOfClass(cyl, rcKey)) text += QLatin1Char('\r') + GetLngTextCr(32);
    MsgInfo(text);
    return {TCardStatus::Ok, cyl, text, {}};
}

} // namespace clavora
