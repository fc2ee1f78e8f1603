/*
 * Checks how numbered copies of a key are found, created, deleted, listed and placed in cabinets.
 * Copies are known from up to three sources, namely holder lines in "own", copy records linked to
 * the key and entries in "embs", and the tests fill these by hand before TUniquePiecesList merges
 * them. Data written directly is saved with flushCacheAndSaveDB before the list is loaded. Results
 * that must last are read back through a reopened database.
 */
#include "handover/UniquePiecesUnit.h"

#include "BookingFixture.h"
#include "domain/UnitCV100Stock.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

class UniquePieces : public test::BookingFixture {
protected:
    // Makes a copy record by hand, tied to the fixture's key by "prt" and by a link. It bypasses
    // ensureCopyItem, so records can exist that differ only in case, like "a1" and "A1".
    int64_t copyRecord(const char* emb) {
        const int64_t id = item(rcKeyCopy, {{"emb", emb}, {"prc", "4"}, {"prt", QByteArray::number(key)}});
        db().linkItems(key, id, rcKey, rcKeyCopy);
        return id;
    }
};

TEST_F(UniquePieces, FindingMakingAndDeletingCopyRecords) {
    const int64_t lower = copyRecord("a1");
    const int64_t upper = copyRecord("A1");
    EXPECT_EQ(findCopyItem(key, QStringLiteral("A1")), upper) << "exact first";
    EXPECT_EQ(findCopyItem(key, QStringLiteral("a1")), lower);
    EXPECT_EQ(findCopyItem(key, QStringLiteral(" A1 ")), upper) << "else the last equal without case";
    // Blanks around an identifier are ignored, but a blank inside it counts, so "A 1" is not "A1".
    // An identifier of blanks only, or key id 0, finds nothing and gives 0.
    EXPECT_EQ(findCopyItem(key, QStringLiteral("A 1")), 0);
    EXPECT_EQ(findCopyItem(key, QStringLiteral("  ")), 0);
    EXPECT_EQ(findCopyItem(0, QStringLiteral("A1")), 0);

    // The blanks are removed before storing: the record made from " 5 " is found again as "5", and
    // its "emb" field reads "5".
    const int64_t five = ensureCopyItem(key, QStringLiteral(" 5 "));
    ASSERT_GT(five, 0);
    EXPECT_EQ(ensureCopyItem(key, QStringLiteral("5")), five);
    ASSERT_TRUE(setEmbsEntry(key, QStringLiteral("5"), QString(), false));
    // Deleting makes the record inactive and drops its "embs" entry but keeps the record's own
    // "emb". This lets ensureCopyItem find it later and activate the same id again instead of
    // making a second record.
    EXPECT_TRUE(deleteCopy(key, QStringLiteral("5")));
    {
        auto fresh = reopen();
        EXPECT_FALSE(fresh->isItemActive(five));
        EXPECT_EQ(fresh->getItemFieldW(key, "embs"), QString());
        EXPECT_EQ(fresh->getItemField(five, "emb"), "5");
    }
    EXPECT_EQ(ensureCopyItem(key, QStringLiteral("5")), five) << "the deleted record is used again";
    EXPECT_TRUE(reopen()->isItemActive(five));
    EXPECT_EQ(ensureCopyItem(key, QStringLiteral("")), 0);
}

// The lines read once per load find the same records and holder order as the searches one by
// one: identifiers without regard to case, holder lines in "own" order.
TEST_F(UniquePieces, ManyCopiesAreReadAsTheSearchesOneByOneFindThem) {
    // Builds 60 records, odd numbers in upper case, and a holder line for each third one, spelled
    // in lower case. For i = 9 the record is "N9" and the line ends up as 2025-01-10 with
    // identifier "n9" and {G9}. Merging without regard to case keeps the count at 60.
    QStringList own;
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        (void)copyRecord(QString(i % 2 ? id.toUpper() : id).toUtf8().constData());
        if (i % 3 == 0)
            own << QStringLiteral("E%1=1|2025-01-%2||||%3|||0|{G%4}")
                       .arg(i % 2 ? person : person2)
                       .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                       .arg(id)
                       .arg(i);
    }
    std::reverse(own.begin(), own.end()); // not the order of the dates

    db().setItemFieldW(key, "own", own.join(u';'));
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    TUniquePiecesList list;
    ASSERT_TRUE(list.load(key));
    ASSERT_EQ(list.count(), 60);
    for (int32_t i = 0; i < list.count(); ++i) {
        const TUniquePieces_LineInfo* line = list.item(i);
        EXPECT_EQ(line->CopyItemId, findCopyItem(key, line->Identifier)) << line->Identifier.toStdString();
        EXPECT_GT(line->CopyItemId, 0);
        EXPECT_EQ(list.findByIdentifier(line->Identifier.toUpper()), line);
        EXPECT_EQ(list.findByCopyItem(line->CopyItemId), line);
    }
    // The holder lines come first, in the order "own" names them.
    QStringList heldOrder;
    // Stops at the first entry without a holding, so a held copy placed after an unheld one would
    // be missing here and fail the comparison.
    for (int32_t i = 0; i < list.count() && list.item(i)->Holding; ++i) heldOrder << list.item(i)->Identifier;
    QStringList expected;
    for (const QString& line : own) {
        // Section 5, counted from 0, is the identifier within a holder line. The comparison is
        // exact, so a held copy must be listed with the spelling of its holder line.
        const QString id = line.section(u'|', 5, 5);
        if (!expected.contains(id)) expected << id;
    }
    EXPECT_EQ(heldOrder, expected);
}

