// The reader of range-definition files (.pis). Properties:
// - any bytes load or are refused, and a refused file leaves no records;
// - what was loaded saves and loads back to the same records and paths.
#include "FuzzSupport.h"

#include "import/PlanRangeDefUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    const QString in = env.path(QStringLiteral("in.pis"));
    if (!writeFile(in, inputBytes(data, size))) return 0;
    TIndiDefList list;
    const TPlanDefLoadResult loaded = list.loadFromFile(in);
    if (!loaded.ok) {
        FUZZ_CHECK(list.Records.empty());
        FUZZ_CHECK(!loaded.error.isEmpty());
        return 0;
    }
    // Paths are taken up to their first TAB and trimmed, so they come back alike.
    const QString out = env.path(QStringLiteral("out.pis"));
    FUZZ_CHECK(list.saveToFile(out));
    TIndiDefList again;
    FUZZ_CHECK(again.loadFromFile(out).ok);
    FUZZ_CHECK(again.LastDefFile == list.LastDefFile);
    FUZZ_CHECK(again.LastSheetFile == list.LastSheetFile);
    FUZZ_CHECK(again.Records.size() == list.Records.size());
    for (size_t i = 0; i < list.Records.size(); ++i) {
        const TIndiDefRec& a = list.Records[i];
        const TIndiDefRec& b = again.Records[i];
        FUZZ_CHECK(a.Kind == b.Kind && a.Index == b.Index && a.DataCol == b.DataCol && a.DataRow == b.DataRow
                   && a.TitleCol == b.TitleCol && a.TitleRow == b.TitleRow);
    }
    return 0;
}
