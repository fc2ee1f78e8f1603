/*
 * Turns style sheet text into a tree of sheets, rules, selector chains and declarations that other
 * code can look up by property id. parseCssText finds the braces and hands each pair of texts to
 * addRule, which keeps the rule only if its selector text yields a selector. Selectors are cut at
 * commas, then blanks, then at colon and dot; declaration blocks are cut at semicolons, then at
 * the first colon. Rules and sheets hold no error list of their own but reach it through their
 * owners, so an owner must outlive what it holds.
 */
#include "output/CssFilesUnit.h"

#include "foundation/BasicsUnit.h"

namespace clavora {

namespace {

// With no separator left, head takes everything and rest ends empty. Each call thus shortens a
// non-empty rest, which is what ends the callers' "while rest is not empty" loops. head and rest
// must be two different variables.
void splitAt(QByteArray& head, QByteArray& rest, char c) {
    head = rest;
    rest.clear();
    const qsizetype p = head.indexOf(c);
    if (p < 0) return;
    rest = head.mid(p + 1);
    head.truncate(p);
}

QByteArray textOf(TStandardResult code, const char* place) {
    return ResultText(code).toUtf8() + " in " + place;
}

void reportMissingTracker(const char* place) {
    addError(nullptr, rErrorTrackerMissing, QString::fromUtf8(textOf(rErrorTrackerMissing, place)));
}

} // namespace

void splitAtSemicolon(QByteArray& head, QByteArray& rest) { splitAt(head, rest, ';'); }
void splitAtComma(QByteArray& head, QByteArray& rest) { splitAt(head, rest, ','); }
void splitAtSpace(QByteArray& head, QByteArray& rest) { splitAt(head, rest, ' '); }
void splitAtDot(QByteArray& head, QByteArray& rest) { splitAt(head, rest, '.'); }
void splitAtColon(QByteArray& head, QByteArray& rest) { splitAt(head, rest, ':'); }

// ---------------------------------------------------------------------------------------------
// Property ids

void addSideSuffix(const QByteArray& name, int32_t& id) {
    const qsizetype p = name.indexOf('-');
    if (p < 0 || name.size() <= p + 1) return;
    // The side must be the whole remainder after the first "-": "margin-top" gives "top" and turns
    // 11 into 12. Without a side the id stays as it came in.
    const QByteArray side = name.mid(p + 1, 8);
    if (side == "top") id += 1;
    else if (side == "right") id += 2;
    else if (side == "bottom") id += 3;
    else if (side == "left") id += 4;
}

int32_t cssPropertyId(const QByteArray& name) {
    const QByteArray n = lowerAscii(trimBlanks(name));
    if (n.size() < 2 || n.size() > 255) return 0;
    // Exact names are looked up before the prefixes below, otherwise "border-style" (9) would be
    // caught by "border-" and become 16.
    static const struct {
        const char* name;
        int32_t id;
    } exact[] = {{"text-align", 1},        {"vertical-align", 2}, {"box-sizing", 3},   {"width", 4},
                 {"max-width", 5},         {"min-width", 6},      {"height", 7},       {"border", 8},
                 {"border-style", 9},      {"border-color", 10},  {"border-width", 16}, {"display", 26},
                 {"font", 27},             {"font-family", 28},   {"font-size", 29},   {"font-weight", 30},
                 {"font-style", 31},       {"line-height", 32},   {"color", 33},       {"background-color", 34},
                 {"background", 35},       {"white-space", 36}};
    for (const auto& e : exact)
        if (n == e.name) return e.id;
    // Each group takes its base id plus four sides: margin 11 to 15, border 16 to 20, padding 21
    // to 25. "padding-left" gives 21 + 4 = 25. A new id must stay out of these ranges.
    int32_t id = 0;
    if (n.startsWith("margin")) id = 11;
    else if (n.startsWith("padding")) id = 21;
    else if (n.startsWith("border-")) id = 16;
    else return 0;
    addSideSuffix(n, id);
    return id;
}

// ---------------------------------------------------------------------------------------------
// Declarations

TNamedValue::TNamedValue(int32_t id, const QByteArray& name, const QByteArray& value)
    : Id(id), Name(trimBlanks(name)) {
    setValue(value);
}

void TNamedValue::setValue(const QByteArray& text) {
    ValueText = trimBlanks(text);
    // The old words go first, since a new value of one word or none would otherwise keep the list
    // of the previous value.
    Words.reset();
    QList<QByteArray> words;
    for (const QByteArray& w : ValueText.split(' ')) {
        const QByteArray t = trimBlanks(w);
        if (!t.isEmpty()) words << t;
    }
    if (words.size() >= 2) Words = std::make_unique<QList<QByteArray>>(std::move(words));
}

std::unique_ptr<TNamedValue> TNamedValue::clone() const {
    // Built with an empty value and then filled, so that the text is not split into words a second
    // time.
    auto c = std::make_unique<TNamedValue>(Id, Name, QByteArray());
    c->ValueText = ValueText;
    if (Words) c->Words = std::make_unique<QList<QByteArray>>(*Words);
    return c;
}

int TNamedValue::valueCount() const {
    if (Words) return static_cast<int>(Words->size());
    return ValueText.isEmpty() ? 0 : 1;
}

QByteArray TNamedValue::getValuePart(int index) const {
    if (Words) return index >= 0 && index < Words->size() ? Words->at(index) : QByteArray();
    return index == 0 ? ValueText : QByteArray();
}

bool TNamedValue::getSizePart(int index, float& value, TCssUnit& unit) const {
    return parseCssLength(getValuePart(index), value, unit);
}

bool TNamedValue::getPixels(int index, const TLengthContext* context, float& pixels) const {
    // The conversion runs only when the word parsed as a length; otherwise pixels is left
    // untouched.
    float value = 0;
    TCssUnit unit = cuInvalid;
    return getSizePart(index, value, unit) && cssToPixels(value, unit, context, pixels);
}

// Items live on the heap, so the returned pointer stays valid when the vector grows. The value
// must not be null.
TNamedValue* TNamedValues::append(std::unique_ptr<TNamedValue> value) {
    value->Owner = this;
    m_items.push_back(std::move(value));
    return m_items.back().get();
}

TNamedValue* TNamedValues::addDeclaration(const QByteArray& text, bool replace) {
    QByteArray t = trimBlanks(text);
    while (!t.isEmpty() && (static_cast<uint8_t>(t.back()) < 32 || t.back() == ';')) t.chop(1);
    QByteArray name, value = t;
    // Only the first colon separates, so further colons stay in the value. Without a colon the
    // whole text is the name and the value is empty.
    splitAtColon(name, value);
    name = trimBlanks(name);
    if (name.isEmpty()) return nullptr;
    const int32_t id = cssPropertyId(name);
    if (id == 0) {
        addError(m_errors, rUnknownStyle, QStringLiteral("Unknown style: ") + QString::fromUtf8(name));
        return nullptr;
    }
    if (replace) {
        // The existing declaration keeps its place in the order and its name; only the value
        // changes.
        if (TNamedValue* existing = findById(id)) {
            existing->setValue(value);
            return existing;
        }
    }
    return append(std::make_unique<TNamedValue>(id, name, value));
}

void TNamedValues::addNamedValues(const QByteArray& text, bool replace) {
    if (!m_errors) reportMissingTracker("TNamedValues.addNamedValues()");
    QByteArray piece, rest = text;
    while (!rest.isEmpty()) {
        splitAtSemicolon(piece, rest);
        addDeclaration(piece, replace);
    }
}

TNamedValue* TNamedValues::findById(int32_t id) const {
    for (const auto& v : m_items)
        if (v->Id == id) return v.get();
    return nullptr;
}

void TNamedValues::appendCopiesTo(const TNamedValues& source, TNamedValues& destination) {
    // Source and destination must be different lists, because appending to the list being walked
    // would invalidate the loop. Equal ids are not merged, and findById then returns the earlier
    // one.
    for (const auto& v : source.m_items) destination.append(v->clone());
}

// ---------------------------------------------------------------------------------------------
// Selectors

bool TOneElemSelector::parse(const QByteArray& word) {
    IdPart.clear();
    TagPart.clear();
    ClassPart.clear();
    PseudoPart.clear();
    QByteArray rest = word, head;
    splitAtColon(head, rest);
    PseudoPart = rest;
    rest = head;
    splitAtDot(head, rest);
    ClassPart = rest;
    if (head.size() > 1 && head[0] == '#') IdPart = head.mid(1);
    else TagPart = head;
    return !IdPart.isEmpty() || !TagPart.isEmpty() || !ClassPart.isEmpty() || !PseudoPart.isEmpty();
}

bool TErbfolgeSelectors::parse(const QByteArray& text, bool clear) {
    if (clear) Items.clear();
    QByteArray word, rest = text;
    while (!rest.isEmpty()) {
        splitAtSpace(word, rest);
        word = trimBlanks(word);
        // Several blanks in a row produce empty words, which must not become links of the chain.
        if (word.isEmpty()) continue;
        auto s = std::make_unique<TOneElemSelector>();
        s->parse(word);
        Items.push_back(std::move(s));
    }
    return !Items.empty();
}

bool TMultipleSelectors::parse(const QByteArray& text, bool clear) {
    if (clear) Items.clear();
    QByteArray part, rest = trimBlanks(text);
    while (!rest.isEmpty()) {
        splitAtComma(part, rest);
        part = trimBlanks(part);
        if (part.isEmpty()) continue;
        auto chain = std::make_unique<TErbfolgeSelectors>();
        if (chain->parse(part, true)) Items.push_back(std::move(chain));
    }
    return !Items.empty();
}

// ---------------------------------------------------------------------------------------------
// Rules and sheets

TErrorList* TStyleRule::errorList() const { return Owner ? Owner->errorList() : nullptr; }

bool TStyleRule::define(const QByteArray& selectorText, const QByteArray& declarationText) {
    // Kept in a variable so that the declarations are read even when the selectors fail; unknown
    // properties in such a block are still reported.
    const bool ok = defineSelectors(selectorText);
    defineDeclaration(declarationText);
    return ok;
}

bool TStyleRule::defineSelectors(const QByteArray& text) {
    Selectors = std::make_unique<TMultipleSelectors>();
    if (Selectors->parse(text, true)) return true;
    Selectors.reset();
    return false;
}

bool TStyleRule::defineDeclaration(const QByteArray& text) {
    TErrorList* errors = errorList();
    if (!errors) reportMissingTracker("TStyleRule.defineDeclaration()");
    Declarations = std::make_unique<TNamedValues>(errors);
    QByteArray piece, rest = text;
    while (!rest.isEmpty()) {
        splitAtSemicolon(piece, rest);
        piece = trimBlanks(piece);
        // Replace mode leaves one entry per property id: "color: red; color: blue" keeps a single
        // color with the value blue.
        if (!piece.isEmpty()) Declarations->addDeclaration(piece, true);
    }
    if (Declarations->isEmpty()) Declarations.reset();
    return true;
}

TErrorList* TStyleFile::errorList() const { return Owner ? Owner->errorList() : nullptr; }

TStyleRule* TStyleFile::addRule(const QByteArray& selectorText, const QByteArray& declarationText) {
    auto rule = std::make_unique<TStyleRule>(this);
    // A rule without selectors is destroyed here and the sheet stays unchanged.
    if (!rule->define(selectorText, declarationText)) return nullptr;
    Rules.push_back(std::move(rule));
    return Rules.back().get();
}

// Adds to the rules already present. For "p{color:red}" the brace at 1 gives the selector "p", and
// the one at 11 gives the 9 characters from position 2, "color:red"; the next selector starts at
// 12. A block still open at the end of the text adds no rule.
void TStyleFile::parseCssText(const QByteArray& text) {
    TErrorList* errors = errorList();
    if (!errors) reportMissingTracker("TStyleFile.parseCssText()");
    if (text.size() > kMaxCssText) {
        addError(errors, rInvalidLength,
                 QStringLiteral("Style sheet too large: %1 bytes in TStyleFile.parseCssText()").arg(text.size()));
        return;
    }
    // Positions are 0-based here; braceStart -1 stands for "no brace open".
    qsizetype selStart = 0, braceStart = -1;
    bool inQuote = false;
    QByteArray selectorText;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Braces between double quotes are plain text and neither open nor close a block.
        if (c == '"') {
            inQuote = !inQuote;
        } else if (inQuote) {
            continue;
        } else if (c == '{') {
            braceStart = i;
            selectorText = text.mid(selStart, i - selStart);
        } else if (c == '}') {
            const qsizetype from = braceStart + 1;
            addRule(selectorText, text.mid(from, i - from));
            braceStart = -1;
            // Without this, a second closing brace in a row would add another rule under the
            // previous selector.
            selectorText.clear();
            selStart = i + 1;
        }
    }
}

TStyleFile* TStyleFiles::addNew() {
    m_files.push_back(std::make_unique<TStyleFile>(this));
    return m_files.back().get();
}

} // namespace clavora
