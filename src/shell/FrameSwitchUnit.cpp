/*
 * Keeps one current page and remembers area and visibility, so both can be set before a page
 * exists. Changes of these three end in apply; a new parent waits for the next apply.
 */
#include "shell/FrameSwitchUnit.h"

#include "platform/GlobalResets.h"

namespace clavora {

void TFrameSwitcher::switchTo(QWidget* frame) {
    if (frame != m_current) {
        if (m_current) m_current->hide();
        m_current = frame;
    }
    apply();
}

void TFrameSwitcher::setArea(int left, int top, int width, int height) {
    m_area = QRect(left, top, width, height);
    apply();
}

void TFrameSwitcher::setVisible(bool visible) {
    m_visible = visible;
    apply();
}

void TFrameSwitcher::apply() {
    if (!m_current) return;
    // setParent hides the widget, so setVisible has to come after it.
    if (m_parent && m_current->parentWidget() != m_parent) m_current->setParent(m_parent);
    m_current->setGeometry(m_area);
    m_current->setVisible(m_visible);
}

namespace {
TFrameSwitcher g_switcher;
const platform::GlobalResetRegistrar g_reset("shell.FrameSwitchUnit", [] { g_switcher = TFrameSwitcher(); });
} // namespace

TFrameSwitcher& gFrameSwitcher() { return g_switcher; }

} // namespace clavora
