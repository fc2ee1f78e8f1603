/*
 * Makes the receipt for one holding of an item, from the choice in a modal print window to the
 * finished document. runEinzelquittung leads the way: it fills a print order from the holding,
 * attaches a recorder and the output routine, shows the window, settles the template source and
 * then calls printEinzelquittung. The recorder writes the document's number, date and identifier
 * back to the transfers it owns. The remaining functions prepare or judge the input, such as
 * turning a transfer request into a holding or telling whether a receipt can still be made later.
 */
#include "output/PrintSelectEinzelquittungUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/DebugUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>

namespace clavora {

namespace {
QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}
} // namespace

TReceiptDocumentRecorder::TReceiptDocumentRecorder(std::unique_ptr<TDoneTransfersList> done)
    : m_done(std::move(done)) {}

TReceiptDocumentRecorder::~TReceiptDocumentRecorder() = default;

// Handles action 1 alone, and data must then point to a TPrintOrder, since the cast is unchecked.
// True means the action was handled; the outcome of the recording itself is kept in m_recorded. An
// order without a valid document time is recorded with date 0.
bool TReceiptDocumentRecorder::doAction(uint8_t action, void* data) {
    if (action != 1 || !data || !m_done || m_done->count() == 0) return false;
    auto& order = *static_cast<TPrintOrder*>(data);
    const QString number = order.hasValuesSampler() ? order.valuesSampler().documentNumberText() : QString();
    const PackedDate date = order.documentTime.isValid() ? DateToPackedDate(order.documentTime.date()) : 0;
    const auto mode = static_cast<TransferModeType>(order.transType);
    m_recorded = m_done->recordDocument(number, date, order.documentGuid, mode);
    return true;
}

// Gives the caller a list of its own, which can be handed to a recorder that takes ownership.
std::unique_ptr<TDoneTransfersList> copyDoneTransfers(const TDoneTransfersList& list) {
    auto copy = std::make_unique<TDoneTransfersList>();
    copy->Holder = list.Holder;
    copy->Mode = list.Mode;
    for (int32_t i = 0; i < list.count(); ++i) {
        const TDoneTransfer* src = list.item(i);
        if (!src) continue;
        // addDone creates the entry and the assignment then carries over the remaining fields.
        // Entries that are null or that addDone does not create are left out, so the copy can be
        // shorter than the source.
        if (TDoneTransfer* e = copy->addDone(src->ItemId, src->LineGuidBin, src->PrevText)) *e = *src;
    }
    return copy;
}

// Builds a holding from the request's values without reading the database. A count of zero or less
// becomes "1", and a date or deadline that is not positive becomes empty text.
std::unique_ptr<TOwnerInfo> holdingOfReceiptRequest(const TTransferReceiptRequest& r) {
    auto h = std::make_unique<TOwnerInfo>();
    h->ItemID = r.firstKey;
    h->OwnerType = r.holder.Kind;
    h->HolderID = r.holder.HolderId;
    h->Action = r.mode;
    h->CabinetID = r.cabinet;
    h->Quantity = QString::number(r.count > 0 ? r.count : 1);
    h->Date = r.date > 0 ? FormatPackedDate(r.date) : QString();
    h->Deadline = r.deadline > 0 ? FormatPackedDate(r.deadline) : QString();
    h->Remark = r.remark;
    h->DocNumber = r.seqNo;
    h->CopyID = r.copyId;
    // The first done transfer of the same item with a line identifier supplies the GUID.
    // receiptCanBeMadeLater uses it to look for exactly that line; without one it accepts any line
    // of the item and holder.
    if (r.done)
        for (int32_t i = 0; i < r.done->count(); ++i)
            if (const TDoneTransfer* e = r.done->item(i); e && e->ItemId == r.firstKey && !e->LineGuidBin.isNull()) {
                h->GUID = holderGuidText(e->LineGuidBin);
                break;
            }
    return h;
}

// Works on a clone, so the caller's holding keeps its number. The number is dropped only where a
// document identifier is stored; otherwise it is carried over.
std::unique_ptr<TOwnerInfo> holdingForReprintedReceipt(const TOwnerInfo& holding) {
    std::unique_ptr<TOwnerInfo> copy = holding.clone();
    if (!copy->DocGUID.trimmed().isEmpty()) copy->DocNumber.clear();
    return copy;
}

// A holder without an id or with a blank cached name gets the general caption, since the other
// captions end with the name.
QString singleReceiptCaption(const TOwnerInfo& holding) {
    const QString name =
        holding.HolderID > 0 ? QString::fromUtf8(mainDB().getCachedName(holding.HolderID)).trimmed() : QString();
    if (name.isEmpty()) return translated(QStringLiteral("Schl\u00FCsselquittung"));
    // The caption names the kind of movement the receipt records.
    const char* lead = "Quittung zur Ausgabe an";
    // An issue and a holding without a recognised mode both keep the issue wording set above.
    switch (printModeOfHolding(holding)) {
    case tmReturn: lead = "Quittung zur R\u00FCcknahme von"; break;
    case tmLost: lead = "Verlustmeldung von"; break;
    case tmDamaged: lead = "Defektmeldung von"; break;
    case tmFound: lead = "Fundmeldung von"; break;
    default: break;
    }
    return translated(QString::fromUtf8(lead)) + u' ' + name;
}

