#pragma once
// The program's own XML reader and writer. A document (TTarvoXmlFile) owns a tree of nodes
// under one pseudo root tagged "_Root"; every top-level element of a file is a child of it.
// The reader takes the whole text in one pass and never rejects a document for its markup:
// what it cannot make sense of is skipped and noted in the error flag (in lenient mode also as
// visible "div" elements). A stray end tag closes nothing: the element it stands in runs on to
// its own end tag. A text that ends before the end tag of an element or that holds more than
// blanks after its last complete tag (a file cut off, or junk) sets the flag too and is marked
// cut off: whoever must not take half a file checks isCutOff(). No DTD is read and no entity but the eight
// built-in ones and numeric references is expanded; references beyond U+10FFFF, to surrogates or too long to
// be numbers become U+FFFD. What a hostile file could make unbounded is bounded: the file size, the nesting
// depth and the number of elements; a document beyond them is refused as a whole.
//
// The writer indents with TABs, ends lines with CR LF, writes texts holding markup
// characters as CDATA (unless they hold CDATA or comment marks) and everything else escaped.
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;

namespace clavora {

class TTarvoXmlFile;

// Decodes "&#n;" and "&#xh;" (any value; beyond U+10FFFF, surrogates and overlong numbers
// become U+FFFD), then the entities "&apos;", "&gt;", "&lt;", "&amp;", "&quot;", "&#0;",
// "&#10;", "&#13;" in one pass; any other "&" stays as written.
QString decodeXmlReferences(const QString& text);

class TTarvoXmlNode {
public:
    // A node under a parent belongs to the parent's document; a node without one is the root of
    // the document given.
    TTarvoXmlNode(TTarvoXmlFile* document, TTarvoXmlNode* parent);
    TTarvoXmlNode(const TTarvoXmlNode&) = delete;
    TTarvoXmlNode& operator=(const TTarvoXmlNode&) = delete;

    // ----- navigation (a name the document never met finds nothing) --------------------------
    QString getTagName() const;
    int32_t tagIndex() const { return m_tagIndex; }
    TTarvoXmlNode* parent() const { return m_parent; }
    TTarvoXmlFile* document() const;
    int childCount() const { return m_more ? static_cast<int>(m_more->children.size()) : 0; }
    TTarvoXmlNode* child(int i) const { return m_more->children[static_cast<size_t>(i)].get(); }
    // The children with that tag; all for an empty name.
    std::vector<TTarvoXmlNode*> getChildren(const QString& name) const;
    std::vector<TTarvoXmlNode*> getChildrenByTagIndex(int32_t index) const;
    // The first child with that tag; the first child for an empty name.
    TTarvoXmlNode* findChild(const QString& name) const;
    TTarvoXmlNode* findChildByTagIndex(int32_t index) const;
    // The text of the first child with that tag; '' when none.
    QString getChildText(const QString& name) const;
    // The first child of the tag (any tag for '') whose attribute equals the value exactly.
    TTarvoXmlNode* findChildWithAttribute(const QString& tag, const QString& attribute, const QString& value);
    TTarvoXmlNode* findOrAddChildWithAttribute(const QString& tag, const QString& attribute,
                                               const QString& value);

    // ----- content -----------------------------------------------------------------------------
    // A text read from a file stays where it stands in the document's text until it changes.
    QString text() const;
    // The start tag's text after the name (rebuilt from the attributes before writing).
    QString attributeText() const;
    bool isClosed() const { return m_closed; }
    // Attribute names are compared without regard to case; '' when absent.
    QString getAttribute(const QString& name);
    void setAttribute(const QString& name, const QString& value);
    // The names and values in order.
    const std::vector<std::pair<QString, QString>>& attributes();
    // The attribute, or when that is empty the text of the first child element of that name.
    QString getValue(const QString& name);
    // The text of the first child element of that name when there is one, else the attribute.
    void setValue(const QString& name, const QString& value);
    // Decoded (trimmed of characters below 32, references decoded) and appended or put in place.
    void appendText(const QString& piece);
    void setText(const QString& piece);
    // A new last child from a tag text that may carry attributes ('Table id="x"').
    TTarvoXmlNode* addChild(const QString& tagText);
    // Removes and frees the child.
    void removeChild(TTarvoXmlNode* child);
    // Exchanges the node with the sibling before it.
    void moveUpOne();

    // Appends the node as XML (see the unit's head); the document flushes to out when given.
    void writeTo(QString& buffer, const QString& indent, QIODevice* out) const;

