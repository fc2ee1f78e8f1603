#pragma once
// One HTML page as a document: its token list, the block tree derived from it, the structure
// check, the style sheets (built-in default, linked files and style elements of the head) and
// the cascade that collects the declarations applying to one element. There is no
// specificity: for one property the declaration of the later matching rule wins.
#include "output/CssFilesUnit.h"
#include "output/XmlAsListUnit.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clavora {

enum TBlockCategory : int32_t {
    tInline = 1,
    tCellStart = 2,
    tBlockStart = 3,
    tSingleBlock = 4, // an unclosed "p" or "hr"
    tSomeBlockEnd = 5
};

class THtml {
public:
    // Larger pages are refused, and so are block trees nested deeper: a template is neither.
    static constexpr qsizetype kMaxHtmlText = 32 * 1024 * 1024;
    static constexpr int kMaxNesting = 1000;
    static const char* const kDefaultStyleSheet;

    THtml() = default;
    ~THtml();
    THtml(const THtml&) = delete;
    THtml& operator=(const THtml&) = delete;

    // Tokenizes and attaches a non-empty text; an empty text clears and gives true. False
    // after the structure message, or for a page over the size limit. progress is told the
    // share tokenized (0..1) now and then; answering false stops: false, with parseStopped()
    // true and no message.
    bool parseHtml(const QByteArray& text, const std::function<bool(double done)>& progress = {});
    bool parseStopped() const { return m_parseStopped; }
    // Attaches a list the document owns, or one owned elsewhere; builds the tree and checks
    // the structure. False without list or when the structure check fails (message shown).
    bool setXmlList(std::unique_ptr<TXmlList> list);
    bool setXmlList(TXmlList* list);
    void clear();
    // Rebuilds the style sheets: default sheet, then the head's links and style elements.
    void loadStyles();
    bool loadStyleFile(const QByteArray& href);
    // First element at or after index with that tag id; index set to its position.
    TXmlElement* findTag(int32_t tagId, int& index) const;

    TXmlList* xmlList() const { return m_list; }
    TStyleFiles* styleFiles() const { return m_styles.get(); }
    // See elementStyle.
    const TNamedValues* sharedStyleOf(TXmlElement& element);

    QString BaseFileName; // resolves relative links; empty unless a caller sets it

private:
    bool attach(TXmlList* list);
    // The element nested deeper than kMaxNesting, or nullptr.
    TXmlElement* buildTree();
    TXmlElement* checkStructure();

    void stylesChanged();

    TXmlList* m_list = nullptr;
    bool m_parseStopped = false;
    std::unique_ptr<TXmlList> m_ownedList;
    std::unique_ptr<TStyleFiles> m_styles;
    // The elements' styles of the present sheets: one per set of matching rules and style
    // attribute, however many elements have it (a long table's cells share a few).
    uint32_t m_styleGeneration = 1;
    std::vector<std::unique_ptr<TNamedValues>> m_sharedStyles;
    QHash<QByteArray, const TNamedValues*> m_sharedStyleIndex;
};

int32_t tagCategory(int32_t tagId, int32_t kind);
bool isVoidTag(int32_t tagId);

// The cascaded declarations of the element's matching rules, in sheet and rule order;
// no computed style when nothing matches.
void computeStyle(TXmlElement& element);
// What the layout applies to the element: the cascaded declarations with those of its style
// attribute after them (an equal property replaced); nullptr when there are none. Elements of
// one document with the same matching rules and the same style attribute share one list, made
// once; it stays the document's until its sheets change.
const TNamedValues* elementStyle(TXmlElement& element);

bool matches(const TOneElemSelector& selector, const TXmlElement& element);
bool matches(const TErbfolgeSelectors& selector, const TXmlElement& element);
bool matches(const TMultipleSelectors& selector, const TXmlElement& element);

} // namespace clavora
