// The text tables of the keys card.
#include "handover/KeysCardTextsUnit.h"

#include "foundation/LngUnit.h"

namespace clavora {

namespace FrameKeysUnit {
namespace {
// The lookups below read their texts through this function. The numbers are the keys that callers
// pass, so they may have gaps (6 is followed by 16), and an entry has to keep its number when
// others are added or dropped.
TMLStringList* texts() {
    // The pointer starts null and keeps its value between calls; UnitTextTable gets it on each
    // call together with the table's name and the German source texts.
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameKeys",
        {
            {1, u"Dieser Schl\u00FCssel wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr "
                u"bearbeitet werden."},
            {2, u"Es gibt bereits einen Schl\u00FCssel mit diesem Namen."},
            {3, u"Es kann kein neuer Schl\u00FCssel angelegt werden."},
            {4, u"Dieser Schl\u00FCssel war bereits gel\u00F6scht."},
            {5, u"Der Schl\u00FCssel kann nicht gel\u00F6scht werden#13#solange er einem Besitzer zugeordnet "
                u"ist."},
            {6, u"Schl\u00FCssel \"%1\" wirklich l\u00F6schen?"},
            {16,
             u"Ein Generalhauptschl\u00FCssel (GHS) schlie\u00DFt alle Zylinder einer Schlie\u00DFanlage.#13#"
             u"Deshalb werden automatisch alle zugeh\u00F6rigen T\u00FCren als schlie\u00DFbar "
             u"gekennzeichnet."},
            {17, u"Dem Bund sind noch Schl\u00FCssel zugeordnet."},
            {18, u"Die verf\u00FCgbare Anzahl weicht von der Eingabe bei den Schr\u00E4nken ab (Summe %1)."},
            {19, u"Geben Sie bei der Neuanlage nur#13#die Gesamtzahl der Exemplare ein (rechts)."},
            {20, u"Die verf\u00FCgbare Anzahl \u00E4ndert sich#13#automatisch z.B. bei der "
                 u"Schl\u00FCsselausgabe."},
            {21, u"Die Gesamtzahl weicht von der Summe der f\u00FCr die Schr\u00E4nke vorgesehenen H\u00F6chstzahlen ab (%1)."},
            {24, u"Bitte beenden Sie zuerst die Eingabe auf der Schr\u00E4nke-Karteikarte."},
            {25, u"am Bund enthaltene Schl\u00FCssel"},
            {26, u"Die Einschnitte konnten nicht gespeichert werden."},
        });
}
} // namespace
// Returns the text with its marker still in it, so the entries containing %1 (6, 18 and 21) belong
// to GetTextFmt.
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
// Fills the one marker %1: number 18 with "7" ends in "(Summe 7)".
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace FrameKeysUnit

namespace KeyHoldersUnit {
namespace {
// Has the same name as the function in the block above without a clash, because each unnamed
// namespace lies inside its own named one. The numbers are separate too: 6 is the delete question
// there and the refused paste of links here.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "KeyHolders",
        {
            {1, u"%1 St\u00FCck"},
            {2, u"F\u00FCr diesen Eintrag gibt es bereits eine Quittung."},
            {3, u"Der markierte Eintrag ist nicht mehr vorhanden."},
            {4, u"F\u00FCr diesen Eintrag wurde keine Quittung gefunden."},
            {5, u"Dieser Schl\u00FCssel hat keine Schlie\u00DF-Verkn\u00FCpfungen, die kopiert werden "
                u"k\u00F6nnten."},
            {6, u"Die Schlie\u00DF-Verkn\u00FCpfungen wurden nicht eingef\u00FCgt."},
            {7, u"Schlie\u00DFung"},
            {8, u"Die Schl\u00FCsselausgabe steht in dieser Version noch nicht zur Verf\u00FCgung."},
            {9, u"Die Datenbank ist schreibgesch\u00FCtzt oder zeigt einen fr\u00FCheren Stand;#13#der "
                u"Eintrag kann "
                u"nicht gekennzeichnet werden."},
            {10, u"Alle Exemplare von \"%1\" zur\u00FCcknehmen?"},
            {11, u"Bemerkung"},
            {12, u"Kennung"},
            {13, u"Der Eintrag konnte nicht gekennzeichnet werden."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
// Meant for the entries with %1, which are 1 (the number of copies) and 10 (the name in the return
// question).
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace KeyHoldersUnit

namespace StampedKeysFrameUnit {
namespace {
// The third table, again with its own pointer and its own numbering; entries 5 and 8 carry two
// markers and need GetTextFmt2.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "StampedKeysFrame",
        {
            {1, u"Bitte geben Sie eine Kennung ein."},
            {2, u"F\u00FCr diese Kennung konnte kein Datensatz angelegt werden"},
            {3,
             u"Schrank oder Haken konnten nicht gespeichert werden,#13#weil ein Datensatz an einem anderen "
             u"Arbeitsplatz bearbeitet wird."},
            {4, u"Schl\u00FCssel-Exemplare mit Kennung"},
            {5, u"%1 Exemplare mit Kennung, Gesamtzahl: %2"},
            {6, u"Kennung"},
            {7, u"Kenn."},
            {8, u"Sollen die Kennungen %1 bis %2 angelegt werden?"},
            {9, u"Ein ausgegebenes Exemplar kann nicht gel\u00F6scht werden."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
// Number 5 with "3" and "10" gives "3 Exemplare mit Kennung, Gesamtzahl: 10". The markers are
// found by their text and not by their position, so a translation may put %2 before %1.
QString GetTextFmt2(int number, const QString& arg1, const QString& arg2) {
    return GetUnitText(texts(), number)
        .Text.replace(QStringLiteral("%1"), arg1)
        .replace(QStringLiteral("%2"), arg2);
}
} // namespace StampedKeysFrameUnit

} // namespace clavora
