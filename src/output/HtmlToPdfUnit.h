#pragma once
// HTML of lists and receipts to PDF, two ways: the own layout engine renders one HTML text
// into PDF bytes; the outside converter (wkHtmlToXDynamic.h) turns HTML documents into the PDF
// file of a print order, with the order's page set-up, header and footer, several documents
// joined in order. Each way answers for itself: a converter that is missing, does not start or
// fails a job makes the conversion fail (the loader shows why it is missing).
#include "foundation/ErrorUnit.h"
#include "output/HtmlRenderingUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace clavora {

class TPrintOrder;

// One job of the own engine.
struct TRenderOrder {
    QByteArray HtmlText; // UTF-8
    bool Landscape = false;
    int32_t MarginTop = 0; // millimetres
    int32_t MarginRight = 0;
    int32_t MarginBottom = 0;
    int32_t MarginLeft = 0;
    QByteArray Stream; // receives the PDF
    QString Message;   // the engine's notes after the job
    TPageHeadFoot HeadFoot; // the pages' head and foot; none while empty
};

// The own engine's entry: renders html into a PDF file at pdfPath; notes (styles not taken,
// layout problems) go to messages. The layout engine installs it.
struct TOwnEngineOptions {
    bool landscape = false;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    int32_t marginLeft = 0;
    // The rendering's progress (0..100); answering false stops it (see TRenderOptions).
    std::function<bool(int32_t percent)> progress;
    // Told when every page is painted and only the file's end is left (see TRenderOptions).
    std::function<void()> finishing;
    TPageHeadFoot headFoot; // the page's head and foot; none while empty
};
// It answers rOk (or better) when the file was written, else the engine's result code. The page
// is handed over: a long list's is let go as soon as the engine has read it.
using TOwnEngineRenderer = std::function<TStandardResult(
    QByteArray html, const TOwnEngineOptions& options, const QString& pdfPath, QString* messages)>;
// The program's own layout engine unless another is set (tests); empty: none.
void setOwnEngineRenderer(TOwnEngineRenderer renderer);
bool hasOwnEngineRenderer();

// One font-size declaration found in an HTML text (positions 1-based).
struct TFontSizeInfo {
    QString NumberText;
    QString UnitText;
    int64_t Position = 0; // of "font-size"; 0 none found, -1 the text ended before a colon
    int64_t ColonPosition = 0;
    int64_t NumberStart = 0;
    int64_t NumberEnd = 0;
    double Value = 0;
    bool Valid = false;
};
// The next declaration from start (1-based) on.
TFontSizeInfo findFontSize(const QString& html, int64_t start);

// The own engine: rOk with the PDF in Stream; otherwise the engine's result (rStructureErr for a
// page that cannot be parsed, rHtmlTagMissing without html element, ...), rErr without an engine.
TStandardResult renderHtmlToPdfStream(TRenderOrder& order);
bool saveRenderOrderStream(const TRenderOrder& order, const QString& fileName);

// A list goes to the converter; a long one (isLongDocument) is made by the own engine, which is
// many times faster on thousands of rows, with the order's head and foot on every page ("[title]"
// the document's title, "[date]" today's date unless the title carries it, "[page]/[topage]").
// Several documents are made one by one and joined whole.
// The documents are taken by value: handed over (moved), a long list's page is let go as soon
// as the engine has its own copy.
bool convertHtmlListToPdf(QString html, TPrintOrder* printOrder);
// Whether every page of the order's PDF shows today's date in its head or foot (as "[date]", or
// in a document title that carries it): the document itself then leaves its own date out, so
// that a page shows the date once. Never for a document of the own engine's receipt way.
bool pagesShowToday(const TPrintOrder& order, const QString& title);
bool convertHtmlStringsToPdf(QStringList documents, TPrintOrder* printOrder);
// The converter's answer: false when it is not there, does not start, fails the job or the
// user cancels a long one (htmlToPdfCancelled).
bool convertHtmlFileToPdf(const QStringList& files, TPrintOrder* printOrder);
// Every font-size number times factor ("0.##"); the number of declarations met.
int32_t zoomFontSizes(QString& html, double factor);
// The factor by which the converter's way multiplies a document's font sizes (the screen's
// scale; 1 when it is not known yet).
double converterFontScale();

// The title of an HTML text (the content of its first title element); ''.
QString htmlDocumentTitle(const QString& html);
// A long document (more table rows than this) is made by the own engine under a wait panel
// whose bar follows its progress and whose button cancels (the own engine's receipts show it
// too). The converter takes seconds for each further few hundred rows, the own engine a tenth.
constexpr int32_t kLongDocumentRows = 500;
bool isLongDocument(const QByteArray& html);
bool isLongDocument(QStringView html);
// Replaces the wait panel of a long conversion (tests): told the share done (0..100; -1 while
// the converter works, about every 100 ms), false cancels.
void setConversionProgress(std::function<bool(int32_t percent)> progress);
// Whether the user cancelled the last conversion (its failure is then no error to show).
bool htmlToPdfCancelled();
// Why the last conversion failed, in words (naming the converter when it was the converter's
// job); '' after a success.
QString lastHtmlToPdfError();

// The converter kept running for the whole program run: once allowed (the program allows it at
// start; tests leave it off), warmUpHtmlToPdfConverter starts its process (the print dialog
// calls it as it opens; the converter gets ready by itself, no thread of ours waits for it),
// later conversions reuse the running converter, and
// endHtmlToPdfConverter ends it (at program end). A warm converter that fails a job is ended;
// when it had ended or failed at once, the job runs once more on a fresh start, but never after
// it ran out of time or was cancelled.
void setKeepHtmlToPdfConverterWarm(bool keep);
void warmUpHtmlToPdfConverter();
void endHtmlToPdfConverter();
// A converter is running (or starting) for later jobs.
bool htmlToPdfConverterIsWarm();

} // namespace clavora
