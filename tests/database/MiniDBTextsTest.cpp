// The texts of the database units against the program's language file.
#include "database/AccessProtectUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "platform/Win1252.h"
#include "support/LngTestSupport.h"
#include "support/doubles/RecordingPresenter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Checks the wording of the database units in German and English against the language file the
// program loads. SetUp loads that file into the global language environment and selects German;
// the tests then switch with german() and english() and read the texts again, so a text must
// follow the language current at the call. The environment and the user language are shared by the
// whole process, so TearDown resets them. Messages the units show go to a recording presenter,
// where a test can read them.
class DatabaseTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalLngEnv();
        SetUserLanguage(kLangGerman, 1);
        // A fatal failure here ends SetUp before german() runs. GoogleTest then skips the test
        // body but still calls TearDown.
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), test::programLanguageFile()), nullptr);
        german();
    }
    void TearDown() override {
        resetMandantUnit();
        ResetGlobalLngEnv();
        // SetUp replaced the user language with German, so it is read again for whatever runs next
        // in this process.
        ReadUserLanguage();
    }
    // Both helpers pass English as the second argument; only the first, the language under test,
    // differs.
    static void german() { GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish); }
    static void english() { GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish); }

    // Must be declared before scopedPresenter, which is built from a reference to it. Members are
    // destroyed in reverse order, so the recorder also outlives the scope.
    platform::RecordingPresenter shown;
    platform::ScopedPresenter scopedPresenter{shown};
};