bool receiptCanBeMadeLater(const TOwnerInfo& holding) {
    // The keys card's single receipt prints the holder line as it stands: the document of an
    // issue, a loss or a defect while that line is there; a return or a find leaves none.
    const uint8_t mode = printModeOfHolding(holding);
    if (mode != tmIssue && mode != tmLost && mode != tmDamaged) return false;
    TMiniDB& db = mainDB();
    if (holding.ItemID <= 0 || holding.HolderID <= 0 || !db.isLoaded()) return false;
    // A known GUID must match a current line, so another line of the same holder does not count.
    // Without a GUID, one line of this item and holder is enough.
    const auto held = createOwnersInfoList(db, holding.ItemID, holding.HolderID, true);
    if (!held) return false;
    if (!holding.GUID.isEmpty()) return held->findByGuid(holding.GUID) != nullptr;
    return held->Count() > 0;
}

// Expects the order to be complete: values filled, choice made and template source resolved. The
// wait message is taken down after success and failure alike.
TStandardResult printEinzelquittung(TPrintOrder& order) {
    if (order.whatOption != kSingleReceiptChoice) {
        DebugMessage(QStringLiteral("Err #57b"));
        return rErr;
    }
    TShellServices* services = shellServices();
    if (services) services->showPrintingMessage();
    // The name has to be set before the output step, which works from the order. Signing or
    // opening follows only when a document was made.
    order.documentBaseName = makeDocumentBaseName(order);
    const bool made = outputTemplatedDocument(order);
    if (made) signOrOpenDocument(order);
    if (services) services->hideWaitMessage();
    return made ? rOk : rErr;
}

// Takes ownership of the done list, which may be null; nothing is recorded then. True is returned
// only when a document was made, so a denied right, a missing item, a cancelled window and a
// failed output all give false.
bool runEinzelquittung(const TOwnerInfo& holding, std::unique_ptr<TDoneTransfersList> done, TContentForm* form,
                       bool afterBooking) {
    // The receipt of a booking just made belongs to the booking and is made under its right;
    // printing it again later is a printout like any other.
    if (holding.ItemID <= 0 || (!afterBooking && userAuth().isDenied(UserCanPrint))) return false;
    TPrintOrder order;
    // A receipt is made by the own engine: on disk as soon as it is asked for.
    order.useOwnEngine = true;
    // The template carries the document's own head; the page head would repeat it.
    order.headerLeft.clear();
    order.headerRight.clear();
    order.orderKind = static_cast<uint8_t>(mainDB().getItemClass(holding.ItemID));
    order.transType = printModeOfHolding(holding);
    fillHoldingPrintValues(holding, false, order.valuesSampler());
    // The order holds only a plain pointer to this recorder, which is declared later and therefore
    // destroyed first. That is why the pointer is cleared before returning.
    TReceiptDocumentRecorder recorder(std::move(done));
    order.dataObject = &recorder;
    // The template editor previews through the same routine.
    order.onOutput = [](TPrintOrder& o) { return printEinzelquittung(o); };

    TPrintSelectFrame* frame = nullptr;
    // The guarded pointer turns null if the window is destroyed while it is shown, so it is tested
    // again after showModal before each use.
    QPointer<TWindowFrame> window = createPrintSelectWindow(form, order, true, &frame);
    if (!window) return false;
    // The existing choices are removed because printEinzelquittung rejects everything except
    // kSingleReceiptChoice.
    frame->clearWhatOptions();
    const bool named = holding.HolderID > 0 && !mainDB().getCachedName(holding.HolderID).trimmed().isEmpty();
    frame->addWhatOption(singleReceiptCaption(holding), kSingleReceiptChoice, named, false, true);
    frame->PdfRadio->setChecked(true);
    frame->ExcelRadio->setEnabled(false);
    // A receipt may be made under the booking's right; its exports need the print right.
    if (!userAuth().grants(UserCanPrint)) frame->offerPdfOnly();
    frame->setColumns(nullptr);
    frame->fillTemplateCombo(0);
    // Keeps the backdrop after the dialog ends, while the document is being made; it is removed
    // explicitly further down.
    window->KeepBackdrop = true;
    if (afterBooking) askBeforeClosingWithoutDocument(*window, closeWithoutReceiptQuestion(receiptCanBeMadeLater(holding)));
    frame->arrangeBoxes();
    const int result = window->showModal(frame->PdfRadio);
    bool made = false;
    if (result == kResultOk && window) {
        // A reference into the order, so what resolveTemplateSource decides is what the output
        // step sees.
        TTemplateSolutionRec& rec = order.templateRec;
        // A Word template makes a PDF only through the office converter; without it the
        // template's HTML is used.
        resolveTemplateSource(rec, order.transType,
                              (rec.isWord && isWordAvailable()) || order.outputFormat == kOutputWord, true,
                              true, true);
        // State 7 means the Word file is missing. When its path is known, the message can name it
        // and no output is attempted; in the other cases printEinzelquittung runs and reports the
        // result.
        if (rec.sourceKind == 7 && !rec.wordFilePath.isEmpty() && !QFileInfo(rec.wordFilePath).isFile()) {
            MsgError(translated(QStringLiteral("Druckvorlage nicht gefunden:")) + u'\r' + rec.wordFilePath);
        } else if (printEinzelquittung(order) == rOk) {
            made = true;
            afterPdfOutput(order, form);
        }
    }
    // Runs after a cancel as well as after printing, as the window outlives showModal and is
    // deleted here.
    if (window) {
        window->removeBackdrop();
        delete window.data();
    }
    order.dataObject = nullptr;
    return made;
}

} // namespace clavora
