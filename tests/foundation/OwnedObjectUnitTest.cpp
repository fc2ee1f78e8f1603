/*
 * Checks who frees an object in an owner tree. The helper classes write their name to a shared log
 * on destruction, so the log shows both that an object was freed and in which order. Owners are
 * created on the stack and owned objects with new; an object must be freed by its owner, or
 * deleted by the test after it has left the owner's list.
 */
#include "foundation/OwnedObjectUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace clavora;

namespace {

// Writes its name into a shared log when it is freed.
class Logged : public TOwnedObject {
public:
    // Keeps a reference to the log, which therefore has to outlive the object. The tests declare
    // the log before any owner for this reason.
    Logged(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~Logged() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// An object that is no TOwnedObject: it never learns its owner.
class PlainLogged : public TObject {
public:
    PlainLogged(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~PlainLogged() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The derived destructor body runs before the base class frees the owned objects, so an owner's
// name comes before those of its children in the log.
class LoggedOwner : public TOwnerObject {
public:
    LoggedOwner(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~LoggedOwner() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

} // namespace

// A refused object leaves no trace: the list stays null until something has really been added.
TEST(OwnedObjectUnit, AddOwnedRefusesNullAndSelfAndKeepsOneEntry) {
    std::vector<std::string> log;
    TOwnerObject owner;
    EXPECT_FALSE(owner.addOwned(nullptr));
    EXPECT_FALSE(owner.addOwned(&owner));
    EXPECT_EQ(owner.OwnedList(), nullptr);

    auto* a = new Logged(log, "a");
    EXPECT_TRUE(owner.addOwned(a));
    EXPECT_TRUE(owner.addOwned(a)); // a second time: still true, still one entry
    ASSERT_NE(owner.OwnedList(), nullptr);
    EXPECT_EQ(owner.OwnedList()->size(), 1u);
    EXPECT_EQ(a->Owner(), &owner);
}

// A TOwnedObject removes itself from its owner when deleted. Otherwise the owner would free it a
// second time at the end of the test.
TEST(OwnedObjectUnit, FreeingEarlyLeavesTheOwnerAndEmptiesItsList) {
    std::vector<std::string> log;
    TOwnerObject owner;
    auto* a = new Logged(log, "a");
    auto* b = new Logged(log, "b");
    owner.addOwned(a);
    owner.addOwned(b);
    delete a;
    ASSERT_NE(owner.OwnedList(), nullptr);
    EXPECT_EQ(*owner.OwnedList(), std::vector<TObject*>{b});
    delete b;
    EXPECT_EQ(owner.OwnedList(), nullptr); // the list goes when it becomes empty
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST(OwnedObjectUnit, OwnerFreesEverythingLastAddedFirst) {
    std::vector<std::string> log;
    {
        LoggedOwner outer(log, "outer");
        auto* inner = new LoggedOwner(log, "inner");
        outer.addOwned(new Logged(log, "a"));
        outer.addOwned(inner);
        outer.addOwned(new PlainLogged(log, "plain")); // any object may be owned
        inner->addOwned(new Logged(log, "inner.a"));
        inner->addOwned(new Logged(log, "inner.b"));
        EXPECT_EQ(inner->Owner(), &outer);
    }
    // "outer" logs itself, then frees from the back: "plain", then "inner", which logs and frees
    // its own two in reverse, and finally "a".
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "plain", "inner", "inner.b", "inner.a", "a"}));
}

// Adding to a second owner takes the object out of the first one's list, so an object has one
// owner at a time and is freed once.
TEST(OwnedObjectUnit, AddOwnedMovesAnObjectBetweenOwners) {
    std::vector<std::string> log;
    TOwnerObject first;
    auto* plain = new PlainLogged(log, "plain");
    {
        TOwnerObject second;
        auto* a = new Logged(log, "a");
        first.addOwned(a);
        first.addOwned(plain);
        EXPECT_TRUE(second.addOwned(a));
        EXPECT_EQ(a->Owner(), &second);
        EXPECT_FALSE(first.owns(a));
        EXPECT_TRUE(second.owns(a));
        EXPECT_TRUE(first.owns(plain));
        // removeOwned gives an object up without freeing it.
        second.removeOwned(a);
        EXPECT_EQ(a->Owner(), nullptr);
        EXPECT_EQ(second.OwnedList(), nullptr);
        // Owned again before the scope ends, so that second frees it there.
        second.addOwned(a);
    }
    EXPECT_EQ(log, std::vector<std::string>{"a"}); // freed once, by its last owner
    // Must come before the delete: a plain object does not tell its owner that it is gone, and
    // first would free it again.
    first.removeOwned(plain);
    EXPECT_EQ(first.OwnedList(), nullptr);
    delete plain;
}

// Follows one pointer field through several replacements. The return value says whether the field
// now holds an object of this owner, so it is false for null.
TEST(OwnedObjectUnit, ReplaceOwnedFreesOnlyItsOwnPreviousObject) {
    std::vector<std::string> log;
    TOwnerObject owner;
    TOwnerObject other;
    TObject* field = nullptr;

    auto* a = new Logged(log, "a");
    EXPECT_TRUE(owner.replaceOwned(field, a));
    EXPECT_EQ(field, a);
    EXPECT_TRUE(owner.replaceOwned(field, a)); // the same object: nothing freed
    EXPECT_TRUE(log.empty());

    auto* b = new Logged(log, "b");
    EXPECT_TRUE(owner.replaceOwned(field, b));
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(*owner.OwnedList(), std::vector<TObject*>{b});

    // An object of another owner is not freed, only replaced.
    auto* c = new Logged(log, "c");
    other.addOwned(c);
    // Bypasses replaceOwned on purpose. The field now points to an object of another owner, while
    // b stays in the list of owner.
    field = c;
    EXPECT_FALSE(owner.replaceOwned(field, nullptr));
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(c->Owner(), &other);
    // c is still alive here, and other frees it when the test ends.
    EXPECT_EQ(log, std::vector<std::string>{"a"});

    // Replacing an owned object by null frees it and answers false.
    field = b;
    EXPECT_FALSE(owner.replaceOwned(field, nullptr));
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(owner.OwnedList(), nullptr);
}

TEST(OwnedObjectUnit, DoActionAnswersFalseUnlessOverridden) {
    class Doubler : public TActionObject {
    public:
        bool doAction(uint8_t action, void* data) override {
            // Unknown codes and missing data are answered with false and leave the value alone.
            if (action != 7 || !data) return false;
            *static_cast<int*>(data) *= 2;
            return true;
        }
    };
    TActionObject base;
    int value = 21;
    EXPECT_FALSE(base.doAction(7, &value));
    Doubler d;
    // Calling through the base type proves that the override is reached by virtual dispatch.
    TActionObject& asBase = d;
    EXPECT_TRUE(asBase.doAction(7, &value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(asBase.doAction(1, &value));
}
