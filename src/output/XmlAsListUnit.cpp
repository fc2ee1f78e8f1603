/*
 * Turns the bytes of an HTML-like page into a flat, ordered list of text and tag elements and
 * links end tags to their start tags. parse() runs tokenize(), which walks the bytes once, cuts
 * them into elements through addText() and addTag(), and lets parseTag() fill in kind, name, id
 * and attributes; matchEndTags() then pairs the tags over the finished list. Positions are 1-based
 * and refer to Source, while each element's m_index must equal its place in the list, since
 * nextElement() steps on from it. Attribute values are stored as written, and their entities are
 * decoded only when getAttribute() is asked to.
 */
#include "output/XmlAsListUnit.h"

#include "foundation/BasicsUnit.h"


namespace clavora {

namespace {

// "|name=code" entries: the HTML 4 character entities plus "apos".
const char kEntityTable[] =
    "|quot=34|amp=38|lt=60|gt=62|nbsp=160|iexcl=161|cent=162|pound=163|curren=164|yen=165|brvbar=166"
    "|sect=167|uml=168|copy=169|ordf=170|laquo=171|not=172|shy=173|reg=174|macr=175|deg=176"
    "|plusmn=177|sup2=178|sup3=179|acute=180|micro=181|para=182|middot=183|cedil=184|sup1=185"
    "|ordm=186|raquo=187|frac14=188|frac12=189|frac34=190|iquest=191|Agrave=192|Aacute=193|Acirc=194"
    "|Atilde=195|Auml=196|Aring=197|AElig=198|Ccedil=199|Egrave=200|Eacute=201|Ecirc=202|Euml=203"
    "|Igrave=204|Iacute=205|Icirc=206|Iuml=207|ETH=208|Ntilde=209|Ograve=210|Oacute=211|Ocirc=212"
    "|Otilde=213|Ouml=214|times=215|Oslash=216|Ugrave=217|Uacute=218|Ucirc=219|Uuml=220|Yacute=221"
    "|THORN=222|szlig=223|agrave=224|aacute=225|acirc=226|atilde=227|auml=228|aring=229|aelig=230"
    "|ccedil=231|egrave=232|eacute=233|ecirc=234|euml=235|igrave=236|iacute=237|icirc=238|iuml=239"
    "|eth=240|ntilde=241|ograve=242|oacute=243|ocirc=244|otilde=245|ouml=246|divide=247|oslash=248"
    "|ugrave=249|uacute=250|ucirc=251|uuml=252|yacute=253|thorn=254|yuml=255|OElig=338|oelig=339"
    "|Scaron=352|scaron=353|Yuml=376|fnof=402|circ=710|tilde=732|Alpha=913|Beta=914|Gamma=915"
    "|Delta=916|Epsilon=917|Zeta=918|Eta=919|Theta=920|Iota=921|Kappa=922|Lambda=923|Mu=924|Nu=925"
    "|Xi=926|Omicron=927|Pi=928|Rho=929|Sigma=931|Tau=932|Upsilon=933|Phi=934|Chi=935|Psi=936"
    "|Omega=937|alpha=945|beta=946|gamma=947|delta=948|epsilon=949|zeta=950|eta=951|theta=952"
    "|iota=953|kappa=954|lambda=955|mu=956|nu=957|xi=958|omicron=959|pi=960|rho=961|sigmaf=962"
    "|sigma=963|tau=964|upsilon=965|phi=966|chi=967|psi=968|omega=969|thetasym=977|upsih=978|piv=982"
    "|ensp=8194|emsp=8195|thinsp=8201|zwnj=8204|zwj=8205|lrm=8206|rlm=8207|ndash=8211|mdash=8212"
    "|lsquo=8216|rsquo=8217|sbquo=8218|ldquo=8220|rdquo=8221|bdquo=8222|dagger=8224|Dagger=8225"
    "|bull=8226|hellip=8230|permil=8240|prime=8242|Prime=8243|lsaquo=8249|rsaquo=8250|oline=8254"
    "|frasl=8260|euro=8364|image=8465|weierp=8472|real=8476|trade=8482|alefsym=8501|larr=8592"
    "|uarr=8593|rarr=8594|darr=8595|harr=8596|crarr=8629|lArr=8656|uArr=8657|rArr=8658|dArr=8659"
    "|hArr=8660|forall=8704|part=8706|exist=8707|empty=8709|nabla=8711|isin=8712|notin=8713|ni=8715"
    "|prod=8719|sum=8721|minus=8722|lowast=8727|radic=8730|prop=8733|infin=8734|ang=8736|and=8743"
    "|or=8744|cap=8745|cup=8746|int=8747|there4=8756|sim=8764|cong=8773|asymp=8776|ne=8800|equiv=8801"
    "|le=8804|ge=8805|sub=8834|sup=8835|nsub=8836|sube=8838|supe=8839|oplus=8853|otimes=8855"
    "|perp=8869|sdot=8901|lceil=8968|rceil=8969|lfloor=8970|rfloor=8971|lang=9001|rang=9002|loz=9674"
    "|spades=9824|clubs=9827|hearts=9829|diams=9830|apos=39"
    ;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Built on the first call and kept from then on. Keys keep their case, because "dagger" and
// "Dagger" are different characters.
const QHash<QString, uint16_t>& entityIndex() {
    static const QHash<QString, uint16_t> index = [] {
        QHash<QString, uint16_t> h;
        for (const auto& [name, code] : entityTable())
            if (code > 0 && code < 65536) h.insert(QString::fromLatin1(name), static_cast<uint16_t>(code));
        return h;
    }();
    return index;
}

// Digits of the given base only; false for an empty text or a value of 65536 or more.
bool readCode(QStringView digits, int base, uint32_t& value) {
    if (digits.isEmpty()) return false;
    value = 0;
    for (QChar ch : digits) {
        const char16_t c = ch.unicode();
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        // Tested after each digit, not at the end: the value is then at most 65535 before the next
        // step, so value * 16 + 15 cannot overflow 32 bits however many digits follow.
        if (value >= 65536) return false;
    }
    return true;
}

} // namespace

// Splits the table at its bars into pairs of name and code, in table order. A new entry needs only
// the form "|name=code".
std::vector<std::pair<QByteArray, int>> entityTable() {
    std::vector<std::pair<QByteArray, int>> r;
    const QByteArray table(kEntityTable);
    for (const QByteArray& entry : table.split('|')) {
        const qsizetype eq = entry.indexOf('=');
        // The table begins with a bar, so the first piece is empty and has no "="; it is skipped
        // here.
        if (eq <= 0) continue;
        // The code is the run of digits among the up to 8 characters after "=".
        const QByteArray digits = entry.mid(eq + 1, 8);
        int code = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') break;
            code = code * 10 + (c - '0');
        }
        r.emplace_back(entry.left(eq), code);
    }
    return r;
}

