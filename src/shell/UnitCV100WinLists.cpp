// Record lists, search lists and choice lists.
#include "shell/UnitCV100WinLists.h"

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
#include <QListWidget>
#include <QSet>
#include <algorithm>
#include <map>

namespace clavora {

namespace {
const QString kChildMark = QStringLiteral(" \u00BB ");

int compareKeys(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Sorted insertion into parallel key and entry lists: after equal keys.
template <class Entry>
void insertSorted(std::vector<QString>& keys, std::vector<Entry>& entries, const QString& key, Entry entry) {
    const auto at = std::upper_bound(keys.begin(), keys.end(), key, [](const QString& k, const QString& e) {
        return compareKeys(k, e) < 0;
    });
    const auto index = at - keys.begin();
    keys.insert(at, key);
    entries.insert(entries.begin() + index, std::move(entry));
}

bool isHiddenKeySystem(int64_t id) {
    const TUserAuth& auth = userAuth();
    if (auth.HiddenKeySystems.count() == 0) return false;
    const int64_t ks = getItemKeySystemOfDoor(id);
    return ks > 0 && auth.HiddenKeySystems.indexOf(ks) >= 0;
}

void sortChoices(TChoiceList& list, int from) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin() + from, list.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
}

TChoiceList fromStrings(const TStringList& strings) {
    TChoiceList list;
    list.reserve(strings.count());
    for (int i = 0; i < strings.count(); ++i)
        list.append({strings.getWide(i), itemIDFromObject(strings.getObject(i))});
    return list;
}

const TItemList* hiddenKeySystems() {
    const TItemList& hidden = userAuth().HiddenKeySystems;
    return hidden.count() > 0 ? &hidden : nullptr;
}

const QString kDash = QStringLiteral("-");
} // namespace

// ---------------------------------------------------------------------------------------------
// Matching

QString searchQueryOf(const QString& searchText) {
    const QString query = searchText.trimmed();
    if (query.toUpper() == QStringLiteral("ALLE ANZEIGEN")) return {};
    return query;
}

QString leadingWordOf(const QString& text) {
    int candidate = -1;
    bool seenTab = false;
    for (auto i = text.size() - 1; i >= 1; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            candidate = -1;
            seenTab = true;
        } else if (c == QLatin1Char(' ')) {
            candidate = static_cast<int>(i);
            if (seenTab) break;
        }
    }
    return candidate < 0 ? QString() : text.left(candidate).trimmed();
}

