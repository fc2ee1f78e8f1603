/*
 * Runs HTML through the renderer and keeps the draw calls that come out, so that a test can
 * compare positions, fonts and colours. Constructing a TRenderedPage does all the work, from
 * parsing to painting; afterwards it is only queried. The renderer measures and draws through the
 * adapter, which stores each recorded call with the page that was selected at the time. Selecting
 * a page sets font and colours back, so drawing state does not carry over from one page to the
 * next.
 */
#pragma once
// An output adapter for layout tests: it records every draw call and measures with a fixed
// metric, so that every position is exact. Every character is half the font size wide
// (12 points: 6 pixels), and a text is the font size plus 2 pixels high (12 points: 14).
// Pages have a fixed height; page breaks run like those of the PDF adapter.
#include "output/HtmlRenderingUnit.h"
#include "output/OutputAdapterForCanvasUnit.h"

#include <QString>
#include <vector>

namespace clavora::test {

// One record type serves all kinds, and fields a kind does not use keep their defaults: colour
// belongs to the three colour kinds, fontSize and bold to Font and Text.
struct TDrawCall {
    enum Kind { SelectPage, Font, TextColor, FillColor, LineColor, Text, Image, Line, Rect };
    explicit TDrawCall(Kind k) : kind(k) {}
    Kind kind;
    int32_t page = -1; // 0-based page index the call went to
    // Text uses a and b as its position, Image and Rect hold x, y, width and height, and Line
    // holds its two end points.
    float a = 0, b = 0, c = 0, d = 0;
    QString text;
    uint32_t colour = 0;
    int32_t fontSize = 0;
    bool bold = false;
};

class TRecordingAdapter : public TOutputAdapter {
public:
    TRecordingAdapter(int32_t pageWidth, int32_t pageHeight) : PageHeight(pageHeight) {
        // At 72 pixels an inch a pixel equals a point, which keeps font sizes and positions in the
        // same numbers.
        Resolution = 72;
        PageWidth = pageWidth;
        ClientWidth = pageWidth;
    }

    // Margins in pixels (the base takes millimetres).
    void setPixelMargins(int32_t top, int32_t right, int32_t bottom, int32_t left) {
        MarginTop = top;
        MarginRight = right;
        MarginBottom = bottom;
        MarginLeft = left;
        // The usable width has to follow the margins, and before layout reads it: a 600 pixel page
        // with 50 left and 30 right leaves 520.
        ClientWidth = PageWidth - left - right;
    }

    bool selectPage(int32_t index, bool) override {
        // A negative index is refused before the page, the font or the colours change.
        if (index < 0) return false;
        m_page = index;
        // Kind 0 stands for a colour that is not set, the same value that colourCall skips.
        Format.TextColor.Kind = 0;
        Format.BackgroundColor.Kind = 0;
        Format.Font = fontStore().newDefaultFont();
        record(TDrawCall(TDrawCall::SelectPage));
        return true;
    }
    void selectFont(TFontProps* font, bool apply) override {
        // Fonts are compared by pointer, so selecting the current one again records nothing, and
        // null leaves the font as it is.
        if (!font || font == Format.Font) return;
        Format.Font = font;
        // Without apply the font counts for measuring, but no Font call is recorded.
        if (!apply) return;
        TDrawCall c{TDrawCall::Font};
        c.fontSize = font->Rec.Size;
        c.bold = font->Rec.Bold;
        record(c);
    }
    void setTextColor(const TCssColor& colour) override { colourCall(TDrawCall::TextColor, colour); }
    void setFillColor(const TCssColor& colour) override { colourCall(TDrawCall::FillColor, colour); }
    void setLineColor(const TCssColor& colour) override { colourCall(TDrawCall::LineColor, colour); }
    void drawText(float x, float y, const QString& text) override {
        TDrawCall c{TDrawCall::Text};
        c.a = x;
        c.b = y;
        c.text = text;
        // The text call carries the font in force, so a test need not search for the Font call
        // before it.
        if (Format.Font) {
            c.fontSize = Format.Font->Rec.Size;
            c.bold = Format.Font->Rec.Bold;
        }
        record(c);
    }
    void drawImage(TImageFile*, float x, float y, float w, float h) override {
        shape(TDrawCall::Image, x, y, w, h);
    }
    void drawLine(float x1, float y1, float x2, float y2) override { shape(TDrawCall::Line, x1, y1, x2, y2); }
    void drawRect(float x, float y, float w, float h) override { shape(TDrawCall::Rect, x, y, w, h); }

