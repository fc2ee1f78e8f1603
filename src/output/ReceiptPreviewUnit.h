#pragma once
// The print order the template editor previews with when it is opened for a kind of receipt
// (the menu's print templates): sample values of the records the user has in view, and the
// routine that prints that kind of receipt.
#include <cstdint>

namespace clavora {

class TPrintOrder;

// The sample records: the record shown on the page of the kind's class, else the first active
// one of the class; the person shown on the persons page when that person holds keys, else the
// first active person with keys. 0 when there is none.
int64_t previewItemOfClass(int recordClass);
int64_t previewPersonWithKeys();

// Fills the order of a receipt kind (record kind, transaction type) with the sample values and
// sets its output routine: the handover protocol for the two overviews, the single receipt for
// the others. A preview draws no document number.
void preparePreviewOrder(TPrintOrder& order, uint8_t recordKind, int32_t transType);

} // namespace clavora
