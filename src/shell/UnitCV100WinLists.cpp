// Record lists, search lists and choice lists.
#include "shell/UnitCV100WinLists.h"

#include "shell/BasicsWinUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "platform/MessagePump.h"
#include "shell/UnitCV100WinServices.h"

#include <QCollator>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

namespace clavora {

namespace {
// Builds the rows of record lists, tick lists and drop-down choices from the main database, and
// fills list and combo boxes with them. A search list starts in fillListBoxWithItems, which takes
// the search text from the box, has buildSearchResultList filter, key and sort the records, and
// passes the rows to showDisplayList. Choice lists are pairs of text and ID; their special first
// entries are put in after sorting, and choiceIndexForId and choiceSelectedId translate between ID
// and position. The user's hidden key systems and buildings are read from userAuth() on each
// build. A list build can let messages run and be given up halfway, and then it returns nullopt
// and the list box keeps its old rows.
const QString kChildMark = QStringLiteral(" \u00BB ");

// Sort keys turned once each into the collation's own keys, so that a sort of many records
// does not collate the texts again at every comparison.
class TCollatedKeys {
public:
    void reserve(size_t keys) { m_keys.reserve(keys); }
    void add(QStringView key) { m_keys.push_back(m_collator.sortKey(key)); }
    // The indices of the keys in the order of one stable sort.
    std::vector<size_t> stableOrder() const {
        // Sorts positions instead of keys: position i is the i-th key added, so the caller can
        // apply the order to data it keeps beside the keys.
        std::vector<size_t> order(m_keys.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](size_t x, size_t y) { return m_keys[x].compare(m_keys[y]) < 0; });
        return order;
    }

private:
    TSortKeyCollator m_collator;
    std::vector<QCollatorSortKey> m_keys;
};

// IDs seen: one bit per ID of the database, a set for the IDs beyond it (damaged links).
class TIdSet {
public:
    // One bit more than lastID, so that lastID itself has a place; a negative lastID counts as 0.
    explicit TIdSet(int64_t lastID) : m_bits(static_cast<size_t>(std::max<int64_t>(lastID, 0)) + 1, false) {}
    bool contains(int64_t id) const {
        if (id >= 0 && static_cast<size_t>(id) < m_bits.size()) return m_bits[static_cast<size_t>(id)];
        // Negative IDs and IDs above lastID end up here, so an odd link value never indexes
        // outside the bits.
        return m_beyond.contains(id);
    }
    void insert(int64_t id) {
        if (id >= 0 && static_cast<size_t>(id) < m_bits.size())
            m_bits[static_cast<size_t>(id)] = true;
        else
            m_beyond.insert(id);
    }

private:
    std::vector<bool> m_bits;
    QSet<int64_t> m_beyond;
};

// Entries gathered with their sort keys, put in order once at the end: by key, equal keys in
// the order they came (what inserting each after its equal keys gave, without the quadratic
// moves).
template <class Entry> class TKeyedEntries {
public:
    void reserve(size_t n) {
        m_keys.reserve(n);
        m_entries.reserve(n);
    }
    // Key and entry must go in together: sorted() relies on the i-th key belonging to the i-th
    // entry.
    void add(QStringView key, Entry entry) {
        m_keys.add(key);
        m_entries.push_back(std::move(entry));
    }
    // Moves the entries out, so it gives a usable result only once per gathering.
    std::vector<Entry> sorted() {
        std::vector<Entry> out;
        out.reserve(m_entries.size());
        for (const size_t i : m_keys.stableOrder()) out.push_back(std::move(m_entries[i]));
        return out;
    }

private:
    TCollatedKeys m_keys;
    std::vector<Entry> m_entries;
};

// A record without key system (0) is never hidden by this test.
bool isHiddenKeySystem(int64_t id) {
    const TUserAuth& auth = userAuth();
    if (auth.HiddenKeySystems.count() == 0) return false;
    const int64_t ks = getItemKeySystemOfDoor(id);
    return ks > 0 && auth.HiddenKeySystems.indexOf(ks) >= 0;
}

// Sorts only from position from onwards; entries before it keep their place. Entries of equal text
// keep their order.
void sortChoices(TChoiceList& list, int from) {
    const TSortKeyCollator collator;
    std::stable_sort(list.begin() + from, list.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
}

// The ID of each choice travels in the object slot of the string list and is turned back into a
// number here.
TChoiceList fromStrings(const TStringList& strings) {
    TChoiceList list;
    list.reserve(strings.count());
    for (int i = 0; i < strings.count(); ++i)
        list.append({strings.getWide(i), itemIDFromObject(strings.getObject(i))});
    return list;
}

// Null when nothing is hidden, otherwise a pointer to the user's own list, which is not a copy and
// must not be kept beyond the call it is passed to.
const TItemList* hiddenKeySystems() {
    const TItemList& hidden = userAuth().HiddenKeySystems;
    return hidden.count() > 0 ? &hidden : nullptr;
}

const QString kDash = QStringLiteral("-");
} // namespace

// Tells whether the new search can only match rows the old one matched, so that rows already shown
// can be filtered instead of building the list again. From "mei" to "meier" it is true, from
// "meier" to "mei" false. An empty old query is a start of everything, so going from no search to
// "m" is true as well.
bool searchTextNarrows(const QString& oldSearchText, const QString& newSearchText) {
    const QString oldQuery = searchQueryOf(oldSearchText);
    const QString newQuery = searchQueryOf(newSearchText);
    // An empty query shows all rows, which narrows nothing unless all rows were shown before.
    if (newQuery.isEmpty()) return oldQuery.isEmpty();
    // A term is a part of the text (a phrase in quotes stands as a whole word): a longer term,
    // or one more, matches fewer texts. The caret anchors the first term either way.
    if (newQuery.contains(QLatin1Char('"'))) return false;
    return newQuery.startsWith(oldQuery) && newQuery.toUpper().startsWith(oldQuery.toUpper());
}

// Filters finished rows without asking the database; order and IDs stay as they are. As in
// buildSearchResultList, only the text before the first tab is searched unless noTabCut is set.
TDisplayList narrowDisplayList(const TDisplayList& rows, const QString& searchText, bool noTabCut) {
    TSearchLikeGoogle matcher;
    matcher.setQuery(searchQueryOf(searchText));
    TDisplayList kept;
    for (const TDisplayEntry& row : rows) {
        const QString part = noTabCut ? row.text : row.text.section(QLatin1Char('\t'), 0, 0);
        if (matcher.matches(part)) kept.push_back(row);
    }
    return kept;
}

std::vector<size_t> stableSortKeyOrder(const std::vector<QString>& keys) {
    TCollatedKeys folded;
    folded.reserve(keys.size());
    for (const QString& k : keys) folded.add(k);
    return folded.stableOrder();
}

// ---------------------------------------------------------------------------------------------
// Matching

QString searchQueryOf(const QString& searchText) {
    const QString query = searchText.trimmed();
    // The first entry of the search box, in the language shown or as stored in German.
    const QString upper = query.toUpper();
    if (upper == QStringLiteral("ALLE ANZEIGEN") || upper == UnitCV100::GetText(70).toUpper()) return {};
    return query;
}

namespace {
// Walks from the end to the front. Without a tab the leftmost space wins, so "Anna Maria Berg"
// gives "Anna". With a tab, what lies behind it is dropped and the first space met to its left
// ends the walk, so "Anna Maria Berg\t5" gives "Anna Maria". A text without a fitting space, such
// as "Meier\tK 1", gives an empty view. The view points into the text passed in.
QStringView leadingWordView(QStringView text) {
    qsizetype candidate = -1;
    bool seenTab = false;
    for (auto i = text.size() - 1; i >= 1; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            // Spaces found so far belong to a column behind the tab and do not count.
            candidate = -1;
            seenTab = true;
        } else if (c == QLatin1Char(' ')) {
            candidate = i;
            if (seenTab) break;
        }
    }
    return candidate < 0 ? QStringView() : text.left(candidate).trimmed();
}

// Counts words as the search box's word list wants them (by their upper case, the first
// spelling standing for all), keeping each spelling once instead of one word per row.
class TSeekWordCounter {
public:
    // The lookup uses a view, so a spelling already known costs no new string; this matters
    // because it runs for each record that passes the filters.
    void add(QStringView word) {
        if (word.isEmpty()) return;
        auto it = m_bySpelling.find(std::u16string_view(word.utf16(), static_cast<size_t>(word.size())));
        if (it == m_bySpelling.end()) {
            QString kept = word.toString();
            // The key views the kept text, which moves into the entry with its characters.
            const std::u16string_view key(QStringView(kept).utf16(), static_cast<size_t>(kept.size()));
            // Moving a QString hands over its character buffer, so the view used as the map key
            // stays valid. The stored text must not be changed afterwards, or the key would point
            // at other or freed characters.
            it = m_bySpelling.emplace(key, Spelling{std::move(kept), m_seen, 0}).first;
        }
        ++it->second.count;
        // Counts each word passed in, not each new spelling, so that first gives the order in
        // which the spellings appeared.
        ++m_seen;
    }
    // The words seen at least twice, in the order of a comparison that ignores case, after
    // the entry that shows all.
    QStringList words() const {
        struct Group {
            QString spelling;
            size_t first = 0;
            int count = 0;
        };
        std::map<QString, Group> groups; // by upper case
        // Merges spellings that differ only in case: "Meier", then "MEIER", then "Huber" gives the
        // group "Meier" with count 2, while "Huber" with count 1 is left out below. The hash map
        // has no order of its own, so the earliest spelling is found by its first number.
        for (const auto& [key, s] : m_bySpelling) {
            Group& g = groups[s.text.toUpper()];
            if (g.count == 0 || s.first < g.first) {
                g.spelling = s.text;
                g.first = s.first;
            }
            g.count += s.count;
        }
        QStringList result;
        for (const auto& [upper, g] : groups)
            if (g.count >= 2) result.append(g.spelling);
        const TSortKeyCollator collator;
        std::sort(result.begin(), result.end(),
                  [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        // Added after sorting, so that the entry for all stays on top; retextSeekBoxFirstEntry
        // relies on it being the first.
        result.prepend(UnitCV100::GetText(70));
        return result;
    }

private:
    struct Spelling {
        QString text;
        size_t first; // how many words came before its first
        int count;
    };
    std::unordered_map<std::u16string_view, Spelling> m_bySpelling;
    size_t m_seen = 0;
};
} // namespace

QString leadingWordOf(const QString& text) {
    return leadingWordView(text).toString();
}

QStringList seekWordsOf(const QStringList& words) {
    TSeekWordCounter counter;
    for (const QString& w : words) counter.add(w);
    return counter.words();
}

// ---------------------------------------------------------------------------------------------
// Display lists

std::optional<TDisplayList> buildSearchResultList(int cls, const TItemList* items,
                                                  const TSearchListOptions& options) {
    // Returns nullopt for a null list or an abort, which differs from an empty list: the caller
    // leaves the rows alone in the first case and clears them in the second. After an abort
    // matchedItems may already hold part of the records, and seekWords has not been written.
    if (!items) return std::nullopt;
    TMiniDB& db = mainDB();
    // Any change of the counter from this value during the loop means that this build is out of
    // date.
    const int32_t startCount = options.abortCounter ? options.abortCounter->load() : 0;
    selectListSortKeyBuilder(cls);
    // Held in a local, so the loop keeps working with the builder chosen for this class even if
    // code run by the message pump selects another one.
    const TListSortKeyBuilder builder = gListSortKeyBuilder();
    TSearchLikeGoogle matcher;
    matcher.setQuery(searchQueryOf(options.searchText));

    const TUserAuth& auth = userAuth();
    // Hidden key systems are taken out only when no single key system was asked for; hidden
    // buildings are taken out in both cases.
    const bool filterKeySystems = options.keySystem == kAllKeySystems && auth.HiddenKeySystems.count() > 0;
    const bool filterBuildings = auth.HiddenBuildings.count() > 0;
    const TItemList& created = shellGlobals().createdItems;

    TKeyedEntries<TDisplayEntry> result;
    result.reserve(static_cast<size_t>(items->count()));
    TIdSet inResult(db.lastID());
    TSeekWordCounter words;
    // Words are counted only when the caller wants them and does not already have them.
    const bool collectWords = options.seekWords && !options.knownSeekWords;
    // Room for every record at once: the list grows in small steps otherwise (a copy each).
    if (options.matchedItems) (void)options.matchedItems->ensureCapacity(options.matchedItems->count() + items->count());
    if (options.rowsOfParents) *options.rowsOfParents = false;

    int32_t n = 0;
    for (const int64_t id : *items) {
        // Lets messages run at the first record and then after each 64. Records that are skipped
        // count too, because n rises before the filters, so a long run of filtered records can
        // also be interrupted.
        if (options.abortCounter && n % 64 == 0) {
            letMessagesRunCounted();
            if (options.abortCounter->load() != startCount) return std::nullopt;
        }
        ++n;
        QString text = QString::fromUtf8(db.getCachedText(id, options.skipDeleted));
        if (text.isEmpty()) {
            // With skipDeleted a record without text is left out; otherwise it gets a row with a
            // substitute text, so that it can still be selected.
            if (options.skipDeleted) continue;
            text = QStringLiteral("unknown");
        }
        if (options.keySystem != kAllKeySystems) {
            // Doors go through itemMatchesKeySystem, while for other classes the record's key
            // system must equal the one asked for.
            const bool match = cls == rcDoor ? itemMatchesKeySystem(id, options.keySystem)
                                             : db.getItemKeySystem(id) == options.keySystem;
            if (!match) continue;
        }
        // Records in createdItems pass both hidden filters.
        if ((filterKeySystems || filterBuildings) && created.indexOf(id) < 0) {
            if (filterKeySystems && isHiddenKeySystem(id)) continue;
            if (filterBuildings && !isItemVisibleUnderHiddenBuildings(id, auth.HiddenBuildings)) continue;
        }
        // Counted before the search is applied, so the word list covers all records that pass the
        // other filters and does not shrink while the user types.
        if (collectWords) words.add(leadingWordView(text));
        if (!matcher.isEmpty()) {
            const QString part = options.noTabCut ? text : text.section(QLatin1Char('\t'), 0, 0);
            if (!matcher.matches(part)) continue;
        }
        // Stands before the duplicate test below, so a matching record is reported even when it
        // gets no further row.
        if (options.matchedItems) options.matchedItems->add(id);
        // The ID may already have a row because an earlier record brought it in as its parent.
        // With links of class 11 it gets no second row; without them it is added again.
        if (inResult.contains(id) && db.hasLinksOfClass(id, 11)) continue;

        // The builder also writes into the request: parentID and parentText are read from it after
        // the call.
        TSortKeyRequest request{id, cls, text, true};
        const TSortKeys sortKeys = builder(request);
        QString key = sortKeys.key;
        QString shown = text;
        if (request.parentID != 0 || !sortKeys.parentKey.isEmpty()) {
            if (options.rowsOfParents) *options.rowsOfParents = true;
            // Adds the parent's row ahead of its first child, even when the parent itself did not
            // match the search. The inResult test keeps further children from adding it again.
            if (request.parentID != 0 && !inResult.contains(request.parentID)) {
                result.add(sortKeys.parentKey, TDisplayEntry{request.parentText, request.parentID});
                inResult.insert(request.parentID);
            }
            // With the parent's key in front, children sort behind their parent: parent key "B12"
            // and own key "007" give "B12007", which comes after "B12".
            key = sortKeys.parentKey + key;
            shown = kChildMark + text;
        }
        result.add(key, TDisplayEntry{shown, id});
        inResult.insert(id);
    }
    if (options.seekWords)
        *options.seekWords = options.knownSeekWords ? *options.knownSeekWords : words.words();
    return result.sorted();
}

// Goes through the active records of the class twice, first the linked ones, then the others. A
// linked ID that is not an active record of the class gets no row.
std::vector<TCheckEntry> buildCheckList(int cls, const TItemList& linked, const TCheckListOptions& options) {
    TMiniDB& db = mainDB();
    selectListSortKeyBuilder(cls);
    const TListSortKeyBuilder builder = gListSortKeyBuilder();
    TSearchLikeGoogle matcher;
    matcher.setQuery(searchQueryOf(options.searchText));
    TItemList records;
    db.fillActiveItemsOfClass(cls, records);
    // Looked up once per record: a set, so that large link lists do not cost a search each.
    QSet<int64_t> linkedIds;
    linkedIds.reserve(linked.count());
    for (const int64_t id : linked) linkedIds.insert(id);

    // One list in sort-key order: ticked and unticked records stand among each other, a
    // ticked one before an unticked one of the same key.
    TKeyedEntries<TCheckEntry> entries;
    entries.reserve(static_cast<size_t>(records.count()) / 2);
    const auto keyOf = [&](int64_t id, const QString& text) {
        TSortKeyRequest request{id, cls, text};
        return builder(request).key;
    };
    // Linked records are not tested against excludeId or the key system, so an existing link to
    // another key system still shows. The building, visibility and search filters do apply and can
    // leave a ticked record out.
    for (const int64_t id : records) {
        if (!linkedIds.contains(id)) continue;
        if (options.building != 0 && buildingOfItem(id) != options.building) continue;
        if (!TShellServices::isVisibleToUser(id)) continue;
        const QString text = QString::fromUtf8(db.getCachedText(id, false));
        if (!matcher.isEmpty() && !matcher.matches(text)) continue;
        entries.add(keyOf(id, text), TCheckEntry{text, id, true});
    }
    QStringList words;
    for (const int64_t id : records) {
        if (id == options.excludeId || linkedIds.contains(id)) continue;
        if (options.keySystem != 0 && db.getItemKeySystem(id) != options.keySystem) continue;
        if (options.building != 0 && buildingOfItem(id) != options.building) continue;
        if (!TShellServices::isVisibleToUser(id)) continue;
        const QString text = QString::fromUtf8(db.getCachedText(id, false));
        if (text.isEmpty()) continue;
        // Words come only from unlinked records, and before the showUnlinked and search tests, so
        // they are offered even when the unlinked rows are not shown.
        if (options.seekWords) words.append(leadingWordOf(text));
        if (!options.showUnlinked || (!matcher.isEmpty() && !matcher.matches(text))) continue;
        entries.add(keyOf(id, text), TCheckEntry{text, id, false});
    }
    std::vector<TCheckEntry> result = entries.sorted();
    if (options.seekWords) *options.seekWords = seekWordsOf(words);
    return result;
}

// Carries the ticks of a check list over to the record's link list. IDs without an entry, for
// instance those filtered out of the check list, stay as they are, and so does the order of what
// remains. An ID of 0 is ignored.
void applyCheckListToItemList(const std::vector<TCheckEntry>& entries, TItemList& items) {
    // The last entry of an ID decides; the list is walked once, not searched per entry.
    QHash<int64_t, bool> ticked;
    ticked.reserve(static_cast<qsizetype>(entries.size()));
    for (const TCheckEntry& e : entries)
        if (e.id != 0) ticked.insert(e.id, e.checked);
    if (ticked.isEmpty()) return;
    TItemList kept;
    (void)kept.ensureCapacity(items.count() + static_cast<int32_t>(ticked.size()));
    QSet<int64_t> present;
    present.reserve(items.count());
    bool removedOne = false;
    for (const int64_t id : items) {
        const auto it = ticked.constFind(id);
        // Only the first occurrence is removed: with 5 unticked, the list 5, 7, 5 becomes 7, 5.
        // Entering the ID in present makes the second one pass.
        if (it != ticked.cend() && !it.value() && !present.contains(id)) {
            removedOne = true; // an unticked entry takes out the first equal entry
            present.insert(id);
            continue;
        }
        present.insert(id);
        kept.add(id);
    }
    // Ticked records not in the list yet follow in the check list's order.
    QSet<int64_t> added;
    for (const TCheckEntry& e : entries) {
        // Skips an ID that is ticked in one entry but unticked in its last one, since the last
        // entry decides.
        if (e.id == 0 || !e.checked || ticked.value(e.id) != true) continue;
        if (present.contains(e.id) || added.contains(e.id)) continue;
        added.insert(e.id);
        kept.add(e.id);
    }
    // Without a change the list is not assigned at all.
    if (!removedOne && added.isEmpty()) return;
    items = std::move(kept);
}

// ---------------------------------------------------------------------------------------------
// Choice lists

TChoiceList numberedKeySystemChoices() {
    TStringList strings;
    addNumberedKeySystems(strings, hiddenKeySystems());
    TChoiceList list = fromStrings(strings);
    sortChoices(list, 0);
    return list;
}

TChoiceList buildingCardKeySystemChoices() {
    // kBuildingKeySystemBase alone means the building's own key system, without naming the
    // building; choiceSelectedId replaces it with the value the caller supplies.
    TChoiceList list{{kDash, 0}, {UnitCV100Win::GetText(2), kBuildingKeySystemBase}};
    list.append(numberedKeySystemChoices());
    return list;
}

TChoiceList doorCardKeySystemChoices() {
    TChoiceList list{{kDash, 0}, {UnitCV100Win::GetText(3), kBuildingKeySystemBase}};
    list.append(numberedKeySystemChoices());
    return list;
}

TChoiceList keySystemChoices(bool forFilter) {
    TStringList strings;
    addNumberedKeySystems(strings, hiddenKeySystems());
    addBuildingKeySystems(strings, hiddenKeySystems());
    TChoiceList systems = fromStrings(strings);
    // A building's own key system is hidden with the building.
    const TItemList& hiddenBuildings = userAuth().HiddenBuildings;
    // A building's own key system has the value kBuildingKeySystemBase plus the building's ID, so
    // subtracting the base gives the building to look up; building 12 is stored as base + 12.
    systems.removeIf([&](const auto& e) {
        return e.second > kBuildingKeySystemBase &&
               hiddenBuildings.indexOf(e.second - kBuildingKeySystemBase) >= 0;
    });
    sortChoices(systems, 0);
    TChoiceList list;
    if (forFilter) {
        // In the filter kAllKeySystems means no restriction, while 0 is a choice of its own. In
        // the card variant 0 is the dash.
        list.append({GetLngTextCr(186), kAllKeySystems});
        list.append({GetLngTextCr(185), 0});
    } else {
        list.append({kDash, 0});
    }
    list.append(systems);
    return list;
}

TChoiceList buildBuildingList(bool withAll, bool skipHidden) {
    TMiniDB& db = mainDB();
    TItemList buildings;
    db.fillActiveItemsOfClass(rcBuilding, buildings);
    const TItemList& hidden = userAuth().HiddenBuildings;
    TChoiceList list;
    for (const int64_t id : buildings) {
        if (skipHidden && hidden.indexOf(id) >= 0) continue;
        list.append({QString::fromUtf8(db.getCachedName(id)), id});
    }
    sortChoices(list, 0);
    if (withAll) list.prepend({UnitCV100::GetText(71), 0});
    return list;
}

TChoiceList buildingFilterChoices(bool withUnassigned) {
    TChoiceList list = buildBuildingList(true, true);
    // Goes in behind the entry for all buildings, which has the value 0 here. kAllKeySystems marks
    // the unassigned entry in this list, unlike in keySystemChoices.
    if (withUnassigned) list.insert(1, {UnitCV100::GetText(72), kAllKeySystems});
    return list;
}

// The record selected now stays in the list even when it is inactive or hidden from the user, so
// that opening a card does not lose the stored choice.
TChoiceList itemChoices(const TItemList& items, bool withDash, bool withAll, int64_t selectedId) {
    TMiniDB& db = mainDB();
    TChoiceList list;
    for (const int64_t id : items) {
        if (!db.isItemActive(id) && id != selectedId) continue;
        if (id != selectedId && !TShellServices::isVisibleToUser(id)) continue;
        list.append({QString::fromUtf8(db.getCachedName(id)), id});
    }
    sortChoices(list, 0);
    if (withAll) list.prepend({UnitCV100::GetText(70), kAllKeySystems});
    // Prepended last, so the dash comes before the entry for all when both are wanted.
    if (withDash) list.prepend({kDash, 0});
    return list;
}

TChoiceList buildingChoices(int64_t keySystem) {
    TMiniDB& db = mainDB();
    TChoiceList list;
    for (const auto& entry : buildBuildingList(false, true)) {
        if (keySystem != 0) {
            int64_t ks = db.getItemKeySystem(entry.second);
            // A building with its own key system may hold only the base value. It is completed
            // with the building's ID before comparing, so asking for base + 12 keeps building 12
            // only, while asking for the base itself keeps each building that holds the bare base
            // value.
            if (keySystem != kBuildingKeySystemBase && ks == kBuildingKeySystemBase)
                ks = kBuildingKeySystemBase + entry.second;
            if (ks != keySystem) continue;
        }
        list.append(entry);
    }
    return list;
}

TChoiceList departmentChoices(bool withAll) {
    TChoiceList list = fromStrings(listDepartments());
    if (withAll) list.prepend({UnitCV100::GetText(144), 0});
    return list;
}

// Falls back to position 0 for an ID that is not in the list, so a caller cannot tell from the
// result that the ID was missing; only an empty list gives -1.
int choiceIndexForId(const TChoiceList& choices, int64_t id) {
    if (choices.isEmpty()) return -1;
    if (id == 0) return 0;
    for (int i = 1; i < choices.size(); ++i)
        if (choices[i].second == id) return i;
    // A value such as base + 12 has no entry in the building and door cards; it is shown by their
    // entry for the own key system.
    if (id >= kBuildingKeySystemBase) {
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].second == kBuildingKeySystemBase) return i;
    }
    return 0;
}

