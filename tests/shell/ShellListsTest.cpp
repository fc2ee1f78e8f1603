/*
 * Runs the list builders and their helpers on a few records or literal texts and checks which rows
 * come out, in what order and how marked. The ShellListsTest cases store records through the
 * fixture, mostly collect them with all() and hand them to a builder; hidden lists, sort modes and
 * language are shared state that a test changes between two calls to show the effect. The plain
 * tests need no database and go through tables of cases. The last two tests belong together: one
 * settles when a new search text narrows the old one, the other that building from the earlier
 * matches then equals a full build.
 */
#include "ShellServicesFixture.h"

#include "domain/UnitCV100SortKeys.h"
#include "domain/UserAuthUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "support/LngTestSupport.h"

#include <QComboBox>
#include <QListWidget>

#include <algorithm>

namespace clavora::test {
namespace {

using namespace Qt::StringLiterals;

class ShellListsTest : public ShellServicesFixture {
protected:
    QStringList texts(const TDisplayList& list) const {
        QStringList out;
        for (const auto& e : list) out << e.text;
        return out;
    }
    // The result is the candidate list for buildSearchResultList, which takes it by pointer, so
    // callers keep it in a local that outlives the build.
    TItemList all(int cls) {
        TItemList list;
        db().fillItemsOfClass(cls, list);
        return list;
    }
};

TEST_F(ShellListsTest, ShowAllInAnyCaseListsEverything) {
    item(rcDoor, {{"n", "Nord 1"}});
    item(rcDoor, {{"n", "Sued 2"}});
    const TItemList doors = all(rcDoor);
    // Case and surrounding blanks do not matter for the show-all text, and an empty search means
    // the same: each of the three lists both doors.
    for (const char* search : {"alle anzeigen", "  ALLE Anzeigen ", ""}) {
        TSearchListOptions options;
        options.searchText = QString::fromUtf8(search);
        const auto list = buildSearchResultList(rcDoor, &doors, options);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->size(), 2u) << search;
    }
    TSearchListOptions options;
    options.searchText = QStringLiteral("sued");
    EXPECT_EQ(buildSearchResultList(rcDoor, &doors, options)->size(), 1u);
    // No item list at all gives no result, which differs from a result with zero rows; callers
    // have to test the returned value before using it.
    EXPECT_FALSE(buildSearchResultList(rcDoor, nullptr, options));
}

TEST_F(ShellListsTest, ChildBringsItsParentRightBeforeIt) {
    const int64_t parent = item(rcKey, {{"n", "Haupt"}});
    const int64_t child = item(rcKey, {{"n", "Kopie"}});
    const int64_t other = item(rcKey, {{"n", "Anderer"}});
    db().linkParentChild(parent, child);
    // The parent is left out on purpose. Two records go in and three rows come out, because the
    // build fetches the parent of a child by itself.
    TItemList items;
    items.add(child);
    items.add(other);
    const auto list = buildSearchResultList(rcKey, &items, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const auto at = std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.id == child; });
    // The child must not be the first row, otherwise at - 1 below would point before the list.
    ASSERT_NE(at, list->begin());
    EXPECT_EQ((at - 1)->id, parent);
    // A child's row is marked by a blank, a right-pointing double angle quote and another blank in
    // front of its text.
    EXPECT_TRUE(at->text.startsWith(QStringLiteral(" \u00BB "))) << at->text.toStdString();
}

