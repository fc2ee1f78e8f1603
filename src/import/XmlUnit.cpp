/*
 * Parses XML text into a tree of nodes and writes the tree back. loadFromFile lets readFileSource
 * judge and decode the file, loadSource cuts out the markup, and parseElementAt builds the tree by
 * recursion through parseChild. Nodes share the document's tag table and its kept source text, in
 * which they record places instead of copying; a text moves into the node once it is changed, and
 * attributes are split up at the first question. A load that returns rOk may still have met
 * damage, so damageText has to be asked afterwards. saveToFile writes through writeDocument and
 * writeTo.
 */
#include "import/XmlUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/WideSLUnit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace clavora {

namespace {

// newRoot enters this name first, so it has tag index 0 in each document; writeTo and loadSource
// rely on that index for the pseudo root.
const QString kRootTag = QStringLiteral("_Root");

// The part of the text within characters below the limit at both ends, and where it starts.
template <typename View>
View trimmedBelow(View s, char16_t limit, qsizetype& lead) {
    // Limit 32 takes off control characters and leaves blanks, limit 33 takes off blanks too: a
    // line feed, a blank and "ab" give " ab" with lead 1, or "ab" with lead 2. The lead lets a
    // caller work out where the rest stands in the whole text.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < limit) ++b;
    while (e > b && s[e - 1].unicode() < limit) --e;
    lead = b;
    return s.sliced(b, e - b);
}
// The writer hands its buffer to the file in pieces of about this many characters.
constexpr qsizetype kFlushChars = 204800;

QString trimBelow(const QString& s, char16_t limit) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() < limit) ++b;
    while (e > b && s[e - 1].unicode() < limit) --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

int hexValue(char16_t u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

void appendCodePoint(QString& out, uint32_t value) {
    // Half a surrogate pair or a value beyond Unicode's last code point has no character of its
    // own; a value above 0xFFFF becomes two UTF-16 units.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        out += QChar(QChar::ReplacementCharacter);
        return;
    }
    const char32_t c = value;
    out += QString::fromUcs4(&c, 1);
}

// The view's text, and where it holds "&#".
template <typename View>
bool holdsNumericReference(View text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].unicode() == u'&' && text[i + 1].unicode() == u'#') return true;
    return false;
}

// Numeric references: "&#" decimal digits ";" or "&#x" hex digits ";".
template <typename View>
QString decodeNumericReferencesOf(View text) {
    const qsizetype n = text.size();
    const auto at = [&text](qsizetype k) -> char16_t { return text[k].unicode(); };
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        // For "&#65;" j starts at 2, value becomes 6 and then 65, and the semicolon at 4 completes
        // it: "A" is added and i goes to 5.
        if (at(i) == u'&' && i + 2 < n && at(i + 1) == u'#') {
            const bool hex = at(i + 2) == u'x' || at(i + 2) == u'X';
            qsizetype j = i + (hex ? 3 : 2);
            const qsizetype digitsStart = j;
            uint64_t value = 0;
            bool overflow = false;
            while (j < n) {
                const char16_t u = at(j);
                const int d = hex ? hexValue(u) : (u >= u'0' && u <= u'9' ? u - u'0' : -1);
                if (d < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
                // Pinned just beyond the last code point, the value cannot overflow however many
                // digits follow, and the reference ends as the replacement character.
                if (value > 0x10FFFF) overflow = true, value = 0x110000;
                ++j;
            }
            // At least one digit and the semicolon are required; "&#;" or "&#12" without its end
            // is copied as plain text.
            if (j > digitsStart && j < n && at(j) == u';') {
                appendCodePoint(out, overflow ? 0x110000u : static_cast<uint32_t>(value));
                i = j + 1;
                continue;
            }
        }
        out += QChar(at(i));
        ++i;
    }
    return out;
}

QString decodeNumericReferences(const QString& text) {
    if (!text.contains(QStringLiteral("&#"))) return text;
    return decodeNumericReferencesOf(QStringView(text));
}

