#include "output/KeyListPrintUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"

#include <QPointer>
#include <QRadioButton>

#include <optional>

namespace clavora {

namespace {

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

QString dateText() {
    return u' ' + PackedDateToText(GetLocalPackedDate());
}

bool databaseReady() {
    if (userAuth().isDenied(UserCanPrint)) return false;
    if (!mainDB().isLoaded()) {
        MsgError(UnitCV100::GetText(152));
        return false;
    }
    return true;
}

// "n", with " [" + "n2" + "]" when the second name is set.
QString bunchDisplayName(int64_t bunch) {
    TMiniDB& db = mainDB();
    QString name = db.getItemFieldW(bunch, "n").trimmed();
    const QString second = db.getItemFieldW(bunch, "n2").trimmed();
    if (!name.isEmpty() && !second.isEmpty()) name += QStringLiteral(" [") + second + u']';
    return name;
}

// The holders list has no rows: said as information, which is no failure of the print.
bool holderListEmpty(const TKeyListPrint& list) {
    return list.shownRecord == 0 || list.holderRows.size() < 2;
}

bool writeHolderTable(const TKeyListPrint& list, TPrintOrder& order) {
    TTable table;
    table.title = TranslateText(GlobalLngEnv(), QStringLiteral("Besitzer des Schl\u00FCssels %1"), kLangGerman)
                      .Text.replace(QStringLiteral("%1"), list.shownName)
                      .toUtf8();
    table.fixedRows = 1;
    for (qsizetype r = 0; r < list.holderRows.size(); ++r) {
        TTableRow* row = table.addRow();
        if (r == 0) row->rowKind = rkHeader;
        for (qsizetype c = 0; c < list.holderRows.at(r).size(); ++c)
            row->setCellText(int32_t(c), list.holderRows.at(r).at(c).toUtf8());
    }
    return outputTableByPrintOrder(table, order, true);
}

// A list the output could not make: a spreadsheet that could not be written is told here (the
// document routes tell their own failures, and a cancel is none); rErr_Handled, so that the
// caller says nothing more.
TStandardResult outputFailed(const TPrintOrder& order) {
    if (!order.exportFile.isEmpty())
        MsgError(translated(QStringLiteral("Die Datei konnte nicht geschrieben werden:")) + u'\r' + order.exportFile);
    return rErr_Handled;
}

// The failure of a list print that nothing has told yet, in words.
void tellListNotPrinted(TStandardResult done, const QString& german) {
    if (done == rErr_Handled || htmlToPdfCancelled()) return;
    MsgError(translated(german));
}

// Runs the dialog for the order; the chosen template remembered. True for OK.
bool runDialog(TPrintOrder& order, bool preselectSpreadsheet, int64_t* rememberedTemplate, TContentForm* form,
               const std::function<void(TPrintSelectFrame&)>& options, TTableCols* columns) {
    TPrintSelectFrame* frame = nullptr;
    QPointer<TWindowFrame> window = createPrintSelectWindow(form, order, false, &frame);
    if (!window) return false;
    frame->clearWhatOptions();
    options(*frame);
    frame->setColumns(columns);
    if (preselectSpreadsheet) frame->ExcelRadio->setChecked(true);
    frame->fillTemplateCombo(rememberedTemplate ? *rememberedTemplate : 0);
    frame->arrangeBoxes();
    const int result = window->showModal(preselectSpreadsheet ? static_cast<QWidget*>(frame->ExcelRadio)
                                                              : static_cast<QWidget*>(frame->PdfRadio));
    if (window) {
        window->removeBackdrop();
        delete window.data();
    }
    if (result != kResultOk) return false;
    if (rememberedTemplate) *rememberedTemplate = order.templateRec.id;
    return true;
}

} // namespace

TStandardResult runKeyListOutput(const TKeyListPrint& list, TPrintOrder& order) {
    TValuesSampler& values = order.valuesSampler();
    resolveListTemplate(order);
    if (order.whatOption == kKeyListHolders) {
        // The document's title; the table keeps its own, which names the key.
        values.title = translated(QStringLiteral("Besitzer-Liste")) + dateText();
        if (holderListEmpty(list)) return rErr;
        TShellServices* services = shellServices();
        if (services) services->showPrintOrExportMessage(!order.exportFile.isEmpty());
        const bool written = writeHolderTable(list, order);
        if (services) services->hideWaitMessage();
        return written ? rOk : outputFailed(order);
    }
    TDsInfoList records;
    records.cls = rcKey;
    // The order's title names the class and the day; the heading the document shows names what
    // is listed, for a bunch with the bunch's name (the date stands in the document's head).
    QString title;
    QString heading = classWord(rcKey, true).Text;
    switch (order.whatOption) {
    case kKeyListShown:
        title = classWord(rcKey, false).Text + dateText();
        if (list.shownRecord != 0) records.add(list.shownRecord);
        break;
    case kKeyListListed:
        title = classWord(rcKey, true).Text + dateText();
        for (const int64_t id : list.listedKeys) records.add(id);
        break;
    case kKeyListBunch:
        title = classWord(rcKey, true).Text + dateText();
        heading = translated(QStringLiteral("am Bund enthaltene Schl\u00FCssel")) + u' ' +
                  bunchDisplayName(list.shownRecord);
        for (const int64_t id : list.bunchKeys) records.add(id);
        break;
    default: return rErr;
    }
    values.title = title;
    const TTableCols* columns = keyListColumns();
    if (!columns) return rErr;
    if (columns->visibleCount() == 0) {
        MsgError(translated(QStringLiteral("Es ist kein Feld zum Drucken gew\u00E4hlt.")));
        return rErr_Handled;
    }
    if (records.count() == 0) {
        MsgInfo(translated(QStringLiteral("Die Liste enth\u00E4lt keine Schl\u00FCssel zum Drucken.")));
        return rErr_Handled;
    }
    // One panel from the first record read to the file's end; its button cancels at every step.
    const bool exporting = !order.exportFile.isEmpty();
    std::optional<TListPrintRun> run;
    run.emplace(exporting);
    std::unique_ptr<TTable> table = records.makeTable(*columns);
    const bool made = table != nullptr;
    bool ok = false;
    if (made) {
        table->title = title.toUtf8();
        values.title = heading;
        // Handed over: the document lets a long list go once it is filled.
        ok = outputTableByPrintOrder(std::move(table), order, true);
    }
    const bool cancelled = !ok && (run->cancelled() || (made && !exporting && htmlToPdfCancelled()));
    run.reset();
    if (cancelled) {
        MsgInfo(listPrintCancelledText());
        return rErr_Handled;
    }
    return ok ? rOk : made ? outputFailed(order) : rErr;
}

bool printKeyListOf(const TKeyListPrint& list, TContentForm* form) {
    if (!databaseReady()) return false;
    TPrintOrder order;
    order.orderKind = rcKey;
    order.transType = tmList;
    // The output routine, also the template editor's preview.
    order.onOutput = [&list](TPrintOrder& o) { return runKeyListOutput(list, o); };
    // The dialog's field ticks stay with the key print columns for the rest of the run.
    auto* columns = const_cast<TTableCols*>(keyListColumns());
    const bool ok = runDialog(
        order, list.preselectSpreadsheet, list.rememberedTemplate, form,
        [&list](TPrintSelectFrame& f) {
            f.addWhatOption(translated(QStringLiteral("nur der angezeigte Schl\u00FCssel")), kKeyListShown,
                            list.shownRecord != 0, true, false);
            f.addWhatOption(translated(QStringLiteral("die in der Liste angezeigten Schl\u00FCssel")),
                            kKeyListListed, true, true, true);
            f.addWhatOption(translated(QStringLiteral("am Bund enthaltene Schl\u00FCssel")), kKeyListBunch,
                            list.shownIsBunch, true, false);
        },
        columns);
    if (!ok) return false;
    if (const TStandardResult done = order.onOutput(order); done != rOk) {
        tellListNotPrinted(done, QStringLiteral("Die Schl\u00FCsselliste konnte nicht gedruckt werden."));
        return false;
    }
    afterPdfOutput(order, form);
    return true;
}

bool printHolderListOf(const TKeyListPrint& list, TContentForm* form) {
    if (!databaseReady()) return false;
    TPrintOrder order;
    order.orderKind = rcPerson;
    order.transType = tmList;
    order.onOutput = [&list](TPrintOrder& o) { return runKeyListOutput(list, o); };
    const bool ok = runDialog(
        order, list.preselectSpreadsheet, list.rememberedTemplate, form,
        [&list](TPrintSelectFrame& f) {
            const QString caption =
                list.shownName.trimmed().isEmpty()
                    ? translated(QStringLiteral("Liste aller Besitzer"))
                    : translated(QStringLiteral("Liste aller Besitzer von")) + u' ' + list.shownName;
            f.addWhatOption(caption, kKeyListHolders, list.holderRows.size() > 1, true, true);
        },
        const_cast<TTableCols*>(personListColumns()));
    if (!ok) return false;
    if (holderListEmpty(list)) {
        MsgInfo(translated(QStringLiteral("Die Besitzerliste enth\u00E4lt keine Daten zum Drucken.")));
        return false;
    }
    if (const TStandardResult done = order.onOutput(order); done != rOk) {
        tellListNotPrinted(done, QStringLiteral("Die Besitzerliste konnte nicht gedruckt werden."));
        return false;
    }
    afterPdfOutput(order, form);
    return true;
}

TStandardResult runCabinetListOutput(const TCabinetListPrint& list, TPrintOrder& order) {
    if (order.whatOption != kCabinetListKeys) return rErr;
    TValuesSampler& values = order.valuesSampler();
    resolveListTemplate(order);
    // The document's heading names the cabinet.
    TTable table;
    table.title = (list.cabinetName.trimmed().isEmpty() ? UnitCV100::GetText(60) : list.cabinetName).toUtf8();
    values.title = QString::fromUtf8(table.title);
    table.fixedRows = 1;
    for (qsizetype r = 0; r < list.rows.size(); ++r) {
        TTableRow* row = table.addRow();
        if (r == 0) row->rowKind = rkHeader;
        for (qsizetype c = 0; c < list.rows.at(r).size(); ++c)
            row->setCellText(int32_t(c), list.rows.at(r).at(c).toUtf8());
    }
    TShellServices* services = shellServices();
    if (services) services->showPrintOrExportMessage(!order.exportFile.isEmpty());
    const bool ok = outputTableByPrintOrder(table, order, true);
    if (services) services->hideWaitMessage();
    if (!ok) {
        if (services && !htmlToPdfCancelled()) services->showPrintErrorMessage();
        return rErr;
    }
    return rOk;
}

bool printCabinetListOf(const TCabinetListPrint& list, TContentForm* form) {
    if (!databaseReady()) return false;
    if (list.cabinet == 0) {
        MsgInfo(GetLngTextCr(34));
        return false;
    }
    TPrintOrder order;
    order.orderKind = kCabinetListKind;
    order.transType = tmList;
    order.valuesSampler().item = list.cabinet;
    order.onOutput = [&list](TPrintOrder& o) { return runCabinetListOutput(list, o); };
    const bool ok = runDialog(
        order, list.preselectSpreadsheet, list.rememberedTemplate, form,
        [](TPrintSelectFrame& f) {
            f.addWhatOption(UnitCV100::GetText(60), kCabinetListKeys, true, false, true);
        },
        nullptr);
    if (!ok) return false;
    // An unexpected choice is a fault of its own; a list that could not be written was told by
    // the output already (one box, not two).
    if (order.whatOption != kCabinetListKeys) {
        MsgError(QStringLiteral("Err #54i"));
        return false;
    }
    if (order.onOutput(order) != rOk) return false;
    afterPdfOutput(order, form);
    return true;
}

} // namespace clavora
