#pragma once
// The looks in which the window tests see the program as users with a small or scaled screen
// do: 800 × 600 two zoom steps larger, and a window of 1200 × 600 device pixels at a screen
// scale of 200 %, each in German and English.
//
// The zoom is counted from the normal font of a usual screen. The program picks its normal font
// from the screen's width at start, and the offscreen test screen is so narrow that it would pick
// a tiny one; "two steps larger" means two steps above the usual 10 pt.
//
// The screen scale of 200 % is taken in logical pixels, as the program lays itself out there: a
// window of 1200 × 600 device pixels on a screen of 1280 × 800 is 600 × 300 by 640 × 400, its
// fonts at their normal size in those units (the scale changes no font metric in logical pixels).
#include "foundation/LngUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <cstdint>
#include <ostream>

namespace clavora::test {

inline constexpr int kUsualNormalFontSize = 10;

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

// Lets the posted layout and resize events of a window change run. Each pass of the queue
// carries a change of least size one layout further out (a list, its sheet, the page control,
// the card, the page area): enough passes for the deepest.
inline void settleLook() {
    for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
}

// The window's font the usual normal one, then steps larger through the View menu's command.
inline void zoomStepsAboveUsualFont(TClavoForm& form, int steps) {
    gZoomer().DefaultFontSize = kUsualNormalFontSize;
    form.runMenuCommand(QStringLiteral("FontNormalMenu"));
    for (int i = 0; i < steps; ++i) form.runMenuCommand(QStringLiteral("FontBiggerMenu"));
}

// Puts the main window into the look: its size, its language and its font. False when the
// language could not be loaded.
[[nodiscard]] inline bool applyWindowLook(TClavoForm& form, const TLook& look) {
    form.showNormal();
    form.resize(look.window);
    if (!form.retextAll(look.lang)) return false;
    zoomStepsAboveUsualFont(form, look.steps);
    settleLook();
    return true;
}

} // namespace clavora::test
