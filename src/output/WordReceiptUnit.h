#pragma once
// A Word document filled from a template in one call, as the receipts need it: an old
// template (.doc, .rtf) is first converted to DOCX, the placeholders get their values, the
// list goes to its marker, and the result is written as .docx, or as .pdf through the office
// converter. Every file is written whole or not at all; temporary files stay in a private
// folder that goes with the call.
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>

namespace clavora {

class TTable;

struct TWordFillJob {
    QString templateFile;                  // .docx, .dotx, .doc or .rtf
    QList<QPair<QString, QString>> values; // placeholder as written ("#Holder#") and its value
    QString listMarker;                    // where the list goes ('' or no list: none)
    const TTable* list = nullptr;
    QString targetFile; // .docx or .pdf
    std::chrono::milliseconds timeLimit{180000};
};

struct TWordFillResult {
    bool ok = false;
    QString errorText;
    int replaced = 0; // placeholders replaced
};

TWordFillResult fillWordDocument(const TWordFillJob& job);

} // namespace clavora
