#pragma once
// The draw tree of the HTML layout engine. One element per token of the page's body: words,
// white space, line breaks, images, format changes, other tags, and blocks that own them.
//
// Layout runs as three requests sent down the tree in one TRequest (measure minimum and
// maximum widths, fix the widths, wrap lines and size); drawing runs as three passes sent down
// in one TDrawOrderRec (place at document positions, assign pages, paint page by page). All
// measuring and painting goes through the output adapter, in its pixels.
//
// Inside a block the inline elements between two child blocks form a text run
// (TFullLineForText), wrapped greedily into lines at the block's content width; child blocks
// stack downward, table cells of a row sit side by side. Words never break.
#include "foundation/ErrorUnit.h"
#include "output/CssTypesUnit.h"
#include "output/OutputAdapterForCanvasStyles.h"
#include "output/XmlAsListUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace clavora {

class TOutputAdapter;
class TImageFile;
class TBlockElement;
class TDomTable;
class TFullLines;
class TElementsOfBlock;

enum TRequestCommand : int32_t { rqCalcMinMaxWidth = 0, rqSetBlockWidth = 1, rqCreateWrappedLines = 2 };

// "calcMinMaxWidth", "setBlockWidth", "createWrappedLines", or empty.
QString requestName(int32_t command);

struct TRequest {
    int32_t Command = rqCalcMinMaxWidth;
    TOutputAdapter* Adapter = nullptr;
    // PercentBase is the width available to the element, in pixels.
    TLengthContext Context;
    float ElementWidth = 0;
    float ElementHeight = 0;
    float WidthSum = 0;
    float WidestElement = 0;
    float TallestElement = 0;
    float OuterWidth = 0;
    float OuterHeight = 0;

    int32_t availableWidth() const { return Context.PercentBase; }
    void setAvailableWidth(int32_t w) { Context.PercentBase = w; }
    void clearResults() {
        ElementWidth = ElementHeight = WidthSum = WidestElement = TallestElement = OuterWidth = OuterHeight =
            0;
    }
};

enum TDrawMode : int32_t { dmPlace = 0, dmPaginate = 1, dmPaint = 2 };

struct TDrawOrderRec {
    TOutputAdapter* Adapter = nullptr;
    int32_t Mode = dmPlace;
    int32_t Page = 0; // 1-based; 0 before pagination
    // Pagination: document y of the page window [WindowTop, WindowBottom), its page position
    // PageTop, and the smallest y offered for the next window (0: none).
    float PageTop = 0;
    float ContentHeight = 0;
    float WindowTop = 0;
    float WindowBottom = 0;
    float NextWindowTop = 0;
    // Page position of the paper's lower edge; 0 leaves elements that pass it where they start.
    float PaperBottom = 0;
    // Elements left without a page so far in this window.
    int32_t Unplaced = 0;
    // Elements given this window's page so far.
    int32_t Placed = 0;
    // Pagination: room kept at the top of this page for the headings of a table that goes on
    // from an earlier page; the window's elements stand below it.
    float HeadRoom = 0;
    // Painting: everything drawn moves down by this (a table's headings repeated on a later page).
    float ShiftY = 0;
};

enum class TDrawKind { Word, WhiteSpace, BR, Img, Span, Other, Block, Base };

class TDrawElementBasis {
public:
    TDrawElementBasis(TBlockElement* parentBlock, TXmlElement* token)
        : Token(token), ParentBlock(parentBlock) {}
    virtual ~TDrawElementBasis() = default;
    TDrawElementBasis(const TDrawElementBasis&) = delete;
    TDrawElementBasis& operator=(const TDrawElementBasis&) = delete;

    virtual TDrawKind kind() const { return TDrawKind::Base; }
    virtual void execRequest(TRequest& request);
    virtual void draw(TDrawOrderRec& order, float x, float y);

    // Words, images and blocks: the page is given by the top edge alone (see the .cpp).
    void assignPage(TDrawOrderRec& order);
    // The place and paginate passes of a leaf drawn at its own size (words, images); false in
    // the paint pass, which the caller does.
    bool placeOrPaginate(TDrawOrderRec& order, float x, float y);
    // The token list's error list; none without token.
    TErrorList* errorList() const;
    void report(TStandardResult code, const QString& text) const;