TEST_F(DatabaseTexts, TheDatabaseTableHoldsItsGermanSourcesAndTheirEnglishPhrases) {
    // The numbers have gaps: 10, 11, 14 and 15 are not checked, and 27 must be empty in both
    // languages. The texts are UTF-8 bytes in hex escapes. An escape takes in every hex digit that
    // follows, so the literal is split before a letter such as the b of "brig"; joined, that b
    // would become part of the escape.
    const struct {
        int number;
        const char* german;
        const char* english;
    } cases[] = {
        {1, "Speichern der Datenbank fehlgeschlagen.", "Saving the database failed."},
        {2, "Das Speichern wurde abgewiesen.", "Saving was refused."},
        {3, "Die Bearbeitung wurde abgewiesen.", "Editing was refused."},
        {4, "Es konnte kein Schreibzugriff reserviert werden.", "Write access could not be reserved."},
        {5, "Ein betreffender Datensatz wird gerade am Arbeitsplatz %1 ge\xC3\xA4ndert.",
         "A record concerned is being changed at workstation %1 right now."},
        {6, "Bitte versuchen Sie es sp\xC3\xA4ter nochmal.", "Please try again later."},
        {7, "Datenbank-Ladefehler! Beenden Sie das Programm und reparieren Sie die Datei.",
         "Database load error! Close the program and repair the file."},
        {8, "Fehlerhaftes Dateiformat oder falsche Verschl\xC3\xBCsselung.",
         "Faulty file format or wrong encryption."},
        {9,
         "Es konnte kein exklusiver Datenbankzugriff reserviert werden.\rWarten Sie bis die Eingabe am "
         "Arbeitsplatz %1 beendet wurde.",
         "Exclusive access to the database could not be reserved.\rWait until the input at workstation %1 is "
         "finished."},
        {12, "Error #81 c", "Error #81 c"},
        {13, "Die Datenbankdatei ist leer.", "The database file is empty."},
        {16, "Die Datenbankdatei wurde nicht gefunden.", "The database file cannot be found."},
        {17, "Dies ist eine Ansicht der Vergangenheit (Zeitreise): Hier kann nichts ge\xC3\xA4ndert werden.",
         "This is a view of the past (time travel): nothing can be changed here."},
        {18, "%1 (ein anderes Programm dieses Benutzers auf diesem Computer, gestartet %2, Prozess %3)",
         "%1 (another program of this user on this computer, started %2, process %3)"},
        {19,
         "Ein betreffender Datensatz ist f\xC3\xBCr den Arbeitsplatz %1 reserviert. Der Eintrag kann von einem "
         "Programm \xC3\xBC" "brig sein, das dort nicht mehr l\xC3\xA4uft: Er wird frei, wenn dieser Benutzer das "
         "Programm auf diesem Computer wieder startet, oder wenn ein Benutzer mit dem Recht zur "
         "\"Benutzer-\xC3\x84nderung\" ihn unter \"Bearbeiten\" > \"Spezialfunktionen ...\" > "
         "\"Arbeitspl\xC3\xA4tze\" freigibt.",
         "A record concerned is reserved for workstation %1. The entry may be left over from a program that no "
         "longer runs there: it is freed when that user starts the program on that computer again, or when a "
         "user with the right to \"change users\" frees it under \"Edit\" > \"Special functions ...\" > "
         "\"Workstations\"."},
        {20, "Es konnte kein exklusiver Datenbankzugriff reserviert werden.",
         "Exclusive access to the database could not be reserved."},
        {21,
         "Ist dieses Programm beendet (zum Beispiel, weil sein Computer ausgeschaltet wurde), wird sein "
         "Eintrag sp\xC3\xA4testens in %1 von selbst frei; ein Benutzer mit dem Recht zur "
         "\"Benutzer-\xC3\x84nderung\" kann ihn schon vorher unter \"Bearbeiten\" > "
         "\"Spezialfunktionen ...\" > \"Arbeitspl\xC3\xA4tze\" freigeben.",
         "If that program has ended (for instance because its computer was switched off), its entry is "
         "freed by itself in %1 at the latest; a user with the right to \"change users\" can free it "
         "earlier under \"Edit\" > \"Special functions ...\" > \"Workstations\"."},
        {22, "einer Minute", "one minute"},
        {23, "%1 Minuten", "%1 minutes"},
        {24,
         "Die Reservierung eines betreffenden Datensatzes durch dieses Programm hat inzwischen der Arbeitsplatz %1 "
         "\xC3\xBC" "bernommen (zum Beispiel, weil dieser Computer im Ruhezustand war). Es wurde nichts geschrieben.",
         "This program's reservation of a record concerned has been taken over by workstation %1 meanwhile (for "
         "instance because this computer was asleep). Nothing was written."},
        {25,
         "Die Reservierung eines betreffenden Datensatzes durch dieses Programm wurde inzwischen an einem anderen "
         "Arbeitsplatz aufgehoben; der Datensatz kann dort ge\xC3\xA4ndert worden sein. Es wurde nichts geschrieben.",
         "This program's reservation of a record concerned was released at another workstation meanwhile; the "
         "record may have been changed there. Nothing was written."},
        {26, "Ihre Eingaben bleiben erhalten: Speichern Sie erneut, um sie zu schreiben.",
         "What you entered is kept: save again to write it."},
        {27, "", ""},
    };
    for (const auto& c : cases) {
        // Needed in each round, because the round before ends in English.
        german();
        EXPECT_EQ(MiniDBUnit::GetText(c.number), QString::fromUtf8(c.german)) << c.number;
        english();
        EXPECT_EQ(MiniDBUnit::GetText(c.number), QString::fromUtf8(c.english)) << c.number;
    }
    // A station name that looks like a placeholder is taken as it is.
    EXPECT_EQ(
        MiniDBUnit::GetTextFmt(9, QStringLiteral("%1@pc")),
        QStringLiteral("Exclusive access to the database could not be reserved.\rWait until the input at "
                       "workstation %1@pc is finished."));
    // The check above relies on the English left by the last round of the loop. From here on the
    // same filling is tested in German: PC1 takes the place of %1 in text 5.
    german();
    EXPECT_EQ(
        MiniDBUnit::GetTextFmt(5, QStringLiteral("PC1")),
        QString::fromUtf8("Ein betreffender Datensatz wird gerade am Arbeitsplatz PC1 ge\xC3\xA4ndert."));
}

// Looks for table entries without an English phrase, across four units at once. A table can only
// be searched once it exists, so each unit is used first.
TEST_F(DatabaseTexts, EveryTableEntryOfTheDatabaseUnitsHasAnEnglishPhrase) {
    // The tables are built on first use.
    MiniDBUnit::GetText(1);
    // The number does not matter here and the result is dropped; the call is made for its effect
    // on the table.
    MsgDlgUnit::GetText(1);
    AccessProtectUnit::GetText(1);
    TMandantInfosArray clients;
    addDefaultClientEntry(clients);
    // Fatal, because entry 1 of the list is read next.
    ASSERT_EQ(clients.size(), 2u);
    // The entry holds Windows-1252 bytes and must be converted before comparing. German is still
    // the language set by SetUp.
    EXPECT_EQ(platform::fromWin1252(clients[1].text1), QStringLiteral("Original-Datenbank"));

    const QStringList units{QStringLiteral("MultiItemsDB"), QStringLiteral("MandantUnit"),
                            QStringLiteral("MsgDlgUnit"), QStringLiteral("AccessProtection")};
    QSet<QString> found;
    EXPECT_EQ(test::untranslatedTableEntries(GlobalLngEnv(), units, kLangEnglish, &found), QStringList());
    // Keeps the empty list above from passing for the wrong reason: a unit whose table was not
    // seen would have no untranslated entries either. Comparing as sets leaves the order out.
    EXPECT_EQ(found, QSet<QString>(units.begin(), units.end()));
}

