/*
 * Tests the language files from parsing to use: groups of phrases are read, texts are looked up by
 * wording or by number, object trees are retexted when the language changes, and the file to load
 * at program start is chosen. Most tests work on the one global environment, which the base
 * fixture resets around each test. A file has to be added before setLanguage, which is ignored
 * without one; the switch then retexts the registered forms by itself. In the tables 7 is German,
 * 9 English and 12 French, while 176 marks a text that is not translated any further.
 */
#include "support/TestPaths.h"
#include "foundation/LngUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/Win1252.h"
#include "support/LngTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QFile>
#include <gtest/gtest.h>

#include <map>

using namespace clavora;
using clavora::test::writeAll;

namespace {

// Language-file text: groups of CR LF separated lines, joined by an empty line.
QString lng(std::initializer_list<std::initializer_list<const char*>> groups) {
    // {{"DE=Name", "EN=Title"}, {"DE=Ja"}} becomes "DE=Name", CR LF, "EN=Title", two CR LF,
    // "DE=Ja". The last line has no line end, so the parser has to accept that too.
    QStringList out;
    for (const auto& g : groups) {
        QStringList lines;
        for (const char* l : g) lines << QString::fromUtf8(l);
        out << lines.join(QStringLiteral("\r\n"));
    }
    return out.join(QStringLiteral("\r\n\r\n"));
}

QString realLanguageFile() {
    return ::clavora::test::sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng");
}

class LngTest : public ::testing::Test {
protected:
    // A fixed user language makes the results independent of the machine, because the default
    // language of an environment depends on it.
    void SetUp() override {
        ResetGlobalLngEnv();
        SetUserLanguage(kLangGerman, 1);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
    }
    // Asked for at each use instead of being kept in a member, since several tests reset the
    // global environment halfway through.
    TLngEnvironment* env() { return GlobalLngEnv(); }
    // Phrase texts of a group by language.
    static QString phrase(const TTranslationsGroup& g, uint8_t lang) {
        const TLngPhrase* p = g.phrase(lang);
        return p ? p->Text : QStringLiteral("<none>");
    }
};

// French stands in only two of these groups. A test with language 12 can thus see both a direct
// hit ("Hilfe") and the fallback ("Abbrechen").
const QString kBasic = lng({{"DE=Abbrechen", "EN=Cancel"},
                            {"DE=Name", "EN=Title"},
                            {"DE=Hilfe", "EN=Help", "FR=Aide"},
                            {"// Login;ID=67;", "DE=Anmelden#13#bitte", "EN=Log in#13#please"},
                            {"DE=Nur Deutsch und Franz\xC3\xB6sisch", "FR=Seulement"}});

// ---------------------------------------------------------------------------------------------
// The file format

TEST_F(LngTest, ParsesGroupsCodesRemarksAndDropsEmptyGroups) {
    // The literals are cut after \x01 because a hexadecimal escape swallows the hex digits behind
    // it, and the "E" of "EN" is one. The same reason splits "Schlie\xC3\x9F" and "en" further
    // down.
    const QString text = QString::fromUtf8(
        "// first;ID=5;\r\nde=Eins\r\nUS=One\r\nEN=One again\r\n\r\n" // US is English, later line wins
        "XX=unknown\r\n//no blank\r\nDE\tTab=x\r\nD=\r\n\r\n"         // nothing accepted: dropped
        "\r\n\r\n"                                                    // empty groups
        "  DE=Zwei  \r\n\x01"
        "EN=Two\x01\r\n   \r\n// a; id= 7 ;ID=9\r\n\r\n"         // trimmed; blank line in group
        "// x;ID=abc;ID=4\r\nDE=Drei\r\n\r\n"                    // the first ID part decides
        "// ID=0\nDE=Vier\nEN=Four\n\nDE=F\xC3\xBCnf\rEN=Five"); // LF and CR line ends, no end
    TLngFile* f = AddLngText(env(), text);
    ASSERT_NE(f, nullptr);
    // The group with the unknown code, the remark without a blank and the malformed lines leaves
    // nothing behind. The line of blanks before the remark with "id= 7" does not part that group,
    // so five remain.
    ASSERT_EQ(f->Groups.size(), 5u);

    const TTranslationsGroup& g1 = *f->Groups[0];
    EXPECT_EQ(g1.Id, 5);
    EXPECT_EQ(phrase(g1, kLangGerman), QStringLiteral("Eins"));
    EXPECT_EQ(phrase(g1, kLangEnglish), QStringLiteral("One again"));
    // "US" and "EN" lead to the same language, so "One again" replaced "One" instead of becoming a
    // fourth phrase.
    EXPECT_EQ(g1.Phrases.size(), 3u); // remark, DE, EN
    // Only the slashes and the blank behind them are taken off; the ID part stays in the remark
    // although it is also parsed.
    EXPECT_EQ(g1.remark(), QStringLiteral("first;ID=5;"));

    const TTranslationsGroup& g2 = *f->Groups[1];
    EXPECT_EQ(phrase(g2, kLangGerman), QStringLiteral("Zwei"));
    EXPECT_EQ(phrase(g2, kLangEnglish), QStringLiteral("Two"));
    // The key is read without regard to case and blanks around the number are ignored; the later
    // "ID=9" has no effect.
    EXPECT_EQ(g2.Id, 7);

    // "ID=abc" is the first ID part and is no number, so the group gets 0 although a valid "ID=4"
    // follows.
    EXPECT_EQ(f->Groups[2]->Id, 0);
    EXPECT_EQ(f->Groups[3]->Id, 0);
    EXPECT_EQ(phrase(*f->Groups[3], kLangEnglish), QStringLiteral("Four"));
    // This group has a lone CR between its lines, and its second line ends with the text.
    EXPECT_EQ(phrase(*f->Groups[4], kLangGerman), QString::fromUtf8("F\xC3\xBCnf"));
    EXPECT_EQ(phrase(*f->Groups[4], kLangEnglish), QStringLiteral("Five"));

    EXPECT_TRUE(env()->hasLanguage(kLangEnglish));
    EXPECT_FALSE(env()->hasLanguage(12));
    // Codes are looked up trimmed and without regard to case; an unknown one gives 0, as the last
    // check shows.
    EXPECT_EQ(RootLanguages().getLanguageId(QStringLiteral(" us ")), kLangEnglish);
    EXPECT_EQ(RootLanguages().getLanguageId(QStringLiteral("e_")), kLangDeveloper);
    EXPECT_EQ(RootLanguages().getLanguageId(QStringLiteral("ENGL")), 0);
}

TEST_F(LngTest, AffixSplit) {
    // Blanks and punctuation on the outside go to the affixes, while the dot within "a.b" stays in
    // the core. A text without a core, such as "...", goes wholly into the suffix. In each row the
    // three parts joined give the text back.
    struct Case {
        const char* text;
        const char* prefix;
        const char* core;
        const char* suffix;
    } cases[] = {
        {"Name:", "", "Name", ":"},
        {"  Name", "  ", "Name", ""},
        {". a.b :", ". ", "a.b", " :"},
        {"...", "", "", "..."},
        {"", "", "", ""},
        {"Plain", "", "Plain", ""},
    };
    for (const Case& c : cases) {
        QString p, k, s;
        SplitAffixes(QString::fromUtf8(c.text), p, k, s);
        EXPECT_EQ(p, QString::fromUtf8(c.prefix)) << c.text;
        EXPECT_EQ(k, QString::fromUtf8(c.core)) << c.text;
        EXPECT_EQ(s, QString::fromUtf8(c.suffix)) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// Lookup and translation

TEST_F(LngTest, TranslateTextToFollowsExactCoreUpperAndFallback) {
    AddLngText(env(), kBasic);
    // lang is the language the text is in, target the wanted one and fallback the one used if the
    // group lacks the target. For "Abbrechen" with target 12 the group has no French, so fallback
    // 9 gives "Cancel".
    struct Case {
        const char* text;
        uint8_t lang, target, fallback;
        const char* expected;
        uint8_t expectedLang;
    } cases[] = {
        {"Abbrechen", 7, 9, 9, "Cancel", 9},
        {"Abbrechen", 7, 12, 9, "Cancel", 9}, // fallback
        {"Abbrechen", 7, 7, 9, "Abbrechen", 7},
        {"Hilfe", 7, 12, 9, "Aide", 12},
        {"Name:", 7, 9, 9, "Title:", 9},   // the colon is carried over
        {"  Name", 7, 9, 9, "  Title", 9}, // leading blanks too
        {" Name: ", 7, 9, 9, " Title: ", 9},
        {"ABBRECHEN", 7, 9, 9, "Cancel", 9}, // without regard to case
        {"Abbrechen", 176, 9, 9, "Abbrechen", 176},
        {"Abbrechen", 7, 176, 9, "Abbrechen", 7},
        {"Abbrechen", 0, 9, 9, "Abbrechen", 0},
        {"Unbekannt", 7, 9, 9, "Unbekannt", 7},
        {"Hilfe", 7, 19, 22, "Hilfe", 7},    // neither target nor fallback
        {"Cancel", 9, 7, 9, "Abbrechen", 7}, // from English
        {"", 7, 9, 9, "", 7},
    };
    for (const Case& c : cases) {
        // The record names the language actually delivered, not the one asked for. A text that is
        // not found comes back unchanged with its source language, so "Unbekannt" stays 7.
        const TLngStrRec r = TranslateTextTo(env(), QString::fromUtf8(c.text), c.lang, c.target, c.fallback);
        EXPECT_EQ(r.Text, QString::fromUtf8(c.expected)) << c.text << " " << int(c.target);
        EXPECT_EQ(r.Lang, c.expectedLang) << c.text << " " << int(c.target);
    }
    // Without an environment the text comes back as it was given.
    EXPECT_EQ(TranslateText(nullptr, QStringLiteral("Abbrechen"), 7),
              (TLngStrRec{QStringLiteral("Abbrechen"), 7}));
}

TEST_F(LngTest, PassesRunOverAllFilesInLoadOrder) {
    // An exact match in a later file beats a match by core in an earlier one; among equal
    // matches the first file wins.
    AddLngText(env(), lng({{"DE=Name", "EN=Title"}, {"DE=Abbrechen", "EN=Cancel"}}));
    // "Name:" stands here in full, while the first file only has its core "Name"; "Abbrechen"
    // stands in both files with different English texts.
    AddLngText(
        env(),
        lng({{"DE=Name:", "EN=Caption:"}, {"DE=Abbrechen", "EN=Abort"}, {"DE=nur hier", "EN=only here"}}));
    EXPECT_EQ(TranslateTextTo(env(), QStringLiteral("Name:"), 7, 9, 9).Text, QStringLiteral("Caption:"));
    EXPECT_EQ(TranslateTextTo(env(), QStringLiteral("Name"), 7, 9, 9).Text, QStringLiteral("Title"));
    EXPECT_EQ(TranslateTextTo(env(), QStringLiteral("Abbrechen"), 7, 9, 9).Text, QStringLiteral("Cancel"));
    // The search without regard to case goes through the later file as well, not just the first.
    EXPECT_EQ(TranslateTextTo(env(), QStringLiteral("NUR HIER"), 7, 9, 9).Text, QStringLiteral("only here"));
}

TEST_F(LngTest, CurrentDefaultAndChosenLanguage) {
    // The default is the user's language if the loaded file has it, else English. With German
    // alone and a French user neither is there, which gives 0.
    struct Case {
        uint8_t user;
        const char* file;
        uint8_t expected;
    } cases[] = {
        {12, "DE=Ja\r\nEN=Yes", 9},
        {12, "DE=Ja\r\nEN=Yes\r\nFR=Oui", 12},
        {7, "DE=Ja\r\nEN=Yes", 7},
        {12, "DE=Ja", 0},
    };
    for (const Case& c : cases) {
        // The languages of the previous row's file must be gone, or French from the second row
        // would still count in the fourth.
        ResetGlobalLngEnv();
        SetUserLanguage(c.user, 1);
        AddLngText(env(), QString::fromUtf8(c.file));
        EXPECT_EQ(env()->getDefaultLanguage(), c.expected) << c.file;
        EXPECT_EQ(GetCurrentLanguage(), c.expected) << c.file;
    }

    ResetGlobalLngEnv();
    SetUserLanguage(12, 1);
    env()->setLanguage(7, 9); // no file: ignored
    EXPECT_EQ(env()->ChosenLang(), 0);
    AddLngText(env(), kBasic);
    // The default language (the user's French) has no phrase here: the fallback English.
    EXPECT_EQ(TranslateText(QStringLiteral("Abbrechen"), 7), (TLngStrRec{QStringLiteral("Cancel"), 9}));
    // The language as a whole remains French, because the file has French phrases. Falling back to
    // English concerned the one phrase.
    EXPECT_EQ(env()->CurrentLang(), 12);
    EXPECT_EQ(GetCurrentLanguageCode(), QStringLiteral("FR"));
    env()->setLanguage(9, 9);
    EXPECT_EQ(GetCurrentLanguageCode(), QStringLiteral("US")); // "US" stands before "EN"
    env()->setLanguage(7, 9);
    EXPECT_EQ(GetCurrentLanguageCode(), QStringLiteral("DE"));
    EXPECT_EQ(GermanOrEnglishText(QStringLiteral("Hilfe"), QStringLiteral("Help")).Text,
              QStringLiteral("Hilfe"));
    env()->setLanguage(12, 9);
    // The given wordings only serve to find the group; the result is its French phrase, not one of
    // the two arguments.
    EXPECT_EQ(GermanOrEnglishText(QStringLiteral("Hilfe"), QStringLiteral("Help")),
              (TLngStrRec{QStringLiteral("Aide"), 12}));
    env()->setLanguage(kLangUSEnglish, 9);
    // No loaded phrase has this language: there is no code to report, and the translation below
    // takes the fallback 9.
    EXPECT_EQ(GetCurrentLanguageCode(), QString());
    EXPECT_EQ(TranslateText(QStringLiteral("Abbrechen"), 7), (TLngStrRec{QStringLiteral("Cancel"), 9}));
}

TEST_F(LngTest, EnglishUserVariant) {
    // 161 results only for an English user with sub-language 1 or 4; sub-language 2 and the German
    // user keep 9. A language other than English passes through, as the check with 12 shows.
    struct Case {
        uint8_t user;
        uint16_t sub;
        uint8_t expected;
    } cases[] = {{9, 1, 161}, {9, 4, 161}, {9, 2, 9}, {7, 1, 9}};
    for (const Case& c : cases) {
        SetUserLanguage(c.user, c.sub);
        EXPECT_EQ(MapEnglishToUserVariant(kLangEnglish), c.expected);
        EXPECT_EQ(MapEnglishToUserVariant(12), 12);
    }
}

TEST_F(LngTest, PhrasesByIdWithLineBreaksAndPlaceholders) {
    AddLngText(env(), kBasic);
    // The second file repeats ID 67 to show that the file loaded first is the one that answers.
    AddLngText(env(), lng({{"// later file;ID=67", "DE=nicht diese"},
                           {"// fmt;ID=3", "DE=A %1 B %2#13#C %1", "EN=a %1 b %2#13#c %1"},
                           {"// only remark;ID=4"},
                           {"// French;ID=5", "FR=Bonjour", "DE=Hallo"},
                           {"// Italian;ID=6", "IT=Ciao"}}));
    env()->setLanguage(9, 9);
    EXPECT_EQ(env()->getPhraseById(67), (TLngStrRec{QStringLiteral("Log in#13#please"), 9}));
    // Turning "#13#" into a line break makes a text that no longer equals the phrase in the file.
    // It is returned with 176, a source language that TranslateTextTo leaves alone.
    EXPECT_EQ(env()->getPhraseByIdCr(67), (TLngStrRec{QStringLiteral("Log in\rplease"), 176}));
    EXPECT_EQ(env()->getPhraseByIdCrLf(67).Text, QStringLiteral("Log in\r\nplease"));
    EXPECT_EQ(env()->getPhraseById(999), TLngStrRec{});
    // The ID exists here but has no phrase, which gives the same empty record as an unknown ID.
    EXPECT_EQ(env()->getPhraseById(4), TLngStrRec{});
    EXPECT_EQ(GetLngText(67), QStringLiteral("Log in#13#please"));
    EXPECT_EQ(GetLngTextCr(67), QStringLiteral("Log in\rplease"));

    // Arguments are never searched again.
    EXPECT_EQ(GetLngTextFmt(3, QStringLiteral("%1%2")), QStringLiteral("a %1%2 b %2\rc %1%2"));
    EXPECT_EQ(GetLngStrRecFmt2(3, QStringLiteral("%2"), QStringLiteral("x")),
              (TLngStrRec{QStringLiteral("a %2 b x\rc %2"), 176}));
    EXPECT_EQ(GetLngTextFmtInt(3, -12), QStringLiteral("a -12 b %2\rc -12"));

    // Current language, fallback, English, then the first phrase.
    env()->setLanguage(12, 7);
    EXPECT_EQ(env()->getPhraseById(5), (TLngStrRec{QStringLiteral("Bonjour"), 12}));
    env()->setLanguage(19, 7);
    EXPECT_EQ(env()->getPhraseById(5), (TLngStrRec{QStringLiteral("Hallo"), 7}));
    EXPECT_EQ(env()->getPhraseById(3).Lang, 7);
    env()->setLanguage(19, 22);
    EXPECT_EQ(env()->getPhraseById(3).Lang, 9);
    EXPECT_EQ(env()->getPhraseById(6), (TLngStrRec{QStringLiteral("Ciao"), 16}));
}

TEST_F(LngTest, LoadsFilesWithEncodingDetection) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString ansi = tmp.path() + QStringLiteral("/ansi.lng");
    const QString utf8 = tmp.path() + QStringLiteral("/utf8.lng");
    const QString bom = tmp.path() + QStringLiteral("/bom.lng");
    const QString text = QString::fromUtf8("DE=Schlie\xC3\x9F"
                                           "en\r\nEN=Close\r\n\r\nDE=\xC3\x9C"
                                           "bergehen\r\nEN=Ignore");
    // The same text is stored as Windows-1252, as plain UTF-8 and as UTF-8 with a byte order mark.
    // The umlaut and the sharp s have different bytes in the first, so a wrong guess would spoil
    // the lookups below.
    ASSERT_TRUE(writeAll(ansi, platform::toWin1252(text)));
    ASSERT_TRUE(writeAll(utf8, text.toUtf8()));
    ASSERT_TRUE(writeAll(bom, QByteArray("\xEF\xBB\xBF") + text.toUtf8()));

    for (const QString& name : {ansi, utf8, bom}) {
        ResetGlobalLngEnv();
        TLngFile* f = LoadLngFile(env(), name);
        ASSERT_NE(f, nullptr) << name.toStdString();
        // Only the file name is upper-cased, the temporary folder is put back as it was. The same
        // pointer must return, which shows that loaded files are compared without regard to case.
        EXPECT_EQ(LoadLngFile(env(), name.toUpper().replace(tmp.path().toUpper(), tmp.path())), f);
        EXPECT_EQ(env()->Files().size(), 1u);
        EXPECT_EQ(TranslateTextTo(env(),
                                  QString::fromUtf8("\xC3\x9C"
                                                    "bergehen"),
                                  7, 9, 9)
                      .Text,
                  QStringLiteral("Ignore"));
        EXPECT_EQ(TranslateTextTo(env(), QStringLiteral("Close"), 9, 7, 9).Text,
                  QString::fromUtf8("Schlie\xC3\x9F"
                                    "en"));
    }

    ResetGlobalLngEnv();
    // By default a missing file yields null and leaves no entry in the environment.
    const QString missing = tmp.path() + QStringLiteral("/missing.lng");
    EXPECT_EQ(LoadLngFile(env(), missing), nullptr);
    EXPECT_TRUE(env()->Files().empty());
    // With true as the third argument a missing file still gives a file object, one without
    // groups.
    TLngFile* kept = LoadLngFile(env(), missing, true);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Groups.empty());
    EXPECT_EQ(LoadLngFile(env(), QString()), nullptr);
    EXPECT_EQ(LoadLngFile(nullptr, ansi), nullptr);
    EXPECT_EQ(AddLngText(nullptr, QStringLiteral("DE=x")), nullptr);
}

TEST_F(LngTest, TheProgramsLanguageFileLoadsAndTranslates) {
    // Groups are parted by empty lines; two groups run together (a merge that lost the line
    // between them) would hide the first one's phrases.
    QFile raw(realLanguageFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw bytes are split here independently of the parser, since the parser lets a later line
    // replace an earlier one and would hide a doubled code.
    const QList<QByteArray> rawGroups = raw.readAll().replace("\r\n", "\n").split('\n');
    std::map<QByteArray, int> codesInGroup;
    QByteArray groupStart;
    for (const QByteArray& line : rawGroups) {
        if (line.trimmed().isEmpty()) {
            codesInGroup.clear();
            groupStart.clear();
            continue;
        }
        if (groupStart.isEmpty()) groupStart = line;
        // Only lines with a code of two characters count, so the "=" must be at index 2; remarks
        // are left out.
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith("//") || eq != 2) continue;
        // The counter starts at 0 for a new code, so the first "DE" line of a group gives 1 and
        // passes, a second gives 2 and fails. groupStart tells where in the file to look.
        EXPECT_EQ(++codesInGroup[line.left(2)], 1) << "a group with two " << line.left(2).constData()
                                                   << " lines, from: " << groupStart.constData();
    }
    TLngFile* f = LoadLngFile(env(), realLanguageFile());
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->Groups.size(), 30u);
    // Every group but the file's opening remark has German and English.
    for (size_t i = 1; i < f->Groups.size(); ++i) {
        const TTranslationsGroup& g = *f->Groups[i];
        EXPECT_NE(g.phrase(kLangGerman), nullptr) << g.remark().toStdString();
        EXPECT_NE(g.phrase(kLangEnglish), nullptr) << g.remark().toStdString();
    }
    env()->setLanguage(9, 9);
    EXPECT_EQ(TranslateText(QStringLiteral("Abbrechen"), 7).Text, QStringLiteral("Cancel"));
    EXPECT_EQ(TranslateText(QString::fromUtf8("Schlie\xC3\x9F"
                                              "en"),
                            7)
                  .Text,
              QStringLiteral("Close"));
    EXPECT_EQ(TranslateText(QString::fromUtf8("Best\xC3\xA4tigung"), 7).Text, QStringLiteral("Confirmation"));
    EXPECT_EQ(TranslateText(QStringLiteral("Datei nicht gefunden:"), 7).Text,
              QStringLiteral("File not found:"));
    EXPECT_FALSE(GetLngText(98).isEmpty());
    // The phrase must contain exactly one line break once "#13#" has been replaced.
    EXPECT_EQ(GetLngTextCr(100).count(QLatin1Char('\r')), 1);
    EXPECT_FALSE(GetLngText(110).isEmpty());
    EXPECT_FALSE(GetLngText(221).isEmpty());
    const QString english98 = GetLngText(98);
    env()->setLanguage(7, 9);
    EXPECT_EQ(GetLngText(98), QString::fromUtf8("Die Datenbank ist nicht verf\xC3\xBC"
                                                "gbar oder schreibgesch\xC3\xBCtzt."));
    // Guards against a lookup that ignores the language switch and returns the same text both
    // times.
    EXPECT_NE(GetLngText(98), english98);
    EXPECT_EQ(TranslateText(QStringLiteral("No database assigned."), 9).Text,
              QStringLiteral("Keine Datenbank zugewiesen."));

