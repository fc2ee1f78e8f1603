#pragma once
// The record lists of the pages and the entries of their choice boxes, built without widgets:
// a display list is the records' display texts, each with its record ID, in the order of their
// sort keys; a choice list is texts with a number (0 for "-", 1001 for a building's own key
// system, kAllKeySystems for "all", else a record ID or key-system number). Every list applies
// the logged-in user's hidden key systems and buildings (records made here in this run stay
// visible). The thin widget fillers at the end put such lists into list and combo boxes.
#include "database/ItemListUnit.h"
#include "domain/SearchLikeGoogleUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;

namespace clavora {

struct TDisplayEntry {
    QString text;
    int64_t id = 0;
    bool operator==(const TDisplayEntry&) const = default;
};
using TDisplayList = std::vector<TDisplayEntry>;

// The query of a search text: trimmed; "alle anzeigen" in any case means no query.
QString searchQueryOf(const QString& searchText);

// The word a seek box offers for a text ('' for none): the text before its first blank; for a
// text with columns (TAB), the text before the last blank in front of the last TAB.
QString leadingWordOf(const QString& text);
// The distinct words seen at least twice, sorted, with "alle anzeigen" first.
QStringList seekWordsOf(const QStringList& words);

struct TSearchListOptions {
    QString searchText;
    bool skipDeleted = false;
    // Match the whole text rather than the part before the first TAB.
    bool noTabCut = false;
    // kAllKeySystems: every key system (the user's hidden ones still apply).
    int64_t keySystem = 2147483647;
    // A build gives way every 64 records and stops when the counter moved on (a newer build
    // started); null: never.
    const std::atomic<int32_t>* abortCounter = nullptr;
    // Collects the seek words (distinct leading words seen twice, "alle anzeigen" first).
    QStringList* seekWords = nullptr;
    // The seek words are known already (from a build on the same records): given as they are.
    const QStringList* knownSeekWords = nullptr;
    // Collects, in the order of items, the records that passed every test and the search text.
    TItemList* matchedItems = nullptr;
    // Told whether a row came in as a parent or a child (such rows follow their relatives).
    bool* rowsOfParents = nullptr;
};

// The rows that match the search text (the part before a TAB unless noTabCut), in their order:
// for a list built without parent and child rows, the list a build on the same records for
// that search text gives when it narrows the one the rows were built for (searchTextNarrows).
TDisplayList narrowDisplayList(const TDisplayList& rows, const QString& searchText, bool noTabCut);

// Keys and cylinders sorted by locking (sort mode 2) show a gap after each group: the rows
// whose columns (the text after the first TAB) differ from the next row's end a group. Whether
// the class's list shows the gaps now, and the rows that end a group (the last row never).
bool listShowsGroupGaps(int cls);
std::vector<size_t> groupEndRows(const TDisplayList& rows);

// The order of the keys: by key (case ignored), equal keys in the order they came; the
// indices into keys.
std::vector<size_t> stableSortKeyOrder(const std::vector<QString>& keys);

// Whether every text the new search text matches is matched by the old one as well, so that a
// list built for the old search text can be narrowed to the new one: the new query is the old
// one with more typed after it, without quotes (a phrase may end), and it is no "show all".
bool searchTextNarrows(const QString& oldSearchText, const QString& newSearchText);

// The sorted, filtered display list of the class's records among items; none without items
// or when the build was superseded. A child record (parent in "l10") follows its parent, shown
// with " » " in front; a parent missing from items is brought in. The records are taken one by
// one in the order of items, and one that does not match the search text changes nothing: a
// build for a narrower search text on the matched records of a build for the wider one gives
// the same list.
std::optional<TDisplayList> buildSearchResultList(int cls, const TItemList* items,
                                                  const TSearchListOptions& options);

// The check list of a class in sort-key order: the linked records ticked and, with
// showUnlinked, the others unticked among them; hidden records left out.
struct TCheckEntry {
    QString text;
    int64_t id = 0;
    bool checked = false;
};
struct TCheckListOptions {
    QString searchText;
    bool showUnlinked = true;
    int64_t excludeId = 0;
    int64_t keySystem = 0; // 0: any
    int64_t building = 0;  // 0: any
    QStringList* seekWords = nullptr;
};
std::vector<TCheckEntry> buildCheckList(int cls, const TItemList& linked, const TCheckListOptions& options);
// Every entry with an ID is added to items when ticked and removed when not.
void applyCheckListToItemList(const std::vector<TCheckEntry>& entries, TItemList& items);

// ---------------------------------------------------------------------------------------------
// Choice lists (TChoiceList of shell/BasicsWinUnit.h: text and number)

// The numbered key systems, sorted, without the user's hidden ones.
TChoiceList numberedKeySystemChoices();
// The buildings card's box: "-", "eigene Anlage" (1001), the numbered key systems; the doors
// card's: "-", "am Gebäude" (1001), the same.
TChoiceList buildingCardKeySystemChoices();
TChoiceList doorCardKeySystemChoices();
// The global list: "-" (0), then numbered and building key systems sorted, hidden ones left
// out; for filters phrase 186 (kAllKeySystems) first and phrase 185 (0) in place of "-".
TChoiceList keySystemChoices(bool forFilter);
// Building names sorted with their IDs; hidden buildings left out when asked; withAll
// "alle Gebäude" (0) first.
TChoiceList buildBuildingList(bool withAll, bool skipHidden);
// The building filter of a page: "alle Gebäude", for doors and persons "ohne Gebäude-Zuordnung"
// (kAllKeySystems) second, then the visible buildings.
TChoiceList buildingFilterChoices(bool withUnassigned);
// Sorted names of the items, deleted ones left out except selectedId; withAll "alle anzeigen"
// (kAllKeySystems) first, withDash "-" (0) before it.
TChoiceList itemChoices(const TItemList& items, bool withDash, bool withAll, int64_t selectedId);
// Buildings of the key system (0: all); a building with its own key system counts as system
// 1001 + its ID unless keySystem is 1001.
TChoiceList buildingChoices(int64_t keySystem);
// Departments with "alle Abteilungen" first when asked.
TChoiceList departmentChoices(bool withAll);

// The index to select for the id: its entry; when none (index 0 counts as none) ids from 1001
// on choose the entry 1001 when there is one, other ids the first entry; id 0 the first entry.
int choiceIndexForId(const TChoiceList& choices, int64_t id);
// The number of the selected entry (1001 replaced by ownValue); nothing selected: kAllKeySystems
// when the first entry is that, else 0.
int64_t choiceSelectedId(const TChoiceList& choices, int selectedIndex, int64_t ownValue);
// The number of the key system with that name (trimmed, case ignored) among the visible key
// systems; 0 when none.
int64_t findKeySystemByName(const QString& name);

// The choices of a listing's extern filter: "alle" (only withFirst), "nur extern", "nur intern".
QStringList externFilterChoices(bool withFirst);

// ---------------------------------------------------------------------------------------------
// Widget fillers

// Fills the extern filter with its choices, keeping the selected index.
void fillExternFilterCombo(QComboBox* box, bool withFirst);

// Refills the box keeping the selected number (none selected: kAllKeySystems when the first new
// entry is that, else 0); an empty list selects the first entry only.
void assignComboItemsKeepSelection(QComboBox* box, const TChoiceList& choices);
// Fills the list box with the display list (item data: the ID), keeping the selected ID; a
// superseded build (none) leaves the old items. The seek box gets the seek words (also left in
// options.seekWords when that is given). The list shown, none when superseded.
std::optional<TDisplayList> fillListBoxWithItems(QListWidget* list, int cls, const TItemList* items,
                                                 QComboBox* seekBox, const TSearchListOptions& options);
// Puts the rows into the list box (item data: the ID), selecting the row of keepSelected (none:
// of the selected row's ID); the seek box gets the seek words and keeps its text. The rows of
// a class that shows group gaps now end each group with a row 7/4 as tall.
void showDisplayList(QListWidget* list, const TDisplayList& rows, QComboBox* seekBox,
                     const QStringList& seekWords, std::optional<int64_t> keepSelected = std::nullopt,
                     int cls = 0);

// Makes the box a search box: typed text only, no entry added on Return and no completion
// written into the text (every typed key stays as typed; the words are offered in the drop-down).
void makeSeekBox(QComboBox* box);
// Gives a search box's first entry (its "show all") a new text, as after a change of language:
// a box that showed the old entry shows the new one; a text typed into it stays.
void retextSeekBoxFirstEntry(QComboBox* box, const QString& text);
// Replaces the search box's words (nothing when they are the same). The typed text, the caret,
// the marked part and, when the text is not touched, the undo steps stay; an entry that was
// chosen is chosen again when one equal to the text is still there.
void replaceSeekWords(QComboBox* box, const QStringList& words);

} // namespace clavora