// The way back from choiceIndexForId. ownValue is what the caller wants for the building's own key
// system, for instance base + 12. With nothing selected the result is kAllKeySystems if the list
// starts with it, otherwise 0.
int64_t choiceSelectedId(const TChoiceList& choices, int selectedIndex, int64_t ownValue) {
    if (selectedIndex < 0 || selectedIndex >= choices.size())
        return !choices.isEmpty() && choices[0].second == kAllKeySystems ? kAllKeySystems : 0;
    const int64_t value = choices[selectedIndex].second;
    return value == kBuildingKeySystemBase ? ownValue : value;
}

// Compares without regard to case or outer spaces and returns 0 when nothing fits. Since
// keySystemChoices leaves hidden systems out, their names are not found either. Starting at 1
// skips the dash.
int64_t findKeySystemByName(const QString& name) {
    const QString wanted = name.trimmed().toUpper();
    if (wanted.isEmpty()) return 0;
    const TChoiceList list = keySystemChoices(false);
    for (int i = 1; i < list.size(); ++i)
        if (list[i].first.toUpper() == wanted) return list[i].second;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Widget fillers

void assignComboItemsKeepSelection(QComboBox* box, const TChoiceList& choices) {
    if (!box) return;
    // With no choices the old entries are kept and the first one is selected; this happens before
    // the signals are blocked, so listeners hear of it.
    if (choices.isEmpty()) {
        if (box->count() > 0) box->setCurrentIndex(0);
        return;
    }
    int64_t previous = 0;
    if (box->currentIndex() >= 0)
        previous = box->currentData().toLongLong();
    else if (choices.first().second == kAllKeySystems)
        previous = kAllKeySystems;
    // Clearing and refilling would otherwise report selection changes although the user chose
    // nothing. Listeners are not told either when the old ID is gone and the first entry takes its
    // place.
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& [text, value] : choices) box->addItem(text, QVariant::fromValue<qint64>(value));
    box->setCurrentIndex(std::max(choiceIndexForId(choices, previous), 0));
}

