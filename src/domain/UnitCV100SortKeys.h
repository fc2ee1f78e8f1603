#pragma once
// Sort keys of the record lists. Lists sort by a key built for each entry, not by the shown
// text. Per record class a user chooses whether numbers inside names sort by value (the flag),
// and the mode: 1 doors and cylinders by their position field, 2 by locking number first.
//
// The user's choice is the ini entry "ViewSort": entries each followed by a TAB, the class in
// hexadecimal, "=", "1" or "0" for the flag, then the mode digit ("3=10\t6=01\t"); classes
// with neither are not written.
#include <QByteArray>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace clavora {

// Sorts below every printable character: a shorter text sorts before its extensions.
inline constexpr char16_t kSortKeySeparator[] = u" \u0001";
// Sorts after letters and digits.
inline constexpr QChar kSortKeyLast = QChar(0x00FF);

// The order in which lists compare their sort keys: without regard to case and as the user's
// language orders letters (Ä beside A, ß as ss), with the two marks of the keys kept: the
// separator's code 1 sorts below every other character and kSortKeyLast above every other.
// A machine set to no language (the C locale) sorts as English does, never by code point.
class TSortKeyCollator {
public:
    // numeric: runs of digits compare by their value.
    explicit TSortKeyCollator(bool numeric = false);
    [[nodiscard]] int compare(QStringView a, QStringView b) const;
    // Compared among each other as compare() compares the keys; made once per key for a sort
    // of many.
    [[nodiscard]] QCollatorSortKey sortKey(QStringView key) const;

private:
    QCollator m_collator;
};

// The locale of the lists' order: the program's default locale, English when that is C.
QLocale sortKeyLocale();

using TViewSortFlags = std::array<bool, 256>;
using TViewSortModes = std::array<uint8_t, 256>;
// Per class: digit runs padded to 7 digits in its sort keys.
TViewSortFlags& gViewSortFlags();
// Per class: 0 normal, 1 position order (doors and cylinders), 2 locking-number prefix; other
// digits are kept but change nothing here.
TViewSortModes& gViewSortModes();

// Clears both tables and fills them from the logged-in user's "ViewSort" (nobody logged in:
// they stay clear).
void loadViewSort();
// The same from the record's "ViewSort"; 0 reads the settings record, where a login without
// users keeps its choices.
void loadViewSort(int64_t userID);
// The "ViewSort" value of the tables.
QByteArray viewSortSettingText();

// The text padded when the class's flag is set, else unchanged.
QString classSortKey(int cls, const QString& text);
void applyClassSortKey(int cls, QString& text);

// What a sort-key builder is asked: the ID, and optionally the class, the text and the parent;
// left 0 or empty they are looked up (class from the record, text from the long-text cache,
// with withParent the parent as the first "l10" link and its text from the cache) and stored
// back here.
struct TSortKeyRequest {
    int64_t id = 0;
    int cls = 0;
    QString text = {};
    bool withParent = false;
    int64_t parentID = 0;
    QString parentText = {};
};
struct TSortKeys {
    QString key;
    QString parentKey; // empty unless there is a parent ID or a parent text
};
using TListSortKeyBuilder = TSortKeys (*)(TSortKeyRequest& request);

// Optional locking-number prefix, keys of type 0, 1, 8 or 9 after the others, then the text and
// the ID in hexadecimal.
TSortKeys defaultSortKey(TSortKeyRequest& request);
// Doors and cylinders by their positions ("pos"), then texts, then the ID.
TSortKeys positionSortKey(TSortKeyRequest& request);

// The builder in force.
TListSortKeyBuilder& gListSortKeyBuilder();
// Position order for doors (class 3) or cylinders (class 6) in mode 1, else the default.
void selectListSortKeyBuilder(int cls);

} // namespace clavora
