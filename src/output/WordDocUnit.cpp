/*
 * Fills in Word documents: it unpacks the archive, replaces texts, inserts tables and packs
 * everything again. load keeps the entries in archive order and parses those that carry text into
 * trees of TXNode; the other entries stay raw bytes. replaceText, findText and insertTable work on
 * these trees paragraph by paragraph, because a text may be spread over several text elements.
 * saveAs and toBytes both go through serialise, which turns the trees back into XML. A document
 * must have been opened successfully first, and a failed open leaves none open.
 */
#include "output/WordDocUnit.h"

#include "foundation/XmlCharsUnit.h"
#include "output/TableReflowUnit.h"
#include "output/TableUnit.h"
#include "output/ZipArchiveUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <functional>

namespace clavora {

namespace {

// A part's prefix is found by comparing its namespace declarations with this address; a part whose
// outermost element does not declare it keeps the prefix "w".
constexpr auto kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// One node of a part's XML tree. A node owns its children, and parent points back without owning,
// so whoever puts a node into children directly must set parent too, as add does.
struct TXNode {
    enum Kind { Element, Text, CData, Comment, Instruction };
    Kind kind = Element;
    QString name; // element: qualified name as written; instruction: target
    std::vector<std::pair<QString, QString>> attributes;
    QString text; // text, comment, instruction data
    std::vector<std::unique_ptr<TXNode>> children;
    TXNode* parent = nullptr;

