// The keys card's rules without widgets: counts and their journal, names, the general master
// key's doors, deletions that are refused, the list's views and cabinet scope, the cabinet
// lines, and the writes that other workstations or a failing save interrupt.
#include "KeysCardFixture.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "domain/UserAuthUnit.h"
#include "handover/CabInLinesUnit.h"
#include "support/FileSizeLimit.h"
#include "support/LngFormTestSupport.h"
#include "support/SecondProcess.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Drives TKeysCardService against the fixture's temporary client database and checks saving,
// deleting, duplicating and pasting as well as the list's filters and the cabinet lines. Records
// put in with item() and link() go straight into db(), past the service's checks, so a test calls
// saveDB() before a fresh database object or a second process has to see them. Results are read
// from the returned status, the last message, the journal, the raw file bytes, or a reopened
// database, which shows what was really saved. Refusals are checked by comparing the file before
// and after, and interrupted writes are staged with a helper process, a replaced write function or
// a file size limit.
class KeysCardService : public KeysCardFixture {};

// An ID of 0 asks save for a new record. The total typed as 1 becomes both the available count and
// the total, and the journal line gives them in the order available / total, hence "1 / 1".
TEST_F(KeysCardService, ANewKeyStoresItsTotalAsStockAndJournalsIt) {
    const TCardServiceResult r = service.save(0, keyFields(QStringLiteral("HS 1")));
    ASSERT_TRUE(r.ok());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemClass(r.id), rcKey);
    EXPECT_EQ(fresh->getItemField(r.id, "cnt"), "1");
    EXPECT_EQ(fresh->getItemField(r.id, "total"), "1");
    const QStringList lines = journalLines("a=New");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("1 / 1"))) << lines[0].toStdString();
}

// The available count moves by the difference between the new and the old total, so copies that
// are out stay out: with 3 of 5 available, a total of 4 gives 3 + (4 - 5) = 2.
TEST_F(KeysCardService, AChangedTotalMovesTheAvailableCount) {
    struct Case {
        const char* typed;
        QByteArray cnt, total;
        bool journaled;
    };
    const Case cases[] = {
        {"7", "5", "7", true},   // 2 more copies: 3 available become 5
        {"4", "2", "4", true},   // one fewer
        {"x", "3", "5", false},  // not a number: nothing changes
        {"-1", "3", "5", false}, // negative: nothing changes
        {"5", "3", "5", false},  // the same total
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a key of its own, named after the typed text, so that it starts from 3 of
        // 5 whatever the case before it did.
        const int64_t key =
            item(rcKey, {{"n", QByteArray("K ") + c.typed}, {"ks", "1"}, {"cnt", "3"}, {"total", "5"}});
        ASSERT_EQ(db().saveDB(), rOk);
        // The journal grows from case to case, so only the number of lines added by this save is
        // compared.
        const qsizetype before = journalLines("a=Total").size();
        TKeyFields f = service.load(key);
        f.total = QString::fromLatin1(c.typed);
        f.stock = QStringLiteral("99"); // what the card shows is never written as the count
        // The save has to succeed even for "x" and "-1": an unusable total is passed over and the
        // stored one kept, it does not refuse the card.
        ASSERT_TRUE(service.save(key, f).ok());
        auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(key, "cnt"), c.cnt);
        EXPECT_EQ(fresh->getItemField(key, "total"), c.total);
        const QStringList totals = journalLines("a=Total");
        EXPECT_EQ(totals.size() - before, c.journaled ? 1 : 0);
        if (c.journaled) {
            EXPECT_TRUE(totals.last().contains(QString::fromLatin1(c.cnt + " / " + c.total)))
                << totals.last().toStdString();
        }
    }
}

TEST_F(KeysCardService, NamesAreUniquePerKeySystemForKeysAndEverywhereForBunches) {
    ASSERT_TRUE(service.save(0, keyFields(QStringLiteral("Haupt"), QStringLiteral("1"), 1)).ok());
    TKeyFields bunch = keyFields(QStringLiteral("Bund Nord"), QStringLiteral("1"), 1);
    bunch.recordClass = rcKeyBunch;
    ASSERT_TRUE(service.save(0, bunch).ok());
    struct Case {
        const char* name;
        int cls;
        int64_t ks;
        bool ok;
    };
    // The names are compared without regard to case, and "Bund  nord" with two spaces still meets
    // "Bund Nord". Accepted records stay in the database, so a case added here is also checked
    // against the ones accepted before it.
    const Case cases[] = {
        {"haupt", rcKey, 1, false},           // same key system, other case
        {"Haupt", rcKey, 2, true},            // another key system
        {"Bund  nord", rcKeyBunch, 2, false}, // a bunch's name counts in every key system
        {"Bund Süd", rcKeyBunch, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKeyFields f = keyFields(QString::fromUtf8(c.name), QStringLiteral("1"), c.ks);
        f.recordClass = c.cls;
        const TCardServiceResult r = service.save(0, f);
        EXPECT_EQ(r.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.status, TCardStatus::DuplicateName);
        } else {
            // The class comes from the fields' recordClass, so the same save makes a key or a
            // bunch.
            EXPECT_EQ(db().getItemClass(r.id), c.cls);
        }
    }
}

// The name of a journal line's object (its reference "o", name unscrambled).
QString journaledName(const QString& line) {
    // The 3 skips ",o=" itself: in ",o=REF," the start lands on the R and the end on the comma
    // after the F. A reference that contained a comma would be cut short here.
    const qsizetype from = line.indexOf(QStringLiteral(",o=")) + 3;
    const qsizetype to = line.indexOf(u',', from);
    THistoryDataTermRec object;
    parseHistoryObjectRef(line.mid(from, to - from).toUtf8(), object);
    return QString::fromUtf8(object.name);
}

