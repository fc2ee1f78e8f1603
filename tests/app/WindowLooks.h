#pragma once
// A look of the main window as users meet it: the zoom counted from the normal font of a usual
// screen. The program picks its normal font from the screen's width at start, and the offscreen
// test screen is so narrow that it would pick a tiny one; "two steps larger" means two steps
// above the usual 10 pt.
#include "shell/MainFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QString>

namespace clavora::test {

inline constexpr int kUsualNormalFontSize = 10;

// The window's font the usual normal one, then steps larger through the View menu's command.
inline void zoomStepsAboveUsualFont(TClavoForm& form, int steps) {
    gZoomer().DefaultFontSize = kUsualNormalFontSize;
    form.runMenuCommand(QStringLiteral("FontNormalMenu"));
    for (int i = 0; i < steps; ++i) form.runMenuCommand(QStringLiteral("FontBiggerMenu"));
}

} // namespace clavora::test