    // The texts the foundation translates by their German or English wording are in the file.
    struct Wording {
        const char16_t* german;
        const char16_t* english;
    };
    const Wording wordings[] = {
        {u"Informationen", u"Information"},
        {u"Fehler", u"Error"},
        {u"Warnung", u"Warning"},
        {u"OK", u"Ok"},
        {u"Sprache", u"Language"},
        {u"Wiederholen", u"Retry"},
        {u"Alle", u"All"},
        {u"Immer Nein", u"No to all"},
    };
    // Each pair is tried in both directions, so both wordings must lead to the same group, with no
    // earlier group catching one of them.
    for (const Wording& w : wordings) {
        const QString german = QString::fromUtf16(w.german), english = QString::fromUtf16(w.english);
        env()->setLanguage(7, 9);
        EXPECT_EQ(TranslateText(english, kLangEnglish).Text, german) << german.toStdString();
        env()->setLanguage(9, 9);
        // Compared in upper case, so that a different capitalisation of the English text does not
        // count as an error.
        EXPECT_EQ(TranslateText(german, kLangGerman).Text.toUpper(), english.toUpper())
            << german.toStdString();
    }
    // Checked one way only: "Abbrechen" gives "Cancel" as well, so the way back from English
    // cannot yield both German words.
    EXPECT_EQ(TranslateText(QStringLiteral("Abbruch"), kLangGerman).Text, QStringLiteral("Cancel"));