    float Width = 0;
    float Height = 0;
    float OffsetX = 0;
    float OffsetY = 0;
    int32_t Page = 0;
    float X = 0;
    float Y = 0;
    float DrawnWidth = 0;
    float DrawnHeight = 0;
    TXmlElement* Token = nullptr;         // not owned
    TBlockElement* ParentBlock = nullptr; // not owned
    TTextFormat Format;
};

class TWort : public TDrawElementBasis {
public:
    TWort(TBlockElement* parentBlock, TXmlElement* token, const QByteArray& text);
    TDrawKind kind() const override { return TDrawKind::Word; }
    // Soft hyphens are removed.
    void setText(const QByteArray& text);
    QByteArray text() const { return m_wide.toUtf8(); }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, float x, float y) override;

private:
    QString m_wide; // a long list has many words: kept once, as it is measured and drawn
};

class TWhiteSpace : public TDrawElementBasis {
public:
    using TDrawElementBasis::TDrawElementBasis;
    TDrawKind kind() const override { return TDrawKind::WhiteSpace; }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, float, float) override {}
};

class TBR : public TDrawElementBasis {
public:
    using TDrawElementBasis::TDrawElementBasis;
    TDrawKind kind() const override { return TDrawKind::BR; }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, float, float) override {}
};

class TImg : public TDrawElementBasis {
public:
    TImg(TBlockElement* parentBlock, TXmlElement* token);
    ~TImg() override;
    TDrawKind kind() const override { return TDrawKind::Img; }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, float x, float y) override;
    bool loadImage();
    TImageFile* image() const { return m_image.get(); }

    // Picture files larger than this are not read.
    static constexpr qint64 kMaxImageFileBytes = 64LL * 1024 * 1024;

private:
    std::unique_ptr<TImageFile> m_image;
};

class TSpan : public TDrawElementBasis {
public:
    using TDrawElementBasis::TDrawElementBasis;
    TDrawKind kind() const override { return TDrawKind::Span; }
    // A format change takes no room and is not measured.
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, float, float) override {}
    // A start tag begins its change of the running format, an end tag restores the format
    // saved by its start tag.
    void applyFormat(TTextFormat& format);

    TTextFormat WorkingFormat;
    TTextFormat SavedFormat;

private:
    void beginFormat(TTextFormat& format);
    void restoreFormat(TTextFormat& format);
    void applyFontTag();
};

class TOther : public TDrawElementBasis {
public:
    using TDrawElementBasis::TDrawElementBasis;
    TDrawKind kind() const override { return TDrawKind::Other; }
    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec&, float, float) override {}
};

// ---------------------------------------------------------------------------------------------
// Text runs

class TFullLineForText;
class TWrappedLines;

// One wrapped line; its elements belong to the block.
class TWrappedTextLine {
public:
    explicit TWrappedTextLine(TWrappedLines* owner) : Owner(owner) {}
    bool fits(const TDrawElementBasis& element) const;
    void addElement(TDrawElementBasis* element);
    void alignBottom();
    float lineHeight(bool useFactor) const;
    void draw(TDrawOrderRec& order, float x, float y);
    TBlockElement* ownerBlock() const;

    TWrappedLines* Owner = nullptr;
    std::vector<TDrawElementBasis*> Elements;
    float WidthUsed = 0;
    float Height = 0;
    float TextHeight = 0;
    float LineHeightFactor = 0;
};

class TWrappedLines {
public:
    TWrappedLines(TFullLineForText* owner, TOutputAdapter* adapter, int32_t width)
        : Owner(owner), Adapter(adapter), WrapWidth(width) {}
    void addTextElement(TDrawElementBasis* element);
    TWrappedTextLine* newLine();
    void measure(float& width, float& height) const;
    void drawLines(TDrawOrderRec& order, float x, float y, int32_t contentWidth, const TBlockBox& box,
                   float& ycur);
    TBlockElement* ownerBlock() const;

    TFullLineForText* Owner = nullptr;
    TOutputAdapter* Adapter = nullptr;
    int32_t WrapWidth = 0;
    std::vector<std::unique_ptr<TWrappedTextLine>> Lines;
};