// Takes the text between "&" and ";" and returns its UTF-16 unit, or 0 when it stands for nothing.
// "#65", "#+65" and "#x41" all give 65; "#X41" gives 0, as only a small x switches to base 16.
// Names are looked up with their case.
uint16_t entityToChar(const QString& name) {
    if (name.isEmpty()) return 0;
    if (name[0] == u'#') {
        QStringView rest = QStringView(name).mid(1);
        int base = 10;
        if (!rest.isEmpty() && rest[0] == u'x') {
            base = 16;
            rest = rest.mid(1);
        } else if (!rest.isEmpty() && rest[0] == u'+') {
            rest = rest.mid(1);
        }
        uint32_t value = 0;
        // A code of 0 is turned down as well, since 0 is the answer for "no such entity".
        if (!readCode(rest, base, value) || value == 0) return 0;
        return static_cast<uint16_t>(value);
    }
    return entityIndex().value(name, 0);
}

// Decodes in a single pass and returns whether anything was replaced; result is set either way.
// What is not recognised stays as written. A decoded character is not looked at again, so
// "&amp;lt;" becomes "&lt;" and not "<".
bool decodeEntitiesW(const QString& text, QString& result) {
    const qsizetype n = text.size();
    QString out;
    bool changed = false;
    qsizetype nextSemicolon = -1; // cached: searches only move forward
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = text[i];
        if (ch == u'&' && i + 1 < n &&
            (text[i + 1] == u'#' || (text[i + 1].unicode() < 128 && isAsciiLetter(char(text[i + 1].unicode()))))) {
            // The semicolon found earlier serves each "&" before it, so a long run of "&a&a&a"
            // ahead of one distant ";" does not search the same stretch again and again.
            if (nextSemicolon < i + 2) nextSemicolon = text.indexOf(u';', i + 2);
            // Without a further semicolon no later entity can be complete, so the rest is taken
            // over as it is and the loop ends.
            if (nextSemicolon < 0) {
                if (!changed) {
                    result = text;
                    return false;
                }
                out += QStringView(text).mid(i);
                break;
            }
            // For "&nbsp;" at i = 0 the semicolon is at 5, which gives a length of 4.
            const qsizetype len = nextSemicolon - i - 1;
            // Eight characters are enough for the longest name in the table, "thetasym". A longer
            // stretch up to the next semicolon is ordinary text after an ampersand.
            if (len <= 8) {
                const QString name = text.mid(i + 1, len);
                bool ascii = true;
                for (QChar c : name) ascii = ascii && c.unicode() < 128;
                const uint16_t code = ascii ? entityToChar(name) : 0;
                if (code != 0) {
                    // The output is started only at the first replacement, with everything before
                    // it copied in one go; a text without entities costs no building up.
                    if (!changed) {
                        out = text.left(i);
                        out.reserve(n);
                    }
                    out += QChar(code);
                    changed = true;
                    i = nextSemicolon + 1;
                    continue;
                }
            }
        }
        // Before the first replacement nothing is copied here, because text.left(i) fetches those
        // characters later.
        if (changed) out += ch;
        ++i;
    }
    result = changed ? out : text;
    return changed;
}

