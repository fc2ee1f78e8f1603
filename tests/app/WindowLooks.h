#pragma once
// The looks in which the window tests see the program as users with a small or scaled screen
// do: 800 × 600 two zoom steps larger, and a window of 1200 × 600 device pixels at a screen
// scale of 200 %, each in German and English.
//
// The screen scale of 200 % is taken in logical pixels, as the program lays itself out there: a
// window of 1200 × 600 device pixels on a screen of 1280 × 800 is 600 × 300 by 640 × 400, its
// fonts at their normal size in those units (the scale changes no font metric in logical pixels).
#include "foundation/LngUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCoreApplication>
#include <QSize>

#include <cstdint>
#include <ostream>

namespace clavora::test {

struct TLook {
    const char* name;
    QSize window; // the main window, logical pixels
    QSize screen; // the screen's room, logical pixels
    uint8_t lang;
    int steps; // zoom steps above the normal font
};

inline const TLook kLooks[] = {
    {"800x600, German, two steps larger", {800, 600}, {800, 600}, kLangGerman, 2},
    {"800x600, English, two steps larger", {800, 600}, {800, 600}, kLangEnglish, 2},
    {"1200x600 at scale 2, German", {600, 300}, {640, 400}, kLangGerman, 0},
    {"1200x600 at scale 2, English", {600, 300}, {640, 400}, kLangEnglish, 0},
};

// A look's name in a parameterised test's messages.
inline void PrintTo(const TLook& look, std::ostream* out) {
    *out << look.name;
}

// Lets the posted layout and resize events of a window change run.
inline void settleLook() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Puts the main window into the look: its size, its language and its font. The normal font is
// the one users have (the program would take a smaller one for the test's small screen).
// False when the language could not be loaded.
[[nodiscard]] inline bool applyWindowLook(TClavoForm& form, const TLook& look) {
    form.showNormal();
    form.resize(look.window);
    if (!form.retextAll(look.lang)) return false;
    gZoomer().DefaultFontSize = 10;
    form.runMenuCommand(QStringLiteral("FontNormalMenu"));
    for (int i = 0; i < look.steps; ++i) form.runMenuCommand(QStringLiteral("FontBiggerMenu"));
    settleLook();
    return true;
}

} // namespace clavora::test
