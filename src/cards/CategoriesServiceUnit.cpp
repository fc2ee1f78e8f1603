// Classification categories.
#include "cards/CategoriesServiceUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"

namespace clavora {

namespace CategFormUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    // The pointer is static, so later calls hand the same variable to UnitTextTable again instead
    // of starting from a null one.
    return UnitTextTable(table, "CategForm", {{1, u"Bitte geben Sie einen Namen ein"}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace CategFormUnit

std::vector<std::pair<QString, int64_t>> TCategoriesService::categories() const {
    std::vector<std::pair<QString, int64_t>> list;
    TMiniDB& db = mainDB();
    TItemList ids;
    // A fill that fails gives the same empty list as a database without active categories.
    if (!db.fillActiveItemsOfClass(rcCategory, ids)) return list;
    for (const int64_t id : ids) list.emplace_back(db.getItemFieldW(id, "n"), id);
    return list;
}

TCardServiceResult TCategoriesService::create(const QString& typed) const {
    const QString name = typed.trimmed();
    // The name is tested after trimming, so three blanks end here, before the database, the right
    // and the lock are looked at.
    if (name.isEmpty()) return shownCardInfo(TCardStatus::NameMissing, CategFormUnit::GetText(1));
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return shownCardError(TCardStatus::NotCreated, UnitCV100::GetText(152));
    if (userAuth().isDenied(UserCanEditDoors)) return refusedCard(TCardStatus::Denied);
    TCardWrite write(db);
    if (!write) return refusedCard(TCardStatus::Blocked);
    const int64_t id = db.newItem(rcCategory);
    // The ID is known once the record is made, so reserving follows newItem(). With ID 0 the ||
    // stops first and nothing is reserved.
    if (id == 0 || !write.reserve({id})) return refusedCard(TCardStatus::NotCreated);
    (void)db.setItemFieldW(id, "n", name);
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed);
    // The text cache and the history line come after the commit, so a failed save leaves neither
    // of them for a category that was not stored.
    db.updateTextCacheEntry(id);
    logHistoryNew(rcCategory, id, name.toUtf8(), QByteArray());
    return {TCardStatus::Ok, id, {}, {}};
}

} // namespace clavora