// Returns the very bytes it was given when nothing was decoded. This matters for input that is not
// valid UTF-8: going through QString would put replacement characters in place of the bad bytes.
QByteArray decodeEntities(const QByteArray& text) {
    if (!text.contains('&')) return text;
    QString decoded;
    if (!decodeEntitiesW(QString::fromUtf8(text), decoded)) return text;
    return decoded.toUtf8();
}

namespace {

// The tags the engine knows, by lower-case name: their id, and the name itself, shared by every
// token of that tag instead of a copy each.
const QHash<QByteArray, int32_t>& knownTags() {
    // parseTag() compares with the ids 2 and 3 as numbers, and tagNameToId() gives 0 for an empty
    // name and 1 for an unknown one, so these four values cannot be handed to other tags.
    static const QHash<QByteArray, int32_t> ids = {
        {"!doctype", 2}, {"?xml", 3},   {"html", 4},   {"head", 5},    {"title", 6}, {"meta", 7},
        {"link", 9},     {"style", 10}, {"script", 11}, {"body", 12},  {"div", 13},  {"p", 14},
        {"table", 18},   {"tr", 19},    {"td", 20},    {"th", 21},     {"iframe", 22}, {"form", 23},
        {"h1", 24},      {"h2", 25},    {"h3", 26},    {"h4", 27},     {"h5", 28},   {"h6", 29},
        {"br", 30},      {"hr", 31},    {"span", 32},  {"b", 33},      {"i", 34},    {"u", 35},
        {"font", 36},    {"img", 37},   {"wbr", 38}};
    return ids;
}

// The entry of a known tag for a name in any case; end() when the tag is not known.
QHash<QByteArray, int32_t>::const_iterator findKnownTag(QByteArrayView name) {
    const QHash<QByteArray, int32_t>& tags = knownTags();
    // Also the size of the buffer below. A longer tag added to the table needs this raised, or it
    // would not be found here.
    constexpr qsizetype kLongest = 8; // "!doctype"
    if (name.isEmpty() || name.size() > kLongest) return tags.constEnd();
    char lowered[kLongest];
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    // The key only wraps the local buffer without copying it. That is enough for the lookup, and
    // the iterator returned refers to the table's own key, not to the buffer.
    return tags.constFind(QByteArray::fromRawData(lowered, name.size()));
}

} // namespace

