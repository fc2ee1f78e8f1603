#pragma once
// Enter and the keypad's Enter press the push button that has the focus, in every window of
// the program: a question whose No or Cancel was reached with Tab answers No or Cancel, never
// its default button. Where no button has the focus, the window's own handling of Enter (its
// default button) stays as it is.
namespace clavora {

// Installs the handling once on the running application; later calls do nothing. Without an
// application it does nothing.
void installEnterPressesFocusedButton();

} // namespace clavora
