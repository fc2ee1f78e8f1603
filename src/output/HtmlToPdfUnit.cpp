#include "output/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/WideSLUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/XmlAsListUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"
#include "domain/UnitCV100Globals.h"

#include "output/HtmlRenderingUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <memory>

namespace clavora {

namespace {

// The program's own layout engine behind the conversion's own-engine path: the engine's own
// result (a structure error, a missing html element, ...) or rCannotCreateFile when the file
// cannot be written.
TStandardResult renderWithOwnEngine(QByteArray html, const TOwnEngineOptions& options, const QString& pdfPath,
                                    QString* messages) {
    TRenderOptions render;
    render.Landscape = options.landscape;
    render.MarginTop = options.marginTop;
    render.MarginRight = options.marginRight;
    render.MarginBottom = options.marginBottom;
    render.MarginLeft = options.marginLeft;
    render.Progress = options.progress;
    render.Finishing = options.finishing;
    render.HeadFoot = options.headFoot;
    TErrorList errors;
    // Straight into the file: a long list's PDF is never held in memory as well.
    const TStandardResult code = renderHtmlToPdfFile(std::move(html), render, pdfPath, &errors).Code;
    if (messages) *messages = errors.lines().join(u'\r');
    return code;
}

// The converter of the run: started from the interface thread as the print dialog opens (it
// gets ready by itself meanwhile), then handed from job to job.
struct TWarmConverter {
    bool keep = false;
    QString path; // the converter the session runs
    std::unique_ptr<TConverterSession> session;
};

struct TUnitState {
    TOwnEngineRenderer renderer = renderWithOwnEngine;
    TWarmConverter warm;
    std::function<bool(int32_t)> progress;
    bool cancelled = false;
    QString lastError;
};

TUnitState& unitState() {
    static TUnitState s;
    return s;
}

const platform::GlobalResetRegistrar kReset("HtmlToPdfUnit", [] {
    endHtmlToPdfConverter();
    unitState() = TUnitState();
});

// The warm converter; null when none runs (or it runs another program than the one now set).
TConverterSession* warmSession() {
    TWarmConverter& w = unitState().warm;
    if (w.session && (!w.session->isRunning() || w.path != htmlToPdfConverterPath())) w.session.reset();
    return w.session.get();
}

QString finishingMessage() {
    return TranslateText(QStringLiteral("PDF wird fertiggestellt ..."), kLangGerman).Text;
}

// The wait panel of a long document: its bar follows the pages of the own engine, its button
// cancels; while the converter works (which tells no share done, -1) it shows no bar. A
// progress set by a test stands in for it.
class TConversionWait {
public:
    explicit TConversionWait(bool longDocument) {
        // A list print's own panel spans the conversion too, long or short.
        if (unitState().progress || listPrintRunning() || !longDocument) return;
        TShellServices* services = shellServices();
        if (QWidget* main = services ? services->host().mainWidget() : nullptr) {
            m_panel = showWaitPanel(main, UnitCV100::GetText(7),
                                    TranslateText(QStringLiteral("Abbrechen"), kLangGerman).Text);
            m_panel->setMax(100);
        }
    }
    ~TConversionWait() { delete m_panel.data(); }
    TConversionWait(const TConversionWait&) = delete;
    TConversionWait& operator=(const TConversionWait&) = delete;

