/*
 * Rewrites QImage pixels for dialog backgrounds and wraps a gradient in a label that tracks its
 * parent. The image functions first bring the caller's image to 24-bit RGB, so that a pixel takes
 * three bytes, and then walk it row by row; they share no state. createGradientImage draws a strip
 * 16 pixels wide, leaves the stretching to a label and installs an event filter that follows later
 * resizes.
 */
#include "shell/BitmapFiltersUnit.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace clavora {

namespace {
void toRgb888(QImage& image) {
    if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
}

// Keeps the label the size of its parent.
class TFillParent final : public QObject {
public:
    TFillParent(QLabel* label, QWidget* parent) : QObject(label), m_label(label) {
        parent->installEventFilter(this);
    }
    // Returns false for each event, so the parent still handles its own resize after the label has
    // followed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            if (auto* w = qobject_cast<QWidget*>(watched)) m_label->setGeometry(w->rect());
        }
        return false;
    }

private:
    QLabel* m_label;
};
} // namespace

std::array<uint8_t, 3> colorToBgr(const QColor& color) {
    const QColor c = color.toRgb();
    return {uint8_t(c.blue()), uint8_t(c.green()), uint8_t(c.red())};
}

void fillVerticalGradient(QImage& image, const QColor& top, const QColor& bottom) {
    // A null image has height 0, and the step below divides by the number of rows.
    if (image.height() <= 0) return;
    toRgb888(image);
    const int rows = image.height();
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const int32_t tc[3] = {t.red(), t.green(), t.blue()};
    const int32_t bc[3] = {b.red(), b.green(), b.blue()};
    int32_t start[3];
    int32_t step[3];
    for (int c = 0; c < 3; ++c) {
        start[c] = tc[c] * 65536;
        step[c] = (bc[c] - tc[c]) * 65536 / rows; // truncating toward zero, as signed division does
    }
    for (int y = 0; y < rows; ++y) {
        uchar* line = image.scanLine(y);
        uint8_t v[3];
        // From 0 to 255 over four rows the step is 4177920 (63.75 in 16.16), giving 0, 63, 127 and
        // 191.
        for (int c = 0; c < 3; ++c) v[c] = uint8_t((start[c] + y * step[c]) >> 16);
        for (int x = 0; x < image.width(); ++x) {
            line[3 * x] = v[0];
            line[3 * x + 1] = v[1];
            line[3 * x + 2] = v[2];
        }
    }
}

void paleBitmap(QImage& image) {
    if (image.isNull()) return;
    toRgb888(image);
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            const int a = (p[0] + p[1] + p[2]) / 3;
            // Halves the distance to mid grey: a white pixel has t = 191 and ends at 223, a black
            // one has t = 64 and ends at 32.
            const int t = (a - 127) / 2 + 127;
            for (int c = 0; c < 3; ++c) p[c] = uchar((p[c] + t) / 2);
        }
    }
}

void halveBitmap(QImage& image) {
    if (image.isNull()) return;
    toRgb888(image);
    const int w = image.width();
    const int h = image.height();
    const int nw = w / 2;
    const int nh = h / 2;
    // Too small an image keeps its size, but has already been converted to RGB888.
    if (nw < 2 || nh < 2) return;
    QImage out(nw, nh, QImage::Format_RGB888);
    for (int y = 0; y < nh; ++y) {
        const uchar* r0 = image.constScanLine(2 * y);
        const uchar* r1 = image.constScanLine(2 * y + 1);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < nw; ++x) {
            const int x0 = 2 * x;
            // An odd width leaves the last source column out of the last output column: that
            // column takes its left source column twice.
            const int x1 = (w % 2 == 1 && x == nw - 1) ? x0 : x0 + 1;
            for (int c = 0; c < 3; ++c) {
                // A sum of 6 gives 1 and a sum of 7 gives 2, so an exact half rounds down.
                const int sum = r0[3 * x0 + c] + r0[3 * x1 + c] + r1[3 * x0 + c] + r1[3 * x1 + c];
                o[3 * x + c] = uchar((sum + 1) / 4);
            }
        }
    }
    image = out;
}

QLabel* createGradientImage(QWidget* parent, int height, const QColor& top, const QColor& bottom) {
    if (!parent) return nullptr;
    QImage image(16, std::max(height, 1), QImage::Format_RGB888);
    fillVerticalGradient(image, top, bottom);
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("GradientImage"));
    label->setPixmap(QPixmap::fromImage(image));
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter sees only later resizes, so the first size is set here.
    label->setGeometry(parent->rect());
    label->lower();
    label->show();
    // Owned by the label and destroyed with it, which also ends the filtering on the parent.
    new TFillParent(label, parent);
    return label;
}

} // namespace clavora
