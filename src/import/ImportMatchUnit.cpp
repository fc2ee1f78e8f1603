/*
 * Matches the rows of an imported table to existing records and writes their cells into the
 * database. A caller fills one seek record per class, lets seekItem look for it by database ID,
 * external ID and then name, may call createItemFromSeekRec when nothing was found, and passes
 * single cells to applyImportedValue. The name searches run on hash indexes that are built on
 * first use, one per class and filter, where the filter is a building, a key system or 0. Index
 * keys are read from the database as it stands, so a write that changes a key must take the record
 * out before it and put it back after it. setField, deleteField and relinked keep that order.
 */
#include "import/ImportMatchUnit.h"

#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/ParamsUnit.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace clavora {
namespace {

// Every run of blanks as one blank, upper case.
QString upperOneBlank(const QString& text) {
    // Only the plain blank is folded; tabs and other white space stay. A run at the start or end
    // leaves one blank, so " Anna" and "Anna" remain different.
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c == u' ') {
            if (!blank) out += c;
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out.toUpper();
}

// "MILLER, ANNA" → "ANNA MILLER"; unchanged without a comma.
QString reverseAtComma(const QString& text) {
    const qsizetype at = text.indexOf(u',');
    if (at < 0) return text;
    return text.mid(at + 1).trimmed() + u' ' + text.left(at).trimmed();
}

// "ANNA MILLER" → "MILLER ANNA"; unchanged without a blank.
QString swapAtBlank(const QString& text) {
    // The cut is at the first blank, so a name of three words turns by its first word: "ANNA MARIA
    // MILLER" becomes "MARIA MILLER ANNA".
    const qsizetype at = text.indexOf(u' ');
    if (at < 0) return text;
    return text.mid(at + 1).trimmed() + u' ' + text.left(at);
}

// The separator keeps the border between the two parts in the key: without it "AB" with "C" and
// "A" with "BC" would both give "ABC".
QString pairKey(const QString& a, const QString& b) {
    return a + QChar(0x1F) + b;
}

// A write to one of these fields makes setField and deleteField re-index the record. A field that
// TIndex::update or filterOf comes to depend on must be added here, or its old keys stay in the
// index.
bool isIndexKey(QByteArrayView key) {
    return key == "n" || key == "n2" || key == "extID" || key == "ks" || key == "v";
}

} // namespace

void resetSeekItems(TSeekItemsArray& recs, int64_t keySystem, int64_t building) {
    for (size_t i = 0; i < recs.size(); ++i) {
        // The whole record is replaced, so that no name, dbId or foundId of the previous row is
        // carried into the next one. The 256 entries just fit the 8 bits of cls.
        recs[i] = TSeekItemRec{};
        recs[i].cls = static_cast<uint8_t>(i);
        recs[i].keySystem = keySystem;
        recs[i].building = building;
    }
}

// A second name alone is no key. A negative dbId counts as one, although seekItem does not search
// for such a record.
bool seekRecHasKey(const TSeekItemRec& rec) {
    return !rec.name.isEmpty() || !rec.extId.isEmpty() || rec.dbId != 0;
}

QString normalizeSeekText(const QString& text) {
    QString out = text.toUpper();
    out.removeIf([](QChar c) { return c == u' ' || c == u'-' || c == u'.' || c == u'/'; });
    return out;
}

// The tests build on each other: a and b keep their reversed form for the later ones. "Anna
// Miller" and "Miller, Anna" meet once b is reversed to "ANNA MILLER"; "Anna Miller" and "Miller
// Anna" meet only in the last test, which swaps a. The person pass of searchPasses mirrors these
// tests, so the two must be changed together.
bool samePersonName(const QString& a0, const QString& b0) {
    QString a = upperOneBlank(a0);
    QString b = upperOneBlank(b0);
    if (a == b) return true;
    if (a.contains(u',')) {
        a = reverseAtComma(a);
        if (a == b) return true;
    }
    if (b.contains(u',')) {
        b = reverseAtComma(b);
        if (a == b) return true;
    }
    if (a.contains(u' ')) {
        a = swapAtBlank(a);
        if (a == b) return true;
    }
    return false;
}