    // An absent attribute and an empty one both give an empty text.
    QString attribute(const QString& n) const {
        for (const auto& a : attributes)
            if (a.first == n) return a.second;
        return QString();
    }
    // Overwrites in place, so that the attribute keeps its position and does not appear twice,
    // which would not be well-formed XML.
    void setAttribute(const QString& n, const QString& v) {
        for (auto& a : attributes)
            if (a.first == n) {
                a.second = v;
                return;
            }
        attributes.emplace_back(n, v);
    }
    // Takes over the child and returns a plain pointer to it. That pointer stays good when
    // children grows, because the nodes lie on the heap and only the owning pointers move.
    TXNode* add(std::unique_ptr<TXNode> child) {
        child->parent = this;
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Searches the parent's list on each call, since a stored position would go stale with
    // insertions and removals; -1 for a node without a parent.
    int indexInParent() const {
        if (!parent) return -1;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this) return static_cast<int>(i);
        return -1;
    }
    // Joins the direct text and CDATA children only; text inside child elements is not included.
    QString innerText() const {
        QString s;
        for (const auto& c : children)
            if (c->kind == Text || c->kind == CData) s += c->text;
        return s;
    }
};

std::unique_ptr<TXNode> element(const QString& name) {
    auto n = std::make_unique<TXNode>();
    n->name = name;
    return n;
}

std::unique_ptr<TXNode> textNode(const QString& text) {
    auto n = std::make_unique<TXNode>();
    n->kind = TXNode::Text;
    n->text = text;
    return n;
}

// Characters XML 1.0 can hold; the others are left out of values.
QString xmlSafe(const QString& s) {
    return xmlCleanText(s);
}

bool isXmlBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Whether name is an XML name. The reader lets some instruction targets with other characters
// pass when the data follows without a blank, but not as we write them.
bool isXmlName(const QString& name) {
    auto startChar = [](char32_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
               (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
               (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
               (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
               (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    };
    auto nameChar = [&](char32_t c) {
        return startChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
               (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
    };
    // The conversion joins surrogate pairs, so a character above U+FFFF is tested as one code
    // point and not as two halves.
    const std::u32string chars = name.toStdU32String();
    if (chars.empty() || !startChar(chars.front())) return false;
    return std::all_of(chars.begin() + 1, chars.end(), nameChar);
}

} // namespace

// One parsed XML part with what its declaration said and the prefix under which it names the Word
// elements.
struct TDocxPart {
    bool hasDeclaration = false;
    QString version;
    bool standalone = false;
    // Its kind stays Element and its name empty: the walks below enter only elements, and an empty
    // name matches no Word element.
    TXNode root; // a holder of the top-level nodes
    QString prefix = QStringLiteral("w");

    // Names in the tree are compared as written, so they must be built here: with the prefix "ns0"
    // the local name "p" gives "ns0:p", with an empty prefix just "p".
    QString w(const char* local) const {
        return prefix.isEmpty() ? QString::fromLatin1(local) : prefix + u':' + QLatin1String(local);
    }
};

namespace {

// Reads the tokens into a tree, with current as the element now open. The result is null, with
// error set, on too many nodes, too deep nesting, a DTD or entity reference, malformed XML or a
// part without an element.
std::unique_ptr<TDocxPart> parsePart(const QByteArray& xml, QString& error) {
    auto part = std::make_unique<TDocxPart>();
    QXmlStreamReader reader(xml);
    // Without namespace processing the xmlns declarations arrive as ordinary attributes, so they
    // stay in the tree, are written back with it and can be searched for the prefix.
    reader.setNamespaceProcessing(false);
    TXNode* current = &part->root;
    int depth = 0;
    int nodes = 0;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Counts each token, end tags included: an element holding one text uses up three of the
        // allowed nodes.
        if (++nodes > TWordDocument::kMaxNodes) {
            error = QStringLiteral("The document has too many XML nodes.");
            return nullptr;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            part->hasDeclaration = !reader.documentVersion().isEmpty();
            part->version = reader.documentVersion().toString();
            part->standalone = reader.isStandaloneDocument();
            break;
        // The tree has no node for these, so the part is refused instead of being written back
        // without them.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            error = QStringLiteral("Document type declarations and entities are not accepted.");
            return nullptr;
        case QXmlStreamReader::StartElement: {
            // The limit also bounds the recursion of the functions that walk, write and free the
            // tree.
            if (++depth > TWordDocument::kMaxDepth) {
                error = QStringLiteral("The XML of the document is nested too deeply.");
                return nullptr;
            }
            auto e = element(reader.qualifiedName().toString());
            for (const auto& a : reader.attributes()) e->attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            // Only the outermost element is searched for the prefix. A declaration xmlns:ns0 with
            // the Word address gives "ns0" (the six characters "xmlns:" are cut off), a plain
            // xmlns gives an empty prefix.
            if (!rootSeen) {
                rootSeen = true;
                for (const auto& a : e->attributes) {
                    if (a.second != QLatin1String(kWordNamespace)) continue;
                    if (a.first == QLatin1String("xmlns")) part->prefix.clear();
                    else if (a.first.startsWith(QLatin1String("xmlns:"))) part->prefix = a.first.mid(6);
                }
            }
            current = current->add(std::move(e));
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            if (current->parent) current = current->parent;
            break;
        case QXmlStreamReader::Characters: {
            auto t = textNode(reader.text().toString());
            if (reader.isCDATA()) t->kind = TXNode::CData;
            // Blanks between top-level nodes are dropped, but inside an element even pure blanks
            // stay: a text element may hold nothing but the space between two words.
            if (current != &part->root || !reader.isWhitespace()) current->add(std::move(t));
            break;
        }
        case QXmlStreamReader::Comment: {
            auto c = std::make_unique<TXNode>();
            c->kind = TXNode::Comment;
            c->text = reader.text().toString();
            current->add(std::move(c));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto p = std::make_unique<TXNode>();
            p->kind = TXNode::Instruction;
            p->name = reader.processingInstructionTarget().toString();
            p->text = reader.processingInstructionData().toString();
            current->add(std::move(p));
            break;
        }
        default:
            break;
        }
    }
    // atEnd is also true after an error, so the loop ends the same way for broken XML and only
    // this test tells the two apart.
    if (reader.hasError()) {
        error = QStringLiteral("The XML of the document is not well-formed: %1").arg(reader.errorString());
        return nullptr;
    }
    if (!rootSeen) {
        error = QStringLiteral("The XML part is empty.");
        return nullptr;
    }
    return part;
}

// Writes a node and, for an element, its whole subtree. The names already carry their prefixes, so
// they go out as they were read.
void writeNode(QXmlStreamWriter& writer, const TXNode& node) {
    switch (node.kind) {
    case TXNode::Element:
        writer.writeStartElement(node.name);
        for (const auto& a : node.attributes) writer.writeAttribute(a.first, xmlSafe(a.second));
        for (const auto& c : node.children) writeNode(writer, *c);
        writer.writeEndElement();
        break;
    case TXNode::Text:
    // CDATA goes out as ordinary escaped characters; a reader gets the same value from it.
    case TXNode::CData: {
        // A carriage return stands as a reference: a reader would turn a plain one into a line feed.
        const QStringList pieces = xmlSafe(node.text).split(u'\r');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) writer.writeEntityReference(QStringLiteral("#13"));
            if (!pieces[i].isEmpty()) writer.writeCharacters(pieces[i]);
        }
        break;
    }
    // Comments and instructions are written only where they read back as they are; the
    // checks look at the text as written, after characters XML cannot hold were left out.
    case TXNode::Comment: {
        const QString text = xmlSafe(node.text);
        if (!text.contains(QLatin1String("--")) && !text.endsWith(u'-')) writer.writeComment(text);
        break;
    }
    case TXNode::Instruction: {
        // The reader drops the blanks between target and data.
        QString data = xmlSafe(node.text);
        qsizetype blanks = 0;
        while (blanks < data.size() && isXmlBlank(data.at(blanks))) ++blanks;
        data.remove(0, blanks);
        if (isXmlName(node.name) && node.name.compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0 &&
            !data.contains(QLatin1String("?>")))
            writer.writeProcessingInstruction(node.name, data);
        break;
    }
    }
}

QByteArray writePart(const TDocxPart& part) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(false);
    // A missing version becomes 1.0, and a declaration is written even when the part had none.
    writer.writeStartDocument(part.version.isEmpty() ? QStringLiteral("1.0") : part.version, part.standalone);
    for (const auto& c : part.root.children) writeNode(writer, *c);
    writer.writeEndDocument();
    return out;
}

// Decides which entries are parsed. "word/header2.xml" passes, while
// "word/_rels/document.xml.rels" fails by its ending and by its second slash.
bool isTextPart(const QString& name) {
    static const QStringList prefixes = {QStringLiteral("word/document"), QStringLiteral("word/header"),
                                         QStringLiteral("word/footer"), QStringLiteral("word/footnotes"),
                                         QStringLiteral("word/endnotes")};
    if (!name.endsWith(QLatin1String(".xml")) || name.count(u'/') != 1) return false;
    for (const QString& p : prefixes)
        if (name.startsWith(p)) return true;
    return false;
}

// The text elements of a paragraph (not those of paragraphs nested in it, as in text boxes).
void collectTexts(const TDocxPart& part, TXNode& node, std::vector<TXNode*>& texts, bool top) {
    // top is true only for the paragraph the caller starts with, which must not stop the walk by
    // its own name.
    if (!top && node.name == part.w("p")) return;
    if (node.name == part.w("t")) {
        texts.push_back(&node);
        return;
    }
    for (auto& c : node.children)
        if (c->kind == TXNode::Element) collectTexts(part, *c, texts, false);
}

// Lists an outer paragraph before the ones nested in it, in document order. The pointers hold only
// as long as no listed node is removed.
void collectParagraphs(const TDocxPart& part, TXNode& node, std::vector<TXNode*>& paragraphs) {
    if (node.kind != TXNode::Element) return;
    if (node.name == part.w("p")) paragraphs.push_back(&node);
    for (auto& c : node.children) collectParagraphs(part, *c, paragraphs);
}

// Replaces all children by one text node, or by none for an empty text. The element itself stays,
// so pointers to it remain good.
void setText(const TDocxPart& part, TXNode& t, const QString& text) {
    (void)part;
    t.children.clear();
    if (!text.isEmpty()) t.add(textNode(text));
    // Without this attribute Word may drop blanks at the start and end of the text, and a sentence
    // spread over several elements would lose spaces.
    t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
}

// A text element whose value holds line breaks or tabs becomes a row of text, break and tab
// elements in its run.
void splitBreaks(const TDocxPart& part, TXNode& t) {
    // "A\r\nB\tC" becomes text A, a break, text B, a tab and text C. Two line ends in a row give
    // two breaks with no empty text between them.
    const QString text = t.innerText();
    if (!text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'\t')) return;
    TXNode* run = t.parent;
    if (!run) return;
    QString normal = text;
    // Pairs of CR and LF are reduced before single CRs; the other order would turn each pair into
    // two breaks.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    std::vector<std::unique_ptr<TXNode>> pieces;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        auto e = element(t.name);
        // The copies carry xml:space as well, so blanks next to a break survive.
        e->attributes = t.attributes;
        e->add(textNode(chunk));
        pieces.push_back(std::move(e));
        chunk.clear();
    };
    for (const QChar c : normal) {
        if (c == u'\n' || c == u'\t') {
            flush();
            pieces.push_back(element(part.w(c == u'\n' ? "br" : "tab")));
        } else {
            chunk += c;
        }
    }
    flush();
    const int at = t.indexInParent();
    if (at < 0) return;
    run->children.erase(run->children.begin() + at); // t is gone from here on
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The pieces do not pass through add, so the parent is set by hand; the growing position
        // keeps their order.
        pieces[i]->parent = run;
        run->children.insert(run->children.begin() + at + static_cast<int>(i), std::move(pieces[i]));
    }
}

// Replaces every hit in one paragraph; the number of hits. The paragraph's own text elements
// are gathered here and used only within this call: none of them lies inside another, so
// changing or splitting one frees none of the others. With splitValues a changed element
// whose text holds line breaks or tabs is split in its run at once.
int replaceInParagraph(const TDocxPart& part, TXNode& p, const QString& find, const QString& value, bool splitValues) {
    std::vector<TXNode*> texts;
    collectTexts(part, p, texts, true);
    if (texts.empty()) return 0;
    // The search runs over the joined texts, and the hits are mapped back to the elements. "Dear
    // [NA", "" and "ME], hi" join to "Dear [NAME], hi", with starts 0, 8 and 8. Replacing "[NAME]"
    // by "Ann" hits at 5 to 11: element 0 becomes "Dear Ann", element 1 is emptied, and element 2
    // loses its first 11 - 8 = 3 characters and keeps ", hi".
    std::vector<QString> parts;
    QString whole;
    for (TXNode* t : texts) {
        parts.push_back(t->innerText());
        whole += parts.back();
    }
    std::vector<qsizetype> hits;
    // The search goes on behind each hit, so hits do not overlap: "aa" is found once in "aaa".
    for (qsizetype at = whole.indexOf(find, 0, Qt::CaseInsensitive); at >= 0;
         at = whole.indexOf(find, at + find.size(), Qt::CaseInsensitive))
        hits.push_back(at);
    if (hits.empty()) return 0;
    std::vector<qsizetype> starts(parts.size());
    qsizetype pos = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        starts[i] = pos;
        pos += parts[i].size();
    }
    // Gives the last element that starts at or before the offset. An empty element shares its
    // start with the next one and is passed over: with starts 0, 8 and 8, offset 8 gives element
    // 2.
    auto segmentOf = [&](qsizetype offset) {
        size_t i = 0;
        while (i + 1 < parts.size() && starts[i + 1] <= offset) ++i;
        return i;
    };
    // From the last hit to the first, so that the offsets before stay right.
    std::vector<bool> changed(parts.size(), false);
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        const qsizetype begin = *it;
        const qsizetype end = begin + find.size();
        size_t a = segmentOf(begin);
        while (a + 1 < parts.size() && begin - starts[a] >= parts[a].size()) ++a; // skip empty ones
        // end - 1 is the last character of the hit; end itself may already belong to the next
        // element.
        const size_t b = segmentOf(end - 1);
        const qsizetype offA = begin - starts[a];
        const qsizetype offB = end - starts[b];
        if (a == b) {
            parts[a] = parts[a].left(offA) + value + parts[a].mid(offB);
        } else {
            // The whole value goes into the first element and so takes the formatting of the run
            // in which the hit began.
            parts[a] = parts[a].left(offA) + value;
            for (size_t k = a + 1; k < b; ++k) parts[k].clear();
            parts[b] = parts[b].mid(offB);
            for (size_t k = a + 1; k <= b; ++k) changed[k] = true;
        }
        changed[a] = true;
    }
    // Elements without a hit are not rewritten and keep their nodes and attributes as read.
    for (size_t i = 0; i < texts.size(); ++i)
        if (changed[i]) setText(part, *texts[i], parts[i]);
    if (splitValues)
        for (size_t i = 0; i < texts.size(); ++i)
            if (changed[i]) splitBreaks(part, *texts[i]); // texts[i] is gone from here on
    return static_cast<int>(hits.size());
}

