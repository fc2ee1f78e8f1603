// The shared rules of the record cards.
#include "cards/RecordCardServiceUnit.h"

#include "database/AccessRefusalUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinServices.h"

#include <QScopeGuard>
#include <algorithm>

namespace clavora {

namespace FrameMotherUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "FrameMother",
                         {
                             {1, u"Dieser Datensatz war bereits gel\u00F6scht."},
                             {2, u"\"%1\" wirklich l\u00F6schen?"},
                             {3, u"Ein Datensatz mit diesem Namen existiert bereits."},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace FrameMotherUnit

// ---------------------------------------------------------------------------------------------
// The values of a save

QString TCardSaveRequest::value(const QByteArray& key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

int64_t TCardSaveRequest::number(const QByteArray& key) const {
    return value(key).trimmed().toLongLong();
}

bool TCardSaveRequest::has(const QByteArray& key) const {
    return std::any_of(fields.begin(), fields.end(), [&key](const auto& f) { return f.first == key; });
}

TRecordCardService::TRecordCardService(int recordClass, TUserAuthIndex editRight)
    : m_class(recordClass), m_right(editRight) {}

TRecordCardService::~TRecordCardService() = default;

TMiniDB& TRecordCardService::db() const {
    return mainDB();
}

namespace {
bool isActiveOfClass(TMiniDB& db, int64_t id, const TRecordCardService& service) {
    return id > 0 && db.isItemActive(id) && service.ownsClassOf(db.getItemClass(id));
}
QString nameTakenText(const QString& cardText) {
    return cardText + QLatin1Char('\r') + UnitCV100::GetText(119);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// What differs per card: the defaults

QString TRecordCardService::duplicateNameText() const {
    return FrameMotherUnit::GetText(3);
}
QString TRecordCardService::deletedText() const {
    return FrameMotherUnit::GetText(1);
}
QString TRecordCardService::alreadyDeletedText() const {
    return FrameMotherUnit::GetText(1);
}
QString TRecordCardService::notCreatedText() const {
    return {};
}
QString TRecordCardService::deleteQuestion(const QString& name) const {
    return FrameMotherUnit::GetTextFmt(2, name);
}

QString TRecordCardService::displayName(const TCardSaveRequest& request) const {
    return request.name.trimmed();
}

QString TRecordCardService::storedName(int64_t id) const {
    return QString::fromUtf8(db().getCachedName(id));
}

int64_t TRecordCardService::findDuplicate(const TCardSaveRequest& request) {
    return db().findItemByName(displayName(request), m_class, request.id);
}

TCardServiceResult TRecordCardService::checkRequest(const TCardSaveRequest&) {
    return {};
}
TCardServiceResult TRecordCardService::checkUnderLock(const TCardSaveRequest&) {
    return {};
}
bool TRecordCardService::canEdit(int64_t) {
    return true;
}
TCardServiceResult TRecordCardService::canDelete(int64_t) {
    return {};
}
bool TRecordCardService::canDuplicate(int64_t) {
    return true;
}

std::vector<int64_t> TRecordCardService::alsoReserved(const TCardSaveRequest& request) {
    if (!request.has("l10")) return {};
    // The parent lists its children: the old and the new parent change with the record.
    return {request.id > 0 ? db().getParentItem(request.id) : 0, request.number("l10")};
}

std::vector<int64_t> TRecordCardService::otherLinkPartners(const TCardSaveRequest&) {
    return {};
}

std::vector<int64_t> TRecordCardService::linkPartnersOf(const TCardSaveRequest& request) {
    std::vector<int64_t> partners = linkSavePartners(db(), request.id, m_right, request.links);
    for (const int64_t p : otherLinkPartners(request))
        if (std::find(partners.begin(), partners.end(), p) == partners.end()) partners.push_back(p);
    return partners;
}

std::vector<int64_t> TRecordCardService::alsoReservedForDelete(int64_t) {
    return {};
}

void TRecordCardService::writeFields(TCardWrite&, int64_t id, const TCardSaveRequest& request) {
    TMiniDB& d = db();
    (void)d.setItemFieldW(id, "n", request.name.trimmed());
    for (const auto& [key, text] : request.fields) {
        if (key == "ks") {
            d.setItemKeySystem(id, request.number(key));
        } else if (key == "l10") {
            const int64_t parent = request.number(key);
            if (d.getParentItem(id) != parent) d.setParentItem(id, parent);
        } else {
            // An empty text removes the field rather than leaving "key=".
            const QString value = key == "r" ? text : text.trimmed();
            if (value.isEmpty())
                (void)d.deleteItemField(id, key);
            else
                (void)d.setItemFieldW(id, key, value);
        }
    }
}

bool TRecordCardService::writeDeletion(TCardWrite&, int64_t id) {
    return db().deleteItem(id);
}

int64_t TRecordCardService::writeDuplicate(int64_t id) {
    // The engine takes its own lock and reserves the linked records of the copy.
    return db().duplicateItem(id, true, false);
}

bool TRecordCardService::writeReactivation(TCardWrite&, int64_t id) {
    return db().deleteItemField(id, "v");
}

void TRecordCardService::afterSave(int64_t id, bool) {
    db().updateTextCacheEntry(id);
}

void TRecordCardService::afterDelete(int64_t) {}

QByteArray TRecordCardService::saveStatusLine() const {
    return {};
}

// ---------------------------------------------------------------------------------------------
// The operations

bool TRecordCardService::isDenied() const {
    return userAuth().isDenied(m_right);
}

bool TRecordCardService::offersChangeOf(int64_t id) const {
    (void)id;
    return userAuth().grants(m_right);
}

TCardServiceResult TRecordCardService::mayCreate() {
    (void)db().reloadDB();
    if (isDenied()) return refusedCard(TCardStatus::Denied);
    return {};
}

TCardEditStart TRecordCardService::startEdit(int64_t id) {
    TCardEditStart start;
    if (id <= 0) {
        start.result = refusedCard(TCardStatus::NoRecord);
        return start;
    }
    TMiniDB& d = db();
    // Another workstation writing kept the file from being read (and that was told): the edit
    // cannot start from the file, and a reservation would only wait and tell it again.
    if (d.reloadDB() == rlNoAccess && lastAccessLockRefused()) {
        start.result = refusedCard(TCardStatus::Blocked, id);
        return start;
    }
    if (isDeniedForRecord(id)) {
        start.result = refusedCard(TCardStatus::Denied, id);
        return start;
    }
    if (!canEdit(id)) {
        start.result = refusedCard(TCardStatus::Invalid, id);
        return start;
    }
    if (!isActiveOfClass(d, id, *this)) {
        start.result = shownCardInfo(TCardStatus::Deleted, deletedText(), id);
        return start;
    }
    start.reservation = d.reserveForEdit(id, true);
    if (!start.reservation) {
        start.result = refusedCard(TCardStatus::Blocked, id);
        return start;
    }
    // Another workstation may have saved (or deleted) the record between the reload above and
    // the reservation: from now on nobody else changes it, so the file is read once more.
    (void)d.reloadDB();
    if (!isActiveOfClass(d, id, *this)) {
        start.reservation = {};
        start.result = shownCardInfo(TCardStatus::Deleted, deletedText(), id);
        return start;
    }
    m_editStart = TEditStart{id, plainFieldsOf(d, id)};
    start.result.id = id;
    return start;
}

TRecordCardService::TFieldValues TRecordCardService::plainFieldsOf(TMiniDB& db, int64_t id) {
    TFieldValues values;
    TStringList lines;
    if (!db.copyItemFieldsTo(id, lines)) return values;
    for (int i = 0; i < lines.count(); ++i) {
        const QByteArray line = lines.get(i);
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq);
        const QByteArray lower = key.toLower();
        if (lower == "i" || lower == "c" || lower == "v") continue;
        // Links ("l" + kind) and link settings ("o" + ID) are written by the link lists.
        if ((lower.startsWith('l') || lower.startsWith('o')) && lower.size() > 1 &&
            std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        values.emplace(lower, std::make_pair(key, db.getItemField(id, key)));
    }
    return values;
}

bool TRecordCardService::keepOthersChanges(TMiniDB& db, int64_t id, const TFieldValues& start,
                                           const TFieldValues& file) {
    // A field without a value counts as absent: an empty value removes the field.
    const auto valueIn = [](const TFieldValues& values, const QByteArray& key) {
        const auto it = values.find(key);
        return it == values.end() ? QByteArray() : it->second.second;
    };
    std::map<QByteArray, QByteArray> keys; // lower case -> the key as stored
    for (const TFieldValues* values : {&start, &file})
        for (const auto& [lower, entry] : *values) keys.emplace(lower, entry.first);
    bool nameKept = false;
    for (const auto& [lower, key] : keys) {
        const QByteArray before = valueIn(start, lower);
        const QByteArray now = valueIn(file, lower);
        // The user changed it in this edit, or nobody else did: the write stands. (A field
        // neither had is the write's own.)
        if (now == before || db.getItemField(id, key) != before) continue;
        if (!now.isEmpty())
            (void)db.setItemField(id, key, now);
        else
            (void)db.deleteItemField(id, key);
        if (lower == "n" || lower == "n2") nameKept = true;
    }
    return nameKept;
}

TCardServiceResult TRecordCardService::save(const TCardSaveRequest& request) {
    if (const QByteArray line = saveStatusLine(); !line.isEmpty())
        addMsg_noDetail(globalStatusList(), slInfo, rOk, line);
    const int64_t given = request.id;
    TCardSaveRequest values = request;
    values.name = request.name.trimmed();
    if (values.name.isEmpty()) return shownCardError(TCardStatus::NameMissing, UnitCV100::GetText(31), given);
    TMiniDB& d = db();
    if (!d.isLoaded()) return shownCardError(TCardStatus::NotCreated, UnitCV100::GetText(152), given);
    if (isDeniedForRecord(given)) return refusedCard(TCardStatus::Denied, given);
    // The records the links are written into ask their rights too, before any question: refused,
    // nothing of the save is written, not even the lock taken.
    if (isLinkDenied(d, m_class, linkPartnersOf(values), false)) return refusedCard(TCardStatus::Denied, given);
    if (TCardServiceResult r = checkRequest(values); !r.ok()) {
        r.id = given;
        return r;
    }

    // The companion write ends after the record's own write, whatever way the save ends.
    const auto endCompanion = qScopeGuard([this] {
        m_companion.reset();
        m_lateRefusal.reset();
    });
    TCardWrite write(d);
    if (!write) return refusedCard(TCardStatus::Blocked, given);
    write.keepsEntriesWhenRefused();
    // Every check below is judged on the state just reloaded, and runs before the first change.
    if (given != 0 && !isActiveOfClass(d, given, *this))
        return shownCardInfo(TCardStatus::Deleted, deletedText(), given);
    if (findDuplicate(values) != 0)
        return shownCardError(TCardStatus::DuplicateName, nameTakenText(duplicateNameText()), given);
    if (TCardServiceResult r = checkUnderLock(values); !r.ok()) {
        r.id = given;
        return r;
    }
    // Once more on the state just reloaded (another workstation may have linked meanwhile);
    // refused, the write is given back before the one message.
    if (const std::vector<int64_t> partners = linkPartnersOf(values); isLinkDenied(d, m_class, partners, true)) {
        write.giveBack();
        (void)isLinkDenied(d, m_class, partners, false);
        return refusedCard(TCardStatus::Denied, given);
    }
    std::vector<int64_t> reserved = alsoReserved(values);
    reserved.push_back(given);
    if (!write.reserve(reserved)) return refusedCard(TCardStatus::Blocked, given);
    const QString oldName = given != 0 ? storedJournalName(given) : QString();

    int64_t id = given;
    if (id == 0) {
        id = d.newItem(classOfNewRecord(values));
        if (id == 0) {
            const QString text = notCreatedText();
            if (!text.isEmpty()) MsgError(text);
            return refusedCard(TCardStatus::NotCreated, 0, text);
        }
        // Refused (the workstation list cannot be reached): the write ends uncommitted and the
        // record made for it is thrown away with it.
        if (!write.reserve({id})) return refusedCard(TCardStatus::Blocked, given);
    }
    // What the file holds now, for a save of the edit that startEdit began.
    const bool fromEditStart = given != 0 && m_editStart && m_editStart->id == given;
    const TFieldValues inFile = fromEditStart ? plainFieldsOf(d, given) : TFieldValues{};
    TLinkSaveResult links;
    if (linksBeforeFields()) {
        // The links come first here: when one is refused, nothing of the save is kept (a
        // record made for it included) and the card stays in its edit.
        links = saveLinkLists(write, id, m_class, m_right, values.links);
        if (!links.ok()) return {TCardStatus::LinksFailed, given, {}, links.failedTargets};
    }
    writeFields(write, id, values);
    if (m_lateRefusal) {
        TCardServiceResult r = std::move(*m_lateRefusal);
        r.id = given;
        return r;
    }
    if (!linksBeforeFields()) links = saveLinkLists(write, id, m_class, m_right, values.links);
    const bool nameKept = fromEditStart && keepOthersChanges(d, given, m_editStart->fields, inFile);
    // A failed save throws the write away, a record made for it included: nothing is kept.
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, given);
    if (fromEditStart) m_editStart.reset();
    const bool companionSaved = !m_companion || m_companion->commit();
    if (!companionSaved) companionNotSaved(id);

    // Journal lines only for what the file holds.
    const QString newName = nameKept ? oldName : journalName(values);
    if (given == 0) {
        if (journalsSaves())
            logHistoryNew(static_cast<uint8_t>(m_class), id, newName.toUtf8(), newRecordStockText(id));
        shellGlobals().createdItems.add(id);
    } else if (oldName != newName && journalsSaves()) {
        logHistoryRename(static_cast<uint8_t>(m_class), id, oldName.toUtf8(), newName.toUtf8());
    }
    // A record saved in this session stays listed, also when a key system hidden from the user
    // now holds it.
    if (given != 0 && shellGlobals().createdItems.indexOf(id) < 0) shellGlobals().createdItems.add(id);
    afterSave(id, given == 0);
    // The record is saved: the card edits it on, so that a next save writes what is missing.
    if (!companionSaved) return refusedCard(TCardStatus::SaveFailed, id);
    if (!links.ok()) return {TCardStatus::LinksFailed, id, {}, links.failedTargets};
    return {TCardStatus::Ok, id, {}, {}};
}

TCardWrite* TRecordCardService::takeCompanionWrite(TMiniDB& other) {
    m_companion = std::make_unique<TCardWrite>(other);
    if (!*m_companion) m_companion.reset();
    return m_companion.get();
}

TCardServiceResult TRecordCardService::deleteRecord(int64_t id) {
    if (id <= 0) return refusedCard(TCardStatus::NoRecord);
    TMiniDB& d = db();
    if (TShellServices* services = shellServices())
        services->reloadDBAndRefresh();
    else
        (void)d.reloadDB();
    if (!isActiveOfClass(d, id, *this))
        return shownCardInfo(TCardStatus::Deleted, alreadyDeletedText(), id);
    if (isDeniedForRecord(id)) return refusedCard(TCardStatus::Denied, id);
    if (TCardServiceResult r = canDelete(id); !r.ok()) return r;
    if (inputActive && inputActive()) return refusedCard(TCardStatus::InputActive, id);
    const QString name = storedName(id);
    if (AskYesNoDefaultNo(deleteQuestion(name)) != platform::mrYes)
        return refusedCard(TCardStatus::NotConfirmed, id);
    if (TCardServiceResult r = beforeDeleteWrite(id); !r.ok()) return r;

    TCardWrite write(d);
    if (!write) return refusedCard(TCardStatus::Blocked, id);
    // Another workstation may have changed it while the question was open.
    if (!isActiveOfClass(d, id, *this))
        return shownCardInfo(TCardStatus::Deleted, alreadyDeletedText(), id);
    if (TCardServiceResult r = canDelete(id); !r.ok()) return r;
    std::vector<int64_t> reserved = alsoReservedForDelete(id);
    reserved.insert(reserved.begin(), id);
    if (!write.reserve(reserved)) return refusedCard(TCardStatus::Blocked, id);
    if (!writeDeletion(write, id)) return refusedCard(TCardStatus::Blocked, id);
    // The journal names only a deletion that was saved.
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, id);
    logHistoryDel(static_cast<uint8_t>(m_class), id, name.toUtf8());
    afterDelete(id);
    return {TCardStatus::Ok, id, {}, {}};
}

TCardServiceResult TRecordCardService::duplicateRecord(int64_t id) {
    if (id <= 0) return refusedCard(TCardStatus::NoRecord);
    // A copy is a new record: the class right first (a user may not copy his own user record
    // without it), then the record's own limits.
    if (isDenied() || isDeniedForRecord(id)) return refusedCard(TCardStatus::Denied, id);
    if (!canEdit(id) || !canDuplicate(id)) return refusedCard(TCardStatus::Invalid, id);
    // The copy is linked to the original's partners: their rights first.
    TMiniDB& d = db();
    if (isLinkDenied(d, d.getItemClass(id), copiedLinkPartners(d, id, false), false))
        return refusedCard(TCardStatus::Denied, id);
    int64_t copy = 0;
    {
        TCardWrite write(d);
        if (!write) return refusedCard(TCardStatus::Blocked, id);
        // Once more on the state just reloaded: another workstation may have linked the
        // original meanwhile. Refused, the write is given back before the one message.
        if (!isActiveOfClass(d, id, *this)) {
            write.giveBack();
            return shownCardInfo(TCardStatus::Deleted, deletedText(), id);
        }
        if (const std::vector<int64_t> partners = copiedLinkPartners(d, id, false);
            isLinkDenied(d, d.getItemClass(id), partners, true)) {
            write.giveBack();
            (void)isLinkDenied(d, d.getItemClass(id), partners, false);
            return refusedCard(TCardStatus::Denied, id);
        }
        copy = writeDuplicate(id);
        // The copy is saved with this write's commit; a failed save takes it away again.
        if (copy != 0 && !write.commit()) copy = 0;
    }
    if (copy == 0) return shownCardError(TCardStatus::NotCreated, UnitCV100::GetText(113), id);
    shellGlobals().createdItems.add(copy);
    logHistoryNew(static_cast<uint8_t>(m_class), copy, d.getCachedName(copy), QByteArray());
    afterSave(copy, true);
    return {TCardStatus::Ok, copy, {}, {}};
}

TCardServiceResult TRecordCardService::reactivateRecord(int64_t id) {
    if (id <= 0) return refusedCard(TCardStatus::NoRecord);
    if (isDenied()) return refusedCard(TCardStatus::Denied, id);
    TMiniDB& d = db();
    // The lock and the reload come first: another workstation may have changed the record.
    TCardWrite write(d);
    if (!write) return refusedCard(TCardStatus::Blocked, id);
    if (d.isItemActive(id) || !ownsClass(d.getItemClass(id))) return refusedCard(TCardStatus::Invalid, id);
    if (!write.reserve({id})) return refusedCard(TCardStatus::Blocked, id);
    if (!writeReactivation(write, id)) return refusedCard(TCardStatus::Invalid, id);
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, id);
    afterSave(id, false);
    return {TCardStatus::Ok, id, {}, {}};
}

} // namespace clavora