TEST_F(ShellListsTest, HiddenKeySystemsAndBuildingsAreLeftOutExceptRecordsMadeHere) {
    const int64_t building = item(rcBuilding, {{"n", "Haus"}});
    const int64_t k1 = item(rcDoor, {{"n", "Eins"}, {"ks", "1"}});
    const int64_t k2 = item(rcDoor, {{"n", "Zwei"}, {"ks", "2"}});
    // This door has no key system, so only its link to the building can hide it.
    const int64_t k3 = item(rcDoor, {{"n", "Drei"}});
    link(k3, building);
    const TItemList keys = all(rcDoor);
    // Sorted by id, so the comparisons below check which records are listed and not their display
    // order.
    const auto ids = [&](const TSearchListOptions& o) {
        std::vector<int64_t> out;
        const auto list = buildSearchResultList(rcDoor, &keys, o);
        for (const auto& e : *list) out.push_back(e.id);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<int64_t>{k1, k2, k3})) << "no hidden lists: no filter";

    userAuth().HiddenKeySystems.add(2);
    userAuth().HiddenBuildings.add(building);
    // k2 falls out through key system 2 and k3 through its building; k1 has key system 1 and no
    // building, so it stays.
    EXPECT_EQ(ids({}), (std::vector<int64_t>{k1}));
    TSearchListOptions one;
    one.keySystem = 2;
    EXPECT_EQ(ids(one), (std::vector<int64_t>{k2})) << "a chosen key system is not filtered again";
    one.keySystem = 1;
    EXPECT_EQ(ids(one), (std::vector<int64_t>{k1}));

    // A record entered in createdItems is listed although its building is hidden. k2 is not
    // entered there and stays out.
    shellGlobals().createdItems.add(k3);
    EXPECT_EQ(ids({}), (std::vector<int64_t>{k1, k3}));
}

TEST_F(ShellListsTest, PersonsWithUmlautsStandBesideTheirLetters) {
    // The names go in unsorted, so the expected order cannot come from the order of creation.
    for (const QString& name : {u"Zander"_s, u"\u00D6zdemir"_s, u"adam"_s, u"\u00C4rger"_s, u"Oben"_s,
                                u"\u00FCbel"_s, u"Ute"_s, u"Zorn"_s})
        item(rcPerson, {{"n", name.toUtf8()}});
    const TItemList persons = all(rcPerson);
    const auto list = buildSearchResultList(rcPerson, &persons, {});
    ASSERT_TRUE(list);
    // An umlaut sorts with its base letter and case is ignored: Oben stands before the name with O
    // umlaut because b precedes z, and the u umlaut of the next name before Ute because b precedes
    // t. By plain character codes the umlauts would follow Z and adam would come after Zorn.
    EXPECT_EQ(texts(*list), QStringList({u"adam"_s, u"\u00C4rger"_s, u"Oben"_s, u"\u00D6zdemir"_s,
                                         u"\u00FCbel"_s, u"Ute"_s, u"Zander"_s, u"Zorn"_s}));
}

TEST_F(ShellListsTest, SeekWordsNeedTwoOccurrences) {
    item(rcPerson, {{"n", "Meier Hans"}});
    item(rcPerson, {{"n", "Meier Eva"}});
    item(rcPerson, {{"n", "Schulz Udo"}});
    const TItemList persons = all(rcPerson);
    QStringList words;
    TSearchListOptions options;
    // The words are a second result of the same build, written through this pointer.
    options.seekWords = &words;
    ASSERT_TRUE(buildSearchResultList(rcPerson, &persons, options));
    ASSERT_FALSE(words.isEmpty());
    // The first entry is a fixed text, not a word found in the records. Meier follows because two
    // rows begin with it, while Schulz occurs once and is left out.
    EXPECT_EQ(words.first(), UnitCV100::GetText(70));
    EXPECT_TRUE(words.contains(QStringLiteral("Meier")));
    EXPECT_FALSE(words.contains(QStringLiteral("Schulz")));

    EXPECT_EQ(leadingWordOf(QStringLiteral("Tuer 4 Nord")), QStringLiteral("Tuer"));
    // A tab in the text changes how much is kept: the same words give "Tuer" without a column
    // behind them and "Tuer 4" with one. A single word has no leading part and gives an empty
    // string.
    EXPECT_EQ(leadingWordOf(QStringLiteral("Tuer 4 Nord\tHaus")), QStringLiteral("Tuer 4"));
    EXPECT_EQ(leadingWordOf(QStringLiteral("Einwort")), QString());
}