void splitNameExtra(const QString& text, QString& name, QString& extra) {
    // The last " [" counts, and only when the text ends in "]". In "Main entrance [Lobby]" it
    // stands at 13 of 21 characters, so extra takes 21 - 13 - 3 = 5 characters from position 15.
    // Blanks at the end of the name are dropped in both branches.
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ["));
    if (open >= 0 && text.endsWith(u']')) {
        extra = text.mid(open + 2, text.size() - open - 3);
        name = text.left(open);
        while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
        return;
    }
    extra.clear();
    name = text;
    while (!name.isEmpty() && name.back().isSpace()) name.chop(1);
}

// The candidates of one class and filter with the IDs under every key each pass looks for.
// IDs grow in database order, so the smallest ID under a key is the first candidate; a write
// through the matcher takes the record out under its old keys and puts it in under its new
// ones, so an index is built once per run and stays true.
struct TImportMatcher::TIndex {
    using Ids = QVarLengthArray<int64_t, 1>;
    using Map = QHash<QString, Ids>;
    Map extIds;               // any candidate
    Map exact, upper, normal; // active candidates only
    // The four forms of a person's name the person pass compares (see samePersonName).
    Map personUp, personReversed, personNow, personSwapped;

    // Keeps the IDs sorted and each one single, which first() and take() rely on. Adding a record
    // twice under one key changes nothing.
    static void put(Map& h, const QString& key, int64_t id) {
        Ids& ids = h[key];
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at == ids.end() || *at != id) ids.insert(at, id);
    }
    static void take(Map& h, const QString& key, int64_t id) {
        const auto it = h.find(key);
        if (it == h.end()) return;
        Ids& ids = *it;
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at != ids.end() && *at == id) ids.erase(at);
        // A key without IDs is removed, so the map doesn't grow with names that records no longer
        // carry.
        if (ids.isEmpty()) h.erase(it);
    }
    static int64_t first(const Map& h, const QString& key) {
        const auto it = h.constFind(key);
        return it == h.constEnd() || it->isEmpty() ? 0 : it->front();
    }

    // Adds (or with remove, takes out) the record under the keys its fields give now.
    void update(TMiniDB& db, int cls, int64_t id, bool remove) {
        auto apply = [remove, id](Map& h, const QString& key) {
            remove ? take(h, key, id) : put(h, key, id);
        };
        const QString ext = db.getItemFieldW(id, "extID");
        // Entered before the active test, so an inactive record can still be found by its external
        // ID but not by its name.
        if (!ext.isEmpty()) apply(extIds, ext);
        if (!db.isItemActive(id)) return;
        const QString n = db.getItemFieldW(id, "n");
        const QString n2 = db.getItemFieldW(id, "n2");
        apply(exact, pairKey(n, n2));
        apply(upper, pairKey(n.toUpper(), n2.toUpper()));
        // Keys are left out because for them "1-2" and "12" would fall together; searchPasses
        // skips this pass for them too.
        if (cls != rcKey) apply(normal, pairKey(normalizeSeekText(n), normalizeSeekText(n2)));
        if (cls == rcPerson) {
            const QString up = upperOneBlank(n);
            // Only the first name field is used here, not n2. "Miller, Anna" is stored as "MILLER,
            // ANNA" in personUp, as "ANNA MILLER" in personReversed and personNow, and as "MILLER
            // ANNA" in personSwapped.
            apply(personUp, up);
            const QString now = up.contains(u',') ? reverseAtComma(up) : up;
            if (up.contains(u',')) apply(personReversed, now);
            apply(personNow, now);
            if (now.contains(u' ')) apply(personSwapped, swapAtBlank(now));
        }
    }
};

