// The reader of range-definition files (.pis). Properties:
// - any bytes load or are refused, and a refused file leaves no records;
// - what was loaded saves and loads back to the same records and paths;
// - the same bytes read as a TAB-separated sheet, with the loaded definitions (any
//   coordinates), are recognised without harm, and every field found lies in the grid or
//   came from a definition;
// - the import window's recognition only ever cuts rows off the grid, a grid tilted twice at
//   one cell gives its cells back, and splitting cell enumerations keeps every other row,
//   stays within the sheet's row limit or is refused whole, and leaves a mark for every cell.
#include "FuzzSupport.h"

#include "foundation/LngUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "import/PlanRangeDefUnit.h"
#include "import/PlanRecognitionUnit.h"

#include <algorithm>

namespace {

void recognizeAsSheet(const QByteArray& bytes, const clavora::TIndiDefList& manual) {
    using namespace clavora;
    static TPlanVocabulary words;
    if (!words.isLoaded()) {
        words.loadText(QStringLiteral("// a;ID=1;\r\nDE=Pos|Nr\r\n\r\n// b;ID=3;\r\nDE=T\u00fcr|Raum\r\n\r\n"
                                      "// c;ID=19;\r\nDE=GS|Gruppenschl\u00fcssel\r\n\r\n// d;ID=22;\r\nDE=Gruppe\r\n"));
        words.setLanguage(kLangGerman);
    }
    std::vector<QStringList> rows;
    for (const QByteArray& line : bytes.split('\n')) {
        if (rows.size() >= 200) break;
        QStringList cells = QString::fromLatin1(line).split(u'\t');
        if (cells.size() > 60) cells = cells.mid(0, 60);
        rows.push_back(cells);
    }
    const TPlanGrid grid = TPlanGrid::fromSheet(rows);
    {
        TPlanImportSession session;
        session.grid = grid;
        (void)session.recognize(words, manual);
        FUZZ_CHECK(session.grid.rowCount() <= grid.rowCount());
        FUZZ_CHECK(session.importReady == session.plan.Recognized);
        const TPlanSplitResult once = tiltPlanGrid(grid, 2, 3);
        const TPlanSplitResult twice = once.refusal.isEmpty() ? tiltPlanGrid(once.grid, 2, 3) : once;
        if (twice.refusal.isEmpty()) {
            const TPlanGrid& back = twice.grid;
            for (int32_t r = 1; r < grid.rowCount(); ++r)
                for (int32_t c = 1; c < grid.colCount(); ++c)
                    if (2 + (r - 3) >= 1 && 3 + (c - 2) >= 1) FUZZ_CHECK(back.cell(c, r) == grid.cell(c, r));
        } else {
            // A refused tilt leaves the grid as it was.
            FUZZ_CHECK(twice.grid.rowCount() == (once.refusal.isEmpty() ? once.grid : grid).rowCount());
        }
        const TPlanSplitResult split = splitPlanEnumerations(grid, 2);
        if (split.refusal.isEmpty()) {
            FUZZ_CHECK(split.grid.rowCount() >= grid.rowCount());
            FUZZ_CHECK(split.grid.rowCount() - 1 <= std::max(kMaxPlanSplitRows, grid.rowCount() - 1));
        } else {
            FUZZ_CHECK(split.grid.rowCount() == grid.rowCount() && split.grid.colCount() == grid.colCount());
        }
        // The marks the import reads cover every cell of the grid, split or not.
        if (session.splitEnumerations(2).isEmpty()) {
            FUZZ_CHECK(session.plan.Marks.size() == static_cast<size_t>(session.grid.colCount()));
            for (const QByteArray& column : session.plan.Marks) FUZZ_CHECK(column.size() == session.grid.rowCount());
        }
    }
    const TPlanRecognition p = recognizePlan(grid, words, manual);
    if (!p.Recognized) return;
    for (int32_t i = 0; i < kPlanColumnFieldCount; ++i) {
        const int32_t c = p.FieldColumns[static_cast<size_t>(i)];
        FUZZ_CHECK(c == -1 || (c > 0 && c < grid.colCount()) || c == manual.dataColumnOf(kPlanColumnField, i)
                   || c == p.FieldColumns[pcfClosing] || c == p.FieldColumns[pcfDoor] || c == p.FieldColumns[pcfCylinder]
                   || c == p.FieldColumns[pcfSingleKey]);
    }
    if (p.Matrix.isValid()) FUZZ_CHECK(p.Matrix.Left < p.Matrix.Right && p.Matrix.Right < grid.colCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    const QString in = env.path(QStringLiteral("in.pis"));
    if (!writeFile(in, inputBytes(data, size))) return 0;
    TIndiDefList list;
    const TPlanDefLoadResult loaded = list.loadFromFile(in);
    recognizeAsSheet(inputBytes(data, size), list);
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