TEST_F(ShellListsTest, ASupersededBuildGivesNothing) {
    for (int i = 0; i < 100; ++i) item(rcDoor, {{"n", QByteArray("T") + QByteArray::number(i)}});
    const TItemList doors = all(rcDoor);
    // The build watches this number through abortCounter. While it stays the same the build is
    // current; a change means that a newer request has replaced it.
    std::atomic<int32_t> counter{1};
    TSearchListOptions options;
    options.abortCounter = &counter;
    EXPECT_TRUE(buildSearchResultList(rcDoor, &doors, options));
    // A newer request starts while the build lets messages run.
    struct Bump final : platform::MessagePump {
        // Has no initial value, so it must be set before the pump can run.
        std::atomic<int32_t>* counter;
        int runs = 0;
        void processMessages() override {
            // The first run leaves the counter alone, so the build passes that point and is
            // stopped in the middle of its work, at the second run.
            if (++runs == 2) ++*counter;
        }
    } bump;
    bump.counter = &counter;
    // Declared after bump and therefore destroyed before it, so the installed pump never outlives
    // its object.
    platform::ScopedMessagePump scoped(bump);
    // Giving up yields no list, not a partial one, so a caller cannot show half a result.
    EXPECT_FALSE(buildSearchResultList(rcDoor, &doors, options));
    EXPECT_EQ(bump.runs, 2) << "every 64 records";
}

TEST_F(ShellListsTest, CheckListSortsTickedAndUntickedTogether) {
    const int64_t a = item(rcCylinder, {{"n", "A"}});
    const int64_t b = item(rcCylinder, {{"n", "B"}});
    const int64_t c = item(rcCylinder, {{"n", "C"}});
    const int64_t d = item(rcCylinder, {{"n", "D"}});
    // c is added before a, so the order a, b, c, d below has to come from the builder. b and d are
    // found by class, as they are not in this list.
    TItemList linked;
    linked.add(c);
    linked.add(a);
    const auto entries = buildCheckList(rcCylinder, linked, {});
    std::vector<std::pair<int64_t, bool>> got;
    for (const TCheckEntry& e : entries) got.emplace_back(e.id, e.checked);
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, bool>>{{a, true}, {b, false}, {c, true}, {d, false}}));

    // Without the unlinked ones only the ticked remain, still in order.
    TCheckListOptions linkedOnly;
    linkedOnly.showUnlinked = false;
    const auto ticked = buildCheckList(rcCylinder, linked, linkedOnly);
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0].id, a);
    EXPECT_EQ(ticked[1].id, c);

    // The edits go by position: entries are sorted a, b, c, d, so index 1 is B and index 2 is C.
    auto changed = entries;
    changed[2].checked = false; // C
    changed[1].checked = true;  // B
    // Brings the existing list in line with the ticks: c is taken out, b is added, and a stays
    // because its tick did not change.
    applyCheckListToItemList(changed, linked);
    EXPECT_EQ(linked.indexOf(c), -1);
    EXPECT_GE(linked.indexOf(a), 0);
    EXPECT_GE(linked.indexOf(b), 0);
}

