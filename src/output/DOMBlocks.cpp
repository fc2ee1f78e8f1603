// Blocks of the draw tree: their answers to the three layout requests, the run and block
// structure of their content, and their drawing (background, content, borders).
#include "output/DOMUnit.h"

#include "foundation/BasicsUnit.h"
#include "output/HtmlUnit.h"
#include "output/OutputAdapterForCanvasUnit.h"
#include "output/TableReflowUnit.h"

#include <cmath>

namespace clavora {

namespace {

constexpr int32_t kTagBody = 12, kTagDiv = 13, kTagP = 14, kTagTable = 18, kTagTr = 19, kTagTd = 20,
                  kTagTh = 21;
// Headings taller than this share of a page are not repeated on the next pages.
constexpr float kMaxHeadShare = 1.0f / 3;

// An element made for a tag the engine does not lay out (thead, tbody, ...): its lower-case
// name when it is a start tag or an end tag.
QByteArray tagNameOf(const TDrawElementBasis& e, int32_t kind) {
    return e.kind() == TDrawKind::Other && e.Token && e.Token->Kind == kind ? e.Token->LowerName
                                                                            : QByteArray();
}

int32_t ceilToInt(float v) {
    return static_cast<int32_t>(std::ceil(v));
}

bool stretchesToAvailable(int32_t tag) {
    return tag == kTagDiv || tag == kTagP || (tag >= 24 && tag <= 29);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Elements of a block

TElementsOfBlock::~TElementsOfBlock() {
    Lines.reset(); // before the elements the runs point at
}

void TElementsOfBlock::buildFullLines(TOutputAdapter* adapter) {
    Lines = std::make_unique<TFullLines>(this, Owner && Owner->tagId() == kTagTr);
    if (!adapter) return;
    for (auto& child : Elements) {
        if (child->kind() == TDrawKind::Span)
            static_cast<TSpan*>(child.get())->applyFormat(adapter->Format);
        else
            child->Format = adapter->Format;
        Lines->addElement(child.get());
    }
}

void TElementsOfBlock::execRequest(TRequest& r) {
    if (r.Command == rqCalcMinMaxWidth) buildFullLines(r.Adapter);
    if (!Lines) {
        r.clearResults();
        if (Owner)
            Owner->report(
                rInternalErr,
                QStringLiteral("TElementsOfBlock.execRequest() ERROR ElementsOfBlock.FullLines == nil"));
        return;
    }
    Lines->execRequest(r);
    if (r.Command == rqCreateWrappedLines) {
        LastWidth = r.OuterWidth;
        LastHeight = r.OuterHeight;
    }
}

// ---------------------------------------------------------------------------------------------
// Block

TBlockElement::TBlockElement(TBlockElement* parentBlock, TXmlElement* token)
    : TDrawElementBasis(parentBlock, token) {
    bindWidthRule(Rule, Box);
}

TBlockElement::~TBlockElement() {
    m_table.reset();
    m_elements.reset();
}

void TBlockElement::addElement(std::unique_ptr<TDrawElementBasis> element) {
    if (!m_elements) m_elements = std::make_unique<TElementsOfBlock>(this);
    m_elements->Elements.push_back(std::move(element));
}

void TBlockElement::runLayout(TOutputAdapter* adapter, int32_t width) {
    for (int32_t command : {rqCalcMinMaxWidth, rqSetBlockWidth, rqCreateWrappedLines}) {
        TRequest r;
        r.Command = command;
        r.Adapter = adapter;
        r.Context.DotsPerInch = adapter ? adapter->Resolution : 0;
        r.Context.PercentBase = width;
        r.Context.EmBase = 8;
        r.Context.FontSize = 12;
        execRequest(r);
    }
}

void TBlockElement::execRequest(TRequest& r) {
    if (r.Adapter && !r.Adapter->tick()) return; // stopped: the rest is not laid out
    if (Token && Token->Kind == tEndTag)
        report(rInternalErr, QStringLiteral("execRequest() on BlockElement tEndTag"));
    switch (r.Command) {
    case rqCalcMinMaxWidth:
        calcMinMaxWidth(r);
        break;
    case rqSetBlockWidth:
        setBlockWidth(r);
        break;
    case rqCreateWrappedLines:
        createWrappedLines(r);
        break;
    default:
        report(rInternalErr, QStringLiteral("TBlockElement.execRequest()  Keine Cmd-Aktion"));
        break;
    }
}

void TBlockElement::setContentHeight(int32_t h) {
    if (SpecifiedHeight > 0 && SpecifiedHeight > h) h = SpecifiedHeight;
    ContentHeight = std::max(h, 0);
    OuterHeight = VerticalExtra + ContentHeight;
}

void TBlockElement::setOuterHeight(int32_t h) {
    setContentHeight(std::max(h, 0) - VerticalExtra);
}

void TBlockElement::getLinesSize(float& width, float& height) const {
    width = 0;
    height = 0;
    if (!m_elements) {
        report(rInternalErr, QStringLiteral("TBlockElement(o).Elements=nil"));
        return;
    }
    if (!m_elements->Lines) {
        report(rInternalErr, QStringLiteral("TBlockElement(o).Elements.FullLines=nil"));
        return;
    }
    m_elements->Lines->measure(width, height);
}

void TBlockElement::buildTable(int32_t availableWidth) {
    m_table = std::make_unique<TDomTable>();
    m_table->build(this);
    m_table->distributeWidth(availableWidth);
}

void TBlockElement::calcMinMaxWidth(TRequest& r) {
    TOutputAdapter* adapter = r.Adapter;
    const int32_t tag = tagId();
    // Reset.
    m_table.reset();
    m_rightCell = m_cellBelow = nullptr;
    ContentHeight = OuterHeight = SpecifiedHeight = 0;
    Box = TBlockBox();
    LeftExtra = RightExtra = TopExtra = BottomExtra = VerticalExtra = 0;
    clearWidthRule(Rule);

    LengthContext = r.Context;
    const TTextFormat savedFormat = adapter ? adapter->Format : TTextFormat();
    Format = savedFormat;
    TFontVariants* store = adapter ? &adapter->fontStore() : Format.FontStore;
    if (!Format.FontStore) Format.FontStore = store;

    if (tag == kTagBody) {
        resetBorderColor(Box);
        initBodyFormat(Format, Format.FontStore);
    } else {
        // A block paints a background only when its own style gives one.
        Format.BackgroundColor.Kind = 1;
    }

    const TNamedValues* style = Token ? elementStyle(*Token) : nullptr;
    if (style) applySpanStyles(*style, LengthContext, errorList(), Format);
    LengthContext.FontSize = TFontProps::getSize(Format.Font);
    if (style) applyBlockStyles(*style, LengthContext, errorList(), Box);

    // Attributes count where CSS set nothing; "align" always wins.
    if (Token) {
        float px = 0;
        int32_t rounded = 0;
        if (!isSizeSet(Box.Width) && attrLengthToPixels(*Token, "width", LengthContext, px) &&
            roundToInt32(px, rounded))
            setSizePixels(Box.Width, rounded);
        if (Box.Height == 0 && attrLengthToPixels(*Token, "height", LengthContext, px) &&
            roundToInt32(px, rounded))
            Box.Height = rounded;
        if (Box.VerticalAlign == 0)
            Box.VerticalAlign = parseVerticalAlign(Token->getAttribute("valign", false));
        const QByteArray align = trimBlanks(Token->getAttribute("align", false));
        if (!align.isEmpty()) Box.TextAlign = parseTextAlign(align);
    }
    if (tag == kTagTh) {
        if (Box.TextAlign == 0) Box.TextAlign = 3;
        setBold(Format, true);
    }
    if ((!Format.Font || Format.Font->Rec.FontFamily.isEmpty()) && Format.FontStore)
        Format.Font = Format.FontStore->withFamily(QStringLiteral("Arial"), Format.Font);

    LeftExtra = Box.Margin.Left + Box.Border.Left + Box.Padding.Left;
    RightExtra = Box.Margin.Right + Box.Border.Right + Box.Padding.Right;
    setHorizontalExtra(Rule, LeftExtra + RightExtra);
    TopExtra = Box.Margin.Top + Box.Border.Top + Box.Padding.Top;
    BottomExtra = Box.Margin.Bottom + Box.Border.Bottom + Box.Padding.Bottom;
    VerticalExtra = TopExtra + BottomExtra;

    // Paragraphs, divisions and headings stretch to the available width; the body is exactly
    // as wide as the writing area; everything else shrinks to its content.
    if (stretchesToAvailable(tag) && !isSizeSet(Box.Width)) {
        setEntryOuterWidth(Rule.Content, r.availableWidth());
        setSizePixels(Box.MaxWidth, r.availableWidth());
    } else if (tag == kTagBody && adapter) {
        setSizePixels(Box.MaxWidth, adapter->ClientWidth - (LeftExtra + RightExtra));
        setSizePixels(Box.MinWidth, adapter->ClientWidth - (LeftExtra + RightExtra));
    }

    const int32_t savedAvailable = r.availableWidth();
    r.setAvailableWidth(resolveWidth(Rule, 0));
    if (adapter) adapter->Format = Format;

    if (m_elements) {
        m_elements->execRequest(r);
    } else {
        // Nothing inside: measured as zero, not as whatever was measured before.
        r.WidthSum = r.WidestElement = r.TallestElement = 0;
    }
    // A block whose lines are never wrapped is at least as wide as its widest line.
    setEntryWidth(Rule.MinContent, ceilToInt(Box.NoWrap ? std::max(r.WidestElement, r.WidthSum) : r.WidestElement));
    setEntryWidth(Rule.MaxContent, ceilToInt(r.WidthSum));

    r.setAvailableWidth(savedAvailable);
    if (adapter) adapter->Format = savedFormat;
}

void TBlockElement::setBlockWidth(TRequest& r) {
    const int32_t saved = r.availableWidth();
    auto takeWidth = [&] {
        const int32_t w = resolveWidth(Rule, 0);
        r.setAvailableWidth(w);
        LengthContext.PercentBase = w;
        ContentWidth = w;
        OuterWidth = outerWidth(Rule, 0);
    };
    takeWidth();
    if (m_elements) m_elements->execRequest(r);
    if (tagId() == kTagTable) buildTable(saved);
    takeWidth();
    r.setAvailableWidth(saved);
}

void TBlockElement::createWrappedLines(TRequest& r) {
    const int32_t saved = r.availableWidth();
    r.setAvailableWidth(ContentWidth);
    TOutputAdapter* adapter = r.Adapter;
    const TTextFormat savedFormat = adapter ? adapter->Format : TTextFormat();
    if (adapter) adapter->Format = Format;
    int32_t h = 0;
    if (m_elements) {
        m_elements->execRequest(r);
        h = ceilToInt(m_elements->LastHeight);
    }
    SpecifiedHeight = Box.Height;
    setContentHeight(h);
    if (tagId() == kTagTable && m_table) m_table->equalizeRowHeights();
    r.setAvailableWidth(saved);
    if (adapter) adapter->Format = savedFormat;
    r.OuterWidth = static_cast<float>(OuterWidth);
    r.OuterHeight = static_cast<float>(OuterHeight);
}

void TBlockElement::draw(TDrawOrderRec& o, float x, float y) {
    if (o.Mode != dmPaint && o.Adapter && !o.Adapter->tick()) return; // stopped
    if (o.Mode == dmPlace) {
        X = x;
        Y = y;
        DrawnWidth = static_cast<float>(OuterWidth);
        DrawnHeight = static_cast<float>(OuterHeight);
        m_pagesDone = false;
        m_lastPage = 0;
    } else {
        OuterWidth = static_cast<int32_t>(std::lround(DrawnWidth));
        OuterHeight = static_cast<int32_t>(std::lround(DrawnHeight));
        if (o.Mode == dmPaginate) {
            if (m_pagesDone) return;
            if (Page == 0 && tagId() == kTagTr && !rowFitsWindow(o)) return;
            if (Page == 0 && tagId() == kTagTable && !smallTableFitsWindow(o)) return;
            const float documentY = Y;
            const bool placedNow = Page == 0;
            if (tagId() == kTagTable) {
                // A table goes on from page to page between its rows: it does not move whole for
                // passing the paper's edge (a small one without headings was kept whole above).
                const float paperBottom = o.PaperBottom;
                o.PaperBottom = 0;
                assignPage(o);
                o.PaperBottom = paperBottom;
            } else {
                assignPage(o);
            }
            // A block not on a page yet starts below the window or moves on: so does all it holds.
            if (Page == 0) return;
            if (placedNow) m_documentBottom = documentY + DrawnHeight;
        }
        // Nothing inside a block lies on an earlier page than the block itself.
        if (o.Mode == dmPaint && (Page > o.Page || (m_pagesDone && m_lastPage < o.Page))) return;
        x = X;
        y = o.Mode == dmPaint ? Y + o.ShiftY : Y;
    }
    TOutputAdapter* adapter = o.Adapter;
    bool paintHere = o.Mode == dmPaint && Page == o.Page && adapter;
    // A row split over pages (and its cells) is framed on each page by the part standing there.
    float partTop = 0, partBottom = 0;
    const bool inPart = o.Mode == dmPaint && o.ShiftY == 0 && framePartOn(o.Page, partTop, partBottom);
    if (inPart) {
        paintHere = adapter != nullptr;
        if (Page == o.Page) partTop = y;
    }
    if (paintHere && Format.BackgroundColor.Kind == 2) {
        adapter->setFillColor(Format.BackgroundColor);
        if (inPart)
            adapter->drawRect(x, partTop, static_cast<float>(OuterWidth), partBottom - partTop);
        else
            adapter->drawRect(x, y, static_cast<float>(OuterWidth), static_cast<float>(OuterHeight));
    }
    if (m_elements && m_elements->Lines) {
        float ox = x + static_cast<float>(LeftExtra);
        float oy = y + static_cast<float>(TopExtra);
        // Only placing uses the origin: the other passes work on the stored positions.
        if (o.Mode == dmPlace && (Box.VerticalAlign == 3 || Box.VerticalAlign == 4)) {
            float lw = 0, lh = 0;
            getLinesSize(lw, lh);
            const float free = static_cast<float>(ContentHeight) - lh;
            oy += Box.VerticalAlign == 3 ? free : free / 2;
        }
        if (o.Mode == dmPlace) {
            m_headPages.clear();
            m_keepHeight = 0;
            m_keptWith = nullptr;
            m_firstBody = false;
            m_parts.clear();
        }
        if (tagId() == kTagTable) {
            if (o.Mode == dmPaginate) keepRoomForHeadings(o);
            if (o.Mode == dmPaint) paintRepeatedHeadings(o);
        }
        // A row going on at the top of a page: its lines there keep its cells' top padding under
        // the frame's top rule, and so does all that follows on the page.
        float inset = 0;
        if (o.Mode == dmPaginate && tagId() == kTagTr && Page < o.Page && o.Placed == 0) {
            inset = continuedRowInset();
            o.HeadRoom += inset;
        }
        const int32_t unplacedBefore = o.Unplaced;
        m_elements->Lines->draw(o, ox, oy, ContentWidth, Box);
        if (o.Mode == dmPlace && tagId() == kTagTable) findHeadRows();
        if (o.Mode == dmPlace) keepLastRowsWithSmallTables();
        if (o.Mode == dmPaginate && tagId() == kTagTr) noteRowPart(o, o.Unplaced != unplacedBefore, inset);
        if (o.Mode == dmPaginate && o.Unplaced == unplacedBefore) {
            m_pagesDone = true;
            m_lastPage = o.Page;
        }
    } else if (o.Mode == dmPaginate) {
        m_pagesDone = true;
        m_lastPage = o.Page;
    }
    if (paintHere) paintBorders(o, x, y, inPart, partTop, partBottom);
}

void TBlockElement::paintBorders(const TDrawOrderRec& o, float x, float y, bool inPart, float partTop,
                                 float partBottom) const {
    const TSides& b = Box.Border;
    if (b.Top <= 0 && b.Right <= 0 && b.Bottom <= 0 && b.Left <= 0) return;
    TOutputAdapter* adapter = o.Adapter;
    adapter->setLineColor(Box.BorderColor);
    const float l = x + static_cast<float>(Box.Margin.Left);
    const float t = inPart ? partTop + (Page == o.Page ? static_cast<float>(Box.Margin.Top) : 0.0f)
                           : y + static_cast<float>(Box.Margin.Top);
    const float r =
        l + static_cast<float>(b.Left + Box.Padding.Left + ContentWidth + Box.Padding.Right + b.Right);
    // The bottom line stands on the bottom border's own pixel row, as the top one does.
    const float btm =
        inPart ? partBottom
               : t + static_cast<float>(b.Top + Box.Padding.Top + ContentHeight + Box.Padding.Bottom);
    // The next cell draws the edge it shares with this one as its left side, the cell below as
    // its top when it stands right under this one on the same page (under headings repeated on
    // a later page stands the page's first row, which draws it as well): one line, not two a
    // pixel apart, and drawn after the background of the cell that draws it.
    const bool rightShared =
        m_rightCell && m_rightCell->Box.Border.Left > 0 &&
        std::abs(m_rightCell->X + static_cast<float>(m_rightCell->Box.Margin.Left) - r) < 0.5f;
    const bool belowShared =
        m_cellBelow && m_cellBelow->Box.Border.Top > 0 && Box.Margin.Bottom == 0 &&
        m_cellBelow->Box.Margin.Top == 0 &&
        (o.ShiftY != 0 ||
         (m_cellBelow->Page == o.Page &&
          std::abs(m_cellBelow->Y - (inPart ? btm : btm + static_cast<float>(b.Bottom))) < 0.5f));
    // Where the cell below draws the shared edge, the sides reach down to its top line (a
    // bottom border's width below), so that a rule down the table does not break at each row.
    const float sidesEnd = belowShared && !inPart ? btm + static_cast<float>(b.Bottom) : btm;
    if (b.Top > 0) adapter->drawLine(l, t, r, t);
    if (b.Right > 0 && !rightShared) adapter->drawLine(r, t, r, sidesEnd);
    if (b.Bottom > 0 && !belowShared) adapter->drawLine(l, btm, r, btm);
    if (b.Left > 0) adapter->drawLine(l, t, l, sidesEnd);
}

// ---------------------------------------------------------------------------------------------
// Rows kept whole, table headings on every page

bool TBlockElement::rowFitsWindow(TDrawOrderRec& o) {
    const float bottom = o.WindowBottom - o.HeadRoom;
    // Outside the window the usual rule decides; a row at the window's top stands there
    // whatever its height and goes on over the next pages between its lines.
    if (Y <= o.WindowTop || Y >= bottom) return true;
    float need = std::max(DrawnHeight, m_keepHeight);
    if (m_keptWith && m_keptWith->DrawnHeight <= o.ContentHeight * kMaxHeadShare)
        need = std::max(need, m_keptWith->Y + m_keptWith->DrawnHeight - Y);
    if (Y + need <= bottom + 0.5f) return true;
    // The first body row stands right under its table's headings: moving it would leave them
    // (and the title above) alone on the page.
    if (m_firstBody && ParentBlock) {
        const auto& heads = ParentBlock->m_headRows;
        if (!heads.empty() && std::all_of(heads.begin(), heads.end(),
                                          [&](const TBlockElement* h) { return h->Page == o.Page; }))
            return true;
    }
    // Headings with little more than a title above them stay, and their first row under them.
    if (m_keepHeight > 0 && Y - o.WindowTop < o.ContentHeight * kMaxHeadShare && Y + DrawnHeight <= bottom)
        return true;
    ++o.Unplaced;
    if (o.NextWindowTop == 0 || o.NextWindowTop > Y) o.NextWindowTop = Y;
    return false;
}

bool TBlockElement::smallTableFitsWindow(TDrawOrderRec& o) {
    if (!m_headRows.empty() || DrawnHeight > o.ContentHeight * kMaxHeadShare) return true;
    const float bottom = o.WindowBottom - o.HeadRoom;
    if (Y <= o.WindowTop || Y >= bottom || Y + DrawnHeight <= bottom + 0.5f) return true;
    ++o.Unplaced;
    if (o.NextWindowTop == 0 || o.NextWindowTop > Y) o.NextWindowTop = Y;
    return false;
}

void TBlockElement::noteRowPart(const TDrawOrderRec& o, bool goesOn, float inset) {
    const float writingBottom = o.PageTop + o.ContentHeight;
    if (Page == o.Page) {
        // The row's first page: its frame ends at the foot of the writing area when it goes on.
        if (goesOn) m_parts.push_back({o.Page, Y, std::max(Y, writingBottom)});
        return;
    }
    // A later page: the part starts under the repeated headings and ends with the row or the
    // writing area.
    const float top = o.PageTop + o.HeadRoom - inset;
    const float end =
        goesOn ? writingBottom : std::min(writingBottom, m_documentBottom - o.WindowTop + top + inset);
    m_parts.push_back({o.Page, top, std::max(top, end)});
    // Every cell is framed on each page of the row, also one whose text ended on an earlier page.
    if (m_elements && m_elements->Lines)
        for (int i = 0; i < m_elements->Lines->count(); ++i)
            if (TBlockElement* cell = m_elements->Lines->blockAt(i))
                cell->m_lastPage = std::max(cell->m_lastPage, o.Page);
}

float TBlockElement::continuedRowInset() const {
    int32_t cells = 0;
    if (m_elements && m_elements->Lines)
        for (int i = 0; i < m_elements->Lines->count(); ++i)
            if (const TBlockElement* cell = m_elements->Lines->blockAt(i))
                cells = std::max(cells, cell->Box.Border.Top + cell->Box.Padding.Top);
    return static_cast<float>(Box.Border.Top + Box.Padding.Top + cells);
}

bool TBlockElement::framePartOn(int32_t page, float& top, float& bottom) const {
    const TBlockElement* row = this;
    const int32_t tag = tagId();
    if (tag == kTagTd || tag == kTagTh)
        row = ParentBlock;
    else if (tag != kTagTr)
        return false;
    if (!row || row->tagId() != kTagTr || row->m_parts.empty()) return false;
    for (const TFramePart& part : row->m_parts)
        if (part.page == page) {
            top = part.top;
            bottom = part.bottom;
            return true;
        }
    return false;
}

void TBlockElement::findHeadRows() {
    m_headRows.clear();
    if (!m_elements) return;
    // The rows between <thead> and its end (or the start of the body, whose end tag may be left
    // out); the table's first body row decides how much the headings keep with them.
    bool inHead = false;
    TBlockElement* firstBody = nullptr;
    for (const auto& child : m_elements->Elements) {
        if (child->kind() == TDrawKind::Block) {
            auto* row = static_cast<TBlockElement*>(child.get());
            if (row->tagId() != kTagTr) continue;
            if (!inHead) {
                firstBody = row;
                break;
            }
            m_headRows.push_back(row);
            continue;
        }
        const QByteArray start = tagNameOf(*child, tStartTag);
        if (start == "thead")
            inHead = true;
        else if (start == "tbody" || start == "tfoot" || tagNameOf(*child, tEndTag) == "thead")
            inHead = false;
    }
    if (!firstBody || m_headRows.empty()) return;
    firstBody->m_firstBody = true;
    const float bodyEnd = firstBody->Y + firstBody->DrawnHeight;
    for (TBlockElement* head : m_headRows) head->m_keepHeight = bodyEnd - head->Y;
}

void TBlockElement::keepLastRowsWithSmallTables() {
    if (!m_elements || !m_elements->Lines) return;
    const TFullLines& lines = *m_elements->Lines;
    for (int i = 0; i + 1 < lines.count(); ++i) {
        TBlockElement* table = lines.blockAt(i);
        TBlockElement* next = lines.blockAt(i + 1);
        if (!table || !next || table->tagId() != kTagTable || next->tagId() != kTagTable ||
            table->m_headRows.empty() || !next->m_headRows.empty() || !table->m_elements)
            continue;
        TBlockElement* last = nullptr;
        for (const auto& child : table->m_elements->Elements) {
            if (child->kind() != TDrawKind::Block) continue;
            auto* row = static_cast<TBlockElement*>(child.get());
            if (row->tagId() == kTagTr &&
                std::find(table->m_headRows.begin(), table->m_headRows.end(), row) == table->m_headRows.end())
                last = row;
        }
        if (!last) continue;
        last->m_keptWith = next;
        // A list of one row: its headings keep the small table with them as well.
        if (last->m_firstBody)
            for (TBlockElement* head : table->m_headRows)
                head->m_keepHeight = std::max(head->m_keepHeight, next->Y + next->DrawnHeight - head->Y);
    }
}

void TBlockElement::keepRoomForHeadings(TDrawOrderRec& o) {
    // Only where the page begins inside the table, after its headings stood on an earlier page.
    if (m_headRows.empty() || Page >= o.Page || o.Placed > 0 || o.HeadRoom > 0) return;
    float height = 0;
    for (const TBlockElement* head : m_headRows) {
        if (head->Page == 0 || head->Page >= o.Page) return;
        height += head->DrawnHeight;
    }
    if (height <= 0 || height > o.ContentHeight * kMaxHeadShare) return;
    o.HeadRoom = height;
    m_headPages.emplace_back(o.Page, o.PageTop);
}

void TBlockElement::paintRepeatedHeadings(const TDrawOrderRec& o) {
    if (o.ShiftY != 0 || m_headRows.empty()) return;
    for (const auto& [page, top] : m_headPages) {
        if (page != o.Page) continue;
        // The heading rows as they stand on their own page, moved to the top of this one.
        TDrawOrderRec head = o;
        head.ShiftY = top - m_headRows.front()->Y;
        for (TBlockElement* row : m_headRows) {
            head.Page = row->Page;
            row->draw(head, 0, 0);
        }
    }
}

} // namespace clavora
