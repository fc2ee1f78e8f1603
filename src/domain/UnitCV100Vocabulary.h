#pragma once
// The words with which the program speaks about its records: the shared words made when the
// interface texts are applied (initSharedTexts), the entity words in the interface language,
// key types, event words, copy states, holder-type names and the word of every record class,
// which a database may override per language.
//
// Entity words follow one rule: the German text in German, the English text in English,
// otherwise the English text translated into the interface language.
#include "database/HolderUnit.h"
#include "foundation/LngUnit.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace clavora {

class TStringList;

// ---------------------------------------------------------------------------------------------
// Shared words

struct TSharedWords {
    // "alle anzeigen", and the same upper-cased (search fields compare against it).
    QString allEntries;
    QString allEntriesUpper;
    // " von ".
    QString von;
    // The configured term translated from German, else "Mitarbeiter" / "Abteilung".
    TLngStrRec personWord;
    TLngStrRec deptWord;
    // 0 "-", 1..12 the pieces of text 47 (the key movements 1..7; missing pieces empty).
    std::array<QString, 13> eventWords;
    // 0 '', 1..9 the abbreviations of text 46 (ES, GS, HGS, HS, GHS, OGS, GFS, I, M).
    std::array<QString, 10> keyTypeAbbrs;
};

// The words as last made (made once on first use when initSharedTexts has not run yet).
const TSharedWords& sharedWords();
// Makes all shared words in the interface language, the holder-type names of the holder unit
// (a person holder named by wordHolder) and the names "Anlage1".."Anlage3" of empty key-system
// slots 1..3. The configured terms are shellGlobals().personsTerm and deptTerm.
void initSharedTexts();
// The person and department words become empty (the domain's start).
void clearPersonAndDeptWords();

// ---------------------------------------------------------------------------------------------
// Entity words

TLngStrRec wordBuilding();
TLngStrRec wordBuildings();
TLngStrRec wordCylinder();
TLngStrRec wordCylinders();
TLngStrRec wordLockCylinder();
TLngStrRec wordLockCylinders();
TLngStrRec wordKey();
TLngStrRec wordKeys();
TLngStrRec wordCabinet();
TLngStrRec wordCabinets();
TLngStrRec wordKeyCabinet();
TLngStrRec wordHolder();
TLngStrRec wordUser();
TLngStrRec wordUsers();
TLngStrRec wordIssuedOn();
TLngStrRec wordDoor();
TLngStrRec wordDoors();
TLngStrRec wordGroup();
TLngStrRec wordGroups();
// The person word when a persons term is configured, else "Besitzer" / "Holders".
TLngStrRec wordHolders();
// "Schließanlage" ("System" when its translation is longer than 17 characters) + ":".
TLngStrRec keySystemLabel();

// ---------------------------------------------------------------------------------------------
// Key types, movements, copies

// The abbreviation of the key's "kt" when it reads as 1..9, else ''.
QString keyTypeAbbrOfKey(int64_t keyID);
// The key type 1..9 of a typed text (abbreviation of 2 to 5 characters or German long name of
// its first word), else 0.
int keyTypeFromText(const QString& text);
// The word of copy state 1..6 (geliefert, ausgegeben, zurückgegeben, vernichtet, verloren,
// wiedergefunden), else ''.
QString copyStateWord(int state);
// The copy state a holder type stands for: person and bunch 2, damaged 4, lost 5, else 0.
int copyStateOfOwnerType(int ownerType);

// ---------------------------------------------------------------------------------------------
// Record-class words

// The program's own word for a record class.
TLngStrRec builtinClassWord(int cls, bool plural);
// The database's words of a class in a language ("Class<n>Name1<code>" / "...Name2<code>" in
// the settings record's ini field, code in lower case).
struct TClassWords {
    QString singular;
    QString plural;
};
// The interface language's two-letter code in lower case, US English as English ('' when it
// has none): the code under which the words of the language are kept.
QString interfaceLanguageCode();
// Under the access lock, after a reload, in one update bracket (whose end saves). False
// without an open main database, for an empty language code, when the lock is refused or a
// write or the save fails.
bool writeClassWords(int cls, const QString& languageCode, const QString& singular, const QString& plural);
// None without an open main database or language code, or when both words are empty.
std::optional<TClassWords> readClassWords(int cls, const QString& languageCode);
// The database's word for the interface language (never translated again: language 176), else
// builtinClassWord.
TLngStrRec classWord(int cls, bool plural);
// Clears the list in one update; adds first (object 2147483647) and second (object 0) when
// not empty, then the classWord of every class number in classes with the number as object.
void fillClassWordList(TStringList& strings, const QString& first, const QString& second,
                       const QByteArray& classes, bool plural);

} // namespace clavora
