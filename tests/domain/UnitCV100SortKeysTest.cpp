/*
 * Checks how list entries get the text keys they are sorted by, and how a user's stored sort
 * setting becomes a flag and a mode per class. The setting is read into the global tables
 * gViewSortFlags and gViewSortModes, and the tests also write these tables directly before they
 * ask for keys. selectListSortKeyBuilder picks a key function for a class from its mode, and
 * callers reach it through gListSortKeyBuilder, so a choice stays in force until the next one. The
 * finished key ends with a separator and the item's ID in hexadecimal, which keeps keys of equal
 * text apart.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"

#include <vector>

namespace clavora::test {
namespace {

using namespace Qt::StringLiterals;

class SortKeysTest : public DomainFixture {
protected:
    // The order matters: the setting is stored under the new user's ID, and loadViewSort looks for
    // it under the acting user, so both must be in place before the load.
    void loadSetting(const QByteArray& value) {
        const int64_t user = item(rcUser, {{"n", "anna"}});
        ASSERT_TRUE(db().setIniValue(user, "ViewSort", value));
        db().setActingUserID(user);
        loadViewSort();
    }
    // Only the ID is given, so the builder has to find class and text itself. The builder is the
    // globally selected one: after selectListSortKeyBuilder the same call can return a different
    // key.
    QString keyOf(int64_t id) {
        TSortKeyRequest r{.id = id};
        return gListSortKeyBuilder()(r).key;
    }
    // Whether a sorts before b, as the lists compare their keys.
    bool before(int64_t a, int64_t b) { return keyOf(a) < keyOf(b); }
    static QString sep() { return QString::fromUtf16(kSortKeySeparator); }
};

// How the lists compare their keys: letters with umlauts beside their base letters and without
// regard to case, the separator below and "ÿ" above everything, on a machine without a
// language set as with German or English.
TEST(SortKeyCollatorTest, UmlautsCaseAndMarks) {
    const QString sep = QString::fromUtf16(kSortKeySeparator);
    const QString last = QString(kSortKeyLast);
    struct Case {
        QString a, b;
        int sign; // of compare(a, b)
    };
    // "ß" compares like "ss": Strase < Straße < Strasze, because the letter after "Stras" is e, s
    // and z in turn.
    const std::vector<Case> cases = {
        {u"\u00C4rger"_s, u"Zorn"_s, -1},
        {u"\u00E4rger"_s, u"Zorn"_s, -1},
        {u"\u00C4rger"_s, u"Adler"_s, 1},
        {u"\u00C4rger"_s, u"\u00E4RGER"_s, 0},
        {u"\u00D6l"_s, u"Pferd"_s, -1},
        {u"\u00D6l"_s, u"Ober"_s, 1},
        {u"\u00DCbel"_s, u"Vogel"_s, -1},
        {u"\u00FCbel"_s, u"Tor"_s, 1},
        {u"Stra\u00DFe"_s, u"Strasze"_s, -1},
        {u"Stra\u00DFe"_s, u"Strase"_s, 1},
        {u"anna"_s, u"ANNA"_s, 0},
        {u"Zander"_s, u"zorn"_s, -1},
        // A shorter text before its extensions, whatever the IDs.
        {u"Anna"_s + sep + u"FF"_s, u"Anna B"_s + sep + u"20"_s, -1},
        {u"\u00C4nna"_s + sep + u"FF"_s, u"Anna B"_s + sep + u"20"_s, -1},
        {u"Anna"_s + sep + u"1F"_s, u"Anna"_s + sep + u"20"_s, -1},
        // "ÿ" after every letter and digit, not beside "y".
        {last, u"Zorn"_s, 1},
        {last, u"zzz"_s, 1},
        {u"y"_s, last, -1},
        {last + u"T\u00FCr"_s, u"0000003 T\u00FCr"_s, 1},
        {u"12 "_s + last + u"Key"_s, u"12 Anna"_s, 1},
        {u"\u00DCbel"_s, last, -1},
    };
    // The collator is made inside the loop, after the default locale is set, so that each pass
    // builds one under its own language. The former default is kept in before and put back at the
    // end, or later tests would run in German.
    for (const bool german : {false, true}) {
        const QLocale before;
        if (german) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const TSortKeyCollator collator;
        for (const Case& c : cases) {
            const int got = collator.compare(c.a, c.b);
            EXPECT_EQ((got > 0) - (got < 0), c.sign)
                << c.a.toStdString() << " | " << c.b.toStdString() << " german " << german;
            // The precomputed sort keys must give the same order as a direct comparison, otherwise
            // a list sorted by one and searched by the other would disagree.
            const int byKey = collator.sortKey(c.a).compare(collator.sortKey(c.b));
            EXPECT_EQ((byKey > 0) - (byKey < 0), c.sign) << c.a.toStdString() << " | " << c.b.toStdString();
        }
        QLocale::setDefault(before);
    }
    // With true, digits compare as numbers, 2 before 10. Without it they compare one by one, and
    // the "1" of K10 comes before the "2" of K2.
    EXPECT_LT(TSortKeyCollator(true).compare(u"K2", u"K10"), 0);
    EXPECT_GT(TSortKeyCollator().compare(u"K2", u"K10"), 0);
}

TEST_F(SortKeysTest, LoadViewSortReadsTheUsersEntries) {
    gViewSortFlags()[5] = true;
    // An entry is a class in hexadecimal, then the flag digit and the mode digit: 3=10 is class 3
    // with the flag on and mode 0, 6=01 is class 6 with the flag off and mode 1. The x in 7=0x
    // gives mode 0.
    loadSetting("3=10\t6=01\tA=11\t0=11\t100=11\tzz=11\t4=02\t7=0x\t");
    EXPECT_FALSE(gViewSortFlags()[5]) << "cleared first";
    EXPECT_TRUE(gViewSortFlags()[3]);
    EXPECT_EQ(gViewSortModes()[3], 0);
    EXPECT_EQ(gViewSortModes()[6], 1);
    EXPECT_TRUE(gViewSortFlags()[10]) << "class part A is class 10";
    EXPECT_EQ(gViewSortModes()[10], 1);
    EXPECT_FALSE(gViewSortFlags()[0]);
    EXPECT_EQ(gViewSortModes()[4], 2);
    EXPECT_EQ(gViewSortModes()[7], 0);
    // Written back in ascending class order. Class 7 has neither flag nor mode and is left out,
    // and the entries for 0, 100 and zz have left no trace.
    EXPECT_EQ(viewSortSettingText(), QByteArray("3=10\t4=02\t6=01\tA=11\t"));

    db().setActingUserID(0);
    loadViewSort();
    EXPECT_FALSE(gViewSortFlags()[3]) << "nobody logged in: nothing";
}

TEST_F(SortKeysTest, DefaultKeys) {
    const int64_t k2 = item(rcKey, {{"n", "K2"}, {"kt", "2"}});
    const int64_t k10 = item(rcKey, {{"n", "K10"}, {"kt", "2"}});
    EXPECT_TRUE(before(k10, k2)) << "without the flag as text";
    gViewSortFlags()[rcKey] = true;
    EXPECT_TRUE(before(k2, k10));
    // The flag pads the number to seven digits, K2 to K0000002 and K10 to K0000010, so that plain
    // text order equals number order.
    EXPECT_EQ(keyOf(k2), QStringLiteral("K0000002") + sep() + QString::number(k2, 16).toUpper());

    // Locking-number prefix: by value only with the flag.
    gViewSortFlags()[rcKey] = false;
    gViewSortModes()[rcKey] = 2;
    // The names run against the numbers. With the flag, 0000005 Z comes before 0000012 A, which
    // only the number can cause; without it "12" comes before "5" as text.
    const int64_t n5 = item(rcKey, {{"n", "Z"}, {"kt", "2"}, {"k603", "5"}});
    const int64_t n12 = item(rcKey, {{"n", "A"}, {"kt", "2"}, {"k603", "12"}});
    EXPECT_TRUE(before(n12, n5));
    gViewSortFlags()[rcKey] = true;
    EXPECT_TRUE(before(n5, n12));
    EXPECT_TRUE(keyOf(n5).startsWith(QStringLiteral("0000005 Z")));
    gViewSortModes()[rcKey] = 0;

    // Single-lock keys after group keys of the same name; "ÿ" for types 0, 1, 8, 9.
    const int64_t group = item(rcKey, {{"n", "Same"}, {"kt", "4"}});
    const int64_t single = item(rcKey, {{"n", "Same"}, {"kt", "1"}});
    EXPECT_TRUE(before(group, single));
    // An empty type and one that is not a number get the mark too.
    for (const char* type : {"0", "1", "8", "9", "", "x"})
        EXPECT_TRUE(keyOf(item(rcKey, {{"n", "S"}, {"kt", type}})).startsWith(kSortKeyLast)) << type;
    // A bunch in the key list, asked with the class of keys, is no single key: by its name it
    // comes before the master key HS-1 and the single key S-101.
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    const int64_t master = item(rcKey, {{"n", "HS-1"}, {"kt", "4"}});
    const int64_t s101 = item(rcKey, {{"n", "S-101"}});
    const auto inKeyList = [](int64_t id) {
        TSortKeyRequest r{.id = id, .cls = rcKey};
        return gListSortKeyBuilder()(r).key;
    };
    EXPECT_LT(inKeyList(bunch), inKeyList(master));
    EXPECT_LT(inKeyList(master), inKeyList(s101));

    // Same text: the ID decides, in hexadecimal text order.
    const int64_t a = item(rcDoor, {{"n", "Twin"}});
    const int64_t b = item(rcDoor, {{"n", "Twin"}});
    EXPECT_NE(keyOf(a), keyOf(b));
    // Text order is not creation order: ID 255 is FF and ID 256 is 100, and "100" sorts before
    // "FF". The test therefore compares the texts and not the numbers.
    EXPECT_EQ(keyOf(a) < keyOf(b), QString::number(a, 16).toUpper() < QString::number(b, 16).toUpper());
}

TEST_F(SortKeysTest, GivenValuesAndTheParent) {
    const int64_t parent = item(rcKey, {{"n", "Parent"}, {"kt", "2"}});
    const int64_t copy = item(rcKey, {{"n", "Copy"}, {"kt", "2"}});
    db().linkParentChild(parent, copy);
    // The request is also an output: the builder fills in class, text and parent where the caller
    // left them out.
    TSortKeyRequest r{.id = copy};
    r.withParent = true;
    const TSortKeys keys = defaultSortKey(r);
    EXPECT_EQ(r.cls, rcKey);
    EXPECT_EQ(r.text, QStringLiteral("Copy"));
    EXPECT_EQ(r.parentID, parent);
    EXPECT_EQ(r.parentText, QStringLiteral("Parent"));
    EXPECT_EQ(keys.parentKey, QStringLiteral("Parent") + sep() + QString::number(parent, 16).toUpper());

    // A text given by the caller wins over the stored name, here Shown over Copy.
    TSortKeyRequest given{.id = copy, .cls = rcKey, .text = QStringLiteral("Shown")};
    const TSortKeys plain = defaultSortKey(given);
    EXPECT_TRUE(plain.key.startsWith(QStringLiteral("Shown") + sep()));
    EXPECT_TRUE(plain.parentKey.isEmpty()) << "no parent asked";
}

TEST_F(SortKeysTest, PositionOrder) {
    // Mode 1 selects the position order for doors alone; cylinders and keys keep the default
    // builder.
    gViewSortModes()[rcDoor] = 1;
    selectListSortKeyBuilder(rcDoor);
    EXPECT_EQ(gListSortKeyBuilder(), &positionSortKey);
    selectListSortKeyBuilder(rcCylinder);
    EXPECT_EQ(gListSortKeyBuilder(), &defaultSortKey);
    selectListSortKeyBuilder(rcKey);
    EXPECT_EQ(gListSortKeyBuilder(), &defaultSortKey);
    // Doors are selected again because keyOf below uses whichever builder was chosen last.
    selectListSortKeyBuilder(rcDoor);

    const int64_t door = item(rcDoor, {{"n", "Door"}, {"pos", "3"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Cyl"}});
    link(door, cylinder);
    // The parts are position 3 padded to seven digits, twice, then the door's name and the name of
    // its cylinder.
    EXPECT_EQ(keyOf(door),
              QStringLiteral("00000030000003DoorCyl") + sep() + QString::number(door, 16).toUpper());
    const int64_t loose = item(rcDoor, {{"n", "Loose"}});
    EXPECT_TRUE(keyOf(loose).startsWith(QString(kSortKeyLast) + QStringLiteral("Loose")));
    EXPECT_TRUE(before(door, loose));

    // A cylinder: its own position first, then the door's.
    const int64_t placed = item(rcCylinder, {{"n", "P"}, {"pos", "12"}});
    TSortKeyRequest r{.id = placed};
    EXPECT_TRUE(positionSortKey(r).key.startsWith(QStringLiteral("0000012P")));

    // The parent's position twice, else "ÿ".
    TSortKeyRequest child{
        .id = door, .withParent = true, .parentID = door, .parentText = QStringLiteral("Par")};
    EXPECT_EQ(positionSortKey(child).parentKey,
              QStringLiteral("00000030000003Par") + sep() + QString::number(door, 16).toUpper());
    // No parentText is given here, so the parent's own name is looked up. Loose has no position
    // and gets the mark.
    TSortKeyRequest orphan{.id = door, .withParent = true, .parentID = loose};
    EXPECT_TRUE(
        positionSortKey(orphan).parentKey.startsWith(QString(kSortKeyLast) + QStringLiteral("Loose")));
}

} // namespace
} // namespace clavora::test