bool listShowsGroupGaps(int cls) {
    return (cls == rcKey || cls == rcCylinder) && gViewSortModes()[static_cast<size_t>(cls)] == 2;
}

// Returns the last row of each group, where a group is a run of neighbouring rows with the same
// text behind the first tab. The rows "1\tA", "2\tA", "3\tB" give row 1. The last row of the list
// is not included, as nothing follows it.
std::vector<size_t> groupEndRows(const TDisplayList& rows) {
    const auto columns = [](const QString& text) {
        const qsizetype tab = text.indexOf(u'\t');
        return tab < 0 ? QStringView() : QStringView(text).mid(tab + 1);
    };
    std::vector<size_t> ends;
    for (size_t i = 1; i < rows.size(); ++i)
        if (columns(rows[i].text) != columns(rows[i - 1].text)) ends.push_back(i - 1);
    return ends;
}

void showDisplayList(QListWidget* list, const TDisplayList& rows, QComboBox* seekBox,
                     const QStringList& seekWords, std::optional<int64_t> keepSelected, int cls) {
    if (!list) return;
    const bool wasEnabled = list->isEnabled();
    if (wasEnabled) list->setEnabled(false);
    // Must be read before clear(), which deletes the items.
    const QListWidgetItem* selected = list->currentItem();
    const qint64 selectedId = keepSelected ? *keepSelected
                              : selected   ? selected->data(Qt::UserRole).toLongLong()
                                           : 0;
    list->setUpdatesEnabled(false);
    list->clear();
    // The IDs are assigned by position below, so the list must keep the order of rows.
    list->setSortingEnabled(false);
    // All rows in one insertion: an item made on the list looks for itself among all rows
    // already there (quadratic for a long list).
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows.size()));
    for (const TDisplayEntry& e : rows) texts.append(e.text);
    list->addItems(texts);
    {
        // The IDs of rows nobody has seen yet: no change to tell row by row.
        const QSignalBlocker quiet(list->model());
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setData(Qt::UserRole,
                                   QVariant::fromValue<qint64>(rows[static_cast<size_t>(i)].id));
    }
    if (listShowsGroupGaps(cls) && list->count() > 0) {
        // Divides first, so the height is a multiple of 7: a row of 20 becomes 35 and one of 18
        // becomes 28. The extra height shows as the gap behind a group.
        const int tall = list->sizeHintForRow(0) / 4 * 7;
        const QFontMetrics metrics(list->font());
        for (const size_t row : groupEndRows(rows)) {
            QListWidgetItem* item = list->item(static_cast<int>(row));
            item->setSizeHint(QSize(metrics.horizontalAdvance(item->text()) + 8, tall));
        }
    }
    list->setUpdatesEnabled(true);
    if (seekBox) replaceSeekWords(seekBox, seekWords);
    if (selectedId != 0) (void)selectListBoxByObject(list, selectedId);
    // Enables the list only if this call disabled it, so a caller such as fillListBoxWithItems
    // keeps control of its own disabling.
    if (wasEnabled) list->setEnabled(true);
}