    // Every entry of the foundation's text tables has its English phrase.
    MsgDlgUnit::GetText(1);
    QSet<QString> found;
    EXPECT_EQ(test::untranslatedTableEntries(env(), {QStringLiteral("MsgDlgUnit")}, kLangEnglish, &found),
              QStringList());
    // An empty list of untranslated entries proves something only if the table was really visited.
    EXPECT_TRUE(found.contains(QStringLiteral("MsgDlgUnit")));
}

// ---------------------------------------------------------------------------------------------
// Text tables

TEST_F(LngTest, UnitTextTablesAreBuiltOnFirstUse) {
    AddLngText(env(), lng({{"DE=Zeile eins#13#Zeile zwei", "EN=Line one#13#line two"},
                           {"DE=Wert %1", "EN=Value %1"},
                           {"DE=Hallo", "EN=Hello"}}));
    env()->setLanguage(9, 9);
    // Static, so that the lambda below can use it without a capture and so that the pointer
    // outlasts the single call.
    static TMLStringList* table = nullptr;
    auto texts = [] {
        return UnitTextTable(
            table, "TestUnit",
            {{1, u"Hallo"}, {2, u"Zeile eins#13#Zeile zwei"}, {5, u"Wert %1"}, {7, u"Fehlt#13#"}});
    };
    // Tables of other units may already be registered, so only the difference is checked.
    const int before = UnitTextTableCount();
    TMLStringList* t = texts();
    EXPECT_EQ(UnitTextTableCount(), before + 1);
    EXPECT_EQ(texts(), t); // never rebuilt
    EXPECT_EQ(UnitTextTableCount(), before + 1);
    // Number 0 holds the name of the unit; the texts have the numbers given in the list, which may
    // have gaps.
    EXPECT_EQ(t->text(0), QStringLiteral("TestUnit"));
    EXPECT_EQ(t->Lang, kLangGerman);

    EXPECT_EQ(GetUnitText(t, 1), (TLngStrRec{QStringLiteral("Hello"), 9}));
    // The phrase is found by its raw form with "#13#", and the break is inserted after
    // translation.
    EXPECT_EQ(GetUnitText(t, 2), (TLngStrRec{QStringLiteral("Line one\rline two"), 176}));
    // No group has this text, so the German wording stays, but its "#13#" is replaced all the
    // same.
    EXPECT_EQ(GetUnitText(t, 7), (TLngStrRec{QStringLiteral("Fehlt\r"), 176}));
    EXPECT_EQ(GetUnitText(t, 3), TLngStrRec{});
    EXPECT_EQ(GetUnitText(nullptr, 1), TLngStrRec{});
    // The argument "%1" is put in as plain text and not searched again.
    EXPECT_EQ(GetUnitTextFmt(t, 5, QStringLiteral("%1")), QStringLiteral("Value %1"));
    env()->setLanguage(7, 9);
    // The table keeps the German wording; the language is applied at each call, so a switch needs
    // no new table.
    EXPECT_EQ(GetUnitText(t, 1), (TLngStrRec{QStringLiteral("Hallo"), 7}));
}

