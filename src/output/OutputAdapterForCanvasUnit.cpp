/*
 * Gives the layout engine what does not depend on an output format: margins in pixels, text
 * measurement with the font in Format, and the step counter that can stop the work. The drawing
 * calls do nothing here; a derived adapter overrides them. Format only borrows the font store that
 * the adapter owns. Resolution must be set before margins or text are measured, since it scales
 * both.
 */
#include "output/OutputAdapterForCanvasUnit.h"

#include <cmath>

namespace clavora {

TOutputAdapter::TOutputAdapter() : m_fontStore(std::make_unique<TFontStore>()) { Format.FontStore = m_fontStore.get(); }

TOutputAdapter::~TOutputAdapter() = default;

bool TOutputAdapter::selectPage(int32_t, bool) {
    return false;
}
void TOutputAdapter::selectFont(TFontProps*, bool) {}
void TOutputAdapter::setTextColor(const TCssColor&) {}
void TOutputAdapter::setFillColor(const TCssColor&) {}
void TOutputAdapter::setLineColor(const TCssColor&) {}
void TOutputAdapter::drawText(float, float, const QString&) {}
void TOutputAdapter::drawImage(TImageFile*, float, float, float, float) {}
void TOutputAdapter::drawLine(float, float, float, float) {}
void TOutputAdapter::drawRect(float, float, float, float) {}
void TOutputAdapter::paginate(TPageBreakSource&) {}

void TOutputAdapter::setMargins(int32_t top, int32_t right, int32_t bottom, int32_t left) {
    MarginTop = mmToPixels(top);
    MarginRight = mmToPixels(right);
    MarginBottom = mmToPixels(bottom);
    MarginLeft = mmToPixels(left);
    ClientWidth = PageWidth - MarginLeft - MarginRight;
}

bool TOutputAdapter::tick() {
    if (m_stopped) return false;
    // The mask is zero at steps 64, 128 and so on, so Tick is asked there.
    if ((++m_steps & 63) != 0 || !Tick) return true;
    if (!Tick()) m_stopped = true;
    return !m_stopped;
}

int32_t TOutputAdapter::mmToPixels(int32_t mm) const {
    // At 72 pixels per inch, 25 mm give 70.87, rounded to 71.
    return static_cast<int32_t>(std::lround(Resolution * static_cast<double>(mm) / 25.4));
}

float TOutputAdapter::textWidth(const QString& text) const {
    return Format.Font ? Format.Font->textWidth(text, Resolution) : -1.0f;
}

float TOutputAdapter::textHeight(const QString& text) const {
    return Format.Font ? Format.Font->textHeight(text, Resolution, true) : -1.0f;
}

float TOutputAdapter::lineHeight() const {
    return Format.Font ? Format.Font->lineHeight(Resolution) : -1.0f;
}

} // namespace clavora
