/*
 * Connects requests from the shell and from a booking to the routines that print, export and show
 * linked files. Most methods of the list hooks only pass a request on, often after finding the
 * content form of the owner widget; those for linked files check ids, the database or the login
 * first. A separate hook object prints the receipts after a booking, and a shared route table
 * sends record tables into spreadsheets or templated documents and opens files. installOutputHooks
 * puts the list hooks in force and then calls installReceiptOutput, which can also be called
 * alone.
 */
#include "output/OutputHooksInstallUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ExcelUnit.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectEinzelquittungUnit.h"
#include "output/PrintSelectHandoverProtocolUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "output/RecordListPrintUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/SignPadUnit.h"
#include "shell/ContentFormUnit.h"

#include <QWidget>
#include <memory>

namespace clavora {

// Takes the same way as printList, with an empty title.
bool TListOutputHooks::printTable(const QList<QStringList>& rows, QWidget* owner) {
    return printTableRows(rows, QString(), owner);
}

bool TListOutputHooks::printList(const QList<QStringList>& rows, const QString& title, QWidget* owner) {
    return printTableRows(rows, title, owner);
}

// Linked files of a record and the print templates
bool TListOutputHooks::addLinkedFile(int64_t id) {
    // Only a result above 0 counts as added; 0 and negative results all become false.
    return pickAndAddLinkedFile(mainDB(), id, QString(), QString(), false, &chooseLinkedFile) > 0;
}

void TListOutputHooks::showLinkedFilesFrame(QWidget* owner, int64_t id) {
    // The namespace prefix is needed: inside the method the bare name would find the class's own
    // member, which takes other arguments. The last argument is empty because the request is for
    // the record as a whole; showHoldingLinkedFiles passes a holding's GUID there.
    if (id > 0 && mainDB().isLoaded()) clavora::showLinkedFilesFrame(contentFormOf(owner), mainDB(), id, QString());
}

// Attaches one chosen file to a holding. The steps end at the first one that fails: bad arguments
// and an empty choice return false without a word, while a missing login or a file that cannot be
// described shows a message first.
bool TListOutputHooks::addHoldingLinkedFile(int64_t holder, const QString& holdingDate, const QString& holdingGuid,
                                            const QString& title) {
    TMiniDB& db = mainDB();
    if (holder <= 0 || holdingGuid.isEmpty() || !db.isLoaded()) return false;
    const QString path = chooseLinkedFile(GetLngText(188) + u' ' + QString::fromUtf8(db.getItemName(holder)));
    if (path.isEmpty()) return false;
    // As for every linked file: only a logged-in user attaches one.
    if (currentUserID() <= 0) {
        MsgError(TranslateText(QStringLiteral("Bitte melden Sie sich zuerst an."), kLangGerman).Text);
        return false;
    }
    const auto desc = describeFile(path);
    if (!desc) {
        MsgFileNotFound(path);
        return false;
    }
    // An entry needs a group text: a holding without a date goes under its GUID.
    const QString group = holdingDate.isEmpty() ? holdingGuid : holdingDate;
    // The GUID is passed apart from the group text because showHoldingLinkedFiles finds the entry
    // again by holder and GUID, also when the group is a date.
    return addLinkedFileWithHolg(db, holder, *desc, group, holdingGuid, title) > 0;
}

// The frame opens only when an entry exists for this holder and GUID. False tells the caller that
// nothing was shown.
bool TListOutputHooks::showHoldingLinkedFiles(QWidget* owner, int64_t holder, const QString& holdingGuid) {
    TMiniDB& db = mainDB();
    if (holder <= 0 || holdingGuid.isEmpty() || !db.isLoaded() || findEntryByHolg(db, holder, holdingGuid) <= 0)
        return false;
    clavora::showLinkedFilesFrame(contentFormOf(owner), db, holder, holdingGuid);
    return true;
}

// Builds a model for this one call and takes its first row, in the model's own order. An empty
// string stands for a bad id, a database that is not loaded or a record without linked files.
QString TListOutputHooks::firstLinkedFilePath(int64_t id) {
    if (id <= 0 || !mainDB().isLoaded()) return {};
    TLinkedFilesModel model(mainDB(), id);
    model.refresh();
    return model.rows().empty() ? QString() : model.rows().front().fullPath;
}

bool TListOutputHooks::showPrintTemplates(QWidget* owner) {
    clavora::showPrintTemplates(contentFormOf(owner));
    return true;
}

bool TListOutputHooks::gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                                             const QString& fileName) {
    return clavora::gridToSpreadsheetFile(grid, firstCol, firstRow, fileName);
}

bool TListOutputHooks::readSpreadsheetToLines(const QString& fileName, QStringList& lines) {
    return loadSpreadsheetLines(fileName, lines);
}

