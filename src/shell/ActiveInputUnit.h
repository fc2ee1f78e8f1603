#pragma once
// What happens to a card still in edit when the program is to end (File › Exit, the close box).
namespace clavora {

class TShellServices;

// Every page in edit is shown in turn and the user asked whether to save its changes: Yes
// saves, No discards, Cancel keeps the program running. True when no page is left in edit;
// false when the user cancelled or a save did not end its edit (the save told why).
bool settleInputBeforeEnd(TShellServices& services);

} // namespace clavora