// ---------------------------------------------------------------------------------------------
// Form translation

const QString kFormFile = lng({{"DE=Hauptfenster", "EN=Main window"},
                               {"DE=Abbrechen", "EN=Cancel"},
                               {"DE=Hilfe anzeigen", "EN=Show help"},
                               {"DE=Name", "EN=Title"},
                               {"DE=Ja", "EN=Yes"},
                               {"DE=Nein", "EN=No"},
                               {"DE=Suchbegriff", "EN=Search term"},
                               {"DE=Rahmen", "EN=Frame"}});

// A form made of plain QObjects whose dynamic properties play the captions, which spares real
// widgets. Each child covers one case: a plain caption with a hint, texts without letters, a text
// excluded from translation, and components below a parent that has no text itself.
class FormTest : public LngTest {
protected:
    void SetUp() override {
        // The base resets the environment, so it must run before the file is added; setLanguage in
        // turn needs the file.
        LngTest::SetUp();
        AddLngText(env(), kFormFile);
        env()->setLanguage(7, 9);
        form = std::make_unique<QObject>();
        form->setProperty("windowTitle", QStringLiteral("Hauptfenster"));
        button = child(form.get(), "Abbrechen");
        button->setProperty("toolTip", QStringLiteral("Hilfe anzeigen"));
        separator = child(form.get(), "-");
        digit = child(form.get(), "5");
        edit = child(form.get(), "Abbrechen");
        // The mark concerns the text alone: the placeholder of the same object is still
        // translated, as the tests check.
        edit->setProperty(kLngUntranslatedPropertyName, true);
        edit->setProperty("placeholderText", QStringLiteral("Suchbegriff"));
        QObject* panel = new QObject(form.get()); // no texts of its own
        label = child(panel, "Name:");
        unknown = child(panel, "Unbekannt");
    }
    static QObject* child(QObject* parent, const char* text) {
        // The parent owns the new object, so deleting the form deletes the whole tree.
        QObject* o = new QObject(parent);
        o->setProperty("text", QString::fromUtf8(text));
        return o;
    }
    static QString text(const QObject* o) { return o->property("text").toString(); }