// Expects a name already in lower case: "DIV" would come out as 1, the id of unknown tags.
int32_t tagNameToId(const QByteArray& lowerName) {
    if (lowerName.isEmpty()) return 0;
    return knownTags().value(lowerName, 1);
}

// ---------------------------------------------------------------------------------------------
// Attributes

namespace {

bool sameNameIgnoringCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

// A name that is already there, in whatever case, keeps its place and first spelling and takes the
// new value; so of repeated attributes in a tag the last value counts.
void TXmlAttributes::set(const QByteArray& name, const QByteArray& value) {
    if (const int i = indexOfName(name); i >= 0) {
        m_items[static_cast<size_t>(i)].second = value;
        return;
    }
    // Read before the item is added, so it is the item's own position.
    const int position = static_cast<int>(m_items.size());
    m_items.emplace_back(name, value);
    if (m_index) {
        m_index->insert(lowerAscii(name), position);
    } else if (m_items.size() > kNamesWithoutIndex) {
        // Past the limit a hash takes over from the linear search and is kept up by each later
        // call. It is filled from the back because insert() overwrites: for equal names the lowest
        // position would stay, just as the linear search finds it.
        m_index = std::make_unique<QHash<QByteArray, int>>();
        for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
            m_index->insert(lowerAscii(m_items[static_cast<size_t>(i)].first), i);
    }
}

int TXmlAttributes::indexOfName(QByteArrayView name) const {
    if (m_index) return m_index->value(lowerAscii(name.toByteArray()), -1);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (sameNameIgnoringCase(m_items[i].first, name)) return static_cast<int>(i);
    return -1;
}

// An absent attribute gives an empty array, which by its content looks like an attribute with an
// empty value; indexOfName() tells the two apart.
QByteArray TXmlAttributes::value(QByteArrayView name) const {
    const int i = indexOfName(name);
    return i < 0 ? QByteArray() : m_items[static_cast<size_t>(i)].second;
}

// ---------------------------------------------------------------------------------------------
// Elements

TXmlElement::~TXmlElement() = default;

// Takes what stands between "<" and ">". The kind is settled in steps, and a later step overrides
// an earlier one: a closing slash makes an empty tag, a leading slash an end tag.
void TXmlElement::parseTag(QByteArrayView inner) {
    // A "<" followed by a blank or a digit, as in "a < 5 >", is no tag. The element stays in the
    // list as a bad tag without a name.
    if (inner.isEmpty() || !(inner[0] == '!' || inner[0] == '/' || inner[0] == '?' || isAsciiLetter(inner[0]))) {
        Kind = tBadTag;
        return;
    }
    QByteArrayView t = inner;
    Kind = tStartTag;
    // The slash is cut off first, so that it ends up neither in the name of "br/" nor in the last
    // attribute value.
    if (t.endsWith('/')) {
        t.chop(1);
        Kind = tEmptyTag;
    }
    // The name ends at the first blank or control character. The cast keeps bytes from 128 up in
    // the name; as signed characters they would be negative and end it.
    qsizetype p = 0;
    while (p < t.size() && static_cast<uint8_t>(t[p]) >= 33) ++p;
    QByteArrayView name = t.first(p);
    const QByteArrayView attributeText = p < t.size() ? t.sliced(p + 1) : QByteArrayView();
    if (name.startsWith('/')) {
        Kind = tEndTag;
        name = name.sliced(1);
    }
    // A known tag shares the table's key instead of holding its own copy. Name shares it too when
    // written in lower case; "DIV" needs a copy to keep its spelling.
    if (const auto known = findKnownTag(name); known != knownTags().constEnd()) {
        LowerName = known.key();
        Name = name == QByteArrayView(LowerName) ? LowerName : name.toByteArray();
        TagId = known.value();
    } else {
        Name = name.toByteArray();
        LowerName = lowerAscii(Name);
        TagId = tagNameToId(LowerName);
    }
    // "!doctype" and "?xml" have no end tag. As single tags they are neither offered to
    // matchEndTags() nor reported as lacking a partner.
    if (Kind == tStartTag && (TagId == 2 || TagId == 3)) Kind = tSingleTag;
    // Attributes stays null for a tag that has none, which getAttribute() checks for.
    Attributes.reset();
    if (!attributeText.isEmpty()) parseAttributes(attributeText.toByteArray());
}

// One pass in which "=" ends a name and a blank outside quotes ends a value. In href="a b" id=x
// the name runs up to position 4, the blank at 7 is inside quotes, and the one at 10 ends the
// value; the next name starts at 11.
void TXmlElement::parseAttributes(const QByteArray& text) {
    // The added blank ends the last value, which would otherwise never be stored.
    const QByteArray s = trimBlanks(text) + ' ';
    // 0-based positions; valueStart -1 stands for "no value running".
    qsizetype nameStart = 0, valueStart = -1;
    bool inQuote = false;
    QByteArray name;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            inQuote = !inQuote;
        } else if (inQuote) {
            continue;
        } else if (c == '=') {
            name = trimBlanks(s.mid(nameStart, i - nameStart));
            valueStart = i + 1;
        } else if (static_cast<uint8_t>(c) <= 32 && valueStart >= 0) {
            QByteArray value = trimBlanks(s.mid(valueStart, i - valueStart));
            // The size test leaves a lone quote mark alone; it is both first and last character,
            // and there is no pair to take off.
            if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.mid(1, value.size() - 2);
            // A value with nothing before its "=" is dropped.
            if (!name.isEmpty()) {
                if (!Attributes) Attributes = std::make_unique<TXmlAttributes>();
                Attributes->set(name, value);
            }
            valueStart = -1;
            nameStart = i + 1;
        }
    }
}

