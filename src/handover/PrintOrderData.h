#pragma once
// What a print or export job carries that the booking reads back: the receipt's document
// number, date, PDF and movements. The output's print order builds on it.
#include "database/TypesUnit.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>

namespace clavora {

class TDoneTransfersList;

class TPrintOrderData {
public:
    TPrintOrderData();
    virtual ~TPrintOrderData();
    TPrintOrderData(const TPrintOrderData&) = delete;
    TPrintOrderData& operator=(const TPrintOrderData&) = delete;

    uint8_t RecordKind = 0;         // class of the printed records (70: the cabinet list)
    TransferModeType Mode = tmNone; // tmList for lists
    int32_t WhatChoice = 0;         // the chosen entry of the print-selection dialog
    QString Title;
    int64_t FormSeqNo = 0;       // the running form number; 0 none
    QString DocumentNumberValue; // the value "handover.documentnumber"
    QDateTime DocumentDateTime;  // invalid: not set
    QUuid PdfGuid;               // of the PDF written
    QString OutputFile;
    // The movements whose holder lines and journal record the document; owned.
    std::unique_ptr<TDoneTransfersList> DoneTransfers;

    // The form number as text when above 0, else the value "handover.documentnumber".
    QString documentNumber() const;
};

} // namespace clavora
