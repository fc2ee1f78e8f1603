#pragma once
// The basket's data: remembered records and holdings collected from every page, each row with
// the values the user may still change (identifier, quantity, deadline, remark), counted for
// the checks of an action and turned into transfer orders. Row 0 is the header row; a new
// table holds the header and one empty data row, which the first added record fills. One
// global table lives for the whole run; the basket window shows it without owning it.
#include "database/HolderUnit.h"
#include "foundation/ErrorUnit.h"
#include "handover/TransferUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

inline constexpr int kBasketColumns = 8;
enum TBasketColumn : int {
    bcType = 0,     // a blank and the record class's word
    bcEntry = 1,    // the record's display text
    bcCopyId = 2,   // copy identifier (editable)
    bcQuantity = 3, // quantity (editable)
    bcIssued = 4,   // issue date of a holding
    bcDeadline = 5, // return deadline (editable; a date typed is shown in the user's date form)
    bcCabinet = 6,  // cabinet name
    bcRemark = 7,   // handover remark (editable)
};

class TBasketRow {
public:
    uint8_t Cls = 0;
    int64_t ItemId = 0;
    int64_t CabinetId = 0;
    std::unique_ptr<TOwnerInfo> Holding; // nullptr: copies in stock, to be issued
    std::array<QString, kBasketColumns> Cells;

    bool isKeyOrBunch() const;
    // The cabinet and its name in the cabinet column.
    void setCabinet(int64_t cabinet);
};

// Counters of rows for the checks of an action.
struct TBasketStatisticsRec {
    int32_t rows = 0;
    int32_t keys = 0;
    int32_t bunches = 0;
    int32_t others = 0;
    int32_t heldByPerson = 0;    // keys and bunches whose row carries a holding of a person
    int32_t notHeldByPerson = 0; // keys and bunches without such a holding
    int32_t noStock = 0;         // keys and bunches whose "cnt" is below 1 (or no number)
    // Keys and bunches whose row carries a holding of a bunch, a lost or a defective holding:
    // such copies are not in stock, so they can only come back, never be issued.
    int32_t heldOtherwise = 0;
    bool operator==(const TBasketStatisticsRec&) const = default;
};

class TBasketTable {
public:
    TBasketTable();

    // Rows including the header row (0 when the table was cleared).
    int32_t rowCount() const { return static_cast<int32_t>(m_rows.size()); }
    bool hasHeader() const { return !m_rows.empty() && m_rows.front() == nullptr; }
    // A data row (index from 1); nullptr for the header and beyond the rows.
    TBasketRow* row(int32_t index) const;
    // The cell text (row 0: the header's captions).
    QString cell(int32_t index, int col) const;
    // A data row holding a record (not the empty row) exists.
    bool hasAnyItems() const;
    // Data rows that hold a record.
    int32_t itemCount() const;

    // Writes the header row (created when missing) in the current language.
    void makeHeader();
    // The record with the identifier and cabinet (0: its only linked cabinet); the quantity the
    // count with useCount, else "1" for keys and bunches and nothing for other records. A record
    // already in the basket with the same identifier (not as a holding) keeps its one row,
    // which is returned. nullptr for item 0.
    TBasketRow* addItem(int64_t item, const QString& copyId, int64_t cabinet, bool useCount, int32_t count);
    // A copy of the holding; the row already holding its line when there is one. nullptr for a
    // holding without item.
    TBasketRow* addHolding(const TOwnerInfo& holding);
    TBasketRow* findHolding(const TOwnerInfo& holding) const;
    // The only data row when it holds no record; nullptr otherwise.
    TBasketRow* emptyRow() const;

    struct TRowTexts {
        QString copyId, quantity, deadline, remark;
    };
    // The trimmed editable texts of a data row; nothing for the header or beyond the rows.
    std::optional<TRowTexts> rowTexts(int32_t index) const;

