// The shared rules of the record cards.
#include "cards/RecordCardServiceUnit.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinServices.h"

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

TCardOutcome cardOutcomeOf(const TCardServiceResult& result) {
    switch (result.status) {
    case TCardStatus::Ok:
        return TCardOutcome::Done;
    case TCardStatus::Deleted:
        return TCardOutcome::AlreadyDeleted;
    case TCardStatus::NotConfirmed:
    case TCardStatus::InputActive:
        return TCardOutcome::Cancelled;
    default:
        return TCardOutcome::Refused;
    }
}

TRecordCardService::TRecordCardService(int recordClass, TUserAuthIndex editRight)
    : m_class(recordClass), m_right(editRight) {}

TRecordCardService::~TRecordCardService() = default;

TMiniDB& TRecordCardService::db() const {
    return mainDB();
}

// ---------------------------------------------------------------------------------------------
// What differs per card: the defaults

QString TRecordCardService::duplicateNameText() const {
    return FrameMotherUnit::GetText(3);
}

int64_t TRecordCardService::findDuplicateName(const QString& name, int64_t exceptId) {
    return db().findItemByName(name, m_class, exceptId);
}

bool TRecordCardService::canEdit(int64_t) {
    return true;
}
bool TRecordCardService::canDelete(int64_t) {
    return true;
}
bool TRecordCardService::canDuplicate(int64_t) {
    return true;
}

bool TRecordCardService::writeFields(TCardWrite&, int64_t id, const TCardSaveRequest& request) {
    TMiniDB& d = db();
    (void)d.setItemFieldW(id, "n", request.name.trimmed());
    for (const auto& [key, value] : request.fields)
        (void)d.setItemFieldW(id, key, key == "r" ? value : value.trimmed());
    return true;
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

void TRecordCardService::journalNew(int64_t id, const QByteArray& name) {
    logHistoryNew(static_cast<uint8_t>(m_class), id, name, QByteArray());
}
void TRecordCardService::journalRename(int64_t id, const QByteArray& oldName, const QByteArray& newName) {
    logHistoryRename(static_cast<uint8_t>(m_class), id, oldName, newName);
}
void TRecordCardService::journalDelete(int64_t id, const QByteArray& name) {
    logHistoryDel(static_cast<uint8_t>(m_class), id, name);
}

// ---------------------------------------------------------------------------------------------
// The shared rules

bool TRecordCardService::isDenied() const {
    return userAuth().isDenied(m_right);
}

TItemEditReservation TRecordCardService::beginEdit(int64_t id) {
    if (id == 0 || isDenied() || !canEdit(id)) return {};
    TMiniDB& d = db();
    (void)d.reloadDB();
    if (!d.isItemActive(id)) {
        MsgInfo(FrameMotherUnit::GetText(1));
        return {};
    }
    return d.reserveForEdit(id, true);
}

TCardSaveResult TRecordCardService::saveRecord(const TCardSaveRequest& request,
                                               const std::function<bool(TCardWrite&, int64_t)>& writeLinks) {
    TMiniDB& d = db();
    if (d.isDBFileLocked()) {
        showFileAccessBlocked();
        return {};
    }
    const QString name = request.name.trimmed();
    if (name.isEmpty()) {
        MsgError(UnitCV100::GetText(31));
        return {};
    }
    if (isDenied()) return {};
    TCardWrite write(d);
    if (!write) return {};
    if (request.id != 0 && !d.isItemActive(request.id)) {
        MsgInfo(FrameMotherUnit::GetText(1));
        return {TCardOutcome::AlreadyDeleted, request.id};
    }
    if (findDuplicateName(name, request.id) != 0) {
        MsgError(duplicateNameText() + QLatin1Char('\r') + UnitCV100::GetText(119));
        return {};
    }
    int64_t id = request.id;
    QByteArray oldName;
    if (id == 0) {
        id = d.newItem(m_class);
        if (id == 0) return {};
        shellGlobals().createdItems.add(id);
    } else {
        oldName = d.getItemField(id, "n");
    }
    if (!write.reserve({id})) return {TCardOutcome::Refused, request.id};
    TCardSaveRequest trimmed = request;
    trimmed.name = name;
    if (!writeFields(write, id, trimmed)) return {TCardOutcome::Refused, request.id};
    if (writeLinks && !writeLinks(write, id)) return {TCardOutcome::Refused, request.id};
    if (!write.commit()) return {TCardOutcome::Refused, request.id};
    const QByteArray newName = name.toUtf8();
    if (request.id == 0)
        journalNew(id, newName);
    else if (oldName != newName)
        journalRename(id, oldName, newName);
    return {TCardOutcome::Done, id};
}

TCardOutcome TRecordCardService::deleteRecord(int64_t id) {
    if (id == 0) return TCardOutcome::NoRecord;
    TMiniDB& d = db();
    if (TShellServices* services = shellServices())
        services->reloadDBAndRefresh();
    else
        (void)d.reloadDB();
    if (!d.isItemActive(id)) {
        MsgInfo(FrameMotherUnit::GetText(1));
        return TCardOutcome::AlreadyDeleted;
    }
    if (isDenied() || !canDelete(id)) return TCardOutcome::Refused;
    const QByteArray name = d.getCachedName(id);
    if (AskYesNo(FrameMotherUnit::GetTextFmt(2, QString::fromUtf8(name))) != platform::mrYes)
        return TCardOutcome::Cancelled;

    TCardWrite write(d);
    if (!write) return TCardOutcome::Refused;
    if (!d.isItemActive(id)) { // deleted at another workstation while the question was open
        MsgInfo(FrameMotherUnit::GetText(1));
        return TCardOutcome::AlreadyDeleted;
    }
    if (!write.reserve({id})) return TCardOutcome::Refused;
    if (!writeDeletion(write, id)) return TCardOutcome::Refused;
    // The journal names only a deletion that was saved.
    if (!write.commit()) return TCardOutcome::Refused;
    journalDelete(id, name);
    return TCardOutcome::Done;
}

int64_t TRecordCardService::duplicateRecord(int64_t id) {
    if (id == 0 || isDenied() || !canEdit(id) || !canDuplicate(id)) return 0;
    const int64_t copy = writeDuplicate(id);
    if (copy == 0) {
        MsgError(UnitCV100::GetText(113));
        return 0;
    }
    shellGlobals().createdItems.add(copy);
    journalNew(copy, db().getCachedName(copy));
    return copy;
}

TCardOutcome TRecordCardService::reactivateRecord(int64_t id) {
    if (id == 0) return TCardOutcome::NoRecord;
    TMiniDB& d = db();
    // The lock and the reload come first: another workstation may have changed the record.
    TCardWrite write(d);
    if (!write) return TCardOutcome::Refused;
    if (d.isItemActive(id) || d.getItemClass(id) != m_class) return TCardOutcome::Refused;
    if (isDenied()) return TCardOutcome::Refused;
    if (!write.reserve({id})) return TCardOutcome::Refused;
    if (!writeReactivation(write, id)) return TCardOutcome::Refused;
    return write.commit() ? TCardOutcome::Done : TCardOutcome::Refused;
}

} // namespace clavora