// Replaces in every paragraph of the tree, each paragraph before the ones nested in it (text
// boxes, cells of nested tables). The walk goes down into the children as they are after the
// paragraph above was changed, so that it never holds a node which that change freed.
int replaceInTree(const TDocxPart& part, TXNode& node, const QString& find, const QString& value) {
    if (node.kind != TXNode::Element) return 0;
    int count = 0;
    if (node.name == part.w("p")) count += replaceInParagraph(part, node, find, value, true);
    for (size_t i = 0; i < node.children.size(); ++i) count += replaceInTree(part, *node.children[i], find, value);
    return count;
}

// Joins the same elements that replaceInParagraph searches, so a text found here can be replaced
// there. Breaks and tabs are elements of their own and add nothing to the text.
QString paragraphText(const TDocxPart& part, TXNode& p) {
    std::vector<TXNode*> texts;
    collectTexts(part, p, texts, true);
    QString s;
    for (TXNode* t : texts) s += t->innerText();
    return s;
}

// The attribute gets the part's prefix too, since WordprocessingML qualifies its attributes like
// its elements.
std::unique_ptr<TXNode> wVal(const TDocxPart& part, const char* name, const QString& attr, const QString& value) {
    auto e = element(part.w(name));
    e->attributes.emplace_back(part.w(attr.toLatin1().constData()), value);
    return e;
}

