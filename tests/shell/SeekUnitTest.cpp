#include "ShellServicesFixture.h"

#include "domain/UserAuthUnit.h"
#include "shell/SeekUnit.h"

namespace clavora::test {
namespace {

const QChar kEnd(30);

// ---------------------------------------------------------------------------------------------
// Matching one text

TEST(SeekMatcherTest, FoundAtTextAndOptions) {
    const QString fields =
        joinSeekValues({QStringLiteral("Haus A"), QString(), QStringLiteral("Hauptstr 5")});
    EXPECT_EQ(fields, QStringLiteral("Haus A") + kEnd + kEnd + QStringLiteral("Hauptstr 5") + kEnd + kEnd);
    const QString longText =
        QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz Ziel und danach noch viel mehr Text");

    struct Case {
        const char* query;
        TSeekOptions options;
        QString text;
        QString expected; // '' for no hit
    };
    const Case cases[] = {
        // A match near the start shows the text from its first character; field ends as blanks.
        {"haupt", {}, fields, QStringLiteral("Haus A  Hauptstr 5  ")},
        // Further in: from 15 characters before, the query's length and 30 characters long,
        // wherever that cuts a word; shorter at the end.
        {"ziel", {}, longText, QStringLiteral("mnopqrstuvwxyz Ziel und danach noc")},
        {"text", {}, longText, QStringLiteral("noch viel mehr Text")},
        {"nord",
         {},
         QStringLiteral("Mitarbeiter 10") + kEnd + kEnd + QStringLiteral("Nord"),
         QStringLiteral("itarbeiter 10  Nord")},
        // Near the start the window is as long, so it reaches further past the match.
        {"56", {}, longText, QStringLiteral("0123456789abcdefghijklmnopqrstuv")},
        {"nirgends", {}, longText, QString()},
        // Blanks ignored: either side may hold the blank.
        {"ab 12", {true, false}, QStringLiteral("Nr AB12"), QStringLiteral("Nr AB12")},
        {"ab12", {true, false}, QStringLiteral("Nr AB 12"), QStringLiteral("NrAB12")},
        {"ab12", {}, QStringLiteral("Nr AB 12"), QString()},
        // Separators ignored.
        {"12-34", {false, true}, QStringLiteral("Zylinder 1234"), QStringLiteral("Zylinder 1234")},
        {"1234", {false, true}, QStringLiteral("Zyl. 12/34"), QStringLiteral("Zyl 1234")},
        {"1234", {}, QStringLiteral("Zyl. 12/34"), QString()},
        // The query is looked for as one piece: terms standing apart are no hit.
        {"nord keller",
         {},
         QStringLiteral("Keller") + kEnd + kEnd + QStringLiteral("Nord"),
         QString()},
        {"keller nord", {}, QStringLiteral("Keller Nord"), QStringLiteral("Keller Nord")},
        {"nord dach", {}, QStringLiteral("Keller Nord"), QString()},
        {"\"keller\"", {}, QStringLiteral("Keller Nord"), QString()},
        // Upper case on both sides, letters beyond ASCII included.
        {"tür", {}, QStringLiteral("HAUPTTÜR"), QStringLiteral("HAUPTTÜR")},
    };
    for (const Case& c : cases) {
        const TSeekMatcher matcher(prepareSeekQuery(QString::fromUtf8(c.query), c.options), c.options);
        EXPECT_EQ(matcher.findInText(c.text), c.expected) << c.query << " in " << c.text.toStdString();
    }
    EXPECT_EQ(prepareSeekQuery(QStringLiteral("a-b c'd~e"), {true, true}), QStringLiteral("ABCDE"));
}

// ---------------------------------------------------------------------------------------------
// The searches over a database

class SeekSearchTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        building = item(rcBuilding, {{"n", "Rathaus"}, {"Adr", "Marktplatz 1"}});
        door = item(rcDoor, {{"n", "Nord 1"}, {"rom", "Keller"}, {"flr", "UG"}, {"ks", "1"}});
        hiddenDoor = item(rcDoor, {{"n", "Sued 2"}, {"ks", "2"}});
        houseDoor = item(rcDoor, {{"n", "Ost 3"}});
        link(houseDoor, building);
        cylinder = item(rcCylinder, {{"n", "Z-100"}, {"n2", "A"}, {"r", "erste Zeile\r\n  zweite Zeile"}});
        person = item(rcPerson, {{"n", "Meier"}, {"Abt", "Einkauf"}});
        key = item(rcKey, {{"n", "S1"}, {"ks", "1"}});
        hiddenKey = item(rcKey, {{"n", "S2"}, {"ks", "2"}});
        const QByteArray holder = "E" + QByteArray::number(person);
        // quantity | date | deadline | remark | document number | copy identifier
        db().setItemField(key, "own",
                          holder + "=1|2024-01-02||Ersatz|ab-7|K-55;A0=1|2024-02-01||Ersatz 2|x|K-57");
        db().releaseCurrentItem();
        db().setItemField(hiddenKey, "own", holder + "=1|2024-01-02||Ersatz|cd-8|K-56");
        db().releaseCurrentItem();
        db().deleteItem(item(rcDoor, {{"n", "Keller alt"}}));
    }
    std::vector<TSingleIssueRef> refs(const char* query, TSeekOptions options = {}) {
        std::vector<TSingleIssueRef> out;
        for (const TSeekHit& hit : runExtendedSearch(QString::fromUtf8(query), options))
            out.push_back(hit.ref);
        return out;
    }
    using Refs = std::vector<TSingleIssueRef>;
    int64_t building = 0, door = 0, hiddenDoor = 0, houseDoor = 0, cylinder = 0, person = 0, key = 0,
            hiddenKey = 0;
};

