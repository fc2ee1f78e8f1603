#pragma once
// The output's side of the calls the shell makes into it (shell/SubsystemHooksUnit.h): list
// prints and exports through the print-selection dialog, spreadsheet files, the message
// frame, the linked files of a record and the print templates.
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TListOutputHooks final : public TOutputHooks {
public:
    bool printTable(const QList<QStringList>& rows, QWidget* owner) override;
    bool printList(const QList<QStringList>& rows, const QString& title, QWidget* owner) override;
    // Linked files of a record and the print templates.
    bool addLinkedFile(int64_t id) override;
    void showLinkedFilesFrame(QWidget* owner, int64_t id) override;
    bool addHoldingLinkedFile(int64_t holder, const QString& holdingDate, const QString& holdingGuid,
                              const QString& title) override;
    bool showHoldingLinkedFiles(QWidget* owner, int64_t holder, const QString& holdingGuid) override;
    QString firstLinkedFilePath(int64_t id) override;
    bool showPrintTemplates(QWidget* owner) override;
    bool gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                               const QString& fileName) override;
    bool readSpreadsheetToLines(const QString& fileName, QStringList& lines) override;
    void showMsgDlgFrameInfo(QWidget* owner, const QString& text) override;

    // Receipts: the single receipt of a holding and the handover protocol of a person.
    void runSingleReceipt(const TOwnerInfo& holding, QWidget* owner) override;
    void runHandoverProtocol(int64_t person, QWidget* owner) override;
    bool showHandoverProtocolFields(QWidget* owner) override;
    // The doors' and cylinders' lists with their own column sets
    bool printRecordList(const TRecordListPrint& request, QWidget* owner) override;

    // The keys card's key list and holders list.
    bool printKeyList(const TKeyListPrint& list, QWidget* owner) override;
    bool printHolderList(const TKeyListPrint& list, QWidget* owner) override;
    bool printCabinetList(const TCabinetListPrint& list, QWidget* owner) override;
};

// Puts the output's hooks in force (the program calls it at start).
void installOutputHooks();
// The receipts after a booking and the routes of record tables into files and templated
// documents (installOutputHooks calls it; tests too).
void installReceiptOutput();

} // namespace clavora