QString decodeNamedEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    static const std::pair<QString, QChar> kEntities[] = {
        {QStringLiteral("&apos;"), u'\''}, {QStringLiteral("&gt;"), u'>'},
        {QStringLiteral("&lt;"), u'<'},    {QStringLiteral("&amp;"), u'&'},
        {QStringLiteral("&quot;"), u'"'},  {QStringLiteral("&#0;"), QChar(0)},
        {QStringLiteral("&#10;"), u'\n'},  {QStringLiteral("&#13;"), u'\r'},
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Names are compared exactly, and an unknown one such as "&nbsp;" stays as it stands. What
        // a match puts out is not looked at again in this pass, so "&amp;lt;" becomes "&lt;" and
        // is not decoded further here.
        if (text[i] == u'&') {
            bool matched = false;
            for (const auto& [name, c] : kEntities) {
                if (QStringView(text).mid(i).startsWith(name)) {
                    out += c;
                    i += name.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

bool holdsMarkupCharacter(const QString& text) {
    for (const QChar c : text)
        if (c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>') return true;
    return false;
}

// A section ends at its first end mark, and parseElementAt also acts on the openings of comments
// and of further sections inside one, so text with any of these is written escaped instead.
bool mayBeCdata(const QString& text) {
    // Character 0 is written as a reference: a reader refuses it as it stands.
    return !text.contains(QChar(0)) && !text.contains(QStringLiteral("<![CDATA[")) && !text.contains(QStringLiteral("]]>")) &&
           !text.contains(QStringLiteral("<!--")) && !text.contains(QStringLiteral("-->"));
}

void flushBuffer(QString& buffer, QIODevice* out, bool utf16) {
    // Without a device the text stays in the buffer. The calls come after whole elements, so no
    // surrogate pair is divided between two conversions to UTF-8.
    if (!out || buffer.isEmpty()) return;
    if (utf16)
        out->write(reinterpret_cast<const char*>(buffer.utf16()), buffer.size() * 2);
    else
        out->write(buffer.toUtf8());
    buffer.clear();
}

} // namespace

QString decodeXmlReferences(const QString& text) {
    return decodeNamedEntities(decodeNumericReferences(text));
}

namespace {
// decodeXmlReferences on a piece of a text, which is copied only as decoded.
template <typename View>
QString decodeXmlReferencesOf(View text) {
    if (!holdsNumericReference(text)) return decodeNamedEntities(text.toString());
    return decodeNamedEntities(decodeNumericReferencesOf(text));
}
} // namespace

// ----- nodes -----------------------------------------------------------------------------------

TTarvoXmlNode::TTarvoXmlNode(TTarvoXmlFile* document, TTarvoXmlNode* parent) : m_parent(parent) {
    // The root alone stores the document; the other nodes reach it by climbing through their
    // parents in document().
    if (!parent && document) more().document = document;
}

TTarvoXmlFile* TTarvoXmlNode::document() const {
    const TTarvoXmlNode* n = this;
    while (n->m_parent) n = n->m_parent;
    return n->m_more ? n->m_more->document : nullptr;
}

QString TTarvoXmlNode::getTagName() const {
    const TTarvoXmlFile* doc = document();
    return doc ? doc->tagName(m_tagIndex) : QString();
}

std::vector<TTarvoXmlNode*> TTarvoXmlNode::getChildrenByTagIndex(int32_t index) const {
    std::vector<TTarvoXmlNode*> list;
    if (!m_more) return list;
    // An index of -1 stands for every child. The pointers are borrowed: they hold as long as the
    // children stay in the tree.
    for (const auto& c : m_more->children)
        if (index == -1 || c->m_tagIndex == index) list.push_back(c.get());
    return list;
}

std::vector<TTarvoXmlNode*> TTarvoXmlNode::getChildren(const QString& name) const {
    if (name.isEmpty()) return getChildrenByTagIndex(-1);
    const TTarvoXmlFile* doc = document();
    const int32_t index = doc ? doc->tagIndexOf(name) : -1;
    // A name unknown to the document has index -1, which must not be passed on, as it would select
    // all children.
    if (index < 0) return {};
    return getChildrenByTagIndex(index);
}

TTarvoXmlNode* TTarvoXmlNode::findChildByTagIndex(int32_t index) const {
    if (!m_more) return nullptr;
    for (const auto& c : m_more->children)
        if (index == -1 || c->m_tagIndex == index) return c.get();
    return nullptr;
}

TTarvoXmlNode* TTarvoXmlNode::findChild(const QString& name) const {
    if (name.isEmpty()) return findChildByTagIndex(-1);
    const TTarvoXmlFile* doc = document();
    const int32_t index = doc ? doc->tagIndexOf(name) : -1;
    return index < 0 ? nullptr : findChildByTagIndex(index);
}

QString TTarvoXmlNode::getChildText(const QString& name) const {
    const TTarvoXmlNode* c = findChild(name);
    return c ? c->text() : QString();
}

TTarvoXmlNode* TTarvoXmlNode::findChildWithAttribute(const QString& tag, const QString& attribute,
                                                     const QString& value) {
    for (TTarvoXmlNode* c : getChildren(tag))
        if (c->getAttribute(attribute) == value) return c;
    return nullptr;
}

TTarvoXmlNode* TTarvoXmlNode::findOrAddChildWithAttribute(const QString& tag, const QString& attribute,
                                                          const QString& value) {
    if (TTarvoXmlNode* found = findChildWithAttribute(tag, attribute, value)) return found;
    TTarvoXmlNode* c = addChild(tag);
    c->setAttribute(attribute, value);
    return c;
}

void TTarvoXmlNode::markModified() const {
    if (TTarvoXmlFile* doc = document()) doc->setModified(true);
}

void TTarvoXmlNode::parseAttributes() const {
    auto& parsed = more().attributes;
    parsed = std::make_unique<std::vector<std::pair<QString, QString>>>();
    const QString attributeText = this->attributeText();
    if (attributeText.isEmpty()) return;
    QString name;
    QString value;
    bool inValue = false;
    QChar quote = u' ';
    // This is -2 and not -1 because at k = 0 the test against k - 1 must not find an equals sign.
    qsizetype lastEquals = -2;
    auto store = [&] {
        const QString n = trimBelow(name, 33);
        // An attribute with an empty value is not kept; getAttribute answers empty for it as for a
        // missing one.
        if (!n.isEmpty() && !value.isEmpty()) parsed->emplace_back(n, decodeXmlReferences(value));
        name.clear();
        value.clear();
        inValue = false;
    };
    // The added blank closes an unquoted value at the end of the text. In a=1 b="x y" the blank
    // after 1 stores the first pair, while the one within the quotes belongs to the value and the
    // closing quote stores the second.
    const QString scan = attributeText + u' ';
    for (qsizetype k = 0; k < scan.size(); ++k) {
        const QChar c = scan[k];
        if (c == u' ' || c == u'>') {
            if (inValue && quote == u' ')
                store();
            else
                (inValue ? value : name) += c;
        } else if (c == u'"' || c == u'\'') {
            if (!inValue) {
                inValue = true;
                quote = c;
            } else if (c == quote) {
                store();
            } else {
                value += c;
            }
        } else if (c == u'=') {
            if (!inValue)
                lastEquals = k;
            else
                value += c;
        } else {
            if (!inValue && lastEquals == k - 1) {
                inValue = true;
                quote = u' ';
            }
            (inValue ? value : name) += c;
        }
    }
}

const std::vector<std::pair<QString, QString>>& TTarvoXmlNode::attributes() {
    // Parsed once and kept. writeTo takes the presence of the list as the sign that the attribute
    // text has to be rebuilt.
    if (!parsedAttributes()) parseAttributes();
    return *parsedAttributes();
}

QString TTarvoXmlNode::getAttribute(const QString& name) {
    for (const auto& [n, v] : attributes())
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return QString();
}

void TTarvoXmlNode::setAttribute(const QString& name, const QString& value) {
    (void)attributes();
    std::vector<std::pair<QString, QString>>& list = *parsedAttributes();
    markModified();
    // An attribute that exists keeps its place and the spelling of its name. Values are held
    // decoded here and are escaped when rebuildAttributeText writes them.
    for (auto& [n, v] : list) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    list.emplace_back(name, value);
}

QString TTarvoXmlNode::getValue(const QString& name) {
    const QString a = getAttribute(name);
    return a.isEmpty() ? getChildText(name) : a;
}

void TTarvoXmlNode::setValue(const QString& name, const QString& value) {
    // findChild takes an empty name as any child, so the empty name is kept from overwriting the
    // first child's text.
    if (TTarvoXmlNode* c = findChild(name); c && !name.isEmpty()) {
        c->m_textLength = 0;
        c->ownText() = value;
        markModified();
        return;
    }
    setAttribute(name, value);
}

QString TTarvoXmlNode::text() const {
    // A length above 0 means that the text stands in the document's source. It needs no decoding
    // here: the parser records a place only for a run without "&" or for CDATA, which is taken as
    // it stands.
    if (m_textLength > 0)
        if (const TTarvoXmlFile* doc = document()) return doc->sourceText(m_textAt, m_textLength);
    return m_more ? m_more->text : QString();
}

QString TTarvoXmlNode::attributeText() const {
    if (m_attributeLength > 0)
        if (const TTarvoXmlFile* doc = document()) return doc->sourceText(m_attributeAt, m_attributeLength);
    return m_more ? m_more->attributeText : QString();
}

void TTarvoXmlNode::ownTexts() const {
    // The copies come before the lengths are cleared, since text() and attributeText() find the
    // source by those lengths.
    if (m_textLength > 0) ownText() = text();
    if (m_attributeLength > 0) ownAttributeText() = attributeText();
    m_textLength = 0;
    m_attributeLength = 0;
}

void TTarvoXmlNode::appendText(const QString& piece) {
    ownTexts();
    ownText() += decodeXmlReferences(trimBelow(piece, 32));
}

template <typename View>
void TTarvoXmlNode::appendDecoded(View piece) {
    // A second piece cannot be shown by one place and length, so what the node refers to is copied
    // before the piece is added.
    ownTexts();
    qsizetype lead = 0;
    ownText() += decodeXmlReferencesOf(trimmedBelow(piece, 32, lead));
}

// The piece is taken as XML text: control characters at its ends go and references are decoded.
// For a value to be kept literally, setValue and addRawChild store it unchanged.
void TTarvoXmlNode::setText(const QString& piece) {
    ownTexts();
    ownText() = decodeXmlReferences(trimBelow(piece, 32));
}

TTarvoXmlNode* TTarvoXmlNode::addChild(const QString& tagText) {
    auto child = std::make_unique<TTarvoXmlNode>(nullptr, this);
    // The text is read like a start tag and may carry attributes or a closing slash. The body
    // parsed is empty, which parseElementAt does not take for a cut-off document.
    const QString startTag = trimBelow(tagText, 33);
    (void)child->parseElement(QString(), 0, startTag, 0);
    children().push_back(std::move(child));
    markModified();
    return children().back().get();
}

TTarvoXmlNode* TTarvoXmlNode::addRawChild(const QString& tag, const QString& rawText) {
    auto child = std::make_unique<TTarvoXmlNode>(nullptr, this);
    TTarvoXmlFile* doc = document();
    child->m_tagIndex = doc ? doc->tagIndexOrAdd(tag) : 0;
    child->ownText() = rawText;
    children().push_back(std::move(child));
    return children().back().get();
}

void TTarvoXmlNode::removeChild(TTarvoXmlNode* child) {
    if (!m_more) return;
    auto& list = m_more->children;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == child) {
            // The whole subtree is destroyed here, so pointers into it end with it; a node that is
            // not a child changes nothing.
            list.erase(it);
            markModified();
            return;
        }
    }
}

void TTarvoXmlNode::moveUpOne() {
    if (!m_parent) return;
    auto& siblings = m_parent->children();
    // Starts at 1, as the first child has nothing before it. Only the owning pointers change
    // places; the nodes keep their addresses.
    for (size_t i = 1; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            std::swap(siblings[i - 1], siblings[i]);
            markModified();
            return;
        }
    }
}

template <typename View>
TTarvoXmlNode* TTarvoXmlNode::parseChild(TTarvoXmlFile* doc, View text, bool inSource, qsizetype& position,
                                         View startTag, qsizetype startTagAt, bool keepEmpty, int depth) {
    auto child = std::make_unique<TTarvoXmlNode>(nullptr, this);
    position = child->parseElementAt(doc, text, inSource, position, startTag, startTagAt, depth);
    // The element is read in full and the position moved on before it is judged. Unless keepEmpty
    // is set, an element with no attributes, text or children then leaves no trace in the tree.
    if (!keepEmpty && !child->hasAttributeText() && !child->hasText() && !child->hasChildren()) return nullptr;
    children().push_back(std::move(child));
    return children().back().get();
}

qsizetype TTarvoXmlNode::parseElement(const QString& text, qsizetype start, const QString& startTag,
                                      int depth) {
    TTarvoXmlFile* doc = document();
    // Places may be recorded only if the text is the very string the document keeps, hence the
    // comparison of addresses; for another text they would point at the wrong characters.
    return parseElementAt(doc, QStringView(text), doc && !doc->m_sourceIsAscii && &text == &doc->m_source, start,
                          QStringView(startTag), -1, depth);
}

namespace {
// The tag index of a name read from an ASCII text.
int32_t tagIndexFor(TTarvoXmlFile* doc, QStringView name) {
    return doc->tagIndexOrAdd(name);
}
int32_t tagIndexFor(TTarvoXmlFile* doc, QLatin1StringView name) {
    char16_t units[64];
    if (name.size() > qsizetype(std::size(units))) return doc->tagIndexOrAdd(QString(name));
    for (qsizetype k = 0; k < name.size(); ++k) units[k] = name[k].unicode();
    return doc->tagIndexOrAdd(QStringView(units, name.size()));
}
template <typename View>
bool sameText(View a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (a[k].unicode() != b[k].unicode()) return false;
    return true;
}
// Whether the text holds what at position i.
template <typename View>
bool holdsAt(View text, qsizetype i, const char16_t* what) {
    for (qsizetype k = 0; what[k]; ++k)
        if (i + k >= text.size() || text[i + k].unicode() != what[k]) return false;
    return true;
}
} // namespace

// start is the position after the start tag's closing bracket and startTag the text between the
// brackets. The result is the position after this element's end tag, or n when the text or the
// bounds ended first; a tag closed at once gives back start.
template <typename View>
qsizetype TTarvoXmlNode::parseElementAt(TTarvoXmlFile* doc, View text, bool inSource, qsizetype start,
                                        View startTag, qsizetype startTagAt, int depth) {
    const bool lenient = doc && doc->lenient;
    const qsizetype n = text.size();
    // Texts read from the document's own text (inSource) stay where they stand.
    const auto at = [&text](qsizetype k) -> char16_t { return text[k].unicode(); };
    if (m_more) {
        // The root keeps its document; any other node gives up what it held.
        if (m_more->document) {
            m_more->children.clear();
            m_more->text.clear();
            m_more->attributeText.clear();
            m_more->attributes.reset();
        } else {
            m_more.reset();
        }
    }
    m_textLength = 0;
    m_attributeLength = 0;
    bool selfClosed = false;
    View name = startTag;
    // Out of bounds, n is returned at each level, so the enclosing loops end as well and the
    // recursion unwinds.
    if (doc && !doc->noteElement(depth)) return n;

    // A stray end tag comes here from the loop below as if it began an element. It is closed at
    // once, so what follows it belongs to the enclosing element.
    if (name.startsWith(u'/')) {
        if (doc) doc->setError();
        selfClosed = true;
        if (lenient) addRawChild(QStringLiteral("div"), QStringLiteral("Unexpected tag: ") + startTag.toString());
    }
    if (name.endsWith(u'/')) {
        selfClosed = true;
        name.chop(1);
    }
    if (const qsizetype blank = name.indexOf(u' ', 1); blank > 0) {
        qsizetype lead = 0;
        const View attributes = trimmedBelow(name.sliced(blank + 1), 33, lead);
        if (inSource && startTagAt >= 0 && !attributes.isEmpty()) {
            // For a tag text of Ds id="ds7" starting at 100, blank is 2 and lead 0, so the
            // attributes start at 103.
            m_attributeAt = static_cast<int32_t>(startTagAt + blank + 1 + lead);
            m_attributeLength = static_cast<int32_t>(attributes.size());
        } else {
            ownAttributeText() = attributes.toString();
        }
        name.truncate(blank);
    }
    m_tagIndex = doc ? tagIndexFor(doc, name) : 0;
    // The names stand in brackets so that a part such as b does not match br. In lenient mode
    // these HTML elements have no content and need no end tag.
    static const QString kVoid = QStringLiteral("<br><img><meta><base><link><hr>");
    if (selfClosed || (lenient && kVoid.contains(u'<' + name.toString().toLower() + u'>'))) {
        m_closed = true;
        return start;
    }

    const QString expectedEnd = u'/' + name.toString();
    // Between tags inText holds; inside one, tagStart is the position of its opening bracket,
    // otherwise -1. runStart and runLength mark text that has not yet been given to the node.
    bool inText = true;
    bool inCdata = false;
    bool inComment = false;
    qsizetype tagStart = -1;
    qsizetype runStart = 0;
    qsizetype runLength = 0;
    auto flush = [&] {
        if (runLength == 0) return;
        // A first run that needs no decoding is kept where it stands in the document's text.
        qsizetype lead = 0;
        const View run = trimmedBelow(text.sliced(runStart, runLength), 32, lead);
        // Runs after the first one are appended, which makes the node own its text. The trimming
        // drops line breaks and tabs between elements, so indentation made of them does not become
        // text, while blanks remain.
        if (inSource && !hasText() && !run.isEmpty() && !run.contains(u'&')) {
            m_textAt = static_cast<int32_t>(runStart + lead);
            m_textLength = static_cast<int32_t>(run.size());
        } else if (!run.isEmpty()) {
            appendDecoded(run);
        }
        runLength = 0;
    };
    auto endsWith3 = [&](qsizetype i, const char16_t* three) {
        return i >= 2 && at(i - 2) == three[0] && at(i - 1) == three[1] && at(i) == three[2];
    };

    // Stays n unless the end tag is found. That case leaves the loop with i on the closing
    // bracket, below n, which is how the test after the loop tells a complete element from a
    // cut-off text.
    qsizetype result = n;
    qsizetype i = start;
    while (i < n) {
        const char16_t c = at(i);
        // A second opening bracket before the closing one starts the tag anew; moreStartTagsThan
        // counts by the same rule.
        if (c == u'<' && (i + 1 >= n || at(i + 1) != u'!') && !inCdata && !inComment) {
            flush();
            tagStart = i;
            inText = false;
            ++i;
            continue;
        }
        if (c == u'<' && i + 1 < n && at(i + 1) == u'!') {
            if (holdsAt(text, i + 2, u"[CDATA[")) {
                flush();
                inCdata = true;
                i += 9;
                continue;
            }
            if (holdsAt(text, i + 2, u"--")) {
                flush();
                inComment = true;
                i += 4;
                continue;
            }
            if (!inCdata && !inComment) {
                flush();
                tagStart = i;
                inText = false;
                ++i;
                continue;
            }
        }
        if (c == u'>' && inCdata) {
            if (endsWith3(i, u"]]>")) {
                inCdata = false;
                if (inText) {
                    // The run already holds the two closing square brackets: for a section with ab
                    // it is "ab]]" and goes from 4 to 2. The rest is taken as it stands, without
                    // trimming or decoding.
                    runLength = std::max<qsizetype>(0, runLength - 2);
                    if (inSource && !hasText() && runLength > 0) {
                        m_textAt = static_cast<int32_t>(runStart);
                        m_textLength = static_cast<int32_t>(runLength);
                    } else if (runLength > 0) {
                        ownTexts();
                        ownText() += text.sliced(runStart, runLength);
                    }
                }
                runLength = 0;
                ++i;
                continue;
            }
        } else if (c == u'>' && inComment && endsWith3(i, u"-->")) {
            runLength = 0;
            inComment = false;
            ++i;
            continue;
        } else if (c == u'>' && !inComment && tagStart >= 0) {
            qsizetype lead = 0;
            const View tagText = trimmedBelow(text.sliced(tagStart + 1, i - tagStart - 1), 33, lead);
            const qsizetype tagAt = tagStart + 1 + lead;
            if (tagText.isEmpty() || tagText.startsWith(u'!') || tagText.startsWith(u'?')) {
                flush();
                tagStart = -1;
                inText = true;
                ++i;
                continue;
            }
            // An empty end tag closes whichever element is open; a named one must match in case
            // too.
            if ((tagText.size() == 1 && tagText[0].unicode() == u'/') || sameText(tagText, QStringView(expectedEnd))) {
                result = i + 1;
                break;
            }
            // The element stays open after a foreign end tag. With a holding b, and a's end tag
            // standing before b's, the tag is noted as stray within b, b then closes, and a has no
            // end tag left, so the text also counts as cut off.
            if (tagText.startsWith(u'/')) {
                if (doc) doc->noteStrayEndTag(tagText.toString(), expectedEnd);
                if (lenient)
                    addRawChild(QStringLiteral("div"), QStringLiteral("Unexpected end tag ") + tagText.toString() +
                                                           QStringLiteral(", need ") + expectedEnd);
            }
            ++i;
            (void)parseChild(doc, text, inSource, i, tagText, tagAt, lenient, depth + 1);
            if (doc && doc->overBounds()) return n;
            inText = true;
            tagStart = -1;
            flush();
            continue;
        }
        // An ordinary character.
        if (inText && !inComment) {
            if (runLength == 0) runStart = i;
            ++runLength;
        }
        ++i;
    }
    // The text ended before this element's end tag, or inside a tag, CDATA or a comment: the
    // file was cut off (the pseudo root has no end tag of its own).
    if (doc && i >= n && (depth > 0 || tagStart >= 0 || inCdata || inComment) && n > 0) doc->setCutOff();
    flush();
    // Text beside children is moved into a span child at the end of the list, and then removed
    // from the node in both its forms so that it is not written twice.
    if (lenient && hasChildren() && !this->text().trimmed().isEmpty()) {
        addRawChild(QStringLiteral("span"), this->text());
        if (m_more) m_more->text.clear();
        m_textLength = 0;
    }
    // Called after the children's own calls, so inner elements come before outer ones. Elements
    // closed in their start tag returned earlier and are not reported, and one that turns out
    // empty may still be dropped by parseChild.
    if (doc && doc->elementCallback) doc->elementCallback(*this);
    return result;
}

void TTarvoXmlNode::rebuildAttributeText() const {
    // Written as the attributes read: names with their values escaped in double quotes.
    if (!parsedAttributes()) parseAttributes();
    QString t;
    for (const auto& [name, value] : *parsedAttributes())
        t += name + QStringLiteral("=\"") + xmlEscapeW(value) + QStringLiteral("\" ");
    t.chop(1);
    // Clearing the length makes attributeText return the new text instead of the source.
    m_attributeLength = 0;
    ownAttributeText() = t;
}

// Works depth first into one buffer: start tag, children, then the node's text and end tag, so
// text that stood between children is written after them.
void TTarvoXmlNode::writeTo(QString& buffer, const QString& indent, QIODevice* out) const {
    // Attributes nobody asked for are written as they were read.
    if (parsedAttributes()) rebuildAttributeText();
    const bool isRoot = m_tagIndex == 0;
    const QString name = getTagName();
    QString closing;
    QString childIndent;
    if (!isRoot) {
        buffer += indent + u'<' + (name + u' ' + attributeText()).trimmed() + u'>';
        closing = QStringLiteral("</") + name + QStringLiteral(">\r\n");
        // The parser trims tabs and line breaks at the ends of a run, so this indentation is not
        // read back as text.
        childIndent = indent + u'\t';
    }
    const QString body = text();
    // An element read as closed and still empty goes back to the short form: the bracket just
    // written is taken off and the closing slash added. One filled since then is written in full.
    if (body.isEmpty() && !hasChildren() && m_closed && !buffer.isEmpty()) {
        buffer.chop(1);
        buffer += QStringLiteral(" />\r\n");
        return;
    }
    if (hasChildren()) {
        if (!buffer.isEmpty()) buffer += QStringLiteral("\r\n");
        // With children the end tag stands on a line of its own; without them it follows the text
        // directly, so that no line break gets into a value.
        if (!isRoot) closing = indent + closing;
        for (const auto& c : m_more->children) c->writeTo(buffer, childIndent, out);
    }
    const TTarvoXmlFile* doc = document();
    const bool cdata = doc && doc->cdataOutput && holdsMarkupCharacter(body) && mayBeCdata(body);
    buffer += cdata ? QStringLiteral("<![CDATA[") + body + QStringLiteral("]]>") : xmlEscapeW(body);
    buffer += closing;
    // Flushed after a whole element, so the bracket that the short form takes off is still in the
    // buffer at that point.
    if (out && buffer.size() > kFlushChars) flushBuffer(buffer, out, doc && doc->utf16Output);
}

// ----- the document ----------------------------------------------------------------------------

TTarvoXmlFile::TTarvoXmlFile() {
    newRoot();
}

TTarvoXmlFile::~TTarvoXmlFile() = default;

void TTarvoXmlFile::newRoot() {
    m_tagText.clear();
    // Name i runs from entry i to entry i + 1, so the list begins with a 0 and is one longer than
    // the number of names. The 16 slots keep to a power of two, as the mask in tagSlot needs.
    m_tagStarts = {0};
    m_tagSlots.assign(16, -1);
    (void)tagIndexOrAdd(kRootTag);
    m_root = std::make_unique<TTarvoXmlNode>(this, nullptr);
}

void TTarvoXmlFile::clear() {
    m_fileName.clear();
    m_fileTime = -1;
    m_modified = false;
    m_root.reset();
    m_source.clear();
    m_asciiSource.clear();
    m_sourceIsAscii = false;
    newRoot();
}

size_t TTarvoXmlFile::tagSlot(QStringView name) const {
    const size_t mask = m_tagSlots.size() - 1;
    // From the hashed slot on, the search goes to the next slot until it meets the name or a free
    // one. It ends because tagIndexOrAdd leaves slots free.
    size_t slot = qHash(name) & mask;
    while (m_tagSlots[slot] >= 0 && tagView(m_tagSlots[slot]) != name) slot = (slot + 1) & mask;
    return slot;
}

int32_t TTarvoXmlFile::tagIndexOf(QStringView name) const {
    return m_tagSlots[tagSlot(name)];
}

int32_t TTarvoXmlFile::tagIndexOrAdd(QStringView name) {
    if (const int32_t known = tagIndexOf(name); known >= 0) return known;
    const auto index = static_cast<int32_t>(m_tagStarts.size() - 1);
    m_tagText += name;
    m_tagStarts.push_back(static_cast<uint32_t>(m_tagText.size()));
    // At most half the slots are taken, so that a search ends soon.
    if (2 * m_tagStarts.size() > m_tagSlots.size()) {
        // With 16 slots the eighth name makes 9 entries and doubles the table. The older names are
        // entered again, since their slots depend on the mask, and the slot of the new one is
        // sought afterwards.
        m_tagSlots.assign(m_tagSlots.size() * 2, -1);
        for (int32_t i = 0; i < index; ++i) m_tagSlots[tagSlot(tagView(i))] = i;
    }
    m_tagSlots[tagSlot(name)] = index;
    return index;
}

QString TTarvoXmlFile::tagName(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) + 1 >= m_tagStarts.size()) return QString();
    return tagView(index).toString();
}