TEST_F(SeekSearchTest, EveryKindIsSearchedInOrder) {
    EXPECT_EQ(refs("rathaus"), (Refs{{building}}));
    EXPECT_EQ(refs("marktplatz"), (Refs{{building}}));
    EXPECT_EQ(refs("keller"), (Refs{{door}})) << "deleted records are never visited";
    EXPECT_EQ(refs("z-100 a"), (Refs{{cylinder}})) << "cylinder name and second name";
    EXPECT_EQ(refs("zweite"), (Refs{{cylinder}})) << "the remark in one line";
    EXPECT_EQ(refs("einkauf"), (Refs{{person}}));
    EXPECT_EQ(refs("  "), Refs{});
    EXPECT_EQ(refs("--", {false, true}), Refs{}) << "nothing left to look for";

    const auto hits = runExtendedSearch(QStringLiteral("1"), {});
    ASSERT_GE(hits.size(), 3u);
    EXPECT_EQ(hits[0].ref.ItemID, building) << "buildings first (Marktplatz 1)";
    EXPECT_EQ(hits[1].ref.ItemID, door);
    EXPECT_EQ(hits[1].name, QStringLiteral("Nord 1"));
    EXPECT_EQ(hits[1].kind, UnitCV100::GetText(3));
    // Every hit says its kind, a person's too without a configured word for persons.
    const auto person = runExtendedSearch(QStringLiteral("einkauf"), {});
    ASSERT_EQ(person.size(), 1u);
    EXPECT_EQ(person[0].kind, UnitCV100::GetText(63));
    for (const TSeekHit& hit : hits) EXPECT_FALSE(hit.kind.isEmpty()) << hit.name.toStdString();
}

// "Fundstelle" of a remark, on screen and in the printed list: the words around the match,
// 15 characters before it and 30 after it, of a key's, a person's and a handover's remark; a
// match in the name shows the remark after it as far as those 30 characters reach.
TEST_F(SeekSearchTest, TheFoundAtColumnShowsTheRemarksWordsAroundTheMatch) {
    const int64_t safe = item(rcKey, {{"n", "ES Foyer"}, {"r", "Ersatz liegt im Tresor der Verwaltung bei Frau Schulz"}});
    const int64_t staff = item(rcPerson, {{"n", "Staff 10014"}, {"Abt", "Marketing"}, {"Nr", "5678"},
                                          {"r", "Demo record made for the tour"}});
    db().setItemField(safe, "own", "E" + QByteArray::number(person) + "=1|2024-01-02||Bauarbeiten am Nordtor bis Mai||K-9");
    db().releaseCurrentItem();
    const auto foundAt = [](const char* query, int64_t id) {
        for (const TSeekHit& hit : runExtendedSearch(QString::fromUtf8(query), {}))
            if (hit.ref.ItemID == id) return hit.foundAt;
        return QStringLiteral("(no hit)");
    };
    EXPECT_EQ(foundAt("tresor", safe), QStringLiteral("rsatz liegt im Tresor der Verwaltung"));
    EXPECT_EQ(foundAt("made", staff), QStringLiteral("8  Demo record made for the tour  "));
    EXPECT_EQ(foundAt("staff", staff), QStringLiteral("Staff 10014  Marketing  5678  Demo "))
        << "the window of the match: the remark as far as it reaches";
    EXPECT_EQ(foundAt("nordtor", safe), QStringLiteral("Bauarbeiten am Nordtor bis Mai  "));
}

