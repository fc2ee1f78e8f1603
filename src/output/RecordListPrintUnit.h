#pragma once
// The doors' and cylinders' lists printed or exported with their own column sets: the shown
// record or the records of the list, the fields the user ticks in the print dialog (the ticks
// stay with the column set for the next print), the title from the class word and today's
// date, and the table written through the print dialog's output path (spreadsheet, Word
// document, PDF; then the after-PDF dialog).
//
// The rules are free functions without widgets; printRecordListWithDialog adds the dialog.
#include "foundation/ErrorUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

class TPrintOrder;
class TTable;
class TTableCols;

// The column set of the class's list (3 doors, 6 cylinders); nullptr for another class or
// when the field definitions cannot be loaded.
TTableCols* recordListColumns(uint8_t cls);
// The records of the option: 0 the shown one (none when nothing is shown), 1 the listed ones;
// nullopt for any other option.
std::optional<std::vector<int64_t>> recordListRecords(const TRecordListPrint& request, uint8_t option);
// The class word (singular for option 0, plural for 1), a blank and today's date in display
// form.
QString recordListTitle(uint8_t cls, uint8_t option);
// The heading put into the order's values for the document: the word for persons, "Türen"
// for doors, the plural word for lock cylinders.
QString recordListHeading(uint8_t cls);
// The table: a caption row of the visible columns, then one row per record.
std::unique_ptr<TTable> recordListTable(uint8_t cls, const std::vector<int64_t>& records, const TTableCols& columns);

// Writes the finished table through the order: whether it was written, else the error.
using TRecordListWriter = std::function<TTableOutput(TTable& table, TPrintOrder& order)>;
// The output routine: rErr unless the order's option is 0 or 1; else the order's title set,
// with visible columns the heading put in its place (recordListHeading) and the table, titled
// with the order's title, of the option's records written (a failed write shows the printing error
// message, with the writer's error on a line of its own) and rOk, whatever the write gave.
// Without a visible column nothing is written: the user is told so and the answer is
// rErr_Handled (no further message).
TStandardResult runRecordListOutput(const TRecordListPrint& request, TPrintOrder& order, const TTableCols& columns,
                                    const TRecordListWriter& write);

// The print dialog with the two choices and the column set, then the output; true when the
// output routine gave rOk. Needs the print right and a loaded database.
bool printRecordListWithDialog(const TRecordListPrint& request, QWidget* owner);

} // namespace clavora