void retextSeekBoxFirstEntry(QComboBox* box, const QString& text) {
    if (!box || box->count() == 0) return;
    const QString old = box->itemText(0);
    const QString shown = box->currentText();
    // Must be found out before the entry is changed, because the box may then show the new text by
    // itself. A search the user has typed is put back; only the text of the first entry follows
    // the change.
    const bool showedFirst = shown.trimmed().compare(old.trimmed(), Qt::CaseInsensitive) == 0;
    box->setItemText(0, text);
    const QString wanted = showedFirst ? text : shown;
    if (box->currentText() != wanted) box->setEditText(wanted);
}

void makeSeekBox(QComboBox* box) {
    if (!box) return;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Must come after setEditable(true), which creates the line edit and gives it a completer;
    // without one, typed text is not completed to a listed word.
    box->setCompleter(nullptr);
}

// Exchanges the words while the user may be typing: text, caret and marked part of the line edit
// come out as they went in.
void replaceSeekWords(QComboBox* box, const QStringList& words) {
    if (!box) return;
    const int count = box->count();
    bool same = count == words.size();
    for (int i = 0; same && i < count; ++i) same = box->itemText(i) == words.at(i);
    // Leaving early with equal words spares the line edit any disturbance.
    if (same) return;

    QLineEdit* edit = box->lineEdit();
    const QString text = box->currentText();
    const int caret = edit ? edit->cursorPosition() : 0;
    const int markStart = edit ? edit->selectionStart() : -1;
    const int markLength = edit ? edit->selectionLength() : 0;
    const int chosen = box->currentIndex();
    const QSignalBlocker block(box);
    if (chosen < 0 && count > 0 && !words.isEmpty()) {
        // The first entry stays in place and nothing is chosen: the box leaves its text alone
        // (an empty box given all its entries at once would choose the first and show it).
        if (box->itemText(0) != words.first()) box->setItemText(0, words.first());
        if (count > 1) box->model()->removeRows(1, count - 1);
        box->insertItems(1, words.mid(1));
    } else {
        box->clear();
        box->addItems(words);
    }
    // The entry that was chosen is chosen again while one reads as the text.
    const int again = chosen >= 0 ? box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) : -1;
    if (box->currentIndex() != again) box->setCurrentIndex(again);
    // Setting the text would move the caret and drop the mark, so it is done only when the refill
    // changed the text.
    if (!edit || edit->text() == text) return;
    edit->setText(text);
    if (markLength > 0) {
        // The caret stands at the end of the marked part it was moved from.
        if (caret == markStart)
            edit->setSelection(markStart + markLength, -markLength);
        else
            edit->setSelection(markStart, markLength);
    } else {
        edit->setCursorPosition(caret);
    }
}

