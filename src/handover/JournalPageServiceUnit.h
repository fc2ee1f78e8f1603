#pragma once
// The journal page's logic without widgets: which journal lines it shows for a record (or for
// the whole journal), in which words, paired issue with return, and how a selection of rows is
// deleted.
//
// Rows: one per collected line that has a date "d", oldest first, nine cells (date, action with
// count, object, copy identifier, holder, stock, the paired issue or return, user, remark or
// the old name). A row's tag addresses its line in the year files (HistoryUnit.h).
//
// Pairing: an issue ("Trans2") shows "Rück." and the date of the first later collected line
// that names the object and the holder, is a return ("a=Trans3") and has the same copy
// identifier "emb" (empty equals empty); a return shows "Ausg." and the date of the nearest
// earlier issue found the same way. A holder without a reference never pairs. Lines that
// carry the holding's line GUID (the "lig", the later movement's "prelig") pair by it
// alone: the first movement that ends that holding pairs when it is a return, and a loss or
// defect in between ends the pairing; lines without it pair as above.
//
// Deleting: the rows of every year in the selection are deleted from their year's file; the
// answer names the years whose lines could not all be deleted, so that no year is left out
// silently.
#include "database/HistoryUnit.h"
#include "platform/FileStamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace clavora {

class TMiniDB;
class TTimebackLog;

// The page's text table ("FrameHistory").
namespace FrameHistoryUnit {
QString GetText(int number);
} // namespace FrameHistoryUnit

// The check boxes of the page and the copy identifier filter (only for keys).
struct TJournalFilter {
    bool handover = true; // "Ausgabe/Rücknahme ": issue, return, loss, find
    bool created = true;  // "Neu "
    bool renamed = true;  // "Umbenannt "
    bool deleted = true;  // "Löschung "
    bool quantity = true; // "Anzahl ": totals, stock-taking, order, defect, repaired defect
    QString copyId;       // trimmed and upper-cased before use; '' no filter
};

constexpr int kJournalColumns = 9;

struct TJournalRow {
    int32_t tag = 0;
    std::array<QString, kJournalColumns> cells;
    THistoryLineInfoRec info;
    // Further values of the line the page acts on.
    QByteArray utc, lig, prelig, protid, sqnr;
};

// The action word of an "a" value and whether the filter shows it.
struct TJournalAction {
    QString word;
    bool shown = true;
};
TJournalAction journalActionOf(const QByteArray& action, const TJournalFilter& filter);

// "d" for display: the date's display form and " hh:nn" from the first digit at or after
// the 12th character; the value unchanged when its date part does not convert.
QString historyDateDisplay(const QByteArray& d);
// "3/5" as "3 / 5" when the slash stands at position 2 or later with no blank before it.
QString formatStockPair(const QString& stock);
// The action cell: the word, and " (n Stück)" for a count other than 1 ("+n" for totals).
QString journalActionCell(const QString& word, const QByteArray& action, const QByteArray& count);
// The display name of a reference: the record's name, else the stored one, "-" when empty;
// a stored "(deleted)" gives phrase 167.
QString historyTermDisplayName(TMiniDB& db, const THistoryDataTermRec& term);
// The seek words that list the whole journal ("*alles", "*everything", "*all", "*alle"; exact).
bool isWholeJournalSeekWord(const QString& text);
// Entry 0, 1, 2 of the type box → class 4, 5, 1; else 0.
uint8_t journalClassOfEntry(int entry);

// One collected line with its tag.
struct TJournalPageLine {
    QByteArray text;
    int32_t tag = 0;
};
// How far a long read is: lines done of the lines to do. Answering false stops it; what it
// gives back then is of no use.
using TJournalProgress = std::function<bool(size_t done, size_t total)>;
// The rows of the lines for the class shown (the copy filter applies only to keys); progress
// is told every few thousand lines.
std::vector<TJournalRow> buildJournalRows(TMiniDB& db, std::span<const TJournalPageLine> lines, uint8_t cls,
                                          const TJournalFilter& filter, const TJournalProgress& progress = {});
// The lines that name the record (class and id 0: every line), oldest year first.
std::vector<TJournalPageLine> collectJournalLines(uint8_t cls, int64_t id);

// The state of the journal's files: the stamp of every year's file, the lines still waiting
// written first. Equal stamps: no line was added or deleted in between, here or by another
// workstation.
struct TJournalStamp {
    std::vector<std::pair<int, platform::FileStamp>> years;
    bool operator==(const TJournalStamp&) const = default;
};
TJournalStamp journalStamp();

// Whether "Rückgabe" is offered for the row: an issue of a key whose holding still exists
// (the holding of the line GUID; for older lines without one, any holding of the
// key by that holder).
bool journalReturnOffered(TMiniDB& db, const TJournalRow& row);

// The year one delete command takes and its tags: the rows are visited from the last upwards
// (tags in grid order), and the year of the first row with a tag above 0 and a year above 1899
// is taken; the other years' rows stay. Year 0 and no tags when no row qualifies.
struct TJournalYearTags {
    int year = 0;
    std::vector<int32_t> tags;
};
TJournalYearTags journalDeletionYear(std::span<const int32_t> tags);
struct TJournalDeletion {
    int year = 0;        // the year whose lines were taken, 0 none
    int deleted = 0;     // lines deleted
    bool failed = false; // not every line of the year was deleted
    bool ok() const { return !failed; }
};
// Deletes the lines of the year that journalDeletionYear takes (through the hook, by default
// deleteTaggedHistoryLines).
using TJournalYearDelete = std::function<int(const QByteArray& year, std::span<const int32_t> tags)>;
TJournalDeletion deleteJournalTags(std::span<const int32_t> tags, const TJournalYearDelete& deleteYear = {});

// Time travel from an entry: the moment of its "utc" (a base-32 UTC time, at most 15
// characters read) and the records the view of that moment makes current: the user, the
// holder and the object, in this order, each followed by ';' and left out when 0.
struct TJournalTimeTravel {
    double moment = 0;
    QByteArray records;
};
TJournalTimeTravel journalTimeTravelOf(const TJournalRow& row);
// Whether the entry offers a time travel: it carries "utc" and this instance shows the present.
bool journalTimeTravelOffered(const TJournalRow& row, bool showingPast);

enum class TJournalTravelOutcome {
    NoInformation, // the entry has no "utc", the journal no snapshot of that month, or there is
                   // no time-travel log: nothing to go back to
    NoMoment,      // "utc" gives no moment: nothing happens
    Started,       // the second instance shows the database at the moment
    StartFailed,   // the program could not be started again
};
// Starts the view of the database as it was at the entry's moment (startTimeTravel with the
// log and the logged-in user).
TJournalTravelOutcome startJournalTimeTravel(const TJournalRow& row, const TTimebackLog* log, int64_t user);

} // namespace clavora