QStringList TTarvoXmlFile::tagNames() const {
    QStringList names;
    for (int32_t i = 0; static_cast<size_t>(i) + 1 < m_tagStarts.size(); ++i) names << tagName(i);
    return names;
}

TTarvoXmlNode* TTarvoXmlFile::getDocumentElement(const QString& name) const {
    return m_root ? m_root->findChild(name) : nullptr;
}

bool TTarvoXmlFile::noteElement(int depth) {
    // Elements added by the program are not counted; the bounds hold for loading alone. The pseudo
    // root counts as one. Once the bounds are exceeded, the flag makes further calls fail at once.
    if (!m_loading) return true;
    if (m_overBounds) return false;
    if (depth > kMaxDepth || ++m_elements > maxElements) {
        m_overBounds = true;
        return false;
    }
    return true;
}

QString TTarvoXmlFile::damageText(const QString& name, bool strayEndTagsAllowed) const {
    const QString shown = name.isEmpty() ? m_fileName : name;
    if (m_cutOff)
        return TranslateText(QStringLiteral("Die XML-Datei \"%1\" ist unvollst\u00E4ndig: ihr Text endet, bevor alle "
                                            "Elemente geschlossen sind, oder nach dem letzten steht mehr. Sie wird "
                                            "nicht gelesen."),
                             kLangGerman)
            .Text.arg(shown);
    // An empty result means that no damage was noted, or that it was allowed. strayEndTagsAllowed
    // forgives foreign end tags, but not a cut-off text, which is judged before.
    if (!m_error || (strayEndTagsAllowed && !m_strayEndTags.isEmpty())) return {};
    if (m_strayEndTags.isEmpty())
        return TranslateText(QStringLiteral("Die XML-Datei \"%1\" ist fehlerhaft. Sie wird nicht gelesen."), kLangGerman)
            .Text.arg(shown);
    return TranslateText(QStringLiteral("Die XML-Datei \"%1\" ist fehlerhaft: Ende-Tags, die nichts schlie\u00DFen (%2). "
                                        "Sie wird nicht gelesen."),
                         kLangGerman)
        .Text.arg(shown, m_strayEndTags.join(QStringLiteral(", ")));
}

