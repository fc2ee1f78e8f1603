/*
 * Turns a typed stock count into a stored one. The text is parsed first; the growth check then
 * works out whether the count needs a higher total, and the question built from such growths gets
 * the user's consent. The write runs that check again under the lock, since the consent rests on
 * an earlier state, and stores stock, total and journal line in one booking session. Every early
 * exit after the session has opened aborts it, so a refused count leaves nothing behind.
 */
#include "handover/StockTakingUnit.h"

#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/TransferBooking.h"

#include <algorithm>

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

// The digits are checked by hand because toInt alone would also take a leading plus sign. " -3 "
// gives -3, while "-", "+3" and "3.5" give nothing.
std::optional<int32_t> parseStockCount(const QString& text) {
    const QString t = text.trimmed();
    const QStringView digits = QStringView(t).mid(t.startsWith(u'-') ? 1 : 0);
    if (digits.isEmpty()) return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    // Digits alone can still exceed 32 bits: "2147483648" fails here and gives nothing.
    bool ok = false;
    const int32_t n = t.toInt(&ok);
    return ok ? std::optional<int32_t>(n) : std::nullopt;
}

namespace {
QString translated(const QString& german) { return TranslateText(german, kLangGerman).Text; }
constexpr size_t kMaxGrowthsNamed = 20;
} // namespace

QString totalGrowthQuestion(TMiniDB& db, const std::vector<TTotalGrowth>& grown) {
    if (grown.empty()) return {};
    // One record is spoken of in the singular.
    QString text = translated(
        grown.size() == 1
            ? QStringLiteral("Bei diesem Schl\u00FCssel wurden mehr St\u00FCck gez\u00E4hlt, als nach "
                             "Gesamtanzahl und ausgegebenen St\u00FCcken vorhanden sind; seine "
                             "Gesamtanzahl w\u00FCrde erh\u00F6ht:")
            : QStringLiteral("Bei diesen Schl\u00FCsseln wurden mehr St\u00FCck gez\u00E4hlt, als "
                             "nach Gesamtanzahl und ausgegebenen St\u00FCcken vorhanden sind; "
                             "ihre Gesamtanzahl w\u00FCrde erh\u00F6ht:"));
    // Each record gets its own line, parted by a carriage return; a growth from 10 to 11 is named
    // as 1.
    for (size_t i = 0; i < grown.size() && i < kMaxGrowthsNamed; ++i)
        text += u'\r' + translated(QStringLiteral("%1: um %2 (von %3 auf %4)"))
                            .arg(QString::fromUtf8(db.getCachedName(grown[i].id)))
                            .arg(grown[i].after - grown[i].before)
                            .arg(grown[i].before)
                            .arg(grown[i].after);
    if (grown.size() > kMaxGrowthsNamed) text += QStringLiteral("\r...");
    return text + QStringLiteral("\r\r") + translated(QStringLiteral("Gesamtanzahl erh\u00F6hen?"));
}

bool agreeToTotalGrowth(TMiniDB& db, const std::vector<TTotalGrowth>& grown) {
    return grown.empty() || AskYesNo(totalGrowthQuestion(db, grown)) == platform::mrYes;
}

// With a total of 10, 3 copies out and 8 counted, 11 are needed, so the growth runs from 10 to 11.
// With 7 counted the total fits exactly and nothing grows.
std::optional<TTotalGrowth> stockCountGrowth(TMiniDB& db, int64_t id, int32_t count) {
    // A record without a kept total has no total to grow.
    if (count < 0 || db.getItemField(id, "total").isEmpty()) return std::nullopt;
    const int32_t total = db.getItemFieldInt(id, "total");
    // Summed in 64 bits so that a huge count cannot overflow before the comparison; the result is
    // capped at INT32_MAX.
    const int64_t needed = int64_t(count) + countCopiesOutOfStock(db, id);
    if (needed <= total) return std::nullopt;
    return TTotalGrowth{id, total, static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX))};
}

TStockTakingResult writeStockCount(TMiniDB& db, int64_t id, int32_t count, const QString& remark,
                                   std::optional<int32_t> agreedTotal) {
    TStockTakingResult result;
    // A negative count leaves with the default status, NoRecord, before any right is checked or
    // lock taken.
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
    // Checked only after the session's reload, so a record deactivated elsewhere meanwhile is
    // caught; the status stays NoRecord.
    const int cls = db.getItemClass(id);
    if (!db.isItemActive(id) || (cls != rcKey && cls != rcKeyBunch)) {
        session.abort();
        return result;
    }
    // The question was asked on the state before the lock: another workstation may have booked
    // since. Never more copies than the user agreed to.
    const std::optional<TTotalGrowth> growth = stockCountGrowth(db, id, count);
    // The agreed total is a ceiling, not the value written: with 12 agreed and 11 needed the total
    // becomes 11, with 13 needed nothing is stored.
    if (growth && (!agreedTotal || growth->after > *agreedTotal)) {
        session.abort();
        result.status = TStockTakingStatus::NotAgreed;
        return result;
    }
    // Must be read before the new count overwrites it: the cabinet is moved by the difference, so
    // 5 before and 8 counted gives 3.
    const int32_t before = db.getItemFieldInt(id, "cnt");
    if (!db.setItemFieldInt(id, "cnt", count) || (growth && !db.setItemFieldInt(id, "total", growth->after))) {
        session.abort();
        result.status = TStockTakingStatus::SaveFailed;
        return result;
    }
    // The key's only cabinet holds what was counted; with several no cabinet can be told.
    (void)followCountInCabinet(id, count - before, growth ? growth->after - growth->before : 0);
    // Read back after both writes, so the journal and the caller get the same new values.
    const QByteArray stock = db.getItemField(id, "cnt") + " / " + db.getItemField(id, "total");
    logHistoryInv(static_cast<uint8_t>(cls), id, db.getCachedName(id), stock, remark.trimmed().toUtf8());
    // The journal line has to be logged before this call, which writes it only once the save has
    // succeeded.
    if (!session.finish()) {
        result.status = TStockTakingStatus::SaveFailed;
        return result;
    }
    result.status = TStockTakingStatus::Saved;
    result.stockText = QString::fromUtf8(stock);
    return result;
}

} // namespace clavora
