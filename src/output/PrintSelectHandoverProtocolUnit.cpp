#include "output/PrintSelectHandoverProtocolUnit.h"

#include "cards/FrameMotherUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UserAuthUnit.h"
#include "foundation/DebugUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/TransferUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ItemTableOfAPersonUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectEinzelquittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>

namespace clavora {

namespace {

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// The template chosen at the last run, offered again at the next.
int64_t& rememberedTemplate() {
    static int64_t id = 0;
    return id;
}

const platform::GlobalResetRegistrar kReset("PrintSelectHandoverProtocolUnit", [] {
    protocolBatchSeams() = TProtocolBatchSeams{};
    rememberedTemplate() = 0;
});

std::vector<int64_t> personsOfPersonsCard() {
    std::vector<int64_t> ids;
    TShellServices* services = shellServices();
    auto* card = services ? dynamic_cast<TFrameMother*>(services->host().pageFrame(pgPersons)) : nullptr;
    if (!card) return ids;
    if (const std::unique_ptr<TItemList> listed = card->listedItemIds())
        for (int32_t i = 0; i < listed->count(); ++i)
            if (mainDB().getItemClass(listed->get(i)) == rcPerson) ids.push_back(listed->get(i));
    return ids;
}

std::vector<int64_t> listedPersons() {
    return protocolBatchSeams().listedPersons ? protocolBatchSeams().listedPersons() : personsOfPersonsCard();
}

QString chooseBatchFolder() {
    if (protocolBatchSeams().chooseFolder) return protocolBatchSeams().chooseFolder();
    return QFileDialog::getExistingDirectory(nullptr, translated(QStringLiteral("Ordner ausw\u00E4hlen")));
}

bool isReturnList(const TDoneTransfersList* done) {
    return done && (done->Mode == tmReturn || done->Mode == tmReturnOverview);
}

} // namespace

TProtocolBatchSeams& protocolBatchSeams() {
    static TProtocolBatchSeams seams;
    return seams;
}

namespace {

enum class TProtocolMade { Made, NothingToList, Failed };

// "<name> holds no keys ..." for the persons given.
QString nothingToListText(const std::vector<int64_t>& persons) {
    QStringList names;
    for (const int64_t p : persons) names << QString::fromUtf8(mainDB().getCachedName(p));
    return translated(QStringLiteral("Nichts aufzulisten: An folgende Personen ist kein Schl\u00FCssel ausgegeben. "
                                     "F\u00FCr sie wurde keine Ausleih\u00FCbersicht erstellt und keine Belegnummer "
                                     "vergeben:")) +
           u'\r' + names.join(u'\r');
}

TProtocolMade printProtocolOf(int64_t person, TPrintOrder& order, const TDoneTransfersList* done, bool allKeys,
                              bool showWait, bool signOrOpen) {
    if (person <= 0) return TProtocolMade::Failed;
    if (order.transType == tmReturnOverview && !done) {
        if (order.outputMode != 3) {
            MsgError(QStringLiteral("Err #45a"));
            return TProtocolMade::Failed;
        }
        order.transType = tmIssueOverview;
    }
    TShellServices* services = showWait ? shellServices() : nullptr;
    if (services) services->showPrintOrExportMessage(!order.exportFile.isEmpty());

    // Every document of a batch has its own person, values and number.
    TValuesSampler& values = order.valuesSampler();
    values.related.fill(0);
    values.related[rcPerson] = person;
    values.related[1] = currentUserID();
    values.item = 0;
    values.documentNumber = 0;
    values.values1.clear();
    values.title = translated(QStringLiteral("Ausleih\u00FCbersicht"));

    TItemTableOfAPerson table;
    if (order.transType == tmReturnOverview || (!allKeys && done))
        table.loadDoneTransfers(*done, true, true);
    else
        table.loadPersonItems(person, getPrtFieldsLendCtrl(), true, gListBunchContents(), false, true);
    table.person = person;
    table.title = values.title.toUtf8();
    // A person who holds nothing gets no empty receipt, and no receipt number is used up.
    if (table.bodyRowCount() == 0) {
        if (services) services->hideWaitMessage();
        return TProtocolMade::NothingToList;
    }

    order.documentBaseName = makeDocumentBaseName(order);
    const bool made = outputTableByPrintOrder(table, order, false);
    if (made && signOrOpen) signOrOpenDocument(order);
    if (services) services->hideWaitMessage();
    if (!made && shellServices()) shellServices()->showPrintErrorMessage();
    return made ? TProtocolMade::Made : TProtocolMade::Failed;
}

} // namespace

bool printHandoverProtocol(int64_t person, TPrintOrder& order, const TDoneTransfersList* done, bool allKeys,
                           bool showWait, bool signOrOpen) {
    const TProtocolMade made = printProtocolOf(person, order, done, allKeys, showWait, signOrOpen);
    if (made == TProtocolMade::NothingToList) MsgInfo(nothingToListText({person}));
    return made == TProtocolMade::Made;
}

QStringList printHandoverProtocolsOfPersons(const std::vector<int64_t>& persons, TPrintOrder& order,
                                            const QString& folder) {
    QStringList written;
    if (persons.empty() || folder.isEmpty() || !QFileInfo(folder).isDir()) return written;
    const QString prefix = QDir(folder).filePath(platform::currentClock().today().toString(QStringLiteral("yyyy-MM-dd"))) +
                           u' ';
    TShellServices* services = shellServices();
    QWidget* parent = services ? services->host().mainWidget() : nullptr;
    TWaitPanel* wait = parent ? showWaitPanel(parent, UnitCV100::GetText(7),
                                              translated(QStringLiteral("Abbrechen")))
                              : nullptr;
    QPointer<TWaitPanel> guard(wait);
    if (wait) wait->setMax(int(persons.size()));
    QStringList used;
    std::vector<int64_t> holdingNothing;
    for (size_t i = 0; i < persons.size(); ++i) {
        order.pdfFile = distinctProtocolFileName(persons[i], prefix, used);
        order.pdfIsTemporary = false;
        const TProtocolMade made = order.pdfFile.isEmpty()
                                       ? TProtocolMade::Failed
                                       : printProtocolOf(persons[i], order, nullptr, true, false, false);
        if (made == TProtocolMade::Made) written.append(order.pdfFile);
        if (made == TProtocolMade::NothingToList) holdingNothing.push_back(persons[i]);
        if (guard) guard->setPosition(int(i) + 1);
        // Counted: a menu shortcut or a button that arrives meanwhile is dropped, not started.
        letMessagesRunCounted();
        if ((guard && guard->cancelled()) || platform::applicationTerminating()) break;
    }
    order.pdfFile.clear();
    delete guard.data();
    if (!holdingNothing.empty()) MsgInfo(nothingToListText(holdingNothing));
    return written;
}

bool runHandoverProtocol(int64_t person, std::unique_ptr<TDoneTransfersList> done, bool allKeys,
                         TContentForm* form, bool afterBooking) {
    TMiniDB& db = mainDB();
    // After a booking the protocol is its receipt, made under the booking's right; the protocols
    // of the listed persons stay printouts.
    if (person <= 0 || db.getItemClass(person) != rcPerson) return false;
    if (!afterBooking && userAuth().isDenied(UserCanPrint)) return false;

    TPrintOrder order;
    // A receipt is made by the own engine: on disk as soon as it is asked for.
    order.useOwnEngine = true;
    // The template carries the document's own head; the page head would repeat it.
    order.headerLeft.clear();
    order.headerRight.clear();
    order.orderKind = rcKey;
    order.transType = isReturnList(done.get()) ? tmReturnOverview : tmIssueOverview;
    const TDoneTransfersList* movements = done.get();
    TReceiptDocumentRecorder recorder(std::move(done));
    order.dataObject = &recorder;
    // The template editor previews the person's protocol.
    order.onOutput = [person, movements, allKeys](TPrintOrder& o) {
        return printHandoverProtocol(person, o, movements, allKeys, true, true) ? rOk : rErr;
    };

    TPrintSelectFrame* frame = nullptr;
    QPointer<TWindowFrame> window = createPrintSelectWindow(form, order, true, &frame);
    if (!window) return false;
    frame->clearWhatOptions();
    const QString name = QString::fromUtf8(db.getCachedName(person));
    // The choice names the document made: the loan overview, or the overview of the returns.
    const QString personChoice = order.transType == tmReturnOverview
                                     ? translated(QStringLiteral("R\u00FCcknahme\u00FCbersicht f\u00FCr %1")).arg(name)
                                     : GetLngTextFmt(224, name);
    frame->addWhatOption(personChoice, kProtocolChoicePerson, true, false, true);
    const bool batchable =
        order.transType == tmIssueOverview && !listedPersons().empty() && userAuth().grants(UserCanPrint);
    frame->addWhatOption(GetLngText(225), kProtocolChoiceListed, batchable, false, false);
    // Only the column list is hidden: the protocol of one person may go to a spreadsheet, or
    // without the print right (a receipt made under the booking's right) only to a PDF.
    frame->setColumns(nullptr);
    if (!userAuth().grants(UserCanPrint)) frame->offerPdfOnly();
    frame->fillTemplateCombo(rememberedTemplate());
    window->KeepBackdrop = true;
    // The returns' overview cannot be made again later: a later loan overview lists what is held.
    if (afterBooking)
        askBeforeClosingWithoutDocument(*window, order.transType == tmReturnOverview
                                                     ? closeWithoutReturnsOverviewQuestion()
                                                     : closeWithoutLoanOverviewQuestion());
    frame->arrangeBoxes();
    const int result = window->showModal(frame->PdfRadio);
    bool made = false;
    if (result == kResultOk && window) {
        TTemplateSolutionRec& rec = order.templateRec;
        rememberedTemplate() = rec.id;
        // A Word template makes a PDF only through the office converter; without it the
        // template's HTML is used.
        resolveTemplateSource(rec, order.transType,
                              (rec.isWord && isWordAvailable()) || order.outputFormat == kOutputWord, true,
                              true, true);
        if (rec.sourceKind == 7 && !rec.wordFilePath.isEmpty() && !QFileInfo(rec.wordFilePath).isFile()) {
            MsgError(translated(QStringLiteral("Druckvorlage nicht gefunden:")) + u'\r' + rec.wordFilePath);
        } else if (order.whatOption == kProtocolChoicePerson) {
            made = printHandoverProtocol(person, order, movements, allKeys, true, true);
            if (made) afterPdfOutput(order, form);
        } else if (order.whatOption == kProtocolChoiceListed) {
            const std::vector<int64_t> persons = listedPersons();
            if (order.outputFormat != kOutputPdf) {
                order.outputFormat = kOutputPdf;
                order.exportFile.clear(); // one PDF per person, never one shared spreadsheet
                MsgInfo(QStringLiteral("Excel/Word will be ignored"));
            }
            if (order.signOnPad) {
                order.signOnPad = false;
                MsgInfo(QStringLiteral("The signature pad will be ignored"));
            }
            // The batch records nothing: its documents are not the movements' receipts.
            order.dataObject = nullptr;
            if (!persons.empty() &&
                AskOkCancel(GetLngTextFmt(223, QString::number(persons.size()))) == platform::mrOk) {
                const QString folder = chooseBatchFolder();
                if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
                    made = !printHandoverProtocolsOfPersons(persons, order, folder).isEmpty();
                    showFileInExplorer(folder);
                }
            }
        } else {
            // A choice the dialog does not offer.
            DebugMessage(QStringLiteral("Err #54b"));
        }
    }
    if (window) {
        window->removeBackdrop();
        delete window.data();
    }
    order.dataObject = nullptr;
    return made;
}

} // namespace clavora