void TTarvoXmlFile::noteStrayEndTag(const QString& tagText, const QString& expectedEnd) {
    m_error = true;
    constexpr qsizetype kListed = 5;
    // Five tags are listed; the sixth adds the dots, which makes the list six long, and later ones
    // change nothing. Each part is cut to 80 characters to keep the message short.
    if (m_strayEndTags.size() > kListed) return;
    if (m_strayEndTags.size() == kListed) {
        m_strayEndTags << QStringLiteral("...");
        return;
    }
    QString where = expectedEnd.mid(1);
    m_strayEndTags << u'<' + tagText.left(80) + u'>' +
                          (where == kRootTag ? QString() : QStringLiteral(" in <") + where.left(80) + u'>');
}

namespace {
// The start tags of the text as the parser meets them ("<" not followed by "!", "/" or "?",
// up to the next ">"; comments and CDATA passed over), counted up to one beyond the bound:
// each of them is an element the parser counts (beside the pseudo root), so a text of more is
// refused before any node is made. Works on the bytes of an 8-bit code page as on UTF-16 text.
char16_t unitOf(char c) {
    // Through unsigned char, bytes from 0x80 up stay above the blank instead of becoming negative
    // where char is signed.
    return static_cast<unsigned char>(c);
}
char16_t unitOf(QChar c) {
    return c.unicode();
}
template <typename Text>
bool moreStartTagsThan(const Text& text, qsizetype size, int64_t bound) {
    const auto at = [&text](qsizetype i) { return unitOf(text[i]); };
    const auto startsWith = [&](qsizetype i, const char* what) {
        for (qsizetype k = 0; what[k]; ++k)
            if (i + k >= size || at(i + k) != static_cast<char16_t>(what[k])) return false;
        return true;
    };
    const auto find = [&](qsizetype from, const char* what) {
        for (qsizetype i = from; i < size; ++i)
            if (startsWith(i, what)) return i;
        return size;
    };
    int64_t tags = 0;
    qsizetype i = 0;
    while (i < size) {
        if (at(i) != u'<') {
            ++i;
            continue;
        }
        if (startsWith(i, "<![CDATA[")) {
            i = find(i + 9, "]]>") + 3;
            continue;
        }
        if (startsWith(i, "<!--")) {
            i = find(i + 4, "-->") + 3;
            continue;
        }
        // The tag runs to the next ">"; a "<" before it starts the tag anew.
        qsizetype end = i + 1;
        while (end < size && at(end) != u'>' && at(end) != u'<') ++end;
        // Only a tag that reaches its closing bracket counts. A tag text beginning with a blank is
        // passed over here and left to noteElement, which counts while parsing.
        if (end < size && at(end) == u'>' && end > i + 1) {
            const char16_t first = at(i + 1);
            if (first > u' ' && first != u'/' && first != u'?' && first != u'!' && ++tags > bound) return true;
        }
        i = end;
    }
    return false;
}
} // namespace

