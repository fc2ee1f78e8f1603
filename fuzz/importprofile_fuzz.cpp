// Mapping profiles of the table import (".ipo"). Properties:
// - any bytes read as a profile without a crash;
// - a profile marked damaged holds nothing; any other names only field numbers a field can
//   have, no more of them than a sheet has columns;
// - a profile written from what was read reads back to the same profile, and writing that
//   again gives the same bytes.
#include "FuzzSupport.h"

#include "import/ImportProfileUnit.h"
#include "output/ExcelUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

bool sameProfile(const TImportProfile& a, const TImportProfile& b) {
    return a.dataFileName == b.dataFileName && a.containsColumnHeader == b.containsColumnHeader &&
           a.dateFormat == b.dateFormat && a.primaryContentClass == b.primaryContentClass &&
           a.removeUnlistedPersons == b.removeUnlistedPersons && a.keySystemId == b.keySystemId &&
           a.buildingId == b.buildingId && a.fields == b.fields;
}

// Values a written line can carry unchanged: one line, no leading or trailing part that the
// reader would take differently.
bool writable(const TImportProfile& p) {
    for (const QString& s : {p.dataFileName, p.dateFormat})
        if (s.contains(u'\r') || s.contains(u'\n') || s.startsWith(QChar(0xFEFF)) || !s.isValidUtf16()) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const TImportProfile p = parseImportProfile(inputBytes(data, size));
    FUZZ_CHECK(!p.damaged || (p.fields.empty() && !p.hasFields && p.badFields.isEmpty()));
    FUZZ_CHECK(p.fields.size() <= static_cast<size_t>(kMaxSheetCols));
    for (const int64_t id : p.fields) FUZZ_CHECK(id >= 0 && id <= kProfileFieldMax);
    if (!writable(p)) return 0;
    const QByteArray written = writeImportProfile(p);
    const TImportProfile back = parseImportProfile(written);
    TImportProfile expected = p;
    // Only persons keep the option.
    if (expected.primaryContentClass != 5) expected.removeUnlistedPersons = false;
    FUZZ_CHECK(sameProfile(back, expected));
    FUZZ_CHECK(writeImportProfile(back) == written);
    return 0;
}
