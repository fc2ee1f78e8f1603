/*
 * Turns HTML text into a token list whose elements know their enclosing block, and works out which
 * style declarations apply to an element. parseHtml tokenizes and passes the list to setXmlList,
 * which attaches it: buildTree sets parents and block categories, then checkStructure looks for
 * unclosed tags. loadStyles is a separate step for afterwards, because it reads the head out of
 * the attached list. Styles are then computed on demand and shared between like elements; they
 * stay valid until the sheets change, which stylesChanged marks by raising a generation number.
 */
#include "output/HtmlUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "platform/Presenter.h"

#include <QFileInfo>

namespace clavora {

// loadStyles parses this sheet first, so a matching page rule for the same property comes later
// and wins.
const char* const THtml::kDefaultStyleSheet =
    " td,th { vertical-align:middle; } p { margin-top:0.5em; margin-bottom:0.5em; } hr { width:100%; "
    "border-top:1px solid #808080; border-bottom:1px solid #808080; margin-top:0.3em; margin-bottom:0.3em; } "
    "body { color:black; }";

// A text is inline whatever its id, and every kind but tEndTag counts as a start. Cell and block
// ends share one category because buildTree only needs to know that one level closes: id 20 gives
// tCellStart as a start tag and tSomeBlockEnd as an end tag, just as id 3 ends.
int32_t tagCategory(int32_t tagId, int32_t kind) {
    if (kind == tText) return tInline;
    const bool end = kind == tEndTag;
    if (tagId == 20 || tagId == 21) return end ? tSomeBlockEnd : tCellStart;
    if (tagId == 3 || tagId == 4 || tagId == 5 || (tagId >= 12 && tagId <= 19) || tagId == 22 ||
        (tagId >= 24 && tagId <= 29) || tagId == 31)
        return end ? tSomeBlockEnd : tBlockStart;
    return tInline;
}

// The ids that may stand without an end tag; checkStructure turns such a start tag into a single
// tag instead of reporting it.
bool isVoidTag(int32_t tagId) {
    switch (tagId) {
    case 2: case 7: case 8: case 9: case 17: case 30: case 37: case 38: return true;
    default: return false;
    }
}

THtml::~THtml() { clear(); }

void THtml::clear() {
    // The back pointer is cut only while it still names this document, since a list owned
    // elsewhere may have been attached to another one since. This must precede the reset of
    // m_ownedList, and a list owned elsewhere must still exist here.
    if (m_list && m_list->Document == this) m_list->Document = nullptr;
    m_list = nullptr;
    m_ownedList.reset();
    m_styles.reset();
    stylesChanged();
}

// Raising the generation makes the style pointer cached in every element stale without visiting
// the elements. The index holds plain pointers into m_sharedStyles, so both are emptied together;
// lists that elementStyle handed out from there earlier are gone after this.
void THtml::stylesChanged() {
    ++m_styleGeneration;
    m_sharedStyleIndex.clear();
    m_sharedStyles.clear();
}

bool THtml::parseHtml(const QByteArray& text, const std::function<bool(double done)>& progress) {
    m_parseStopped = false;
    if (text.isEmpty()) {
        clear();
        return true;
    }
    auto list = std::make_unique<TXmlList>();
    if (text.size() > kMaxHtmlText) {
        // Kept as the document's list so that the caller finds the reason in its error list.
        list->errorList()->addError(rInvalidLength, QStringLiteral("Page too large: %1 bytes").arg(text.size()));
        clear();
        // Stored without attach(): nothing was tokenized, so there is no tree to build or check.
        m_ownedList = std::move(list);
        m_list = m_ownedList.get();
        m_list->Document = this;
        return false;
    }
    list->Progress = progress;
    list->parse(text, true);
    // The list outlives this call, while the caller's callback may refer to things that do not.
    list->Progress = nullptr;
    list->Source = QByteArray(); // the tokens hold their texts; the page is not kept besides
    if (list->stopped()) {
        clear();
        m_parseStopped = true;
        return false;
    }
    return setXmlList(std::move(list));
}

bool THtml::setXmlList(std::unique_ptr<TXmlList> list) {
    clear();
    if (!list) return false;
    m_ownedList = std::move(list);
    return attach(m_ownedList.get());
}

// The caller keeps ownership. The list must not be the one this document owns, because clear()
// destroys that one before attach() could use it.
bool THtml::setXmlList(TXmlList* list) {
    clear();
    if (!list) return false;
    return attach(list);
}

// The nesting check runs first and the structure check only if it passes, so at most one message
// appears. After a failure the list stays attached.
bool THtml::attach(TXmlList* list) {
    m_list = list;
    m_list->Document = this;
    TXmlElement* bad = buildTree();
    if (!bad) bad = checkStructure();
    if (!bad) return true;
    platform::presenter().plainMessage(QStringLiteral("HTML structure error\rTag: ") + QString::fromUtf8(bad->Name) +
                                       QStringLiteral("\rLine: ") + QString::number(bad->Line));
    return false;
}

// One pass in which current is the innermost open block. For a block start, a text and the block
// end, text and end tag both get the block as Parent, because Parent is set before the step up. An
// end tag closes the innermost block without comparing ids, and one with no open block is ignored.
// The loop goes on after too deep a nesting so that every element gets its parent.
TXmlElement* THtml::buildTree() {
    TXmlElement* current = nullptr;
    TXmlElement* tooDeep = nullptr;
    int depth = 0;
    for (int i = 0; i < m_list->count(); ++i) {
        TXmlElement* e = m_list->at(i);
        e->Parent = current;
        if (e->BlockCategory == 0) e->BlockCategory = tagCategory(e->TagId, e->Kind);
        // Left as a block start, the unclosed element would stay current and take what follows as
        // its children. As tSingleTag it also passes checkStructure, which reports start tags
        // only.
        if ((e->TagId == 14 || e->TagId == 31) && e->BlockCategory == tBlockStart && !e->EndPartner) {
            e->BlockCategory = tSingleBlock;
            e->Kind = tSingleTag;
        }
        if (e->BlockCategory == tCellStart || e->BlockCategory == tBlockStart) {
            current = e;
            if (++depth > kMaxNesting && !tooDeep) tooDeep = e;
        } else if (e->BlockCategory == tSomeBlockEnd && current) {
            current = current->Parent;
            --depth;
        }
    }
    return tooDeep;
}

TXmlElement* THtml::checkStructure() {
    for (int i = m_list->findStructureProblem(0); i >= 0; i = m_list->findStructureProblem(i + 1)) {
        TXmlElement* e = m_list->at(i);
        if (e->Kind != tStartTag || e->EndPartner) continue; // bad tags are passed over
        if (!isVoidTag(e->TagId)) return e;
        e->Kind = tSingleTag;
    }
    return nullptr;
}

// index is both start and result: a negative one counts as 0, and it stays unchanged when nothing
// is found. End tags match too, as only the id is compared.
TXmlElement* THtml::findTag(int32_t tagId, int& index) const {
    if (!m_list) return nullptr;
    for (int i = qMax(index, 0); i < m_list->count(); ++i) {
        if (m_list->at(i)->TagId == tagId) {
            index = i;
            return m_list->at(i);
        }
    }
    return nullptr;
}

void THtml::loadStyles() {
    stylesChanged();
    m_styles = std::make_unique<TStyleFiles>(m_list ? m_list->errorList() : nullptr);
    m_styles->addNew()->parseCssText(kDefaultStyleSheet);
    int index = 0;
    const TXmlElement* head = findTag(5, index);
    if (!head) return;
    for (int i = index + 1; i < m_list->count(); ++i) {
        const TXmlElement* e = m_list->at(i);
        // The head's end tag carries the same id, so the scan stops there and style elements in
        // the body are not read.
        if (e->TagId == 5) break;
        if (e->TagId == 9) {
            // A sheet that cannot be loaded is passed over; the remaining ones still load, in
            // their order in the head, which is the cascade order.
            loadStyleFile(e->getAttribute("href", true));
        } else if (e->TagId == 10 && e->Kind == tStartTag) {
            if (const TXmlElement* text = e->textInside()) m_styles->addNew()->parseCssText(text->Text);
        }
    }
}

bool THtml::loadStyleFile(const QByteArray& href) {
    if (href.isEmpty()) return false;
    QString path = StoredPathToLocal(QString::fromUtf8(href));
    if (!IsFullPath(path)) {
        if (BaseFileName.isEmpty()) return false;
        path = QFileInfo(StoredPathToLocal(BaseFileName)).absolutePath() + u'/' + path;
    }
    // Only a regular file of sheet size: a link must not make the reader wait on a device or
    // a pipe, nor swallow a huge file.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > TStyleFile::kMaxCssText) return false;
    QByteArray text;
    TStandardResult result = rErr;
    ReadTextFileUtf8(text, path, result);
    if (result != rOk) return false;
    if (!m_styles) m_styles = std::make_unique<TStyleFiles>(m_list ? m_list->errorList() : nullptr);
    m_styles->addNew()->parseCssText(text);
    stylesChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cascade

bool matches(const TOneElemSelector& selector, const TXmlElement& element) {
    if (!selector.TagPart.isEmpty() && selector.TagPart != element.LowerName) return false;
    if (!selector.ClassPart.isEmpty() && selector.ClassPart != element.getAttribute("class", true)) return false;
    // An id selector names one element: it matches only the element carrying that id.
    if (!selector.IdPart.isEmpty() && selector.IdPart != element.getAttribute("id", true)) return false;
    return true;
}

// Works from right to left: the last part must match the element itself, the others its ancestors
// in order. For "div table td", table is sought from the parent upwards, then div above the table
// found. Taking the nearest match is enough, since a farther one would only leave fewer ancestors
// for the rest.
bool matches(const TErbfolgeSelectors& selector, const TXmlElement& element) {
    const auto& chain = selector.Items;
    if (chain.empty() || !matches(*chain.back(), element)) return false;
    const TXmlElement* from = element.Parent;
    for (size_t k = chain.size() - 1; k-- > 0;) {
        while (from && !matches(*chain[k], *from)) from = from->Parent;
        if (!from) return false;
        from = from->Parent;
    }
    return true;
}

bool matches(const TMultipleSelectors& selector, const TXmlElement& element) {
    for (const auto& chain : selector.Items)
        if (matches(*chain, element)) return true;
    return false;
}

void computeStyle(TXmlElement& element) {
    element.ComputedStyle.reset();
    const THtml* document = element.Owner ? element.Owner->Document : nullptr;
    if (!document || !document->styleFiles()) return;
    const TStyleFiles& sheets = *document->styleFiles();
    auto style = std::make_unique<TNamedValues>(element.Owner->errorList());
    for (int s = 0; s < sheets.count(); ++s) {
        const TStyleFile& sheet = *sheets.at(s);
        for (int r = 0; r < sheet.count(); ++r) {
            const TStyleRule& rule = *sheet.at(r);
            if (rule.Selectors && rule.Declarations && matches(*rule.Selectors, element))
                TNamedValues::appendCopiesTo(*rule.Declarations, *style);
        }
    }
    if (!style->isEmpty()) element.ComputedStyle = std::move(style);
}

// The key is made of the addresses of the matching rules, a separator and the style attribute. On
// a 64-bit system two rules and "color:red" give 16 + 1 + 9 = 26 bytes. Addresses can serve as
// keys only because each change of sheets empties the index.
const TNamedValues* THtml::sharedStyleOf(TXmlElement& element) {
    if (element.SharedStyleGeneration == m_styleGeneration) return element.SharedStyle;
    // The key: the matching rules in cascade order, then the style attribute.
    QByteArray key;
    std::vector<const TNamedValues*> matched;
    if (m_styles) {
        for (int f = 0; f < m_styles->count(); ++f) {
            const TStyleFile& sheet = *m_styles->at(f);
            for (int r = 0; r < sheet.count(); ++r) {
                const TStyleRule& rule = *sheet.at(r);
                if (!rule.Selectors || !rule.Declarations || !matches(*rule.Selectors, element)) continue;
                const quintptr address = reinterpret_cast<quintptr>(&rule);
                key.append(reinterpret_cast<const char*>(&address), sizeof(address));
                matched.push_back(rule.Declarations.get());
            }
        }
    }
    const QByteArray attribute = trimBlanks(element.getAttribute("style", true));
    const TNamedValues* style = nullptr;
    if (!matched.empty() || !attribute.isEmpty()) {
        key += '|';
        key += attribute;
        style = m_sharedStyleIndex.value(key, nullptr);
        if (!style) {
            auto made = std::make_unique<TNamedValues>(m_list ? m_list->errorList() : nullptr);
            for (const TNamedValues* declarations : matched) TNamedValues::appendCopiesTo(*declarations, *made);
            // Added after the rules, so that the attribute wins for an equal property.
            if (!attribute.isEmpty()) made->addNamedValues(attribute, true);
            if (!made->isEmpty()) style = made.get();
            m_sharedStyles.push_back(std::move(made));
            m_sharedStyleIndex.insert(key, style);
        }
    }
    element.SharedStyle = style;
    // Recorded for a null style too, so that an element without any style is not matched against
    // all rules again.
    element.SharedStyleGeneration = m_styleGeneration;
    return style;
}

const TNamedValues* elementStyle(TXmlElement& element) {
    THtml* document = element.Owner ? element.Owner->Document : nullptr;
    if (document && document->styleFiles()) return document->sharedStyleOf(element);
    // No document or no sheets: the element's own style attribute alone.
    computeStyle(element);
    // Without sheets computeStyle returns right after its reset, so repeated calls start from
    // nothing and do not pile up the attribute's declarations.
    const QByteArray attribute = trimBlanks(element.getAttribute("style", true));
    if (!attribute.isEmpty()) {
        if (!element.ComputedStyle) element.ComputedStyle = std::make_unique<TNamedValues>(element.errorList());
        element.ComputedStyle->addNamedValues(attribute, true);
    }
    return element.ComputedStyle.get();
}

} // namespace clavora
