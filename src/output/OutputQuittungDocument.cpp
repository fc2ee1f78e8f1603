// Receipts from templates, the document side: the values of a holding, the choice between the
// HTML text and a Word file, the output into a PDF or a Word document, and the last step (a
// signature pad or the document opened).
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/WideSLUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/SignPadUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/WordReceiptUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"

#include <QDate>
#include <QFileInfo>

namespace clavora {

namespace {

// Messages stand in the code in German, and that text is also the key for their translation.
QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// The plain text of a value the value store escaped for HTML.
QString htmlUnescape(const QString& s) {
    // Without an ampersand there is nothing to undo, so the text goes back unchanged.
    if (!s.contains(u'&')) return s;
    QString out = s;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&")); // last: "&amp;lt;" stays "&lt;"
    return out;
}

// Brings a stored date into the display form. Text that does not parse as a date comes back
// trimmed instead of being dropped, and an empty date stays empty.
QString displayDate(const QString& isoDate) {
    const PackedDate d = isoDate.trimmed().isEmpty() ? 0 : ParseDateText(isoDate.trimmed(), false, true);
    return d > 0 ? PackedDateToText(d) : isoDate.trimmed();
}

// The hook of the key in the cabinet (the cabinet link's "po").
QString hookOfKeyInCabinet(int64_t item, int64_t cabinet) {
    // The hook belongs to the link between the key and the cabinet, so both ids are needed.
    if (item <= 0 || cabinet <= 0) return QString();
    return QString::fromUtf8(mainDB().getLinkSetting(item, cabinet, "po")).trimmed();
}

} // namespace

// The words come as one text joined by semicolons, in the order of the modes: the word of mode m
// is at index m - 1, so a mode with the value 3 takes the third word. tmNone gives a dash, which
// makeDocumentBaseName leaves out; a mode out of range or without a word gives an empty string.
QString transferModeWord(int32_t mode) {
    if (mode == tmNone) return QStringLiteral("-");
    if (mode < tmOrder || mode > tmNotDamaged) return QString();
    const QStringList words = UnitCV100::GetText(47).split(u';');
    return mode - 1 < words.size() ? words.at(mode - 1).trimmed() : QString();
}

// The name comes from transferModeName and not from the language texts. signOrOpenDocument hands
// it to the signature step. Modes outside the range give an empty string.
QString transferModeSignName(int32_t mode) {
    return mode >= tmOrder && mode <= tmNotDamaged ? QString::fromLatin1(transferModeName(mode)) : QString();
}

// An action noted on the holding wins. Without one the owner type decides: a holding with a person
// or in a bunch counts as issued, damaged and lost ones have their own mode, and other types give
// tmNone.
uint8_t printModeOfHolding(const TOwnerInfo& holding) {
    if (holding.Action != tmNone) return static_cast<uint8_t>(holding.Action);
    switch (holding.OwnerType) {
    case owAPerson:
    case owBunch: return tmIssue;
    case owDamaged: return tmDamaged;
    case owLost: return tmLost;
    default: return tmNone;
    }
}

// Loads one holding into the value store, which the template filling reads later. The store can be
// used again for another holding, because the related ids are cleared and each line replaces the
// older one of the same name.
void fillHoldingPrintValues(const TOwnerInfo& holding, bool preview, TValuesSampler& values) {
    TMiniDB& db = mainDB();
    values.related.fill(0);
    values.item = holding.ItemID;
    // Files an id under the number of its class; makeDocumentBaseName later reads the person from
    // slot 5. Ids of 0 or less and classes outside 1 to 255 are skipped, which keeps the index
    // within the array. Of two ids with the same class the later one stays, so the order of the
    // calls below counts.
    const auto relate = [&values, &db](int64_t id) {
        if (id <= 0) return;
        const int cls = db.getItemClass(id);
        if (cls > 0 && cls < 256) values.related[size_t(cls)] = id;
    };
    relate(holding.ItemID);
    relate(holding.HolderID);
    relate(holding.CabinetID);
    // The flag is only raised here, never cleared: a store that already asks for the zero document
    // number keeps asking for it.
    values.zeroDocumentNumber = values.zeroDocumentNumber || preview;

    QString deadline = displayDate(holding.Deadline);
    // A preview without a deadline shows a sample date, so that its place in the template is not
    // blank: on 2025-01-01 that is 2026-01-02. A real receipt keeps the empty deadline.
    if (deadline.isEmpty() && preview)
        deadline = PackedDateToText(DateToPackedDate(platform::currentClock().today().addDays(366)));
    const QString hook = hookOfKeyInCabinet(holding.ItemID, holding.CabinetID);
    // A holding without a date is printed with today's, and one without a quantity counts as one
    // piece.
    const QString date = holding.Date.trimmed().isEmpty() ? PackedDateToText(GetLocalPackedDate())
                                                          : displayDate(holding.Date);
    const QString quantity = holding.Quantity.trimmed().isEmpty() ? QStringLiteral("1") : holding.Quantity.trimmed();
    // The hook is stored twice, so that a template finds it under either name.
    const std::pair<const char*, QString> lines[] = {
        {"item.copyid", holding.CopyID},
        {"handover.date", date},
        {"handover.time", holding.Time},
        {"handover.returndeadline", deadline},
        {"handover.user", getCurrentUserPrintName()},
        {"handover.remark", holding.Remark},
        {"handover.documentnumber", holding.DocNumber},
        {"handover.guid", holding.GUID},
        {"handover.quantity", quantity},
        {"handover.hook", hook},
        {"item.hook", hook},
        {"handover.actionverb", transferModeWord(printModeOfHolding(holding))},
    };
    // Removing the older lines first leaves one line for each name. The prefix includes the equals
    // sign, so that a longer name with the same beginning is not removed along with it.
    for (const auto& [name, value] : lines) {
        const QString prefix = QString::fromLatin1(name) + u'=';
        values.values1.erase(std::remove_if(values.values1.begin(), values.values1.end(),
                                            [&prefix](const QString& l) { return l.startsWith(prefix); }),
                             values.values1.end());
        values.values1.append(prefix + value);
    }
}

// Decides between a Word file and HTML text and leaves the result in rec. An early return is
// final; the other ways end at the HTML text below. The sourceKind set here: 2 HTML text in place
// of Word, 3 the default HTML text, 4 the record's own Word file, 5 the shipped one, 6 the
// configured one, 7 no usable Word file, 8 no HTML text found, 9 a Word template where Word is not
// wanted and HTML not allowed.
void resolveTemplateSource(TTemplateSolutionRec& rec, uint8_t mode, bool wantWord, bool checkFile, bool strict,
                           bool allowHtml) {
    prepareTemplateRec(rec);
    const bool stored = rec.id > 0;
    const auto useWordFile = [&rec](const QString& file, int state) {
        rec.isWord = true;
        rec.wordFilePath = file;
        rec.sourceKind = state;
    };
    const auto configuredWordFile = [&rec, mode]() -> QString {
        return getFormTemplateFile(rec.dsKind, static_cast<TransferModeType>(mode));
    };
    // The configured Word file steps in only for a record that is not stored and has no text of
    // its own; a stored template or a given text is not replaced by it.
    if (!rec.isWord && wantWord && !stored && rec.htmlText.isEmpty()) {
        const QString file = configuredWordFile();
        if (!file.isEmpty()) {
            useWordFile(file, 6);
            return;
        }
    }
    // A Word template where Word is not wanted: its HTML text is used when that is allowed,
    // otherwise the result is 9.
    if (rec.isWord && !wantWord) {
        rec.isWord = false;
        if (!allowHtml) {
            rec.sourceKind = 9;
            return;
        }
        rec.sourceKind = 2;
    } else if (rec.isWord) {
        rec.sourceKind = 4;
        // Without a file of its own the record takes the configured one and is finished with it.
        // Only when none is configured is the shipped file asked for, and that lookup returns only
        // a file that exists.
        if (rec.wordFilePath.isEmpty()) {
            if (const QString file = configuredWordFile(); !file.isEmpty()) {
                useWordFile(file, 6);
                return;
            }
            const QString shipped = getDefaultTemplateFile(mode, true, true);
            if (!shipped.isEmpty()) useWordFile(shipped, 5);
        }
        if (checkFile && !rec.wordFilePath.isEmpty() && !QFileInfo(rec.wordFilePath).isFile()) {
            // A strict caller gets 7 with isWord and the path kept, so it can name the file.
            // Otherwise the path is cleared, which leads on to the HTML text.
            if (strict) {
                rec.sourceKind = 7;
                return;
            }
            rec.wordFilePath.clear();
        }
        if (!rec.wordFilePath.isEmpty()) return;
        rec.isWord = false;
        if (!allowHtml) {
            rec.sourceKind = 7;
            return;
        }
        rec.sourceKind = 2;
    }
    rec.isWord = false;
    // Text that the record already has is kept. Only an empty one is replaced by the default for
    // the mode, and then the kind set above gives way to 3 or 8.
    if (rec.htmlText.isEmpty()) {
        rec.htmlText = loadTemplateHtml(mode);
        rec.sourceKind = rec.htmlText.isEmpty() ? 8 : 3;
    }
}

// Joins the date, the person, the key system, the item, the copy and the word of the transfer,
// leaving out what is empty. Example: "2025-03-01 Person_One Main K7 2 Issue". Without a value
// store only the date and the word remain.
QString makeDocumentBaseName(TPrintOrder& order) {
    QString text = platform::currentClock().today().toString(QStringLiteral("yyyy-MM-dd"));
    if (order.hasValuesSampler()) {
        TValuesSampler& v = order.valuesSampler();
        TMiniDB& db = mainDB();
        const int64_t person = v.related[5];
        QString name = person > 0 ? QString::fromUtf8(db.getCachedName(person)).trimmed() : QString();
        // Underscores keep the parts of the person's name together, as blanks separate the parts
        // of the file name.
        name.replace(u' ', u'_');
        if (!name.isEmpty()) text += u' ' + name;
        const QString item = v.item > 0 ? QString::fromUtf8(db.getCachedName(v.item)).trimmed() : QString();
        if (!item.isEmpty()) text += u' ' + keySystemNameOfItem(v.item) + u' ' + item;
        for (const QString& line : std::as_const(v.values1))
            if (line.startsWith(QLatin1String("item.copyid="))) {
                // The prefix "item.copyid=" has 12 characters, so the value begins at index 12.
                const QString copy = line.mid(12).trimmed();
                if (!copy.isEmpty()) text += u' ' + copy;
                break;
            }
    }
    const QString word = transferModeWord(order.transType);
    if (!word.isEmpty() && word != u"-") text += u' ' + word;
    // simplified() joins double blanks, such as those an empty key system name leaves behind.
    return safeDocumentBaseName(text.simplified());
}

// Fills the HTML template of the order and turns the page into a PDF. True means that the file
// exists and the document time is set. False has shown a message, except when the user cancelled
// or the program is ending.
bool outputTemplateAsPdf(TPrintOrder& order) {
    if (!order.hasValuesSampler()) {
        MsgError(QStringLiteral("Err #36"));
        return false;
    }
    TValuesSampler& values = order.valuesSampler();
    values.zeroDocumentNumber = values.zeroDocumentNumber || order.outputMode == 3;
    // The text is kept as it was before the conversion, because the error message shows the
    // template as written.
    const QString templateText = order.templateRec.htmlText;
    if (templateText.isEmpty()) {
        MsgError(translated(QStringLiteral("Druckvorlage nicht gefunden")));
        return false;
    }
    QString converted = templateText;
    (void)convertHashPlaceholders(converted);
    // Pages whose head shows the date leave the template's own date out (only for this fill).
    values.dateInPageHead = pagesShowToday(order, values.documentTitle());
    TFilledTemplate filled = fillHtmlTemplate(converted, values);
    // The value store stays with the order, so the flag is taken back at once; otherwise a later
    // fill would leave out the date too.
    values.dateInPageHead = false;
    converted.clear();
    // A list handed over to the values is in the page now: it is not kept beside the PDF.
    if (values.ownsListObject()) values.setListObject(nullptr, false);
    // A program that is ending makes no document (the fill lets messages run), nor does a list
    // print cancelled while its page was built.
    if (platform::applicationTerminating() || listPrintCancelled()) return false;
    if (!filled.ok) {
        MsgError(filled.errorText(templateText));
        return false;
    }
    // Has to be looked for before the page is moved into the renderer, which leaves nothing here
    // to search.
    if (filled.html.contains(QLatin1String("<img src=\""), Qt::CaseInsensitive)) order.holdsPictures = true;
    // Handed over: a long list's page is not kept twice while its PDF is made.
    const TResultRec rec = renderPrintOrderPdf(std::move(filled.html), order);
    if (rec.Code == rErr_Handled) return false; // cancelled by the user
    if (rec.Code >= rErr) {
        // What failed in words, then why (a converter's failure names the converter).
        MsgError(translated(QStringLiteral("Das PDF-Dokument konnte nicht erstellt werden.")) + u'\r' +
                 (rec.Code == rDLLError && !rec.FileName.isEmpty()
                      ? rec.FileName
                      : ResultText(rec.Code) + (rec.FileName.isEmpty() ? QString() : u'\r' + rec.FileName)));
        return false;
    }
    // A good result code alone is not enough: the steps after this one need the file itself.
    if (order.pdfFile.isEmpty() || !QFileInfo(order.pdfFile).isFile()) {
        MsgError(QStringLiteral("Err #38b"));
        return false;
    }
    // A time that was set earlier is kept, so a repeated output does not change it.
    if (!order.documentTime.isValid()) order.documentTime = platform::currentClock().now();
    return true;
}

// Pairs each value with the old names written between hash signs, for replacement in a Word file.
// The entry for item.name gives the same text for #Key# and #Schluessel#; an entry with one old
// name gives one pair. A value that cannot be found gets no pair.
QList<QPair<QString, QString>> wordPlaceholderValues(TValuesSampler& values) {
    QList<QPair<QString, QString>> pairs;
    // Both list aliases end at the one marker the list goes to.
    pairs.append({QStringLiteral("#KeyTable#"), QStringLiteral("#List#")});
    // fillHtmlTemplate sets this to true on the same kind of store, so each way sets it for itself
    // before it asks for values.
    values.doorsAsHtml = false;
    for (const TPlaceholder& p : getPlaceholderList()) {
        // The list is no text value: the table goes into the document at the list marker.
        if (p.newName.isEmpty() || p.newName == "list") continue;
        const TSampledValue v = values.getValue(QString::fromUtf8(p.newName), {});
        if (v.result != rOk) continue;
        // The document is filled by our own writer, which takes a value of any length whole.
        const QString text = htmlUnescape(v.value);
        for (const QByteArray& alias : {p.oldName2, p.oldName})
            if (!alias.isEmpty()) pairs.append({u'#' + QString::fromUtf8(alias) + u'#', text});
    }
    // A list's heading has no name in the table above; list templates write it "#Title#".
    if (const TSampledValue t = values.getValue(QStringLiteral("doc.title"), {}); t.result == rOk)
        pairs.append({QStringLiteral("#Title#"), htmlUnescape(t.value)});
    return pairs;
}

// Fills the Word template and saves it as a Word document or a PDF, as the order's format says.
// Unlike outputTemplateAsPdf it picks the target path itself when the order has none.
bool outputTemplateViaWord(TPrintOrder& order) {
    if (!order.hasValuesSampler()) {
        MsgError(QStringLiteral("Err #36w"));
        return false;
    }
    TValuesSampler& values = order.valuesSampler();
    values.zeroDocumentNumber = values.zeroDocumentNumber || order.outputMode == 3;
    const QString file = order.templateRec.wordFilePath;
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        MsgError(translated(QStringLiteral("Druckvorlage nicht gefunden.")) + u'\r' + file);
        return false;
    }
    // The person's and the item's values come from the field definitions; without them a
    // receipt would keep its placeholders (the loader has said why).
    if (!fieldDefinitions().loadFieldsCsv(false)) return false;
    const bool docx = order.outputFormat == kOutputWord;
    const QString ext = docx ? QStringLiteral(".docx") : QStringLiteral(".pdf");
    // A path given by the caller is kept, and nothing here marks it as temporary. Only a file name
    // made here is registered for deletion later.
    if (order.pdfFile.isEmpty()) {
        newInstanceTempFileName(order.pdfFile, ext);
        if (order.pdfFile.isEmpty()) {
            MsgError(QStringLiteral("Err #38 t2\rCannot create file in temp folder."));
            return false;
        }
        order.pdfIsTemporary = true;
        DeleteFileLater(order.pdfFile);
    }
    TWordFillJob job;
    job.templateFile = file;
    job.values = wordPlaceholderValues(values);
    job.listMarker = QStringLiteral("#List#");
    // The cast gives null when there is no list or it is no TTable. The job holds only a pointer,
    // so the value store must keep the list until the document is filled.
    job.list = dynamic_cast<const TTable*>(values.listObject());
    job.targetFile = order.pdfFile;
    if (platform::applicationTerminating()) return false;
    const TWordFillResult r = fillWordDocument(job);
    if (!r.ok || !QFileInfo(order.pdfFile).isFile()) {
        MsgError(QStringLiteral("Err #38w\rCannot save file:\r") + order.pdfFile +
                 (r.errorText.isEmpty() ? QString() : u'\r' + r.errorText));
        return false;
    }
    // Taken after the document is written, as the size and time are not final before that.
    if (order.pdfIsTemporary) GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    if (!order.documentTime.isValid()) order.documentTime = platform::currentClock().now();
    return true;
}

// The template's kind must be settled before this call, which resolveTemplateSource does by
// setting isWord.
bool outputTemplatedDocument(TPrintOrder& order) {
    return order.templateRec.isWord ? outputTemplateViaWord(order) : outputTemplateAsPdf(order);
}

// Ends an order with a signature or by opening the document. The outcome is 4 when signed, 2 for
// an opened Word document and 3 for an opened PDF; without a file it stays as it was.
void signOrOpenDocument(TPrintOrder& order) {
    if (order.pdfFile.isEmpty()) return;
    // The tests run from left to right, so the signing starts only for a PDF that wants it,
    // outside output mode 3 and with a pad present. When signPdf answers false, the document is
    // opened instead.
    if (order.signOnPad && order.outputMode != 3 && order.outputFormat == kOutputPdf && anyPadAvailable() &&
        signPdf(order.pdfFile, transferModeSignName(order.transType), order.signAutostart)) {
        order.outcome = 4;
        return;
    }
    order.outcome = order.outputFormat == kOutputWord ? 2 : 3;
    (void)openDocumentFile(order.pdfFile);
}

} // namespace clavora