TImportMatcher::TImportMatcher(TMiniDB& db) : m_db(db) {
    for (const int cls : {rcDoor, rcKey, rcPerson, rcCylinder, rcGroup, rcKeyCabinet, rcKeyBunch})
        canCreateClass[static_cast<size_t>(cls)] = true;
}

TImportMatcher::~TImportMatcher() = default;

// Both must go together. If a class stayed in m_partitioned without its indexes, indexOf would
// take a new empty index for complete and find no record.
void TImportMatcher::invalidate() {
    m_indexes.clear();
    m_partitioned.clear();
}

// Asks the database for the present value, so the answer changes with a door's building link or a
// record's key system.
int64_t TImportMatcher::filterOf(int cls, int64_t id) {
    if (cls == rcDoor) return m_db.getFirstLinkedItem(id, rcBuilding);
    if (cls == rcKey || cls == rcCylinder || cls == rcGroup) return m_db.getItemKeySystem(id);
    return 0;
}

bool TImportMatcher::hasIndexOfClass(int cls) const {
    // The map is ordered by class, then filter, and the lowest possible filter is kAnyFilter
    // itself. The first entry from there on belongs to the class if it has an index of either
    // sort.
    const auto it = m_indexes.lower_bound({cls, std::numeric_limits<int64_t>::min()});
    return it != m_indexes.end() && it->first.first == cls;
}

void TImportMatcher::indexRecord(int64_t id, bool remove) {
    if (id <= 0) return;
    const int cls = m_db.classOfItem(id);
    // Without an index of the class there is nothing to keep true; a later indexOf reads the
    // record from the database.
    if (cls == 0 || !hasIndexOfClass(cls)) return;
    const std::pair<int, int64_t> key{cls, filterOf(cls, id)};
    auto it = m_indexes.find(key);
    // In a partitioned class a missing index means a filter without records. It has to be created
    // for the first record that gets this filter, for example the first door of a building, or a
    // later indexOf would start an empty one and miss that record.
    if (it == m_indexes.end() && m_partitioned.contains(cls)) it = m_indexes.emplace(key, std::make_unique<TIndex>()).first;
    if (it != m_indexes.end()) it->second->update(m_db, cls, id, remove);
    // A record stands in two indexes when both sorts exist, so the one over all filters is updated
    // as well.
    const auto any = m_indexes.find({cls, kAnyFilter});
    if (any != m_indexes.end()) any->second->update(m_db, cls, id, remove);
}

TImportMatcher::TIndex& TImportMatcher::indexOf(int cls, int64_t filter) {
    // References into a std::map survive later insertions, so slot and index stay valid while the
    // pass below adds other filters.
    auto& slot = m_indexes[{cls, filter}];
    if (slot) return *slot;
    slot = std::make_unique<TIndex>();
    TIndex& index = *slot;
    if (filter == kAnyFilter) {
        TItemList all;
        m_db.fillItemsOfClass(cls, all);
        // Fills only this index and leaves m_partitioned alone, as the class has not been sorted
        // by filter here.
        for (const int64_t id : all) index.update(m_db, cls, id, false);
    } else if (m_partitioned.insert(cls).second) {
        // One pass sorts the class into the index of every filter, so that each new building or
        // key system a table names costs no further pass over the class.
        TItemList all;
        m_db.fillItemsOfClass(cls, all);
        for (const int64_t id : all) {
            // When the filter matches the one asked for, this is the slot created above, so the
            // returned index is filled along the way. If the class was partitioned before, the
            // pass is skipped and the empty index is already right.
            auto& part = m_indexes[{cls, filterOf(cls, id)}];
            if (!part) part = std::make_unique<TIndex>();
            part->update(m_db, cls, id, false);
        }
    }
    return index;
}

