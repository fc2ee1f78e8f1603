/*
 * Turns mouse moves over registered widgets into enter and leave calls and shows a hint panel
 * beside the mouse. A move passes from eventFilter to controlMouseMove, which compares the sender
 * with m_current: a new sender first ends the old control's hint and runs its leave handler, then
 * runs its own enter handler and shows its own hint. One panel serves all forms and is kept, with
 * the hinted control, in pointers at file level.
 */
#include "shell/MouseOverUnit.h"

#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

namespace clavora {

namespace {
// The panel is a child of the form it was last shown on and is deleted with it. The QPointer then
// turns null and the next hint builds a new panel.
QPointer<QFrame> g_hintPanel;
QPointer<QLabel> g_hintText;
QPointer<QWidget> g_hinted;
TMouseEventsControls* g_controls = nullptr;
} // namespace

// With the mouse at x = 380, a panel 100 wide and a form 400 wide, 480 passes the edge and x
// becomes 300. A panel 500 wide would give -100, which is raised to 0.
QPoint hintPanelPos(const QPoint& mouseInForm, int panelWidth, int formWidth) {
    int x = mouseInForm.x();
    const int y = mouseInForm.y() + 20;
    if (x + panelWidth > formWidth) x = formWidth - panelWidth;
    return QPoint(std::max(0, x), y);
}

// An entry whose widget was deleted stays in the list with a null pointer, so it matches no living
// widget.
TMouseEventsControls::Entry* TMouseEventsControls::find(const QWidget* control) {
    for (Entry& e : m_entries)
        if (e.control == control) return &e;
    return nullptr;
}

// Registering a control again returns its entry with handlers and hint intact. The reference
// points into a vector, so it must not be kept across the registration of another control.
TMouseEventsControls::Entry& TMouseEventsControls::registerControl(QWidget* control) {
    if (Entry* e = find(control)) return *e;
    // The control's own mouse handling stays; the filter only watches.
    control->setMouseTracking(true);
    // With tracking on, Qt sends moves even while no button is pressed; the filter brings them to
    // controlMouseMove.
    control->installEventFilter(this);
    m_entries.push_back(Entry{control, {}, {}, {}});
    return m_entries.back();
}

// Registers the object itself if it is a widget, then goes down through its child widgets.
// component must not be null.
void TMouseEventsControls::registerControlTree(QObject* component) {
    if (auto* w = qobject_cast<QWidget*>(component)) registerControl(w);
    for (QObject* c : component->children())
        if (qobject_cast<QWidget*>(c)) registerControlTree(c);
}

void TMouseEventsControls::setEnterLeaveEvents(QWidget* control, TControlHandler enter, TControlHandler leave) {
    if (!control) return;
    Entry& e = registerControl(control);
    // Both handlers are replaced together, so an empty function removes the earlier one. The
    // entry's hint stays.
    e.enter = std::move(enter);
    e.leave = std::move(leave);
}

void TMouseEventsControls::setHintText(QWidget* control, const QString& text) {
    if (!control) return;
    Entry& e = registerControl(control);
    hideMouseOverHint();
    e.hint = text;
    // Forgetting the control makes the next move over it count as entering, which shows the new
    // text. Otherwise the hint would stay away until the mouse had been on another control. The
    // enter handler runs again too.
    if (m_current == control) m_current = nullptr;
}

void TMouseEventsControls::setHintText2(QWidget* control1, QWidget* control2, const QString& text) {
    setHintText(control1, text);
    setHintText(control2, text);
}

void TMouseEventsControls::clearHintText2(QWidget* control1, QWidget* control2) { setHintText2(control1, control2, QString()); }

void TMouseEventsControls::clear() {
    // Widgets that are already gone have null pointers and are skipped. Leave handlers are not
    // called.
    for (Entry& e : m_entries)
        if (e.control) e.control->removeEventFilter(this);
    m_entries.clear();
    m_current = nullptr;
}

void TMouseEventsControls::controlMouseMove(QWidget* sender, const QPoint& pos) {
    // While the mouse stays on the hinted control the panel follows it; pos is relative to the
    // control and is converted to form coordinates.
    if (sender == g_hinted && g_hintPanel) {
        const QWidget* form = sender->window();
        g_hintPanel->move(hintPanelPos(sender->mapTo(form, pos), g_hintPanel->width(), form->width()));
    }
    if (sender == m_current) return;
    if (m_current) {
        if (Entry* old = find(m_current)) {
            hideMouseOverHint();
            if (old->leave) old->leave(m_current);
        }
    }
    // Set before the enter handler runs, so a move on the same control that arrives during the
    // handler returns above and does not enter twice.
    m_current = sender;
    Entry* e = find(sender);
    // A sender without an entry still became the current one, so the previous control has been
    // left properly.
    if (!e) return;
    if (e->enter) e->enter(sender);
    if (!e->hint.isEmpty()) showMouseOverHint(sender, pos.x(), pos.y(), e->hint);
}

bool TMouseEventsControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            controlMouseMove(w, static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    // False lets the event go on to the control itself.
    return false;
}

TMouseEventsControls& gMouseEventsControls() {
    if (!g_controls) g_controls = new TMouseEventsControls; // lives for the whole run
    return *g_controls;
}

void showMouseOverHint(QWidget* control, int x, int y, const QString& text) {
    if (!control) return;
    QWidget* form = control->window();
    if (!form) return;
    g_hinted = control;
    if (!g_hintPanel) {
        g_hintPanel = new QFrame(form);
        g_hintPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        g_hintPanel->setLineWidth(2);
        g_hintPanel->setAutoFillBackground(true);
        QPalette p = g_hintPanel->palette();
        p.setColor(QPalette::Window, bgrColor(0xE0FFFF));
        p.setColor(QPalette::WindowText, Qt::black);
        g_hintPanel->setPalette(p);
        g_hintText = new QLabel(g_hintPanel);
        g_hintText->setTextFormat(Qt::PlainText);
        g_hintText->move(3, 1);
    }
    // One panel serves every form, so it moves to the form of the control. setParent hides a
    // widget, which is one reason for the show() at the end.
    if (g_hintPanel->parentWidget() != form) g_hintPanel->setParent(form);
    QFont f(QStringLiteral("Arial"));
    // One point smaller than the zoomed font but at least 1, as Qt refuses sizes of 0 and below.
    f.setPointSize(std::max(1, getZoomFontSize(gZoomer().ZoomInfo) - 1));
    g_hintPanel->setFont(f);
    const QFontMetrics fm(f);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& l : lines) width = std::max(width, fm.horizontalAdvance(l));
    const int height = fm.height() * static_cast<int>(lines.size());
    g_hintText->setText(text);
    g_hintText->resize(width + 4, height);
    // Three lines at a font height of 15, the longest 120 wide, give a label of 124 by 45 at (3,
    // 1) and a panel of 129 by 48.
    g_hintPanel->resize(g_hintText->x() + g_hintText->width() + 2, g_hintText->y() + g_hintText->height() + 2);
    g_hintPanel->move(hintPanelPos(control->mapTo(form, QPoint(x, y)), g_hintPanel->width(), form->width()));
    g_hintPanel->show();
    // The panel is an ordinary child of the form, so siblings could cover it if it were not
    // raised.
    g_hintPanel->raise();
}

void hideMouseOverHint() {
    if (g_hintPanel) g_hintPanel->hide();
    // Without a hinted control, controlMouseMove stops moving the hidden panel. The panel itself
    // is kept for the next hint.
    g_hinted = nullptr;
}

QFrame* mouseOverHintPanel() { return g_hintPanel.data(); }
QWidget* hintedControl() { return g_hinted.data(); }

void labelEnterHighlight(QWidget* label) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
}

// Bold and italic are cleared as well, although labelEnterHighlight does not set them, so a label
// that was bold before comes back plain.
void labelLeaveNormal(QWidget* label) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bgrColor(0x800000));
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(false);
    f.setBold(false);
    f.setItalic(false);
    label->setFont(f);
}

namespace {
// The controls object survives the reset and only loses its entries, so references from
// gMouseEventsControls() stay valid. Deleting the panel takes its label along.
const platform::GlobalResetRegistrar g_reset("shell.MouseOverUnit", [] {
    if (g_controls) g_controls->clear();
    delete g_hintPanel.data();
    g_hinted = nullptr;
});
} // namespace

} // namespace clavora