    std::function<bool(int32_t)> progress() const {
        if (unitState().progress) return unitState().progress;
        if (listPrintRunning())
            return [](int32_t percent) { return listPrintStep(TListPrintPhase::Render, percent, 100); };
        if (!m_panel) return {};
        QPointer<TWaitPanel> panel = m_panel;
        return [panel](int32_t percent) {
            if (!panel) return true;
            if (percent >= 0) panel->setPosition(percent);
            processMessagesCounted();
            return !(panel && panel->cancelled());
        };
    }
    // Says that the pages are done and the file is being finished: the bar stands full for a
    // moment on a long document, and the panel tells why.
    std::function<void()> finishing() const {
        if (listPrintRunning() && !unitState().progress)
            return [] { (void)listPrintStep(TListPrintPhase::Finish, 0, 2); };
        if (!m_panel) return {};
        QPointer<TWaitPanel> panel = m_panel;
        return [panel] {
            if (!panel) return;
            panel->setMessage(finishingMessage());
            processMessagesCounted();
        };
    }

private:
    QPointer<TWaitPanel> m_panel;
};

// An HTML document we convert is never larger than this.
constexpr int64_t kMaxHtmlBytes = 256ll * 1024 * 1024;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

int32_t marginNumber(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

double spacingNumber(const QString& text) {
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    return ok ? n : 0;
}

// "0.##" with "." whatever the locale.
QString formatZoomed(double v) {
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

bool isBlank(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The title of a page in UTF-8 (see htmlDocumentTitle): read from the page's start up to its
// title, not from a copy of the whole page.
QString htmlDocumentTitleOf(const QByteArray& html) {
    const QByteArray head = html.left(64 * 1024).toLower();
    qsizetype end = head.indexOf("</title");
    if (end >= 0) {
        end += 7;
        while (end < head.size() && isBlank(QChar::fromLatin1(head.at(end)))) ++end;
        // The first closing tag ends the title: the start up to it is enough.
        if (end < head.size() && head.at(end) == '>')
            if (QString title = htmlDocumentTitle(QString::fromUtf8(html.left(end + 1))); !title.isEmpty()) return title;
    }
    return htmlDocumentTitle(QString::fromUtf8(html));
}

void logConversion(bool ok, const QString& pdfFile, const QString& detail) {
    addMsg(globalStatusList(), ok ? slInfo : slError, ok ? rOk : rErr, "convertHtmlFileToPdf()",
           TCodePageString(detail), pdfFile);
}

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// The converter keeps every table row on one page and repeats a table's headings on each page
// it goes on to; a row taller than a page starts on a page of its own and goes on over the
// next. The first body row may go on from under its headings (else a tall one would leave them
// and the title alone on the page), and a table without headings (signature lines with their
// labels and names, a receipt's facts) stands whole; a heading stays with what follows it, so
// that a table without headings that moves on to the next page takes the title along. The cells of a row that goes on keep their
// padding at the foot and the top of each page, and the row is closed at the foot of each page
// by the table's foot (see withPageFoots). The rules stand first in the document's head, so
// that a template's own styles may still say otherwise.
const QString kRowsKeptWhole =
    QStringLiteral("<style type=\"text/css\">tr { break-inside:avoid; page-break-inside:avoid; } "
                   "thead { display:table-header-group; } "
                   "thead + tbody > tr:first-child, thead + tfoot.PageFootRule + tbody > tr:first-child "
                   "{ break-inside:auto; page-break-inside:auto; } "
                   "table:not(:has(thead)) { break-inside:avoid; page-break-inside:avoid; } "
                   "h1, h2, h3, h4, h5, h6 { break-after:avoid; page-break-after:avoid; } "
                   "thead ~ tbody > tr > td { box-decoration-break:clone; -webkit-box-decoration-break:clone; } "
                   "tfoot.PageFootRule { display:table-footer-group; } "
                   "tfoot.PageFootRule td { height:0 !important; padding:0 !important; line-height:0; "
                   "border-left-style:none !important; border-right-style:none !important; "
                   "border-bottom-style:none !important; }</style>");

// The converter closes a cell's frame only where the cell ends: a row that goes on over pages
// would stand open at each page's foot. A table with headings gets a foot of no height whose
// cell is framed at its top as the table's other cells are (the template's styles for cells
// reach it); the converter repeats it under the rows of each page, where its top rule closes
// a row that goes on and falls on the last row's own bottom rule elsewhere. A table that has a
// foot of its own keeps it.
const QString kPageFootRule =
    QStringLiteral("<tfoot class=\"PageFootRule\"><tr><td colspan=\"1000\"></td></tr></tfoot>");

// The position just behind the first start tag of that name ("<head" in any case, followed by
// attributes or ">"); -1 when there is none.
qsizetype behindStartTag(const QString& html, QLatin1String name) {
    for (qsizetype at = html.indexOf(u'<' + name, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(u'<' + name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + 1 + name.size();
        if (after < html.size() && (html[after] == u'>' || html[after].isSpace() || html[after] == u'/')) {
            const qsizetype end = html.indexOf(u'>', after);
            return end < 0 ? -1 : end + 1;
        }
    }
    return -1;
}

// Each table's foot stands right behind its headings, where the document's order does not
// matter: a table's foot goes under its rows whatever the place of its tag.
QString withPageFoots(QString html) {
    static const QString headEnd = QStringLiteral("</thead>");
    qsizetype footedTable = -1;
    for (qsizetype at = html.indexOf(headEnd, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(headEnd, at + 1, Qt::CaseInsensitive)) {
        const qsizetype table = html.lastIndexOf(QLatin1String("<table"), at, Qt::CaseInsensitive);
        if (table < 0 || table == footedTable) continue;
        const qsizetype after = at + headEnd.size();
        qsizetype tableEnd = html.indexOf(QLatin1String("</table"), after, Qt::CaseInsensitive);
        if (tableEnd < 0) tableEnd = html.size();
        const qsizetype ownFoot = html.indexOf(QLatin1String("<tfoot"), after, Qt::CaseInsensitive);
        footedTable = table;
        if (ownFoot >= 0 && ownFoot < tableEnd) continue;
        html.insert(after, kPageFootRule);
        at = after + kPageFootRule.size() - 1;
    }
    return html;
}

QString withRowsKeptWhole(QString html) {
    html = withPageFoots(std::move(html));
    qsizetype at = behindStartTag(html, QLatin1String("head"));
    if (at < 0) at = behindStartTag(html, QLatin1String("html"));
    if (at < 0) at = behindStartTag(html, QLatin1String("!doctype"));
    html.insert(std::max<qsizetype>(at, 0), kRowsKeptWhole);
    return html;
}

QByteArray withoutBom(QByteArray html) {
    if (html.startsWith(kUtf8Bom)) html.remove(0, kUtf8Bom.size());
    return html;
}

// The converter's failure as the user reads it: what ended the job, naming the converter.
QString converterFailure(TConverterFailure failure, const QString& reason) {
    const QString path = htmlToPdfConverterPath();
    switch (failure) {
    case TConverterFailure::TimedOut:
        return translated(QStringLiteral("Der HTML-PDF-Konverter %1 ist nicht rechtzeitig fertig geworden.")).arg(path);
    case TConverterFailure::Ended:
        return translated(QStringLiteral("Der HTML-PDF-Konverter %1 wurde unerwartet beendet.")).arg(path);
    default:
        return translated(QStringLiteral("HTML-PDF-Konverter %1: %2"))
            .arg(path, reason.trimmed().isEmpty() ? QStringLiteral("?") : reason.trimmed());
    }
}

// The head and foot of the order with "[title]" and "[date]" put in: a title that carries the
// date already shows it once.
TPageHeadFoot pageHeadFootOf(const TPrintOrder& order, const QString& title) {
    const QString today = PackedDateToText(GetLocalPackedDate());
    const QString date = headDateShown(order.headerLeft, order.headerRight, title, today);
    const auto filled = [&](QString text) {
        text.replace(QLatin1String("[title]"), title);
        text.replace(QLatin1String("[date]"), date);
        return text;
    };
    TPageHeadFoot h;
    h.HeaderLeft = filled(order.headerLeft);
    h.HeaderRight = filled(order.headerRight);
    h.FooterRight = filled(order.footerRight);
    h.HeaderSpacingMm = spacingNumber(order.headerSpacing);
    h.FooterSpacingMm = spacingNumber(order.footerSpacing);
    return h;
}

// The own engine's failure as the user reads it.
QString ownEngineFailure(TStandardResult code, const QString& file) {
    switch (code) {
    case rCannotCreateFile:
    case rFileWriteErr:
        return translated(QStringLiteral("Die Datei konnte nicht geschrieben werden:")) + u'\r' + file;
    default:
        return translated(QStringLiteral("Die HTML-Seite der Liste ist fehlerhaft aufgebaut."));
    }
}

// A long list: the own engine makes each document into a part of its own (with the page's head
// and foot), and the parts are joined into the order's PDF only when all are whole; a cancel
// or a failure leaves the PDF as it was.
bool convertWithOwnEngine(QList<QByteArray> documents, const TPrintOrder& order, QString& error,
                          QString& detail) {
    const TOwnEngineRenderer render = unitState().renderer;
    if (!render) {
        error = translated(QStringLiteral("Die Druckausgabe des Programms steht nicht zur Verf\u00FCgung."));
        return false;
    }
    const TPrintMargins m = order.getMargins();
    const TConversionWait wait(true);
    const std::function<bool(int32_t)> progress = wait.progress();
    const qsizetype count = documents.size();
    QStringList parts;
    bool ok = true;
    for (qsizetype i = 0; ok && i < count; ++i) {
        QString part;
        newInstanceTempFileName(part, QStringLiteral(".pdf"));
        if (part.isEmpty()) {
            error = translated(QStringLiteral("Es konnte keine tempor\u00E4re Datei angelegt werden."));
            ok = false;
            break;
        }
        parts << part;
        TOwnEngineOptions options;
        options.landscape = order.landscape;
        options.marginTop = marginNumber(m.top);
        options.marginRight = marginNumber(m.right);
        options.marginBottom = marginNumber(m.bottom);
        options.marginLeft = marginNumber(m.left);
        if (progress)
            options.progress = [progress, i, count](int32_t percent) {
                return progress(static_cast<int32_t>((i * 100 + std::clamp(percent, 0, 100)) / count));
            };
        if (i + 1 == count) options.finishing = wait.finishing();
        options.headFoot = pageHeadFootOf(order, htmlDocumentTitleOf(withoutBom(documents[i])));
        QString messages;
        const TStandardResult r = render(std::move(documents[i]), options, part, &messages);
        if (r == rErr_Handled) {
            unitState().cancelled = true;
            ok = false;
        } else if (r > rOk) {
            error = ownEngineFailure(r, part);
            detail = messages;
            ok = false;
        }
    }
    // A list print cancelled while its file was finished leaves the target as it was.
    if (ok && !listPrintStep(TListPrintPhase::Finish, 1, 2)) {
        unitState().cancelled = true;
        ok = false;
    }
    QString joinError;
    // One document takes the target's place in one step, whole; a copy of a long list's file
    // would keep the panel standing for seconds. Where the folders lie apart it is copied.
    const bool moved = ok && parts.size() == 1 &&
                       std::rename(QFile::encodeName(parts.first()).constData(),
                                   QFile::encodeName(order.pdfFile).constData()) == 0;
    if (ok && !moved && !mergePdfFiles(parts, order.pdfFile, &joinError)) {
        error = translated(QStringLiteral("Die Datei konnte nicht geschrieben werden:")) + u'\r' + order.pdfFile;
        detail = joinError;
        ok = false;
    }
    for (const QString& f : parts) DeleteFileNowOrLater(f);
    if (ok) (void)listPrintStep(TListPrintPhase::Finish, 2, 2); // the file is whole
    return ok;
}

bool convertWithConverter(TConverterSession& session, const QList<QByteArray>& documents,
                          const QStringList& files, const TPrintOrder& order, QString& error) {
    const TPrintMargins m = order.getMargins();
    TConverterPageSetup setup;
    setup.landscape = order.landscape;
    setup.marginTopMm = marginNumber(m.top);
    setup.marginRightMm = marginNumber(m.right);
    setup.marginBottomMm = marginNumber(m.bottom);
    setup.marginLeftMm = marginNumber(m.left);
    setup.headerLeft = order.headerLeft;
    setup.headerRight = order.headerRight;
    setup.footerRight = order.footerRight;
    setup.headerSpacingMm = spacingNumber(order.headerSpacing);
    setup.footerSpacingMm = spacingNumber(order.footerSpacing);
    setup.date = PackedDateToText(GetLocalPackedDate());
    // A long document shows the wait panel, whose button cancels the job at once.
    bool longDocument = false;
    for (const QByteArray& d : documents) longDocument = longDocument || isLongDocument(d);
    const TConversionWait wait(longDocument);
    const std::function<bool(int32_t)> progress = wait.progress();
    session.setWaitHook(progress ? std::function<bool()>([progress] { return progress(-1); }) : nullptr);
    // Each document is written to a part of its own, the parts joined into the target.
    QStringList parts;
    bool ok = true;
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
        setup.title = htmlDocumentTitleOf(withoutBom(documents[i]));
        QString part;
        newInstanceTempFileName(part, QStringLiteral(".pdf"));
        if (part.isEmpty()) {
            error = translated(QStringLiteral("Es konnte keine tempor\u00E4re Datei angelegt werden."));
            ok = false;
        } else if (!session.convertFileTo(files[i], setup, part)) {
            error = session.error();
            unitState().cancelled = session.failure() == TConverterFailure::Cancelled;
            ok = false;
        } else {
            parts << part;
        }
    }
    session.setWaitHook(nullptr);
    // The converter's part is done: the parts are joined into the file, unless the list print
    // was cancelled meanwhile.
    if (ok && !listPrintStep(TListPrintPhase::Finish, 1, 2)) {
        unitState().cancelled = true;
        ok = false;
    }
    if (ok) ok = mergePdfFiles(parts, order.pdfFile, &error);
    for (const QString& f : parts) DeleteFileNowOrLater(f);
    if (ok) (void)listPrintStep(TListPrintPhase::Finish, 2, 2); // the file is whole
    return ok;
}

} // namespace

void setOwnEngineRenderer(TOwnEngineRenderer renderer) {
    unitState().renderer = std::move(renderer);
}

bool hasOwnEngineRenderer() {
    return static_cast<bool>(unitState().renderer);
}

namespace {
// More "<tr" tags than a short list has.
char16_t codeOf(char c) {
    return static_cast<uint8_t>(c);
}
char16_t codeOf(QChar c) {
    return c.unicode();
}
template <class Text, class Char> bool holdsManyRows(const Text& html, Char open) {
    int32_t rows = 0;
    for (qsizetype at = html.indexOf(open); at >= 0 && at + 3 < html.size(); at = html.indexOf(open, at + 1)) {
        const char16_t a = codeOf(html.at(at + 1)), b = codeOf(html.at(at + 2)), c = codeOf(html.at(at + 3));
        if ((a == 't' || a == 'T') && (b == 'r' || b == 'R') && (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n'))
            if (++rows > kLongDocumentRows) return true;
    }
    return false;
}
} // namespace

bool isLongDocument(const QByteArray& html) {
    return holdsManyRows(html, '<');
}

bool isLongDocument(QStringView html) {
    return holdsManyRows(html, QChar(u'<'));
}

void setConversionProgress(std::function<bool(int32_t percent)> progress) {
    unitState().progress = std::move(progress);
}

bool htmlToPdfCancelled() {
    return unitState().cancelled;
}

QString lastHtmlToPdfError() {
    return unitState().lastError;
}

void setKeepHtmlToPdfConverterWarm(bool keep) {
    unitState().warm.keep = keep;
    if (!keep) endHtmlToPdfConverter();
}

void warmUpHtmlToPdfConverter() {
    TWarmConverter& w = unitState().warm;
    if (!w.keep || warmSession()) return;
    const QString path = htmlToPdfConverterPath();
    if (checkConverterFile(path) != cfOk) return; // the job tells why, as without warming
    // Only the start: the converter gets ready by itself while the user chooses, and the first
    // job opens its page. No thread of our own waits for it.
    auto session = std::make_unique<TConverterSession>();
    if (!session->start(path, htmlToPdfConverterTimeoutMs())) return;
    w.path = path;
    w.session = std::move(session);
}

void endHtmlToPdfConverter() {
    unitState().warm.session.reset();
}

bool htmlToPdfConverterIsWarm() {
    const TWarmConverter& w = unitState().warm;
    return w.session && w.session->isRunning();
}

QString htmlDocumentTitle(const QString& html) {
    static const QRegularExpression re(QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    // Decoded here; the header puts the plain text in escaped.
    QString t;
    decodeEntitiesW(re.match(html).captured(1).simplified(), t);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Own engine

TStandardResult renderHtmlToPdfStream(TRenderOrder& order) {
    order.Message.clear();
    const TOwnEngineRenderer& render = unitState().renderer;
    if (!render) {
        order.Message = QStringLiteral("Error: no own HTML engine");
        return rErr;
    }
    QString pdfPath;
    newInstanceTempFileName(pdfPath, QStringLiteral(".pdf"));
    if (pdfPath.isEmpty()) {
        order.Message = QStringLiteral("Error: no temporary file");
        return rCannotCreateFile;
    }
    unitState().cancelled = listPrintCancelled();
    if (unitState().cancelled) {
        DeleteFileNowOrLater(pdfPath);
        return rErr_Handled;
    }
    const TConversionWait wait(isLongDocument(order.HtmlText));
    const TOwnEngineOptions options{order.Landscape,    order.MarginTop,       order.MarginRight,
                                    order.MarginBottom, order.MarginLeft,      wait.progress(),
                                    wait.finishing(),   order.HeadFoot};
    QString messages;
    // The engine's answer is the job's: a caller tells a page without html element from one
    // whose structure is broken.
    TStandardResult rendered = render(order.HtmlText, options, pdfPath, &messages);
    // A list print cancelled while its file was finished gives no document.
    if (rendered <= rOk && !listPrintStep(TListPrintPhase::Finish, 1, 2)) rendered = rErr_Handled;
    unitState().cancelled = rendered == rErr_Handled;
    QByteArray pdf;
    TStandardResult result = rendered;
    if (rendered <= rOk &&
        (ReadFileToStringMax(pdfPath, pdf, kMaxHtmlBytes) != rOk || !pdf.startsWith("%PDF")))
        result = rFileReadErr;
    DeleteFileNowOrLater(pdfPath);
    order.Message = messages;
    if (result > rOk) return result;
    (void)listPrintStep(TListPrintPhase::Finish, 2, 2); // the document is whole
    order.Stream = pdf;
    return result;
}

bool saveRenderOrderStream(const TRenderOrder& order, const QString& fileName) {
    if (order.Stream.isEmpty()) return false;
    return WriteBufferToFile(fileName, order.Stream.constData(), order.Stream.size()) == rOk;
}

// ---------------------------------------------------------------------------------------------
// Converter path

bool pagesShowToday(const TPrintOrder& order, const QString& title) {
    if (order.useOwnEngine) return false;
    const QString today = PackedDateToText(GetLocalPackedDate());
    const TPageHeadFoot h = pageHeadFootOf(order, title);
    return !today.isEmpty() &&
           (h.HeaderLeft.contains(today) || h.HeaderRight.contains(today) || h.FooterRight.contains(today));
}

bool convertHtmlListToPdf(QString html, TPrintOrder* printOrder) {
    if (html.isEmpty() || !printOrder) return false;
    return convertHtmlStringsToPdf(QStringList{std::move(html)}, printOrder);
}

namespace {

// The own engine's way for a long list into the order's PDF (named here when it has no name).
bool convertLongList(QStringList documents, TPrintOrder& order) {
    unitState().cancelled = false;
    unitState().lastError.clear();
    QList<QByteArray> html;
    for (QString& doc : documents) {
        if (!doc.isEmpty()) html << doc.toUtf8();
        doc = QString(); // the engine's copy is the one kept
    }
    if (html.isEmpty()) return false;
    if (order.pdfFile.isEmpty()) {
        newInstanceTempFileName(order.pdfFile, QStringLiteral(".pdf"));
        if (order.pdfFile.isEmpty()) {
            unitState().lastError = translated(QStringLiteral("Es konnte keine tempor\u00E4re Datei angelegt werden."));
            return false;
        }
        order.pdfIsTemporary = true;
        DeleteFileLater(order.pdfFile);
    }
    if (!IsValidFilePath(order.pdfFile) || !QFileInfo(order.pdfFile).isAbsolute()) return false;
    QString error, detail;
    const bool ok = convertWithOwnEngine(std::move(html), order, error, detail);
    if (!ok && !unitState().cancelled) unitState().lastError = error;
    logConversion(ok, order.pdfFile, ok ? QString() : unitState().cancelled ? QStringLiteral("cancelled") : error + u'\r' + detail);
    if (ok && order.pdfIsTemporary) GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    return ok;
}

} // namespace

bool convertHtmlStringsToPdf(QStringList documents, TPrintOrder* printOrder) {
    if (!printOrder) return false;
    // A list print cancelled while its page was built converts nothing.
    if (listPrintCancelled()) {
        unitState().cancelled = true;
        unitState().lastError.clear();
        return false;
    }
    // Thousands of rows take the converter minutes; the own engine makes them in seconds. A list
    // keeps the route its narrowing to the page was planned for.
    const std::optional<bool> decided = std::exchange(printOrder->listByOwnEngine, std::nullopt);
    bool longDocument = decided.value_or(false);
    if (!decided)
        for (const QString& doc : std::as_const(documents)) longDocument = longDocument || isLongDocument(QStringView(doc));
    if (longDocument) return convertLongList(std::move(documents), *printOrder);
    double factor = gZoomer().ScreenScale;
    if (factor == 0) {
        MsgInfo(QStringLiteral("gZoomer.SysOrigFactor not set"));
        factor = 1.0;
    }
    QStringList files;
    bool ok = true;
    for (const QString& doc : documents) {
        if (doc.isEmpty()) continue;
        QString name;
        newInstanceTempFileName(name, QStringLiteral(".htm"));
        if (name.isEmpty()) {
            ok = false;
            break;
        }
        QString html = withRowsKeptWhole(doc);
        zoomFontSizes(html, factor);
        // The mark tells the converter the encoding whatever the document declares.
        if (WriteStringToFile(name, kUtf8Bom + html.toUtf8()) != rOk) {
            DeleteFileNowOrLater(name);
            ok = false;
            break;
        }
        files << name;
    }
    if (files.isEmpty()) ok = false;
    if (ok) {
        if (printOrder->pdfFile.isEmpty()) {
            newInstanceTempFileName(printOrder->pdfFile, QStringLiteral(".pdf"));
            printOrder->pdfIsTemporary = true;
            DeleteFileLater(printOrder->pdfFile);
        }
        ok = convertHtmlFileToPdf(files, printOrder);
    }
    for (const QString& f : files) DeleteFileNowOrLater(f);
    if (ok && printOrder->pdfIsTemporary) GetFileSizeAndTime(printOrder->pdfFile, printOrder->pdfStamp);
    return ok;
}

namespace {
// Starts the converter for the job (kept afterwards when the run keeps it warm). False when it
// is not there or does not start (error tells why); ok is the job's outcome otherwise.
bool convertOnFreshConverter(const QList<QByteArray>& documents, const QStringList& files,
                             const TPrintOrder& order, bool& ok, QString& error, TConverterFailure& failure) {
    failure = TConverterFailure::Other;
    if (!initDLL()) {
        error = lastDLLError().Detail;
        return false;
    }
    auto session = std::make_unique<TConverterSession>();
    if (!session->open(loadedDLLPath(), htmlToPdfConverterTimeoutMs())) {
        // A converter that does not start is tried again with the next conversion.
        error = session->error();
        failure = session->failure();
        unloadDLL();
        return false;
    }
    ok = convertWithConverter(*session, documents, files, order, error);
    failure = ok ? TConverterFailure::None : session->failure();
    TWarmConverter& warm = unitState().warm;
    if (ok && warm.keep && !warm.session) {
        warm.path = loadedDLLPath();
        warm.session = std::move(session);
    }
    return true;
}
} // namespace

bool convertHtmlFileToPdf(const QStringList& files, TPrintOrder* printOrder) {
    if (!printOrder) return false;
    const QString& target = printOrder->pdfFile;
    if (!IsValidFilePath(target) || !QFileInfo(target).isAbsolute()) return false;
    QStringList existing;
    QList<QByteArray> documents;
    for (const QString& f : files) {
        if (f.isEmpty() || !QFileInfo(f).isFile()) continue;
        QByteArray html;
        if (ReadFileToStringMax(f, html, kMaxHtmlBytes) != rOk) continue;
        existing << f;
        documents << html;
    }
    QString error;
    bool ok = false;
    TConverterFailure failure = TConverterFailure::None;
    unitState().cancelled = false;
    unitState().lastError.clear();
    if (existing.isEmpty()) {
        error = QStringLiteral("no document");
    } else {
        // The converter's answer is the job's: a converter that is not there, does not start or
        // fails the job makes it fail (the caller reports it); nothing else makes the document.
        TWarmConverter& warm = unitState().warm;
        bool converted = false;
        if (TConverterSession* session = warm.keep ? warmSession() : nullptr) {
            ok = convertWithConverter(*session, documents, existing, *printOrder, error);
            failure = ok ? TConverterFailure::None : session->failure();
            // A warm converter that had ended meanwhile or failed at once gives the job to a
            // fresh start; one that ran out of time (or was cancelled) does not run it again.
            converted = ok || unitState().cancelled || failure == TConverterFailure::TimedOut;
            // A converter that went wrong is not trusted with the next job.
            if (!ok) warm.session.reset();
        }
        if (!converted) converted = convertOnFreshConverter(documents, existing, *printOrder, ok, error, failure);
        if (!converted) ok = false;
        // A converter that held a long list holds its memory too: it ends, and the next print
        // dialog starts a fresh one.
        bool longDocument = false;
        for (const QByteArray& d : documents) longDocument = longDocument || isLongDocument(d);
        if (longDocument) warm.session.reset();
    }
    if (!ok && !unitState().cancelled) unitState().lastError = converterFailure(failure, error);
    logConversion(ok, target, ok ? QString() : error);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Font sizes

TFontSizeInfo findFontSize(const QString& html, int64_t start) {
    TFontSizeInfo info;
    static const QString word = QStringLiteral("font-size");
    qsizetype from = std::max<int64_t>(start, 1) - 1;
    const qsizetype n = html.size();
    for (;;) {
        const qsizetype at = html.indexOf(word, from, Qt::CaseSensitive);
        if (at < 0) {
            info.Position = 0;
            return info;
        }
        qsizetype i = at + word.size();
        while (i < n && isBlank(html[i])) ++i;
        if (i >= n) {
            info.Position = -1;
            return info;
        }
        if (html[i] != u':') {
            from = i;
            continue;
        }
        info.Position = at + 1;
        info.ColonPosition = i + 1;
        ++i;
        bool unitSeen = false;
        for (; i < n; ++i) {
            const QChar c = html[i];
            if (isBlank(c)) continue;
            const char16_t u = c.unicode();
            const bool numberChar = u == u'-' || u == u'.' || (u >= u'0' && u <= u'9');
            const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
            if (numberChar && !unitSeen) {
                if (info.NumberStart == 0) info.NumberStart = i + 1;
                info.NumberEnd = i + 1;
                info.NumberText += c;
            } else if (letter) {
                unitSeen = true;
                info.UnitText += c;
            } else {
                break;
            }
        }
        bool ok = false;
        info.Value = info.NumberText.toDouble(&ok); // C locale: "." and no grouping
        info.Valid = ok && !info.NumberText.isEmpty();
        return info;
    }
}

double converterFontScale() {
    const double factor = gZoomer().ScreenScale;
    return factor > 0 ? factor : 1.0;
}

int32_t zoomFontSizes(QString& html, double factor) {
    if (factor == 0 || factor == 1) return 0;
    int32_t count = 0;
    int64_t pos = 1;
    for (;;) {
        const TFontSizeInfo info = findFontSize(html, pos);
        if (info.Position < 1) break;
        if (info.Valid)
            html.replace(info.NumberStart - 1, info.NumberEnd - info.NumberStart + 1,
                         formatZoomed(info.Value * factor));
        pos = info.Position + 10;
        ++count;
    }
    return count;
}

} // namespace clavora
