#pragma once
// The HTML renderer: lays one HTML page out over pages through an output adapter.
//
// Entry point for converting HTML to PDF with the own engine:
//
//   bool renderHtmlToPdf(const QByteArray& html, const TRenderOptions& options,
//                        const QString& pdfPath, TErrorList* errors);
//
// parses the page, loads its style sheets, lays the body out at the width of the A4 writing
// area (margins in millimetres) and writes the PDF file. True only when the file was written.
// errors (may be nullptr) receives the engine's notes on success too: styles not taken,
// unknown tags, and on failure the reason ("Error parseHtml()", "Error transferHtmlToDOM()"
// with the result's text, or the write failure). renderHtmlToPdfData does the same into
// memory and gives the result code.
//
// THtmlRenderer itself is the engine's driver: setOutputAdapter, setHtml, transferHtmlToDOM,
// and when that gives rOk or better: layout, placePass, paginatePass, paintPass.
#include "foundation/ErrorUnit.h"
#include "output/DOMUnit.h"
#include "output/HtmlUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace clavora {

class TOutputAdapter;

class THtmlRenderer {
public:
    THtmlRenderer();
    ~THtmlRenderer();
    THtmlRenderer(const THtmlRenderer&) = delete;
    THtmlRenderer& operator=(const THtmlRenderer&) = delete;

    // A different adapter or document replaces the current one (freed when owned).
    void setOutputAdapter(TOutputAdapter* adapter, bool owns);
    void setHtml(THtml* document, bool owns);

    // Builds the draw tree from the tokens between the html start tag and its end tag. Texts
    // directly inside a table or a row make nothing and leave the token list.
    TStandardResult transferHtmlToDOM();
    // For a job that builds the tree once: the end tags of blocks, which only close their
    // blocks while the tree is built, leave the token list as they are met (a long table does
    // not keep them). The tree is not built from the document again: transferHtmlToDOM then
    // answers rStructureErr.
    void setBuildOnce(bool once) { m_buildOnce = once; }
    // Lays the body out at the adapter's writing width; false when it cannot.
    bool layout();
    void placePass();
    void paginatePass();
    // Paints page after page; each page reported to perPage (page, pages), which stops the
    // painting by answering false. False when stopped.
    bool paintPass(const std::function<bool(int32_t page, int32_t pages)>& perPage = {});

    TOutputAdapter* adapter() const { return m_adapter; }
    THtml* document() const { return m_document; }
    TErrorList* errorList() const { return m_errors; }
    TBlockElement* root() const { return m_root.get(); }
    TBlockElement* body() const { return m_body; }
    bool ready() const { return m_ready; }
    // The blocks of the draw tree of the last transfer (a measure of the work the layout has).
    int64_t blockCount() const { return m_blockCount; }

    // One token into the tree below current; the block that is current afterwards.
    TBlockElement* addXmlElementToDom(TBlockElement* current, TXmlElement* token);
    void splitTextIntoWords(TBlockElement* block, TXmlElement* token);

private:
    void freeTree();
    void report(TStandardResult code, const QString& text) const;

    THtml* m_document = nullptr;
    std::unique_ptr<THtml> m_ownedDocument;
    TOutputAdapter* m_adapter = nullptr;
    std::unique_ptr<TOutputAdapter> m_ownedAdapter;
    TErrorList* m_errors = nullptr;
    std::unique_ptr<TBlockElement> m_root;
    TBlockElement* m_body = nullptr;
    bool m_ready = false;
    bool m_buildOnce = false;
    bool m_endTagsDropped = false;
    int64_t m_blockCount = 0;
};

// The texts every page carries in its margins: a head (left and right) above the writing area
// and a foot (right) below it, each spacing millimetres away from it (the foot at least in the
// middle of the bottom margin), in Arial. "[page]" stands
// for the page's number and "[topage]" for the page count; any other text is drawn as it is.
struct TPageHeadFoot {
    QString HeaderLeft;
    QString HeaderRight;
    QString FooterRight;
    double HeaderSpacingMm = 2;
    double FooterSpacingMm = 2;
    int32_t FontSizePt = 10;
    // Painted only on a document of more than one page (a receipt's pages).
    bool OnlyOnSeveralPages = false;

    bool isEmpty() const { return HeaderLeft.isEmpty() && HeaderRight.isEmpty() && FooterRight.isEmpty(); }
    // The text with the page variables put in.
    static QString pageText(const QString& text, int32_t page, int32_t pages);
};

struct TRenderOptions {
    bool Landscape = false;
    // Page margins in millimetres.
    int32_t MarginTop = 10;
    int32_t MarginRight = 10;
    int32_t MarginBottom = 10;
    int32_t MarginLeft = 10;
    QString Title;        // the PDF's title
    QString BaseFileName; // resolves relative style sheet links; empty: none are read
    // Told the share done (0..100) between the steps, while the tree is built and laid out, and
    // after each page painted; answering false stops the rendering, which then gives
    // rErr_Handled and no PDF.
    std::function<bool(int32_t percent)> Progress;
    // Told once, when every page is painted: what is left (the file's end, the layout let go)
    // takes a while on a long document and tells no share done.
    std::function<void()> Finishing;
    TPageHeadFoot HeadFoot; // none while empty
};

struct TRenderResult {
    TStandardResult Code = rErr; // rOk or better on success
    QByteArray Pdf;
    int32_t PageCount = 0;
};

TRenderResult renderHtmlToPdfData(const QByteArray& html, const TRenderOptions& options, TErrorList* errors);
// The same into the file at pdfPath, each page written as soon as it is painted (a long document
// is never held whole); the file is made beside and replaces pdfPath only when it is whole
// (rCannotCreateFile when it cannot be made or written). No Pdf in the result.
// The page is handed over (a long list's is let go once it is read).
TRenderResult renderHtmlToPdfFile(QByteArray html, const TRenderOptions& options, const QString& pdfPath,
                                  TErrorList* errors);
bool renderHtmlToPdf(const QByteArray& html, const TRenderOptions& options, const QString& pdfPath,
                     TErrorList* errors);

} // namespace clavora
