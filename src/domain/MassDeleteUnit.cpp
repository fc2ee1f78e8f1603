/*
 * Deletes or returns records in bulk, each operation running as a callback inside the shared tool
 * frame. An operation first fills a plan with the rights it needs, a confirmation text where it
 * has one, and the progress interval, then hands the work to runTool and reports the result
 * afterwards. The loops over records ask the frame before each one whether to go on. Deletions
 * collect a count and a list of failures in the result; returns of handed-out keys go through the
 * service the caller supplies.
 */
#include "domain/MassDeleteUnit.h"

#include "database/HistoryUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

namespace clavora {
namespace {

TMLStringList* g_texts = nullptr;

// Deletions move the progress on every 4th record.
constexpr int32_t kDeleteProgressEvery = 4;

// Marks the record deleted with its journal line; a record that cannot be deleted goes to the
// failures instead of the count.
void deleteWithJournal(TMiniDB& db, int64_t id, TToolResult& result) {
    // Class and name are read while the record still exists, because the journal line is written
    // only after the deletion has succeeded.
    const uint8_t cls = db.classOfItem(id);
    const QByteArray name = db.getCachedName(id);
    if (db.deleteItem(id)) {
        logHistoryDel(cls, id, name);
        ++result.count;
    } else {
        // A record without a name is listed by its number, so the failure list has no blank line.
        result.failures << QString::fromUtf8(name.isEmpty() ? QByteArray::number(id) : name);
    }
}

} // namespace

namespace MassDeleteUnit {
// The numbers are fixed keys that the operations below pass in, for instance 3 for the
// confirmation and 20 and 21 for the default remarks. The table has no 19, so the entries cannot
// be renumbered by position.
QString specialDeleteText(int number) {
    TMLStringList* t = UnitTextTable(
        g_texts, "SpecialDelete",
        {
            {1, u"Wollen Sie wirklich alle Personen ohne Schl\u00FCssel unwiederbringlich l\u00F6schen?"},
            {2, u"Es wurden %1 Personen gel\u00F6scht."},
            {3, u"Wollen Sie wirklich alle %1 unwiederbringlich l\u00F6schen?"},
            {4, u"Es wurden %1 gel\u00F6scht."},
            {5,
             u"Sollen aus den Eingaben bei den T\u00FCren#13#echte Zylinder-Datens\u00E4tze erzeugt werden?"},
            {6, u"Es wurden %1 neue Zylinder extrahiert."},
            {7, u"Sollen aus Schl\u00FCssel-T\u00FCr-Zuordnungen echte "
                u"Schl\u00FCssel-Zylinder-Schlie\u00DFungen erzeugt "
                u"werden?"},
            {8, u"Bei %1 Schl\u00FCsseln wurden die Zuordnungen aktualisiert."},
            {9, u"Wie sollen die neuen Zylinder benannt werden?"},
            {10, u"wie T\u00FCren"},
            {11, u"wie Schl\u00FCssel"},
            {12, u"F\u00FChren Sie vor der Benutzung dieser Spezialfunktionen eine Datensicherung durch."},
            {13, u"Es wurden %1 redundante Schl\u00FCssel:T\u00FCr-Schlie\u00DFungen entfernt."},
            {14, u"Es wurden %1 redundante Obergruppen:Zylinder-Schlie\u00DFungen entfernt."},
            {15, u"%1 zuvor undefinierte Schl\u00FCssel schlie\u00DFen nun ihre gleichnamigen Zylinder."},
            {16, u"%1 zuvor undefinierte Schl\u00FCssel schlie\u00DFen nun ihre gleichnamigen Gruppen."},
            {17, u"%1 zuvor undefinierte Schl\u00FCssel haben den Gruppenschl\u00FCssel-Status bekommen."},
            {18, u"%1 Zylinder wurden mit passenden Schl\u00FCsseln verkn\u00FCpft."},
            {20, u"Schl\u00FCssel gel\u00F6scht"},
            {21, u"Person gel\u00F6scht"},
            {22, u"Bemerkungstext f\u00FCr die Eintr\u00E4ge im Journal"},
            {23, u"Folgende Datens\u00E4tze konnten nicht ge\u00E4ndert werden:"},
        });
    return GetUnitText(t, number).Text;
}

// Text 4 with the argument "12 Personen" becomes "Es wurden 12 Personen gelöscht." A text without
// "%1" comes back unchanged.
QString specialDeleteTextFmt(int number, const QString& argument) {
    QString text = specialDeleteText(number);
    text.replace(QStringLiteral("%1"), argument);
    return text;
}
} // namespace MassDeleteUnit

using MassDeleteUnit::specialDeleteText;
using MassDeleteUnit::specialDeleteTextFmt;

TToolResult massDelete(const TMassDeleteRequest& request, TKeyReturnService& returns,
                       const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights.push_back(editRightOfClass(request.cls));
    // Keys and persons book returns before they go.
    if (request.cls == rcKey || request.cls == rcPerson) plan.rights.push_back(UserCanKeyReturn);
    plan.confirmText = specialDeleteTextFmt(3, request.entityWords);
    plan.confirmDestroys = true;
    plan.progressEvery = kDeleteProgressEvery;

    // Field and search text are both upper-cased for the comparison, so "ver" finds "Vertrieb". A
    // department of blanks only is trimmed to nothing and does not filter.
    const QString department = request.department.trimmed().toUpper();
    QString remark = request.remark;
    // Only keys and persons have a default, because only their branches in the loop use the
    // remark.
    if (remark.isEmpty() && request.cls == rcKey) remark = specialDeleteText(20);
    if (remark.isEmpty() && request.cls == rcPerson) remark = specialDeleteText(21);

    // The callback holds references to locals of this function, such as remark and department, so
    // it must finish before runTool returns.
    TToolResult result = runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList records;
        // A key system of 0 has two meanings: with withoutKeySystem set, 0 itself is looked up and
        // selects the records that have none; without the flag it means no restriction, and the
        // whole class is taken.
        if (request.keySystem != 0 || request.withoutKeySystem)
            records = activeItemsOfClassInKeySystem(request.cls, request.keySystem);
        else
            db.fillActiveItemsOfClass(request.cls, records);
        ctx.setTotal(records.count());
        int32_t index = 0;
        for (const int64_t id : records) {
            // The filters come before the step call, so a record that is passed over uses up no
            // step number and is neither returned nor deleted.
            if (request.building != 0 && db.getFirstLinkedItem(id, rcBuilding) != request.building) continue;
            if (!department.isEmpty() && !db.getItemFieldW(id, "Abt").toUpper().contains(department))
                continue;
            // When the frame says stop, the loop ends between two records, before the returns of
            // the next one are booked; r keeps the count and failures so far.
            if (!ctx.step(index++)) break;
            // A failed return leaves that copy with its holder; the deletion goes on.
            if (request.cls == rcKey) (void)returns.returnKeyCopies(id, remark);
            if (request.cls == rcPerson) (void)returns.returnAllKeysOfPerson(id, remark);
            deleteWithJournal(db, id, r);
        }
    });
    showToolPage(hooks, result, request.page);
    // The message appears only if the work ran. With 12 deletions and the words "Personen", the
    // argument is "12 Personen".
    if (result.ran())
        showToolResult(specialDeleteTextFmt(4, QString::number(result.count) + u' ' + request.entityWords),
                       result.failures);
    return result;
}

