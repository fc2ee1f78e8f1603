#pragma once
// The field definitions: which values of a record class lists, prints, document variables and
// imports may show, read from the system file "System\Fields.csv", and the resolver that turns
// a field or a dotted field expression ("key.door.house.name") into the text of a record.
//
// The table is TAB-separated; its first line is the header "Class, ClassName, RefClass, Field,
// DB Field, Check, DocVar, Status, ID" (further columns may follow), every further line one
// definition with the object word and the attribute as 10th and 11th column. An empty object
// column keeps the object word of the line before; "-" clears it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TStringList;

struct TField {
    uint16_t id = 0;
    uint8_t cls = 0;
    uint8_t refClass = 0; // link class of the computed value "LonelyRef"
    bool obsolete = false;
    bool readOnly = false;
    bool writeOnly = false;
    bool isVirtual = false;
    QString name;        // caption, German source text
    QString displayName; // the same text, translated when shown
    QByteArray dbField;  // field key of the record, or a computed field in parentheses
    QByteArray check;
    QByteArray docVar;
    QByteArray objectWord; // lower case
    QByteArray attribute;  // lower case; only with an object word
    QByteArray path;       // objectWord + "." + attribute, or ''

    // The text of the definition's value for the record ('' for record 0).
    QString valueOf(int64_t record) const;
};

// The records a document or list line is about, indexed by record class (0: not given).
struct TContextItems {
    std::array<int64_t, 256> ids{};
    int64_t of(int cls) const { return cls >= 0 && cls < 256 ? ids[static_cast<size_t>(cls)] : 0; }
    void set(int cls, int64_t id) {
        if (cls >= 0 && cls < 256) ids[static_cast<size_t>(cls)] = id;
    }
};

// How reading the table ended. The table holds at most kMaxFieldLines lines and
// kMaxFieldsBytes bytes (tooLarge beyond); a CR, an LF or a CR LF ends a line.
enum class TFieldsParse { ok, tooFewLines, wrongHeader, tooLarge };
constexpr qsizetype kMaxFieldLines = 10000;
constexpr qsizetype kMaxFieldsBytes = 2 * 1024 * 1024;

class TFields {
public:
    TFields() = default;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    // Entry 0 is a placeholder (obsolete, read-only, virtual, every text empty); searches and
    // listings start at entry 1.
    int32_t count() const { return static_cast<int32_t>(m_entries.size()); }
    const TField* item(int32_t i) const {
        return i >= 0 && i < count() ? m_entries[static_cast<size_t>(i)].get() : nullptr;
    }
    // The position of a definition of this list (-1 for none); columns remember it.
    int32_t indexOf(const TField* field) const;

    // Reads the table's text (UTF-8) into an empty list; on any failure the list stays empty.
    TFieldsParse parse(const QByteArray& utf8Text);
    // Loads the table once from the program's system files: true while the list holds two
    // entries or more. A failure is shown (or only logged when quiet); a later call tries again.
    bool loadFieldsCsv(bool quiet);
    void clear() { m_entries.clear(); }

    TField& addNew();

    const TField* findById(uint16_t id) const;
    const TField* findByPath(const QByteArray& path) const;
    const TField* findByClassAndAttribute(int cls, const QByteArray& attribute) const;
    const TField* findByClassAndDbField(int cls, const QByteArray& dbField) const;

    // Appends the translated display names of the class's definitions (0: all classes), the
    // definition's index as the line's object; flagged definitions only when their flag is set.
    int32_t listFieldNames(int cls, bool withObsolete, bool withWriteOnly, bool withVirtual, bool withReadOnly,
                           TStringList& strings) const;

private:
    std::vector<std::unique_ptr<TField>> m_entries;
};

// The one list of the run (empty until loadFieldsCsv), and its reset for tests.
TFields& fieldDefinitions();
void resetFieldDefinitions();

// The table as the program carries it (section "MiscSysFiles", else the program folder), UTF-8.
QByteArray readFieldsCsvText();
// Bytes decoded by their byte-order mark; without one, UTF-8 when valid, else Windows-1252.
QByteArray fieldsTextToUtf8(const QByteArray& bytes);

// The value of a stored or computed database field of the record; '' for record 0 or no field.
QString fieldValueOfItem(int64_t record, const QByteArray& dbField, int linkClass);
// The record class a path's first word names; 0 for none.
int classOfWord(const QString& word);
// The text a dotted path reaches from the record ("door" alone: the door's display name).
QString resolveFieldPath(int64_t record, const QString& path, const TContextItems* context);
// The text of a field expression ("person.name", "item.name", ".name") for the record.
QString resolveFieldExpression(const QString& expression, int64_t record, const TContextItems* context);
// The definition's caption: the database's class word for a name field, else the translation.
QString fieldCaption(const TField* field, bool plural);

} // namespace clavora
