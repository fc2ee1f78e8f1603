#pragma once
// The drawing target of the HTML layout engine: it measures text while the document is laid
// out, finds the page breaks and paints every page. Coordinates are pixels of the adapter's
// resolution, origin at the page's top-left corner, y growing downward. The base draws
// nothing; TPdfAdapter (OutputAdapterForPdfUnit.h) writes PDF pages.
#include "output/CssTypesUnit.h"
#include "output/FontStoreUnit.h"
#include "output/OutputAdapterForCanvasStyles.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace clavora {

// What the page-break pass needs of the body element of the draw tree: it lays itself out on
// a page from pageTop to pageBottom and answers the y at which the next page must begin, or 0
// when everything fits.
class TPageBreakSource {
public:
    virtual ~TPageBreakSource() = default;
    virtual float breakPosition(float pageTop, float pageBottom) = 0;
};

class TOutputAdapter : public TObject {
public:
    TOutputAdapter();
    ~TOutputAdapter() override;

    uint16_t Resolution = 0; // pixels per inch
    int32_t PageWidth = 0;
    int32_t ClientWidth = 0; // PageWidth - MarginRight - MarginLeft
    int32_t MarginTop = 0;
    int32_t MarginRight = 0;
    int32_t MarginBottom = 0;
    int32_t MarginLeft = 0;
    int32_t PageCount = 0;
    TTextFormat Format;

    TFontStore& fontStore() { return *m_fontStore; }

    // Makes page index current (with create, missing pages are added first); the colours of
    // Format become unset and its font a fresh default font.
    virtual bool selectPage(int32_t index, bool create);
    // nullptr or the current font change nothing; apply also sets it on the current page.
    virtual void selectFont(TFontProps* font, bool apply);
    // A colour of kind 0 is ignored.
    virtual void setTextColor(const TCssColor& colour);
    virtual void setFillColor(const TCssColor& colour);
    virtual void setLineColor(const TCssColor& colour);
    // (x, y) is the top-left corner of the text.
    virtual void drawText(float x, float y, const QString& text);
    virtual void drawImage(TImageFile* image, float x, float y, float w, float h);
    virtual void drawLine(float x1, float y1, float x2, float y2);
    // Filled, without outline.
    virtual void drawRect(float x, float y, float w, float h);
    // The page-break pass; sets PageCount.
    virtual void paginate(TPageBreakSource& body);

    // Millimetres in the order of CSS box sides.
    void setMargins(int32_t top, int32_t right, int32_t bottom, int32_t left);
    int32_t mmToPixels(int32_t mm) const;
    // -1 without a current font. Virtual so that layout tests can measure with a fixed metric.
    virtual float textWidth(const QString& text) const;
    virtual float textHeight(const QString& text) const;
    // The height of one line of text in the current font (its ascent, descent and leading):
    // the pitch of the lines of a run and the height of a word's box. -1 without a font.
    virtual float lineHeight() const;

    // Asked now and then while a document is built, laid out, placed and paginated (at every
    // 64th step: a token taken, a block laid out or drawn, a page found); answering false stops
    // the work: every later step returns at once and stopped() is true.
    std::function<bool()> Tick;
    // One step; false once stopped.
    bool tick();
    bool stopped() const { return m_stopped; }
    // The steps so far.
    int64_t steps() const { return m_steps; }

private:
    std::unique_ptr<TFontStore> m_fontStore;
    int64_t m_steps = 0;
    bool m_stopped = false;
};

} // namespace clavora
