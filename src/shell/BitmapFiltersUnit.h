#pragma once
// Small drawing helpers the dialogs share: a vertical colour gradient behind a panel, a
// washed-out copy of a picture (the backdrop behind modal dialogs) and a picture halved in
// size. All work on 24-bit images (QImage::Format_RGB888); other formats are converted first.
#include <QColor>
#include <QImage>
#include <array>
#include <cstdint>

class QLabel;
class QWidget;

namespace clavora {

// The footer and panel gradient of the dialogs.
inline const QColor kGradientTop = QColor(0xFC, 0xF9, 0xE8);    // toolkit colour $E8F9FC
inline const QColor kGradientBottom = QColor(0xE2, 0xDA, 0xBA); // toolkit colour $BADAE2

// Blue, green, red.
std::array<uint8_t, 3> colorToBgr(const QColor& color);
// Row y gets top + y * step per channel, in 16-bit fixed point with the step truncated, so the
// first row is exactly the top colour and the last stops one step short of the bottom.
void fillVerticalGradient(QImage& image, const QColor& top, const QColor& bottom);
// Each channel becomes (channel + t) / 2 with t = (average - 127) / 2 + 127.
void paleBitmap(QImage& image);
// Half the width and height (nothing when either would fall below 2); each channel the
// rounded average of a 2 x 2 block ((sum + 1) / 4), an odd last column taking its left
// source column twice.
void halveBitmap(QImage& image);

// A label holding a 16-pixel-wide gradient of the height, stretched over the whole parent
// behind its other children, and following the parent's size.
QLabel* createGradientImage(QWidget* parent, int height, const QColor& top = kGradientTop,
                            const QColor& bottom = kGradientBottom);

} // namespace clavora