    // The parser's entry: parses the element whose start-tag text is given, from position
    // start (0-based, just after the start tag's ">"); the position after its end tag.
    qsizetype parseElement(const QString& text, qsizetype start, const QString& startTag, int depth);

private:
    friend class TTarvoXmlFile;
    // startTagAt: where the start tag's text stands in text (-1: not there); doc: the node's
    // document (passed down, so that a deep tree is not climbed per element).
    // View: QStringView, or QLatin1StringView over a text held as ASCII bytes; inSource: the
    // text is the document's own.
    template <typename View>
    qsizetype parseElementAt(TTarvoXmlFile* doc, View text, bool inSource, qsizetype start, View startTag,
                             qsizetype startTagAt, int depth);
    template <typename View>
    TTarvoXmlNode* parseChild(TTarvoXmlFile* doc, View text, bool inSource, qsizetype& position, View startTag,
                              qsizetype startTagAt, bool keepEmpty, int depth);
    // appendText on a piece of the text read (not copied before it is decoded).
    template <typename View>
    void appendDecoded(View piece);
    // The texts as they stand in the document's text read last: made own copies before a change.
    void ownTexts() const;
    bool hasText() const { return m_textLength > 0 || (m_more && !m_more->text.isEmpty()); }
    bool hasAttributeText() const { return m_attributeLength > 0 || (m_more && !m_more->attributeText.isEmpty()); }
    bool hasChildren() const { return m_more && !m_more->children.empty(); }
    // The node's own texts, made when first set.
    QString& ownText() const { return more().text; }
    QString& ownAttributeText() const { return more().attributeText; }
    std::vector<std::unique_ptr<TTarvoXmlNode>>& children() { return more().children; }
    TTarvoXmlNode* addRawChild(const QString& tag, const QString& rawText);
    void parseAttributes() const;
    void rebuildAttributeText() const;
    void markModified() const;
    // The parsed attributes (null: not parsed yet).
    std::vector<std::pair<QString, QString>>* parsedAttributes() const {
        return m_more ? m_more->attributes.get() : nullptr;
    }

    int32_t m_tagIndex = 0;
    // A text and the attribute text read from a file: their place in the document's text (a
    // length of 0: the member's own text holds it), so that a file's text is not copied.
    mutable int32_t m_textAt = 0;
    mutable int32_t m_textLength = 0;
    mutable int32_t m_attributeAt = 0;
    mutable int32_t m_attributeLength = 0;
    bool m_closed = false;
    // What most nodes of a large file have none of, apart, so that such a node is small: the
    // node's own texts (set, decoded or joined), its attributes once parsed (when first asked
    // for), its children, and for the root the document.
    struct TMore {
        QString text;
        QString attributeText;
        std::unique_ptr<std::vector<std::pair<QString, QString>>> attributes;
        std::vector<std::unique_ptr<TTarvoXmlNode>> children;
        TTarvoXmlFile* document = nullptr;
    };
    TMore& more() const {
        if (!m_more) m_more = std::make_unique<TMore>();
        return *m_more;
    }
    mutable std::unique_ptr<TMore> m_more;
    TTarvoXmlNode* m_parent;
};

// The text of an XML file, decoded by its byte-order mark or declaration.
struct TXmlFileText {
    TStandardResult result = rOk;
    QString text;
};

class TTarvoXmlFile {
public:
    // Bounds against hostile files.
    static constexpr int64_t kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr int64_t kMaxElements = 1000000;

    TTarvoXmlFile();
    virtual ~TTarvoXmlFile();
    TTarvoXmlFile(const TTarvoXmlFile&) = delete;
    TTarvoXmlFile& operator=(const TTarvoXmlFile&) = delete;

    // File name '', file time -1, tree and tag names emptied, a new pseudo root.
    virtual void clear();
    // rOk; rNoFilename, rCannotOpenFile, rFileReadErr, rInvalidLength (beyond the size bound),
    // rStructureErr (nested too deep or too many elements): the document is empty then.
    TStandardResult loadFromFile(const QString& fileName);
    // What loadFromFile reads and decodes before it parses (the same results; a file of more
    // start tags than maxElements is rStructureErr before it is decoded).
    static TXmlFileText readFileText(const QString& fileName, int64_t maxElements = kMaxElements);
    // readFileText, but a text of ASCII only is handed over as the file's bytes in ascii (when
    // given; the text is then empty).
    static TXmlFileText readFileSource(const QString& fileName, int64_t maxElements, QByteArray* ascii);
    // The text from its first "<" to its last ">" parsed under the pseudo root; rInvalidLength
    // or rStructureErr (document emptied) beyond the bounds, a text of more start tags than
    // maxElements before any node is made.
    TStandardResult loadFromText(QString text);
    // The bytes decoded in the code page (0 Windows-1252, 65001 UTF-8, 1200 UTF-16LE), then
    // loadFromText.
    TStandardResult loadFromAnsiText(const QByteArray& bytes, int codePage);
    // Writes the declaration and the tree; an empty name uses the document's. False when no
    // name is known or the file cannot be written (it then stays as it was).
    bool saveToFile(const QString& fileName = QString());
    // The bytes saveToFile writes.
    QByteArray toBytes() const;