    std::unique_ptr<QObject> form;
    // Non-owning pointers into the tree of form; they dangle once their object is deleted or form
    // is reset.
    QObject *button = nullptr, *separator = nullptr, *digit = nullptr, *edit = nullptr, *label = nullptr,
            *unknown = nullptr;
};

TEST_F(FormTest, FormIsRetextedToEnglishAndBack) {
    TFormTranslator* t = RegisterFormTranslator(form.get());
    ASSERT_NE(t, nullptr);
    // Registering a form twice hands back the existing translator instead of making a second one.
    EXPECT_EQ(RegisterFormTranslator(form.get()), t);
    EXPECT_EQ(t->componentInfoCount(), 0); // source language shown: not touched

    // Nothing else is called here: switching the language retexts the registered forms directly.
    env()->setLanguage(9, 9);
    EXPECT_EQ(form->property("windowTitle").toString(), QStringLiteral("Main window"));
    EXPECT_EQ(text(button), QStringLiteral("Cancel"));
    EXPECT_EQ(button->property("toolTip").toString(), QStringLiteral("Show help"));
    EXPECT_EQ(text(separator), QStringLiteral("-"));
    EXPECT_EQ(text(digit), QStringLiteral("5"));
    EXPECT_EQ(text(edit), QStringLiteral("Abbrechen"));
    EXPECT_EQ(edit->property("placeholderText").toString(), QStringLiteral("Search term"));
    // The colon is not in the file; "Name" is found by its core and the colon is put back behind
    // "Title".
    EXPECT_EQ(text(label), QStringLiteral("Title:"));
    EXPECT_EQ(text(unknown), QStringLiteral("Unbekannt"));
    // Reading a dynamic property that was never set gives an invalid QVariant. The translator must
    // not add empty hints to components without one.
    EXPECT_FALSE(separator->property("toolTip").isValid()); // no property made up

    env()->setLanguage(7, 9);
    EXPECT_EQ(form->property("windowTitle").toString(), QStringLiteral("Hauptfenster"));
    EXPECT_EQ(text(button), QStringLiteral("Abbrechen"));
    EXPECT_EQ(button->property("toolTip").toString(), QStringLiteral("Hilfe anzeigen"));
    EXPECT_EQ(edit->property("placeholderText").toString(), QStringLiteral("Suchbegriff"));
    // The way back has to restore the colon too, not only the word.
    EXPECT_EQ(text(label), QStringLiteral("Name:"));

    // A form registered while English is shown is translated at once.
    env()->setLanguage(9, 9);
    QObject late;
    late.setProperty("windowTitle", QStringLiteral("Abbrechen"));
    RegisterFormTranslator(&late);
    EXPECT_EQ(late.property("windowTitle").toString(), QStringLiteral("Cancel"));
}