// halfPoints: the text's size in half points; 0 keeps the template's.
std::unique_ptr<TXNode> cellParagraph(const TDocxPart& part, const QString& text, bool bold, bool right,
                                      int halfPoints = 0) {
    auto p = element(part.w("p"));
    // Word expects the properties first in their parent, so pPr is added before the run and rPr
    // before the text.
    if (right) {
        TXNode* pPr = p->add(element(part.w("pPr")));
        pPr->add(wVal(part, "jc", QStringLiteral("val"), QStringLiteral("right")));
    }
    // An empty text still gives a paragraph, because a table cell must hold at least one.
    if (!text.isEmpty()) {
        TXNode* r = p->add(element(part.w("r")));
        if (bold || halfPoints > 0) {
            TXNode* rPr = r->add(element(part.w("rPr")));
            if (bold) rPr->add(element(part.w("b")));
            if (halfPoints > 0) {
                rPr->add(wVal(part, "sz", QStringLiteral("val"), QString::number(halfPoints)));
                rPr->add(wVal(part, "szCs", QStringLiteral("val"), QString::number(halfPoints)));
            }
        }
        TXNode* t = r->add(element(part.w("t")));
        setText(part, *t, xmlSafe(text));
        // This may free t, so nothing may use it afterwards.
        splitBreaks(part, *t);
    }
    return p;
}