QStringList seekWordsOf(const QStringList& words) {
    std::map<QString, std::pair<QString, int>> counts; // upper case → first spelling, count
    for (const QString& w : words) {
        if (w.isEmpty()) continue;
        auto& entry = counts[w.toUpper()];
        if (entry.second == 0) entry.first = w;
        ++entry.second;
    }
    QStringList result;
    for (const auto& [key, entry] : counts)
        if (entry.second >= 2) result.append(entry.first);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(result.begin(), result.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    result.prepend(UnitCV100::GetText(70));
    return result;
}

// ---------------------------------------------------------------------------------------------
// Display lists

std::optional<TDisplayList> buildSearchResultList(int cls, const TItemList* items,
                                                  const TSearchListOptions& options) {
    if (!items) return std::nullopt;
    TMiniDB& db = mainDB();
    const int32_t startCount = options.abortCounter ? options.abortCounter->load() : 0;
    selectListSortKeyBuilder(cls);
    const TListSortKeyBuilder builder = gListSortKeyBuilder();
    TSearchLikeGoogle matcher;
    matcher.setQuery(searchQueryOf(options.searchText));

    const TUserAuth& auth = userAuth();
    const bool filterKeySystems = options.keySystem == kAllKeySystems && auth.HiddenKeySystems.count() > 0;
    const bool filterBuildings = auth.HiddenBuildings.count() > 0;
    const TItemList& created = shellGlobals().createdItems;

    TDisplayList result;
    std::vector<QString> keys;
    result.reserve(static_cast<size_t>(items->count()));
    keys.reserve(static_cast<size_t>(items->count()));
    QSet<int64_t> inResult;
    QStringList words;

    int32_t n = 0;
    for (const int64_t id : *items) {
        if (options.abortCounter && n % 64 == 0) {
            platform::messagePump().processMessages();
            if (options.abortCounter->load() != startCount) return std::nullopt;
        }
        ++n;
        QString text = QString::fromUtf8(db.getCachedText(id, options.skipDeleted));
        if (text.isEmpty()) {
            if (options.skipDeleted) continue;
            text = QStringLiteral("unknown");
        }
        if (options.keySystem != kAllKeySystems) {
            const bool match = cls == rcDoor ? itemMatchesKeySystem(id, options.keySystem)
                                             : db.getItemKeySystem(id) == options.keySystem;
            if (!match) continue;
        }
        if ((filterKeySystems || filterBuildings) && created.indexOf(id) < 0) {
            if (filterKeySystems && isHiddenKeySystem(id)) continue;
            if (filterBuildings && !isItemVisibleUnderHiddenBuildings(id, auth.HiddenBuildings)) continue;
        }
        if (options.seekWords) words.append(leadingWordOf(text));
        if (!matcher.isEmpty()) {
            const QString part = options.noTabCut ? text : text.section(QLatin1Char('\t'), 0, 0);
            if (!matcher.matches(part)) continue;
        }
        if (inResult.contains(id) && db.hasLinksOfClass(id, 11)) continue;

        TSortKeyRequest request{id, cls, text, true};
        const TSortKeys sortKeys = builder(request);
        QString key = sortKeys.key;
        QString shown = text;
        if (request.parentID != 0 || !sortKeys.parentKey.isEmpty()) {
            if (request.parentID != 0 && !inResult.contains(request.parentID)) {
                insertSorted(keys, result, sortKeys.parentKey,
                             TDisplayEntry{request.parentText, request.parentID});
                inResult.insert(request.parentID);
            }
            key = sortKeys.parentKey + key;
            shown = kChildMark + text;
        }
        insertSorted(keys, result, key, TDisplayEntry{shown, id});
        inResult.insert(id);
    }
    if (options.seekWords) *options.seekWords = seekWordsOf(words);
    return result;
}

std::vector<TCheckEntry> buildCheckList(int cls, const TItemList& linked, const TCheckListOptions& options) {
    TMiniDB& db = mainDB();
    selectListSortKeyBuilder(cls);
    const TListSortKeyBuilder builder = gListSortKeyBuilder();
    TSearchLikeGoogle matcher;
    matcher.setQuery(searchQueryOf(options.searchText));
    TItemList records;
    db.fillActiveItemsOfClass(cls, records);

    std::vector<QString> keys;
    std::vector<TCheckEntry> result;
    keys.reserve(static_cast<size_t>(records.count() / 2));
    const auto keyOf = [&](int64_t id, const QString& text) {
        TSortKeyRequest request{id, cls, text};
        return builder(request).key;
    };
    for (const int64_t id : records) {
        if (linked.indexOf(id) < 0) continue;
        if (options.building != 0 && buildingOfItem(id) != options.building) continue;
        if (!TShellServices::isVisibleToUser(id)) continue;
        const QString text = QString::fromUtf8(db.getCachedText(id, false));
        if (!matcher.isEmpty() && !matcher.matches(text)) continue;
        insertSorted(keys, result, keyOf(id, text), TCheckEntry{text, id, true});
    }
    std::vector<QString> otherKeys;
    std::vector<TCheckEntry> others;
    QStringList words;
    for (const int64_t id : records) {
        if (id == options.excludeId || linked.indexOf(id) >= 0) continue;
        if (options.keySystem != 0 && db.getItemKeySystem(id) != options.keySystem) continue;
        if (options.building != 0 && buildingOfItem(id) != options.building) continue;
        if (!TShellServices::isVisibleToUser(id)) continue;
        const QString text = QString::fromUtf8(db.getCachedText(id, false));
        if (text.isEmpty()) continue;
        if (options.seekWords) words.append(leadingWordOf(text));
        if (!options.showUnlinked || (!matcher.isEmpty() && !matcher.matches(text))) continue;
        insertSorted(otherKeys, others, keyOf(id, text), TCheckEntry{text, id, false});
    }
    result.insert(result.end(), others.begin(), others.end());
    if (options.seekWords) *options.seekWords = seekWordsOf(words);
    return result;
}

void applyCheckListToItemList(const std::vector<TCheckEntry>& entries, TItemList& items) {
    for (const TCheckEntry& e : entries) {
        if (e.id == 0) continue;
        if (e.checked) {
            if (items.indexOf(e.id) < 0) items.add(e.id);
        } else {
            items.remove(e.id);
        }
    }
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
    systems.removeIf([&](const auto& e) {
        return e.second > kBuildingKeySystemBase &&
               hiddenBuildings.indexOf(e.second - kBuildingKeySystemBase) >= 0;
    });
    sortChoices(systems, 0);
    TChoiceList list;
    if (forFilter) {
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
    if (withUnassigned) list.insert(1, {UnitCV100::GetText(72), kAllKeySystems});
    return list;
}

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
    if (withDash) list.prepend({kDash, 0});
    return list;
}

TChoiceList buildingChoices(int64_t keySystem) {
    TMiniDB& db = mainDB();
    TChoiceList list;
    for (const auto& entry : buildBuildingList(false, true)) {
        if (keySystem != 0) {
            int64_t ks = db.getItemKeySystem(entry.second);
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

int choiceIndexForId(const TChoiceList& choices, int64_t id) {
    if (choices.isEmpty()) return -1;
    if (id == 0) return 0;
    for (int i = 1; i < choices.size(); ++i)
        if (choices[i].second == id) return i;
    if (id >= kBuildingKeySystemBase) {
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].second == kBuildingKeySystemBase) return i;
    }
    return 0;
}

int64_t choiceSelectedId(const TChoiceList& choices, int selectedIndex, int64_t ownValue) {
    if (selectedIndex < 0 || selectedIndex >= choices.size())
        return !choices.isEmpty() && choices[0].second == kAllKeySystems ? kAllKeySystems : 0;
    const int64_t value = choices[selectedIndex].second;
    return value == kBuildingKeySystemBase ? ownValue : value;
}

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
    if (choices.isEmpty()) {
        if (box->count() > 0) box->setCurrentIndex(0);
        return;
    }
    int64_t previous = 0;
    if (box->currentIndex() >= 0)
        previous = box->currentData().toLongLong();
    else if (choices.first().second == kAllKeySystems)
        previous = kAllKeySystems;
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& [text, value] : choices) box->addItem(text, QVariant::fromValue<qint64>(value));
    box->setCurrentIndex(std::max(choiceIndexForId(choices, previous), 0));
}

