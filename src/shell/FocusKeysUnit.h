#pragma once
// Tab and the focus as a keyboard user needs them, in every window of the program: Tab and
// Shift+Tab leave a multi-line field and a grid for the next control (Ctrl+Tab types a TAB
// into a field that takes text), a closed choice box finds its entry by the whole typed text,
// blanks included, and the control with the focus (a menu title holding the keyboard too) wears
// a dashed frame of its own colour, plainly apart from the default button's frame.
#include <QColor>

class QStyle;

namespace clavora {

// Installs both once on the running application (its style becomes the focus-frame style);
// later calls do nothing. Without an application it does nothing.
void installKeyboardFocus();

// A new focus-frame style on the application's base style, for widgets that set a style of
// their own; the caller owns it. compactTabs: a tab row keeps a third of the usual space beside
// each tab's picture and caption.
QStyle* newFocusFrameStyle(bool compactTabs = false);

// The colour of the focus frame.
QColor focusFrameColor();

} // namespace clavora
