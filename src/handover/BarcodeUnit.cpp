/*
 * Decides what a typed barcode means for the record on show and writes it to that record. Lookup
 * and save share the same trimming and the same carrier search, so both judge a code alike. The
 * answer given while typing is only provisional: the save searches again after its write bracket
 * has opened.
 */
#include "handover/BarcodeUnit.h"

#include "cards/CardWriteUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

namespace clavora {

namespace BarcodeFormUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "BarcodeUnit",
                         {
                             {1, u"Geben Sie einen Barcode ein."},
                             {2, u"Dieser Code ist noch nicht bekannt."},
                             {3, u"Dieser Code wird bereits verwendet."},
                         });
}
} // namespace

QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace BarcodeFormUnit

namespace {

int64_t carrierOf(TMiniDB& db, const QString& code) {
    return db.findItemByField(0, "bc", code.toUtf8(), false);
}

} // namespace

TBarcodeState barcodeState(TMiniDB& db, int64_t shown, const QString& typed) {
    const QString code = typed.trimmed();
    // Counted after trimming: six characters with a blank on each side are still too short.
    if (code.size() < kMinBarcodeLength) return {TBarcodeState::TooShort, 0};
    const int64_t carrier = carrierOf(db, code);
    if (carrier == 0) return {TBarcodeState::Unknown, 0};
    // With no record shown there is no own code to compare, so a carrier is a find and not a
    // conflict.
    if (shown == 0) return {TBarcodeState::Found, carrier};
    return {carrier == shown ? TBarcodeState::Own : TBarcodeState::UsedByOther, carrier};
}

bool barcodeEditDenied(TMiniDB& db, int64_t record, bool silent) {
    if (record <= 0) return true;
    return userAuth().isDeniedFor(editRightOfClass(db.getItemClass(record)), record, silent);
}

TBarcodeSaveResult saveBarcode(TMiniDB& db, int64_t record, const QString& typed, const QString* shown) {
    if (barcodeEditDenied(db, record, false)) return TBarcodeSaveResult::Refused;
    const QString code = typed.trimmed();
    // Left as shown: whatever the file holds now stays (another workstation may have set it).
    if (shown && code == shown->trimmed()) return TBarcodeSaveResult::Saved;
    TCardWrite write(db);
    if (!write || !write.reserve({record})) return TBarcodeSaveResult::Refused;
    if (record == 0 || db.getItemClass(record) == 0) return TBarcodeSaveResult::Refused;
    // Checked again here: the reload above brought in what other workstations wrote.
    if (!code.isEmpty()) {
        const int64_t carrier = carrierOf(db, code);
        // The record's own code is no conflict, so changing only its letter case gets through. An
        // empty code skips the search, as it removes the barcode.
        if (carrier != 0 && carrier != record) {
            MsgError(BarcodeFormUnit::GetText(3));
            return TBarcodeSaveResult::Taken;
        }
    }
    // Unlike the search, this comparison heeds case: "abcdefg" retyped as "ABCDEFG" is written.
    if (db.getItemFieldW(record, "bc") == code) return TBarcodeSaveResult::Saved; // nothing to write
    if (!db.setItemField(record, "bc", code.toUtf8())) return TBarcodeSaveResult::SaveFailed;
    return write.commit() ? TBarcodeSaveResult::Saved : TBarcodeSaveResult::SaveFailed;
}

} // namespace clavora
