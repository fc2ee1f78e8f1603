#pragma once
// The return-deadline page's logic without widgets: the horizon the user chose (a list entry
// or a typed date), the holdings due by then (database/HolderUnit.h, collectDueReturns) in the
// order of their deadlines, their six grid cells, and which jumps a holding allows.
//
// Holdings with the same deadline keep the order they were collected in (keys by ascending
// id, then bunches, each item's holdings as stored); an empty deadline sorts first.
#include "database/HolderUnit.h"
#include "foundation/ParamsUnit.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TMiniDB;

namespace FrameLimitsUnit {
QString GetText(int number);
} // namespace FrameLimitsUnit

// The horizon list: 0 "bis heute", 1 the next 7 days, 2 the next 30 days, 3 "Datum eingeben ...".
constexpr int kHorizonToday = 0;
constexpr int kHorizon7Days = 1;
constexpr int kHorizon30Days = 2;
constexpr int kHorizonTypedDate = 3;
// The four entries in the current language.
QStringList deadlineHorizonTexts();

// What a search looks for.
struct TDeadlineHorizon {
    int32_t days = 0;     // today advanced by days, when no date is given
    PackedDate date = 0;  // a typed date (above 0) wins over days
    int chosenIndex = 0;  // the list entry in force; -1 for a typed date
    QString boxText;      // what the box shows after the search
    QString noResultText; // the notice for an empty result ('' for a typed date)
};

// Reads the horizon box: its text and the chosen list entry (-1: none). A text that is not the
// chosen entry's own and reads as a date (full or partial) is the horizon, shown again in
// display form; any other text falls back to the chosen entry, or "bis heute" when none is.
TDeadlineHorizon readDeadlineHorizon(const QString& boxText, int chosenIndex);

// One grid row: key (with the copy identifier), quantity, holder, issue date, deadline, remark.
constexpr int kDeadlineColumns = 6;
struct TDeadlineRow {
    std::array<QString, kDeadlineColumns> cells;
    const TOwnerInfo* holding = nullptr; // owned by TDeadlineResult::holdings
};

struct TDeadlineResult {
    std::unique_ptr<TOwnersInfoList> holdings;
    std::vector<TDeadlineRow> rows;
    int32_t count() const { return static_cast<int32_t>(rows.size()); }
};

// The holdings due by the horizon, in one department ('' : all), sorted by deadline. Persons
// are written as name with "(department/number)" while the rows are built; the database's own
// person text comes back afterwards. Nothing without a loaded database.
TDeadlineResult collectDeadlineRows(TMiniDB& db, const TDeadlineHorizon& horizon, const QString& department);

// The column titles in the current language.
QStringList deadlineColumnTitles();

// Which jumps a holding allows: to its key when it names an item; to its holder when that is a
// person holding it or having lost it.
bool deadlineCanGotoKey(const TOwnerInfo* holding);
bool deadlineCanGotoHolder(const TOwnerInfo* holding);

// The holdings due by today in every department (the login's check, the start option).
int32_t countDueDeadlines(TMiniDB& db);

} // namespace clavora