TXmlElement* TXmlElement::nextElement(bool includeText) const {
    if (!Owner) return nullptr;
    for (int i = m_index + 1; i < Owner->count(); ++i) {
        TXmlElement* e = Owner->at(i);
        if (includeText || e->Kind != tText) return e;
    }
    return nullptr;
}

// Only text that follows the start tag directly counts: "<p>Hi <b>" gives "Hi " for the p, while
// "<p><b>Hi" gives null for it.
TXmlElement* TXmlElement::textInside() const {
    if (Kind != tStartTag) return nullptr;
    TXmlElement* next = nextElement(true);
    return next && next->Kind == tText ? next : nullptr;
}

QByteArray TXmlElement::getAttribute(QByteArrayView name, bool decode) const {
    if (!Attributes) return QByteArray();
    const QByteArray v = Attributes->value(name);
    return decode ? decodeEntities(v) : v;
}

TErrorList* TXmlElement::errorList() const { return Owner ? Owner->errorList() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The list

TXmlList::TXmlList() : m_errors(std::make_unique<TErrorList>()) {}

TXmlList::~TXmlList() = default;

// Destroys the elements, so pointers handed out earlier are no longer valid. Source and the
// collected errors stay.
void TXmlList::clear() { m_items.clear(); }

// Leaves an empty slot, so the positions of the other elements still hold. Freed positions must be
// among those then given to removeAt(), which writes into each slot it keeps; matchEndTags() and
// findStructureProblem() likewise expect no empty slots.
void TXmlList::freeAt(int position) {
    if (position >= 0 && position < count()) m_items[static_cast<size_t>(position)].reset();
}

// Closes the gaps in one pass. The positions must be ascending and without repeats: from five
// elements {1, 3} keeps 0, 2 and 4 as 0, 1 and 2, but with {3, 1} the 1 is never met and stays.
// Partner links of the remaining elements are not touched.
void TXmlList::removeAt(const std::vector<int>& positions) {
    if (positions.empty()) return;
    size_t next = 0; // in positions
    size_t kept = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (next < positions.size() && static_cast<size_t>(positions[next]) == i) {
            ++next;
            continue;
        }
        if (kept != i) m_items[kept] = std::move(m_items[i]);
        // nextElement() starts from m_index, so it has to follow the move.
        m_items[kept]->m_index = static_cast<int>(kept);
        ++kept;
    }
    m_items.resize(kept);
    m_items.shrink_to_fit();
}

