#pragma once
// The translation engine. Every user-visible text is written in the code in German (a few in
// English) and translated at display time from language files.
//
// A language file is a text of phrase groups separated by an empty line; each line of a group
// is a two-letter language code, "=" and the text in that language ("DE=Abbrechen",
// "EN=Cancel"), or the group's remark "// ..." which may carry a numeric ID (";ID=67;").
// Files are read with byte-order-mark and code-page detection (UTF-8 or Windows-1252); CR LF,
// LF and CR all end a line.
//
// On top of the engine: the text record TLngStrRec that travels with its language, the
// numbered per-unit text tables (TMLStringList) and the form translators, which keep the
// design-time texts of a form (any QObject tree) and show them in the current language again
// whenever the language changes.
//
// Forms are QObject trees. The engine works through properties only, so it needs no widget
// library: a component's text is its "text" property (else "title", else "windowTitle"; the
// form's own caption is its first non-empty "windowTitle", "title" or "text"), its hint
// "toolTip", and "placeholderText" is a
// third text. A child object with the dynamic property kLngFramePropertyName set to true, or
// one that has a translator of its own, is a frame: it is translated by its own translator.
// The dynamic property kLngUntranslatedPropertyName set to true keeps an object's text as it
// is (like the text of an edit field, which is never translated).
#include "foundation/ProcessUtilsUnit.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Language ids: the Windows primary language ids, and the system's own pseudo ids.

constexpr uint8_t kLangNone = 0;
constexpr uint8_t kLangGerman = 7;
constexpr uint8_t kLangEnglish = 9;
constexpr uint8_t kLangRemark = 160;    // remark line of a phrase group, never shown
constexpr uint8_t kLangUSEnglish = 161; // display variant of English
constexpr uint8_t kLangBrazilian = 162;
constexpr uint8_t kLangEsperanto = 163;
constexpr uint8_t kLangDeveloper = 164; // developer English
constexpr uint8_t kLangComposed = 176;  // text composed at run time: never looked up or translated
constexpr uint8_t kLangCurrent = 177;   // SetComponentText only: the text is in the current language

constexpr const char* kLngFramePropertyName = "lngFrame";
constexpr const char* kLngUntranslatedPropertyName = "lngUntranslated";

// Language files larger than this are refused.
constexpr qint64 kMaxLngFileSize = 64LL * 1024 * 1024;