TEST_F(KeysCardService, TheJournalNamesAKeyByItsNameAlone) {
    // The old name is the stored "n"; "a=Ren" follows a new "n" only, and "a=New" carries "n".
    struct Case {
        const char* what;
        const char* name;
        const char* name2;
        bool renamed;
    };
    const Case cases[] = {
        {"no change", "Alt", "Lager", false},
        {"only n2", "Alt", "Keller", false},
        {"only n", "Neu", "Lager", true},
        {"both", "Neu", "Keller", true},
        {"n2 removed", "Alt", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKeyFields start = keyFields(QStringLiteral("Alt"));
        start.name2 = QStringLiteral("Lager");
        // The cases all start with the name "Alt", and names are unique within a key system, so
        // the case's index picks the system: the first case uses 1, the last uses 5. Without this
        // the second case could not be saved.
        start.keySystem = 1 + (&c - cases); // each case its own key
        const TCardServiceResult made = service.save(0, start);
        ASSERT_TRUE(made.ok());
        const qsizetype before = journalLines("a=Ren").size();
        TKeyFields f = service.load(made.id);
        f.name = QString::fromUtf8(c.name);
        f.name2 = QString::fromUtf8(c.name2);
        ASSERT_TRUE(service.save(made.id, f).ok());
        const QStringList lines = journalLines("a=Ren");
        if (!c.renamed) {
            EXPECT_EQ(lines.size(), before) << lines.join(u'\n').toStdString();
        } else {
            // This must stop the test when it fails, because the checks after it read the last
            // line and would otherwise judge the rename of an earlier case.
            ASSERT_EQ(lines.size(), before + 1);
            // The line's object already carries the new name, while the old one stands beside it
            // in oldName. The second name appears in neither.
            EXPECT_EQ(journaledName(lines.last()), QStringLiteral("Neu")) << lines.last().toStdString();
            EXPECT_TRUE(lines.last().contains(QStringLiteral("oldName=Alt,"))) << lines.last().toStdString();
        }
        // The cached name is built from both names, so it has to follow a change of the second
        // name too, although that change leaves no "a=Ren" line.
        EXPECT_EQ(QString::fromUtf8(db().getCachedName(made.id)),
                  TKeysCardService::displayNameOf(QString::fromUtf8(c.name), QString::fromUtf8(c.name2)));
    }
    // A new key with a second name: "a=New" names it by "n".
    const QStringList made = journalLines("a=New");
    // One line for each case: renaming adds no "a=New", and the cabinets, the person and the door
    // that SetUp puts in with item() leave none either.
    ASSERT_EQ(made.size(), 5);
    for (const QString& line : made) {
        EXPECT_EQ(journaledName(line), QStringLiteral("Alt")) << line.toStdString();
    }
}

TEST_F(KeysCardService, AGeneralMasterKeyKeepsNoDoorLinks) {
    const int64_t key = savedKey(QStringLiteral("GHS 1"), 1);
    link(key, door);
    ASSERT_EQ(db().saveDB(), rOk);
    TKeyFields f = service.load(key);
    // Only the key type changes and no link lists are passed to save, so it is the type alone that
    // makes the service remove the door link.
    f.keyType = kKeyTypeMaster;
    ASSERT_TRUE(service.save(key, f).ok());
    auto fresh = reopen();
    TItemList doors;
    fresh->getItemLinks(key, rcDoor, doors);
    EXPECT_EQ(doors.count(), 0);
    fresh->getItemLinks(door, rcKey, doors);
    EXPECT_EQ(doors.count(), 0) << "removed on both sides";
    EXPECT_EQ(fresh->getItemField(key, "kt"), "5");
}

// Three kinds of use block a deletion, each with its own text: a key with a copy still issued to a
// person, a bunch that a key has been issued to, and a key that has a record copy below it. The
// refused records must stay active.
TEST_F(KeysCardService, DeletionsThatAreRefused) {
    const int64_t held = savedKey(QStringLiteral("Gehalten"), 2);
    (void)issue(held, person, 1);
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    // This key is not deleted itself. Issuing one of its copies to the bunch is what puts the
    // bunch in use.
    const int64_t onBunch = savedKey(QStringLiteral("Am Bund"), 2);
    (void)issue(onBunch, bunch, 1);
    const int64_t parent = savedKey(QStringLiteral("Original"), 2);
    const int64_t copy = item(rcKey, {{"n", "Kopie"}});
    db().setParentItem(copy, parent);
    ASSERT_EQ(db().saveDB(), rOk);
    struct Case {
        int64_t id;
        QString text;
    };
    const Case cases[] = {
        {held, FrameKeysUnit::GetText(5)},
        {bunch, FrameKeysUnit::GetText(17)},
        {parent, UnitCV100::GetText(76)},
    };
    for (const Case& c : cases) {
        const TCardServiceResult r = service.deleteRecord(c.id);
        EXPECT_EQ(r.status, TCardStatus::InUse) << c.id;
        EXPECT_EQ(lastMessage(), c.text);
        EXPECT_TRUE(db().isItemActive(c.id));
    }
    // The refused deletions above run without this answer. It is given for the key that gets past
    // those checks because no copy is issued and no record copy hangs below it.
    yes();
    const int64_t free = savedKey(QStringLiteral("Frei"), 1, cab);
    EXPECT_TRUE(service.deleteRecord(free).ok());
    EXPECT_TRUE(linksOf(cab, rcKey).empty()) << "the cabinet no longer lists it";
}

TEST_F(KeysCardService, ADeletedRecordCopyGivesItsCountBackToItsParentFirst) {
    // The parent has 3 available and the copy 4, so deleting the copy must leave the parent with 3
    // + 4 = 7. The new count is written together with the deletion, and nothing may be left
    // unsaved afterwards.
    const int64_t parent = item(rcKey, {{"n", "Original"}, {"cnt", "3"}, {"total", "9"}});
    const int64_t copy = item(rcKey, {{"n", "Kopie"}, {"cnt", "4"}, {"total", "4"}});
    db().linkParentChild(parent, copy);
    ASSERT_EQ(db().saveDB(), rOk);
    yes();
    ASSERT_TRUE(service.deleteRecord(copy).ok()) << lastMessage().toStdString();
    EXPECT_FALSE(db().isItemActive(copy));
    EXPECT_EQ(db().getItemField(parent, "cnt"), "7") << "the copy's four are the parent's again";
    EXPECT_FALSE(db().isModified()) << "both writes are saved";

    // When the count cannot go back (the parent held at another workstation) nothing is deleted.
    const int64_t copy2 = item(rcKey, {{"n", "Kopie 2"}, {"cnt", "2"}, {"total", "2"}});
    db().linkParentChild(parent, copy2);
    ASSERT_EQ(db().saveDB(), rOk);
    // The helper opens the same database as another station and reserves the parent. Waiting for
    // its "held" line matters: without it the deletion could run before the reservation is in
    // place and succeed.
    SecondProcess other(QStringLiteral("booking_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                    QStringLiteral("reserve"), QString::number(parent)});
    ASSERT_EQ(other.line(), "held");
    yes();
    const TCardServiceResult r = service.deleteRecord(copy2);
    EXPECT_EQ(other.finish(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(77));
    // The copy must survive with its 2 and the parent must stay at 7. Deleting the copy without
    // the count going back would lose two copies, and adding the count without the deletion would
    // show 9.
    EXPECT_TRUE(db().isItemActive(copy2));
    EXPECT_EQ(db().getItemField(parent, "cnt"), "7");
    EXPECT_EQ(db().getItemField(copy2, "cnt"), "2");
}

TEST_F(KeysCardService, ABunchIsNotDuplicatedAKeyIs) {
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    // A bunch is refused outright, while the key below is copied together with its door link. Of
    // the copy's name only the start, the original name followed by a star, is laid down here.
    EXPECT_FALSE(service.duplicateRecord(bunch).ok());
    const int64_t key = savedKey(QStringLiteral("HS 2"), 3);
    link(key, door);
    ASSERT_EQ(db().saveDB(), rOk);
    const TCardServiceResult copy = service.duplicateRecord(key);
    ASSERT_TRUE(copy.ok());
    EXPECT_TRUE(db().getItemFieldW(copy.id, "n").startsWith(QStringLiteral("HS 2 *")));
    EXPECT_EQ(linksOf(copy.id, rcDoor), std::vector<int64_t>{door});
    EXPECT_TRUE(db().getItemField(copy.id, "own").isEmpty());
}

// A copy of a key has all its copies in stock: after a stock-taking or an issue left the
// original short, the copy's cabinet counts still add up to its available count, saved with
// the copy, on both sides of each cabinet link; saving the copy then finds nothing to warn of.
TEST_F(KeysCardService, ADuplicatesCabinetCountsAgreeWithItsAvailableCount) {
    struct Line {
        int64_t cabinet;
        const char *count, *total;
    };
    // In the second case the copy has 5 available but its cabinets hold 1 + 2 = 3, so the two
    // missing go up to the planned numbers, giving 2 and 3. In the third, the maxima leave no room
    // for the 3 missing, so the first line takes them and becomes 4. In the fourth, 2 + 3 is more
    // than the 2 copies, so the second line falls to 0.
    const struct {
        const char* name;
        const char *cnt, *total;
        std::vector<Line> lines;
        std::vector<QString> wanted; // the copy's counts, by cabinet name
    } cases[] = {
        {"one line short after stock-taking", "1", "2", {{cab, "1", "2"}}, {"2"}},
        {"filled up to the planned numbers", "3", "5", {{cab, "1", "2"}, {cab2, "2", "3"}}, {"2", "3"}},
        {"beyond the planned number into the first", "1", "4", {{cab, "1", "1"}, {cab2, "0", ""}}, {"4", "0"}},
        {"more in the cabinets than copies", "2", "2", {{cab, "2", "2"}, {cab2, "3", "3"}}, {"2", "0"}},
        {"a line without a count is left", "1", "3", {{cab, "1", "3"}, {cab2, "", "1"}}, {"1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t key =
            item(rcKey, {{"n", QByteArray("K ") + c.name}, {"ks", "1"}, {"cnt", c.cnt}, {"total", c.total}});
        for (const Line& l : c.lines) {
            link(key, l.cabinet);
            for (const auto& [a, b] : {std::pair{key, l.cabinet}, std::pair{l.cabinet, key}}) {
                // An empty text here writes no setting at all, so "a line without a count" means a
                // link that lacks "ct". The settings are written from both ends because each
                // direction of a link keeps its own.
                if (*l.count) db().setLinkSetting(a, b, "ct", l.count);
                if (*l.total) db().setLinkSetting(a, b, "tl", l.total);
            }
        }
        ASSERT_EQ(db().saveDB(), rOk);
        const TCardServiceResult copy = service.duplicateRecord(key);
        ASSERT_TRUE(copy.ok());
        auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(copy.id, "cnt"), QByteArray(c.total));
        std::vector<QString> counts, mirrored;
        // The lines come sorted by cabinet name, which is the order the wanted counts are given
        // in. For each line the cabinet's own side is read from the reopened file, so a copy that
        // updated only the key's side would show up in the second comparison.
        for (const TCabinetLine& l : loadCabinetLines(copy.id)) {
            counts.push_back(l.count);
            mirrored.push_back(QString::fromUtf8(fresh->getLinkSetting(l.cabinet, copy.id, "ct")));
        }
        EXPECT_EQ(counts, c.wanted);
        EXPECT_EQ(mirrored, c.wanted) << "the cabinet's side of the link";
        // In the last case the counted 1 differs from the 3 available, yet no warning is due:
        // while one line has no count, the sum says nothing about the stock.
        EXPECT_EQ(cabinetCountsMismatchText(copy.id, QString::fromLatin1(c.total), QString()), QString());
        EXPECT_EQ(fresh->getItemField(key, "cnt"), QByteArray(c.cnt)) << "the original is as it was";
    }
}

// The total is compared with the sum of the numbers planned at most for the cabinets, and the
// warning names that sum for what it is, in either language.
TEST_F(KeysCardService, TheTotalsWarningNamesTheSumOfTheCabinetsMaxima) {
    // The cabinets hold 2 + 3 = 5, which equals the available 5, so that comparison stays silent.
    // The maxima also add up to 5 against a total of 8, which leaves the total's warning as the
    // one text to check.
    const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}, {"cnt", "5"}, {"total", "8"}});
    for (const auto& [cabinet, count] : {std::pair{cab, "2"}, std::pair{cab2, "3"}}) {
        link(key, cabinet);
        db().setLinkSetting(key, cabinet, "ct", count);
        db().setLinkSetting(key, cabinet, "tl", count);
    }
    EXPECT_EQ(cabinetCountsMismatchText(key, QStringLiteral("5"), QStringLiteral("8")),
              QStringLiteral("Die Gesamtzahl weicht von der Summe der f\u00FCr die Schr\u00E4nke vorgesehenen "
                             "H\u00F6chstzahlen ab (5)."));
    // The same call is repeated with the same numbers after the switch of language, so the text
    // has to be looked up at the time of the call and not kept from the first one.
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    EXPECT_EQ(cabinetCountsMismatchText(key, QStringLiteral("5"), QStringLiteral("8")),
              QStringLiteral("The total differs from the sum of the maximum numbers planned for the cabinets (5)."));
}

TEST_F(KeysCardService, TheListViewIsStoredPerUserAndTheCabinetScopeFilters) {
    const int64_t user = item(rcUser, {{"n", "Anna"}});
    // The view is stored under the acting user's ID, so the user has to be set before anything is
    // stored or read. With nothing stored yet, the view by key system is the default.
    db().setActingUserID(user);
    ASSERT_EQ(TKeysCardService::storedListView(), kvKeySystem);
    ASSERT_TRUE(TKeysCardService::storeListView(kvArea));
    auto fresh = reopen();
    EXPECT_EQ(fresh->getIniValue(user, "KeyName"), "2");
    EXPECT_EQ(TKeysCardService::storedListView(), kvArea);
    EXPECT_TRUE(TKeysCardService::applyListView(kvArea));
    EXPECT_FALSE(TKeysCardService::applyListView(kvArea)) << "no change, no rebuild";
    EXPECT_TRUE(TKeysCardService::applyListView(kvKeySystem));

    const int64_t inMine = savedKey(QStringLiteral("Meiner"), 1, cab);
    const int64_t inOther = savedKey(QStringLiteral("Fremd"), 1, cab2);
    EXPECT_FALSE(TKeysCardService::usersCabinetsOnly());
    // The scope takes effect once the user has this field set and a cabinet linked. From then on a
    // key passes if it lies in a cabinet of the user's: the one in Schrank A does, the one in
    // Schrank B does not.
    db().setItemField(user, "saco", "1");
    link(user, cab);
    EXPECT_TRUE(TKeysCardService::usersCabinetsOnly());
    EXPECT_TRUE(TKeysCardService::keyInUsersCabinets(inMine));
    EXPECT_FALSE(TKeysCardService::keyInUsersCabinets(inOther));
}

// The building filter worked out from the doors' side selects exactly what the list's own test
// of every record selects, on a generated key system with groups, cylinders, a master key,
// bunches, doors in two buildings and a building part.
TEST_F(KeysCardService, TheBuildingFilterSelectsWhatTheTestOfEveryKeySelects) {
    // The fixed seed builds the same records in every run, so a failure can be repeated. An extra
    // draw anywhere in the set-up shifts all the later ones and gives a different key system.
    QRandomGenerator random(29);
    const int64_t house = item(rcBuilding, {{"n", "Haus"}});
    const int64_t wing = item(rcBuilding, {{"n", "Fluegel"}});
    db().setParentItem(wing, house);
    const int64_t other = item(rcBuilding, {{"n", "Anderes"}});
    std::vector<int64_t> doors, cylinders, groups, keys;
    for (int i = 0; i < 16; ++i) {
        const int64_t d =
            item(rcDoor, {{"n", "D" + QByteArray::number(i)}, {"ks", QByteArray::number(1 + i % 2)}});
        const int64_t places[] = {house, wing, other};
        // Doors 4, 9 and 14 get no building here, and doors 5 and 11 get a further link below,
        // which may hit the same place again. Doors without a building and doors with two are the
        // edge cases for a filter that starts from the doors.
        if (i % 5 != 4) link(d, places[random.bounded(3)]);
        if (i % 6 == 5) link(d, places[random.bounded(3)]); // a second building, not asked for
        doors.push_back(d);
        // Every fourth door (3, 7, 11, 15) gets no cylinder, so it can be reached by a direct link
        // or through the key system but not through a cylinder or a group.
        if (i % 4 != 3) {
            const int64_t c =
                item(rcCylinder, {{"n", "C" + QByteArray::number(i)}, {"ks", QByteArray::number(1 + i % 2)}});
            link(c, d);
            cylinders.push_back(c);
        }
    }
    for (int i = 0; i < 6; ++i) {
        const int64_t g = item(rcGroup, {{"n", "G" + QByteArray::number(i)}, {"ks", "1"}});
        // The draw is below i, so a group is only ever put under one made earlier and the groups
        // cannot form a ring.
        if (i > 0) linkOneWay(groups[size_t(random.bounded(i))], g); // a sub-group
        link(g, cylinders[size_t(random.bounded(int(cylinders.size())))]);
        groups.push_back(g);
    }
    for (int i = 0; i < 30; ++i) {
        const int64_t k =
            item(rcKey, {{"n", "K" + QByteArray::number(i)}, {"ks", QByteArray::number(1 + i % 2)}});
        switch (random.bounded(4)) {
        case 0:
            link(k, doors[size_t(random.bounded(int(doors.size())))]);
            break;
        case 1:
            link(k, cylinders[size_t(random.bounded(int(cylinders.size())))]);
            break;
        case 2:
            link(k, groups[size_t(random.bounded(int(groups.size())))]);
            break;
        default:
            break; // opens nothing
        }
        keys.push_back(k);
    }
    // This key has no links at all. It opens the doors of key system 2 through its type, so the
    // filter must find it without any link to follow.
    keys.push_back(item(rcKey, {{"n", "GHS"}, {"ks", "2"}, {"kt", "5"}}));
    for (int b = 0; b < 3; ++b) {
        const int64_t bunch = item(rcKeyBunch, {{"n", "B" + QByteArray::number(b)}});
        // The draw covers the master key and, from the second bunch on, the bunches made before.
        // The same record can be drawn twice, so a bunch may end up with fewer than three.
        for (int j = 0; j < 3; ++j) link(bunch, keys[size_t(random.bounded(int(keys.size())))]);
        keys.push_back(bunch);
    }
    ASSERT_EQ(db().saveDB(), rOk);
    for (const int64_t building : {house, wing, other, kAllBuildings}) {
        // The parts below the building go to the record-by-record test, which serves as the
        // reference: a key for a door in the wing has to count for the house as well. The filter
        // gets the building alone and has to find the parts itself.
        const auto parts = childItemsOf(db(), building, false);
        const auto matches = TKeysCardService::keysInBuilding(building);
        int selected = 0;
        for (const int64_t k : keys) {
            const bool expected = isInBuildingSet(db(), k, building, parts.get());
            EXPECT_EQ(matches(k), expected) << "building " << building << ", record " << k;
            selected += expected;
        }
        // If both ways selected nothing they would agree without proving anything, so each single
        // building must have at least one record.
        if (building != kAllBuildings) {
            EXPECT_GT(selected, 0) << building;
        }
    }
}

// ----- cabinet lines -----------------------------------------------------------------------

TEST_F(KeysCardService, CabinetLinesAreCheckedBeforeAnythingIsWritten) {
    // A line holds the cabinet, the count, the maximum and the hook, in this order. The number is
    // that of the message expected from CabInFrameUnit.
    struct Case {
        const char* what;
        TCabinetLines lines;
        int text; // 0: accepted
    };
    // Counts have to fit a signed 32-bit number: both ends of the range are accepted, and
    // 2147483648, one beyond it, gets the same message as letters. A line that is empty throughout
    // is passed over, but a hook without a cabinet is refused.
    const Case cases[] = {
        {"hook without cabinet", {{cab, "1", "1", ""}, {0, "", "", "12"}}, 2},
        {"letters as count", {{cab, "zwei", "", ""}}, 3},
        {"letters as total", {{cab, "", "2x", ""}}, 3},
        {"a cabinet twice", {{cab, "1", "", ""}, {cab, "2", "", ""}}, 7},
        {"empty counts", {{cab, "", "", "4"}, {0, "", "", ""}}, 0},
        {"the largest counts", {{cab, "2147483647", "-2147483647", ""}}, 0},
        {"the smallest count", {{cab, "-2147483648", "", ""}}, 0},
        {"beyond 32 bits", {{cab, "2147483648", "", ""}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCabinetLinesCheck check = checkCabinetLines(c.lines);
        EXPECT_EQ(check.message, c.text ? CabInFrameUnit::GetText(c.text) : QString());
        // Accepted lines are done here. The refused ones also go through a whole save, which must
        // show the same message and leave every byte of the file alone.
        if (c.text == 0) continue;
        const QByteArray before = fileBytes();
        TKeyFields f = keyFields(QStringLiteral("Z ") + QString::fromLatin1(c.what));
        f.cabinets = c.lines;
        const TCardServiceResult r = service.save(0, f);
        EXPECT_EQ(r.status, TCardStatus::Invalid);
        EXPECT_EQ(lastMessage(), CabInFrameUnit::GetText(c.text));
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(KeysCardService, CabinetLinesAreSortedByNameAndSavingDropsTheOldHook) {
    // The hook stands in the key's own "cabpos" field and not on the link. With a single cabinet
    // it can only belong to that one, so loading shows it there; saving then moves it to the
    // link's "po" and clears the field.
    const int64_t key = item(rcKey, {{"n", "K"}, {"cabpos", "17"}, {"cnt", "3"}, {"total", "3"}});
    link(key, cab);
    ASSERT_EQ(db().saveDB(), rOk);
    TCabinetLines lines = loadCabinetLines(key);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].hook, QStringLiteral("17")) << "the old hook of the only cabinet";
    TKeyFields f = service.load(key);
    // The lines are handed over with Schrank B first, so the order found after loading comes from
    // the sorting and not from the input.
    f.cabinets = {{cab2, "1", "1", "B-2"}, {cab, "2", "2", "17"}};
    ASSERT_TRUE(service.save(key, f).ok());
    auto fresh = reopen();
    EXPECT_TRUE(fresh->getItemField(key, "cabpos").isEmpty());
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "po"), "17");
    // The hook was read from the key's side of the link and this count is read from the cabinet's
    // side, so both directions are covered.
    EXPECT_EQ(fresh->getLinkSetting(cab2, key, "ct"), "1");
    lines = loadCabinetLines(key);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].cabinet, cab) << "Schrank A before Schrank B";
    // Without a focused line the choice is open between two cabinets, so the answer is 0. With a
    // focus, the index counts in the sorted list, where 1 is Schrank B.
    EXPECT_EQ(currentCabinetOf(lines, -1, key), 0) << "two cabinets, none focused";
    EXPECT_EQ(currentCabinetOf(lines, 1, key), cab2);
    EXPECT_EQ(TKeysCardService::countCheckText(key), QString()) << "3 = 2 + 1";
}

