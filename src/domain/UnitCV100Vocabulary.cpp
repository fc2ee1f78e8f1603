/*
 * Makes the shared words once, keeps them in one state object and answers every request for a word
 * from there, from the numbered interface texts or from a German and English pair. The words are
 * made by initSharedTexts or, failing that, by the first call of sharedWords; initSharedTexts also
 * copies some of them into the holder-type names. Class words have two layers: what the database
 * holds for the interface language comes first, then the program's own word.
 */
#include "domain/UnitCV100Vocabulary.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/SLUnit.h"
#include "platform/GlobalResets.h"

#include <limits>

namespace clavora {

namespace {

struct TWordsState {
    TSharedWords words;
    bool made = false;
};

// A function static exists from its first call on, so the words can be asked for while other
// globals are still being set up.
TWordsState& state() {
    static TWordsState s;
    return s;
}

// The reset also clears "made", so the next sharedWords() makes the words afresh.
const platform::GlobalResetRegistrar g_reset("domain.UnitCV100Vocabulary", [] { state() = TWordsState(); });

// The ";"-separated piece n (1-based) of a text; '' beyond its pieces.
QString piece(const QString& text, int n) {
    // Empty pieces are kept, so positions hold: of "a;;c" piece 2 is '' and piece 3 is "c".
    const QStringList pieces = text.split(QLatin1Char(';'));
    return n >= 1 && n <= pieces.size() ? pieces[n - 1] : QString();
}

// A configured term counts as German and is translated; the numbered text serves only when no term
// is set.
TLngStrRec termOrText(const QString& term, int number) {
    return term.isEmpty() ? UnitCV100::GetTextRec(number) : TranslateText(term, kLangGerman);
}

// "made" is set last. Nothing called from here may ask sharedWords(): on the first run it would
// find the words not made and enter this function again.
void makeWords() {
    TSharedWords& w = state().words;
    const TShellGlobals& g = shellGlobals();
    w.allEntries = UnitCV100::GetText(70);
    w.allEntriesUpper = w.allEntries.toUpper();
    // The blanks belong to the word, so it can be put between two values as it is.
    w.von = QLatin1Char(' ') + UnitCV100::GetText(97) + QLatin1Char(' ');
    w.personWord = termOrText(g.personsTerm, 63);
    w.deptWord = termOrText(g.deptTerm, 62);
    const QString events = UnitCV100::GetText(47);
    w.eventWords[0] = QStringLiteral("-");
    // Index and piece number agree because piece() counts from 1: eventWords[1] is the first
    // piece, eventWords[12] the twelfth. Index 0 is no piece and has its own sign.
    for (size_t i = 1; i < w.eventWords.size(); ++i) w.eventWords[i] = piece(events, static_cast<int>(i));
    const QString types = UnitCV100::GetText(46);
    w.keyTypeAbbrs[0].clear();
    for (size_t i = 1; i < w.keyTypeAbbrs.size(); ++i) w.keyTypeAbbrs[i] = piece(types, static_cast<int>(i));
    state().made = true;
}

TLngStrRec textRec(int number) {
    return UnitCV100::GetTextRec(number);
}


// Form 1 is the singular, 2 the plural: class 4, form 2 and "DE" give "Class4Name2de". Reading and
// writing both build the key here; a change would leave words already stored under the old keys
// unfound.
QByteArray classWordKey(int cls, int form, const QString& languageCode) {
    return "Class" + QByteArray::number(cls) + "Name" + QByteArray::number(form) +
           languageCode.toLower().toUtf8();
}

} // namespace

QString interfaceLanguageCode() {
    // US English shares the words stored for English, so it is mapped before the search. A
    // language without a match ends in '', which readClassWords answers with none, and classWord
    // then takes the built-in word.
    uint8_t lang = GetCurrentLanguage();
    if (lang == kLangUSEnglish) lang = kLangEnglish;
    for (const TRootLanguage& l : RootLanguages().items())
        if (l.Id == lang && l.DisplayId == 0) return l.Code.toLower();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Shared words

const TSharedWords& sharedWords() {
    // A remake or a reset assigns into the same object, so the returned reference stays valid, but
    // its texts change for whoever keeps it.
    if (!state().made) makeWords();
    return state().words;
}

// Makes the words anew even when they exist, unlike sharedWords(). The holder-type names are
// copies, so after a change of language or of the configured terms they follow only when this runs
// again.
void initSharedTexts() {
    makeWords();
    const TSharedWords& w = state().words;
    gOwnerTypeNames[owUnknown] = UnitCV100::GetText(58);
    gOwnerTypeNames[owManu] = UnitCV100::GetText(59);
    gOwnerTypeNames[owStandardStorage] = UnitCV100::GetText(60);
    gOwnerTypeNames[owAStorage] = UnitCV100::GetText(60);
    gOwnerTypeNames[owAPerson] = wordHolder().Text;
    // Taken from the event words, so makeWords() has to come first; the movement's number is the
    // index.
    gOwnerTypeNames[owLost] = w.eventWords[tmLost];
    gOwnerTypeNames[owDamaged] = w.eventWords[tmDamaged];
    gOwnerTypeNames[owBunch] = UnitCV100::GetText(85);
    // Only an empty slot is filled, so a name already given stays; slot 2 otherwise becomes text
    // 56 followed by "2".
    auto& names = shellGlobals().keySystemNames;
    for (size_t slot = 1; slot <= 3; ++slot)
        if (names[slot].isEmpty()) names[slot] = UnitCV100::GetText(56) + QString::number(slot);
}

// "made" stays as it is: once the words are made, sharedWords() does not fill these two again, and
// they remain empty until the next initSharedTexts().
void clearPersonAndDeptWords() {
    state().words.personWord = TLngStrRec();
    state().words.deptWord = TLngStrRec();
}

// ---------------------------------------------------------------------------------------------
// Entity words

TLngStrRec wordBuilding() {
    return GermanOrEnglishText(QStringLiteral("Gebäude"), QStringLiteral("Building"));
}
// Kept apart from the singular although the German is the same: the English differs, and so can a
// language translated from it.
TLngStrRec wordBuildings() {
    return GermanOrEnglishText(QStringLiteral("Gebäude"), QStringLiteral("Buildings"));
}
TLngStrRec wordCylinder() {
    return GermanOrEnglishText(QStringLiteral("Zylinder"), QStringLiteral("Cylinder"));
}
TLngStrRec wordCylinders() {
    return GermanOrEnglishText(QStringLiteral("Zylinder"), QStringLiteral("Cylinders"));
}
TLngStrRec wordLockCylinder() {
    return GermanOrEnglishText(QStringLiteral("Schließzylinder"), QStringLiteral("Lock cylinder"));
}
TLngStrRec wordLockCylinders() {
    return GermanOrEnglishText(QStringLiteral("Schließzylinder"), QStringLiteral("Lock cylinders"));
}
TLngStrRec wordKey() {
    return GermanOrEnglishText(QStringLiteral("Schlüssel"), QStringLiteral("Key"));
}
TLngStrRec wordKeys() {
    return GermanOrEnglishText(QStringLiteral("Schlüssel"), QStringLiteral("Keys"));
}
TLngStrRec wordCabinet() {
    return GermanOrEnglishText(QStringLiteral("Schrank"), QStringLiteral("Cabinet"));
}
TLngStrRec wordCabinets() {
    return GermanOrEnglishText(QStringLiteral("Schränke"), QStringLiteral("Cabinets"));
}
TLngStrRec wordKeyCabinet() {
    return GermanOrEnglishText(QStringLiteral("Schlüsselschrank"), QStringLiteral("Key cabinet"));
}
TLngStrRec wordHolder() {
    return GermanOrEnglishText(QStringLiteral("Besitzer"), QStringLiteral("Holder"));
}
TLngStrRec wordUser() {
    return GermanOrEnglishText(QStringLiteral("Benutzer"), QStringLiteral("User"));
}
TLngStrRec wordUsers() {
    return GermanOrEnglishText(QStringLiteral("Benutzer"), QStringLiteral("Users"));
}
TLngStrRec wordIssuedOn() {
    return GermanOrEnglishText(QStringLiteral("Ausgabe"), QStringLiteral("Issued on"));
}
TLngStrRec wordDoor() {
    return textRec(3);
}
TLngStrRec wordDoors() {
    return textRec(5);
}
TLngStrRec wordGroup() {
    return textRec(128);
}
TLngStrRec wordGroups() {
    return textRec(129);
}

// sharedWords() makes the words if need be, so the last line is reached only with an empty person
// word, as after clearPersonAndDeptWords().
TLngStrRec wordHolders() {
    // The person word names the holders once the shared words are made (the configured term
    // or "Mitarbeiter").
    if (!sharedWords().personWord.Text.isEmpty()) return sharedWords().personWord;
    return GermanOrEnglishText(QStringLiteral("Besitzer"), QStringLiteral("Holders"));
}

TLngStrRec keySystemLabel() {
    TLngStrRec label = textRec(1);
    // Measured before the colon is added: a translation of 17 characters stays and gives a label
    // of 18.
    if (label.Text.size() > 17) label = TranslateText(QStringLiteral("System"), kLangGerman);
    label.Text += QLatin1Char(':');
    return label;
}

// ---------------------------------------------------------------------------------------------
// Key types, movements, copies

QString keyTypeAbbrOfKey(int64_t keyID) {
    bool ok = false;
    const int type = mainDB().getItemField(keyID, "kt").toInt(&ok);
    // The range check also guards the index, as the array has the places 0 to 9. An empty or
    // non-numeric "kt" fails on ok.
    return ok && type >= 1 && type <= 9 ? sharedWords().keyTypeAbbrs[static_cast<size_t>(type)] : QString();
}

// Only the first word counts, upper-cased: "hs 12" becomes "HS". It is compared with the
// interface's abbreviations, then the German ones, then the German long names, and the first match
// wins.
int keyTypeFromText(const QString& text) {
    QString word = text.trimmed();
    const qsizetype blank = word.indexOf(QLatin1Char(' '));
    if (blank >= 0) word = word.left(blank).trimmed();
    if (word.isEmpty()) return 0;
    word = word.toUpper();
    // A single letter is not looked up, so "I" and "M" typed alone give 0.
    if (word.size() >= 2 && word.size() <= 5) {
        const auto& abbrs = sharedWords().keyTypeAbbrs;
        for (size_t i = 1; i < abbrs.size(); ++i)
            if (!abbrs[i].isEmpty() && abbrs[i].toUpper() == word) return static_cast<int>(i);
        // Files name the types by the German abbreviations whatever the interface speaks.
        static const QStringList kBuiltIn = QStringLiteral("ES;GS;HGS;HS;GHS;OGS;GFS;I;M").split(u';');
        // The list starts at 0 and the types at 1: "HS" stands at index 3 and is type 4. The order
        // of the list therefore fixes the types.
        if (const qsizetype i = kBuiltIn.indexOf(word); i >= 0) return static_cast<int>(i) + 1;
    }
    // Compared with the upper-cased word, so entries must be in capitals and without a blank,
    // because the text was cut at its first blank.
    static const struct {
        const char16_t* name;
        int type;
    } kLongNames[] = {{u"EINZELSCHLÜSSEL", 1},
                      {u"GRUPPENSCHLÜSSEL", 2},
                      {u"GF-GRUPPENSCHLÜSSEL", 7},
                      {u"HAUPTSCHLÜSSEL", 4},
                      {u"GENERALHAUPTSCHLÜSSEL", 5}};
    for (const auto& n : kLongNames)
        if (word == QStringView(n.name)) return n.type;
    return 0;
}

QString copyStateWord(int state) {
    // The upper bound keeps out further pieces the text may have; a state outside 1 to 6 gives ''.
    return state >= 1 && state <= 6 ? piece(UnitCV100::GetText(83), state) : QString();
}

// The result fits copyStateWord: a lost copy gives 5 and so the fifth piece of text 83, while 0,
// for a holder type without a state, gives ''.
int copyStateOfOwnerType(int ownerType) {
    switch (ownerType) {
    case owAPerson:
    case owBunch:
        return 2;
    case owDamaged:
        return 4;
    case owLost:
        return 5;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Record-class words

TLngStrRec builtinClassWord(int cls, bool plural) {
    // Several classes, such as persons, key systems and key bunches, have one word for both forms,
    // and plural changes nothing there.
    switch (cls) {
    case rcUser:
        return plural ? wordUsers() : wordUser();
    case rcBuilding:
        return plural ? wordBuildings() : wordBuilding();
    case rcDoor:
        return textRec(plural ? 5 : 3);
    case rcKey:
        return plural ? wordKeys() : wordKey();
    case rcPerson:
        return sharedWords().personWord;
    case rcCylinder:
        return plural ? wordCylinders() : wordCylinder();
    case rcGroup:
        return textRec(plural ? 129 : 128);
    case rcKeyCabinet:
        return plural ? wordCabinets() : wordCabinet();
    case rcKeySystem:
        return textRec(1);
    case rcSettings:
        return TranslateText(QStringLiteral("Einstellungen"), kLangGerman);
    case rcKeyBunch:
        return TranslateText(QStringLiteral("Schlüsselbund"), kLangGerman);
    case rcFloorPlan:
        return TranslateText(QStringLiteral("Grundriss"), kLangGerman);
    case rcDoorSymbol:
        return TranslateText(QStringLiteral("Komponente"), kLangGerman);
    case rcErased:
        return TranslateText(QStringLiteral("(gelöscht)"), kLangGerman);
    default:
        // An unknown class still gets a readable word, for example "Class42", instead of an empty
        // one.
        return {QStringLiteral("Class") + QString::number(cls), kLangNone};
    }
}

bool writeClassWords(int cls, const QString& languageCode, const QString& singular, const QString& plural) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || languageCode.isEmpty()) return false;
    // The ticket lives to the end of the function, so reload, both writes and the save all happen
    // under the same lock. Reloading only after the lock is granted makes the change build on the
    // latest saved state.
    const TAccessTicket access = db.lockAccess();
    if (!access) return false;
    db.reloadDB();
    bool ok = false;
    {
        TUpdateBracket bracket(db);
        // The plural is tried only after the singular was written, and the commit only after both,
        // so no half pair is committed.
        ok = db.setIniValue(0, classWordKey(cls, 1, languageCode), singular.toUtf8());
        if (ok) ok = db.setIniValue(0, classWordKey(cls, 2, languageCode), plural.toUtf8());
        // The commit saves; a failed save throws both words away.
        if (ok) ok = bracket.commit();
    }
    // Asked after the block, when the bracket has ended: the words count as written only if no
    // unsaved change is left in the database.
    return ok && !db.isModified();
}

std::optional<TClassWords> readClassWords(int cls, const QString& languageCode) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || languageCode.isEmpty()) return std::nullopt;
    TClassWords words{QString::fromUtf8(db.getIniValue(0, classWordKey(cls, 1, languageCode))),
                      QString::fromUtf8(db.getIniValue(0, classWordKey(cls, 2, languageCode)))};
    // One filled word is enough for a result, so callers must expect the other to be empty.
    if (words.singular.isEmpty() && words.plural.isEmpty()) return std::nullopt;
    return words;
}

TLngStrRec classWord(int cls, bool plural) {
    if (const auto words = readClassWords(cls, interfaceLanguageCode())) {
        // The fallback works per form: with only a singular in the database, the plural still
        // comes from builtinClassWord.
        const QString& text = plural ? words->plural : words->singular;
        if (!text.isEmpty()) return {text, kLangComposed};
    }
    return builtinClassWord(cls, plural);
}

void fillClassWordList(TStringList& strings, const QString& first, const QString& second,
                       const QByteArray& classes, bool plural) {
    strings.beginUpdate();
    strings.clear();
    if (!first.isEmpty())
        strings.addObject(TCodePageString(first), itemIDToObject(std::numeric_limits<int32_t>::max()));
    if (!second.isEmpty()) strings.addObject(TCodePageString(second), nullptr);
    for (const char c : classes) {
        // A plain char may be signed, and a class number above 127 would turn negative without the
        // cast. As a byte ends at 255, no class can have the object 2147483647 of the first entry.
        const int cls = static_cast<uint8_t>(c);
        strings.addObject(TCodePageString(classWord(cls, plural).Text), itemIDToObject(cls));
    }
    strings.endUpdate();
}

} // namespace clavora