    // Editing from the grid: only the identifier, quantity, deadline and remark columns, and
    // a quantity of a key or bunch only as a whole number of 0 or more. A deadline that is a
    // date of the calendar is written in the user's date form (a time behind it dropped, as the
    // order keeps none); other text stays as typed and its row refuses at the apply. True when
    // taken.
    static bool columnEditable(int col);
    bool setCellText(int32_t index, int col, const QString& text);

    struct TStatistics {
        TBasketStatisticsRec marked, others;
    };
    // Every data row with a record, counted into marked when its index is listed, else into
    // others.
    TStatistics makeStatistics(const std::vector<int32_t>& markedRows) const;

    // For a return: each marked row of a key or bunch added as a record (not as a holding) whose
    // copies are issued to exactly one person, in one line, takes that holding, so that it is
    // taken back from that person; its quantity, deadline and remark stay as typed. The rows
    // that cannot take one are named with their entries: issued to no person, or to several
    // persons or in several lines (the user chooses the holding from "Keys held").
    struct TReturnSources {
        QStringList notIssued;
        QStringList severalHoldings;
    };
    [[nodiscard]] TReturnSources takeSoleHoldingsForReturn(const std::vector<int32_t>& markedRows);

    struct TOrderResult {
        TStandardResult code = rParametersErr;
        std::unique_ptr<TTransferOrder> order;
    };
    // The order of a data row: count from the quantity (above 0, at most a holding's), the
    // deadline's date part; a holding comes back into storage in the row's cabinet (+1), a
    // record leaves storage (-1). Mode, destination and date are the list's.
    TOrderResult makeTransferOrder(int32_t index) const;
    struct TFillResult {
        TStandardResult code = rOk;
        int32_t failedRow = -1;
    };
    // The orders of the listed rows (every data row when marked is nullptr) in table order;
    // the first failure stops and names its row.
    TFillResult fillTransferOrderList(TTransferOrderList& orders, const std::vector<int32_t>* marked) const;

    struct TCabinetAssignment {
        bool changed = false;         // a row got another cabinet
        std::vector<int32_t> notHeld; // marked rows of a key or bunch the cabinet does not hold
    };
    // Every marked data row of a key or bunch that the cabinet holds gets it (a cabinet that
    // does not hold the item cannot give it out); the other rows keep theirs and are named.
    [[nodiscard]] TCabinetAssignment assignCabinet(const std::vector<int32_t>& markedRows, int64_t cabinet);
    // The active cabinets that hold a key or bunch of the rows (of every data row when none is
    // given), in the order of their IDs.
    std::vector<int64_t> cabinetsHolding(const std::vector<int32_t>& rows) const;
    // Removes the data rows (indexes as they stand now); an emptied table keeps its header and
    // gets an empty row again.
    void deleteRows(std::vector<int32_t> indexes);
    // Empties the table, header included; the next addition writes a new header.
    void clear();

private:
    TBasketRow* rowForNewRecord();
    static QString holdingKey(int64_t item, const QString& guid);

    // Index 0 the header (nullptr stands for it), then the data rows.
    std::vector<std::unique_ptr<TBasketRow>> m_rows;
    std::array<QString, kBasketColumns> m_header;
    // The rows of holdings by item and GUID: adding many holdings looks each up once.
    QHash<QString, TBasketRow*> m_holdings;
    // The rows of records (not holdings) by item, so that a record added again is found.
    QMultiHash<int64_t, TBasketRow*> m_records;
};

// The global basket table and the memorised returns of the last take-back.
TBasketTable& basketTable();
TDoneTransfersList* memorizedReturns(); // nullptr when none
void setMemorizedReturns(std::unique_ptr<TDoneTransfersList> list);
// Adds each memorised return's item with identifier, cabinet and count (count used when not 0)
// and frees the list; the number of rows added.
int32_t addMemorizedReturnsToBasket(TBasketTable& table);

// A caption or message of the basket (German source, shown in the current language).
QString basketText(int number);
QString basketTextFmt(int number, const QString& arg);

} // namespace clavora