// Builds the table in the order the format demands: properties, grid, rows. Each row gets as many
// cells as the longest row has, and missing ones are written empty.
std::unique_ptr<TXNode> makeTable(const TDocxPart& part, const TTable& source) {
    // A table without cells still gets one column, so the grid is not empty and total below is not
    // 0.
    const int columns = std::max(1, static_cast<int>(source.maxCellCount()));
    auto tbl = element(part.w("tbl"));
    TXNode* tblPr = tbl->add(element(part.w("tblPr")));
    // With the type "pct" the width counts in fiftieths of a percent, so 5000 is the full width.
    auto width = element(part.w("tblW"));
    // As wide as the text, like the lists of the HTML receipts.
    width->attributes = {{part.w("w"), QStringLiteral("5000")}, {part.w("type"), QStringLiteral("pct")}};
    tblPr->add(std::move(width));
    TXNode* borders = tblPr->add(element(part.w("tblBorders")));
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        auto b = element(part.w(side));
        // The border size counts in eighths of a point: 4 is half a point.
        b->attributes = {{part.w("val"), QStringLiteral("single")},
                         {part.w("sz"), QStringLiteral("4")},
                         {part.w("space"), QStringLiteral("0")},
                         {part.w("color"), QStringLiteral("auto")}};
        borders->add(std::move(b));
    }
    tblPr->add(wVal(part, "tblLayout", QStringLiteral("type"), QStringLiteral("autofit")));
    TXNode* grid = tbl->add(element(part.w("tblGrid")));
    // The text's width is shared by the columns as their texts need it, as in a printed list:
    // the columns with the longest lines give up width first, down to their longest word, so
    // that a key's name keeps its line beside a long remark and no word of a heading is
    // broken. Each column gets its cell margins, and none more than a long line.
    constexpr int kMargin = 3, kLongLine = 40;
    // About so many characters of a list's size fill the text's width.
    constexpr int32_t kCharsAcross = 75;
    const std::vector<TColumnTextExtent> extents = tableColumnTextExtents(source);
    std::vector<int32_t> mins(static_cast<size_t>(columns)), maxs(static_cast<size_t>(columns)), all;
    for (int c = 0; c < columns; ++c) {
        const TColumnTextExtent e = static_cast<size_t>(c) < extents.size() ? extents[static_cast<size_t>(c)] : TColumnTextExtent{};
        // Both bounds lie between 2 and 40 characters, and maxs is not below mins. A longest word
        // of 12 with a longest line of 90 gives 12 and 40; an empty column gives 2 and 2.
        mins[static_cast<size_t>(c)] = std::max(2, std::min(e.longestWord, kLongLine));
        maxs[static_cast<size_t>(c)] = std::max(mins[static_cast<size_t>(c)], std::min(e.longestLine, kLongLine));
        all.push_back(c);
    }
    // The cell margins are taken off first: three columns leave 75 - 9 = 66 characters for their
    // texts.
    const int32_t cap = columnCap(mins, maxs, all, kCharsAcross - kMargin * columns);
    std::vector<int> need(static_cast<size_t>(columns));
    // With a cap of 20, a column of 5 to 30 gets 20, one of 5 to 8 gets 8, and one of 25 to 30
    // gets 25, as its longest word goes before the cap.
    for (size_t c = 0; c < need.size(); ++c)
        need[c] = cap > 0 ? std::max(mins[c], std::min(maxs[c], cap)) : mins[c];
    // When even the longest words do not fit side by side at the lists' 11 pt, the table's text
    // is made smaller (not below 7 pt) so that they stay whole.
    int halfPoints = 0;
    if (cap <= 0) {
        int32_t sum = 0;
        for (size_t c = 0; c < need.size(); ++c) sum += need[c] + kMargin;
        // 22 half points are 11 pt. A sum of 100 gives 22 * 75 / 100 = 16 after rounding down,
        // that is 8 pt; a sum of 150 would give 11 and is raised to 14, that is 7 pt.
        halfPoints = std::max(14, int(22LL * kCharsAcross / std::max(sum, 1)));
    }
    int total = 0;
    // Adds the margin to each need while summing, so that the shares below count text and margin
    // together.
    for (int& n : need) total += (n += kMargin);
    std::vector<QString> colWidths;
    for (int c = 0; c < columns; ++c) {
        // Shares out 9000 twentieths of a point in proportion: needs of 13 and 23 give 3250 and
        // 5750. The same widths serve the grid and the cells, so the two agree.
        colWidths.push_back(QString::number(9000LL * need[static_cast<size_t>(c)] / total));
        grid->add(wVal(part, "gridCol", QStringLiteral("w"), colWidths.back()));
    }
    for (int r = 0; r < source.Count(); ++r) {
        const TTableRow* row = source.item(r);
        if (!row) continue;
        TXNode* tr = tbl->add(element(part.w("tr")));
        const bool header = row->rowKind == rkHeader;
        // tblHeader makes Word repeat the row at the top of each further page of the table.
        if (header) tr->add(element(part.w("trPr")))->add(element(part.w("tblHeader")));
        for (int c = 0; c < columns; ++c) {
            // A row may be shorter than the longest one; its missing cells are written empty to
            // keep the columns aligned.
            const TTableCell* cell = c < row->Count() ? row->item(c) : nullptr;
            TXNode* tc = tr->add(element(part.w("tc")));
            auto tcW = element(part.w("tcW"));
            tcW->attributes = {{part.w("w"), colWidths[static_cast<size_t>(c)]}, {part.w("type"), QStringLiteral("dxa")}};
            TXNode* tcPr = tc->add(element(part.w("tcPr")));
            tcPr->add(std::move(tcW));
            if (header) {
                auto shade = element(part.w("shd"));
                shade->attributes = {{part.w("val"), QStringLiteral("clear")},
                                     {part.w("color"), QStringLiteral("auto")},
                                     {part.w("fill"), QStringLiteral("E4EAF2")}};
                tcPr->add(std::move(shade));
            }
            const QString text = cell ? QString::fromUtf8(cell->getText()) : QString();
            tc->add(cellParagraph(part, text, header, cell && !text.isEmpty() && cell->isRightAligned(c), halfPoints));
        }
    }
    return tbl;
}

} // namespace

