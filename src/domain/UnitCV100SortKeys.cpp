/*
 * Builds the strings by which record lists are ordered and keeps the per-class choices that shape
 * them. loadViewSort fills the flag and mode tables from the ini text, and viewSortSettingText
 * turns them back into it. selectListSortKeyBuilder picks a builder from the mode table; loading
 * the tables alone leaves the builder in force unchanged. A builder completes the request in place
 * and ends the key with the record's ID, so that records of equal text still get distinct keys.
 * TSortKeyCollator then compares such keys.
 */
#include "domain/UnitCV100SortKeys.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/BasicsUnit.h"
#include "platform/GlobalResets.h"

#include <QStringView>
#include <algorithm>
#include <initializer_list>

namespace clavora {

namespace {

TViewSortFlags g_flags{};
TViewSortModes g_modes{};
TListSortKeyBuilder g_builder = &defaultSortKey;

void resetSortKeys() {
    g_flags.fill(false);
    g_modes.fill(0);
    g_builder = &defaultSortKey;
}
const platform::GlobalResetRegistrar g_reset("UnitCV100SortKeys", &resetSortKeys);

// Guards the index into the 256-slot tables: a class outside 0..255 counts as one without the flag
// and with mode 0.
bool isClass(int cls) {
    return cls >= 0 && cls <= 255;
}
uint8_t modeOf(int cls) {
    return isClass(cls) ? g_modes[static_cast<size_t>(cls)] : 0;
}

const QString& separator() {
    static const QString text = QString::fromUtf16(kSortKeySeparator);
    return text;
}
QString hexID(int64_t id) {
    return QString::number(id, 16).toUpper();
}
// The parts of a key joined in one allocation.
QString joinedKey(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (const QStringView p : parts) size += p.size();
    QString key;
    key.reserve(size);
    for (const QStringView p : parts) key.append(p);
    return key;
}
QString cachedText(TMiniDB& db, int64_t id) {
    return id > 0 ? QString::fromUtf8(db.getCachedText(id, false)) : QString();
}
// An empty result tells the caller that there is no position. Digit runs are padded whatever the
// class's flag says.
QString paddedPosition(TMiniDB& db, int64_t id) {
    if (id < 1) return {};
    const QString pos = db.getItemFieldW(id, "pos");
    return pos.isEmpty() ? pos : padDigitRunsForSort(pos);
}

// Class, text and parent the caller left open.
void completeRequest(TMiniDB& db, TSortKeyRequest& r) {
    if (r.cls == 0) r.cls = db.getItemClass(r.id);
    if (r.text.isEmpty()) r.text = cachedText(db, r.id);
    if (!r.withParent) return;
    // A parent text given without an ID is taken as it is: no parent is looked up, and the parent
    // key then ends in ID 0.
    if (r.parentID == 0 && r.parentText.isEmpty()) r.parentID = db.getParentItem(r.id);
    if (r.parentID != 0 && r.parentText.isEmpty()) r.parentText = cachedText(db, r.parentID);
}

bool hasParent(const TSortKeyRequest& r) {
    return r.parentID != 0 || !r.parentText.isEmpty();
}

bool hasMarks(QStringView key) {
    return std::any_of(key.begin(), key.end(),
                       [](QChar c) { return c.unicode() == 0x0001 || c == kSortKeyLast; });
}

// The marks of a key as the characters the collation puts below and above every other.
QString withCollatedMarks(QStringView key) {
    // Control characters such as U+0001 carry no weight in the Unicode collation, and U+00FF would
    // sort as a kind of y, so without this swap neither mark would keep its place.
    QString s = key.toString();
    for (QChar& c : s) {
        if (c.unicode() == 0x0001)
            c = QChar(0xFFFE);
        else if (c == kSortKeyLast)
            c = QChar(0xFFFF);
    }
    return s;
}

} // namespace

QLocale sortKeyLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// The locale is read once, here: a collator made before a change of the default locale keeps its
// order.
TSortKeyCollator::TSortKeyCollator(bool numeric) : m_collator(sortKeyLocale()) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(numeric);
}

int TSortKeyCollator::compare(QStringView a, QStringView b) const {
    // Most keys carry neither mark and are compared as they stand, without a copy.
    if (!hasMarks(a) && !hasMarks(b)) return m_collator.compare(a, b);
    // One marked key is enough to send both through the swap; a key without marks comes out of it
    // unchanged.
    return m_collator.compare(withCollatedMarks(a), withCollatedMarks(b));
}

QCollatorSortKey TSortKeyCollator::sortKey(QStringView key) const {
    return m_collator.sortKey(hasMarks(key) ? withCollatedMarks(key) : key.toString());
}

TViewSortFlags& gViewSortFlags() {
    return g_flags;
}
TViewSortModes& gViewSortModes() {
    return g_modes;
}
TListSortKeyBuilder& gListSortKeyBuilder() {
    return g_builder;
}

void loadViewSort() {
    const int64_t user = currentUserID();
    // Nobody logged in: ID 0 would read the settings record's value.
    if (user < 1) {
        g_flags.fill(false);
        g_modes.fill(0);
        return;
    }
    loadViewSort(user);
}