TToolResult deletePersonsWithoutKeys(const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights.push_back(UserCanEditPersons);
    plan.confirmText = specialDeleteText(1);
    plan.confirmDestroys = true;
    plan.progressEvery = kDeleteProgressEvery;
    TToolResult result = runTool(hooks, plan, [](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList persons;
        db.fillActiveItemsOfClass(rcPerson, persons);
        ctx.setTotal(persons.count());
        int32_t index = 0;
        for (const int64_t id : persons) {
            // Both link classes have to be tested: a person who holds only a bunch has no direct
            // key link and must still be kept. Since nobody deleted here holds anything, no return
            // service is needed.
            if (db.hasLinksOfClass(id, rcKey) || db.hasLinksOfClass(id, rcKeyBunch)) continue;
            if (!ctx.step(index++)) break;
            deleteWithJournal(db, id, r);
        }
    });
    showToolPage(hooks, result, sdpPersons);
    showToolCount(result, 2);
    return result;
}

// No record is deleted here; the keys stay and only their holder entries are returned. Unlike
// massDelete, an empty remark is passed on without a default text.
TToolResult deleteAllKeyIssuances(int64_t keySystem, const QString& remark, TKeyReturnService& returns,
                                  const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights = {UserCanEditKeys, UserCanKeyReturn};
    plan.confirmText = specialDeleteTextFmt(3, u'(' + UnitCV100::GetText(92) + u')');
    plan.confirmDestroys = true;
    TToolResult result = runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList keys;
        if (keySystem != 0)
            keys = activeItemsOfClassInKeySystem(rcKey, keySystem);
        else
            db.fillActiveItemsOfClass(rcKey, keys);
        ctx.setTotal(keys.count());
        int32_t index = 0;
        for (const int64_t key : keys) {
            if (!ctx.step(index++)) break;
            // The service reports entries, not keys: three keys with 2, 0 and 1 holder entries
            // give a count of 3.
            r.count += returns.returnHolderEntriesOfKey(key, remark);
        }
    });
    showToolCount(result, 4);
    return result;
}

TToolResult purgeDeletedRecords(const TToolHooks& hooks) {
    TToolPlan plan;
    // Erasing reaches records of every class.
    plan.rights = {UserCanEditPersons, UserCanEditKeys, UserCanEditDoors, UserCanEditUsers};
    plan.inputGuard = false;
    // The database erases in a single call, so there is no step between records at which this
    // operation could be stopped.
    TToolResult result = runTool(
        hooks, plan, [](TToolContext& ctx, TToolResult& r) { r.count = ctx.db().purgeDeletedItems(false); });
    if (result.ran())
        MsgInfo(QString::number(result.count) +
                QStringLiteral(" Datens\u00E4tze endg\u00FCltig gel\u00F6scht"));
    return result;
}

} // namespace clavora