TEST_F(FormTest, ComponentTextsSetAtRunTime) {
    RegisterFormTranslator(form.get());
    // The language passed with a text is remembered and decides what the next switch does. Both
    // calls happen while German is shown, so both texts first appear unchanged.
    SetComponentText(digit, QStringLiteral("Ja"), kLangComposed);
    SetComponentText(separator, QStringLiteral("Nein"), kLangGerman);
    EXPECT_EQ(text(digit), QStringLiteral("Ja"));
    EXPECT_EQ(text(separator), QStringLiteral("Nein"));

    env()->setLanguage(9, 9);
    EXPECT_EQ(text(digit), QStringLiteral("Ja")); // composed: never translated
    EXPECT_EQ(text(separator), QStringLiteral("No"));
    SetComponentText(label, QStringLiteral("Ja"), kLangGerman); // translated at once
    EXPECT_EQ(text(label), QStringLiteral("Yes"));
    // The function adds the colon itself: the record holds "Name", and "Title:" appears.
    SetComponentLngTextColon(unknown, TLngStrRec{QStringLiteral("Name"), kLangGerman});
    EXPECT_EQ(text(unknown), QStringLiteral("Title:"));
    SetComponentText(button, QStringLiteral("Cancel"), kLangCurrent); // in the current language
    EXPECT_EQ(text(button), QStringLiteral("Cancel"));

    env()->setLanguage(7, 9);
    EXPECT_EQ(text(digit), QStringLiteral("Ja"));
    EXPECT_EQ(text(separator), QStringLiteral("Nein"));
    // The text set at run time has replaced the caption "Name:" for good; the switch back does not
    // bring the old one up again.
    EXPECT_EQ(text(label), QStringLiteral("Ja"));
    EXPECT_EQ(text(unknown), QStringLiteral("Name:"));
    // "Cancel" was noted as English, the language shown when it was set, and can therefore be
    // translated to German.
    EXPECT_EQ(text(button), QStringLiteral("Abbrechen"));

    // Outside any registered form: translated once.
    env()->setLanguage(9, 9);
    QObject loose;
    // A bare QObject has no "text" of its own; giving it an empty one makes it look like a
    // component with a caption.
    loose.setProperty("text", QString());
    SetComponentText(&loose, QStringLiteral("Nein"), kLangGerman);
    EXPECT_EQ(text(&loose), QStringLiteral("No"));

    QObject first, second;
    first.setProperty("text", QString());
    second.setProperty("text", QStringLiteral("x"));
    // Only the first break divides: the second object gets the rest including its own break. Both
    // parts are trimmed at the ends.
    SetTextSplitAtLineBreak(QStringLiteral(" Ja \r Nein\rmehr "), &first, &second);
    EXPECT_EQ(text(&first), QStringLiteral("Ja"));
    EXPECT_EQ(text(&second), QStringLiteral("Nein\rmehr"));
    // Without a break the second object is emptied, so its text from the previous call does not
    // remain.
    SetTextSplitAtLineBreak(QStringLiteral("Ja"), &first, &second);
    EXPECT_EQ(text(&first), QStringLiteral("Ja"));
    EXPECT_EQ(text(&second), QString());
}

TEST_F(FormTest, DestroyedComponentsFormsAndFrames) {
    TFormTranslator* t = RegisterFormTranslator(form.get());
    env()->setLanguage(9, 9);
    EXPECT_NE(t->findInfo(unknown), nullptr);
    // Taking a component out by hand removes its entry at once, while the object still exists.
    env()->removeComponent(unknown);
    EXPECT_EQ(t->findInfo(unknown), nullptr);
    delete unknown;
    // The two switches that follow must cope with the vanished component and still retext the
    // others.
    delete label; // without removeComponent
    env()->setLanguage(7, 9);
    env()->setLanguage(9, 9);
    EXPECT_EQ(text(button), QStringLiteral("Cancel"));

    // A frame gets a translator of its own when its form is translated.
    QObject* frame = child(form.get(), "Rahmen");
    MarkAsFrame(frame);
    QObject* inFrame = child(frame, "Ja");
    // Marking the frame does not create a translator. The count is taken before the switch, which
    // then adds one for the frame.
    const int count = env()->formTranslatorCount();
    env()->setLanguage(7, 9);
    ASSERT_EQ(env()->formTranslatorCount(), count + 1);
    TFormTranslator* ft = env()->findFormTranslator(frame);
    ASSERT_NE(ft, nullptr);
    env()->setLanguage(9, 9);
    // The frame's own caption is translated as well as the texts inside it.
    EXPECT_EQ(text(frame), QStringLiteral("Frame"));
    EXPECT_EQ(text(inFrame), QStringLiteral("Yes"));
    EXPECT_EQ(t->findInfo(inFrame), nullptr); // kept by the frame's translator
    EXPECT_EQ(env()->translatorFor(inFrame), ft);

    delete frame; // its translator goes with it
    EXPECT_EQ(env()->formTranslatorCount(), count);
    // Deleting the frame brought the number back to count; deleting the form now removes its
    // translator too.
    form.reset();
    EXPECT_EQ(env()->formTranslatorCount(), count - 1);
    // A switch after the form is gone must not reach its deleted components.
    env()->setLanguage(7, 9);
}

