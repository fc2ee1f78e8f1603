#pragma once
// The keys card's printed lists: the key list (the shown key, the keys listed on the card, or
// the keys on the shown bunch) in the key print columns, and the holders list as the holders
// grid shows it, each through the print dialog into a PDF from the list template or a
// spreadsheet file.
#include "foundation/ErrorUnit.h"
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TContentForm;
class TPrintOrder;

// The dialog's choices.
constexpr uint8_t kKeyListShown = 10;
constexpr uint8_t kKeyListListed = 11;
constexpr uint8_t kKeyListHolders = 12;
constexpr uint8_t kKeyListBunch = 14;
// The cabinets card's key list: its record kind and its one choice.
constexpr uint8_t kCabinetListKind = 70;
constexpr uint8_t kCabinetListKeys = 0;

// The output after the dialog: the order's chosen option decides the records, the title (the
// word for keys, singular for the shown key, and the date; kept by the table) and the heading
// the document shows (the word for keys, for a bunch's keys "am Bund enthaltene Schlüssel" and
// the bunch's name). rOk when output was made; rErr_Handled when it was not and the user has been
// told why (or cancelled).
TStandardResult runKeyListOutput(const TKeyListPrint& list, TPrintOrder& order);

// Dialog and output; true when output was made.
bool printKeyListOf(const TKeyListPrint& list, TContentForm* form);
bool printHolderListOf(const TKeyListPrint& list, TContentForm* form);

// The keys of a cabinet as the cabinets card shows them, titled with the cabinet's name; rOk
// when output was made (a failure of the output has been reported).
TStandardResult runCabinetListOutput(const TCabinetListPrint& list, TPrintOrder& order);
bool printCabinetListOf(const TCabinetListPrint& list, TContentForm* form);

} // namespace clavora
