#include "output/RecordListPrintUnit.h"

#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ExcelUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "platform/Clock.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <map>

namespace clavora {

TTableCols* recordListColumns(uint8_t cls) {
    const TTableCols* set = cls == rcDoor       ? doorListColumns()
                            : cls == rcCylinder ? cylinderListColumns()
                            : cls == rcPerson   ? personListColumns()
                                                : nullptr;
    // The dialog's ticks hide columns of the set itself, so that the next print of the run
    // offers the user's last choice; the sets are made (non-const) by their own unit.
    return const_cast<TTableCols*>(set);
}

std::optional<std::vector<int64_t>> recordListRecords(const TRecordListPrint& request, uint8_t option) {
    if (option == 0) return request.shown > 0 ? std::vector<int64_t>{request.shown} : std::vector<int64_t>{};
    if (option == 1) return request.listed;
    return std::nullopt;
}

QString recordListTitle(uint8_t cls, uint8_t option) {
    const QString today = IsoDateToDisplayDate(platform::currentClock().today().toString(Qt::ISODate));
    return classWord(cls, option == 1).Text + QLatin1Char(' ') + today;
}

QString recordListHeading(uint8_t cls) {
    switch (cls) {
    case rcPerson: return sharedWords().personWord.Text;
    case rcDoor: return UnitCV100::GetText(5);
    case rcCylinder: return wordLockCylinders().Text;
    default: return classWord(cls, true).Text;
    }
}

std::unique_ptr<TTable> recordListTable(uint8_t cls, const std::vector<int64_t>& records, const TTableCols& columns) {
    TDsInfoList list;
    list.cls = cls;
    for (const int64_t id : records) list.add(id);
    std::unique_ptr<TTable> table = list.makeTable(columns);
    if (table) table->fixedRows = 1;
    return table;
}

TStandardResult runRecordListOutput(const TRecordListPrint& request, TPrintOrder& order, const TTableCols& columns,
                                    const TRecordListWriter& write) {
    const std::optional<std::vector<int64_t>> records = recordListRecords(request, order.whatOption);
    if (!records) return rErr;
    const QString title = recordListTitle(request.cls, order.whatOption);
    order.valuesSampler().title = title;
    // Without a ticked field there is nothing to write: the user is told so.
    if (columns.visibleCount() == 0) {
        MsgError(TranslateText(GlobalLngEnv(), QStringLiteral("Es ist kein Feld zum Drucken gew\u00E4hlt."), kLangGerman)
                     .Text);
        return rErr_Handled;
    }
    // One panel from the first record read to the file's end; its button cancels at every step.
    const bool toFile = order.outputFormat != kOutputSpreadsheet && order.exportFile.isEmpty();
    std::optional<TListPrintRun> run;
    run.emplace(!toFile);
    std::unique_ptr<TTable> table = recordListTable(request.cls, *records, columns);
    if (table) table->title = title.toUtf8();
    // The document's heading is the word for what is listed; the table keeps the date.
    order.valuesSampler().title = recordListHeading(request.cls);
    TTableOutput out = table && write ? write(*table, order) : TTableOutput{};
    const bool stopped = run->cancelled() || (table && toFile && out.cancelled && htmlToPdfCancelled());
    run.reset();
    if (stopped && !out.written) {
        MsgInfo(listPrintCancelledText());
        return rOk;
    }
    // A list the user cancelled (no file chosen) is no failure.
    if (!out.written && !out.cancelled)
        MsgError(UnitCV100::GetText(29) + (out.error.isEmpty() ? QString() : QLatin1Char('\r') + out.error));
    return rOk;
}

namespace {

// The template chosen at the last print of each class, preselected the next time.
std::map<uint8_t, int64_t>& lastTemplates() {
    static std::map<uint8_t, int64_t> templates;
    return templates;
}

} // namespace

bool printRecordListWithDialog(const TRecordListPrint& request, QWidget* owner) {
    if (userAuth().isDenied(UserCanPrint)) return false;
    if (!mainDB().isLoaded()) {
        MsgError(UnitCV100::GetText(152));
        return false;
    }
    TTableCols* columns = recordListColumns(request.cls);
    if (!columns) {
        MsgError(UnitCV100::GetText(29));
        return false;
    }
    TPrintOrder order;
    order.orderKind = request.cls;
    order.transType = tmList;
    // The output routine, also the template editor's preview: the print dialog's output path.
    bool written = false;
    order.onOutput = [&request, columns, owner, &written](TPrintOrder& o) {
        written = false;
        const TStandardResult done =
            runRecordListOutput(request, o, *columns, [owner, &written](TTable& table, TPrintOrder& ord) {
                resolveListTemplate(ord);
                TTableOutput out = writeTableThroughOrder(table, QString::fromUtf8(table.title), ord, owner);
                written = out.written;
                return out;
            });
        // A preview that made no document says so to the editor.
        return o.outputMode == 3 && !written ? rErr : done;
    };
    TPrintSelectFrame* frame = nullptr;
    TContentForm* form = contentFormOf(owner);
    QPointer<TWindowFrame> window = createPrintSelectWindow(form, order, false, &frame);
    if (!window) return false;
    frame->clearWhatOptions();
    frame->addWhatOption(request.shownChoice, 0, request.shown > 0, true, false);
    frame->addWhatOption(request.listedChoice, 1, true, true, true);
    frame->setColumns(columns);
    frame->fillTemplateCombo(lastTemplates()[request.cls]);
    if (request.preselectSpreadsheet) frame->ExcelRadio->setChecked(true);
    frame->arrangeBoxes();
    const int result = window->showModal(request.preselectSpreadsheet ? static_cast<QWidget*>(frame->ExcelRadio)
                                                                      : static_cast<QWidget*>(frame->PdfRadio));
    delete window.data();
    if (result != kResultOk) return false;
    lastTemplates()[request.cls] = order.templateRec.id;
    // The print dialog's own output path: spreadsheet, Word document or PDF, signed or opened.
    const TStandardResult done = order.onOutput(order);
    if (done != rOk) {
        if (done != rErr_Handled && !htmlToPdfCancelled()) MsgError(request.failureText);
        return false;
    }
    // Nothing written (the write failed and said so, or no column was ticked): no file to offer.
    if (written) afterPdfOutput(order, form);
    return true;
}

} // namespace clavora
