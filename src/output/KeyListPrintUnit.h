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

// The output after the dialog: the order's chosen option decides the records and the title.
// rOk when output was made.
TStandardResult runKeyListOutput(const TKeyListPrint& list, TPrintOrder& order);

// Dialog and output; true when output was made.
bool printKeyListOf(const TKeyListPrint& list, TContentForm* form);
bool printHolderListOf(const TKeyListPrint& list, TContentForm* form);

} // namespace clavora