class TFullLineForText {
public:
    explicit TFullLineForText(TFullLines* owner) : Owner(owner) {}
    // After pagination: no element paints on page or later (an empty run neither).
    bool wholyBefore(int32_t page) const;
    // In pagination: every word and picture has its page.
    bool allPaged() const;
    ~TFullLineForText();
    // White space at the start of a run is dropped.
    void addElement(TDrawElementBasis* element);
    void execRequest(TRequest& request);
    void wrap(TOutputAdapter* adapter, int32_t width);
    TBlockElement* ownerBlock() const;
    TWrappedLines* wrappedLines() const { return m_wrapped.get(); }

    TFullLines* Owner = nullptr;
    std::vector<TDrawElementBasis*> Elements; // not owned

private:
    std::unique_ptr<TWrappedLines> m_wrapped;
};

// ---------------------------------------------------------------------------------------------
// Blocks

// The content of a block in order: text runs (owned) and child blocks (owned by the elements).
class TFullLines {
public:
    using Item = std::variant<std::unique_ptr<TFullLineForText>, TBlockElement*>;

    explicit TFullLines(TElementsOfBlock* owner, bool row) : Owner(owner), Row(row) {}
    void addElement(TDrawElementBasis* element);
    TFullLineForText* newRun();
    void dropEmptyLastRun();
    void execRequest(TRequest& request);
    void draw(TDrawOrderRec& order, float x, float y, int32_t contentWidth, const TBlockBox& box);
    void measure(float& width, float& height) const;
    TBlockElement* ownerBlock() const;

    int count() const { return static_cast<int>(Items.size()); }
    // nullptr when item i is a run.
    TBlockElement* blockAt(int i) const;
    TFullLineForText* runAt(int i) const;

    TElementsOfBlock* Owner = nullptr;
    bool Row = false;
    std::vector<Item> Items;

private:
    // Pagination and painting go page after page: the items before m_from[mode - 1] lie wholly
    // on pages done (m_page[mode - 1] the last page seen).
    int m_from[2] = {0, 0};
    int32_t m_page[2] = {0, 0};
};

class TElementsOfBlock {
public:
    explicit TElementsOfBlock(TBlockElement* owner) : Owner(owner) {}
    ~TElementsOfBlock();
    void buildFullLines(TOutputAdapter* adapter);
    void execRequest(TRequest& request);

    TBlockElement* Owner = nullptr;
    std::vector<std::unique_ptr<TDrawElementBasis>> Elements;
    std::unique_ptr<TFullLines> Lines;
    float LastWidth = 0;
    float LastHeight = 0;
};

class TBlockElement : public TDrawElementBasis {
public:
    TBlockElement(TBlockElement* parentBlock, TXmlElement* token);
    ~TBlockElement() override;
    TDrawKind kind() const override { return TDrawKind::Block; }

    void execRequest(TRequest& request) override;
    void draw(TDrawOrderRec& order, float x, float y) override;

    // The three requests at the given width.
    void runLayout(TOutputAdapter* adapter, int32_t width);
    void addElement(std::unique_ptr<TDrawElementBasis> element);
    void setContentHeight(int32_t h);
    void setOuterHeight(int32_t h);
    void getLinesSize(float& width, float& height) const;
    // Builds the table object and distributes its columns within the available width.
    void buildTable(int32_t availableWidth);

    // The tag id of the token; 0 without token.
    int32_t tagId() const { return Token ? Token->TagId : 0; }
    TElementsOfBlock* elements() const { return m_elements.get(); }
    TDomTable* table() const { return m_table.get(); }
    // After pagination: everything the block holds lies on pages before page.
    bool wholyBefore(int32_t page) const { return m_pagesDone && m_lastPage < page; }
    // In pagination: everything the block holds has its page.
    bool allPaged() const { return m_pagesDone; }
    // A table's heading rows (the rows of its thead), found when it is placed.
    const std::vector<TBlockElement*>& headRows() const { return m_headRows; }
    // After pagination: the part of this row's (a cell's: its row's) frame on the page, in
    // page coordinates; false when the row stands on one page or has no part there.
    bool framePartOn(int32_t page, float& top, float& bottom) const;
    // A table cell: the next cell of its row and the cell under it in the next row (none at the
    // row's or the table's end). Where two framed cells meet, one line is drawn, by the cell
    // to the right or below (the collapsed borders of a list).
    void setTableNeighbours(TBlockElement* right, TBlockElement* below) {
        m_rightCell = right;
        m_cellBelow = below;
    }