// The list takes ownership. The pointer returned stays valid while the list grows, as only the
// owning pointers move in memory, not the elements.
TXmlElement* TXmlList::append(std::unique_ptr<TXmlElement> e) {
    e->m_index = count();
    m_items.push_back(std::move(e));
    return m_items.back().get();
}

// Without clear the new elements are added behind the old ones and paired together with them, but
// Source is replaced, so the positions of the older elements refer to the earlier text.
void TXmlList::parse(const QByteArray& text, bool clear) {
    if (clear) this->clear();
    tokenize(text);
}

// Both positions are 1-based and included: 4 to 6 takes three bytes from offset 3.
TXmlElement* TXmlList::addText(int32_t first, int32_t last, int32_t line) {
    auto e = std::make_unique<TXmlElement>(this);
    e->Kind = tText;
    e->StartPos = first;
    e->EndPos = last;
    e->Line = line;
    e->Text = Source.mid(first - 1, last - first + 1);
    return append(std::move(e));
}

TXmlElement* TXmlList::addTag(int32_t lt, int32_t gt, int32_t line) {
    auto e = std::make_unique<TXmlElement>(this);
    // Holds only until parseTag() below, which sets another kind on every path.
    e->Kind = tTag;
    e->StartPos = lt;
    e->EndPos = gt;
    e->Line = line;
    TXmlElement* added = append(std::move(e));
    // Since lt is 1-based, as an offset it already points behind the "<". For "<b>" at 1 to 3 this
    // is one byte from offset 1; for "<>" it is empty and becomes a bad tag.
    added->parseTag(QByteArrayView(Source).sliced(lt, gt - lt - 1));
    return added;
}

void TXmlList::tokenize(const QByteArray& text) {
    // Checked first, because positions are kept as 32-bit numbers. A text over the limit leaves an
    // error in the list and Source as it was.
    if (text.size() > kMaxText) {
        m_errors->addError(rInvalidLength, QStringLiteral("Page too large: %1 bytes").arg(text.size()));
        return;
    }
    Source = text;
    m_stopped = false;
    // Only one of the two characters is counted, so "\r\n" adds one line and not two.
    LineBreak = text.contains('\r') ? '\r' : '\n';
    const int32_t n = static_cast<int32_t>(text.size());
    constexpr int kTokensPerLook = 1024;
    int untilLook = kTokensPerLook;
    const char* s = text.constData();
    int32_t line = 1, textStart = 0, tagStart = 0;
    bool inQuote = false, inScript = false;
    // i is 1-based as the positions of the elements; s[i - 1] is the character.
    for (int32_t i = 1; i <= n; ++i) {
        const uint8_t c = static_cast<uint8_t>(s[i - 1]);
        if (c < 10) {
            if (textStart == 0) textStart = i;
        } else if (c == 10 || c == 13) {
            // Line breaks do not begin a text: "<p>\n<b>" yields no text element, whereas "<p>
            // <b>" yields one with a blank.
            if (c == static_cast<uint8_t>(LineBreak)) ++line;
        } else if (c == '"') {
            if (tagStart == 0) {
                if (textStart == 0) textStart = i;
            } else {
                // Keeps a ">" inside a double-quoted value from ending the tag.
                inQuote = !inQuote;
            }
        } else if (c == '<') {
            if (inScript) {
                // Inside a script only "</script", in any case, is markup; another "<", as in
                // "a<b", stays part of the script's text. As i is 1-based, s + i is the character
                // after the "<".
                if (i + 7 > n || lowerAscii(QByteArray(s + i, 7)) != "/script") continue;
            } else if (i + 3 <= n && s[i] == '!' && s[i + 1] == '-' && s[i + 2] == '-') {
                if (textStart > 0 && textStart != i) addText(textStart, i - 1, line);
                textStart = 0;
                const qsizetype j = text.indexOf("-->", i + 3); // 0-based search from position i + 4
                // A comment that is never closed swallows the rest of the page; what came before
                // it is still paired.
                if (j < 0) {
                    matchEndTags();
                    return;
                }
                i = static_cast<int32_t>(j) + 3; // the loop goes on at position j + 3 (1-based)
                continue;
            }
            // A second "<" before any ">" begins the tag anew. "1 <2 <b>" gives the texts "1 " and
            // "2 " and the tag b; the stray "<" is in neither text.
            tagStart = i;
            if (textStart > 0) addText(textStart, i - 1, line);
            textStart = 0;
        } else if (c == '>') {
            if (tagStart == 0 || inQuote) continue;
            if (--untilLook == 0) {
                untilLook = kTokensPerLook;
                // Asked once per 1024 tags. On a stop the elements found so far remain, but the
                // current tag is not added and nothing is paired.
                if (Progress && !Progress(double(i) / double(n))) {
                    m_stopped = true;
                    return;
                }
            }
            const TXmlElement* tag = addTag(tagStart, i, line);
            if (tag->LowerName == "script") {
                // An empty "<script/>" does not switch to script mode, since no end tag would
                // follow to leave it.
                if (tag->Kind == tStartTag) inScript = true;
                else if (tag->Kind == tEndTag) inScript = false;
            }
            tagStart = 0;
            // Characters inside a tag set textStart as well; without this reset the tag's content
            // would come out again as text.
            textStart = 0;
        } else {
            if (textStart == 0) textStart = i;
        }
    }
    // The text after the last tag, or the content of a tag still open at the end.
    if (textStart > 0) addText(textStart, n, line);
    matchEndTags();
}

