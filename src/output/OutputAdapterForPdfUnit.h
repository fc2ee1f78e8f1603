#pragma once
// The output adapter that writes A4 PDF pages (72 pixels per inch: one pixel is one point).
//
// TPdfDocument collects the pages, the fonts by number and the pictures by number, and writes
// the file through Qt's PDF writer when it is saved: fonts are embedded as subsets of the
// glyphs used, and a picture registered once is stored once however often it is drawn.
#include "output/OutputAdapterForCanvasUnit.h"

#include <QImage>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clavora {

class TPdfDocument;

// One recorded page. Font and colour changes reach the content only when they differ from the
// previous ones.
class TExtPdfPage {
public:
    explicit TExtPdfPage(bool landscape) : m_landscape(landscape) {}

    bool landscape() const { return m_landscape; }
    // A4 in points.
    int32_t paperWidth() const { return m_landscape ? 842 : 595; }
    int32_t paperHeight() const { return m_landscape ? 595 : 842; }

    void SetFont(int32_t fontNumber, int32_t size);
    // stroke: the colour of lines; otherwise of text and fills.
    void SetColor(uint32_t colour, bool stroke);
    bool hasFont() const { return m_lastFont >= 0; }

    // y is the baseline.
    void WriteText(float x, float y, const QString& text, bool underline, bool strikeThrough);
    // yBottom is the lower edge.
    void DrawImage(float x, float yBottom, float w, float h, int32_t imageNumber);
    void DrawLine(float x1, float y1, float x2, float y2, float lineWidth);
    void DrawRect(float x, float yBottom, float w, float h, float lineWidth, bool fill, bool stroke);

    // How often a font or colour was really set (for checks of the content).
    int fontChanges() const { return m_fontChanges; }
    int colourChanges() const { return m_colourChanges; }

    // The drawing recorded so far is dropped (the page has been written).
    void dropDrawing();

    struct Op {
        enum Kind { Font, Colour, Text, Image, Line, Rect };
        explicit Op(Kind k) : kind(k) {}
        Kind kind;
        float a = 0, b = 0, c = 0, d = 0, lineWidth = 0;
        int32_t number = 0; // font, image or colour value
        int32_t size = 0;
        bool flag1 = false, flag2 = false; // stroke; underline/fill; strike/stroke
        QString text;
    };
    const std::vector<Op>& ops() const { return m_ops; }

private:
    bool m_landscape;
    uint32_t m_lastStroke = 0x7FFFFFFF;
    uint32_t m_lastFill = 0x7FFFFFFF;
    int32_t m_lastFont = -1;
    int32_t m_lastSize = -1;
    int m_fontChanges = 0;
    int m_colourChanges = 0;
    std::vector<Op> m_ops;
};

class TPdfDocument {
public:
    int32_t pageCount() const { return static_cast<int32_t>(m_pages.size()); }
    TExtPdfPage* page(int32_t i) const;
    TExtPdfPage* addPage(bool landscape);

    // The number of the font registered under name (registered when new); -1 without a face.
    int32_t addFont(const QString& name, TTrueTypeCacheItem* face);
    int32_t fontCount() const { return static_cast<int32_t>(m_fonts.size()); }
    TTrueTypeCacheItem* font(int32_t number) const;
    // The number of the picture file (loaded when new); -1 when it cannot be read.
    int32_t addImage(const QString& fileName);
    int32_t imageCount() const { return static_cast<int32_t>(m_images.size()); }

    // Writes the PDF; false when nothing could be written.
    bool saveToDevice(QIODevice& device) const;
    bool saveToFile(const QString& fileName) const;

    // Writing while the pages are made, for long documents: the pages painted so far go to the
    // device and their drawing is dropped, so that the document never holds all its pages at
    // once. startWriting opens the writer on a device open for reading and writing; each call
    // of writePagesUpTo(n) writes the pages below n not written yet (in order); finishWriting
    // writes the rest and ends the file. False when the device refused a write. PageWritten is
    // not told on this way (the caller follows its own pages).
    bool startWriting(QIODevice& device);
    bool writePagesUpTo(int32_t count);
    bool finishWriting();
    bool startedWriting() const { return m_writing != nullptr; }
    TPdfDocument();
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    QString title;
    // Told each page written (page, pages); answering false stops the writing (nothing is
    // written then).
    std::function<bool(int32_t page, int32_t pages)> PageWritten;

    // Picture files larger than this are not read.
    static constexpr qint64 kMaxImageFileBytes = 64LL * 1024 * 1024;

private:
    bool writePdf(QIODevice& device) const;

    struct TWriting;
    std::unique_ptr<TWriting> m_writing;
    std::vector<std::unique_ptr<TExtPdfPage>> m_pages;
    std::vector<std::pair<QString, TTrueTypeCacheItem*>> m_fonts;
    std::vector<std::pair<QString, QImage>> m_images;
};

class TPdfAdapter : public TOutputAdapter {
public:
    TPdfAdapter();

    TPdfDocument* Document = nullptr; // not owned
    TExtPdfPage* Page = nullptr;      // the current page
    bool UseStandardFonts = false;
    bool Landscape = false;

    void setDocument(TPdfDocument* document);
    TExtPdfPage* addPage();
    bool registerPdfFont(TFontProps* font);

    bool selectPage(int32_t index, bool create) override;
    void selectFont(TFontProps* font, bool apply) override;
    void setTextColor(const TCssColor& colour) override;
    void setFillColor(const TCssColor& colour) override;
    void setLineColor(const TCssColor& colour) override;
    void drawText(float x, float y, const QString& text) override;
    void drawImage(TImageFile* image, float x, float y, float w, float h) override;
    void drawLine(float x1, float y1, float x2, float y2) override;
    void drawRect(float x, float y, float w, float h) override;
    void paginate(TPageBreakSource& body) override;

    // Pages a document can have at most; the page-break pass stops there.
    static constexpr int32_t kMaxPages = 10000;

private:
    // Each of the two font messages is shown once per document, not once per word.
    bool m_noFontsSaid = false;
    bool m_noPageFontSaid = false;
};

} // namespace clavora
