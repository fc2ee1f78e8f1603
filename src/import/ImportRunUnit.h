#pragma once
// The table import run: the column mapping of the import window (without widgets), the check
// run and the import run over the loaded table, the handover rows, and the unit's text table.
//
// A run takes the database's access lock and the whole-database reservation, reloads, works
// inside one update bracket and saves once when the bracket closes. A check run goes through
// the same rows and then throws every change away, so that the file stays as it was byte for
// byte. A check run goes on past a faulty row and names every one at the end; an import run
// stops at the first row that fails, and the rows before it stay written and are saved. A row
// (each handover of a row with repeat groups) is one savepoint of the run's bracket: one that
// fails leaves nothing of it, neither records nor bookings nor journal lines nor key-system
// names. Both runs go through the same checks of a row and book its handovers the same way (a
// check throws them away at its end), so that the check refuses whatever the import would. A
// row that names no record, and a handover row that books nothing (no date, no person), is left
// out by both runs, which go on and name it at the end. A cancel between rows ends the run as
// a failing row does.
#include "database/TypesUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "import/ImportMatchUnit.h"
#include "output/ExcelUnit.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace clavora {

class TToolProgress;
struct TField;

namespace ImportUnit {
// The text table "ImportUnit"; '' for a number without text.
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace ImportUnit

// The column list's object of the repeat marker.
inline constexpr int32_t kRepeatMarkerId = 2147483647;
// The table contents besides the record classes.
inline constexpr int kContentRenaming = 65;
inline constexpr int kContentLockingFunctions = 68;

// One entry of the column list: a field definition, the repeat marker, or neither
// ("(ignorieren)").
struct TImportColumn {
    const TField* field = nullptr;
    bool repeatMarker = false;
    // The ID stored in a profile: the definition's ID, 0 or the marker's value.
    int64_t profileId() const;
};

struct TImportOptions {
    bool canCreateKeys = true;
    bool canCreatePersons = true;
    bool canCreateDoors = true;
    bool canCreateCyls = true;
    bool canCreateHouses = true;
    bool canCreateKS = false;
    bool removeUnlisted = false;
    bool fictitiousDate = false;
    bool overwriteDoors = false;
};

// What the import window holds: the loaded table, its content, the column list and the
// choices.
struct TImportSetup {
    QString fileName;
    // The file's lines, packed as the sheet was read; line i is grid row i + 1.
    TSheetRows lines;
    bool headlines = true;
    int contentClass = 0;
    int recordType = 0; // renaming only
    std::vector<TImportColumn> columns;
    int64_t keySystem = 0; // 0: "laut Tabelle"
    int64_t building = 0;  // 0: "laut Tabelle"
    QString dateFormat;    // '' : the program's
    TImportOptions options;