// Links each end tag with the nearest open start tag of its name and returns the first end tag
// left over, or null. Names are handled apart from each other, so the overlapping "<b><i></b></i>"
// pairs completely. Elements that already have a partner are passed over.
TXmlElement* TXmlList::matchEndTags() {
    // The nearest unpaired start tag of the same name before an end tag is the top of that
    // name's stack when the list is walked in order: linear instead of a backward search each.
    auto pass = [this](bool lowered) {
        QHash<QByteArray, std::vector<TXmlElement*>> open;
        bool unpaired = false;
        for (int i = 0; i < count(); ++i) {
            TXmlElement* e = m_items[static_cast<size_t>(i)].get();
            const QByteArray& key = lowered ? e->LowerName : e->Name;
            if ((e->Kind == tTag || e->Kind == tStartTag) && !e->EndPartner) {
                open[key].push_back(e);
            } else if (e->Kind == tEndTag && !e->StartPartner && i >= 1) {
                auto it = open.find(key);
                if (it == open.end() || it->empty()) {
                    unpaired = true;
                    continue;
                }
                TXmlElement* start = it->back();
                // Taking the innermost means that in "<div><div></div>" the second div gets the
                // end tag and the first stays without a partner.
                it->pop_back();
                start->Kind = tStartTag;
                start->EndPartner = e;
                e->StartPartner = start;
            } else if (e->Kind == tEndTag && !e->StartPartner) {
                unpaired = true;
            }
        }
        return unpaired;
    };
    // Exact spelling goes first: in "<B><b></B></b>" it pairs B with B and b with b, while
    // ignoring case at once would give "</B>" to the small b. The second pass deals only with what
    // is left.
    if (pass(false)) pass(true);
    for (const auto& e : m_items)
        if (e->Kind == tEndTag && !e->StartPartner) return e.get();
    return nullptr;
}

// Returns the position of the next element that is out of order, or -1; calling again with that
// position plus 1 goes on from there. It relies on the links set by matchEndTags(). A plain "<br>"
// is reported too, being a start tag without an end.
int TXmlList::findStructureProblem(int fromIndex) const {
    for (int i = qMax(fromIndex, 0); i < count(); ++i) {
        const TXmlElement* e = m_items[static_cast<size_t>(i)].get();
        if (e->Kind < 2 || e->Kind == tTag || (e->Kind == tStartTag && !e->EndPartner)) return i;
    }
    return -1;
}

} // namespace clavora