TEST_F(FormTest, OwnFileIsTheOnlySource) {
    TLngEnvironment own;
    TLngFile* file = AddLngText(&own, lng({{"DE=Abbrechen:", "EN=Stop:"}, {"DE=NAME", "EN=Heading"}}));
    // The language still comes from the global environment, whose switch below triggers the
    // retexting; only the phrases are taken from the given file.
    RegisterFormTranslator(env(), form.get(), kLangGerman, file);
    env()->setLanguage(9, 9);
    EXPECT_EQ(text(button), QStringLiteral("Stop:")); // found by the upper-cased core, no affix of its own
    // "Name:" matches "NAME" through its upper-cased core; the phrase "Heading" has no affix, so
    // the colon of the caption is added.
    EXPECT_EQ(text(label), QStringLiteral("Heading:"));
    EXPECT_EQ(form->property("windowTitle").toString(),
              QStringLiteral("Hauptfenster"));   // not in the own file
    // The environment "own" is a local variable and ends with this test, before the fixture
    // releases the form. A translator left registered would point to a file that no longer exists.
    UnregisterFormTranslator(env(), form.get()); // before the own file goes
    EXPECT_EQ(env()->findFormTranslator(form.get()), nullptr);
}

TEST_F(FormTest, RealWidgets) {
    // Declared on the stack and the parent of the widgets below, so they are destroyed with it.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Hauptfenster"));
    auto* label = new QLabel(QStringLiteral("Name:"), &window);
    auto* button = new QPushButton(QStringLiteral("Abbrechen"), &window);
    button->setToolTip(QStringLiteral("Hilfe anzeigen"));
    // The text of an input field is the user's content and stays German without any mark, while
    // its placeholder is translated.
    auto* edit = new QLineEdit(QStringLiteral("Abbrechen"), &window);
    edit->setPlaceholderText(QStringLiteral("Suchbegriff"));
    auto* box = new QGroupBox(QStringLiteral("Rahmen"), &window); // a frame: captioned by its title
    MarkAsFrame(box);
    auto* inBox = new QLabel(QStringLiteral("Ja"), box);
    auto* action = new QAction(QStringLiteral("Ja"), &window);
    window.addAction(action);

    RegisterFormTranslator(&window);
    env()->setLanguage(9, 9);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Main window"));
    EXPECT_EQ(label->text(), QStringLiteral("Title:"));
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show help"));
    EXPECT_EQ(edit->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Search term"));
    EXPECT_EQ(box->title(), QStringLiteral("Frame"));
    EXPECT_EQ(inBox->text(), QStringLiteral("Yes"));
    EXPECT_NE(env()->findFormTranslator(box), nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Yes"));
    // A QAction derives its hint from the text until one is set explicitly. If the translator set
    // it, this link would be lost and the hint would no longer follow.
    EXPECT_EQ(action->toolTip(), QStringLiteral("Yes")); // still follows the text

    env()->setLanguage(7, 9);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hauptfenster"));
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));
    EXPECT_EQ(box->title(), QStringLiteral("Rahmen"));
    EXPECT_EQ(action->text(), QStringLiteral("Ja"));
}

// ---------------------------------------------------------------------------------------------
// Language menu and default captions

TEST_F(LngTest, LanguageMenuEntries) {
    AddLngText(env(), lng({{"DE=Sprache", "EN=Language", "US=Language"}}));
    auto entries = env()->languageMenuEntries(false);
    // "EN" and "US" share one language ID and make a single entry.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Caption, QStringLiteral("Deutsch (German)"));
    EXPECT_EQ(entries[0].Language->Id, kLangGerman);
    EXPECT_EQ(entries[1].Caption, QStringLiteral("English"));
    // The menu entry carries "EN", although GetCurrentLanguageCode reports "US" for the same
    // language.
    EXPECT_EQ(entries[1].Language->Code, QStringLiteral("EN"));

    AddLngText(env(), lng({{"E_=Language", "FR=Langue"}}));
    entries = env()->languageMenuEntries(false);
    // The second file adds two languages, but the developer language behind "E_" appears only if
    // true is passed, which makes four.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].Caption, QString::fromUtf8("Fran\xC3\xA7"
                                                    "ais (French)"));
    EXPECT_EQ(env()->languageMenuEntries(true).size(), 4u);
}

TEST_F(LngTest, LanguageMenuCaptionAndButtonDefaults) {
    AddLngText(env(), lng({{"DE=Sprache", "EN=Language"}}));
    QObject item;
    item.setProperty("text", QStringLiteral("Sprache"));
    // The user's language supplies the word in brackets, the current language the one in front: an
    // English surface shows a German user "Language (Sprache)".
    SetUserLanguage(kLangGerman, 1);
    env()->setLanguage(9, 9);
    SetLanguageMenuCaption(&item);
    EXPECT_EQ(item.property("text").toString(), QStringLiteral("Language (Sprache)"));
    // The caption is put back because the call above has overwritten it with the combined text.
    item.setProperty("text", QStringLiteral("Sprache"));
    env()->setLanguage(7, 9);
    SetLanguageMenuCaption(&item); // same word in both: left alone
    EXPECT_EQ(item.property("text").toString(), QStringLiteral("Sprache"));

    EXPECT_EQ(ButtonCaptionDefault(1), QStringLiteral("Ok"));
    EXPECT_EQ(ButtonCaptionDefault(9), QString::fromUtf8("\xC3\x9C"
                                                         "bergehen"));
    EXPECT_EQ(ButtonCaptionDefault(12), QString::fromUtf8("Alles best\xC3\xA4tigen"));
    // Numbers outside the known captions give an empty text, here 0 and 13.
    EXPECT_EQ(ButtonCaptionDefault(0), QString());
    EXPECT_EQ(ButtonCaptionDefault(13), QString());
    // A number without a default caption leaves the existing text in place instead of clearing it.
    SetBitBtnDefaultCaption(&item, 0);
    EXPECT_EQ(item.property("text").toString(), QStringLiteral("Sprache"));
    SetBitBtnDefaultCaption(&item, 6);
    EXPECT_EQ(item.property("text").toString(), QString::fromUtf8("Schlie\xC3\x9F"
                                                                  "en"));
}

// ---------------------------------------------------------------------------------------------
// The program's language file at start

