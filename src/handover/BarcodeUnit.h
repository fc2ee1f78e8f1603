#pragma once
// Barcodes: the text field "bc" of any record, found without regard to case. No two records
// carry the same code: the code is checked while typing and once more under the access lock
// just before it is written, so that two workstations writing the same code at once cannot
// both win.
#include "database/MiniDBUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

// The unit's text table ("BarcodeUnit"): 1 enter a code, 2 code not known, 3 code in use.
namespace BarcodeFormUnit {
QString GetText(int number);
} // namespace BarcodeFormUnit

// Codes shorter than this are not looked up.
constexpr int kMinBarcodeLength = 7;

struct TBarcodeState {
    enum Kind {
        TooShort,  // text 1
        Unknown,   // text 2
        UsedByOther, // text 3; saving refused
        Found,     // no record shown: the record that carries the code
        Own,       // the shown record carries it
    } kind = TooShort;
    int64_t record = 0; // the carrier for UsedByOther, Found and Own
};
// What the typed code means while the dialog shows `shown` (0: none).
TBarcodeState barcodeState(TMiniDB& db, int64_t shown, const QString& typed);

// Whether the logged-in user may change the record's code: the editing right of its class,
// for a key the right for one of its cabinets. True (refused; the message shown unless silent).
bool barcodeEditDenied(TMiniDB& db, int64_t record, bool silent);

enum class TBarcodeSaveResult {
    Saved,
    Taken,      // another record carries the code (text 3 shown)
    Refused,    // no right, lock or reservation refused, or no such record (shown)
    SaveFailed, // the save failed (shown by the database); nothing changed
};
// Refused without the right (barcodeEditDenied, shown). Writes the trimmed code (empty: removes
// it) into the record's "bc" under the access lock,
// after a reload, with the record reserved, in an update bracket that is committed (saved) at
// once. The code is checked against every other record under the lock. With shown (the code as
// the window showed it), a code left unchanged writes nothing: the file's code stays.
TBarcodeSaveResult saveBarcode(TMiniDB& db, int64_t record, const QString& typed,
                               const QString* shown = nullptr);

} // namespace clavora