TEST_F(UniquePieces, OneLinePerIdentifierFromHolderLineRecordAndList) {
    const int64_t seven = copyRecord("7");
    copyRecord("K10");
    setEmbsEntry(key, QStringLiteral("7"), QString(), false);
    setEmbsEntry(key, QStringLiteral("K2"), QString(), false);
    // Identifier 7 now appears in all three sources, K10 only as a record and K2 only in "embs".
    // The second holder line has no identifier and still gets an entry of its own.
    db().setItemFieldW(key, "own",
                       QStringLiteral("E%1=1|2025-01-01||||7|||0|{G1};E%2=1|2025-01-02|||||||0|{G2}")
                           .arg(person)
                           .arg(person2));
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    TUniquePiecesList list;
    ASSERT_TRUE(list.load(key));
    ASSERT_EQ(list.count(), 4) << "7 (line, record, list), the line without identifier, K10, K2";
    TUniquePieces_LineInfo* line7 = list.findByIdentifier(QStringLiteral("7"));
    ASSERT_NE(line7, nullptr);
    EXPECT_EQ(line7->CopyItemId, seven);
    ASSERT_NE(line7->Holding, nullptr);
    EXPECT_EQ(line7->Holding->HolderID, person);
    line7->takeOwnership();
    EXPECT_TRUE(line7->OwnsHolding);

    // The order is empty first, then natural by number: K2 comes before K10, where a plain text
    // comparison would put K10 first.
    list.sortByIdentifier();
    QStringList order;
    for (int32_t i = 0; i < list.count(); ++i) order << list.item(i)->Identifier;
    EXPECT_EQ(order,
              (QStringList{QString(), QStringLiteral("7"), QStringLiteral("K2"), QStringLiteral("K10")}));
}

TEST_F(UniquePieces, CabinetAndHookOfCopiesAndKeys) {
    const int64_t cab2 = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t copy = copyRecord("3");
    db().setItemField(key, "cabpos", "H7");
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    // Cabinet 0 means that none is given, which works as long as the key is linked to a single
    // cabinet.
    TCabinetAndHook k = getKeyCabinetAndHook(key, 0);
    EXPECT_TRUE(k.ok);
    EXPECT_EQ(k.cabinet, cab);
    EXPECT_EQ(k.hook, QStringLiteral("H7"));
    const TCabinetAndHook fallback = getCopyCabinetAndHookWithFallback(copy, 0);
    EXPECT_EQ(fallback.hook, QStringLiteral("H7")) << "the copy has no hook: the key's";

    EXPECT_TRUE(setCopyCabinetAndHook(copy, cab2, QStringLiteral("B2")));
    const TCabinetAndHook c = getCopyCabinetAndHook(copy);
    EXPECT_EQ(c.cabinet, cab2);
    EXPECT_EQ(c.hook, QStringLiteral("B2"));
    // A hook text with the separator ";" is refused, like other texts with separators.
    EXPECT_FALSE(setCopyCabinetAndHook(copy, cab2, QStringLiteral("B;2")));

    // The second link makes the question ambiguous. The result is then not ok and its hook is
    // empty, instead of one of the cabinets being picked.
    link(key, cab2);
    k = getKeyCabinetAndHook(key, 0);
    EXPECT_FALSE(k.ok) << "two cabinets and none given";
    EXPECT_TRUE(k.hook.isEmpty());
}

} // namespace