QStringList externFilterChoices(bool withFirst) {
    QStringList choices;
    if (withFirst) choices.append(GetLngTextCr(268));
    choices << GetLngTextCr(269) << GetLngTextCr(270);
    return choices;
}

void fillExternFilterCombo(QComboBox* box, bool withFirst) {
    if (!box) return;
    const int index = box->currentIndex();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(externFilterChoices(withFirst));
    // Keeps the position, not the text: no selection becomes the first entry, and position 2
    // becomes 1 when only two entries remain.
    box->setCurrentIndex(std::clamp(index, 0, static_cast<int>(box->count()) - 1));
}

std::optional<TDisplayList> fillListBoxWithItems(QListWidget* list, int cls, const TItemList* items,
                                                 QComboBox* seekBox, const TSearchListOptions& options) {
    if (!list) return std::nullopt;
    const bool wasEnabled = list->isEnabled();
    // Disabled for the whole build, because messages may run during it and the user could
    // otherwise act on rows about to be replaced.
    if (wasEnabled) list->setEnabled(false);
    TSearchListOptions opts = options;
    if (seekBox) opts.searchText = seekBox->currentText();
    QStringList words;
    // The local list receives the words when the caller did not ask for them; the search box needs
    // them in both cases.
    if (seekBox && !opts.seekWords) opts.seekWords = &words;
    const QListWidgetItem* selected = list->currentItem();
    // Kept as an ID, not as an item pointer, since code run by messages during the build could
    // replace the items.
    const int64_t selectedId = selected ? selected->data(Qt::UserRole).toLongLong() : 0;
    std::optional<TDisplayList> result = buildSearchResultList(cls, items, opts);
    // Without a result the rows, the selection and the words of the search box stay as they were.
    if (result)
        showDisplayList(list, *result, seekBox, opts.seekWords ? *opts.seekWords : QStringList(), selectedId,
                        cls);
    if (wasEnabled) list->setEnabled(true);
    return result;
}

} // namespace clavora
