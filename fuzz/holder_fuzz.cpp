// Holder lines of a key's field "own". Properties:
// - the text a list writes (toText) reads back into a list that writes the same text, with
//   the same fields in every entry and the same unreadable lines kept;
// - a list filtered by a holder without lost and damaged lines holds only such entries.
#include "FuzzSupport.h"

#include "database/HolderUnit.h"
#include "foundation/BasicsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

QStringList fieldsOf(const TOwnerInfo& e) {
    return {e.Key,      QString::number(e.OwnerType), QString::number(e.HolderID), QString::number(e.CabinetID),
            e.Quantity, e.Date,       e.Time,         e.Deadline,   e.Remark,     e.DocNumber,
            e.CopyID,   e.ProtocolID, e.GUID,         e.DocDate,    e.DocGUID};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    environment();
    resetGlobalStatusList();
    resetReportedHolderLines();
    const QString text = QString::fromUtf8(inputBytes(data, size));

    TOwnersInfoList first;
    FUZZ_CHECK(loadOwnersFromText(&first, text, 1, 0, true));
    FUZZ_CHECK(!first.isPartial());
    const QString written = first.toText();

    TOwnersInfoList second;
    FUZZ_CHECK(loadOwnersFromText(&second, written, 1, 0, true));
    FUZZ_CHECK(second.toText() == written);
    FUZZ_CHECK(second.Count() == first.Count());
    FUZZ_CHECK(second.unreadableLines() == first.unreadableLines());
    for (int i = 0; i < first.Count(); ++i) {
        const TOwnerInfo* a = first.item(i);
        const TOwnerInfo* b = second.item(i);
        FUZZ_CHECK(a && b && fieldsOf(*a) == fieldsOf(*b));
        FUZZ_CHECK(!b->GUID.isEmpty());
    }

    if (first.Count() > 0) {
        const int64_t holder = first.item(0)->HolderID;
        TOwnersInfoList filtered;
        FUZZ_CHECK(loadOwnersFromText(&filtered, written, 1, holder, false));
        for (int i = 0; i < filtered.Count(); ++i) {
            const TOwnerInfo* e = filtered.item(i);
            FUZZ_CHECK(holder == 0 || e->HolderID == holder);
            FUZZ_CHECK(e->OwnerType != owLost && e->OwnerType != owDamaged);
        }
    }
    return 0;
}