    int32_t columnCount() const;
    QString cell(int32_t col, int32_t gridRow) const;
    // The first grid row with data (1, or 2 below a heading line) and the last one.
    int32_t firstDataRow() const { return headlines ? 2 : 1; }
    int32_t lastRow() const { return static_cast<int32_t>(lines.size()); }
    // The column list's entry that fills each table column (the repeat group repeats); -1 for
    // a column without entry.
    std::vector<int32_t> columnEntries() const;
    // Whether a field definition with that ID is mapped.
    bool isFieldMapped(int id) const;
};

// The columns of the ids (";"-separated): the marker, a known definition, else "(ignorieren)".
std::vector<TImportColumn> columnsFromIds(const QString& ids);

struct TImportRowFailure {
    int32_t row = 0; // grid row = line number in the file
    QString text;
};

enum class TImportStatus { Done, Failed, Blocked, Cancelled, SaveFailed, Denied, NotReady };

struct TImportRunResult {
    TImportStatus status = TImportStatus::NotReady;
    bool ok() const { return status == TImportStatus::Done; }
    int32_t rowsWritten = 0; // rows processed to the end (an import run: written and saved)
    std::vector<TImportRowFailure> failures;
    // Rows that name no record: nothing is made of them, the run goes on.
    std::vector<TImportRowFailure> leftRows;
    // Rows the run refuses and goes past: a users import's rows whose user or template does
    // not exist (users are made on the users card only). Nothing of them is written.
    std::vector<TImportRowFailure> refusedRows;
    // Handover rows that book nothing (no date, no person), with the reason: both runs go past
    // them and name them; they are not counted as imported.
    std::vector<TImportRowFailure> unbookedRows;
    int32_t rowsWithoutPerson = 0;
    int32_t rowsWithoutDate = 0;
    QString deferredError;
    // The row an import run stopped at (a failing row, or the next row at a cancel); 0 when it
    // went to the end.
    int32_t stoppedAt = 0;
    // The handovers of that row's earlier repetitions were booked before it stopped.
    bool stoppedRowPartly = false;
    // A check of handovers: the keys (names) the import would make.
    QStringList newKeys;
    // A users import that was saved: the users its rows named that have no password.
    QStringList usersWithoutPassword;
    // A users import that was saved: how many users its rows updated.
    int32_t usersUpdated = 0;
    // Cells the run used, per grid row (index = grid row) and column.
    std::vector<std::vector<uint8_t>> used;
};

// The import run's view of the window: progress and cancel, the current row shown.
struct TImportRunHooks {
    TToolProgress* progress = nullptr;
    std::function<void(int32_t gridRow)> showRow;
    std::function<void()> refreshAllPages;
    // The wait panel hidden (true) while a message box of the run is shown, and shown again.
    std::function<void(bool hidden)> hidePanel;
};

// How many faulty or left rows a message names; it counts the rest.
inline constexpr int32_t kImportRowsNamed = 20;
// The lines of the rows, at most kImportRowsNamed with their texts, then the number of the
// others.
QString importRowsReport(const std::vector<TImportRowFailure>& rows, bool withTexts);
// The names, at most kImportRowsNamed of them, then the number of the others.
QString newKeysReport(const QStringList& names);
// The grid rows a run named as not taken (faulty, refused, naming no record, booking nothing),
// ascending, each once.
std::vector<int32_t> rowsNotTaken(const TImportRunResult& r);
// What a users import run that was saved tells at its end: how many users it updated, the
// users among them without a password, the rows it refused.
QString usersImportReport(const TImportRunResult& r);
// What an import run that stopped tells: the failing row with its error, where it stopped and
// how many rows before were imported and saved; '' for a run that went to its end and for a
// cancel that wrote nothing.
QString importStopReport(const TImportRunResult& r);

// Whether the user lacks a right the run of the setup's content asks, refused as the run
// refuses it: a right limited to the user's key cabinets refuses every content but the
// bookings' own rights, since the run may write records of every cabinet. The refusal is shown
// unless quiet. Asked by the window as well, as soon as the content is known, so that nobody
// prepares a table for a run his rights refuse.
[[nodiscard]] bool isImportDenied(const TImportSetup& setup, bool quiet);

// Whether the logged-in user may write records of the class wherever they are kept, asked
// quietly: a right limited to his key cabinets does not do, since an import may find records
// of every cabinet. A row may speak of records besides its content (a door's building, a key's
// cabinet, a handover's person); of a class he may not write, a run finds and links existing
// records but neither creates nor changes one, and refuses the row that would.
[[nodiscard]] bool importMayWriteClass(int cls);
// The caption of the right that guards writing records of the class, in the program's language
// (as the rights dialog names it).
QString importRightCaption(int cls);
// Whether the file exists and holds 0 bytes, and what an import says of it.
bool isEmptyImportFile(const QString& fileName);
QString emptyImportFileText(const QString& fileName);
// The caption of a right as the rights dialog shows it, in the program's language.
QString rightCaption(TUserAuthIndex right);
// The window's options that let the import create records, with the class each creates.
struct TImportCreateOption {
    const char* action;
    int cls;
};
const std::array<TImportCreateOption, 7>& importCreateOptions();
// The hint of an option whose class needs a right ("Only with the right ...").
QString importCreateOptionHint(int cls);

// The check run (checkOnly) or the import run. quiet: no message boxes during the rows.
// A users import whose templates would leave no active user with the right to edit users for
// all is refused whole (Denied; its check fails): nothing of it is saved, and the rows that
// took the right from a holder are named faulty. A users import makes no user: a row whose
// user or template does not exist is refused, named at the end, and the run goes on.
TImportRunResult runImport(const TImportSetup& setup, bool checkOnly, bool quiet, const TImportRunHooks& hooks = {});

// What an import that was saved tells at its end: how many rows it took, and the rows it
// passed over because they book nothing, with the reason.
QString importDoneReport(const TImportRunResult& r);
// The exit status of the unattended import: 0 every row taken, 1 failed or stopped (or not
// run), 2 done with rows it named as not taken.
int autoImportExitStatus(bool ran, const TImportRunResult& r);

// ---------------------------------------------------------------------------------------------
// Handover rows

// Why a handover row books nothing.
enum class THandoverSkip { None, NoPerson, NoDate, NothingToBook };

struct THandoverRowContext {
    bool checkOnly = false;
    bool fictitiousDate = false;
    // The column list maps the return date.
    bool returnDateMapped = false;
    int32_t* rowsWithoutPerson = nullptr;
    int32_t* rowsWithoutDate = nullptr;
    // The keys and bunches this import made: each holds at least the pieces it hands out.
    const QSet<int64_t>* madeItems = nullptr;
    // Set to why the row books nothing (None when it books).
    THandoverSkip* skip = nullptr;
    // The row's records were found or made: a record that was not found does not exist. Before
    // that, a record the row names stands for the one the import would make.
    bool recordsMade = false;
    // A check: the pieces earlier rows handed to records the import would make (they are not
    // made by a check), by key and holder, so that a later return from them is judged as the
    // import judges it.
    QHash<QString, int32_t>* pendingHoldings = nullptr;
};

// A date among other text: the run of digits, ".", "-" and "/" from the first digit; 0 when it
// holds no date or a day its month does not have.
int32_t parseHandoverDate(const QString& text);
// The time of day a handover date text gives after its date ("12.03.2019 14:30",
// "2019-03-12T14:30:05"): "hh:mm" or "hh:mm:ss"; '' when it gives none.
QString handoverTimeOfDay(const QString& text);
// What a row's handover values say: the pieces, the dates and the kind of movement (0 none, 1
// issue, 2 return, 3 defect, 4 lost), or the error that refuses them.
struct THandoverValues {
    QString error;
    int32_t count = 1;
    PackedDate issue = 0, back = 0, deadline = 0;
    // The time of day of the issue and of the return ('' when the table gives none).
    QString issueTime, backTime;
    int kind = 0;
    // Neither an issue nor a return date: nothing is booked.
    bool withoutDate = false;
    // The movements the row books, in their order.
    std::vector<TransferModeType> modes() const;
};
THandoverValues readHandoverValues(const QHash<QString, QString>& values, const THandoverRowContext& context);
// What a row's handover values come to before anything is booked: the error that refuses the
// row, or why it books nothing, or the values and the relation of its records (2 key with a
// person, 3 bunch with a person, 4 key in a bunch). Writes nothing and counts nothing.
struct THandoverRowPlan {
    QString error;
    THandoverSkip skip = THandoverSkip::None;
    // Neither a person nor a bunch named (counted by a check as a row without person).
    bool noPerson = false;
    int relation = 0;
    THandoverValues read;
};
THandoverRowPlan planHandoverRow(const QHash<QString, QString>& values, const TSeekItemsArray& recs,
                                 const THandoverRowContext& context);
// Checks the row's handover values and books them as the transfer page does (a check books
// those of records that exist inside its bracket, which it throws away, and judges the others
// by what earlier rows handed out); the error text, '' when the row is in order or has nothing
// to book. An order the booking would refuse is refused with its reason, nothing shown; what
// orders of the row booked before stays in the caller's bracket (its savepoint throws it away).
QString importHandoverRow(const QHash<QString, QString>& values, const TSeekItemsArray& recs,
                          const THandoverRowContext& context);

} // namespace clavora
