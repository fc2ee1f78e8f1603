// Counted stock-taking sheets (CSV, or .xlsx when the input is a zip) checked against a small
// database. Properties:
// - every data row is counted once: empty, without count, accepted or refused;
// - an accepted line names an active key and its row, and its count is not negative and is
//   the row's count text exactly;
// - refused rows come in row order, each once;
// - the check changes nothing in the database.
#include "FuzzSupport.h"

#include "admin/StockCountUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "output/ExcelUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

// The database every input is checked against: keys with equal names in two key systems and
// one without key system.
void prepareDatabase() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    Environment& env = environment(true);
    TMiniDB& db = mainDB();
    if (!db.openDB(env.folder, QStringLiteral("Data"), "Clavora")) propertyFailed("database", __FILE__, __LINE__);
    shellGlobals().keySystemNames[1] = QStringLiteral("Haus A");
    shellGlobals().keySystemNames[2] = QStringLiteral("Haus B");
    for (const auto& [name, ks] : {std::pair{"Tor", "1"}, std::pair{"Tor", "2"}, std::pair{"Tor", ""},
                                   std::pair{"Keller 1", "1"}}) {
        const int64_t id = db.newItem(rcKey);
        db.setItemField(id, "n", name);
        if (*ks) db.setItemField(id, "ks", ks);
        db.setItemField(id, "cnt", "3");
    }
    db.releaseCurrentItem();
    (void)db.saveDB();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    prepareDatabase();
    const QByteArray input = inputBytes(data, size);
    const TSheetReadResult read = input.startsWith("PK") ? readXlsxBytes(input) : readCsvBytes(input);
    if (!read.ok) return 0;
    TMiniDB& db = mainDB();
    const TInvCheck check = checkInventorySheet(db, read.sheet);

    const int32_t dataRows = std::max(0, read.sheet.lastRow());
    // The first faulty row ends the check: every row up to it is counted once, none after it.
    FUZZ_CHECK(check.errors.size() <= 1);
    const int32_t rowsChecked = check.errors.empty() ? dataRows : check.errors.front().RowNo - 1;
    FUZZ_CHECK(check.EmptyRows + check.RowsWithoutCount + check.AcceptedLines() +
                   static_cast<int32_t>(check.errors.size()) ==
               rowsChecked);
    for (const TInvLine& line : check.lines) {
        FUZZ_CHECK(line.RowNo >= 2 && line.RowNo <= dataRows + 1);
        FUZZ_CHECK(db.isItemActive(line.KeyID) && db.getItemClass(line.KeyID) == rcKey);
        FUZZ_CHECK(line.Counted >= 0);
        FUZZ_CHECK(QString::number(line.Counted) == read.sheet.text(3, line.RowNo - 1).trimmed());
        FUZZ_CHECK(db.getItemKeySystem(line.KeyID) == line.KeySystemID);
    }
    int32_t lastRow = 1;
    for (const TInvRowError& e : check.errors) {
        FUZZ_CHECK(e.RowNo > lastRow && e.RowNo <= dataRows + 1);
        lastRow = e.RowNo;
    }
    FUZZ_CHECK(check.ok() == (check.errors.empty() && check.AcceptedLines() > 0));
    FUZZ_CHECK(!db.isModified());
    return 0;
}