void fillListBoxWithItems(QListWidget* list, int cls, const TItemList* items, QComboBox* seekBox,
                          const TSearchListOptions& options) {
    if (!list) return;
    const bool wasEnabled = list->isEnabled();
    if (wasEnabled) list->setEnabled(false);
    TSearchListOptions opts = options;
    if (seekBox) opts.searchText = seekBox->currentText();
    QStringList words;
    if (seekBox) opts.seekWords = &words;
    const QListWidgetItem* selected = list->currentItem();
    const qint64 selectedId = selected ? selected->data(Qt::UserRole).toLongLong() : 0;
    const std::optional<TDisplayList> result = buildSearchResultList(cls, items, opts);
    if (result) {
        list->setUpdatesEnabled(false);
        list->clear();
        list->setSortingEnabled(false);
        for (const TDisplayEntry& e : *result) {
            auto* item = new QListWidgetItem(e.text, list);
            item->setData(Qt::UserRole, QVariant::fromValue<qint64>(e.id));
        }
        list->setUpdatesEnabled(true);
        if (seekBox) {
            const QString text = seekBox->currentText();
            const QSignalBlocker block(seekBox);
            seekBox->clear();
            seekBox->addItems(words);
            seekBox->setCurrentIndex(-1);
            seekBox->setEditText(text);
        }
        if (selectedId != 0) (void)selectListBoxByObject(list, selectedId);
    }
    if (wasEnabled) list->setEnabled(true);
}

} // namespace clavora