TStandardResult TTarvoXmlFile::loadFromText(QString text) {
    return loadSource(text);
}

QString TTarvoXmlFile::sourceText(int32_t at, int32_t length) const {
    // In ASCII text a byte is a character, so the places recorded while parsing serve both kinds
    // of source.
    if (m_sourceIsAscii) return QString::fromLatin1(m_asciiSource.constData() + at, length);
    return m_source.mid(at, length);
}

template <typename Text>
TStandardResult TTarvoXmlFile::loadSource(Text& text) {
    m_error = false;
    m_cutOff = false;
    m_strayEndTags.clear();
    m_overBounds = false;
    m_elements = 0;
    if (text.size() > kMaxFileBytes) {
        clear();
        return rInvalidLength;
    }
    // One less than the maximum, as the pseudo root takes up one. Text in UTF-16 is counted here
    // for the first time when it comes from a file; for other files this repeats the count made on
    // the bytes.
    if (moreStartTagsThan(text, text.size(), maxElements - 1)) {
        clear();
        return rStructureErr;
    }
    using Unit = std::conditional_t<std::is_same_v<Text, QByteArray>, char, QChar>;
    const qsizetype first = text.indexOf(Unit('<'));
    const qsizetype last = text.lastIndexOf(Unit('>'));
    // What follows the last complete tag must be blank: a start tag cut off after it, or junk,
    // means the file is damaged, not that it ends there.
    const qsizetype tail = (first >= 0 && last > first) ? last + 1 : first;
    // With an "x" behind the end tag of the only element, tail is the index of that x and the text
    // counts as damaged. If no tag is completed after the first opening bracket, that bracket
    // itself stands at tail and does the same. A text without any opening bracket gives an empty
    // document.
    if (tail >= 0)
        for (qsizetype i = tail; i < text.size(); ++i)
            if (unitOf(text[i]) >= 33) {
                setCutOff();
                break;
            }
    // The markup is cut from the text in place (a text of its own is not copied); the nodes
    // read their texts from it where they stand.
    if (first >= 0 && last > first) {
        text.truncate(last + 1);
        text.remove(0, first);
    } else {
        text.clear();
    }
    if (!m_root) newRoot();
    m_loading = true;
    if (m_root->m_more) m_root->m_more->children.clear();
    if constexpr (std::is_same_v<Text, QByteArray>) {
        m_source.clear();
        m_asciiSource = std::move(text);
        m_sourceIsAscii = true;
        const QLatin1StringView source(m_asciiSource);
        (void)m_root->parseElementAt(this, source, true, 0, QLatin1StringView("_Root"), -1, 0);
    } else {
        m_asciiSource.clear();
        m_sourceIsAscii = false;
        // parseElement compares addresses, so it has to be given m_source itself and not the text
        // moved from.
        m_source = std::move(text);
        (void)m_root->parseElement(m_source, 0, kRootTag, 0);
    }
    m_loading = false;
    // A pseudo root's tag stays "_Root" whatever the parse met.
    m_root->m_tagIndex = 0;
    m_root->m_closed = false;
    m_modified = false;
    if (m_overBounds) {
        clear();
        m_overBounds = false;
        return rStructureErr;
    }
    afterLoad();
    return rOk;
}

