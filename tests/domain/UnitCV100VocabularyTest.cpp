/*
 * Tests the words the program shows for keys, holders, record classes and copy states, and the
 * reading of key types from text. The fixture starts each test with an empty language environment
 * and German as the user language; a test then adds its own small language text and switches
 * languages through useLanguage. Entity words are looked up on each call and follow such a switch
 * by themselves, while the shared words are made by initSharedTexts and so need it after the
 * switch. Class words stored in the database come before the builtin ones, separately for each
 * language.
 */
#include "DomainFixture.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"

namespace clavora::test {
namespace {

// Language-file text: one group per line list.
QString lng(std::initializer_list<const char*> groups) {
    // Groups are separated by an empty line and the lines within one by a single line break, so a
    // caller passes a whole group with its own breaks as one string.
    QStringList out;
    for (const char* g : groups) out << QString::fromUtf8(g);
    return out.join(QStringLiteral("\r\n\r\n"));
}

class VocabularyTest : public DomainFixture {
protected:
    // The language environment is global and would carry texts from one test into the next, so it
    // is emptied before the language is set.
    void SetUp() override {
        DomainFixture::SetUp();
        ResetGlobalLngEnv();
        SetUserLanguage(kLangGerman, 1);
    }
    // The forced German is given up again here, before the base fixture is taken down, so that
    // later tests in the same process do not inherit it.
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        DomainFixture::TearDown();
    }
    // Adds one language text and makes lang the current language. English is passed as the second
    // language, and its text is used where a group has no line for lang.
    static void useLanguage(uint8_t lang, const char* file) {
        AddLngText(GlobalLngEnv(), lng({file}));
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
    }
};

TEST_F(VocabularyTest, KeyTypeFromText) {
    // Upper and lower case and leading blanks do not matter, and a number may follow after a
    // blank: "HS 12" gives 4. An abbreviation with other characters directly behind it is not
    // recognised, so "GHSX7" gives 0. "GF-Gruppenschlüssel" must give 7, although
    // "gruppenschlüssel" alone gives 2. "I" and "M" give 0 like an unknown word.
    struct Case {
        const char* text;
        int type;
    } cases[] = {
        {"hs", 4},
        {"HS 12", 4},
        {"Hauptschlüssel 3", 4},
        {"GFS", 7},
        {"GF-Gruppenschlüssel", 7},
        {"  ghs", 5},
        {"es", 1},
        {"Einzelschlüssel", 1},
        {"Generalhauptschlüssel", 5},
        {"gruppenschlüssel", 2},
        {"I", 0},
        {"M", 0},
        {"GHSX7", 0},
        {"", 0},
        {"   ", 0},
        {"Zylinder", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(keyTypeFromText(QString::fromUtf8(c.text)), c.type) << c.text;
    // The English program shows its own abbreviations and still reads the German ones of files.
    useLanguage(kLangEnglish,
                "// UnitCV100 46\r\nDE=ES;GS;HGS;HS;GHS;OGS;GFS;I;M\r\nEN=SL;GK;MGK;MK;GMK;UGK;EK;I;M");
    // The abbreviations are part of the shared words, so they have to be made again after the
    // language was switched.
    initSharedTexts();
    EXPECT_EQ(sharedWords().keyTypeAbbrs[5], QStringLiteral("GMK"));
    // Type 5 is reached from "GMK" and from "GHS", so files written with the German abbreviations
    // keep their meaning under an English program.
    for (const Case& c : {Case{"GMK", 5}, Case{"GHS", 5}, Case{"gfs", 7}, Case{"SL", 1}, Case{"I", 0}})
        EXPECT_EQ(keyTypeFromText(QString::fromUtf8(c.text)), c.type) << c.text;
}

TEST_F(VocabularyTest, KeyTypeAbbreviationOfAKey) {
    struct Case {
        const char* kt;
        const char* abbr;
    } cases[] = {{"8", "I"}, {"1", "ES"}, {"9", "M"}, {"10", ""}, {"0", ""}, {"x", ""}, {"", ""}};
    // The stored "kt" text picks the abbreviation. "8" and "9" give "I" and "M", which
    // keyTypeFromText does not read back, so the two directions are not inverses. "10", "0", a
    // text that is no number and an empty field give an empty abbreviation.
    for (const Case& c : cases) {
        const int64_t key = item(rcKey, {{"n", "K"}, {"kt", c.kt}});
        EXPECT_EQ(keyTypeAbbrOfKey(key), QString::fromUtf8(c.abbr)) << c.kt;
    }
}

TEST_F(VocabularyTest, SharedWordsHolderTypeNamesAndDefaultKeySystems) {
    // Set before initSharedTexts to show that a name already given survives: slot 2 stays "Own",
    // while the empty slots 1 and 3 get "Anlage1" and "Anlage3".
    shellGlobals().keySystemNames[2] = QStringLiteral("Own");
    shellGlobals().personsTerm = QStringLiteral("Schüler");
    useLanguage(kLangGerman, "DE=Schüler\r\nEN=Pupil");
    initSharedTexts();
    const TSharedWords& w = sharedWords();
    EXPECT_EQ(w.allEntries, QStringLiteral("alle anzeigen"));
    EXPECT_EQ(w.allEntriesUpper, QStringLiteral("ALLE ANZEIGEN"));
    EXPECT_EQ(w.von, QStringLiteral(" von "));
    EXPECT_EQ(w.personWord.Text, QStringLiteral("Schüler"));
    EXPECT_EQ(w.deptWord.Text, QStringLiteral("Abteilung"));
    EXPECT_EQ(w.eventWords[0], QStringLiteral("-"));
    EXPECT_EQ(w.eventWords[tmOrder], QStringLiteral("Bestellung"));
    EXPECT_EQ(w.eventWords[tmNotDamaged], QStringLiteral("Nicht defekt"));
    // The event words are indexed by transfer mode, and the places 8 to 12 have no word; code that
    // lists them must expect empty texts there.
    for (size_t i = 8; i <= 12; ++i) EXPECT_TRUE(w.eventWords[i].isEmpty()) << i;
    EXPECT_TRUE(w.keyTypeAbbrs[0].isEmpty());
    EXPECT_EQ(w.keyTypeAbbrs[5], QStringLiteral("GHS"));

    // Indexed by owner type. Types 2 and 3 share one name, so a type cannot be found again from
    // its name.
    const std::array<QString, kOwnerTypeCount> names = {
        QStringLiteral("unbekannt"),        QStringLiteral("Hersteller"),
        QStringLiteral("Schlüsselschrank"), QStringLiteral("Schlüsselschrank"),
        QStringLiteral("Besitzer"),         QStringLiteral("Verlust"),
        QStringLiteral("Defekt"),           QStringLiteral("Schlüsselbund")};
    EXPECT_EQ(gOwnerTypeNames, names);

    EXPECT_EQ(shellGlobals().keySystemNames[1], QStringLiteral("Anlage1"));
    EXPECT_EQ(shellGlobals().keySystemNames[2], QStringLiteral("Own"));
    EXPECT_EQ(shellGlobals().keySystemNames[3], QStringLiteral("Anlage3"));
    EXPECT_TRUE(shellGlobals().keySystemNames[4].isEmpty());

    EXPECT_EQ(wordHolders().Text, QStringLiteral("Schüler")) << "a configured term names the holders";
    // Only the made words are emptied. The configured term is still set, yet wordHolders falls
    // back to the fixed word until initSharedTexts runs again.
    clearPersonAndDeptWords();
    EXPECT_TRUE(sharedWords().personWord.Text.isEmpty());
    EXPECT_EQ(wordHolders().Text, QStringLiteral("Besitzer")) << "before the words are made";
    // Without a configured term the holders are named by the default person word.
    shellGlobals().personsTerm.clear();
    // The person word was emptied above, so it has to be made anew before the default can show.
    initSharedTexts();
    EXPECT_EQ(wordHolders().Text, QStringLiteral("Mitarbeiter"));
}

TEST_F(VocabularyTest, EntityWordsGermanEnglishOrEnglishTranslated) {
    // Language 12 takes the FR lines. The Lang of a result tells where its text came from: 12 for
    // the translated "Clé", but English for "Keys", which has no group in this text.
    useLanguage(12, "EN=Key\r\nFR=Clé");
    EXPECT_EQ(wordKey(), (TLngStrRec{QStringLiteral("Clé"), 12}));
    EXPECT_EQ(wordKeys(), (TLngStrRec{QStringLiteral("Keys"), kLangEnglish}))
        << "no translation: the English";
    // The holders are the person word, which has no translation in this language.
    EXPECT_EQ(wordHolders().Text, QStringLiteral("Mitarbeiter"));
    // A switch alone is enough for the entity words; no initSharedTexts is needed in between.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(wordCabinets(), (TLngStrRec{QStringLiteral("Schränke"), kLangGerman}));
    EXPECT_EQ(wordLockCylinder().Text, QStringLiteral("Schließzylinder"));
    EXPECT_EQ(wordDoors().Text, QStringLiteral("Türen"));
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    EXPECT_EQ(wordIssuedOn(), (TLngStrRec{QStringLiteral("Issued on"), kLangEnglish}));
}

// The fixed words in both languages, each written as the program's lists and menus show it.
TEST_F(VocabularyTest, EntityWordsInGermanAndEnglish) {
    struct Case {
        // The function is stored rather than its result, because the same word is asked for once
        // in each language.
        TLngStrRec (*word)();
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {wordBuilding, "Gebäude", "Building"},
        {wordBuildings, "Gebäude", "Buildings"},
        {wordCylinder, "Zylinder", "Cylinder"},
        {wordCylinders, "Zylinder", "Cylinders"},
        {wordLockCylinder, "Schließzylinder", "Lock cylinder"},
        {wordLockCylinders, "Schließzylinder", "Lock cylinders"},
        {wordKey, "Schlüssel", "Key"},
        {wordKeys, "Schlüssel", "Keys"},
        {wordCabinet, "Schrank", "Cabinet"},
        {wordCabinets, "Schränke", "Cabinets"},
        {wordKeyCabinet, "Schlüsselschrank", "Key cabinet"},
        {wordHolder, "Besitzer", "Holder"},
        {wordUser, "Benutzer", "User"},
        {wordUsers, "Benutzer", "Users"},
        {wordIssuedOn, "Ausgabe", "Issued on"},
    };
    useLanguage(kLangGerman, "DE=Schlüssel\r\nEN=Key");
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        for (const Case& c : cases) {
            const TLngStrRec w = c.word();
            // Several German words are the same in singular and plural, so the English word is
            // printed to tell which row failed.
            EXPECT_EQ(w.Text, QString::fromUtf8(lang == kLangGerman ? c.german : c.english)) << c.english;
            EXPECT_EQ(w.Lang, lang) << c.english;
        }
    }
}

TEST_F(VocabularyTest, KeySystemLabelFallsBackToSystemForLongWords) {
    // The French term with 25 characters is too long for the label, so the French word of the
    // "System" group takes its place. "Impianto" with 8 and "Schließanlage" with 13 characters are
    // short enough to stay. The label ends in a colon in each case.
    useLanguage(12, "DE=Schließanlage\r\nFR=Installation de fermeture\r\nIT=Impianto\r\n\r\n"
                    "DE=System\r\nFR=Système");
    EXPECT_EQ(keySystemLabel().Text, QStringLiteral("Système:"));
    GlobalLngEnv()->setLanguage(16, kLangEnglish);
    EXPECT_EQ(keySystemLabel().Text, QStringLiteral("Impianto:"));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(keySystemLabel().Text, QStringLiteral("Schließanlage:"));
}

TEST_F(VocabularyTest, CopyStates) {
    // Indexed by copy state. State 0 has no word, and 7 lies behind the last state that has one;
    // both give an empty text.
    const char* words[] = {"",           "geliefert", "ausgegeben",     "zurückgegeben",
                           "vernichtet", "verloren",  "wiedergefunden", ""};
    for (int s = 0; s <= 7; ++s) EXPECT_EQ(copyStateWord(s), QString::fromUtf8(words[s])) << s;
    // Indexed by owner type. A holder (4) and a key ring (7) both mean state 2, handed out. Loss
    // (5) gives state 5 and the defect type (6) gives state 4, "vernichtet". The types 0 to 3 give
    // no state.
    const int states[kOwnerTypeCount] = {0, 0, 0, 0, 2, 5, 4, 2};
    for (int t = 0; t < kOwnerTypeCount; ++t) EXPECT_EQ(copyStateOfOwnerType(t), states[t]) << t;
    // 8 is one past the last owner type and gives 0 instead of reading behind the table.
    EXPECT_EQ(copyStateOfOwnerType(8), 0);
}

TEST_F(VocabularyTest, DatabaseClassWordsOverrideTheBuiltinOnesPerLanguage) {
    useLanguage(kLangEnglish, "DE=Schlüssel\r\nEN=Key");
    EXPECT_EQ(classWord(rcKey, false), wordKey());
    // The language code is given in capitals here but stored in small letters, as the ini name
    // below shows, so "EN" and "en" reach the same entry.
    ASSERT_TRUE(writeClassWords(rcKey, QStringLiteral("EN"), QStringLiteral("Latchkey"), QString()));
    EXPECT_EQ(db().getIniValue(0, "Class4Name1en"), "Latchkey");
    // kLangComposed marks a word that came from the database and not from a language text.
    EXPECT_EQ(classWord(rcKey, false), (TLngStrRec{QStringLiteral("Latchkey"), kLangComposed}));
    EXPECT_EQ(classWord(rcKey, true), wordKeys()) << "an empty plural falls back";
    const auto words = readClassWords(rcKey, QStringLiteral("en"));
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->singular, QStringLiteral("Latchkey"));
    // Nothing stored for a class, or no language code, gives no value at all, which differs from
    // words that are stored but empty.
    EXPECT_FALSE(readClassWords(rcDoor, QStringLiteral("en")).has_value());
    EXPECT_FALSE(readClassWords(rcKey, QString()).has_value());
    EXPECT_FALSE(writeClassWords(rcKey, QString(), QStringLiteral("x"), QStringLiteral("y")));

    // Stored in the file: another workstation reads them.
    TShellGlobals other;
    {
        // Makes the second set of globals current until the end of the block, so mainDB() is now
        // another database that is not open yet. That is why the write is refused first and the
        // words can be read only after openDB.
        TUseShellGlobals use(other);
        EXPECT_FALSE(writeClassWords(rcKey, QStringLiteral("de"), QStringLiteral("x"), QStringLiteral("y")))
            << "no open database";
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        EXPECT_EQ(classWord(rcKey, false).Text, QStringLiteral("Latchkey"));
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
        // The stored words belong to English only, so German still shows the builtin word.
        EXPECT_EQ(classWord(rcKey, false), (TLngStrRec{QStringLiteral("Schlüssel"), kLangGerman}));
    }
}

TEST_F(VocabularyTest, BuiltinClassWords) {
    useLanguage(kLangGerman, "DE=Einstellungen\r\nEN=Settings");
    initSharedTexts();
    EXPECT_EQ(builtinClassWord(rcSettings, true).Text, QStringLiteral("Einstellungen"));
    EXPECT_EQ(builtinClassWord(rcPerson, true).Text, QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(builtinClassWord(rcGroup, true).Text, QStringLiteral("Gruppen"));
    EXPECT_EQ(builtinClassWord(rcKeySystem, false).Text, QStringLiteral("Schließanlage"));
    EXPECT_EQ(builtinClassWord(rcErased, false).Text, QStringLiteral("(gelöscht)"));
    // A class number without a word gives a made-up name with the number in it, marked as
    // belonging to no language, so a list still shows something to tell it by.
    EXPECT_EQ(builtinClassWord(200, false), (TLngStrRec{QStringLiteral("Class200"), kLangNone}));
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    EXPECT_EQ(builtinClassWord(rcSettings, false).Text, QStringLiteral("Settings"));
    EXPECT_EQ(builtinClassWord(rcBuilding, true).Text, QStringLiteral("Buildings"));
}

TEST_F(VocabularyTest, FillClassWordList) {
    useLanguage(kLangGerman, "DE=Tür\r\nEN=Door");
    TStringList list;
    list.add("old");
    // The byte array holds class numbers, here 3 and 4, in the order they shall appear; its length
    // is given explicitly. The entry "old" must be gone afterwards, as the list is filled anew.
    // The empty third argument adds no entry, and the last one asks for plural words.
    fillClassWordList(list, QStringLiteral("alle"), QString(), QByteArray("\x03\x04", 2), true);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(QString::fromUtf8(list.get(0)), QStringLiteral("alle"));
    // The entry for everything carries the largest 32-bit number in place of a class number, which
    // keeps it apart from the real classes.
    EXPECT_EQ(itemIDFromObject(list.getObject(0)), 2147483647);
    EXPECT_EQ(QString::fromUtf8(list.get(1)), QStringLiteral("Türen"));
    EXPECT_EQ(itemIDFromObject(list.getObject(1)), rcDoor);
    EXPECT_EQ(QString::fromUtf8(list.get(2)), QStringLiteral("Schlüssel"));
    fillClassWordList(list, QString(), QStringLiteral("keine"), QByteArray(), false);
    ASSERT_EQ(list.count(), 1);
    // The entry for none carries a null object, so code reading the list can tell it from a class
    // and from the entry for everything.
    EXPECT_EQ(list.getObject(0), nullptr);
}

} // namespace
} // namespace clavora::test
