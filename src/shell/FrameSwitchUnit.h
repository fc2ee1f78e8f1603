#pragma once
// Places the main window's current page in the page area: one page shown at a time.
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace clavora {

class TFrameSwitcher {
public:
    // Hides the current page when another comes, then places the page in the area.
    void switchTo(QWidget* frame);
    void setArea(int left, int top, int width, int height);
    void setVisible(bool visible);
    void setParentControl(QWidget* parent) { m_parent = parent; }
    QWidget* current() const { return m_current.data(); }
    QRect area() const { return m_area; }
    bool visible() const { return m_visible; }

private:
    void apply();
    QPointer<QWidget> m_parent;
    QRect m_area;
    QPointer<QWidget> m_current;
    bool m_visible = true;
};

// The program's one switcher.
TFrameSwitcher& gFrameSwitcher();

} // namespace clavora