namespace {
// The bytes decoded in the code page. Refused as no whole text: code page 1200 text of an odd
// byte count (cut off within a character: rDataIncomplete) or holding half a surrogate pair
// alone (rInvalidEncoding), and a text holding character 0 (rDataContainsZeros), which no XML
// text holds (the writer writes it as a reference).
TXmlFileText decodeXmlBytes(const QByteArray& bytes, int codePage) {
    if (codePage != 1200) {
        if (bytes.contains('\0')) return {rDataContainsZeros, {}};
        return {rOk, decodeCodePage(bytes, static_cast<uint16_t>(codePage))};
    }
    if (bytes.size() % 2 != 0) return {rDataIncomplete, {}};
    const qsizetype units = bytes.size() / 2;
    const auto* u = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(u[2 * i] | u[2 * i + 1] << 8);
        if (c == 0) return {rDataContainsZeros, {}};
        if (QChar::isLowSurrogate(c)) return {rInvalidEncoding, {}};
        if (!QChar::isHighSurrogate(c)) continue;
        // At the end of the text 0 stands in for the missing half, which refuses a high surrogate
        // in the last place.
        const char16_t next = i + 1 < units ? static_cast<char16_t>(u[2 * i + 2] | u[2 * i + 3] << 8) : 0;
        if (!QChar::isLowSurrogate(next)) return {rInvalidEncoding, {}};
        ++i;
    }
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), static_cast<size_t>(units) * 2);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (QChar& c : text) c = QChar(static_cast<char16_t>(qFromLittleEndian(c.unicode())));
    return {rOk, std::move(text)};
}

