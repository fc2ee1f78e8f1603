// Text runs of a block: measuring, greedy wrapping into lines, line heights and drawing.
#include "output/DOMUnit.h"

#include "output/HtmlUnit.h"

#include <algorithm>

namespace clavora {

namespace {

// An element without a token counts as inline, so it stays in the text run instead of becoming a
// child block.
bool isBlockCategory(const TDrawElementBasis& e) {
    if (!e.Token) return false;
    const int32_t c = e.Token->BlockCategory;
    return c == tCellStart || c == tBlockStart || c == tSingleBlock;
}

// The offset of a line or child block within the content width by the text alignment.
float alignOffset(const TBlockBox& box, float contentWidth, float width) {
    // With a content width of 300 and a line of 100, value 2 gives 200 and value 3 gives 100.
    // Something wider than the content gets a negative offset and sticks out on the left.
    if (box.TextAlign == 2) return contentWidth - width;
    if (box.TextAlign == 3) return (contentWidth - width) / 2;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One line

TBlockElement* TWrappedTextLine::ownerBlock() const {
    return Owner ? Owner->ownerBlock() : nullptr;
}

bool TWrappedTextLine::fits(const TDrawElementBasis& e) const {
    // An empty line takes anything, so a word wider than the wrap width gets a line to itself and
    // sticks out rather than being pushed on forever.
    if (WidthUsed == 0) return true;
    if (isBlockCategory(e)) return false;
    // An exact fit still counts: at a wrap width of 100 with 70 used, a word of 30 stays and one
    // of 31 goes to the next line.
    return e.Width <= static_cast<float>(Owner->WrapWidth) - WidthUsed;
}

void TWrappedTextLine::addElement(TDrawElementBasis* e) {
    // No line starts with a blank; a blank at the end of a line stays and counts.
    if (e->kind() == TDrawKind::WhiteSpace && WidthUsed == 0) return;
    Elements.push_back(e);
    // The offset is relative to the line's left edge; placing adds it to the line's x. OffsetY
    // must go back to 0 here because alignBottom() adds to it, and a second wrap would otherwise
    // push the element down further.
    e->OffsetX = WidthUsed;
    e->OffsetY = 0;
    WidthUsed += e->Width;
    // The last word or break with a height sets the text height and its factor. A picture raises
    // only Height, so the line height factor is not applied to pictures.
    if ((e->kind() == TDrawKind::Word || e->kind() == TDrawKind::BR) && e->Height > 0) {
        TextHeight = e->Height;
        LineHeightFactor = e->Format.LineHeight;
    }
    Height = std::max(Height, e->Height);
}

// Moves shorter elements down to the line's lower edge: beside a picture 40 high, a word 16 high
// gets 24. It must run once, after the last element is in, since Height is final only then and a
// second call would add the shift again.
void TWrappedTextLine::alignBottom() {
    for (TDrawElementBasis* e : Elements)
        if (e->Height < Height) e->OffsetY += Height - e->Height;
}

// Text 16 high with a factor of 1.5 takes 24. The callers pass false for the last line of a run,
// which therefore takes its plain Height.
float TWrappedTextLine::lineHeight(bool useFactor) const {
    if (useFactor && TextHeight > 0 && LineHeightFactor > 0) return TextHeight * LineHeightFactor;
    return Height;
}

void TWrappedTextLine::draw(TDrawOrderRec& o, float x, float y) {
    for (TDrawElementBasis* e : Elements) {
        if (!e || e->kind() == TDrawKind::Block) {
            if (TBlockElement* b = ownerBlock())
                b->report(rInternalErr, QStringLiteral("ERROR WrappedTextLine is no DrawElement"));
            continue;
        }
        e->draw(o, x, y);
    }
}

// ---------------------------------------------------------------------------------------------
// The lines of a run

TBlockElement* TWrappedLines::ownerBlock() const {
    return Owner ? Owner->ownerBlock() : nullptr;
}

TWrappedTextLine* TWrappedLines::newLine() {
    // Lines owns the line by pointer, so the address returned stays valid when the vector grows.
    Lines.push_back(std::make_unique<TWrappedTextLine>(this));
    return Lines.back().get();
}

void TWrappedLines::addTextElement(TDrawElementBasis* e) {
    if (e->kind() == TDrawKind::Block) {
        if (TBlockElement* b = ownerBlock())
            b->report(rInternalErr,
                      QStringLiteral("in TWrappedLines.addTextElement() ist kein TBlockElement erlaubt"));
        return;
    }
    TWrappedTextLine* line = Lines.empty() ? newLine() : Lines.back().get();
    // A blank that does not fit opens a new line too; addElement() then drops it there and the
    // next word starts that line. If nothing follows, the line stays empty and adds no height.
    if (line->WidthUsed > 0 && !line->fits(*e)) line = newLine();
    line->addElement(e);
}

// The width is that of the widest line, the height the sum of all. Two lines of text 16 high with
// a factor of 1.5 give 24 + 16 = 40. drawLines() must step by the same heights, or the drawn lines
// would not match the measured size.
void TWrappedLines::measure(float& width, float& height) const {
    width = 0;
    height = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        width = std::max(width, Lines[i]->WidthUsed);
        height += Lines[i]->lineHeight(i + 1 != Lines.size());
    }
}

void TWrappedLines::drawLines(TDrawOrderRec& o, float x, float y, int32_t contentWidth, const TBlockBox& box,
                              float& ycur) {
    ycur = y;
    for (size_t i = 0; i < Lines.size(); ++i) {
        TWrappedTextLine& line = *Lines[i];
        // Each line is aligned by its own width, blanks at its end included.
        line.draw(o, x + alignOffset(box, static_cast<float>(contentWidth), line.WidthUsed), ycur);
        ycur += line.lineHeight(i + 1 != Lines.size());
    }
}

// ---------------------------------------------------------------------------------------------
// Runs

TFullLineForText::~TFullLineForText() = default;

TBlockElement* TFullLineForText::ownerBlock() const {
    return Owner ? Owner->ownerBlock() : nullptr;
}

bool TFullLineForText::allPaged() const {
    // Words and pictures get pages; nothing else does.
    for (const TDrawElementBasis* e : Elements)
        if ((e->kind() == TDrawKind::Word || e->kind() == TDrawKind::Img) && e->Page == 0) return false;
    return true;
}

bool TFullLineForText::wholyBefore(int32_t page) const {
    // An element paints only on its own page; one without a page (a tag that draws nothing)
    // on none.
    for (const TDrawElementBasis* e : Elements)
        if (e->Page >= page) return false;
    return true;
}

void TFullLineForText::addElement(TDrawElementBasis* e) {
    // A blank after a leading format change is kept here, as the run is no longer empty; the
    // wrapped line drops it later because its width is still 0.
    if (e->kind() == TDrawKind::WhiteSpace && Elements.empty()) return;
    Elements.push_back(e);
}

// Needs the element widths and heights from rqCalcMinMaxWidth. Any earlier lines are replaced, and
// the bottoms are aligned only when all elements have found their line.
void TFullLineForText::wrap(TOutputAdapter* adapter, int32_t width) {
    m_wrapped = std::make_unique<TWrappedLines>(this, adapter, width);
    for (TDrawElementBasis* e : Elements) m_wrapped->addTextElement(e);
    for (auto& line : m_wrapped->Lines) line->alignBottom();
}

void TFullLineForText::execRequest(TRequest& r) {
    switch (r.Command) {
    case rqCalcMinMaxWidth:
        // Measuring may change the element sizes, so the old lines go; otherwise
        // rqCreateWrappedLines would find them and not wrap again.
        m_wrapped.reset();
        // The elements add to these results, so each run starts from zero and the caller combines
        // the runs itself.
        r.WidthSum = r.WidestElement = r.TallestElement = 0;
        for (TDrawElementBasis* e : Elements) e->execRequest(r);
        break;
    case rqSetBlockWidth:
        break;
    case rqCreateWrappedLines:
        // Wraps once per measuring: a repeated request reports the same lines, and another
        // available width takes effect only after rqCalcMinMaxWidth.
        if (!m_wrapped) wrap(r.Adapter, r.availableWidth());
        m_wrapped->measure(r.OuterWidth, r.OuterHeight);
        break;
    default:
        if (TBlockElement* b = ownerBlock())
            b->report(rInternalErr, QStringLiteral("TFullLineForText.execRequest()  Keine Cmd-Aktion"));
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The content of a block

TBlockElement* TFullLines::ownerBlock() const {
    return Owner ? Owner->Owner : nullptr;
}

TBlockElement* TFullLines::blockAt(int i) const {
    // The index is not checked; it must lie in 0 to count() - 1.
    const Item& item = Items[static_cast<size_t>(i)];
    return std::holds_alternative<TBlockElement*>(item) ? std::get<TBlockElement*>(item) : nullptr;
}

TFullLineForText* TFullLines::runAt(int i) const {
    const Item& item = Items[static_cast<size_t>(i)];
    return std::holds_alternative<std::unique_ptr<TFullLineForText>>(item)
               ? std::get<std::unique_ptr<TFullLineForText>>(item).get()
               : nullptr;
}

TFullLineForText* TFullLines::newRun() {
    Items.emplace_back(std::make_unique<TFullLineForText>(this));
    return runAt(count() - 1);
}

// Removes the run that a line break opened but nothing filled, so that no empty item stands before
// a child block.
void TFullLines::dropEmptyLastRun() {
    if (Items.empty()) return;
    if (TFullLineForText* run = runAt(count() - 1); run && run->Elements.empty()) Items.pop_back();
}

void TFullLines::addElement(TDrawElementBasis* e) {
    if (e->kind() == TDrawKind::Block && isBlockCategory(*e)) {
        dropEmptyLastRun();
        Items.emplace_back(static_cast<TBlockElement*>(e));
        return;
    }
    // Inline elements go on in the last run; after a child block, or at the very start, a new one
    // begins.
    TFullLineForText* run = !Items.empty() ? runAt(count() - 1) : nullptr;
    if (!run) run = newRun();
    if (e->kind() == TDrawKind::BR) {
        // A line break ends the run; in an empty run it stays and gives the empty line its height.
        if (run->Elements.empty()) run->Elements.push_back(e);
        // For a word, two breaks and a word, the runs are the first word, the second break alone,
        // and the last word. The first break is not stored, as its run already has content.
        newRun();
        return;
    }
    run->addElement(e);
}

void TFullLines::execRequest(TRequest& r) {
    if (r.Command != rqCalcMinMaxWidth && r.Command != rqSetBlockWidth && r.Command != rqCreateWrappedLines) {
        if (TBlockElement* b = ownerBlock())
            b->report(rInternalErr, QStringLiteral("TFullLines.execRequest()  Keine Cmd-Aktion"));
        return;
    }
    // Totals are collected apart from the request, because every item writes its own results into
    // the same fields.
    float sum = 0, widest = 0, tallest = 0, outerW = 0, outerH = 0;
    for (int i = 0; i < count(); ++i) {
        if (TFullLineForText* run = runAt(i))
            run->execRequest(r);
        else if (TBlockElement* block = blockAt(i))
            block->execRequest(r);
        else {
            if (TBlockElement* b = ownerBlock())
                b->report(rInternalErr, QStringLiteral("Falsches Item in TFullLines"));
            // Skips the sums, which would otherwise count the previous item's results twice.
            continue;
        }
        if (r.Command == rqCalcMinMaxWidth) {
            // In a row widths add up and the tallest item counts; in a stack it is the reverse.
            // Items of 100 by 20 and 60 by 30 give 160 by 30 in a row and 100 by 50 stacked.
            if (Row) {
                sum += r.WidthSum;
                widest += r.WidestElement;
                tallest = std::max(tallest, r.TallestElement);
            } else {
                sum = std::max(sum, r.WidthSum);
                widest = std::max(widest, r.WidestElement);
                tallest += r.TallestElement;
            }
        } else if (r.Command == rqCreateWrappedLines) {
            if (Row) {
                outerW += r.OuterWidth;
                outerH = std::max(outerH, r.OuterHeight);
            } else {
                outerW = std::max(outerW, r.OuterWidth);
                outerH += r.OuterHeight;
            }
        }
    }
    if (r.Command == rqCalcMinMaxWidth) {
        r.WidthSum = sum;
        r.WidestElement = widest;
        r.TallestElement = tallest;
    } else if (r.Command == rqCreateWrappedLines) {
        r.OuterWidth = outerW;
        r.OuterHeight = outerH;
    }
}

void TFullLines::draw(TDrawOrderRec& o, float x, float y, int32_t contentWidth, const TBlockBox& box) {
    // Pagination and painting take the positions placing stored, page after page: the items
    // done with (all on pages found or painted already) are passed once for all later pages,
    // and a block below the page ends the page's walk (all after it lies lower still). A long
    // table is so walked once, not once per page.
    const bool paging = o.Mode == dmPaginate || o.Mode == dmPaint;
    const bool paint = o.Mode == dmPaint;
    // Pagination and painting keep separate progress, so that one does not skip items the other
    // still has to visit.
    const int m = paint ? 1 : 0;
    if (paging) {
        // Pages rise within a pass, so a lower number than the last one seen means starting over
        // from the first item.
        if (o.Page < m_page[m]) m_from[m] = 0; // a new pass
        m_page[m] = o.Page;
    }
    for (int i = paging ? m_from[m] : 0; i < count(); ++i) {
        if (TFullLineForText* run = runAt(i)) {
            // The start index moves only while the items done with form an unbroken beginning; one
            // that is done behind an unfinished one is still visited, as skipping past it would
            // lose the unfinished one.
            if (paging && i == m_from[m] && (paint ? run->wholyBefore(o.Page) : run->allPaged())) {
                ++m_from[m];
                continue;
            }
            TWrappedLines* lines = run->wrappedLines();
            if (!lines) {
                if (TBlockElement* b = ownerBlock())
                    b->report(rNoErr, QStringLiteral("TWrappedLines{==NIL!}.drawLines()"));
                continue;
            }
            float ycur = y;
            lines->drawLines(o, x, y, contentWidth, box, ycur);
            y = ycur;
        } else if (TBlockElement* child = blockAt(i)) {
            const int32_t tag = child->tagId();
            // Children with these tags lie side by side: x moves on instead of y. The early ends
            // of the walk leave them out, because a later one does not lie lower.
            const bool beside = tag == 20 || tag == 21;
            if (paging && i == m_from[m] && (paint ? child->wholyBefore(o.Page) : child->allPaged())) {
                ++m_from[m];
                continue;
            }
            if (paint && !beside && child->Page > o.Page) break;
            child->draw(
                o,
                x + alignOffset(box, static_cast<float>(contentWidth), static_cast<float>(child->OuterWidth)),
                y);
            // A block that starts below the window has offered its top for the next one.
            if (o.Mode == dmPaginate && !beside && child->Page == 0 && child->Y >= o.WindowBottom) break;
            if (beside)
                x += static_cast<float>(child->OuterWidth);
            else
                y += static_cast<float>(child->OuterHeight);
        }
    }
}

// Takes the sizes from the wrapped lines, so rqCreateWrappedLines must have run before. A run
// without lines is reported and counts as 0 by 0.
void TFullLines::measure(float& width, float& height) const {
    width = 0;
    height = 0;
    for (int i = 0; i < count(); ++i) {
        float w = 0, h = 0;
        if (TFullLineForText* run = runAt(i)) {
            if (run->wrappedLines())
                run->wrappedLines()->measure(w, h);
            else if (TBlockElement* b = ownerBlock())
                b->report(rInternalErr, QStringLiteral("MyWrappedLines==nil"));
        } else if (TBlockElement* child = blockAt(i)) {
            child->getLinesSize(w, h);
        }
        width = std::max(width, w);
        height += h;
    }
}

} // namespace clavora