int64_t TImportMatcher::seekInAnyKeySystem(const TSeekItemRec& rec, bool& ambiguous) {
    ambiguous = false;
    if (rec.name.isEmpty() && rec.extId.isEmpty()) return 0;
    TIndex& index = indexOf(rec.cls, kAnyFilter);
    const TIndex::Ids* ids = nullptr;
    // The first key with a hit decides; later calls do nothing. The whole ID list is kept, not
    // just the first ID, because the key systems of all its records have to be compared.
    auto take = [&ids](const TIndex::Map& h, const QString& key) {
        if (ids) return;
        const auto it = h.constFind(key);
        if (it != h.constEnd() && !it->isEmpty()) ids = &*it;
    };
    if (!rec.extId.isEmpty()) take(index.extIds, rec.extId);
    if (!rec.name.isEmpty()) {
        take(index.exact, pairKey(rec.name, rec.name2));
        take(index.upper, pairKey(rec.name.toUpper(), rec.name2.toUpper()));
    }
    if (!ids) return 0;
    const int64_t first = ids->front();
    const int64_t system = filterOf(rec.cls, first);
    // With IDs 5 and 9 under the name, both in key system 2, the answer is 5; if 9 is in key
    // system 3, the answer is 0 and ambiguous is set.
    for (const int64_t id : *ids)
        if (filterOf(rec.cls, id) != system) ambiguous = true;
    return ambiguous ? 0 : first;
}

int64_t TImportMatcher::searchPasses(TSeekItemRec& rec, int64_t filter, bool& byExtId) {
    const int cls = rec.cls;
    // Must agree with filterOf: classes it gives 0 for are stored under filter 0, so any other
    // filter would find them nowhere.
    const int64_t effFilter =
        (cls == rcDoor || cls == rcKey || cls == rcCylinder || cls == rcGroup) ? filter : 0;
    TIndex& index = indexOf(cls, effFilter);
    byExtId = false;
    if (!rec.extId.isEmpty()) {
        if (const int64_t id = TIndex::first(index.extIds, rec.extId); id != 0) {
            byExtId = true;
            return id;
        }
    }
    int64_t found = 0;
    // Keeps the smallest ID over several lookups. The exact, upper and normalized passes stop at
    // the first hit, while the person lookups are merged, as if the candidates were tested one by
    // one in ID order.
    auto look = [&found](const TIndex::Map& h, const QString& key) {
        const int64_t id = TIndex::first(h, key);
        if (id != 0 && (found == 0 || id < found)) found = id;
    };
    look(index.exact, pairKey(rec.name, rec.name2));
    if (found == 0) look(index.upper, pairKey(rec.name.toUpper(), rec.name2.toUpper()));
    if (found == 0 && cls != rcKey)
        look(index.normal, pairKey(normalizeSeekText(rec.name), normalizeSeekText(rec.name2)));
    if (found == 0 && cls == rcPerson) {
        // The first candidate a for which samePersonName(a, name) holds, by its four tests.
        const QString bUp = upperOneBlank(rec.name);
        const QString bNow = bUp.contains(u',') ? reverseAtComma(bUp) : bUp;
        // Each lookup stands for one test with the candidate as the first name: equal, candidate
        // reversed, both reversed where they have a comma, candidate swapped. For "Miller Anna"
        // the record "Anna Miller" turns up in personSwapped.
        look(index.personUp, bUp);
        look(index.personReversed, bUp);
        if (bUp.contains(u',')) look(index.personNow, bNow);
        look(index.personSwapped, bNow);
    }
    return found;
}