// Whether the text of the code page is decoded from the file piece by piece: UTF-8, UTF-16LE
// and the single-byte code pages (a piece of them decodes as it does within the whole).
bool decodedInPieces(int codePage) {
    return codePage == 0 || codePage == 65001 || codePage == 1200 || (codePage >= 1250 && codePage <= 1258);
}

// The text of length bytes from the file's position on, decoded piece by piece, so that the
// file's bytes and its text never stand at once; refused as decodeXmlBytes refuses.
TXmlFileText decodeXmlPieces(QFile& file, qint64 length, int codePage) {
    if (codePage == 1200 && length % 2 != 0) return {rDataIncomplete, {}};
    constexpr qint64 kPiece = qint64(1) << 20;
    QString text;
    text.reserve(static_cast<qsizetype>(codePage == 1200 ? length / 2 : length));
    QByteArray piece;
    qint64 left = length;
    while (left > 0 || !piece.isEmpty()) {
        const qint64 wanted = std::min(kPiece, left);
        if (wanted > 0) {
            const QByteArray read = file.read(wanted);
            if (read.size() != wanted) return {rFileReadErr, {}};
            piece += read;
            left -= wanted;
        }
        qsizetype cut = piece.size();
        if (codePage == 65001 && left > 0) {
            // UTF-8 is cut between two ASCII bytes: no sequence and no byte-order mark is split.
            cut = piece.size() - 1;
            // For the bytes a, b, C3 with more to come, cut goes from 2 to 1: b stands next to a
            // byte of the sequence and waits with it for the next piece.
            while (cut > 0 && (static_cast<uchar>(piece[cut - 1]) >= 0x80 || static_cast<uchar>(piece[cut]) >= 0x80))
                --cut;
            if (cut == 0) continue; // no such place yet: the next piece is added
        }
        if (codePage == 1200) {
            // Length and piece size are even, so no unit is split. A surrogate pair may be, which
            // is why pairs are checked on the whole text below.
            const qsizetype units = cut / 2;
            const qsizetype at = text.size();
            text.resize(at + units);
            std::memcpy(text.data() + at, piece.constData(), static_cast<size_t>(units) * 2);
            if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
                for (qsizetype i = at; i < text.size(); ++i)
                    text[i] = QChar(static_cast<char16_t>(qFromLittleEndian(text[i].unicode())));
        } else {
            text += decodeCodePage(piece.first(cut), static_cast<uint16_t>(codePage));
        }
        piece.remove(0, cut);
    }
    // The same judgement as on the bytes: character 0, half a surrogate pair alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0) return {rDataContainsZeros, {}};
        if (QChar::isLowSurrogate(c)) return {rInvalidEncoding, {}};
        if (!QChar::isHighSurrogate(c)) continue;
        if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) return {rInvalidEncoding, {}};
        ++i;
    }
    return {rOk, std::move(text)};
}
} // namespace