TEST_F(DatabaseTexts, NumberedPhrasesAndStateTexts) {
    // Phrases of the language file used by the database units, in German and English.
    for (const int id : {13, 98, 100, 110, 221}) {
        german();
        const QString de = GetLngTextCr(id);
        english();
        const QString en = GetLngTextCr(id);
        EXPECT_FALSE(de.isEmpty()) << id;
        EXPECT_FALSE(en.isEmpty()) << id;
        // Equal texts would mean that one of the two languages shows the other's wording.
        EXPECT_NE(de, en) << id;
        // The line break mark must not be left in the text as characters.
        EXPECT_FALSE(en.contains(QLatin1String("#13#"))) << id;
    }
    // Still in English from the last round of the loop; the number 3 is put into phrase 13.
    EXPECT_EQ(GetLngTextFmtInt(13, 3), QStringLiteral("3 pieces"));

    // No file is opened: the state is set by hand below, and the text is expected to depend on
    // state and language alone.
    TMiniDB db;
    // Some texts contain or end in a carriage return, and the comparison is exact, so it counts.
    // Where a hex digit letter follows an umlaut it is written as an escape too: \x64 is the d of
    // "beschädigt", \x63 the c of "nächsten".
    const struct {
        int32_t state;
        const char* german;
        const char* english;
    } cases[] = {
        {lsWrongFormat, "Die Datenbankdatei ist besch\xC3\xA4\x64igt oder hat ein falsches Format.\r",
         "The database file is damaged or has a wrong format.\r"},
        // The demo tour's state: its sample data is neither saved nor journalled.
        {5,
         "Die Tour zeigt Beispieldaten, die nur im Speicher stehen: Nichts davon wird gespeichert oder "
         "protokolliert, und \xC3\x84nderungen sind bis zum Ende des Programms gesperrt.\rBeim n\xC3\xA4\x63hsten "
         "Start ist die Datenbank wie zuvor.",
         "The tour shows sample data held in memory only: none of it is saved or journalled, and changes are "
         "locked until the program ends.\rAt the next start the database is as it was."},
        // A view of the past says what it is, not that the database were broken.
        {lsTimeTravel, "Dies ist eine Ansicht der Vergangenheit (Zeitreise): Hier kann nichts ge\xC3\xA4ndert werden.",
         "This is a view of the past (time travel): nothing can be changed here."},
        {lsNoDatabase, "Die Datenbank ist nicht verf\xC3\xBCgbar oder schreibgesch\xC3\xBCtzt.",
         "The database is not available or is write-protected."},
    };
    for (const auto& c : cases) {
        // Set once for both languages, so the second text must come from the language switch
        // alone.
        db.setLoadState(c.state);
        german();
        EXPECT_EQ(db.getDBStateText(), QString::fromUtf8(c.german)) << c.state;
        english();
        EXPECT_EQ(db.getDBStateText(), QString::fromUtf8(c.english)) << c.state;
    }
}

// Saving the client register to a path ending in .xls must fail and tell the user once per
// attempt, in the language current at that attempt.
TEST_F(DatabaseTexts, TheSpreadsheetRefusalIsShownInTheCurrentLanguage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // saveClientRegister takes no path, so the target is set through this global reference.
    gMultiSubscriberPath() = dir.filePath(QStringLiteral("clients.xls"));
    const TMandantInfosArray clients;
    // The first attempt runs in German, as SetUp left it. An empty list is enough, since the
    // refusal is expected whatever the list holds.
    EXPECT_FALSE(saveClientRegister(clients, true));
    english();
    EXPECT_FALSE(saveClientRegister(clients, true));
    // Two attempts, two messages. Fatal, because both entries are read by index below.
    ASSERT_EQ(shown.requests.size(), 2u);
    // The first message stays German although the language has changed since: the recorder holds
    // the text as it was shown.
    EXPECT_EQ(shown.requests[0].message, QStringLiteral("Eine Excel-Datei kann nicht gespeichert werden."));
    EXPECT_EQ(shown.requests[1].message, QStringLiteral("An Excel file cannot be saved."));
}

} // namespace
