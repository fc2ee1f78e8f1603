/*
 * Checks how long attachments live that a TComponentMap hangs on a QObject under an integer key.
 * The tests attach objects that count their own destruction, then delete the component or replace
 * and remove entries, and compare the count with what the map still holds.
 */
#include "shell/ComponentAttachmentUnit.h"

#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {
namespace {

struct Counted final : TComponentAttachment {
    explicit Counted(int* deaths, bool owned = true) : m_deaths(deaths) { FreeWithComponent = owned; }
    ~Counted() override { ++*m_deaths; }
    int* m_deaths;
};

TEST(ComponentAttachments, OwnedDieOnceWithTheirObjectOthersSurvive) {
    TComponentMap map;
    int deaths = 0;
    auto* component = new QObject;
    auto* owned = new Counted(&deaths);
    // Lives on the stack, so FreeWithComponent must be false. Declared after deaths, it is
    // destroyed before it and can still count.
    Counted kept(&deaths, false);
    map.setAttachment(component, 1, owned);
    map.setAttachment(component, 2, &kept);
    EXPECT_EQ(map.getAttachment(component, 1), owned);
    EXPECT_EQ(map.listAttachments(2).size(), 1);
    delete component;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept.Mount, nullptr);
    EXPECT_EQ(map.mountCount(), 0);
}

TEST(ComponentAttachments, ReplacingAndRemoving) {
    TComponentMap map;
    QObject component;
    int deaths = 0;
    auto* first = new Counted(&deaths);
    map.setAttachment(&component, 7, first);
    // Freeing the old entry here would destroy the very object that stays attached.
    map.setAttachment(&component, 7, first); // the same again: nothing
    EXPECT_EQ(deaths, 0);
    map.setAttachment(&component, 7, new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    map.removeAttachment(&component, 7);
    EXPECT_EQ(deaths, 2);
    TMount* mount = map.findMount(&component);
    ASSERT_NE(mount, nullptr); // the mount stays until the object dies
    EXPECT_FALSE(mount->hasAttachmentMap());
    EXPECT_FALSE(map.setAttachment(nullptr, 1, nullptr));
}

TEST(ComponentAttachments, SameBucketKeepsSeparateMounts) {
    TComponentMap map;
    std::vector<std::unique_ptr<QObject>> objects;
    QObject* a = nullptr;
    QObject* b = nullptr;
    // The objects are kept alive during the search; a freed one could hand its address to the next
    // and pass for a second object.
    for (int i = 0; i < 2000 && !b; ++i) {
        objects.push_back(std::make_unique<QObject>());
        QObject* o = objects.back().get();
        if (!a) a = o;
        else if (TComponentMap::bucketOf(o) == TComponentMap::bucketOf(a)) b = o;
    }
    ASSERT_NE(b, nullptr);
    int deaths = 0;
    map.setAttachment(a, 1, new Counted(&deaths));
    map.setAttachment(b, 1, new Counted(&deaths));
    EXPECT_NE(map.getAttachment(a, 1), map.getAttachment(b, 1));
    EXPECT_EQ(map.mountCount(), 2);
    objects.clear();
    EXPECT_EQ(deaths, 2);
}

} // namespace
} // namespace clavora::test