// The list marks a found-at text cut from the values around it with "…" at that end, and only
// there: a text that begins at the values' start or reaches their end shows that end as it is.
TEST_F(SeekSearchTest, TheListMarksWhereTheFoundAtTextIsCut) {
    const int64_t safe = item(rcKey, {{"n", "ES Foyer"}, {"r", "Ersatz liegt im Tresor der Verwaltung bei Frau Schulz"}});
    const int64_t staff = item(rcPerson, {{"n", "Staff 10014"}, {"Abt", "Marketing"}, {"Nr", "5678"},
                                          {"r", "Demo record made for the tour"}});
    db().releaseCurrentItem();
    const auto shown = [](const char* query, int64_t id) {
        for (const TSeekHit& hit : runExtendedSearch(QString::fromUtf8(query), {}))
            if (hit.ref.ItemID == id) return shownFoundAt(hit);
        return QStringLiteral("(no hit)");
    };
    const QString more(QChar(0x2026));
    EXPECT_EQ(shown("tresor", safe), more + QStringLiteral("rsatz liegt im Tresor der Verwaltung") + more);
    EXPECT_EQ(shown("staff", staff), QStringLiteral("Staff 10014  Marketing  5678  Demo") + more);
    EXPECT_EQ(shown("made", staff), more + QStringLiteral("8  Demo record made for the tour  "));
}

TEST_F(SeekSearchTest, DocumentNumbersCompareUpperCasedOnBothSides) {
    // A hit of the document-number search leads to the holder.
    EXPECT_EQ(refs("ab-7"), (Refs{{person}}));
    EXPECT_EQ(refs("AB-7"), (Refs{{person}}));
    EXPECT_EQ(refs("ab-7", {false, true}), Refs{}) << "the stripped query no longer equals the number";
    EXPECT_EQ(refs("ab"), Refs{}) << "compared as a whole";
}

TEST_F(SeekSearchTest, KeyCopiesLeadToTheKeyWithItsHolder) {
    EXPECT_EQ(refs("k-55"), (Refs{{key, person, QStringLiteral("ab-7")}}));
    EXPECT_EQ(refs("k55", {false, true}), (Refs{{key, person, QStringLiteral("ab-7")}}));
    // One row per key even when several of its entries match.
    EXPECT_EQ(refs("ersatz"),
              (Refs{{key, person, QStringLiteral("ab-7")}, {hiddenKey, person, QStringLiteral("cd-8")}}));
    EXPECT_EQ(refs("k-57"), (Refs{{key, 0, QStringLiteral("x")}}));

    // A query that is both a document number and in a handover remark: the document-number hits
    // come first, then the key-copy hits.
    const int64_t third = item(rcKey, {{"n", "S3"}, {"ks", "1"}});
    db().setItemField(third, "own", "E" + QByteArray::number(person) + "=1|2024-03-01||r-9|R-9|K-60");
    db().releaseCurrentItem();
    EXPECT_EQ(refs("r-9"), (Refs{{person}, {third, person, QStringLiteral("R-9")}}));
}

TEST_F(SeekSearchTest, TheUsersHiddenKeySystemsAndBuildingsAreNotListed) {
    userAuth().HiddenKeySystems.add(1);
    EXPECT_EQ(refs("sued"), (Refs{{hiddenDoor}}));
    EXPECT_EQ(refs("keller"), Refs{});
    EXPECT_EQ(refs("ersatz"), (Refs{{hiddenKey, person, QStringLiteral("cd-8")}}));
    EXPECT_EQ(refs("cd-8"), (Refs{{person}}));
    EXPECT_EQ(refs("ab-7"), Refs{}) << "its key is hidden";
    EXPECT_EQ(refs("ost"), (Refs{{houseDoor}}));

    userAuth().HiddenKeySystems.clear();
    userAuth().HiddenBuildings.add(building);
    EXPECT_EQ(refs("rathaus"), Refs{});
    EXPECT_EQ(refs("ost"), Refs{});
    EXPECT_EQ(refs("keller"), (Refs{{door}}));

    shellGlobals().createdItems.add(houseDoor);
    EXPECT_EQ(refs("ost"), (Refs{{houseDoor}})) << "records made here stay visible";
}

TEST_F(SeekSearchTest, GoingToAHit) {
    EXPECT_FALSE(goToSearchHit(services, {}));
    EXPECT_TRUE(host.visits.empty());

    EXPECT_TRUE(goToSearchHit(services, {person}));
    EXPECT_EQ(host.current, pgPersons);
    EXPECT_EQ(host.page(pgPersons)->current, person);

    // A key-copy hit goes to the keys page, where the keys card selects the holder's row (the
    // fake page has no rows).
    (void)goToSearchHit(services, {key, person, QStringLiteral("ab-7")});
    EXPECT_EQ(host.current, pgKeys);

    userAuth().HiddenKeySystems.add(1);
    host.visits.clear();
    EXPECT_FALSE(goToSearchHit(services, {door}));
    EXPECT_FALSE(goToSearchHit(services, {key, person, QString()}));
    EXPECT_TRUE(host.visits.empty());
}

} // namespace
} // namespace clavora::test