int64_t TImportMatcher::seekItem(TSeekItemRec& rec) {
    // An answer found before is kept, so repeated calls for one row cost no search. A dbId of
    // another class is passed over, and the search goes on by external ID and name.
    if (rec.foundId != 0) return rec.foundId;
    if (rec.dbId < 0) return 0;
    if (rec.dbId > 0 && m_db.classOfItem(rec.dbId) == rec.cls) {
        rec.foundId = rec.dbId;
        return rec.foundId;
    }
    int64_t filter = rec.cls == rcDoor ? rec.building : rec.keySystem;
    // Runs at most twice, the second time only for doors with overwriteDoors on. For a row of
    // building 7 the doors of 7 are searched first, then those with filter 0.
    for (bool second = false;; second = true) {
        bool byExtId = false;
        int64_t answer = searchPasses(rec, filter, byExtId);
        if (answer != 0 && !byExtId && !rec.extId.isEmpty()) {
            // A name match that carries another external ID is another record.
            const QString ext = m_db.getItemFieldW(answer, "extID");
            if (!ext.isEmpty() && ext != rec.extId) answer = 0;
        }
        rec.foundId = answer;
        if (rec.cls != rcDoor || !overwriteDoors) return answer;
        if (answer == 0 && filter != 0 && !second) {
            // Search the doors without a building: one found there becomes a door of the row's
            // building.
            filter = 0;
            continue;
        }
        // Goes through setOnlyLink, so the door also moves from the index of filter 0 to that of
        // its new building.
        if (answer != 0 && second && rec.building > 0) setOnlyLink(answer, rec.building, rcBuilding);
        return answer;
    }
}

// Does not consult canCreateClass itself. Without a class or a name nothing is made, and a record
// already found is returned as it is.
int64_t TImportMatcher::createItemFromSeekRec(TSeekItemRec& rec) {
    if (rec.cls == 0 || rec.name.isEmpty() || rec.foundId != 0) return rec.foundId;
    const int64_t id = m_db.newNamedItem(rec.cls, rec.name.toUtf8(), rec.name2.toUtf8());
    if (id <= 0) return 0;
    rec.foundId = id;
    const int cls = rec.cls;
    // A door without a cylinder record keeps its key system itself.
    if ((cls == rcKey || cls == rcCylinder || cls == rcGroup || cls == rcDoor) && rec.keySystem > 0)
        m_db.setItemKeySystem(id, rec.keySystem);
    if ((cls == rcDoor || cls == rcPerson) && rec.building > 0)
        m_db.replaceSingleLink(id, rec.building, cls, rcBuilding);
    if (!rec.extId.isEmpty()) m_db.setItemFieldW(id, "extID", rec.extId);
    // Comes last, since the index and its keys follow from the key system, link and external ID
    // written above. From here on later rows find the new record.
    indexRecord(id, false);
    return id;
}

// An unchanged value is neither written nor re-indexed, and an empty one removes the field.
void TImportMatcher::setField(int64_t id, QByteArrayView key, const QByteArray& utf8) {
    if (m_db.getItemField(id, key) == utf8) return;
    const bool indexed = isIndexKey(key);
    // Must come before the write: afterwards the old keys can't be read any more, and the ID would
    // stay under them.
    if (indexed) indexRecord(id, true);
    if (utf8.isEmpty())
        m_db.deleteItemField(id, key);
    else
        m_db.setItemField(id, key, utf8);
    if (indexed) indexRecord(id, false);
}

void TImportMatcher::deleteField(int64_t id, QByteArrayView key) {
    if (!m_db.hasItemField(id, key)) return;
    const bool indexed = isIndexKey(key);
    if (indexed) indexRecord(id, true);
    m_db.deleteItemField(id, key);
    if (indexed) indexRecord(id, false);
}

void TImportMatcher::setKeySystem(int64_t id, int64_t keySystem) {
    setField(id, "ks", keySystem == 0 ? QByteArray() : QByteArray::number(keySystem));
}

void TImportMatcher::relinked(const std::vector<int64_t>& touched, const std::function<void()>& write) {
    // Only doors are looked up by a link (their building); the others keep their keys.
    std::vector<int64_t> doors;
    for (const int64_t id : touched)
        if (id > 0 && m_db.classOfItem(id) == rcDoor &&
            std::find(doors.begin(), doors.end(), id) == doors.end())
            doors.push_back(id);
    // All doors are taken out before the write, because a single link change can alter the
    // building of several of them.
    for (const int64_t d : doors) indexRecord(d, true);
    write();
    for (const int64_t d : doors) indexRecord(d, false);
}

