#pragma once
// The keys and key bunches a person holds, as the table the handover protocol prints: one row
// per holding (a bunch followed by the keys on it when asked), in the columns the user chose
// for the protocol; the movements just booked as the return overview's table; and the stored
// receipt documents of a person's holdings.
#include "output/TableUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace clavora {

class TDoneTransfersList;
class TOwnerInfo;

// The protocol's column codes 1 to 18 (key, identifier, key system, count, issued on, return
// deadline, cabinet, hook, locking, document, remark, door, area, building, room number, room,
// confirmed, returned on).
constexpr int kProtocolColumnCount = 18;
// The header caption of a code, translated; '' for an unknown code.
QString protocolColumnCaption(int code);
// The codes of a stored choice: ";"-separated base-32 numbers, only those with bit 30 set (the
// chosen ones), without that bit, in order.
QList<int> parseFieldCodes(const QByteArray& text);
// The catalog of the column choice: caption and code with bit 30 for a default column.
QList<QPair<QString, int>> protocolColumnCatalog();

class TItemTableOfAPerson : public TTable {
public:
    int64_t person = 0;

    // The person's holdings of keys (then bunches), lost ones only with includeLost; outside
    // the user's cabinet scope left out unless ignored; key systems hidden from the user left
    // out.
    void loadPersonItems(int64_t person, const QByteArray& codesText, bool withHeader, bool withBunchContents,
                         bool includeLost, bool ignoreCabinetScope);
    // The movements of the list in the columns key, identifier, key system, count, issued on and
    // returned on.
    void loadDoneTransfers(const TDoneTransfersList& done, bool withHeader, bool withBunchContents);
    // One row per holding of the person's keys and bunches, each carrying its holding, no cells.
    void loadHoldings(int64_t person);
    void addHeaderRow(const QList<int>& codes);

private:
    // One row per row item (the item, then for a bunch its keys): the first carries the holding.
    void addHoldingRows(std::unique_ptr<TOwnerInfo> holding, const QList<int>& codes, bool withBunchContents,
                        int64_t returnDate);
    void addItemCells(TTableRow& row, const QList<int>& codes, int64_t item, const TOwnerInfo& holding,
                      bool inBunch, int64_t returnDate);
};

// The table of the stored receipt documents of the person's holdings (one cell: the path);
// nullptr when there are none.
std::unique_ptr<TItemTableOfAPerson> receiptFilesTableOfPerson(int64_t person);

struct TReceiptFilesDeletion {
    int32_t deleted = 0;
    QStringList refused; // files outside the client's data folder (or no regular files), logged
    QStringList failed;  // files that could not be deleted
};
// Deletes the person's stored receipt documents, only regular files inside the client's data
// folder (links resolved first); every other path is left and logged.
TReceiptFilesDeletion deleteReceiptFilesOfPerson(int64_t person);
// The same check for one path, open for tests: true when the path, links resolved, is a
// regular file inside the folder.
bool isRegularFileInside(const QString& path, const QString& folder);

// prefix + the person's number and name (characters below 32 and / * ? " < > | \ : made "_",
// each cut to 50, the number "-" when empty) + ".pdf".
QString handoverProtocolFileName(int64_t person, const QString& prefix);
// handoverProtocolFileName, made distinct from every name in used and every existing file by
// " (2)", " (3)", ... before ".pdf"; the name is added to used.
QString distinctProtocolFileName(int64_t person, const QString& prefix, QStringList& used);

} // namespace clavora
