#pragma once
// The HTML tokenizer of the layout engine: a page becomes a flat list of texts, start tags,
// end tags, empty tags and declarations in document order, with parsed attributes, paired end
// tags and the tag ids the engine knows. It builds no tree and never fails: malformed input
// yields bad tags, lost characters or unpaired tags, which the document layer reports.
#include "foundation/ErrorUnit.h"
#include "output/CssFilesUnit.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clavora {

class THtml;
class TDrawElementBasis;
class TXmlList;

enum TXmlElementKind : int32_t {
    tBadTag = 1,    // empty inner text, or one not beginning with "!", "/", "?" or a letter
    tText = 2,      // text between tags
    tTag = 3,       // a tag before its inner text is parsed
    tStartTag = 4,  // an opening tag
    tSingleTag = 5, // a declaration, or an opening tag that stands alone
    tEmptyTag = 6,  // inner text ending with "/"
    tEndTag = 7
};

// Attributes of a tag in order; names are found without regard to case (A-Z only).
class TXmlAttributes {
public:
    // Replaces the value of an existing name, else appends.
    void set(const QByteArray& name, const QByteArray& value);
    // -1 when absent.
    int indexOfName(QByteArrayView name) const;
    QByteArray value(QByteArrayView name) const;
    int count() const { return static_cast<int>(m_items.size()); }
    const std::pair<QByteArray, QByteArray>& at(int i) const { return m_items[static_cast<size_t>(i)]; }

    // Up to this many names are compared one by one (a tag has one or two as a rule); a tag with
    // more gets an index, so that one with many attributes stays linear.
    static constexpr int kNamesWithoutIndex = 8;

private:
    std::vector<std::pair<QByteArray, QByteArray>> m_items;
    std::unique_ptr<QHash<QByteArray, int>> m_index; // lowered name -> position
};

class TXmlElement {
public:
    explicit TXmlElement(TXmlList* owner) : Owner(owner) {}
    ~TXmlElement();
    TXmlElement(const TXmlElement&) = delete;
    TXmlElement& operator=(const TXmlElement&) = delete;

    // Parses the characters strictly between "<" and ">".
    void parseTag(QByteArrayView inner);
    // The element after this one; without includeText the first following one that is no text.
    TXmlElement* nextElement(bool includeText) const;
    // For a start tag: the directly following element when it is a text.
    TXmlElement* textInside() const;
    // Empty when absent; with decode, character references are decoded.
    QByteArray getAttribute(QByteArrayView name, bool decode) const;
    TErrorList* errorList() const;
    int index() const { return m_index; }

    TXmlList* Owner = nullptr;
    int32_t Kind = 0;
    int32_t Line = 0;
    int32_t StartPos = 0; // 1-based, inclusive
    int32_t EndPos = 0;
    QByteArray Name;
    QByteArray LowerName;
    std::unique_ptr<TXmlAttributes> Attributes; // made when the first attribute is stored
    QByteArray Text;
    TXmlElement* StartPartner = nullptr; // of an end tag
    TXmlElement* EndPartner = nullptr;   // of a start tag
    int32_t TagId = 0;
    int32_t BlockCategory = 0; // TBlockCategory of the document layer; 0 until computed
    TXmlElement* Parent = nullptr;
    TDrawElementBasis* DrawElement = nullptr; // not owned
    std::unique_ptr<TNamedValues> ComputedStyle;
    // The style the layout uses (see elementStyle), owned by the document; valid while the
    // generation is the document's.
    const TNamedValues* SharedStyle = nullptr;
    uint32_t SharedStyleGeneration = 0;

private:
    friend class TXmlList;
    void parseAttributes(const QByteArray& text);
    int m_index = -1;
};

class TXmlList {
public:
    // Larger pages are not tokenized (reported to the error list).
    static constexpr qsizetype kMaxText = 256 * 1024 * 1024;

    TXmlList();
    ~TXmlList();
    TXmlList(const TXmlList&) = delete;
    TXmlList& operator=(const TXmlList&) = delete;

    void parse(const QByteArray& text, bool clear);
    void tokenize(const QByteArray& text);
    // Positions 1-based and inclusive.
    TXmlElement* addText(int32_t first, int32_t last, int32_t line);
    TXmlElement* addTag(int32_t lt, int32_t gt, int32_t line);
    // The first end tag left without partner, or nullptr.
    TXmlElement* matchEndTags();
    // Index of the first element at or after fromIndex that is a bad or unparsed tag or an
    // unpaired start tag; -1 when none.
    int findStructureProblem(int fromIndex) const;
    void clear();
    // Removes the elements at these positions (ascending); the others keep their order and are
    // numbered anew. The caller sees to it that no element refers to a removed one.
    void removeAt(const std::vector<int>& positions);
    // Frees the element at once and leaves its place empty (at() answers nullptr there) until
    // removeAt closes the gaps; for a caller walking the list that is done with the element.
    void freeAt(int position);

    int count() const { return static_cast<int>(m_items.size()); }
    TXmlElement* at(int i) const {
        return i >= 0 && i < count() ? m_items[static_cast<size_t>(i)].get() : nullptr;
    }
    TErrorList* errorList() const { return m_errors.get(); }

    QByteArray Source; // the page while it is tokenized
    // Asked now and then while a page is tokenized, with the share of it done (0..1); answering
    // false stops the tokenizing (stopped() is true then and the list is not whole).
    std::function<bool(double done)> Progress;
    bool stopped() const { return m_stopped; }
    char LineBreak = 13;
    THtml* Document = nullptr; // not owned

private:
    TXmlElement* append(std::unique_ptr<TXmlElement> e);
    std::vector<std::unique_ptr<TXmlElement>> m_items;
    std::unique_ptr<TErrorList> m_errors;
    bool m_stopped = false;
};

// Tag id of a lower-case name: 0 empty, 1 unknown, 2 "!doctype" ... 37 "img".
int32_t tagNameToId(const QByteArray& lowerName);
// UTF-16 code of a reference name without "&" and ";" (named, "#" decimal or "#x" hex);
// 0 when unknown.
uint16_t entityToChar(const QString& name);
// Names and codes of the entity table, in table order.
std::vector<std::pair<QByteArray, int>> entityTable();
// Replaces character references; UTF-8 in and out. Unchanged text when nothing was decoded.
QByteArray decodeEntities(const QByteArray& text);
// True when anything was decoded; result always filled.
bool decodeEntitiesW(const QString& text, QString& result);

} // namespace clavora