TEST_F(ShellListsTest, ListsByLockingLeaveAGapAfterEachGroup) {
    // Builds rows with running ids from 100. The text before the first tab is the name, the
    // columns behind it decide the group.
    const auto rowsOf = [](std::initializer_list<const char*> texts) {
        TDisplayList rows;
        int64_t id = 100;
        for (const char* t : texts) rows.push_back({QString::fromUtf8(t), id++});
        return rows;
    };
    struct Case {
        TDisplayList rows;
        // Index of the last row of each group except the final one, since no gap is needed after
        // the end of the list.
        std::vector<size_t> ends;
    };
    // Each row is compared with the next by its text behind the first tab. In the third case HS 1
    // covers rows 0 and 1 and HS 2 covers rows 2 and 3, which gives ends 1 and 3; HS 3 is the last
    // group and adds none. Rows without a tab count as a group with no columns, so in the fourth
    // case row 0 ends one group and row 2 the next.
    const std::vector<Case> cases = {
        {rowsOf({}), {}},
        {rowsOf({"S1\tHS 1"}), {}},
        {rowsOf({"S1\tHS 1", "S2\tHS 1", "S3\tHS 2", "S4\tHS 2", "S5\tHS 3"}), {1, 3}},
        {rowsOf({"S1", "S2\tHS 1", "S3\tHS 1", "S4"}), {0, 2}},
        {rowsOf({"S1\tA\tx", "S2\tA\ty"}), {0}}, // every column counts
        {rowsOf({"S1\tA", "S2\ta"}), {0}},           // case counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        EXPECT_EQ(groupEndRows(c.rows), c.ends);
    }

    // Shown: only keys and cylinders sorted by locking get the taller rows.
    const TViewSortModes saved = gViewSortModes();
    QListWidget list;
    // Gives the list a definite area to lay its rows out in, as it is measured without being
    // shown.
    list.resize(200, 300);
    // Row 1 is the only group end here: rows 0 and 1 share HS 1, and row 2 is the last group.
    const TDisplayList rows = rowsOf({"S1\tHS 1", "S2\tHS 1", "S3\tHS 2"});
    const auto heights = [&](int cls) {
        showDisplayList(&list, rows, nullptr, {}, std::nullopt, cls);
        std::vector<int> h;
        for (int i = 0; i < list.count(); ++i) h.push_back(list.visualItemRect(list.item(i)).height());
        return h;
    };
    gViewSortModes()[rcKey] = 2;
    // Doors get the same sort mode as keys, so that the class alone makes the difference between
    // the two measurements.
    gViewSortModes()[rcDoor] = 2;
    const std::vector<int> keys = heights(rcKey);
    ASSERT_EQ(keys.size(), 3u);
    // At least one and a half times the normal height. The product is formed before the division,
    // so a height of 17 asks for 25.
    EXPECT_GE(keys[1], keys[0] * 3 / 2) << "the gap after the group";
    EXPECT_EQ(keys[2], keys[0]);
    const std::vector<int> doors = heights(rcDoor);
    EXPECT_EQ(doors[1], doors[0]);
    // With another sort mode the key rows lie no longer in groups by locking, and the gap must go
    // even though the rows are the same.
    gViewSortModes()[rcKey] = 0;
    const std::vector<int> byName = heights(rcKey);
    EXPECT_EQ(byName[1], byName[0]);
    // The sort modes are global and would otherwise carry over into later tests.
    gViewSortModes() = saved;
}

TEST_F(ShellListsTest, TheExternFilterKeepsItsChoiceInEitherLanguage) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // The texts are looked up in the language set at the time of the call, so the language comes
    // before the choices are read.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    const QStringList german{QStringLiteral("alle"), QStringLiteral("nur extern"), QStringLiteral("nur intern")};
    EXPECT_EQ(externFilterChoices(true), german);
    // Without the first entry the others move up by one: "nur extern" has index 1 in the long list
    // and 0 in the short one.
    EXPECT_EQ(externFilterChoices(false), german.mid(1));
    QComboBox box;
    fillExternFilterCombo(&box, true);
    // Filling the box again must keep this position. The text cannot serve for that, as it changes
    // with the language.
    box.setCurrentIndex(2);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    fillExternFilterCombo(&box, true);
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.currentText(), QStringLiteral("internal only"));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    fillExternFilterCombo(&box, false);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.currentIndex(), 1) << "an index past the end takes the last";
    ResetGlobalLngEnv();
}

