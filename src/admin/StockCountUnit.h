#pragma once
// Stock-taking of keys through a spreadsheet in two steps: a counting template (one row per
// key: key system, name, current stock, an empty column for the counted number), and the
// filled sheet read back, checked row by row and booked: each key's stock set to the counted
// number, its total shifted by the same difference, and a stock-taking line in the journal.
//
// The booking runs under the tool frame (domain/ToolFrameUnit.h): rights, confirmation, file
// lock, whole database reserved, reload, one bracket, one save, the journal written after it.
#include "domain/ToolFrameUnit.h"
#include "handover/StockTakingUnit.h"
#include "output/ExcelUnit.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace clavora {

class TMiniDB;

// One counted row of a sheet.
struct TInvLine {
    int64_t KeyID = 0;
    int64_t KeySystemID = 0; // 0: the row names no key system
    int32_t Counted = 0;     // not negative
    int32_t RowNo = 0;       // 1-based; the header is row 1
};

// A refused row: its number and what is wrong with it.
struct TInvRowError {
    int32_t RowNo = 0;
    QString message;
};

// What the check of a counted sheet found.
struct TInvCheck {
    std::vector<TInvLine> lines;
    std::vector<TInvRowError> errors;
    int32_t EmptyRows = 0;
    int32_t RowsWithoutCount = 0;
    int32_t AcceptedLines() const { return static_cast<int32_t>(lines.size()); }
    // Every row acceptable and at least one line accepted.
    bool ok() const { return errors.empty() && !lines.empty(); }
    // The error text to show when not ok: the refused row with its number (the check stops at
    // the first), or the "no acceptable line" phrase.
    QString errorText() const;
};

namespace StockCountUnit {
// The canonical count of a text: a 32-bit decimal number not below 0 whose decimal form is the
// text itself ("05", "+5", "5.0" and " 5" are refused); -1 otherwise.
int32_t canonicalCount(const QString& text);
} // namespace StockCountUnit

// The counting template: header row, then every active key (not key bunches) in ascending id
// order with its key system's name, display name and stock "cnt" as stored; column D empty.
TSheetTexts buildInventoryTemplate(TMiniDB& db, const QDate& today);

// Checks the rows of a counted sheet (row 1 skipped; columns A, B and D read) against the
// database. The first faulty row ends the check with its error.
TInvCheck checkInventorySheet(TMiniDB& db, const TSheetTexts& sheet);
// The counted sheet as the check reads it.
TSheetReadResult readInventorySheet(const QString& fileName);

// The confirmation asked before booking: the lines taken over, the rows without count, and
// "Fortsetzen?".
QString inventoryConfirmText(const TInvCheck& check);

// The totals that counts above the stock (the total less the copies out) make grow, each key
// once in the order first counted; and the question asked then (handover/StockTakingUnit.h,
// shared with the keys card's stock-taking), '' when no total grows.
std::vector<TTotalGrowth> inventoryTotalGrowth(TMiniDB& db, const std::vector<TInvLine>& lines);
QString inventoryGrowthText(TMiniDB& db, const std::vector<TInvLine>& lines);

// What a booking of counts did: count the lines whose stock changed, count2 those that were
// unchanged, failures the keys deleted meanwhile, and the keys kept in several cabinets whose
// counts no longer add up (no cabinet can be told which copies were counted).
struct TInvBookingResult : TToolResult {
    QStringList cabinetsToCheck;
};
// Books the lines in row order (a key named twice is booked twice): the stock set to the
// count, the total and the key's only cabinet's counts moved by the same difference.
// confirmText asked first when not empty.
TInvBookingResult bookInventoryLines(const std::vector<TInvLine>& lines, const QString& confirmText,
                                     const TToolHooks& hooks);
// The message that ends an import of counts: lines booked and unchanged, keys to check.
QString inventoryBookedText(const TInvBookingResult& booked);

// The two commands of the main window. Files are chosen through the seams below (empty: the
// program's file dialogs); the written template is opened through the shell's opener.
bool exportInventoryTemplate();
bool importInventoryCounts(const TToolHooks& hooks);

// The path of the last template written in this run ('' when none).
QString lastInventoryTemplateFile();

using TInvFileChooser = std::function<QString(const QString& suggested)>;
// The open dialog for the counted sheet (suggested: the last template); returns the previous.
TInvFileChooser setInventorySheetChooser(TInvFileChooser chooser);

} // namespace clavora
