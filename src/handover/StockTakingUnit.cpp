#include "handover/StockTakingUnit.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "handover/TransferBooking.h"

namespace clavora {

namespace IventurFormUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "IventurForm",
                         {
                             {1, u"Bitte geben Sie die gez\u00E4hlte Menge als ganze Zahl ab 0 ein."},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace IventurFormUnit

std::optional<int32_t> parseStockCount(const QString& text) {
    const QString t = text.trimmed();
    const QStringView digits = QStringView(t).mid(t.startsWith(u'-') ? 1 : 0);
    if (digits.isEmpty()) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int32_t n = t.toInt(&ok);
    return ok ? std::optional<int32_t>(n) : std::nullopt;
}

TStockTakingResult writeStockCount(TMiniDB& db, int64_t id, int32_t count, const QString& remark) {
    TStockTakingResult result;
    if (count < 0) return result;
    if (userAuth().isDeniedFor(UserCanEditKeys, id, false)) {
        result.status = TStockTakingStatus::Denied;
        return result;
    }
    // Lock, reload and bracket; the journal line waits for the save.
    TBookingSession session(db, {});
    if (!session) {
        result.status = TStockTakingStatus::Refused;
        return result;
    }
    const int cls = db.getItemClass(id);
    if (!db.isItemActive(id) || (cls != rcKey && cls != rcKeyBunch)) {
        session.abort();
        return result;
    }
    const int32_t before = db.getItemFieldInt(id, "cnt");
    if (!db.setItemFieldInt(id, "cnt", count)) {
        session.abort();
        result.status = TStockTakingStatus::SaveFailed;
        return result;
    }
    // The key's only cabinet holds what was counted; with several no cabinet can be told.
    (void)followCountInCabinet(id, count - before, 0);
    const QByteArray stock = db.getItemField(id, "cnt") + " / " + db.getItemField(id, "total");
    logHistoryInv(static_cast<uint8_t>(cls), id, db.getCachedName(id), stock, remark.trimmed().toUtf8());
    if (!session.finish()) {
        result.status = TStockTakingStatus::SaveFailed;
        return result;
    }
    result.status = TStockTakingStatus::Saved;
    result.stockText = QString::fromUtf8(stock);
    return result;
}

} // namespace clavora