TStandardResult TTarvoXmlFile::loadFromAnsiText(const QByteArray& bytes, int codePage) {
    if (bytes.size() > kMaxFileBytes) {
        clear();
        return rInvalidLength;
    }
    TXmlFileText decoded = decodeXmlBytes(bytes, codePage);
    if (decoded.result != rOk) {
        clear();
        return decoded.result;
    }
    return loadFromText(std::move(decoded.text));
}

namespace {
// Whether the bytes of the code page are ASCII text, as they decode: the code page one that
// ASCII is itself in, no byte beyond 127 (but UTF-8's byte-order mark) and no character 0.
bool asciiText(const QByteArray& bytes, int codePage) {
    if (codePage == 1200 || !decodedInPieces(codePage)) return false;
    // The mark may stay in the bytes: loadSource drops whatever stands before the first opening
    // bracket.
    qsizetype i = codePage == 65001 && bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (; i < bytes.size(); ++i)
        if (static_cast<uchar>(bytes[i]) >= 0x80 || bytes[i] == '\0') return false;
    return true;
}
} // namespace

TXmlFileText TTarvoXmlFile::readFileText(const QString& fileName, int64_t maxElements) {
    return readFileSource(fileName, maxElements, nullptr);
}

TXmlFileText TTarvoXmlFile::readFileSource(const QString& fileName, int64_t maxElements, QByteArray* ascii) {
    if (fileName.isEmpty()) return {rNoFilename, {}};
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) return {rCannotOpenFile, {}};
    if (info.size() > kMaxFileBytes) return {rInvalidLength, {}};
    QByteArray bytes;
    const TStandardResult read = ReadFileToStringMax(fileName, bytes, kMaxFileBytes + 1);
    if (read != rOk) return {read, {}};
    // Tested again on the bytes read, as the file may have grown since its size was asked for.
    if (bytes.size() > kMaxFileBytes) return {rInvalidLength, {}};
    // Code page 1200 text is aligned after its two-byte mark.
    const int codePage = detectCodePage(bytes);
    const qint64 mark = codePage == 1200 && bytes.startsWith("\xFF\xFE") ? 2 : 0;
    // A file of more elements than a document may hold is refused before it is decoded.
    if (codePage != 1200 && moreStartTagsThan(bytes, bytes.size(), maxElements - 1)) return {rStructureErr, {}};
    if (ascii && asciiText(bytes, codePage)) {
        *ascii = std::move(bytes);
        return {rOk, {}};
    }
    if (!decodedInPieces(codePage)) return decodeXmlBytes(bytes.sliced(mark), codePage);
    // The bytes are let go: the text is decoded from the file piece by piece.
    const qint64 size = bytes.size();
    bytes = QByteArray();
    QFile file(fileName);
    // The file is opened a second time, so a change of its size since the first reading is
    // refused.
    if (!file.open(QIODevice::ReadOnly) || file.size() != size || !file.seek(mark)) return {rFileReadErr, {}};
    return decodeXmlPieces(file, size - mark, codePage);
}

TStandardResult TTarvoXmlFile::loadFromFile(const QString& fileName) {
    if (fileName.isEmpty()) return rNoFilename;
    // Cleared first and given its name last: after a failure the document is empty and has no file
    // name.
    clear();
    QByteArray ascii;
    TXmlFileText read = readFileSource(fileName, maxElements, &ascii);
    if (read.result != rOk) return read.result;
    // A text of ASCII only is kept as the file's bytes.
    const TStandardResult parsed = ascii.isEmpty() ? loadFromText(std::move(read.text)) : loadSource(ascii);
    if (parsed != rOk) return parsed;
    m_fileName = fileName;
    m_fileTime = QFileInfo(fileName).lastModified().toMSecsSinceEpoch();
    return rOk;
}

bool TTarvoXmlFile::writeDocument(QIODevice& out) const {
    if (writeBom) {
        const QByteArray bom = utf16Output ? QByteArray("\xFF\xFE", 2) : QByteArray("\xEF\xBB\xBF", 3);
        if (out.write(bom) != bom.size()) return false;
    }
    // The declaration goes through the buffer too, so writeTo finds it filled and begins the first
    // element on a new line.
    QString buffer = utf16Output ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
                                 : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (m_root) m_root->writeTo(buffer, QString(), &out);
    flushBuffer(buffer, &out, utf16Output);
    return true;
}

QByteArray TTarvoXmlFile::toBytes() const {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    (void)writeDocument(device);
    return bytes;
}

bool TTarvoXmlFile::saveToFile(const QString& fileName) {
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty()) return false;
    // Written beside and put in place in one step: a failed save leaves the old file.
    QSaveFile file(name);
    // Returns before name, time and modified flag change, so a failed save leaves the document
    // marked as it was.
    if (!file.open(QIODevice::WriteOnly) || !writeDocument(file) || !file.commit()) return false;
    m_fileName = name;
    m_modified = false;
    m_fileTime = QFileInfo(name).lastModified().toMSecsSinceEpoch();
    return true;
}

} // namespace clavora