    void paginate(TPageBreakSource& body) override {
        // Selecting a page sets a default font; without a font the measuring methods return -1.
        selectPage(0, true);
        // With a page height of 800 and margins of 50 above and below this is 700: the first page
        // is asked for a break between 50 and 750, and if that is 730, the second between 730 and
        // 1430.
        const float printable = static_cast<float>(PageHeight - MarginTop - MarginBottom);
        float top = static_cast<float>(MarginTop);
        for (int32_t page = 1;; ++page) {
            // Set before the break is asked for, so the last page, which has no break after it, is
            // counted too.
            PageCount = page;
            const float next = body.breakPosition(top, top + printable);
            // Zero means no further break. A position at or above the top would never advance, and
            // the limit of 1000 pages ends the loop in any case.
            if (next == 0.0f || next <= top || page >= 1000) break;
            top = next;
        }
        // This also removes calls recorded before pagination, so painting has to come after it.
        Calls.clear(); // pagination draws nothing
    }

    float textWidth(const QString& text) const override {
        // Five characters at 12 points give 5 * 12 / 2 = 30. The size counts UTF-16 units, so a
        // character outside the basic plane is as wide as two.
        return Format.Font
                   ? static_cast<float>(text.size()) * static_cast<float>(Format.Font->getSize()) / 2.0f
                   : -1.0f;
    }
    float textHeight(const QString&) const override {
        // The text is ignored, so an empty one has full height as well; lineHeight relies on that.
        return Format.Font ? static_cast<float>(Format.Font->getSize() + 2) : -1.0f;
    }
    float lineHeight() const override { return textHeight(QString()); }

    // The text calls in order.
    std::vector<TDrawCall> texts() const { return of(TDrawCall::Text); }
    std::vector<TDrawCall> of(TDrawCall::Kind kind) const {
        std::vector<TDrawCall> out;
        for (const TDrawCall& c : Calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    // The first text call with that text; kind SelectPage when none.
    TDrawCall text(const QString& t) const {
        for (const TDrawCall& c : Calls)
            if (c.kind == TDrawCall::Text && c.text == t) return c;
        return TDrawCall(TDrawCall::SelectPage);
    }

    int32_t PageHeight;
    std::vector<TDrawCall> Calls;

private:
    void record(TDrawCall c) {
        // The copy is stamped here, which is why selectPage sets the page before it records
        // itself.
        c.page = m_page;
        Calls.push_back(c);
    }
    void colourCall(TDrawCall::Kind kind, const TCssColor& colour) {
        // An unset colour leaves no call behind.
        if (colour.Kind == 0) return;
        TDrawCall c{kind};
        c.colour = colour.Value;
        record(c);
    }
    void shape(TDrawCall::Kind kind, float a, float b, float cc, float d) {
        TDrawCall c{kind};
        c.a = a;
        c.b = b;
        c.c = cc;
        c.d = d;
        record(c);
    }
    // Stays -1 until a page is selected.
    int32_t m_page = -1;
};

// A page laid out and drawn on a recording adapter.
struct TRenderedPage {
    TRenderedPage(const QByteArray& html, int32_t pageWidth, int32_t pageHeight, int32_t marginTop = 0,
                  int32_t marginBottom = 0, int32_t marginLeft = 0, int32_t marginRight = 0)
        : adapter(pageWidth, pageHeight) {
        // Gives the adapter a font before anything is measured.
        adapter.selectPage(0, true);
        // The order differs from the constructor's own: top, right, bottom, left here, but top,
        // bottom, left, right there.
        adapter.setPixelMargins(marginTop, marginRight, marginBottom, marginLeft);
        parsed = document.parseHtml(html);
        document.loadStyles();
        renderer.setOutputAdapter(&adapter, false);
        renderer.setHtml(&document, false);
        transfer = renderer.transferHtmlToDOM();
        // On a failed transfer the passes are skipped and laidOut stays false, so a test can tell
        // this from an empty page.
        if (transfer > rOk) return;
        laidOut = renderer.layout();
        renderer.placePass();
        renderer.paginatePass();
        renderer.paintPass();
    }
    // The draw element of the n-th start tag with that name (0-based).
    TDrawElementBasis* element(const QByteArray& name, int n = 0) const {
        TXmlList* list = document.xmlList();
        for (int i = 0; list && i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            // The counter goes down just for start tags with the right name, because the earlier
            // conditions cut the expression short: with n = 1 the first match is passed over and
            // the second returned.
            if (e->LowerName == name && e->Kind != tEndTag && n-- == 0) return e->DrawElement;
        }
        return nullptr;
    }
    TBlockElement* block(const QByteArray& name, int n = 0) const {
        TDrawElementBasis* e = element(name, n);
        // The kind is checked before the static cast; a missing element or one of another kind
        // gives null.
        return e && e->kind() == TDrawKind::Block ? static_cast<TBlockElement*>(e) : nullptr;
    }
    QStringList errors() const {
        TXmlList* list = document.xmlList();
        return list ? list->errorList()->lines() : QStringList();
    }

    // Members are destroyed in reverse order, so the renderer goes before the document and the
    // adapter it was given pointers to. Keep it declared after them.
    TRecordingAdapter adapter;
    THtml document;
    THtmlRenderer renderer;
    bool parsed = false;
    TStandardResult transfer = rErr;
    bool laidOut = false;
};

} // namespace clavora::test
