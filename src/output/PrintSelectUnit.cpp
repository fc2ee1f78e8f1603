/*
 * Carries a print from the selection dialog to a finished file. The frame fills a TPrintOrder that
 * belongs to the caller: the template as soon as it is picked, the other choices when the dialog
 * is about to close or the template editor opens, and the close check keeps the dialog open while
 * a file or a Word template is still needed. After OK, writeTableThroughOrder turns a table into a
 * spreadsheet, a Word document or a PDF, and signOrOpenPdf hands the document to the signature pad
 * or opens it. The order therefore has to outlive the window, and so do the columns given to the
 * frame. The last place the user dragged the dialog to is kept for the run of the program.
 */
#include "output/PrintSelectUnit.h"
#include "platform/MemoryAdvice.h"

#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ExcelUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/SignPadUnit.h"
#include "output/TableUnit.h"
#include "output/WordReceiptUnit.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace clavora {

namespace {
bool g_wordAvailable = true;
TFileChooser g_spreadsheetChooser;
// Where the user last put the dialog: the next one opens there (for the program's run).
std::optional<QPoint> g_userPlace;
constexpr int32_t kTmList = 10;
// Puts the file's three global values back to their starting state. A further global added above
// needs its line here, or its value survives a reset.
const platform::GlobalResetRegistrar kReset("PrintSelectUnit", [] {
    g_wordAvailable = true;
    g_spreadsheetChooser = nullptr;
    g_userPlace.reset();
});

QString tr(const char* german) { return TranslateText(QString::fromUtf8(german), kLangGerman).Text; }

// & < > " and ' back from their entities (the value store escapes for HTML).
QString htmlToPlain(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last, so that text which was escaped twice loses one level only:
    // "&amp;lt;" becomes "&lt;" and not "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}
} // namespace

bool wordDocumentsAvailable() {
    return g_wordAvailable;
}

// The frame reads this while it is being built, so a change shows in the next dialog and not in
// one already open.
void setWordDocumentsAvailable(bool on) {
    g_wordAvailable = on;
}

// ---------------------------------------------------------------------------------------------
// Rules

void collectPrintChoices(const TPrintSelectInputs& in, TPrintOrder& order, TTableCols* columns) {
    order.whatOption = in.whatOption;
    order.landscape = in.landscape;
    // PDF is the fallback. Excel replaces it, and Word, tested last, would win if both were set.
    order.outputFormat = kOutputPdf;
    if (in.excel) order.outputFormat = kOutputSpreadsheet;
    if (in.word) order.outputFormat = kOutputWord;
    // Both signing flags are cleared first, because the same order can pass here several times
    // (before the template editor and at each try to close). A tick taken earlier for a PDF must
    // not stay when the user has changed to Excel or Word.
    order.signOnPad = false;
    order.signAutostart = false;
    if (order.outputFormat == kOutputPdf) {
        order.signOnPad = in.signPad;
        order.signAutostart = in.signAutostart;
    }
    // Tick i belongs to column i, since setColumns adds a row even for a null column. The loop
    // ends at the shorter of the two lists, and with a hidden field box the columns keep the state
    // they had.
    if (in.fieldsVisible && columns) {
        for (int32_t i = 0; i < in.fieldTicks.size() && i < columns->Count(); ++i)
            if (TTableCol* col = columns->item(i)) col->hidden = !in.fieldTicks.at(i);
    }
}

// Decides whether the dialog may close with this result. The choices are written to the order even
// when the user cancels; the template and file checks run for kResultOk and 6 alone. A refusal
// comes back as close = false, with errorPhrase set where the user has to be told why, and the
// dialog stays open for another try.
TPrintCloseOutcome printSelectCloseQuery(int result, const TPrintSelectInputs& in, TPrintOrder& order,
                                         TTableCols* columns, const std::function<QString()>& askFile) {
    TPrintCloseOutcome out;
    collectPrintChoices(in, order, columns);
    if (result != kResultOk && result != 6) return out;
    // A path chosen in an earlier try must not remain when the user now takes PDF: callers read a
    // filled exportFile as a spreadsheet export when they choose the wait message.
    order.exportFile.clear();
    if (order.outputFormat == kOutputWord) {
        // The chosen Word template, or for the default entry the kind's default Word template,
        // with its file there.
        TTemplateSolutionRec rec = order.templateRec;
        // The work is done on a copy, so a refused close leaves the order's template untouched. Id
        // 0 is the combo's default entry; it is marked for Word before it is resolved.
        if (rec.id == 0) rec.useWord = QStringLiteral("1");
        if (rec.isWord || rec.id == 0)
            resolveTemplateSource(rec, static_cast<uint8_t>(order.transType), true, true, true, false);
        // A chosen template that is not a Word template was not resolved above and ends here, as
        // does a default entry for which no Word template was found. Phrase 282 is the message
        // closeQuery shows.
        if (!rec.isWord) {
            out.close = false;
            out.errorPhrase = 282;
            return out;
        }
        order.templateRec = rec;
    }
    if (order.outputFormat == kOutputSpreadsheet) {
        // An empty name means that no file was chosen, or that there is no chooser to ask. The
        // dialog then stays open without a message.
        const QString file = askFile ? askFile() : QString();
        if (file.isEmpty()) {
            out.close = false;
            return out;
        }
        order.exportFile = file;
    }
    return out;
}

// Builds the footer for documents of more than one page. With number 17 the German text reads
// "Quittung Nr. 17, Seite [page] von [topage]", without a number "Seite [page] von [topage]"; the
// bracketed marks stay in the text as they are. The arguments go into one arg call, which replaces
// them in a single pass, so a percent sign in the number is not taken for a further placeholder.
TPageHeadFoot receiptPagesFoot(TPrintOrder& order) {
    TPageHeadFoot foot;
    foot.OnlyOnSeveralPages = true;
    const QString number = order.hasValuesSampler() ? order.valuesSampler().documentNumberText() : QString();
    foot.FooterRight = number.isEmpty()
                           ? tr("Seite %1 von %2").arg(QStringLiteral("[page]"), QStringLiteral("[topage]"))
                           : tr("Quittung Nr. %1, Seite %2 von %3")
                                 .arg(number, QStringLiteral("[page]"), QStringLiteral("[topage]"));
    foot.FooterSpacingMm = 2;
    return foot;
}

// Makes the order's PDF from finished HTML, either through the outside converter or, with
// useOwnEngine, in memory first and then on disk. writeTableThroughOrder depends on the codes:
// rErr_Handled is a cancel and stays silent, rDLLError carries the converter's text in the
// record's file name, and empty HTML gives rEmptyString before anything is written.
TResultRec renderPrintOrderPdf(QString html, TPrintOrder& order) {
    TResultRec rec;
    rec.FunctionName = QStringLiteral("renderPrintOrderPdf()");
    if (html.isEmpty()) {
        rec.Code = rEmptyString;
        return rec;
    }
    if (!order.useOwnEngine) {
        // A cancelled conversion is no error to show; a failed one says why.
        rec.Code = convertHtmlListToPdf(std::move(html), &order) ? rOk : htmlToPdfCancelled() ? rErr_Handled : rDLLError;
        if (rec.Code == rDLLError) SetResultRecFileName(rec, lastHtmlToPdfError());
        return rec;
    }
    TRenderOrder job;
    job.HtmlText = html.toUtf8();
    job.Landscape = order.landscape;
    const TPrintMargins m = order.getMargins();
    job.MarginTop = m.top.toInt();
    job.MarginRight = m.right.toInt();
    job.MarginBottom = m.bottom.toInt();
    job.MarginLeft = m.left.toInt();
    job.HeadFoot = receiptPagesFoot(order);
    rec.Code = renderHtmlToPdfStream(job);
    // Codes from rErr upward end the job before any file is touched. A lower code that is not rOk
    // still gets its file saved and is passed back to the caller.
    if (rec.Code >= rErr) return rec;
    // An order printed a second time still names its earlier temporary file. If that can be
    // deleted, the name is used again; if not, for example because a viewer holds it open, the
    // name is dropped and the next step takes a new one. A file that is not temporary, such as one
    // of a batch, keeps the name its caller gave.
    if (order.pdfIsTemporary && !order.pdfFile.isEmpty() && FileExistsW(order.pdfFile) &&
        !DeleteFileWithRetry(order.pdfFile))
        order.pdfFile.clear();
    if (order.pdfFile.isEmpty()) {
        newInstanceTempFileName(order.pdfFile, QStringLiteral(".pdf"));
        order.pdfIsTemporary = true;
        DeleteFileLater(order.pdfFile);
    }
    if (!saveRenderOrderStream(job, order.pdfFile)) {
        rec.Code = rCannotCreateFile;
        SetResultRecFileName(rec, order.pdfFile);
        return rec;
    }
    // Taken after saving, so that the stamp describes the file just written and not one that had
    // the same name before.
    if (rec.Code == rOk && order.pdfIsTemporary) GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    return rec;
}

// Fills the order's Word template with the table and writes the result to target. An empty string
// means success, so each failure has to return some text. The order must already carry a resolved
// Word file path; a missing file gives phrase 282.
QString writeTableThroughWord(const TTable& table, TPrintOrder& order, const QString& target) {
    const QString source = order.templateRec.wordFilePath;
    if (source.isEmpty() || !QFileInfo(source).isFile()) return GetLngText(282);
    TWordFillJob job;
    job.templateFile = source;
    job.targetFile = target;
    job.listMarker = QStringLiteral("#List#");
    job.list = &table;
    // The newer name of the marker first, so that the table lands at either.
    job.values << qMakePair(QStringLiteral("#KeyTable#"), job.listMarker);
    TValuesSampler& values = order.valuesSampler();
    // A title already set in the order wins over the table's own. The fallback is stored in the
    // order's sampler and stays there after this call.
    if (values.title.isEmpty()) values.title = QString::fromUtf8(table.title);
    // The values a list has, each under its key and the older names of the placeholder table.
    static const struct {
        const char* key;
        QStringList names;
    } kListValues[] = {
        {"doc.title", {QStringLiteral("#doc.title#"), QStringLiteral("#Title#")}},
        {"now.date", {QStringLiteral("#now.date#"), QStringLiteral("#Today#")}},
        {"doc.licensee", {QStringLiteral("#doc.licensee#"), QStringLiteral("#Subscriber#"), QStringLiteral("#general:Licensee#")}},
    };
    for (const auto& v : kListValues) {
        // One sampled value is entered under each of its names, so templates with the older
        // placeholders fill in the same way. A value that cannot be sampled is left out and does
        // not stop the document.
        const TSampledValue sampled = values.getValue(QString::fromLatin1(v.key), {});
        if (sampled.result != rOk) continue;
        // A Word document takes plain text: without the conversion a licensee "A & B" would appear
        // as "A &amp; B".
        for (const QString& name : v.names) job.values << qMakePair(name, htmlToPlain(sampled.value));
    }
    const TWordFillResult r = fillWordDocument(job);
    // A failure without a text of its own gets a general one, because the caller reads an empty
    // string as success.
    return r.ok ? QString() : (r.errorText.isEmpty() ? ResultText(rCannotCreateFile) : r.errorText);
}

// Settles which source a list is printed from. A Word template counts for a PDF only when the
// office converter is there, while Word output asks for one in any case. writeTableThroughOrder
// picks its Word path by the same condition, so the two have to change together.
void resolveListTemplate(TPrintOrder& order) {
    const bool wantWord = (order.templateRec.isWord && isWordAvailable()) || order.outputFormat == kOutputWord;
    resolveTemplateSource(order.templateRec, tmList, wantWord, true, false, true);
}

// Hands the finished document on and records in the order what became of it: 4 when the pad
// program was started, 2 when a Word document was opened, 3 when another document was opened. If
// opening fails, the outcome keeps its earlier value. signPdf stands last in the condition because
// it starts the pad program; when it returns false, the document is opened instead.
void signOrOpenPdf(TPrintOrder& order, const QString& kindName) {
    // The pad program is started and the print goes on: the after-PDF dialog offers the signed
    // copy once the pad program has written it. A preview is never signed.
    if (order.outputFormat == kOutputPdf && order.outputMode != 3 && order.signOnPad && anyPadAvailable() &&
        signPdf(order.pdfFile, kindName, order.signAutostart)) {
        order.outcome = 4;
        return;
    }
    if (openDocumentFile(order.pdfToShow())) order.outcome = order.outputFormat == kOutputWord ? 2 : 3;
}

// Returns the chooser that was set before, so that a caller can put it back. An empty function
// brings the file dialog back.
TFileChooser setSpreadsheetFileChooser(TFileChooser chooser) {
    TFileChooser prev = std::move(g_spreadsheetChooser);
    g_spreadsheetChooser = std::move(chooser);
    return prev;
}

QString chooseSpreadsheetFile(const QString& suggested) {
    if (g_spreadsheetChooser) return g_spreadsheetChooser(suggested);
    QFileDialog* dialog = getExcelCsvSaveDialog(suggested);
    if (!dialog) return QString();
    // Both kinds the program writes, besides the shared filter's two.
    QStringList filters = dialog->nameFilters();
    // Added only if it is not in the list yet, so that a dialog which already has this filter does
    // not show it twice.
    const QString ods = QStringLiteral("OpenDocument (*.ods)");
    if (!filters.contains(ods)) {
        filters << ods;
        dialog->setNameFilters(filters);
    }
    if (!executeCommonDialog(dialog) || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}

// ---------------------------------------------------------------------------------------------
// A choice whose caption wraps at word boundaries where the dialog is narrower than the caption
// (a small window, a large font): every word stays readable, the caption grows downward.

namespace {

// Takes over both the measuring and the painting of the caption. heightForWidth, minimumSizeHint
// and paintEvent all go through wrappedTextRect with the width left beside the indicator; if one
// of them measured differently, the last line could be cut off.
class TWrappingRadioButton final : public QRadioButton {
public:
    TWrappingRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
        // The layouts ask a widget's height for its width only where its policy says so; a
        // radio button's own policy keeps it as wide as its whole caption, this one may shrink
        // to its longest word.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // With a width of 200 and 20 taken by the indicator, the text wraps at 180; two lines of
        // 16 then need 32 + 2 * 1 = 34. The lower limit of 1 covers a widget narrower than its
        // indicator, and the height never falls below that of a plain radio button.
        const QRect text = wrappedTextRect(std::max(1, width - indicatorRoom()));
        return std::max(QRadioButton::sizeHint().height(), text.height() + 2 * kTextPad);
    }
    QSize minimumSizeHint() const override {
        // As wide as the longest word, as tall as the words need at that width.
        int word = 0;
        for (const QString& w : text().split(u' ', Qt::SkipEmptyParts))
            word = std::max(word, fontMetrics().horizontalAdvance(w));
        const int width = indicatorRoom() + word + 2;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const bool focused = option.state & QStyle::State_HasFocus;
        // The style draws the indicator alone. Text and focus state are taken out of the option,
        // as the style would otherwise draw the caption on one line and the focus frame around it;
        // both are drawn below for the wrapped text.
        option.text.clear();
        option.state &= ~QStyle::State_HasFocus;
        painter.drawControl(QStyle::CE_RadioButton, option);
        QRect text = wrappedTextRect(std::max(1, width() - indicatorRoom()));
        text.translate(indicatorRoom(), (height() - text.height()) / 2);
        style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                              palette(), isEnabled(), this->text(), QPalette::WindowText);
        if (focused) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            frame.rect = text.adjusted(-1, 0, 1, 0);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
        }
    }
    // The whole area takes the click, so the lower lines of a wrapped caption select the choice as
    // well.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    static constexpr int kTextPad = 1;
    int indicatorRoom() const {
        return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
               style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
    }
    QRect wrappedTextRect(int width) const {
        // The height of 100000 is only room to wrap into. The rectangle that comes back is as tall
        // as the text needs.
        return fontMetrics().boundingRect(QRect(0, 0, width, 100000),
                                          Qt::AlignLeft | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Where the dialog stands: in the middle of the window until the user drags it by its title
// bar; from then on it stays there (kept whole inside the window) when its size changes or it
// is shown again, and the next dialog opens there.

namespace {

// Watches the title bar for a drag and the window for being hidden. It is a child of the window,
// which deletes it, and is found again by its object name. Once m_moved is set, arrangeBoxes puts
// the window back after each change of size, and hiding it stores the place for the next dialog.
// putAt sets the flag too, so a place taken over from an earlier dialog counts as the user's own.
class TUserPlace final : public QObject {
public:
    explicit TUserPlace(TWindowFrame* window) : QObject(window), m_window(window), m_bar(window->WindowBar) {
        setObjectName(QStringLiteral("PrintSelectPlace"));
        m_bar->installEventFilter(this);
        window->installEventFilter(this);
    }
    bool moved() const { return m_moved; }
    // Puts the window at pos, pulled inside the window it lives in.
    void putAt(const QPoint& pos) {
        m_moved = true;
        QPoint at = pos;
        if (const QWidget* room = m_window->parentWidget()) {
            // In a room 800 wide a window of 500 can start at 300 at most, so x = 400 becomes 300.
            // For a window wider than the room the inner max gives 0; std::clamp must not get an
            // upper limit below the lower one.
            at.setX(std::clamp(at.x(), 0, std::max(0, room->width() - m_window->width())));
            at.setY(std::clamp(at.y(), 0, std::max(0, room->height() - m_window->height())));
        }
        m_window->move(at);
        storeOrigBounds(m_window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only QWidget's own members are used: the events of a window being deleted come here too.
        if (watched == m_bar && event->type() == QEvent::MouseButtonPress)
            m_pressedAt = m_window->pos();
        else if (watched == m_bar && event->type() == QEvent::MouseButtonRelease)
            // The bar's own handling (after this) ends the drag; a click without a move is none.
            m_moved = m_moved || m_window->pos() != m_pressedAt;
        else if (watched == m_window && event->type() == QEvent::Hide && m_moved)
            g_userPlace = m_window->pos();
        // No event is swallowed: the title bar still has to do the dragging itself.
        return false;
    }

private:
    QWidget* m_window;
    QObject* m_bar;
    QPoint m_pressedAt;
    bool m_moved = false;
};

// Null while the window has no place object yet, as during the first arrangeBoxes calls in
// createPrintSelectWindow; callers have to test for it. The class declares no Q_OBJECT, hence the
// search by name and the dynamic_cast.
TUserPlace* userPlaceOf(const TWindowFrame* window) {
    return dynamic_cast<TUserPlace*>(
        window->findChild<QObject*>(QStringLiteral("PrintSelectPlace"), Qt::FindDirectChildrenOnly));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The frame

TPrintSelectFrame::TPrintSelectFrame(TPrintOrder& order, QWidget* parent)
    : TContentFrame(parent), m_order(order) {
    // The frame works on the caller's order itself and not on a copy; that is how the choices
    // reach the code after the dialog.
    setObjectName(QStringLiteral("PrintSelectFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(zoomX(16), zoomY(12), zoomX(16), zoomY(12));
    layout->setSpacing(zoomY(12));

    WhatBox = new QGroupBox(QStringLiteral(" Welche Datens\u00E4tze drucken? "), this);
    WhatBox->setObjectName(QStringLiteral("WhatBox"));
    m_whatLayout = new QVBoxLayout(WhatBox);
    layout->addWidget(WhatBox);

    FieldsBox = new QGroupBox(QStringLiteral(" Zu druckende Felder "), this);
    FieldsBox->setObjectName(QStringLiteral("FieldsBox"));
    auto* fieldsLayout = new QVBoxLayout(FieldsBox);
    FieldsCheckListBox = new QListWidget(FieldsBox);
    FieldsCheckListBox->setObjectName(QStringLiteral("FieldsCheckListBox"));
    fieldsLayout->addWidget(FieldsCheckListBox);
    layout->addWidget(FieldsBox, 1);

    FileTypeBox = new QGroupBox(QStringLiteral(" Dateiart und Textvorlage "), this);
    FileTypeBox->setObjectName(QStringLiteral("FileTypeBox"));
    auto* typeLayout = new QVBoxLayout(FileTypeBox);
    auto radio = [this, typeLayout](const QString& caption, const char* name) {
        auto* r = new QRadioButton(caption, FileTypeBox);
        r->setObjectName(QString::fromLatin1(name));
        typeLayout->addWidget(r);
        return r;
    };
    ExcelRadio = radio(QStringLiteral(" Excel-Tabelle"), "ExcelRadio");
    WordRadio = radio(QStringLiteral(" Word-Dokument"), "WordRadio");
    PdfRadio = radio(QStringLiteral(" PDF-Dokument"), "PdfRadio");
    PdfRadio->setChecked(true);
    auto* signRow = new QHBoxLayout;
    SignPadCheck = new QCheckBox(QStringLiteral(" Signatur-Pad"), FileTypeBox);
    SignPadCheck->setObjectName(QStringLiteral("SignPadCheck"));
    SignPadCheck->setToolTip(QStringLiteral("Unterschrift per Signatur-Pad anfordern"));
    SignPadCheck->setChecked(true);
    SignAutostartCheck = new QCheckBox(QStringLiteral("Signieren sofort starten"), FileTypeBox);
    SignAutostartCheck->setObjectName(QStringLiteral("SignAutostartCheck"));
    SignAutostartCheck->setChecked(true);
    signRow->addSpacing(zoomX(20));
    signRow->addWidget(SignPadCheck);
    signRow->addWidget(SignAutostartCheck);
    signRow->addStretch(1);
    typeLayout->addLayout(signRow);
    TemplateCombo = new QComboBox(FileTypeBox);
    TemplateCombo->setObjectName(QStringLiteral("TemplateCombo"));
    typeLayout->addWidget(TemplateCombo);
    auto* lastRow = new QHBoxLayout;
    LandscapeCheck = new QCheckBox(QStringLiteral("Querformat"), FileTypeBox);
    LandscapeCheck->setObjectName(QStringLiteral("LandscapeCheck"));
    TemplateEdBtn = new QPushButton(QStringLiteral("Vorlage bearbeiten ..."), FileTypeBox);
    TemplateEdBtn->setObjectName(QStringLiteral("TemplateEdBtn"));
    lastRow->addWidget(LandscapeCheck);
    lastRow->addStretch(1);
    lastRow->addWidget(TemplateEdBtn);
    typeLayout->addLayout(lastRow);
    layout->addWidget(FileTypeBox);

    if (!wordDocumentsAvailable()) {
        WordRadio->setEnabled(false);
        WordRadio->setToolTip(QStringLiteral("Word-Dokumente sind noch nicht verf\u00FCgbar."));
    }

    // Excel needs no connection of its own: the three radios exclude each other, so choosing it
    // unticks PDF or Word and one of these two signals arrives.
    connect(PdfRadio, &QRadioButton::toggled, this, [this] { pdfRadioChange(); });
    connect(WordRadio, &QRadioButton::toggled, this, [this] { pdfRadioChange(); });
    connect(TemplateEdBtn, &QPushButton::clicked, this, [this] { templateEdBtnClick(); });
    connect(TemplateCombo, &QComboBox::currentIndexChanged, this, [this] { templateComboSelect(); });
    RegisterFormTranslator(this);
    // PDF was ticked before the signals were connected, so the dependent controls have to be set
    // once by hand.
    pdfRadioChange();
}

// Removes the choices and their buttons. With none left, the choice box disappears and the field
// list is shown whenever there are columns.
void TPrintSelectFrame::clearWhatOptions() {
    qDeleteAll(m_options);
    m_options.clear();
    arrangeBoxes();
}

// Adds a choice to the first box. The tag holds the id in its low byte and, beside it, the flag
// that this choice shows the field list. The id has to lie between 1 and 255, because
// selectedWhatOption masks with 0xFF and returns 0 for no choice. The tick is set before the
// signal is connected, so the boxes are arranged once, at the end.
void TPrintSelectFrame::addWhatOption(const QString& caption, uint8_t id, bool enabled, bool withFields,
                                      bool selected) {
    auto* r = new TWrappingRadioButton(caption, WhatBox);
    r->setObjectName(QStringLiteral("WhatOption%1").arg(id));
    r->setProperty("tag", int(id) | (withFields ? kWhatOptionWithFields : 0));
    r->setEnabled(enabled);
    r->setChecked(selected);
    m_whatLayout->addWidget(r);
    m_options << r;
    connect(r, &QRadioButton::toggled, this, [this] { arrangeBoxes(); });
    arrangeBoxes();
}

uint8_t TPrintSelectFrame::selectedWhatOption() const {
    for (QRadioButton* r : m_options)
        if (r->isChecked()) return uint8_t(r->property("tag").toInt() & 0xFF);
    return 0;
}

// Keeps the pointer without owning it, so the columns have to live as long as the dialog is used;
// null empties the list and hides its box. Each column gets a row, even a null one with an empty
// caption, so that row and column numbers stay equal for collectPrintChoices.
void TPrintSelectFrame::setColumns(TTableCols* columns) {
    m_columns = columns;
    FieldsCheckListBox->clear();
    if (columns) {
        for (int32_t i = 0; i < columns->Count(); ++i) {
            const TTableCol* col = columns->item(i);
            auto* item =
                new QListWidgetItem(col ? QString::fromUtf8(col->caption) : QString(), FieldsCheckListBox);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(col && col->hidden ? Qt::Unchecked : Qt::Checked);
        }
    }
    arrangeBoxes();
}

// Sets which boxes are visible, then fits the window to them. Without choices the field list may
// show; with choices the ticked one decides, and if none is ticked the list stays hidden. It also
// needs at least one column. Without a host window just the visibility is set.
void TPrintSelectFrame::arrangeBoxes() {
    bool withFields = m_options.isEmpty();
    for (QRadioButton* r : m_options)
        if (r->isChecked()) withFields = r->property("tag").toInt() & kWhatOptionWithFields;
    WhatBox->setVisible(!m_options.isEmpty());
    FieldsBox->setVisible(withFields && m_columns && m_columns->Count() > 0);
    if (TWindowFrame* w = host()) {
        // Wide enough for each choice on one line where the window allows (the fonts may have
        // grown since the hint was taken); narrower, a choice wraps.
        int choices = 0;
        for (QRadioButton* r : m_options) choices = std::max(choices, r->sizeHint().width() + zoomX(64));
        // The width is the largest of the layout's hint, the zoomed 420 and the longest choice:
        // with a hint of 380 and a choice needing 500, the dialog asks for 500.
        const QSize size = sizeHint().expandedTo(QSize(std::max(zoomX(420), choices), 0));
        // The window frame centres itself when its size changes; a dialog the user moved stays.
        const QPoint before = w->pos();
        w->setContentSize(size.width(), size.height());
        if (TUserPlace* place = userPlaceOf(w); place && place->moved()) place->putAt(before);
    }
}

void TPrintSelectFrame::showEvent(QShowEvent* event) {
    TContentFrame::showEvent(event);
    // Put off until the event loop runs again, when the showing is finished and the hints are up
    // to date. With the frame as context, the call is dropped if the frame is deleted before then.
    QTimer::singleShot(0, this, [this] { arrangeBoxes(); });
}

// Lists the templates for the order's kind and type and selects one: the id given, or for 0 the
// entry selected until now. With the templates 5, 8 and 12 and the wanted id 8, index 1 is
// selected; if 8 is gone, the first entry, 5, is taken.
void TPrintSelectFrame::fillTemplateCombo(int64_t selectedId) {
    const int64_t before = TemplateCombo->currentData().toLongLong();
    QSignalBlocker block(TemplateCombo);
    TemplateCombo->clear();
    TItemList ids;
    if (mainDB().isLoaded()) listTemplateIds(m_order.orderKind, m_order.transType, ids);
    // Every template of the kind and type, whatever the file type (for a Word document the
    // closing check resolves the default entry to the kind's default Word template).
    for (int32_t i = 0; i < ids.count(); ++i)
        TemplateCombo->addItem(mainDB().getItemFieldW(ids.get(i), "n"), QVariant::fromValue<qlonglong>(ids.get(i)));
    // The combo is never left empty. The one entry with id 0 stands for the default template, and
    // index 0 is valid in every case.
    if (TemplateCombo->count() == 0)
        TemplateCombo->addItem(GetLngText(214), QVariant::fromValue<qlonglong>(0));
    const int64_t wanted = selectedId != 0 ? selectedId : before;
    const int index = TemplateCombo->findData(QVariant::fromValue<qlonglong>(wanted));
    TemplateCombo->setCurrentIndex(index >= 0 ? index : 0);
    block.unblock();
    // The combo's signals were blocked so that emptying and filling it did not load a template at
    // each step. The load for the final entry is therefore done here; without it the order could
    // keep a template the combo no longer shows.
    templateComboSelect();
}

// Brings the order's template in line with the combo. Id 0 prepares the default for the kind and
// type, any other id loads that template.
void TPrintSelectFrame::templateComboSelect() {
    const int64_t id = TemplateCombo->currentData().toLongLong();
    if (id == 0) {
        initTemplateRec(m_order.templateRec, m_order.orderKind, m_order.transType);
        prepareTemplateRec(m_order.templateRec);
    } else {
        loadTemplateRec(m_order.templateRec, id);
    }
}

// Opens the template editor in place of the dialog. The present choices go into the order first,
// so the editor works with the current format and columns; the dialog is hidden meanwhile and
// shown again whatever the result.
void TPrintSelectFrame::templateEdBtnClick() {
    if (userAuth().isDenied(UserCanTextSettings)) return;
    // Disabled before the messages run, so that a second click still waiting in the queue does not
    // open the editor again.
    TemplateEdBtn->setEnabled(false);
    platform::messagePump().processMessages();
    collectPrintChoices(inputs(), m_order, m_columns);
    TWindowFrame* window = host();
    auto* form = qobject_cast<TContentForm*>(window ? window->parentWidget() : nullptr);
    if (window) window->hide();
    const int64_t id = TemplateCombo->currentData().toLongLong();
    // After OK, the template the editor left in the order is selected. After a cancel the combo is
    // filled again only if the selected template no longer exists; otherwise list and selection
    // stay as they were.
    if (showHtmlEditor(form, id, m_order, QString()) == kResultOk) {
        fillTemplateCombo(m_order.templateRec.id);
    } else if (id > 0 && !mainDB().isItemActive(id)) {
        // Deleted in the editor.
        fillTemplateCombo(0);
    }
    TemplateEdBtn->setEnabled(PdfRadio->isChecked());
    if (window) window->show();
}

// Template, editor button and landscape are offered for PDF only, the two signing boxes only if a
// pad program is there as well. The boxes keep their ticks while greyed; collectPrintChoices
// ignores the signing ticks for the other formats.
void TPrintSelectFrame::pdfRadioChange() {
    const bool pdf = PdfRadio->isChecked();
    TemplateCombo->setEnabled(pdf);
    TemplateEdBtn->setEnabled(pdf);
    LandscapeCheck->setEnabled(pdf);
    SignPadCheck->setEnabled(pdf && m_padProgram);
    SignAutostartCheck->setEnabled(pdf && m_padProgram);
}

// Without a pad program both ticks are removed, so a greyed box cannot ask for a signature. A
// later call with true enables the boxes but does not tick them again.
void TPrintSelectFrame::setPadProgram(bool available) {
    m_padProgram = available;
    if (!available) {
        SignPadCheck->setChecked(false);
        SignAutostartCheck->setChecked(false);
    }
    pdfRadioChange();
}

void TPrintSelectFrame::offerPdfOnly() {
    // Ticked before the other two are hidden, or a hidden radio could remain the chosen format.
    PdfRadio->setChecked(true);
    ExcelRadio->hide();
    WordRadio->hide();
}

TPrintSelectInputs TPrintSelectFrame::inputs() const {
    TPrintSelectInputs in;
    in.whatOption = selectedWhatOption();
    in.excel = ExcelRadio->isChecked();
    in.word = WordRadio->isChecked();
    in.pdf = PdfRadio->isChecked();
    in.signPad = SignPadCheck->isChecked();
    in.signAutostart = SignAutostartCheck->isChecked();
    in.landscape = LandscapeCheck->isChecked();
    // isHidden tells whether the box itself was switched off. isVisible would also be false while
    // the whole dialog is not on screen, and the user's field ticks would then be lost.
    in.fieldsVisible = !FieldsBox->isHidden();
    for (int i = 0; i < FieldsCheckListBox->count(); ++i)
        in.fieldTicks << (FieldsCheckListBox->item(i)->checkState() == Qt::Checked);
    return in;
}

// Ties the close check to the dialog. The document's title, made fit for a file name, is suggested
// for the spreadsheet, or "Export" if there is none. Phrase 282 alone brings up a message; a
// cancelled file choice just leaves the dialog open.
void TPrintSelectFrame::closeQuery(TWindowFrame* window, int result, bool& canClose) {
    (void)window;
    const TPrintCloseOutcome out = printSelectCloseQuery(result, inputs(), m_order, m_columns, [this] {
        const QString title = m_order.hasValuesSampler() ? m_order.valuesSampler().title : QString();
        return chooseSpreadsheetFile(title.isEmpty() ? QStringLiteral("Export") : MakeSafeFileName(title));
    });
    if (out.errorPhrase == 282) MsgError(GetLngText(282));
    canClose = out.close;
}

QString printDocumentName(int32_t transType) {
    switch (transType) {
    case tmIssue:
        return tr("Ausgabequittung");
    case tmReturn:
        return tr("R\u00FCcknahmequittung");
    case tmLost:
        return tr("Verlustmeldung");
    case tmDamaged:
        return tr("Defektmeldung");
    case tmFound:
        return tr("Fundmeldung");
    case tmIssueOverview:
        return tr("Ausleih\u00FCbersicht");
    case tmReturnOverview:
        return tr("R\u00FCcknahme\u00FCbersicht");
    case tmList:
        return tr("Liste");
    default:
        return QString();
    }
}

QString printSelectTitle(int32_t transType) {
    (void)transType; // one title for every print: what is printed stands in the dialog itself
    return tr("Drucken oder exportieren");
}

// Builds the dialog around the order and returns it ready to be shown, or null without a form. The
// caller deletes the window after showModal, and the order has to live until then. The frame is
// given back through frameOut so that the caller can set choices, columns and templates before
// showing it.
TWindowFrame* createPrintSelectWindow(TContentForm* form, TPrintOrder& order, bool allowSigning,
                                      TPrintSelectFrame** frameOut) {
    // The dialog lives over the program's window; without one there is none. It keeps the
    // user's zoom, as the window behind it does.
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window) return nullptr;
    auto* frame = new TPrintSelectFrame(order);
    window->setContent(frame, true);
    window->setTitle(printSelectTitle(order.transType), kLangComposed);
    window->OnCloseQuery = [frame](TWindowFrame* w, int result, bool& canClose) {
        frame->closeQuery(w, result, canClose);
    };
    // Signing is ticked when the caller and the program's setting allow it and a pad program
    // is there; without one both boxes stay in the dialog, unticked and greyed.
    frame->setPadProgram(anyPadAvailable());
    // Unticking the pad is enough: the autostart tick has no effect in signOrOpenPdf while
    // signOnPad is off.
    if (!allowSigning || !shellGlobals().sigPadEnabled) frame->SignPadCheck->setChecked(false);
    // Enter goes on with the print, as the dialog's default button.
    window->OkBtn->setDefault(true);
    zoomForm(window, 1);
    // Arranged again because the zoom has changed the sizes. The place object comes after this, so
    // that a remembered position is pulled into the room with the zoomed size.
    frame->arrangeBoxes();
    auto* place = new TUserPlace(window);
    if (g_userPlace) place->putAt(*g_userPlace);
    // A list goes through the outside converter: it starts while the user chooses.
    if (!order.useOwnEngine) warmUpHtmlToPdfConverter();
    if (frameOut) *frameOut = frame;
    return window;
}

// Puts a yes/no question in front of closing without a document. It wraps the handler already set,
// so it has to be called after createPrintSelectWindow. That handler runs first; if it keeps the
// dialog open, or the result is kResultOk, nothing is asked.
void askBeforeClosingWithoutDocument(TWindowFrame& window, const QString& question) {
    window.OnCloseQuery = [inner = window.OnCloseQuery, question](TWindowFrame* w, int result, bool& canClose) {
        if (inner) inner(w, result, canClose);
        if (!canClose || result == kResultOk) return;
        canClose = AskYesNo(question) == platform::mrYes;
    };
}

// The opening sentence is translated by itself, so this question and the two below share one
// phrase for it. The line break has to stay outside the translated texts.
QString closeWithoutReceiptQuestion(bool canBeMadeLater) {
    return tr("Die \u00DCbergabe ist gespeichert.") + u'\r' +
           (canBeMadeLater
                ? tr("Ohne Quittung schlie\u00DFen? Die Quittung kann sp\u00E4ter auf der Schl\u00FCssel-Karte mit "
                     "\u201EDrucken\u201C \u203A \u201EEinzelquittung (\u00DCbergabeprotokoll) ...\u201C gemacht "
                     "werden.")
                : tr("Ohne Quittung schlie\u00DFen? Die Quittung dieser Buchung kann sp\u00E4ter nicht mehr "
                     "gemacht werden."));
}

QString closeWithoutReturnsOverviewQuestion() {
    return tr("Die \u00DCbergabe ist gespeichert.") + u'\r' +
           tr("Ohne R\u00FCcknahme\u00FCbersicht schlie\u00DFen? Sie kann sp\u00E4ter nicht mehr gemacht werden.");
}

QString closeWithoutLoanOverviewQuestion() {
    return tr("Die \u00DCbergabe ist gespeichert.") + u'\r' +
           tr("Ohne Ausleih\u00FCbersicht schlie\u00DFen? Sie kann sp\u00E4ter mit \u201EAusleih\u00FCbersicht "
              "erstellen ...\u201C gemacht werden.");
}

// ---------------------------------------------------------------------------------------------
// Printing a table

bool printTable(TTable& table, const QString& title, QWidget* owner) {
    if (userAuth().isDenied(UserCanPrint)) return false;
    TPrintOrder order;
    order.orderKind = kPlainTableKind;
    order.transType = kTmList;
    order.valuesSampler().title = title;
    // The field list takes its captions from the columns, so those of the header row are copied
    // there before setColumns reads them.
    if (TTableRow* head = table.firstHeaderRow()) head->captionsToCols(table.cols());
    TPrintSelectFrame* frame = nullptr;
    QPointer<TWindowFrame> window = createPrintSelectWindow(contentFormOf(owner), order, false, &frame);
    if (!window) return false;
    frame->clearWhatOptions();
    // A plain table prints as PDF, in landscape; it has no spreadsheet choice and no template
    // of its own to edit (the lists with templates are the cards' own prints).
    frame->PdfRadio->setChecked(true);
    frame->ExcelRadio->hide();
    frame->LandscapeCheck->setChecked(true);
    frame->TemplateEdBtn->hide();
    frame->setColumns(&table.cols());
    frame->fillTemplateCombo(0);
    const int result = window->showModal(frame->PdfRadio);
    // The window goes before the table is written, since its frame still refers to the order and
    // the columns. The choices are in the order by now, also after a cancel.
    delete window.data();
    if (result != kResultOk) return false;

    // Writing and rendering take a while: the print-or-export wait message meanwhile.
    TShellServices* services = shellServices();
    if (services) services->showPrintOrExportMessage(!order.exportFile.isEmpty());
    const TTableOutput out = writeTableThroughOrder(table, title, order, owner);
    if (services) services->hideWaitMessage();
    // An empty error means the user cancelled, so nothing is shown. The table's rows are kept in
    // this case.
    if (!out.written) {
        if (!out.error.isEmpty()) MsgError(out.error);
        return false;
    }
    // From here the caller's table is empty. The after-PDF dialog works from the order and its
    // file and does not need the rows.
    finishWrittenTablePrint(table);
    afterPdfOutput(order, contentFormOf(owner));
    return true;
}

void finishWrittenTablePrint(TTable& table) {
    // A long list's rows and cells are many small blocks.
    const platform::ScopedBulkFree bulkFree;
    // The scope object above has to exist before this call and last until it returns, as the
    // freeing happens in here.
    table.clear(true);
}

// Writes the table in the order's format and hands a Word or PDF document on to be signed or
// opened. A result that is not written has either an error text to show or a true third value,
// which stands for a cancel. On success the order names the file: exportFile for a spreadsheet,
// pdfFile otherwise, even when that is a .docx.
TTableOutput writeTableThroughOrder(TTable& table, const QString& title, TPrintOrder& order,
                                    QWidget* /*owner*/) {
    if (order.outputFormat == kOutputSpreadsheet) {
        if (order.exportFile.isEmpty()) return {false, {}, true}; // no file chosen
        if (!tableToSpreadsheetFile(table, 0, 0, order.exportFile))
            return {false,
                    TranslateText(GlobalLngEnv(),
                                  QStringLiteral("Die Datei konnte nicht geschrieben werden:"), kLangGerman)
                            .Text +
                        QLatin1Char('\r') + order.exportFile};
        return {true, {}};
    }
    if (order.outputFormat == kOutputWord || (order.templateRec.isWord && isWordAvailable())) {
        // A Word template makes the document: as .docx, or converted to PDF (which needs the
        // office converter; without it the table is printed from HTML).
        QString target;
        // Word output gets a .docx name; a Word template chosen for PDF output gets .pdf, and the
        // filling then has to deliver that format.
        newInstanceTempFileName(target, order.outputFormat == kOutputWord ? QStringLiteral(".docx") : QStringLiteral(".pdf"));
        DeleteFileLater(target);
        const QString error = writeTableThroughWord(table, order, target);
        if (!error.isEmpty()) return {false, error};
        order.pdfFile = target;
        order.pdfIsTemporary = true;
        GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    } else {
        QString html;
        // Done before any HTML is built, because both branches below read the table's columns.
        narrowTableToPage(table, order);
        if (!order.templateRec.htmlText.isEmpty()) {
            // The order's HTML template, its list placeholder taking the table.
            QString text = order.templateRec.htmlText;
            (void)convertHashPlaceholders(text);
            TValuesSampler& values = order.valuesSampler();
            if (values.title.isEmpty()) values.title = QString::fromUtf8(table.title);
            // Only ever switched on here: a preview (outputMode 3) sets it, and a value the caller
            // set earlier stays.
            values.zeroDocumentNumber = values.zeroDocumentNumber || order.outputMode == 3;
            order.setListObject(&table, false);
            // Pages whose head shows the date leave the template's own date out (only for this fill).
            values.dateInPageHead = pagesShowToday(order, values.documentTitle());
            const TFilledTemplate filled = fillHtmlTemplate(text, values);
            values.dateInPageHead = false;
            // The order only borrows the table. It is taken back before the returns below, so that
            // no way out leaves the order pointing to a table that may be gone by its next use.
            order.setListObject(nullptr, false);
            // Asked before filled.ok, so that a fill the user broke off is not reported as a
            // faulty template.
            if (listPrintCancelled()) return {false, {}, true};
            if (!filled.ok) return {false, filled.errorText(order.templateRec.htmlText)};
            html = filled.html;
        } else {
            html = QString::fromUtf8(table.tableToHtmlPage(title.toUtf8()));
        }
        // Covers the branch without a template, where building the page can be cancelled too.
        if (listPrintCancelled()) return {false, {}, true};
        const TResultRec rec = renderPrintOrderPdf(std::move(html), order);
        if (rec.Code == rErr_Handled) return {false, {}, true}; // cancelled by the user
        // The converter's own explanation is shown alone here. Other failures get the text for
        // their code, followed by the file name if there is one.
        if (rec.Code == rDLLError && !rec.FileName.isEmpty()) return {false, rec.FileName};
        if (!rec.ok() || order.pdfFile.isEmpty())
            return {false, ResultText(rec.Code) +
                               (rec.FileName.isEmpty() ? QString() : QLatin1Char('\r') + rec.FileName)};
    }
    signOrOpenPdf(order, QStringLiteral("List"));
    return {true, {}};
}

// Turns plain text rows into a table and prints it. The first row becomes the header, and
// printTable takes the column captions from it: {"Nr", "Name"} and {"7", "Tor"} give two captions
// and one body row. No rows at all means no dialog and false. The table lives only for this call,
// which is enough because printTable returns after the document is finished.
bool printTableRows(const QList<QStringList>& rows, const QString& title, QWidget* owner) {
    if (rows.isEmpty()) return false;
    TTable table;
    table.title = title.toUtf8();
    table.fixedRows = 1;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        TTableRow* row = table.addRow();
        if (r == 0) row->rowKind = rkHeader;
        for (qsizetype c = 0; c < rows.at(r).size(); ++c)
            row->setCellText(int32_t(c), rows.at(r).at(c).toUtf8());
    }
    return printTable(table, title, owner);
}

} // namespace clavora