TWordDocument::TWordDocument() = default;
// Defined here, where TDocxPart is complete, because destroying the entries also destroys their
// parsed parts.
TWordDocument::~TWordDocument() = default;

// Closes the document held so far before looking at the new file, so after a failure none is open
// and the error text gives the reason.
bool TWordDocument::open(const QString& fileName) {
    m_open = false;
    m_entries.clear();
    m_fileName.clear();
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        m_error = QStringLiteral("File not found: %1").arg(fileName);
        return false;
    }
    // Spares reading a file whose size alone rules it out. The check after reading still counts,
    // since the file may have grown in between.
    if (info.size() > kMaxTotalBytes) {
        m_error = QStringLiteral("The document is too large: %1").arg(fileName);
        return false;
    }
    // The bytes are read through one open file first: a reader that went back to the name
    // for each part could meet a newer file that replaced this one in between.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The file cannot be read: %1").arg(fileName);
        return false;
    }
    // Asks for one byte more than allowed, so that a file of exactly the limit passes and a longer
    // one is noticed.
    const QByteArray bytes = file.read(kMaxTotalBytes + 1);
    if (bytes.size() > kMaxTotalBytes) {
        m_error = QStringLiteral("The document is too large: %1").arg(fileName);
        return false;
    }
    if (!openBytes(bytes)) return false;
    // Must come after openBytes, which clears the name.
    m_fileName = fileName;
    return true;
}