    int32_t tagIndexOf(QStringView name) const;
    int32_t tagIndexOrAdd(QStringView name);
    // The name of the index ('' beyond them), and all in the order they were met.
    QString tagName(int32_t index) const;
    QStringList tagNames() const;
    TTarvoXmlNode* root() const { return m_root.get(); }
    // The first top-level element, or the first with that tag; null when none.
    TTarvoXmlNode* getDocumentElement(const QString& name = QString()) const;

    const QString& fileName() const { return m_fileName; }
    int64_t fileTime() const { return m_fileTime; }
    bool isModified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }
    // The error flag: a stray or mismatched end tag, or a text cut off (see isCutOff).
    bool hasError() const { return m_error; }
    void setError() { m_error = true; }
    // The text ended inside an element, a tag, CDATA or a comment, or holds more than blanks
    // after its last complete tag: part of the file is missing.
    bool isCutOff() const { return m_cutOff; }
    void setCutOff() { m_error = m_cutOff = true; }
    // The end tags that closed nothing, each as "</b> in <a>" (at most a few, then "..."); the
    // element they stood in ran on to its own end tag.
    const QStringList& strayEndTags() const { return m_strayEndTags; }
    // The check every reader of a whole document makes after a load: '' when the text was read
    // whole; else the error, in the program's language, naming the file (or the given name) and
    // what is missing or stray. A reader that passes over end tags closing nothing asks with
    // strayEndTagsAllowed.
    QString damageText(const QString& name, bool strayEndTagsAllowed = false) const;
    void noteStrayEndTag(const QString& tagText, const QString& expectedEnd);
    bool lenient = false;
    // The bound of elements (the pseudo root counts); tests lower it.
    int64_t maxElements = kMaxElements;
    bool utf16Output = false;
    bool writeBom = true;
    bool cdataOutput = true;
    // Called with each element when its parse has finished.
    std::function<void(TTarvoXmlNode&)> elementCallback;

    // The parser's bookkeeping while a text loads: false once a bound was passed (parsing
    // stops). Elements made by addChild are not counted.
    bool noteElement(int depth);
    bool overBounds() const { return m_overBounds; }

protected:
    // Told after a successful load (the database side empties its caches).
    virtual void afterLoad() {}

private:
    friend class TTarvoXmlNode;
    void newRoot();
    bool writeDocument(QIODevice& out) const;
    // loadFromText on a text (QString) or on ASCII bytes, which are kept as they are.
    template <typename Text>
    TStandardResult loadSource(Text& text);
    // The piece of the text read last.
    QString sourceText(int32_t at, int32_t length) const;

    // The text read last: the nodes read their texts from it where they stand. A file of ASCII
    // only is kept as its bytes (half the size of its text).
    QString m_source;
    QByteArray m_asciiSource;
    bool m_sourceIsAscii = false;

    QString m_fileName;
    int64_t m_fileTime = -1;
    bool m_modified = false;
    bool m_error = false;
    bool m_cutOff = false;
    QStringList m_strayEndTags;
    bool m_overBounds = false;
    bool m_loading = false;
    int64_t m_elements = 0;
    // The tag names one after the other in one text, each from its start to the next one's,
    // and an open table of their indexes by name (a file of many distinct names is not scanned
    // per tag and costs little more than its names).
    QString m_tagText;
    std::vector<uint32_t> m_tagStarts;
    std::vector<int32_t> m_tagSlots;
    QStringView tagView(int32_t index) const {
        return QStringView(m_tagText).sliced(m_tagStarts[static_cast<size_t>(index)],
                                             m_tagStarts[static_cast<size_t>(index) + 1] - m_tagStarts[static_cast<size_t>(index)]);
    }
    // The slot of the name: where it stands, or the free slot where it would.
    size_t tagSlot(QStringView name) const;
    std::unique_ptr<TTarvoXmlNode> m_root;
};

} // namespace clavora