TEST_F(KeysCardService, TheCountCheckNamesTheSumsOfTheCabinets) {
    // Available 4 of 4 copies; the lines as (count, max.) per cabinet.
    const int64_t key = item(rcKey, {{"n", "K"}, {"cnt", "4"}, {"total", "4"}});
    ASSERT_EQ(db().saveDB(), rOk);
    // Two checks run side by side. The counts must add up to the 4 available: 1 + 2 = 3 brings
    // text 18 with a 3. The maxima must have room for the 4 copies: 1 + 2 = 3 brings text 21 with
    // a 3, while 3 + 3 = 6 is accepted. A missing count or missing maxima silence the check they
    // belong to.
    const struct {
        const char* what;
        const char *countA, *maxA, *countB, *maxB;
        QString warning;
    } cases[] = {
        {"the counts miss one copy", "1", "", "2", "", FrameKeysUnit::GetTextFmt(18, QStringLiteral("3"))},
        {"one line without a count", "1", "", "", "", QString()},
        {"counts and maxima agree", "1", "1", "3", "3", QString()},
        {"a maximum above the copies is room to spare", "1", "3", "3", "3", QString()},
        {"more copies than the maxima hold", "1", "1", "3", "2", FrameKeysUnit::GetTextFmt(21, QStringLiteral("3"))},
        {"both", "1", "1", "2", "2",
         FrameKeysUnit::GetTextFmt(18, QStringLiteral("3")) + QLatin1Char('\r') +
             FrameKeysUnit::GetTextFmt(21, QStringLiteral("3"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TKeyFields f = service.load(key);
        // The lines given here replace those of the case before, so the same key can serve all
        // cases. Its total is saved unchanged, and the available count stays at 4.
        f.cabinets = {{cab, c.countA, c.maxA, ""}, {cab2, c.countB, c.maxB, ""}};
        ASSERT_TRUE(service.save(key, f).ok());
        EXPECT_EQ(TKeysCardService::countCheckText(key), c.warning);
    }
    // One cabinet line holding all three copies of a key of three, with room for five.
    const int64_t three = item(rcKey, {{"n", "K3"}, {"cnt", "3"}, {"total", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);
    TKeyFields f = service.load(three);
    f.cabinets = {{cab, "3", "5", "A4"}};
    ASSERT_TRUE(service.save(three, f).ok());
    EXPECT_EQ(TKeysCardService::countCheckText(three), QString());
}

TEST_F(KeysCardService, CabinetRightsGuardTheLines) {
    const int64_t user = item(rcUser, {{"n", "Anna"}});
    link(user, cab);
    db().setActingUserID(user);
    ASSERT_EQ(db().saveDB(), rOk);
    // With this right the user may edit keys only in cabinets linked to the user, here Schrank A.
    // A key lying only in a foreign cabinet and a key with a foreign line beside an own one are
    // both denied, with different texts; the foreign line counts even when it is empty.
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet;
    TKeyFields f = keyFields(QStringLiteral("Fremd"));
    f.cabinets = {{cab2, "1", "1", ""}};
    EXPECT_EQ(service.save(0, f).status, TCardStatus::Denied);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(122));
    f.cabinets = {{cab, "1", "1", ""}, {cab2, "", "", ""}};
    EXPECT_EQ(service.save(0, f).status, TCardStatus::Denied) << "the other cabinet is not the user's";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(145));
    f.cabinets = {{cab, "1", "1", ""}};
    EXPECT_TRUE(service.save(0, f).ok());
}

// ----- other workstations and failing saves ---------------------------------------------------

// A save whose link partner is held elsewhere is refused before its first write: no record is
// made, and the station is named.
TEST_F(KeysCardService, ALinkPartnerHeldElsewhereRefusesTheSaveBeforeAnyWrite) {
    const int64_t key = savedKey(QStringLiteral("Vorhanden"), 1);
    struct Case {
        const char* what;
        // The record the other station reserves: a link partner of the save, or the key itself.
        // The save must be blocked in either case, whether the key is new or already exists.
        int64_t held;
        int64_t id; // 0: a new key
        bool door, cabinet;
    };
    const Case cases[] = {
        {"new key, its door held", door, 0, true, false},
        {"new key, its cabinet held", cab, 0, false, true},
        {"the key itself held", key, key, false, false},
        {"existing key, its door held", door, key, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecondProcess other(QStringLiteral("booking_helper"),
                            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                        QStringLiteral("reserve"), QString::number(c.held)});
        ASSERT_EQ(other.line(), "held");
        const QByteArray before = fileBytes();
        TKeyFields f = c.id ? service.load(c.id) : keyFields(QStringLiteral("Neu"));
        f.name = QStringLiteral("Neu");
        if (c.cabinet) f.cabinets = {{cab, "1", "1", ""}};
        TKeyLinks links;
        if (c.door) links.doors = TCardLinkList{rcDoor, {}, false, false};
        if (c.door) links.doors->links.add(door);
        const TCardServiceResult r = service.save(c.id, f, links);
        EXPECT_EQ(r.status, TCardStatus::Blocked);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
        EXPECT_EQ(fileBytes(), before) << "nothing written";
        // This looks in memory, not in the file: a record made before the refusal and never saved
        // would leave the file bytes equal but be found here under the new name.
        EXPECT_EQ(db().findItemByName(QStringLiteral("Neu"), rcKey, 0), 0) << "no half-saved key";
        EXPECT_FALSE(db().isModified());
        EXPECT_EQ(other.finish(), 0);
    }
    TKeyLinks links;
    links.doors = TCardLinkList{rcDoor, {}, false, false};
    links.doors->links.add(door);
    const TCardServiceResult r = service.save(0, keyFields(QStringLiteral("Neu")), links);
    ASSERT_TRUE(r.ok()) << "free again";
    // The door lists exactly this one key, so the refused attempts before it left no link behind
    // on the door's side either.
    EXPECT_EQ(linksOf(door, rcKey), std::vector<int64_t>{r.id});
}

// Refused cabinet lines fail the whole save, told once after the lock is given back: no key
// is saved without the cabinets it was saved with, new or changed.
TEST_F(KeysCardService, RefusedCabinetLinesFailTheWholeSave) {
    const int64_t key = savedKey(QStringLiteral("Vorhanden"), 2, cab);
    // The new key must vanish completely and the existing one must go back to its old name, total
    // and cabinet, so both run through the same refusal.
    for (const int64_t id : {int64_t{0}, key}) {
        SCOPED_TRACE(id);
        const QByteArray before = fileBytes();
        TKeyFields f = id ? service.load(id) : keyFields(QStringLiteral("Neu"), QStringLiteral("3"));
        f.name = QStringLiteral("Neu");
        f.total = QStringLiteral("3");
        f.cabinets = {{cab2, "3", "3", "H1"}};
        const size_t messages = shown.requests.size();
        // Another workstation refuses the cabinets' link change.
        service.writeCabinetLines = [](TMiniDB&, int64_t, int, const TCabinetLines&, QByteArray& station) {
            station = "*";
            return false;
        };
        const TCardServiceResult r = service.save(id, f);
        // The real function is put back straight after the save, before any check is made.
        service.writeCabinetLines = saveCabinetLines;
        EXPECT_EQ(r.status, TCardStatus::Blocked);
        EXPECT_EQ(shown.requests.size(), messages + 1) << "the refusal is told once";
        // No ticket may be left over, or the records would stay reserved after the failed save.
        EXPECT_EQ(db().accessProtection()->ticketCount(), 0);
        EXPECT_EQ(fileBytes(), before) << "nothing half-done";
        EXPECT_FALSE(db().isModified());
        EXPECT_EQ(db().findItemByName(QStringLiteral("Neu"), rcKey, 0), 0);
        EXPECT_TRUE(linksOf(cab2, rcKey).empty());
        EXPECT_EQ(journal("New").size(), 1) << "only the first key's line";
    }
    // The existing key was to move to Schrank B with a total of 3. It still lies in Schrank A with
    // 2, so the refusal of the lines also took back the fields changed along with them.
    EXPECT_EQ(linksOf(key, rcKeyCabinet), std::vector<int64_t>{cab});
    EXPECT_EQ(db().getItemFieldW(key, "total"), QStringLiteral("2"));
}

TEST_F(KeysCardService, ASaveThatFailsMidwayLeavesTheFileAsItWas) {
    // These records make the file large enough for the limit of 2048 below to stop the save
    // partway.
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    TKeyFields f = keyFields(QStringLiteral("Neu"), QStringLiteral("5"));
    f.cabinets = {{cab, "5", "5", "3"}};
    TCardServiceResult r;
    {
        // The limit applies only inside this block. It has to be gone before the last save, which
        // repeats the same fields and succeeds, showing that the limit and not the input caused
        // the failure.
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        r = service.save(0, f);
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(journal("New").isEmpty());
    EXPECT_FALSE(db().isModified());
    // The link was made in memory on the cabinet as well, so undoing the new key alone would leave
    // Schrank A listing a key that does not exist.
    EXPECT_TRUE(linksOf(cab, rcKey).empty()) << "the cabinet's side went with the key";
    ASSERT_TRUE(service.save(0, f).ok());
}

TEST_F(KeysCardService, PastingLinksCopiesThemWithinTheKeySystemOnly) {
    const int64_t source = savedKey(QStringLiteral("Quelle"), 1);
    link(source, door);
    const int64_t target = savedKey(QStringLiteral("Ziel"), 1);
    TKeyFields other = keyFields(QStringLiteral("Anders"), QStringLiteral("1"), 2);
    const int64_t foreign = service.save(0, other).id;
    ASSERT_EQ(db().saveDB(), rOk);
    EXPECT_TRUE(TKeysCardService::hasLockingLinks(source));
    EXPECT_FALSE(TKeysCardService::hasLockingLinks(target));
    // Pasting is refused onto the source itself and onto a key of another key system; source and
    // target both belong to system 1, the foreign key to 2.
    EXPECT_FALSE(service.pasteLinks(source, source).ok());
    EXPECT_FALSE(service.pasteLinks(source, foreign).ok());
    EXPECT_EQ(lastMessage(), KeyHoldersUnit::GetText(6));
    // The right is taken away for the same pair of keys that is pasted successfully afterwards, so
    // the denial can only come from the right.
    userAuth().Rights[UserCanEditKeys] = UaNo;
    const QByteArray before = fileBytes();
    EXPECT_EQ(service.pasteLinks(source, target).status, TCardStatus::Denied) << "pasting is a write";
    EXPECT_EQ(fileBytes(), before);
    userAuth().Rights[UserCanEditKeys] = UaYesAll;
    ASSERT_TRUE(service.pasteLinks(source, target).ok());
    EXPECT_EQ(linksOf(target, rcDoor), std::vector<int64_t>{door});
}

// The doors listed for a key: its own door links, then the doors of its cylinders, direct or
// through its groups and the groups they link to (each group once, each door once), less the
// doors marked "nii" = "2"; a general master key lists its key system's doors.
TEST_F(KeysCardService, TheDoorsOfAKeyComeThroughItsCylindersAndGroups) {
    // A cylinder of 0 leaves the door without one, for a key's direct link. These doors are given
    // no key system, so they stay out of the master key's list.
    const auto doorOf = [this](const char* name, int64_t cyl, const char* nii = "") {
        const int64_t d = item(rcDoor, {{"n", name}, {"nii", nii}});
        if (cyl) link(cyl, d);
        return d;
    };
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}});
    const int64_t c3 = item(rcCylinder, {{"n", "Z3"}});
    const int64_t c4 = item(rcCylinder, {{"n", "Z4"}});
    const int64_t own = doorOf("Eigen", 0);
    const int64_t d1 = doorOf("T1", c1);
    const int64_t d2 = doorOf("T2", c2);
    const int64_t hidden = doorOf("T3", c3, "2");
    const int64_t d4 = doorOf("T4", c4);
    const int64_t g1 = item(rcGroup, {{"n", "G1"}});
    const int64_t g2 = item(rcGroup, {{"n", "G2"}});
    const int64_t g3 = item(rcGroup, {{"n", "G3"}});
    link(g1, c2);
    link(g2, c3);
    link(g2, c4);
    link(g1, g2);
    link(g3, c1);
    // This marked door shares key system 1 with the fixture's door. The master key must list that
    // door alone, which shows that the mark also counts where doors come from the key system.
    const int64_t hiddenOfSystem = item(rcDoor, {{"n", "T5"}, {"ks", "1"}, {"nii", "2"}});
    ASSERT_EQ(db().saveDB(), rOk);

    struct Case {
        const char* what;
        std::vector<int64_t> links;
        std::vector<int64_t> doors;
        const char* keyType = "";
    };
    // The order of the doors is part of the result. In the sixth case the own door d4 comes first,
    // then d1 through the cylinder c1, then d2 through g1 and c2. After that g2 leads to the
    // marked door, which is left out, and again to d4, and g3 leads again to d1; neither is listed
    // twice.
    const Case cases[] = {
        {"its own door", {own}, {own}},
        {"through a cylinder", {c1}, {d1}},
        {"through a group and the group it links to, the marked door left out", {g1}, {d2, d4}},
        {"a marked door of its own is not listed", {hidden}, {}},
        {"a cylinder direct and through a group once", {c1, g3}, {d1}},
        {"all of them, own doors first", {d4, c1, g1, g3}, {d4, d1, d2}},
        {"a general master key: its key system's doors", {}, {door}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name "K" can be used for every case because item() does not go through the service's
        // check for duplicate names.
        const int64_t key = item(rcKey, {{"n", "K"}, {"ks", "1"}, {"kt", c.keyType}});
        for (const int64_t l : c.links) link(key, l);
        std::vector<int64_t> listed = ids(TKeysCardService::listedDoorsOf(key));
        EXPECT_EQ(listed, c.doors);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), hiddenOfSystem), 0);
    }
    // A key's groups are its own and those they link to.
    const int64_t key = item(rcKey, {{"n", "K"}});
    link(key, g1);
    std::vector<int64_t> groups = ids(TKeysCardService::listedGroupsOf(key));
    // The key is linked to g1 alone; g2 follows because g1 links to it, and g3, which neither of
    // them links to, stays out.
    EXPECT_EQ(groups, (std::vector<int64_t>{g1, g2}));
}

} // namespace
} // namespace clavora::test