void TImportMatcher::setOnlyLink(int64_t id, int64_t other, int otherClass) {
    const int cls = m_db.classOfItem(id);
    if (m_db.getOnlyLinkedItem(id, otherClass) == other) return;
    // The items that lose their link to id change as well.
    TItemList before;
    m_db.getItemLinks(id, otherClass, before);
    std::vector<int64_t> touched{id, other};
    for (const int64_t o : before) touched.push_back(o);
    relinked(touched, [&] { m_db.replaceSingleLink(id, other, cls, otherClass); });
}

// Uses relinked, since a new link to a building can change the filter a door is indexed under.
void TImportMatcher::linkItems(int64_t a, int64_t b) {
    const int ca = m_db.classOfItem(a);
    const int cb = m_db.classOfItem(b);
    if (m_db.isLinkedTo(a, cb, b)) return;
    relinked({a, b}, [&] { m_db.linkItems(a, b, ca, cb); });
}

bool TImportMatcher::applyImportedValue(int64_t item, const TField& field, const QString& value,
                                        const TSeekItemsArray* seekRecs) {
    // An empty cell counts as accepted and leaves the stored value alone, so an import does not
    // clear fields.
    if (item == 0 || field.dbField.isEmpty() || value.isEmpty()) return true;
    const int cls = m_db.classOfItem(item);
    if (field.dbField.startsWith('(')) {
        // Drops the parentheses: "(n12)" becomes "n12". Such keys need more than a plain write,
        // and an unknown one is refused at the end of this block.
        const QByteArray key = field.dbField.mid(1, field.dbField.size() - 2);
        if (key == "n12") {
            QString name, extra;
            splitNameExtra(value, name, extra);
            setField(item, "n", name.toUtf8());
            setField(item, "n2", extra.toUtf8());
            return true;
        }
        if (key == "r") {
            QString text = value;
            text.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
            while (text.endsWith(QStringLiteral("\r\n")) || text.endsWith(u'\n') || text.endsWith(u' ')) {
                // A "\r\n" goes as a pair; removing only the "\n" would leave a "\r" that stops
                // the loop.
                if (text.endsWith(QStringLiteral("\r\n")))
                    text.chop(2);
                else
                    text.chop(1);
            }
            setField(item, "r", text.toUtf8());
            return true;
        }
        if (key == "total") {
            setField(item, "total", value.toUtf8());
            // For keys, total is kept equal to cnt plus the copies out of stock. With 3 copies
            // out, a total of 10 gives cnt 7, and a cnt of 7 imported below gives total 10.
            if (cls == rcKey)
                setField(item, "cnt", QByteArray::number(value.toInt() - countCopiesOutOfStock(m_db, item)));
            if (cls == rcCylinder) deleteField(item, "ccnt");
            return true;
        }
        if (key == "cnt") {
            if (cls != rcCylinder) setField(item, "cnt", value.toUtf8());
            if (cls == rcKey)
                setField(item, "total",
                         QByteArray::number(countCopiesOutOfStock(m_db, item) + value.toInt()));
            return true;
        }
        if (key == "kt") {
            // Only the first word is read. A text without a known key type leaves the field as it
            // was and is not reported as refused.
            const int kt = keyTypeFromText(value.section(u' ', 0, 0, QString::SectionSkipEmpty));
            if (kt > 0) setField(item, "kt", QByteArray::number(kt));
            return true;
        }
        if (key == "LonelyRef" || key == "MultiRef") {
            if (!seekRecs) return false;
            // The referenced record must have been found or created before this cell is applied,
            // as no search is started here.
            const int64_t ref = (*seekRecs)[field.cls].foundId;
            if (ref == 0) return false;
            if (key == "LonelyRef")
                setOnlyLink(ref, item, cls);
            else
                linkItems(item, ref);
            return true;
        }
        return false;
    }
    if (field.check.toLower() == "date") {
        const PackedDate d = ParseDateText(value.trimmed(), false, false);
        if (d == 0) return false;
        setField(item, field.dbField, FormatPackedDate(d).toUtf8());
        return true;
    }
    setField(item, field.dbField, value.toUtf8());
    return true;
}

} // namespace clavora
