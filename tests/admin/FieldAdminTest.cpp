/*
 * Runs the field tool runFieldAdmin against a test database and checks what it returns, which
 * message it shows, and which field values end up in memory and in the saved file. A test creates
 * records with item(), describes the operation with request(), runs it with the inherited hooks
 * and reads the fields back. The outcome also depends on the rights in userAuth() and on whether
 * another station holds the database, so the later tests change those between runs.
 */
#include "admin/FieldAdminUnit.h"
#include "admin/AdminToolFixture.h"

#include <map>

namespace clavora::test {
namespace {

class FieldAdminTest : public AdminToolFixture {
protected:
    // Sets the class to persons and leaves the condition at its default; tests for users or with a
    // condition change the returned request. The texts are read as UTF-8, so field names with
    // umlauts can be given as bytes.
    TFieldAdminRequest request(TFieldOp op, const char* source, const char* destination, const char* value = "") {
        TFieldAdminRequest r;
        r.cls = rcPerson;
        r.op = op;
        r.source = QString::fromUtf8(source);
        r.destination = QString::fromUtf8(destination);
        r.value = QString::fromUtf8(value);
        return r;
    }
    // The fields of the record as "key=value" for the keys asked ("-" for a missing field).
    std::map<QByteArray, QByteArray> fields(int64_t id, std::initializer_list<const char*> keys) {
        std::map<QByteArray, QByteArray> m;
        // Asking hasItemField first keeps a missing field ("-") apart from one stored with an
        // empty value, so a test can tell removal from clearing.
        for (const char* k : keys) m[k] = db().hasItemField(id, k) ? db().getItemField(id, k) : QByteArray("-");
        return m;
    }
};

TEST_F(FieldAdminTest, EachOperationAndConditionChangesTheMatchingRecords) {
    using F = std::map<QByteArray, QByteArray>;
    // The expected count is of records selected, not of records altered: moving "Abt" counts Ben,
    // who has no such field, and copying "Nr" to itself still counts 3.
    struct Case {
        const char* what;
        TFieldAdminRequest req;
        int32_t count;
        F anna, ben, gone; // "Abt", "Nr", "X" after the run
    };
    // Takes the request by value, so it can be wrapped around a request() call within the table.
    auto withCondition = [](TFieldAdminRequest r, TFieldCondition c, const char* field, const char* value) {
        r.condition = c;
        r.conditionField = QString::fromUtf8(field);
        r.conditionValue = QString::fromUtf8(value);
        return r;
    };
    // Field names are trimmed but values are not: " Abt " finds "Abt", while " neu " is stored
    // with its blanks. In the negated case Anna ("Verkauf") is left out, while Ben, whose "Abt" is
    // missing, and Gone ("Alt") both differ from "Verkauf", which gives 2.
    const Case cases[] = {
        {"move: an empty source writes an empty destination, deleted records too",
         request(TFieldOp::Move, " Abt ", "X"), 3,
         {{"Abt", "-"}, {"Nr", "1"}, {"X", "Verkauf"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "3"}, {"X", "Alt"}}},
        {"copy keeps the source", request(TFieldOp::Copy, "Nr", "X"), 3,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", "1"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "2"}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", "3"}}},
        {"copying a field to itself leaves it", request(TFieldOp::Copy, "Nr", "Nr"), 3,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "-"}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", "-"}}},
        {"remove", request(TFieldOp::Remove, "Abt", ""), 3,
         {{"Abt", "-"}, {"Nr", "1"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "3"}, {"X", "-"}}},
        {"assign, the value as typed", request(TFieldOp::Assign, "", "X", " neu "), 3,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", " neu "}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", " neu "}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", " neu "}}},
        {"condition: an empty value selects empty and missing fields",
         withCondition(request(TFieldOp::Assign, "", "X", "leer"), TFieldCondition::Equal, "Abt", ""), 1,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "leer"}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", "-"}}},
        {"condition compares exactly",
         withCondition(request(TFieldOp::Assign, "", "X", "v"), TFieldCondition::Equal, "Abt", "verkauf"), 0,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "-"}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", "-"}}},
        {"negated condition",
         withCondition(request(TFieldOp::Copy, "Nr", "X"), TFieldCondition::NotEqual, "Abt", "Verkauf"), 2,
         {{"Abt", "Verkauf"}, {"Nr", "1"}, {"X", "-"}},
         {{"Abt", "-"}, {"Nr", "2"}, {"X", "2"}},
         {{"Abt", "Alt"}, {"Nr", "3"}, {"X", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t anna = item(rcPerson, {{"n", "Anna"}, {"Abt", "Verkauf"}, {"Nr", "1"}});
        const int64_t ben = item(rcPerson, {{"n", "Ben"}, {"Nr", "2"}});
        const int64_t gone = item(rcPerson, {{"n", "Gone"}, {"Abt", "Alt"}, {"Nr", "3"}});
        // Has the same field names as the persons but another class, so a run that ignored the
        // class would show up in its values.
        const int64_t key = item(rcKey, {{"n", "K"}, {"Abt", "Key"}, {"Nr", "9"}});
        // Deleting only marks the record. Its fields stay readable and the tool still works on it,
        // which is why unconditional cases count 3 and not 2.
        ASSERT_TRUE(db().deleteItem(gone));
        // Saved before the run, so that isModified() afterwards speaks only of changes made by the
        // run.
        ASSERT_TRUE(db().saveDB());
        const TToolResult r = runFieldAdmin(c.req, hooks);
        EXPECT_EQ(r.status, TToolStatus::Done);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(fields(anna, {"Abt", "Nr", "X"}), c.anna);
        EXPECT_EQ(fields(ben, {"Abt", "Nr", "X"}), c.ben);
        EXPECT_EQ(fields(gone, {"Abt", "Nr", "X"}), c.gone);
        // The parentheses around F{...} are needed: the preprocessor would otherwise split the
        // macro arguments at the commas inside the braces.
        EXPECT_EQ(fields(key, {"Abt", "Nr", "X"}), (F{{"Abt", "Key"}, {"Nr", "9"}, {"X", "-"}})) << "other classes stay";
        EXPECT_FALSE(db().isModified()) << "saved once at the end";
        EXPECT_EQ(savedField(anna, "X"), db().getItemField(anna, "X"));
        // Erased, not just marked as deleted, because marked records would be selected again and
        // raise the counts of the next case.
        for (const int64_t id : {anna, ben, gone, key}) (void)db().eraseItem(id);
        ASSERT_TRUE(db().saveDB());
    }
}

TEST_F(FieldAdminTest, RemovingTheDeletionMarkMakesARecordActiveAndLongKeysAreCutAlike) {
    // The deletion mark is itself a field, "v", so removing that field from a deleted record
    // brings it back.
    const int64_t gone = item(rcPerson, {{"n", "Gone"}});
    ASSERT_TRUE(db().deleteItem(gone));
    ASSERT_EQ(runFieldAdmin(request(TFieldOp::Remove, "v", ""), hooks).status, TToolStatus::Done);
    EXPECT_TRUE(db().isItemActive(gone));

    // Exactly the longest key allowed. With "bc" or "zz" appended, both names are cut back to this
    // same key, so the move finds what the assignment wrote.
    const QString longKey = QStringLiteral("a").repeated(FieldAdminUnit::kMaxFieldKeyLength);
    ASSERT_EQ(runFieldAdmin(request(TFieldOp::Assign, "", qPrintable(longKey + QStringLiteral("bc")), "w"), hooks).status,
              TToolStatus::Done);
    EXPECT_EQ(db().getItemField(gone, longKey.toUtf8()), QByteArray("w"));
    ASSERT_EQ(runFieldAdmin(request(TFieldOp::Move, qPrintable(longKey + QStringLiteral("zz")), "n2"), hooks).status,
              TToolStatus::Done);
    EXPECT_EQ(db().getItemField(gone, "n2"), QByteArray("w")) << "read with the same cut as written";
}

// A move takes the value away from its source, so with one field at both ends the value could be
// lost. The names are compared after trimming, cutting and ASCII case folding; the last pair
// differs in length and case but ends up as the same key.
TEST_F(FieldAdminTest, MovingAFieldOntoItselfIsRefusedAndKeepsEveryValue) {
    const int64_t anna = item(rcPerson, {{"n", "Anna"}, {"Nr", "1"}});
    const QByteArray longKey = QByteArray(FieldAdminUnit::kMaxFieldKeyLength, 'a');
    db().setItemField(anna, longKey, "lang");
    ASSERT_TRUE(db().saveDB());
    const QByteArray before = dbFileBytes();
    // The item database finds a field without regard to ASCII case.
    const std::pair<QByteArray, QByteArray> sameField[] = {
        {"Nr", "Nr"}, {" Nr", "Nr  "}, {"Nr", "nR"}, {longKey + "x", longKey.toUpper() + "yz"}};
    for (const auto& [source, destination] : sameField) {
        SCOPED_TRACE(source.constData());
        // Cleared for each pair, so that lastMessage() cannot return the message of the pair
        // before.
        shown.requests.clear();
        const TToolResult r = runFieldAdmin(request(TFieldOp::Move, source.constData(), destination.constData()), hooks);
        EXPECT_EQ(r.status, TToolStatus::Denied);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(lastMessage(), QStringLiteral("Source and destination are the same field"));
    }
    EXPECT_EQ(db().getItemField(anna, "Nr"), QByteArray("1"));
    EXPECT_EQ(db().getItemField(anna, longKey), QByteArray("lang"));
    EXPECT_EQ(dbFileBytes(), before) << "nothing written";

    // A key that differs beyond ASCII case is another field.
    const TToolResult moved = runFieldAdmin(request(TFieldOp::Move, "Nr", "N\xC3\xBCr"), hooks);
    EXPECT_EQ(moved.status, TToolStatus::Done);
    EXPECT_EQ(savedField(anna, "N\xC3\xBCr"), QByteArray("1"));
    EXPECT_TRUE(savedField(anna, "Nr").isEmpty());
}

TEST_F(FieldAdminTest, MissingFieldsAndMissingRightsChangeNothing) {
    const int64_t user = item(rcUser, {{"n", "Ute"}, {"rg", "0000"}});
    const int64_t anna = item(rcPerson, {{"n", "Anna"}});
    ASSERT_TRUE(db().saveDB());

    // Move and Remove need a source, Copy and Assign a destination. A name of blanks counts as
    // missing, and a filled field that the operation doesn't use, such as the destination of
    // Remove, doesn't make up for it.
    for (const TFieldAdminRequest& missing : {request(TFieldOp::Move, "", "X"), request(TFieldOp::Copy, "Nr", " "),
                                              request(TFieldOp::Remove, " ", "X"), request(TFieldOp::Assign, "Nr", "")}) {
        shown.requests.clear();
        EXPECT_EQ(runFieldAdmin(missing, hooks).status, TToolStatus::Denied);
        EXPECT_EQ(lastMessage(), QStringLiteral("Please enter a field"));
    }
    TFieldAdminRequest noConditionField = request(TFieldOp::Assign, "", "X", "1");
    // The condition field stays empty: a condition needs a field name even though an empty value
    // is allowed.
    noConditionField.condition = TFieldCondition::NotEqual;
    EXPECT_EQ(runFieldAdmin(noConditionField, hooks).status, TToolStatus::Denied);

    // Who may edit key systems but not users cannot give a user rights or a password.
    userAuth().Rights[UserCanEditUsers] = UaNo;
    // "PW2" shows that protected names are recognised in any case. Assign and Move are both tried
    // because each writes to the destination.
    for (const char* field : {"rg", "pw", "PW2"}) {
        TFieldAdminRequest r = request(TFieldOp::Assign, "", field, "1111");
        r.cls = rcUser;
        EXPECT_EQ(runFieldAdmin(r, hooks).status, TToolStatus::Denied) << field;
        r.op = TFieldOp::Move;
        r.source = QStringLiteral("Abt");
        EXPECT_EQ(runFieldAdmin(r, hooks).status, TToolStatus::Denied) << field;
    }
    // All rights are given back first, so the next refusal can come only from the missing right to
    // edit key systems.
    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanEditSystems] = UaNo;
    EXPECT_EQ(runFieldAdmin(request(TFieldOp::Assign, "", "X", "1"), hooks).status, TToolStatus::Denied);
    // Checks the records too, since a refused run must leave the data as it was and not just
    // return Denied.
    EXPECT_EQ(db().getItemField(user, "rg"), QByteArray("0000"));
    EXPECT_FALSE(db().hasItemField(anna, "X"));

    userAuth().setAll(UaYesAll);
    TFieldAdminRequest rights = request(TFieldOp::Assign, "", "rg", "1111");
    rights.cls = rcUser;
    EXPECT_EQ(runFieldAdmin(rights, hooks).status, TToolStatus::Done) << "with the users right";
    EXPECT_EQ(savedField(user, "rg"), QByteArray("1111"));

    // On every other class the right to edit key systems is enough.
    userAuth().setAll(UaNo);
    userAuth().Rights[UserCanEditSystems] = UaYesAll;
    EXPECT_EQ(runFieldAdmin(request(TFieldOp::Assign, "", "X", "1"), hooks).status, TToolStatus::Done)
        << "without the persons right";
    EXPECT_EQ(savedField(anna, "X"), QByteArray("1"));
    userAuth().setAll(UaYesAll);
}

TEST_F(FieldAdminTest, TheDatabaseIsHeldWhileItRunsAndAnotherStationBlocksIt) {
    const int64_t anna = item(rcPerson, {{"n", "Anna"}, {"Abt", "A"}});
    ASSERT_TRUE(db().saveDB());

    // A fatal assertion inside a helper only leaves that helper; the macro stops the test as well,
    // so it doesn't go on without the lock being held.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(anna));
    EXPECT_EQ(runFieldAdmin(request(TFieldOp::Move, "Abt", "X"), hooks).status, TToolStatus::Blocked);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    EXPECT_EQ(db().getItemField(anna, "Abt"), QByteArray("A"));

    QByteArray during;
    // Tries the lock from another program while the run is reporting progress. If the callback
    // were never called, "during" would stay empty and the check for "refused" would fail.
    CheckingProgress progress([&] { during = otherProgramGetsLock(); });
    // hooks keeps a pointer to a local object, so it must not be used for a run after this test's
    // scope ends.
    hooks.progress = &progress;
    EXPECT_EQ(runFieldAdmin(request(TFieldOp::Move, "Abt", "X"), hooks).count, 1);
    EXPECT_EQ(during, "refused");
    // The same attempt succeeds after the run, which shows that the tool gave the database back.
    EXPECT_EQ(otherProgramGetsLock(), "locked");
    EXPECT_EQ(savedField(anna, "X"), QByteArray("A"));
}

} // namespace
} // namespace clavora::test
