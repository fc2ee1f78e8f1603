#include "ShellServicesFixture.h"

#include "domain/UserAuthUnit.h"
#include "shell/UnitCV100WinLists.h"

namespace clavora::test {
namespace {

class ShellListsTest : public ShellServicesFixture {
protected:
    QStringList texts(const TDisplayList& list) const {
        QStringList out;
        for (const auto& e : list) out << e.text;
        return out;
    }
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
    EXPECT_FALSE(buildSearchResultList(rcDoor, nullptr, options));
}

TEST_F(ShellListsTest, ChildBringsItsParentRightBeforeIt) {
    const int64_t parent = item(rcKey, {{"n", "Haupt"}});
    const int64_t child = item(rcKey, {{"n", "Kopie"}});
    const int64_t other = item(rcKey, {{"n", "Anderer"}});
    db().linkParentChild(parent, child);
    TItemList items;
    items.add(child);
    items.add(other);
    const auto list = buildSearchResultList(rcKey, &items, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const auto at = std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.id == child; });
    ASSERT_NE(at, list->begin());
    EXPECT_EQ((at - 1)->id, parent);
    EXPECT_TRUE(at->text.startsWith(QStringLiteral(" \u00BB "))) << at->text.toStdString();
}

TEST_F(ShellListsTest, HiddenKeySystemsAndBuildingsAreLeftOutExceptRecordsMadeHere) {
    const int64_t building = item(rcBuilding, {{"n", "Haus"}});
    const int64_t k1 = item(rcDoor, {{"n", "Eins"}, {"ks", "1"}});
    const int64_t k2 = item(rcDoor, {{"n", "Zwei"}, {"ks", "2"}});
    const int64_t k3 = item(rcDoor, {{"n", "Drei"}});
    link(k3, building);
    const TItemList keys = all(rcDoor);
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
    EXPECT_EQ(ids({}), (std::vector<int64_t>{k1}));
    TSearchListOptions one;
    one.keySystem = 2;
    EXPECT_EQ(ids(one), (std::vector<int64_t>{k2})) << "a chosen key system is not filtered again";
    one.keySystem = 1;
    EXPECT_EQ(ids(one), (std::vector<int64_t>{k1}));

    shellGlobals().createdItems.add(k3);
    EXPECT_EQ(ids({}), (std::vector<int64_t>{k1, k3}));
}

TEST_F(ShellListsTest, SeekWordsNeedTwoOccurrences) {
    item(rcPerson, {{"n", "Meier Hans"}});
    item(rcPerson, {{"n", "Meier Eva"}});
    item(rcPerson, {{"n", "Schulz Udo"}});
    const TItemList persons = all(rcPerson);
    QStringList words;
    TSearchListOptions options;
    options.seekWords = &words;
    ASSERT_TRUE(buildSearchResultList(rcPerson, &persons, options));
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.first(), UnitCV100::GetText(70));
    EXPECT_TRUE(words.contains(QStringLiteral("Meier")));
    EXPECT_FALSE(words.contains(QStringLiteral("Schulz")));

    EXPECT_EQ(leadingWordOf(QStringLiteral("Tuer 4 Nord")), QStringLiteral("Tuer"));
    EXPECT_EQ(leadingWordOf(QStringLiteral("Tuer 4 Nord\tHaus")), QStringLiteral("Tuer 4"));
    EXPECT_EQ(leadingWordOf(QStringLiteral("Einwort")), QString());
}

TEST_F(ShellListsTest, ASupersededBuildGivesNothing) {
    for (int i = 0; i < 100; ++i) item(rcDoor, {{"n", QByteArray("T") + QByteArray::number(i)}});
    const TItemList doors = all(rcDoor);
    std::atomic<int32_t> counter{1};
    TSearchListOptions options;
    options.abortCounter = &counter;
    EXPECT_TRUE(buildSearchResultList(rcDoor, &doors, options));
    // A newer request starts while the build lets messages run.
    struct Bump final : platform::MessagePump {
        std::atomic<int32_t>* counter;
        int runs = 0;
        void processMessages() override {
            if (++runs == 2) ++*counter;
        }
    } bump;
    bump.counter = &counter;
    platform::ScopedMessagePump scoped(bump);
    EXPECT_FALSE(buildSearchResultList(rcDoor, &doors, options));
    EXPECT_EQ(bump.runs, 2) << "every 64 records";
}

TEST_F(ShellListsTest, CheckListTicksLinkedRecordsFirst) {
    const int64_t a = item(rcCylinder, {{"n", "A"}});
    const int64_t b = item(rcCylinder, {{"n", "B"}});
    const int64_t c = item(rcCylinder, {{"n", "C"}});
    TItemList linked;
    linked.add(c);
    const auto entries = buildCheckList(rcCylinder, linked, {});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, c);
    EXPECT_TRUE(entries[0].checked);
    EXPECT_EQ(entries[1].id, a);
    EXPECT_FALSE(entries[2].checked);

    auto changed = entries;
    changed[0].checked = false;
    changed[2].checked = true;
    applyCheckListToItemList(changed, linked);
    EXPECT_EQ(linked.indexOf(c), -1);
    EXPECT_GE(linked.indexOf(b), 0);
}

TEST_F(ShellListsTest, ChoiceSelectionRules) {
    const TChoiceList choices{{"-", 0}, {"eigene Anlage", 1001}, {"A1", 1}, {"A2", 2}};
    EXPECT_EQ(choiceIndexForId(choices, 2), 3);
    EXPECT_EQ(choiceIndexForId(choices, 0), 0);
    EXPECT_EQ(choiceIndexForId(choices, 1050), 1) << "a building's own key system";
    EXPECT_EQ(choiceIndexForId(choices, 77), 0);
    EXPECT_EQ(choiceSelectedId(choices, 1, 1050), 1050);
    EXPECT_EQ(choiceSelectedId(choices, -1, 0), 0);
    const TChoiceList filter{{"alle", 2147483647}, {"x", 3}};
    EXPECT_EQ(choiceSelectedId(filter, -1, 0), 2147483647);

    const int64_t h1 = item(rcBuilding, {{"n", "Zeta"}});
    const int64_t h2 = item(rcBuilding, {{"n", "Alpha"}});
    userAuth().HiddenBuildings.add(h1);
    const TChoiceList buildings = buildBuildingList(true, true);
    ASSERT_EQ(buildings.size(), 2);
    EXPECT_EQ(buildings[0].second, 0);
    EXPECT_EQ(buildings[1].second, h2);
    EXPECT_EQ(buildingFilterChoices(true)[1].second, 2147483647);
}

} // namespace
} // namespace clavora::test
