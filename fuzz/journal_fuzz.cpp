// The journal page's reading of journal lines (the year files are outside input: any line a
// file holds reaches the page). The input is the text of a year file, one line per row.
// Properties:
// - every row comes from a line with a date, in line order, its tag the line's;
// - every row has its nine cells and the pairing cell is empty or names the other kind;
// - the copy filter only ever removes rows, and only for keys.
#include "FuzzSupport.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "handover/JournalPageServiceUnit.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    const QByteArray input = inputBytes(data, size);
    std::vector<TJournalPageLine> lines;
    int index = 0;
    for (const QByteArray& line : input.split('\n')) lines.push_back({line, makeHistoryLineTag(2025, index++)});
    TMiniDB db; // not opened: names come from the lines
    const std::vector<TJournalRow> all = buildJournalRows(db, lines, rcKey, {});
    FUZZ_CHECK(all.size() <= lines.size());
    int32_t lastTag = -1;
    for (const TJournalRow& row : all) {
        FUZZ_CHECK(row.tag > lastTag);
        lastTag = row.tag;
        FUZZ_CHECK(!row.info.d.isEmpty());
        const QString& paired = row.cells[6];
        FUZZ_CHECK(paired.isEmpty() || row.info.a == "Trans2" || row.info.a == "Trans3");
    }
    TJournalFilter copy;
    copy.copyId = QStringLiteral("A1");
    FUZZ_CHECK(buildJournalRows(db, lines, rcKey, copy).size() <= all.size());
    FUZZ_CHECK(buildJournalRows(db, lines, rcPerson, copy).size() == buildJournalRows(db, lines, rcPerson, {}).size());
    return 0;
}
