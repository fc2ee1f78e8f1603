#include "admin/KsToolUnit.h"

#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LngUnit.h"

#include <memory>

namespace clavora {

namespace KsToolUnit {

QString ksToolText(int number) {
    static TMLStringList* table = nullptr;
    return GetUnitText(UnitTextTable(table, "KsToolFormUnit",
                                     {{1, u"%1 Datens\u00E4tze wurde ge\u00E4ndert."},
                                      {2, u"Bitte f\u00FChren Sie ggf. die \u00C4nderung an den Geb\u00E4uden von Hand durch!"},
                                      {3, u"Es wurde kein Datensatz mit der alten Anlage gefunden."},
                                      {4, u"Alle Datens\u00E4tze jetzt unwiderruflich \u00E4ndern?"}}),
                       number)
        .Text;
}

QString cabinetToolText(int number) {
    static TMLStringList* table = nullptr;
    return GetUnitText(UnitTextTable(table, "CabinetTool",
                                     {{1, u"Alle Datens\u00E4tze jetzt unwiderruflich \u00E4ndern?"},
                                      {2, u"%1 Datens\u00E4tze wurde ge\u00E4ndert."},
                                      {3, u"Es wurde kein Datensatz mit dieser Schlie\u00DFanlage gefunden."}}),
                       number)
        .Text;
}

} // namespace KsToolUnit

using namespace KsToolUnit;

TToolResult moveKeySystem(int64_t from, int64_t to, const TToolHooks& hooks) {
    if (from == to) return {};
    // Beside the key-systems right the run asks the rights of the doors and keys it rewrites.
    // Like every tool it runs with the whole database reserved: that reservation is what keeps
    // another workstation from starting an edit between the check for an attending station and
    // the writes.
    TToolPlan plan;
    plan.rights = {UserCanEditDoors, UserCanEditKeys};
    plan.confirmText = ksToolText(4);
    return runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList all;
        db.fillAllItems(all, true);
        ctx.setTotal(all.count());
        int32_t index = 0;
        for (const int64_t id : all) {
            if (!ctx.step(index++)) break;
            switch (db.getItemClass(id)) {
            case rcBuilding:
            case rcDoor:
            case rcKey:
            case rcCylinder:
            case rcGroup:
                break;
            default:
                continue;
            }
            if (db.getItemKeySystem(id) != from) continue;
            db.setItemKeySystem(id, to);
            ++r.count;
        }
        // The lists show each record with its key system's name (and a key with its cylinders'):
        // every cached list text is made again from the new assignments.
        if (r.count > 0) db.rebuildTextCache();
    });
}

TToolResult assignKeysToCabinet(int64_t keySystem, int64_t cabinet, bool onlyOrphans, const TToolHooks& hooks) {
    // The keys right as well (it may be limited to the user's cabinets); the whole database is
    // reserved for the run as for every tool (see moveKeySystem).
    TToolPlan plan;
    plan.rights = {UserCanEditKeys};
    plan.confirmText = cabinetToolText(1);
    return runTool(hooks, plan, [&](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        const std::unique_ptr<TItemList> keys = db.newItemListOfClass(rcKey);
        if (!keys) return;
        ctx.setTotal(keys->count());
        int32_t index = 0;
        for (const int64_t id : *keys) {
            if (!ctx.step(index++)) break;
            if (onlyOrphans && db.getFirstLinkedItem(id, rcKeyCabinet) != 0) continue;
            if (db.getItemKeySystem(id) != keySystem) continue;
            if (db.replaceSingleLink(id, cabinet, rcKey, rcKeyCabinet))
                ++r.count;
            else
                r.failures << QString::fromUtf8(db.getItemName(id));
        }
    });
}

} // namespace clavora
