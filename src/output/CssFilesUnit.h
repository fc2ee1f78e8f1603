#pragma once
// Style sheets: rules of selector groups and declaration lists, read from the CSS subset the
// layout engine understands (no comments, no at-rules, 35 known properties). Errors go to the
// engine's error list, never to the user; only a missing error list shows its message.
#include "foundation/ErrorUnit.h"
#include "output/CssTypesUnit.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TNamedValues;

// One declaration: property id, name as written, value text and its blank-separated words.
class TNamedValue {
public:
    TNamedValue(int32_t id, const QByteArray& name, const QByteArray& value);

    // Trimmed value; the word list is kept only for two or more words.
    void setValue(const QByteArray& text);
    // A copy without owner.
    std::unique_ptr<TNamedValue> clone() const;
    // Number of words: 0 for an empty value, 1 for a single word.
    int valueCount() const;
    // Word index (0-based); the whole value for index 0 when there are no words.
    QByteArray getValuePart(int index) const;
    bool getSizePart(int index, float& value, TCssUnit& unit) const;
    bool getPixels(int index, const TLengthContext* context, float& pixels) const;

    TNamedValues* Owner = nullptr;
    int32_t Id = 0;
    QByteArray Name;
    QByteArray ValueText;
    std::unique_ptr<QList<QByteArray>> Words;
};

// Declarations in order: a rule's block, an element's cascaded style or its style attribute.
class TNamedValues {
public:
    explicit TNamedValues(TErrorList* errors) : m_errors(errors) {}

    // One "name: value" text; an unknown property is reported (code 75) and not stored. In
    // replace mode the first declaration with the same id takes the new value.
    TNamedValue* addDeclaration(const QByteArray& text, bool replace);
    // Declarations separated by semicolons.
    void addNamedValues(const QByteArray& text, bool replace);
    TNamedValue* findById(int32_t id) const;
    static void appendCopiesTo(const TNamedValues& source, TNamedValues& destination);

    int count() const { return static_cast<int>(m_items.size()); }
    TNamedValue* at(int i) const { return m_items[static_cast<size_t>(i)].get(); }
    bool isEmpty() const { return m_items.empty(); }
    TErrorList* errorList() const { return m_errors; }
    // Takes an item (it gets this list as owner).
    TNamedValue* append(std::unique_ptr<TNamedValue> value);

private:
    TErrorList* m_errors = nullptr;
    std::vector<std::unique_ptr<TNamedValue>> m_items;
};

// One simple selector: tag, class, id and pseudo-class parts, as written.
class TOneElemSelector {
public:
    bool parse(const QByteArray& word);

    QByteArray IdPart;
    QByteArray TagPart;
    QByteArray ClassPart;
    QByteArray PseudoPart;
};

// A descendant chain, ancestor first.
class TErbfolgeSelectors {
public:
    bool parse(const QByteArray& text, bool clear);
    std::vector<std::unique_ptr<TOneElemSelector>> Items;
};

// The comma-separated alternatives of a rule.
class TMultipleSelectors {
public:
    bool parse(const QByteArray& text, bool clear);
    std::vector<std::unique_ptr<TErbfolgeSelectors>> Items;
};

class TStyleFile;

class TStyleRule {
public:
    explicit TStyleRule(TStyleFile* owner) : Owner(owner) {}

    // Both parts are always defined; the result is that of the selectors.
    bool define(const QByteArray& selectorText, const QByteArray& declarationText);
    bool defineSelectors(const QByteArray& text);
    bool defineDeclaration(const QByteArray& text);
    TErrorList* errorList() const;

    TStyleFile* Owner = nullptr;
    std::unique_ptr<TMultipleSelectors> Selectors;
    std::unique_ptr<TNamedValues> Declarations; // none when the block held no valid declaration
};

class TStyleFiles;

// The rules of one sheet in text order.
class TStyleFile {
public:
    // Larger sheet texts are refused (reported to the error list): templates are small.
    static constexpr qsizetype kMaxCssText = 4 * 1024 * 1024;

    explicit TStyleFile(TStyleFiles* owner) : Owner(owner) {}

    void parseCssText(const QByteArray& text);
    TStyleRule* addRule(const QByteArray& selectorText, const QByteArray& declarationText);
    TErrorList* errorList() const;

    int count() const { return static_cast<int>(Rules.size()); }
    TStyleRule* at(int i) const { return Rules[static_cast<size_t>(i)].get(); }

    TStyleFiles* Owner = nullptr;
    std::vector<std::unique_ptr<TStyleRule>> Rules;
};

// The sheets of a document in load order.
class TStyleFiles {
public:
    explicit TStyleFiles(TErrorList* errors) : m_errors(errors) {}

    TStyleFile* addNew();
    int count() const { return static_cast<int>(m_files.size()); }
    TStyleFile* at(int i) const { return m_files[static_cast<size_t>(i)].get(); }
    TErrorList* errorList() const { return m_errors; }

private:
    TErrorList* m_errors = nullptr;
    std::vector<std::unique_ptr<TStyleFile>> m_files;
};

// Property id of a name (0 for names outside the known set).
int32_t cssPropertyId(const QByteArray& name);
// Adds 1..4 for a side suffix "top", "right", "bottom", "left" after the first "-".
void addSideSuffix(const QByteArray& name, int32_t& id);

// head := rest, rest := ''; when head holds the character: rest := what follows its first
// occurrence, head := what precedes it.
void splitAtSemicolon(QByteArray& head, QByteArray& rest);
void splitAtComma(QByteArray& head, QByteArray& rest);
void splitAtSpace(QByteArray& head, QByteArray& rest);
void splitAtDot(QByteArray& head, QByteArray& rest);
void splitAtColon(QByteArray& head, QByteArray& rest);

} // namespace clavora