TEST_F(ShellListsTest, ChoiceSelectionRules) {
    const TChoiceList choices{{"-", 0}, {"eigene Anlage", 1001}, {"A1", 1}, {"A2", 2}};
    EXPECT_EQ(choiceIndexForId(choices, 2), 3);
    EXPECT_EQ(choiceIndexForId(choices, 0), 0);
    // 1050 is in no entry, yet it selects the one with id 1001, while the unknown id 77 falls back
    // to index 0.
    EXPECT_EQ(choiceIndexForId(choices, 1050), 1) << "a building's own key system";
    EXPECT_EQ(choiceIndexForId(choices, 77), 0);
    // Choosing that entry gives back the id passed in, 1050, and not the entry's own 1001, so the
    // record keeps its value.
    EXPECT_EQ(choiceSelectedId(choices, 1, 1050), 1050);
    // With nothing selected the id of the first entry counts: 0 here, 2147483647 in the filter
    // list below.
    EXPECT_EQ(choiceSelectedId(choices, -1, 0), 0);
    const TChoiceList filter{{"alle", 2147483647}, {"x", 3}};
    EXPECT_EQ(choiceSelectedId(filter, -1, 0), 2147483647);

    const int64_t h1 = item(rcBuilding, {{"n", "Zeta"}});
    const int64_t h2 = item(rcBuilding, {{"n", "Alpha"}});
    userAuth().HiddenBuildings.add(h1);
    const TChoiceList buildings = buildBuildingList(true, true);
    // Two entries remain: the leading one with id 0 and Alpha. Zeta is hidden from the user and is
    // not offered.
    ASSERT_EQ(buildings.size(), 2);
    EXPECT_EQ(buildings[0].second, 0);
    EXPECT_EQ(buildings[1].second, h2);
    EXPECT_EQ(buildingFilterChoices(true)[1].second, 2147483647);
}

// The order the lists had when every entry was inserted after its equal keys, one by one,
// comparing the keys as the lists compare them.
std::vector<size_t> orderBySortedInsertion(const std::vector<QString>& keys) {
    const TSortKeyCollator collator;
    std::vector<QString> sortedKeys;
    std::vector<size_t> order;
    for (size_t i = 0; i < keys.size(); ++i) {
        // upper_bound finds the place behind the equal keys, so these keep their input order. For
        // b, a, c the order grows from {0} to {1, 0} and then {1, 0, 2}.
        const auto at =
            std::upper_bound(sortedKeys.begin(), sortedKeys.end(), keys[i],
                             [&](const QString& k, const QString& e) { return collator.compare(k, e) < 0; });
        // Both vectors take the entry at the same position. This one goes first because the
        // insertion into sortedKeys below invalidates the iterator.
        order.insert(order.begin() + (at - sortedKeys.begin()), i);
        sortedKeys.insert(at, keys[i]);
    }
    return order;
}