// Opens a document from memory; its file name stays empty.
bool TWordDocument::openBytes(const QByteArray& bytes) {
    m_open = false;
    m_entries.clear();
    m_fileName.clear();
    if (bytes.size() > kMaxTotalBytes) {
        m_error = QStringLiteral("The document is too large.");
        return false;
    }
    TZipReader reader;
    if (!reader.openBytes(bytes)) {
        m_error = reader.errorText();
        return false;
    }
    return load(reader);
}

// Unpacks the entries in archive order and parses the text parts. m_open is set only at the end,
// and a failure on the way drops the entries read so far, so no half-loaded document can be
// changed or saved.
bool TWordDocument::load(TZipReader& reader) {
    const QStringList names = reader.entryNames();
    if (names.size() > kMaxEntries) {
        m_error = QStringLiteral("The document has too many parts.");
        return false;
    }
    if (!names.contains(QStringLiteral("word/document.xml"))) {
        m_error = QStringLiteral("This is not a Word document (word/document.xml is missing).");
        return false;
    }
    qint64 total = 0;
    for (const QString& name : names) {
        if (name.endsWith(u'/')) continue; // folder entries carry nothing
        // One part is limited here and the sum of the unpacked sizes below, because a small
        // archive can unpack to far more than its own size.
        auto data = reader.read(name, kMaxPartBytes);
        if (!data) {
            m_error = QStringLiteral("The part %1 of the document cannot be read.").arg(name);
            m_entries.clear();
            return false;
        }
        total += data->size();
        if (total > kMaxTotalBytes) {
            m_error = QStringLiteral("The document is too large.");
            m_entries.clear();
            return false;
        }
        TEntry entry{name, std::move(*data), nullptr};
        if (isTextPart(name)) {
            QString error;
            // From here on the tree stands for the part: serialise writes the tree and no longer
            // entry.data.
            entry.part = parsePart(entry.data, error);
            if (!entry.part) {
                m_error = QStringLiteral("%1: %2").arg(name, error);
                m_entries.clear();
                return false;
            }
        } else if (name == QLatin1String("[Content_Types].xml")) {
            // A template (.dotx) saved as a document must say so.
            entry.data.replace("wordprocessingml.template.main+xml", "wordprocessingml.document.main+xml");
        }
        m_entries.push_back(std::move(entry));
    }
    m_open = true;
    m_error.clear();
    return true;
}

// Replaces in the body, headers, footers and notes and returns the number of hits. Case is
// ignored, and a text running over two paragraphs is not found, because each paragraph is searched
// alone.
int TWordDocument::replaceText(const QString& findText, const QString& replaceText) {
    if (!m_open || findText.isEmpty()) return 0;
    // Cleaned before the search, so the tree takes up only characters XML can hold; line breaks
    // and tabs in the value become elements in replaceInTree.
    const QString value = xmlSafe(replaceText);
    int count = 0;
    for (auto& entry : m_entries) {
        if (!entry.part) continue;
        count += replaceInTree(*entry.part, entry.part->root, findText, value);
    }
    return count;
}

