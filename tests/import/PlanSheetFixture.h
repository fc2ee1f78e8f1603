#pragma once
// A six-door locking plan written by the tests from the shipped vocabulary's own header words:
// the key rows beside the title column J; group keys K (GS), L (GS), M (GHS) and the
// co-locking column N (I, M, Z).
#include "import/PlanRecognitionUnit.h"
#include "output/ExcelUnit.h"

namespace clavora::test {

inline TSheetTexts sixDoorPlanSheet(const TPlanVocabulary& words) {
    const auto w = [&words](int phrase) { return words.words(phrase).section(u'\n', 0, 0); };
    TSheetTexts sheet;
    sheet.rows = {
        {"", "", "", "", "", "", "", "", "", w(ppGroupKey), "GS 1", "GS 2", "Haupt", "ML"},
        {"", "", "", "", "", "", "", "", "", w(ppKeyType), "GS", "GS", "GHS", "GS"},
        {"", "", "", "", "", "", "", "", "", w(ppGroupKeyCount), "2", "1", "1", "1"},
        {w(ppPosition), w(ppDoor), w(ppRoom), w(ppClosing), w(ppLengthA), w(ppLengthB), w(ppSingleKey),
         w(ppKeyCount), w(ppCylinderCount)},
        {"1", "Eingang", "Foyer", "1", "30", "35", "ES 1", "2", "1", "", "X", "X", "", "I"},
        {"2", "B\u00FCro 1", "B\u00FCro", "2", "30", "30", "ES 2", "1", "1", "", "X", "", "", "M"},
        {"3", "B\u00FCro 2", "B\u00FCro", "3", "", "", "ES 2", "3", "1", "", "", "x", "X", "Z"},
        {"4", "Lager", "Lager", "4", "40", "", "ES 4", "1", "2", "", "ja", "X", "", ""},
        {"5", "Technik", "Keller", "5", "30", "35", "ES 5", "0", "1", "", "", "", "", "I"},
        {"6", "Archiv", "Keller", "6", "30", "35", "", "", "1", "", "X", "", "X", ""},
    };
    return sheet;
}

} // namespace clavora::test