    TLengthContext LengthContext;
    TWidthRule Rule;
    int32_t ContentWidth = 0;
    int32_t OuterWidth = 0;
    int32_t ContentHeight = 0;
    int32_t OuterHeight = 0;
    int32_t SpecifiedHeight = 0;
    TBlockBox Box;
    int32_t LeftExtra = 0;
    int32_t RightExtra = 0;
    int32_t TopExtra = 0;
    int32_t BottomExtra = 0;
    int32_t VerticalExtra = 0;

private:
    void calcMinMaxWidth(TRequest& r);
    void setBlockWidth(TRequest& r);
    void createWrappedLines(TRequest& r);
    // Pagination of a row: false when the row starts in the window but does not end in it, so
    // that it goes to the next page (its Y is offered for the next window). A row at the top of
    // the window, or right under its table's headings, stays and goes on over the next pages.
    bool rowFitsWindow(TDrawOrderRec& o);
    // Pagination of a table without headings of at most a third of a page (signature lines
    // with their labels and names, a receipt's facts): false when it moves on whole.
    bool smallTableFitsWindow(TDrawOrderRec& o);
    // A row that goes on over several pages notes the part of its frame on this page; inset is
    // the room kept above its lines on a page it goes on to.
    void noteRowPart(const TDrawOrderRec& o, bool goesOn, float inset);
    // The room a row's cells keep between their frame's top and their first line.
    float continuedRowInset() const;

    // A table: its heading rows and how much of the table each must see on its page.
    void findHeadRows();
    // A table with headings followed right away by a small one without (the signature lines
    // under a receipt's list): its last row stands on the page of that table, so that no page
    // holds the signatures without a line of the list.
    void keepLastRowsWithSmallTables();
    // Borders after the content (and the backgrounds of the cells before it); an edge shared
    // with the next cell or the cell below is left to that cell.
    void paintBorders(const TDrawOrderRec& o, float x, float y, bool inPart, float partTop,
                      float partBottom) const;
    // A table that goes on from an earlier page keeps room for its headings on this one.
    void keepRoomForHeadings(TDrawOrderRec& o);
    void paintRepeatedHeadings(const TDrawOrderRec& o);

    std::unique_ptr<TDomTable> m_table;
    std::unique_ptr<TElementsOfBlock> m_elements;
    // Pagination: everything inside has a page, none later than m_lastPage. Later windows and
    // the paint of later pages pass the block by.
    bool m_pagesDone = false;
    int32_t m_lastPage = 0;
    // A row: the height from its top that must stand on its page (a heading row: down to the
    // end of the table's first body row, so that headings never stand alone); 0: its own.
    float m_keepHeight = 0;
    // A row: the first body row of a table with headings (it stays right under them).
    bool m_firstBody = false;
    // A row: the small table that must stand on its page too (not owned); none.
    TBlockElement* m_keptWith = nullptr;
    // A row split over pages: its lower edge in document coordinates, and its frame's part on
    // each page it stands on (page, top, bottom); empty for a row on one page.
    float m_documentBottom = 0;
    struct TFramePart {
        int32_t page;
        float top, bottom;
    };
    std::vector<TFramePart> m_parts;
    std::vector<TBlockElement*> m_headRows;
    // A table cell's neighbours (not owned; set when its table is built).
    TBlockElement* m_rightCell = nullptr;
    TBlockElement* m_cellBelow = nullptr;
    // The pages on which the headings stand again, with their top there.
    std::vector<std::pair<int32_t, float>> m_headPages;
};

// The attribute's decoded, trimmed value as a CSS length in pixels; false when empty or
// unreadable.
bool attrLengthToPixels(const TXmlElement& token, const QByteArray& name, const TLengthContext& context,
                        float& pixels);

} // namespace clavora