// Searches the same parts and paragraph texts as replaceText, but stops at the first hit.
bool TWordDocument::findText(const QString& text) const {
    if (!m_open || text.isEmpty()) return false;
    for (const auto& entry : m_entries) {
        if (!entry.part) continue;
        std::vector<TXNode*> paragraphs;
        collectParagraphs(*entry.part, entry.part->root, paragraphs);
        for (TXNode* p : paragraphs)
            if (paragraphText(*entry.part, *p).contains(text, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// Puts the table at the first paragraph of the main text that holds the marker; headers, footers
// and notes are not searched. Later paragraphs with the marker stay as they are, so one call
// inserts at most one table.
bool TWordDocument::insertTable(const QString& marker, const TTable* source) {
    // Having no table counts as success, even when no document is open, and the marker stays in
    // the text.
    if (!source) return true;
    if (!m_open || marker.isEmpty()) return false;
    for (auto& entry : m_entries) {
        if (!entry.part || entry.name != QLatin1String("word/document.xml")) continue;
        const TDocxPart& part = *entry.part;
        std::vector<TXNode*> paragraphs;
        collectParagraphs(part, entry.part->root, paragraphs);
        for (TXNode* p : paragraphs) {
            // A table stands beside its paragraph: a paragraph that is the part's root has no such place.
            if (p->parent == &entry.part->root) continue;
            if (!paragraphText(part, *p).contains(marker, Qt::CaseInsensitive)) continue;
            // The paragraphs gathered above are not used after the change below.
            replaceInParagraph(part, *p, marker, QString(), false);
            TXNode* parent = p->parent;
            const int at = p->indexInParent();
            if (!parent || at < 0) return false;
            // Tested after the marker was removed: a paragraph that held only the marker is blank
            // now, while one with "List:" before it is not.
            const bool blank = paragraphText(part, *p).trimmed().isEmpty();
            auto table = makeTable(part, *source);
            table->parent = parent;
            if (blank) {
                // The emptied paragraph stays behind the table with its properties.
                parent->children.insert(parent->children.begin() + at, std::move(table));
            } else {
                // With the paragraph at 4 the table goes to 5, and unless the node at 6 is a
                // paragraph, an empty one is put there.
                const int tableAt = at + 1;
                parent->children.insert(parent->children.begin() + tableAt, std::move(table));
                // A table is always followed by a paragraph (before the section end and in cells).
                const size_t next = static_cast<size_t>(tableAt) + 1;
                if (next >= parent->children.size() || parent->children[next]->name != part.w("p")) {
                    auto after = element(part.w("p"));
                    after->parent = parent;
                    parent->children.insert(parent->children.begin() + static_cast<int>(next), std::move(after));
                }
            }
            return true;
        }
    }
    m_error = QStringLiteral("The marker %1 is not in the document.").arg(marker);
    return false;
}

// Gives one line per paragraph of the main text, empty ones included. A nested paragraph has its
// own line after the outer one, whose line leaves its text out.
QStringList TWordDocument::paragraphTexts() const {
    QStringList lines;
    for (const auto& entry : m_entries) {
        if (!entry.part || entry.name != QLatin1String("word/document.xml")) continue;
        std::vector<TXNode*> paragraphs;
        collectParagraphs(*entry.part, entry.part->root, paragraphs);
        for (TXNode* p : paragraphs) lines << paragraphText(*entry.part, *p);
    }
    return lines;
}

// Hands the entries to the writer in the order they were loaded, the parsed ones rebuilt from
// their trees and the others as the bytes held.
bool TWordDocument::serialise(TZipWriter& writer) {
    if (!m_open) {
        m_error = QStringLiteral("No document is open.");
        return false;
    }
    for (const auto& entry : m_entries) writer.add(entry.name, entry.part ? writePart(*entry.part) : entry.data);
    return true;
}

// Writes the document as it stands now. It stays open under its former file name and can be
// changed and saved again.
bool TWordDocument::saveAs(const QString& fileName) {
    if (fileName.isEmpty()) {
        m_error = QStringLiteral("No file name.");
        return false;
    }
    const QFileInfo target(fileName);
    // Refuses a folder or a write-protected file before any part is turned into XML; a target that
    // does not exist yet passes.
    if (target.exists() && (!target.isFile() || !target.isWritable())) {
        m_error = QStringLiteral("The file cannot be replaced: %1").arg(fileName);
        return false;
    }
    TZipWriter writer;
    if (!serialise(writer)) return false;
    if (!writer.save(fileName)) {
        m_error = writer.errorText();
        return false;
    }
    return true;
}

// The counterpart of saveAs in memory; nullopt, with the error text set, when no document is open
// or packing fails.
std::optional<QByteArray> TWordDocument::toBytes() {
    TZipWriter writer;
    if (!serialise(writer)) return std::nullopt;
    auto bytes = writer.toBytes();
    if (!bytes) m_error = writer.errorText();
    return bytes;
}

// Takes the XML of one part through parsePart and writePart without an archive, giving the form it
// would have in a saved document. error may be null and is written only on failure.
std::optional<QByteArray> roundTripDocxXml(const QByteArray& xml, QString* error) {
    QString e;
    auto part = parsePart(xml, e);
    if (!part) {
        if (error) *error = e;
        return std::nullopt;
    }
    return writePart(*part);
}

} // namespace clavora
