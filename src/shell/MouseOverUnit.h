#pragma once
// The hover hint: a small pale-yellow panel next to the mouse over registered controls, and
// enter and leave handlers per control (for labels that act as links).
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QFrame;
class QWidget;

namespace clavora {

using TControlHandler = std::function<void(QWidget*)>;

// Where the hint panel goes: 20 pixels below the mouse, moved left to end at the form's right
// edge when it would pass it, never left of 0.
QPoint hintPanelPos(const QPoint& mouseInForm, int panelWidth, int formWidth);

class TMouseEventsControls final : public QObject {
public:
    struct Entry {
        QPointer<QWidget> control;
        TControlHandler enter;
        TControlHandler leave;
        QString hint;
    };
    Entry& registerControl(QWidget* control);
    void registerControlTree(QObject* component);
    void setEnterLeaveEvents(QWidget* control, TControlHandler enter, TControlHandler leave);
    void setHintText(QWidget* control, const QString& text);
    void setHintText2(QWidget* control1, QWidget* control2, const QString& text);
    void clearHintText2(QWidget* control1, QWidget* control2);
    QWidget* current() const { return m_current.data(); }
    int entryCount() const { return static_cast<int>(m_entries.size()); }
    void clear();

    // The shared mouse-move handling of registered controls.
    void controlMouseMove(QWidget* sender, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Entry* find(const QWidget* control);
    std::vector<Entry> m_entries;
    QPointer<QWidget> m_current;
};

TMouseEventsControls& gMouseEventsControls();

void showMouseOverHint(QWidget* control, int x, int y, const QString& text);
void hideMouseOverHint();
// The hint panel (null before its first showing) and the hinted control.
QFrame* mouseOverHintPanel();
QWidget* hintedControl();

// Link-label look on enter (blue, underlined) and leave (navy, plain).
void labelEnterHighlight(QWidget* label);
void labelLeaveNormal(QWidget* label);

} // namespace clavora