TEST(ListSortOrder, OneStableSortGivesTheOrderOfSortedInsertion) {
    // Joins the parts of a sort key. The cases with it check that a key compares alike whether it
    // ends there, goes on with another part or has a longer part.
    const QString sep = QString::fromUtf16(kSortKeySeparator);
    const std::vector<std::vector<QString>> cases = {
        {},
        {QStringLiteral("b")},
        {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")},
        {QStringLiteral("Meier"), QStringLiteral("meier"), QStringLiteral("MEIER"), QStringLiteral("Abel")},
        {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y"),
         QStringLiteral("x")},
        {QString(), QStringLiteral("a"), QString(), QStringLiteral("A")},
        {QStringLiteral("M\u00FCller"), QStringLiteral("Mueller"), QStringLiteral("M\u00DCLLER"),
         QStringLiteral("Muller"), QStringLiteral("\u00C4rger"), QStringLiteral("Zoe")},
        {QStringLiteral("T\u00FCr 10") + sep + QStringLiteral("A"),
         QStringLiteral("T\u00FCr 1") + sep + QStringLiteral("B"), QStringLiteral("T\u00FCr 1"),
         QStringLiteral("t\u00FCr 1") + sep + QStringLiteral("B")},
        {QStringLiteral("Haupt") + sep + QStringLiteral("1"),
         QStringLiteral("Haupt") + sep + QStringLiteral("1") + QStringLiteral("Kopie"),
         QStringLiteral("Haupt") + sep + QStringLiteral("1"),
         QStringLiteral("haupt") + sep + QStringLiteral("1") + QStringLiteral("kopie")},
        {QStringLiteral("0000012"), QStringLiteral("0000002"), QString(kSortKeyLast) + QStringLiteral("x"),
         QStringLiteral("_a"), QStringLiteral("[a"), QStringLiteral("a")},
        // Letters whose case pairs lie apart, fold to another letter, or need two units.
        {QStringLiteral("Straße"), QStringLiteral("STRAẞE"), QStringLiteral("Strasse"),
         QStringLiteral("µm"), QStringLiteral("Μm"), QStringLiteral("μm"), QStringLiteral("ÿ"),
         QStringLiteral("Ÿ"), QStringLiteral("Σα"), QStringLiteral("ςα"),
         QStringLiteral("σα"), QStringLiteral("İstanbul"), QStringLiteral("istanbul"),
         QStringLiteral("ıstanbul"), QStringLiteral("ſun"), QStringLiteral("Sun"),
         QStringLiteral("Kelvin"), QStringLiteral("kelvin"), QStringLiteral("Жuk"),
         QStringLiteral("жuk"), QStringLiteral("𐐀x"), QStringLiteral("𐐨x"),
         QStringLiteral("𐐀"), QStringLiteral("�x"), QString(QChar(0xD801)) + QStringLiteral("a"),
         QString(QChar(0xDC00)) + QStringLiteral("a")},
    };
    for (const auto& keys : cases) {
        SCOPED_TRACE(QStringList(keys.begin(), keys.end()).join(u'|').toStdString());
        EXPECT_EQ(stableSortKeyOrder(keys), orderBySortedInsertion(keys));
    }
    // Many keys with many repetitions, in a scrambled order.
    std::vector<QString> many;
    // A fixed start value gives the same keys in each run. The unsigned arithmetic wraps by
    // definition.
    uint32_t r = 12345;
    for (int i = 0; i < 3000; ++i) {
        r = r * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // first.
        const uint32_t v = (r >> 8) % 400;
        // Three neighbouring values share a number: 6 gives "K2", 7 and 8 give "k2". With 3000
        // keys over 134 numbers many are equal or differ only in case, which shows whether the
        // sort is stable.
        many.push_back((v % 3 ? QStringLiteral("k") : QStringLiteral("K")) + QString::number(v / 3));
    }
    EXPECT_EQ(stableSortKeyOrder(many), orderBySortedInsertion(many));
}

// The search box's words: counted by their upper case, the first spelling standing for all,
// those seen twice or more in the order of a comparison that ignores case.
TEST(ListSeekWords, SpellingsCountTogetherAndTheFirstStandsForAll) {
    struct Case {
        QStringList words;
        QStringList expected; // after the entry that shows all
    };
    // In the sixth case b is seen three times and first as "b", a three times and first as "A", c
    // only once; the result is "A", "b". Empty words are not counted, even when repeated.
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("Meier")}, {}},
        {{QStringLiteral("Meier"), QStringLiteral("Schulz"), QStringLiteral("meier")},
         {QStringLiteral("Meier")}},
        {{QStringLiteral("meier"), QStringLiteral("MEIER"), QStringLiteral("Meier")},
         {QStringLiteral("meier")}},
        {{QString(), QString(), QStringLiteral("x")}, {}},
        {{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("a"),
          QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")},
         {QStringLiteral("A"), QStringLiteral("b")}},
        {{QStringLiteral("Tuer 4"), QStringLiteral("Tuer"), QStringLiteral("TUER 4"), QStringLiteral("tuer")},
         {QStringLiteral("Tuer"), QStringLiteral("Tuer 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(u'|').toStdString());
        EXPECT_EQ(seekWordsOf(c.words), QStringList{UnitCV100::GetText(70)} + c.expected);
    }
}

TEST(ListSearchNarrowing, WhichNewSearchTextsOnlyNarrowTheOldOne) {
    struct Case {
        const char* oldText;
        const char* newText;
        bool narrows;
    };
    // True means that a record found by the new text was also found by the old one, so the new
    // list can be built from the old matches. A show-all text as the old one allows any new text;
    // otherwise the new text has to continue the old one exactly, including case, and quoted
    // phrases rule it out.
    const Case cases[] = {
        {"", "m", true},
        {"m", "mu", true},
        {"mu", "mu ", true},
        {"mu ", "mu h", true},
        {" mu", " mue", true},
        {"^m", "^me", true},
        {"a b c d", "a b c d e", true},
        {"stra", "stra\u00DF", true},
        {"alle anzeigen", "x", true},
        {"alle anzeige", "alle anzeigen", false}, // "show all" lists more
        {"mu", "m", false},                       // a key taken back
        {"mu", "ma", false},
        {"m", "Mu", false},
        {"\"m", "\"mu", false}, // a phrase stands as a whole word
        {"m", "m \"a b\"", false},
        {"*\"m", "*\"mu", false},
        {"", "", true},
        {"x", "", false},
        {"", "ALLE ANZEIGEN", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + " -> " + c.newText);
        EXPECT_EQ(searchTextNarrows(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)), c.narrows);
    }
}

TEST_F(ShellListsTest, ANarrowedBuildOnTheMatchedRecordsGivesTheFullBuildsList) {
    const int64_t parent = item(rcKey, {{"n", "Haupt Nord"}});
    const int64_t copy1 = item(rcKey, {{"n", "Kopie Nord"}});
    const int64_t copy2 = item(rcKey, {{"n", "Kopie S\u00FCd"}});
    db().linkParentChild(parent, copy1);
    db().linkParentChild(parent, copy2);
    for (const char* n :
         {"Nordtor", "nord 2", "Halle Nord", "S\u00FCdtor", "Nebentor", "Mueller", "M\u00FCller"})
        item(rcKey, {{"n", n}});
    // Its name fits the "nord" typing, so it matters there whether deleted records are skipped.
    const int64_t gone = item(rcKey, {{"n", "Nord alt"}});
    ASSERT_TRUE(db().deleteItem(gone));
    db().releaseCurrentItem();
    // Children before their parent, as a list may hand them.
    TItemList items;
    const TItemList ascending = all(rcKey);
    // The signed index lets the loop end below 0 and skips an empty list.
    for (int32_t i = ascending.count() - 1; i >= 0; --i) items.add(ascending.get(i));

    // Each line is one user typing on: every text narrows the one before it, which is what allows
    // the matches to be passed along.
    const std::vector<std::vector<const char*>> typings = {
        {"", "n", "no", "nor", "nord", "nord ", "nord k"},
        {"k", "ko", "kopie", "kopie s"},
        {"^h", "^ha", "^hau"},
        {"m", "m\u00FC", "m\u00FCller"},
        {"alle anzeigen", "s", "s\u00FC"},
    };
    for (const bool skipDeleted : {true, false}) {
        for (const auto& typing : typings) {
            // Each typing starts from the complete list and without known words; only its later
            // steps build on earlier results.
            TItemList from = items;
            QStringList knownWords;
            for (const char* text : typing) {
                SCOPED_TRACE(std::string(text) + (skipDeleted ? " active" : " all"));
                TSearchListOptions full;
                full.searchText = QString::fromUtf8(text);
                full.skipDeleted = skipDeleted;
                QStringList fullWords;
                full.seekWords = &fullWords;
                const auto expected = buildSearchResultList(rcKey, &items, full);
                ASSERT_TRUE(expected);

                // The copy still points to fullWords, so seekWords is redirected below; otherwise
                // both builds would write into the same list.
                TSearchListOptions narrowed = full;
                TItemList matched;
                QStringList words;
                narrowed.matchedItems = &matched;
                narrowed.seekWords = &words;
                // The first step has no earlier words to pass on and leaves the option unset.
                if (!knownWords.isEmpty()) narrowed.knownSeekWords = &knownWords;
                const auto got = buildSearchResultList(rcKey, &from, narrowed);
                ASSERT_TRUE(got);
                EXPECT_EQ(*got, *expected);
                EXPECT_EQ(words, fullWords);
                // Carried over only after the build, which reads from as its input. The next text
                // then searches just these matches.
                from = matched;
                knownWords = words;
            }
        }
    }
}

} // namespace
} // namespace clavora::test