// A program file with sections, a program file's folder and a program folder, each of which
// may carry the language file; the file of each place names its place.
class LngStartTest : public LngTest {
protected:
    void SetUp() override {
        LngTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        // The start of the section search is global state that outlives a test, so it is reset
        // both here and in TearDown.
        resetSectionSearchStart();
        // The folders end with a slash, because fileIn appends the relative path directly. They
        // are not created yet; a test makes only those it needs.
        set.ExeFolder = tmp.path() + QStringLiteral("/exe/");
        set.PgmFolder = tmp.path() + QStringLiteral("/pgm/");
    }
    // Undone in reverse order of SetUp. The members are destroyed after TearDown, so the sections
    // are reset while the temporary folder still exists.
    void TearDown() override {
        TFileSections::resetInstance();
        resetSectionSearchStart();
        LngTest::TearDown();
    }
    // Translating "Quelle" to English gives the name of the place, which reveals the copy that was
    // loaded.
    static QByteArray lngNaming(const char* place) { return QByteArray("DE=Quelle\r\nEN=") + place + "\r\n"; }
    // The running program file carries a "MiscSysFiles" section with the given entries.
    void programFileWith(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
        TCommandStr files;
        // Each file is a pair of commands, its name first and its content directly after it.
        for (const auto& [name, content] : entries) {
            ASSERT_TRUE(files.addCommand(1, kFileListNameCommand, 0, name));
            ASSERT_TRUE(files.addCommand(1, kFileListContentCommand, 0, content));
        }
        TGrowingMem sections;
        // The beginning section has to come first, ahead of the one with the files.
        ASSERT_TRUE(appendBeginningSection(&sections));
        ASSERT_TRUE(appendFileSection(kSectionMiscSysFiles, files.bytes(), true, &sections));
        const QString program = tmp.path() + QStringLiteral("/program");
        // The sections are preceded by as many zero bytes as sectionSearchStart reports, so that
        // they begin exactly where the search does.
        ASSERT_TRUE(test::writeAll(program, QByteArray(sectionSearchStart(), '\0') +
                                                sections.usedBytes().toByteArray()));
        // Comes last, so that the sections are looked for in a file that has been written
        // completely.
        TFileSections::resetInstance(program);
    }
    void fileIn(const QString& folder, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("System/Languages")));
        ASSERT_TRUE(test::writeAll(folder + kProgramLngFile, content));
    }
    // If no file is loaded, the text is not found and "Quelle" itself comes back.
    QString place() {
        return TranslateTextTo(env(), QStringLiteral("Quelle"), kLangGerman, kLangEnglish, kLangEnglish).Text;
    }

    QTemporaryDir tmp;
    TPgmSet set;
};

TEST_F(LngStartTest, TheProgramSectionComesFirstThenTheProgramFolders) {
    const QByteArray entry = "System\\Languages\\Clavora.lng";
    const struct Case {
        const char* what;
        bool inSection;      // the entry in the program file's section
        bool otherEntryOnly; // the section holds only another file
        bool inExe;
        bool inPgm;
        bool pgmIsExe; // the program folder is the program file's folder
        TLngFileSource source;
        const char* place;
    } cases[] = {
        {"everywhere", true, false, true, true, false, lfsProgramSection, "section"},
        {"section only", true, false, false, false, false, lfsProgramSection, "section"},
        {"no entry in the section", false, true, true, true, false, lfsExeFolder, "exe"},
        {"no section", false, false, true, true, false, lfsExeFolder, "exe"},
        {"program folder only", false, false, false, true, false, lfsPgmFolder, "pgm"},
        {"program folder is the exe folder", false, false, false, true, true, lfsNone, ""},
        {"nowhere", false, true, false, false, false, lfsNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGlobalLngEnv();
        // Files from the row before would otherwise still be found in this one.
        QDir(tmp.path() + QStringLiteral("/exe")).removeRecursively();
        QDir(tmp.path() + QStringLiteral("/pgm")).removeRecursively();
        // Another file always stands first in the section, so the language file has to be found by
        // name and not by position.
        std::vector<std::pair<QByteArray, QByteArray>> entries{{"System\\Fields.csv", "a;b"}};
        if (c.inSection) entries.push_back({entry, lngNaming("section")});
        if (c.inSection || c.otherEntryOnly) programFileWith(entries);
        else TFileSections::resetInstance(tmp.path() + QStringLiteral("/no program file"));
        if (c.inExe) fileIn(set.ExeFolder, lngNaming("exe"));
        // Written before PgmFolder is set for this row. With pgmIsExe the copy therefore lies in
        // "/pgm/" while both folders point to "/exe/", so nothing is found.
        if (c.inPgm) fileIn(set.PgmFolder, lngNaming("pgm"));
        set.PgmFolder = c.pgmIsExe ? set.ExeFolder : tmp.path() + QStringLiteral("/pgm/");
        // Set to the opposite of the expected value, so the check below fails if LoadLanguageFile
        // does not write it.
        set.LngFileInExeFolder = !c.inExe;

        EXPECT_EQ(LoadLanguageFile(env(), set), c.source);
        // The flag tells whether a copy lies in the folder of the program file, not where the
        // texts came from: in the first row it is true although the section was used.
        EXPECT_EQ(set.LngFileInExeFolder, c.inExe);
        // The search stops at the first place that has the file; the copies in the other places
        // are not loaded as well.
        EXPECT_EQ(env()->Files().size(), c.source == lfsNone ? 0u : 1u);
        if (c.source != lfsNone) {
            EXPECT_EQ(place(), QString::fromLatin1(c.place));
        }
        // A file still loaded would satisfy EnsureLanguageFile at once, so the environment is
        // emptied to make it search again.
        ResetGlobalLngEnv();
        EXPECT_EQ(EnsureLanguageFile(env(), set), c.source != lfsNone);
    }
}

TEST_F(LngStartTest, AMissingLanguageFileIsToldWithoutOne) {
    TFileSections::resetInstance(tmp.path() + QStringLiteral("/no program file"));
    // The program file does not exist and neither folder was created, so none of the three places
    // can supply the file.
    EXPECT_FALSE(EnsureLanguageFile(env(), set));
    const struct {
        uint8_t lang;
        const char* start;
    } cases[] = {
        {kLangEnglish, "Some program files were not found."},
        {kLangGerman, "Einige Programmdateien wurden nicht gefunden."},
        {12, "Certains fichiers de programme"},
        {25, "\xD0\x9D\xD0\xB5\xD0\xBA\xD0\xBE\xD1\x82\xD0\xBE\xD1\x80\xD1\x8B\xD0\xB5 "},
        {4, "\xE6\x9C\x89\xE4\xBA\x9B"},
    };
    for (const auto& c : cases) {
        const QString text = ProgramFilesMissingText(c.lang);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << text.toStdString();
        // German and French have the request in their own language; the texts for 25 and 4 still
        // close with the English sentence.
        EXPECT_EQ(text.endsWith(QStringLiteral("Please reinstall the program.")),
                  c.lang != kLangGerman && c.lang != 12);
    }
    // A language file already loaded is enough: nothing else is looked for.
    AddLngText(env(), lngNaming("loaded before"));
    EXPECT_TRUE(EnsureLanguageFile(env(), set));
    // Still the one file added by hand: the call returned true without loading another.
    EXPECT_EQ(env()->Files().size(), 1u);
}

} // namespace