void TListOutputHooks::showMsgDlgFrameInfo(QWidget* owner, const QString& text) {
    clavora::showMsgDlgFrameInfo(contentFormOf(owner), text);
}

// Receipts: the single receipt of a holding and the handover protocol of a person.
void TListOutputHooks::runSingleReceipt(const TOwnerInfo& holding, QWidget* owner) {
    // A receipt printed again records on the holding's own line.
    auto done = std::make_unique<TDoneTransfersList>();
    // A holding without a GUID has no line to record on; the list is then passed on empty, not as
    // null.
    if (!holding.GUID.isEmpty()) (void)done->addDone(holding.ItemID, QUuid::fromString(holding.GUID), QString());
    (void)runEinzelquittung(*holdingForReprintedReceipt(holding), std::move(done), contentFormOf(owner));
}

void TListOutputHooks::runHandoverProtocol(int64_t person, QWidget* owner) {
    // The transfers are collected from the holder here, and the protocol covers all keys. After a
    // booking the request supplies the transfers and decides about the keys instead.
    std::unique_ptr<TDoneTransfersList> done = doneTransfersOfHolder(person, false);
    (void)clavora::runHandoverProtocol(person, std::move(done), true, contentFormOf(owner));
}

bool TListOutputHooks::showHandoverProtocolFields(QWidget* owner) {
    return showHandoverProtocolFieldsDialog(contentFormOf(owner));
}

// The keys card's key list and holders list.
bool TListOutputHooks::printKeyList(const TKeyListPrint& list, QWidget* owner) {
    return printKeyListOf(list, contentFormOf(owner));
}

bool TListOutputHooks::printHolderList(const TKeyListPrint& list, QWidget* owner) {
    return printHolderListOf(list, contentFormOf(owner));
}

bool TListOutputHooks::printCabinetList(const TCabinetListPrint& list, QWidget* owner) {
    return printCabinetListOf(list, contentFormOf(owner));
}

namespace {
// Prints the receipts that follow a booking. One request can ask for a single receipt and for an
// overview; they run one after the other, each with its own copy of the transfers, since each run
// takes its list over.
class TOutputReceiptHooks final : public TReceiptHooks {
public:
    bool signaturePadAvailable() override { return anyPadAvailable(); }
    void runReceiptsOfTransfer(const TTransferReceiptRequest& request, QWidget* owner) override {
        TContentForm* form = contentFormOf(owner);
        if (request.singleReceipt && request.firstKey > 0) {
            // The holding is built only for this receipt and must live until the call below
            // returns, which works on a reference to it.
            const std::unique_ptr<TOwnerInfo> holding = holdingOfReceiptRequest(request);
            (void)runEinzelquittung(*holding, request.done ? copyDoneTransfers(*request.done) : nullptr, form, true);
        }
        if (request.loanOverview && request.holder.HolderId > 0) {
            std::unique_ptr<TDoneTransfersList> done = request.done ? copyDoneTransfers(*request.done) : nullptr;
            // Only the copy is changed, never the request's list. A list that already has a mode
            // keeps it; one with tmNone takes the mode of the request.
            if (done) {
                done->Holder = request.holder.HolderId;
                if (done->Mode == tmNone) done->Mode = request.mode;
            }
            // For the basket the request itself says whether all keys are listed. Otherwise every
            // mode but a return lists them all: tmIssue gives true, tmReturn gives false.
            const bool allKeys = request.fromBasket ? request.overviewOfAllKeys : request.mode != tmReturn;
            (void)clavora::runHandoverProtocol(request.holder.HolderId, std::move(done), allKeys, form, true);
        }
    }
};
} // namespace

// Hands over the receipt hooks and fills the shared route table. The routes are plain assignments,
// so a second call replaces them and does no harm to a test that runs it again.
void installReceiptOutput() {
    installReceiptHooks(std::make_unique<TOutputReceiptHooks>());
    TTableOutputRoutes& routes = tableOutputRoutes();
    routes.spreadsheet = [](const TTable& table, const QString& file) {
        return tableToSpreadsheetFile(table, 0, 0, file);
    };
    // The order goes in by reference: outputTemplatedDocument leaves the document's path and time
    // in it for the caller.
    routes.templated = [](TPrintOrder& order) { return outputTemplatedDocument(order); };
    routes.open = [](const QString& file) { (void)openDocumentFile(file); };
}

// The doors' and cylinders' lists with their own column sets
bool TListOutputHooks::printRecordList(const TRecordListPrint& request, QWidget* owner) {
    // Passes the owner widget itself on, unlike the key, holder and cabinet lists, which pass its
    // content form.
    return printRecordListWithDialog(request, owner);
}

void installOutputHooks() {
    // The call with an argument is another overload, so this does not call itself. Ownership of
    // the hook object moves to it.
    clavora::installOutputHooks(std::make_unique<TListOutputHooks>());
    installReceiptOutput();
}

} // namespace clavora