void loadViewSort(int64_t userID) {
    // Cleared first, so that a negative ID or a class missing from the text ends with the flag off
    // and mode 0.
    g_flags.fill(false);
    g_modes.fill(0);
    if (userID < 0) return;
    const QByteArray value = mainDB().getIniValue(userID, "ViewSort");
    for (const QByteArray& entry : value.split('\t')) {
        const qsizetype eq = entry.indexOf('=');
        // This also skips the empty piece after the last TAB.
        if (eq < 0) continue;
        bool ok = false;
        // "1F=12" is read as class 31 with the flag on and mode 2; "6=01" leaves the flag of class
        // 6 off and sets mode 1.
        const int cls = entry.left(eq).trimmed().toInt(&ok, 16);
        if (!ok || cls < 1 || cls > 255) continue;
        const QByteArray choice = entry.mid(eq + 1);
        if (choice.size() >= 1 && choice[0] == '1') g_flags[static_cast<size_t>(cls)] = true;
        if (choice.size() >= 2 && choice[1] > '0' && choice[1] <= '9')
            g_modes[static_cast<size_t>(cls)] = static_cast<uint8_t>(choice[1] - '0');
    }
}

QByteArray viewSortSettingText() {
    QByteArray text;
    for (int cls = 1; cls <= 255; ++cls) {
        const bool flag = g_flags[static_cast<size_t>(cls)];
        const uint8_t mode = g_modes[static_cast<size_t>(cls)];
        if (!flag && mode == 0) continue;
        // The mode has to stay one character, since loadViewSort reads a single digit: a mode of
        // 12 is written as 9.
        text += QByteArray::number(cls, 16).toUpper() + '=' + (flag ? '1' : '0') +
                static_cast<char>('0' + std::min<int>(mode, 9)) + '\t';
    }
    return text;
}

QString classSortKey(int cls, const QString& text) {
    // With the flag set, "Door 12" becomes "Door 0000012" and sorts after "Door 0000002".
    return isClass(cls) && g_flags[static_cast<size_t>(cls)] ? padDigitRunsForSort(text) : text;
}

void applyClassSortKey(int cls, QString& text) {
    if (isClass(cls) && g_flags[static_cast<size_t>(cls)]) text = padDigitRunsForSort(text);
}

TSortKeys defaultSortKey(TSortKeyRequest& r) {
    TMiniDB& db = mainDB();
    completeRequest(db, r);
    QString prefix;
    // The space ends the number before the next part; the cut to 31 characters drops it when the
    // number alone is that long.
    if (modeOf(r.cls) == 2) prefix = (classSortKey(r.cls, db.getItemFieldW(r.id, "k603")) + u' ').left(31);
    // Single-lock and special keys after the group and master keys. A bunch is no key, though
    // the key list (keys and bunches) asks with the class of keys: it sorts by its name.
    if (r.cls == rcKey && db.getItemClass(r.id) != rcKeyBunch) {
        // The mark is put after the locking number, so in mode 2 it separates the key types only
        // among equal numbers.
        const int32_t type = db.getItemFieldInt(r.id, "kt");
        if (type == 0 || type == 1 || type == 8 || type == 9) prefix += kSortKeyLast;
    }
    TSortKeys keys;
    keys.key = joinedKey({prefix, classSortKey(r.cls, r.text), separator(), hexID(r.id)});
    // The parent's key takes the child's prefix and the child's class flag; neither is looked up
    // for the parent.
    if (hasParent(r))
        keys.parentKey = joinedKey({prefix, classSortKey(r.cls, r.parentText), separator(), hexID(r.parentID)});
    return keys;
}

TSortKeys positionSortKey(TSortKeyRequest& r) {
    TMiniDB& db = mainDB();
    completeRequest(db, r);
    int64_t door = 0;
    int64_t cylinder = 0;
    if (r.cls == rcDoor) {
        door = r.id;
        cylinder = db.getFirstLinkedItem(r.id, rcCylinder);
    } else if (r.cls == rcCylinder) {
        cylinder = r.id;
    }
    QString cylinderPos = paddedPosition(db, cylinder);
    const QString cylinderText =
        classSortKey(rcCylinder, r.cls == rcCylinder ? r.text : cachedText(db, cylinder));
    const QString doorPos = paddedPosition(db, door);
    const QString doorText = classSortKey(rcDoor, r.cls == rcDoor ? r.text : cachedText(db, door));
    // A door whose cylinder has no position counts its own twice: 12 gives "00000120000012", the
    // same two-part head that the parent key below gets for position 12.
    if (cylinderPos.isEmpty()) cylinderPos = doorPos;

    const bool isCylinder = r.cls == rcCylinder;
    QString key = isCylinder ? cylinderPos + doorPos : doorPos + cylinderPos;
    // Records without any position go behind all that have one.
    if (key.isEmpty()) key = kSortKeyLast;
    key += isCylinder ? cylinderText + doorText : doorText + cylinderText;
    TSortKeys keys;
    keys.key = key + separator() + hexID(r.id);
    if (hasParent(r)) {
        const QString parentPos = paddedPosition(db, r.parentID);
        const QString head = parentPos.isEmpty() ? QString(kSortKeyLast) : parentPos + parentPos;
        keys.parentKey = head + classSortKey(rcCylinder, r.parentText) + separator() + hexID(r.parentID);
    }
    return keys;
}

// The mode is read at this moment, so call this again after the mode table changes. Mode 1 on
// another class selects the default builder.
void selectListSortKeyBuilder(int cls) {
    const bool byPosition = (cls == rcDoor || cls == rcCylinder) && modeOf(cls) == 1;
    g_builder = byPosition ? &positionSortKey : &defaultSortKey;
}

} // namespace clavora