// A text with the language it is written in.
struct TLngStrRec {
    QString Text;
    uint8_t Lang = kLangNone;
    bool operator==(const TLngStrRec&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Known languages

struct TRootLanguage {
    QString Code; // upper case, at most 3 characters
    QString NativeName;
    QString EnglishName;
    uint8_t Id = 0;
    uint8_t DisplayId = 0; // the id of a display variant ("US": 161); 0 otherwise
};

class TRootLanguagesList {
public:
    TRootLanguagesList();
    int count() const { return static_cast<int>(m_items.size()); }
    const TRootLanguage& item(int i) const { return m_items[static_cast<size_t>(i)]; }
    const std::vector<TRootLanguage>& items() const { return m_items; }
    // The id of the entry whose code equals the trimmed, upper-cased code; 0 when none.
    uint8_t getLanguageId(const QString& code) const;
    // The first entry with that id; nullptr when none.
    const TRootLanguage* findById(uint8_t id) const;

private:
    std::vector<TRootLanguage> m_items;
};

// The global list of known languages ("US" stands before "EN", so a lookup of id 9 finds "US").
const TRootLanguagesList& RootLanguages();

// ---------------------------------------------------------------------------------------------
// The user's language (the Windows user default language: primary id and sub-language)

// Reads the user's language from the system locale.
void ReadUserLanguage();
uint8_t UserLanguage();
uint16_t UserSubLanguage();
// Sets both (tests; a later ReadUserLanguage reads the locale again).
void SetUserLanguage(uint8_t lang, uint16_t subLanguage);
// English (9) becomes the display variant 161 when the user's language is English with the
// sub-language US (1) or Canada (4); other ids stay.
uint8_t MapEnglishToUserVariant(uint8_t lang);
inline uint8_t UserEnglishVariant() {
    return MapEnglishToUserVariant(kLangEnglish);
}

// ---------------------------------------------------------------------------------------------
// Language files

class TLngEnvironment;
class TLngFile;

// The text of one language within a group. Core is the text without its leading and
// trailing affix: runs of characters below code 33, "." and ":".
class TLngPhrase {
public:
    TLngPhrase() = default;
    TLngPhrase(const QString& text, uint8_t lang) { setText(text, lang); }
    void setText(const QString& text, uint8_t lang);

    QString Text;
    QString Core;
    QString Prefix;
    QString Suffix;
    uint8_t Lang = kLangNone;
    // Upper-cased forms, made on first use.
    const QString& UpperText() const;
    const QString& UpperCore() const;

private:
    mutable QString m_upperText;
    mutable QString m_upperCore;
    mutable bool m_upperMade = false;
};

// One group of a file: the same phrase in several languages (at most one phrase each).
class TTranslationsGroup {
public:
    TLngFile* LngFile = nullptr;
    int32_t Id = 0; // 0: none; else the numeric ID of the remark
    std::vector<TLngPhrase> Phrases;

    const TLngPhrase* phrase(uint8_t lang) const;
    // The text of the remark ('' without one).
    QString remark() const;
};

// One loaded language file, or language-file text added from memory (FileName '').
class TLngFile {
public:
    explicit TLngFile(TLngEnvironment* env, const QString& fileName = QString());
    ~TLngFile();
    TLngFile(const TLngFile&) = delete;
    TLngFile& operator=(const TLngFile&) = delete;

    QString FileName;
    TLngEnvironment* Env = nullptr;
    std::vector<std::unique_ptr<TTranslationsGroup>> Groups;

    // Appends the groups of a language-file text.
    void parseText(const QString& text);
    bool hasLanguage(uint8_t lang) const { return m_languages.test(lang); }

    // The first group of this file whose phrase in lang has that Text / Core / upper-cased
    // Text / upper-cased Core; nullptr when none.
    const TTranslationsGroup* findByText(uint8_t lang, const QString& text) const;
    const TTranslationsGroup* findByCore(uint8_t lang, const QString& core) const;
    const TTranslationsGroup* findByUpperText(uint8_t lang, const QString& upperText) const;
    const TTranslationsGroup* findByUpperCore(uint8_t lang, const QString& upperCore) const;
    const TTranslationsGroup* findById(int32_t id) const;

private:
    struct Index;
    const Index& index() const;
    void parseLine(TTranslationsGroup& group, QStringView line);

    std::bitset<256> m_languages;
    mutable std::unique_ptr<Index> m_index; // built on the first lookup
};

// Splits text into leading affix, core and trailing affix (the trailing affix is taken
// first; a text of affix characters only is all trailing affix with an empty core).
void SplitAffixes(const QString& text, QString& prefix, QString& core, QString& suffix);

// ---------------------------------------------------------------------------------------------
// Form translation

class TFormTranslator;

// A source text with the cached result of its group lookup.
struct TTranslatableText {
    QString SourceText;
    uint8_t Lang = kLangNone;
    bool Prepared = false;
    const TTranslationsGroup* Group = nullptr;
    QString Prefix;
    QString Suffix;
    void set(const QString& text, uint8_t lang);
};

// The source texts of one component of a registered form.
class TComponentInfo {
public:
    QPointer<QObject> Component;
    TFormTranslator* Translator = nullptr;
    QByteArray TextProperty; // the property that shows the text; '' when the object has none
    uint8_t TextShownLang = kLangNone;
    uint8_t HintShownLang = kLangNone;
    uint8_t PlaceholderShownLang = kLangNone;
    TTranslatableText TextSource;
    TTranslatableText HintSource;
    TTranslatableText PlaceholderSource;
};

// Keeps the design-time texts of one form or frame and shows them in its current language.
// The translator is removed from its environment when the form is destroyed.
class TFormTranslator {
public:
    TFormTranslator(TLngEnvironment* env, QObject* form, uint8_t sourceLang);
    ~TFormTranslator();
    TFormTranslator(const TFormTranslator&) = delete;
    TFormTranslator& operator=(const TFormTranslator&) = delete;

    QObject* Form() const { return m_form.data(); }
    TLngEnvironment* Env = nullptr;
    uint8_t SourceLang = kLangGerman;
    uint8_t CurrentLang = kLangGerman;
    uint8_t FallbackLang = kLangEnglish;
    // A file that alone is searched for this form's texts (not owned; must outlive the
    // translator); nullptr: the environment's files.
    const TLngFile* OwnFile = nullptr;

    // Translates the form, its components and (through their own translators) its frames;
    // nothing when lang is already the current language, is 0, or the form is gone.
    void setLanguage(uint8_t lang, uint8_t fallback);
    // Replaces the component's source text (lang 0 or 177: the current language); with
    // translateNow it is translated at once, else (or when no translation is found) the text
    // is shown unchanged.
    void setComponentText(QObject* component, const QString& text, uint8_t lang, bool translateNow);
    // Fetches or creates the component's info, then translates it.
    void translateComponent(QObject* component);
    // Translates the form and all its components into the current language again, taking in
    // the components made after the form was registered (a derived form builds its controls
    // after its base registered it).
    void translateNewComponents();
    // The translation of a source text into target (else fallback); false when none.
    bool translateText(TTranslatableText& source, uint8_t target, uint8_t fallback, TLngStrRec& out) const;

    // The component's info; nullptr when it has none (an info of a destroyed object is dropped).
    TComponentInfo* findInfo(const QObject* component);
    bool removeComponentInfo(const QObject* component);
    int componentInfoCount() const { return static_cast<int>(m_infos.size()); }

private:
    TComponentInfo* captureInfo(QObject* component, bool always);
    void translateInfo(TComponentInfo& info);
    void translateChildren(QObject* parent);

    QPointer<QObject> m_form;
    QMetaObject::Connection m_destroyedConnection;
    std::unordered_map<const QObject*, std::unique_ptr<TComponentInfo>> m_infos;
};

// One entry of the language menu.
struct TLanguageMenuEntry {
    QString Caption;
    const TRootLanguage* Language = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The environment: loaded files, registered forms and the current language.

class TLngEnvironment {
public:
    TLngEnvironment();
    ~TLngEnvironment();
    TLngEnvironment(const TLngEnvironment&) = delete;
    TLngEnvironment& operator=(const TLngEnvironment&) = delete;

    const std::vector<std::unique_ptr<TLngFile>>& Files() const { return m_files; }
    TLngFile* appendFile(std::unique_ptr<TLngFile> file);

    // The stored values (0 until set or first needed).
    uint8_t CurrentLang() const { return m_currentLang; }
    uint8_t FallbackLang() const { return m_fallbackLang; }
    uint8_t ChosenLang() const { return m_chosenLang; }
    // CurrentLang, made the default language first while it is 0.
    uint8_t currentLanguage();

    // The user's language when a loaded file has it, else English when a file has English,
    // else 0.
    uint8_t getDefaultLanguage() const;
    bool hasLanguage(uint8_t lang) const;
    // Only when a file is loaded: sets current, fallback and chosen language and translates
    // every registered form into the new language.
    void setLanguage(uint8_t lang, uint8_t fallback);
    // ChosenLang when set, else CurrentLang when set, else the default language.
    uint8_t getCurrentLanguage() const;

    // The group of text in language lang: exact, by core (only for a text with affixes; the
    // text's affixes are returned), then without regard to case; over all files in load
    // order for each pass.
    const TTranslationsGroup* findGroup(const QString& text, uint8_t lang, QString& prefix,
                                        QString& suffix) const;
    // The phrase of a group for the current language, else the fallback, else English, else
    // the first one that is not a remark; nullptr when the group has a remark only.
    const TLngPhrase* getPhraseForCurrent(const TTranslationsGroup* group);

    // Phrases by numeric ID: empty text and language 0 when no group has the id.
    TLngStrRec getPhraseById(int32_t id);
    // "#13#" becomes CR (CR LF); the language becomes 176 when one was replaced.
    TLngStrRec getPhraseByIdCr(int32_t id);
    TLngStrRec getPhraseByIdCrLf(int32_t id);

    // Form translators
    TFormTranslator* findFormTranslator(const QObject* form) const;
    TFormTranslator* registerFormTranslator(QObject* form, uint8_t sourceLang, const TLngFile* ownFile);
    void unregisterFormTranslator(const QObject* form);
    int formTranslatorCount() const { return static_cast<int>(m_translators.size()); }
    // The translator of the nearest form or frame above the component (or of the component
    // itself when it is one); nullptr when none.
    TFormTranslator* translatorFor(const QObject* component) const;
    // Forgets the component's source texts (callers use it before freeing components they
    // made at run time; a destroyed component is forgotten anyway).
    void removeComponent(const QObject* component);
    // The operation behind SetComponentText.
    void setComponentText(QObject* component, const QString& text, uint8_t lang);

    // The entries of the language menu: one per known language that occurs in a loaded file,
    // except variants, the remark language and (unless withDeveloper) developer English,
    // captioned "Native (English)" or "Native", sorted by caption.
    std::vector<TLanguageMenuEntry> languageMenuEntries(bool withDeveloper) const;

private:
    std::vector<std::unique_ptr<TLngFile>> m_files;
    std::vector<std::unique_ptr<TFormTranslator>> m_translators;
    QHash<const QObject*, TFormTranslator*> m_translatorOf;
    uint8_t m_currentLang = 0;
    uint8_t m_fallbackLang = kLangEnglish;
    uint8_t m_chosenLang = 0;
};

// The global environment, made at first use.
TLngEnvironment* GlobalLngEnv();
// Replaces the global environment by a fresh one without files (tests).
void ResetGlobalLngEnv();

// Loads a language file into env. A file of that name (case ignored) already loaded is
// returned as it is. A file that cannot be read (or is larger than kMaxLngFileSize) gives
// nullptr, unless keepOnFailure, in which case an empty file object stays in the list.
// nullptr for a null env or an empty name.
TLngFile* LoadLngFile(TLngEnvironment* env, const QString& fileName, bool keepOnFailure = false);
// Parses language-file text held in memory into a new file without name.
TLngFile* AddLngText(TLngEnvironment* env, const QString& text);
// The same for the bytes of a language file (decoded as a file is).
TLngFile* AddLngText(TLngEnvironment* env, const QByteArray& bytes);
// The text of language-file bytes: by byte-order mark, else UTF-8 when the bytes are
// well-formed UTF-8, else Windows-1252.
QString DecodeLngFileBytes(const QByteArray& bytes);

// ---------------------------------------------------------------------------------------------
// The program's language file at start

// "System/Languages/Clavora.lng", below the program folder and as the entry of the program
// file's "MiscSysFiles" section.
inline const QString kProgramLngFile = QStringLiteral("System/Languages/Clavora.lng");

// Where LoadLanguageFile found the language file.
enum TLngFileSource : int {
    lfsNone = 0,          // nowhere: the program cannot run
    lfsProgramSection,    // the program file's own "MiscSysFiles" section
    lfsExeFolder,         // beside the program file
    lfsPgmFolder,         // below the program folder, where that is not the program file's folder
};

// Loads the program's language file into env, in this order: the entry of the program file's
// "MiscSysFiles" section (so the file the program carries wins over one on disk), the file
// below the program file's folder, then below pgmSet.PgmFolder when that differs. Sets
// pgmSet.LngFileInExeFolder to whether the file exists beside the program file.
TLngFileSource LoadLanguageFile(TLngEnvironment* env, TPgmSet& pgmSet);
// True when env holds a language file already, else whether LoadLanguageFile found one. The
// caller ends the start with ProgramFilesMissingText when it gives false.
bool EnsureLanguageFile(TLngEnvironment* env, TPgmSet& pgmSet);
// The message shown when program files (the language file) are missing, in the given
// language (a primary language id; 0: the user's language). It needs no language file.
QString ProgramFilesMissingText(uint8_t lang = 0);

// ---------------------------------------------------------------------------------------------
// Translation

// The translation of text (in language lang) into the environment's current language with
// its fallback. Without environment: the text with lang.
TLngStrRec TranslateText(TLngEnvironment* env, const QString& text, uint8_t lang);
// The translation into target, else fallback; the text with lang when text is empty, a
// language is 0 or 176, or no translation is found. A text found by its core gets the
// text's own affixes around the phrase's core.
TLngStrRec TranslateTextTo(TLngEnvironment* env, const QString& text, uint8_t lang, uint8_t target,
                           uint8_t fallback);
// On the global environment.
inline TLngStrRec TranslateText(const QString& text, uint8_t lang) {
    return TranslateText(GlobalLngEnv(), text, lang);
}
// German when the current language is German, English when it is English, else the
// translation of the English text.
TLngStrRec GermanOrEnglishText(const QString& german, const QString& english);

// The current language of the global environment and its code ('' when no known language
// has that id; "US" for English).
uint8_t GetCurrentLanguage();
QString GetCurrentLanguageCode();

// Phrases of the global environment by numeric ID.
QString GetLngText(int32_t id);                        // as written
QString GetLngTextCr(int32_t id);                      // "#13#" as CR
TLngStrRec GetLngStrRecById(int32_t id);               // "#13#" as CR
QString GetLngTextFmt(int32_t id, const QString& arg); // "#13#" as CR, "%1" by arg
QString GetLngTextFmtInt(int32_t id, int64_t n);
TLngStrRec GetLngStrRecFmt2(int32_t id, const QString& arg1, const QString& arg2);

// Replaces "%1", "%2" ... (up to "%9") by the arguments in one scan, so that an argument is
// never searched again. replaced tells whether anything was replaced.
QString ReplacePlaceholders(const QString& text, std::initializer_list<QString> args,
                            bool* replaced = nullptr);
// Every "#13#" replaced by lineBreak; true when one was replaced.
bool ReplaceLineBreakMarks(QString& text, QStringView lineBreak);

// ---------------------------------------------------------------------------------------------
// Per-unit text tables

// The numbered source texts of one unit; entry 0 names the unit's section. Lookup is by
// number, not by position.
class TMLStringList {
public:
    explicit TMLStringList(uint8_t lang = kLangGerman) : Lang(lang) {}
    uint8_t Lang;

    void addText(const QString& text, int number);
    void reserve(int n) { m_items.reserve(static_cast<size_t>(n)); }
    int count() const { return static_cast<int>(m_items.size()); }
    QString text(int i) const { return m_items[static_cast<size_t>(i)].text; }
    int number(int i) const { return m_items[static_cast<size_t>(i)].number; }
    // Position of the first entry with that number; -1 when none.
    int indexOfNumber(int number) const;

private:
    struct Item {
        QString text;
        int number;
    };
    std::vector<Item> m_items;
};

// A new empty table, kept in the global list of tables until the process ends.
TMLStringList* NewUnitTextTable(uint8_t lang);
int UnitTextTableCount();
// The tables made so far, in the order they were made (a unit's table exists once its first
// text was asked for); nullptr outside 0..UnitTextTableCount() - 1.
const TMLStringList* UnitTextTableAt(int index);

struct TUnitTextEntry {
    int number;
    const char16_t* text;
};
// The per-unit scheme: builds the unit's table into table on first use (entry 0 the unit's
// name, then the numbered texts) and returns it.
TMLStringList* UnitTextTable(TMLStringList*& table, const char* unitName,
                             std::initializer_list<TUnitTextEntry> texts, uint8_t lang = kLangGerman);

// The entry with that number translated into the current language, "#13#" as CR (language
// 176 then); an empty text with language 0 when the table is null or lacks the number.
TLngStrRec GetUnitText(const TMLStringList* table, int number);
// The same text with every "%1" replaced by arg.
QString GetUnitTextFmt(const TMLStringList* table, int number, const QString& arg);

// ---------------------------------------------------------------------------------------------
// Showing texts in components (global environment)

// Shows text in the component and keeps it as its source text, re-translated on every change
// of language. lang: the language of text (0 or 177: the current language; 176: shown
// unchanged and never translated).
void SetComponentText(QObject* component, const QString& text, uint8_t lang);
void SetComponentLngText(QObject* component, const TLngStrRec& rec);
// Label captions: the text with ":" appended (carried over as suffix).
void SetComponentLngTextColon(QObject* component, const TLngStrRec& rec);
// The phrase of the numeric ID, "#13#" as CR.
void SetComponentTextById(QObject* component, int32_t id);
// The part before the first CR (trimmed) to component1, the rest (trimmed) to component2;
// all of text and '' without CR; both as composed texts.
void SetTextSplitAtLineBreak(const QString& text, QObject* component1, QObject* component2);
// Sets the text (hint) directly; objects without such a property are left alone.
void SetControlText(QObject* component, const QString& text);
void SetControlHint(QObject* component, const QString& text);

// The property that shows an object's text: the first of "text", "title", "windowTitle" it
// has; for a form the first non-empty one of "windowTitle", "title", "text" (else the first it
// has); '' when it has none.
QByteArray TextPropertyOf(const QObject* object, bool isForm = false);

// Form translators of the global environment (or of env).
TFormTranslator* RegisterFormTranslator(TLngEnvironment* env, QObject* form, uint8_t sourceLang = kLangGerman,
                                        const TLngFile* ownFile = nullptr);
inline TFormTranslator* RegisterFormTranslator(QObject* form) {
    return RegisterFormTranslator(GlobalLngEnv(), form);
}
void UnregisterFormTranslator(TLngEnvironment* env, const QObject* form);
// Marks a child object as a frame (it gets a translator of its own when its form is translated).
void MarkAsFrame(QObject* object);

// "Language" in the current language, followed by " (" + the word in the user's language +
// ")" when that differs, as a composed text; otherwise the caption is left to the form
// translator.
void SetLanguageMenuCaption(QObject* component);

// German default captions of the button kinds 1..12 (OK, Cancel, Help, Yes, No, Close,
// Abort, Retry, Ignore, All, No to all, Yes to all); '' for other kinds.
QString ButtonCaptionDefault(int kind);
// Sets the default caption of kind 1..12 directly; kind 0 (custom) leaves it.
void SetBitBtnDefaultCaption(QObject* button, int kind);

} // namespace clavora
