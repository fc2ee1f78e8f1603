#pragma once
// Form windows on a small or scaled screen: what does not fit scrolls, the button row stays
// in sight, and the window keeps within the screen's room.
#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QAbstractItemView;
class QBoxLayout;
class QWidget;

namespace clavora {

// A scroll area whose following of the focus is the program's own (followFocusIn): Tab leaves
// it where that put it, where a plain area scrolls again, to the text cursor of a field or the
// middle of a control larger than the area.
class TFocusScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override;
};

// A scroll area that asks for its whole content (and the room of a vertical scroll bar), and
// gives way down to a small part of it.
class TContentScrollArea final : public TFocusScrollArea {
public:
    using TFocusScrollArea::TFocusScrollArea;
    ~TContentScrollArea() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // From now on a control of the body that takes the focus otherwise than by a click is
    // scrolled into sight.
    void followFocus();

private:
    // Ended before the body goes: a focused control deleted with it moves the focus.
    QMetaObject::Connection m_focusFollower;
};

// A scroll area of any kind scrolls a control of its widget that takes the focus otherwise
// than by a click into sight (the scroll areas between them first); TContentScrollArea's
// followFocus is this. The connection that does it, which ends with the area.
QMetaObject::Connection followFocusIn(QScrollArea& area);

// A scroll area for a body that may need more room than its window gives it: no frame and no
// focus of its own, the body as wide as the area (and as high, where there is room), the
// window's own colours showing through, and a control of the body that takes the focus from
// the keyboard scrolled into sight. The area is made in `parent` and named `name`; the body
// becomes its widget.
TContentScrollArea* newScrollingBody(QWidget* parent, QWidget* body, const QString& name);

// Moves every item of a form's layout but the last `keptAtEnd` (its button row) into a
// panel that scrolls where the window has less room than the panel needs. The scroll area
// gets the object name `name`; returns it.
TContentScrollArea* scrollFormBody(QBoxLayout* layout, const QString& name, int keptAtEnd = 1);
// Moves the items from..to-1 of a form's layout into such a panel, which takes their place
// with the given stretch.
TContentScrollArea* scrollFormItems(QBoxLayout* layout, const QString& name, int from, int to, int stretch);

// The height a list needs for its title row (where it shows one), three rows and a horizontal
// scroll bar that may come, at its font as it is now.
int threeRowsHeight(const QAbstractItemView* list);
// The list is never made lower than that, at every zoom step.
void keepThreeRowsInSight(QAbstractItemView* list);

// A window's size kept within the room it has (never below its least size).
QSize sizeWithinRoom(const QSize& wanted, const QSize& least, const QSize& room);
// The form made no larger than the free room of its screen.
void keepFormWithinScreen(QWidget* form);

// The room a window offers the windows opened over it, in screen coordinates: a main window's
// part under its menu bar (its central widget), any other window's own area; within the free
// room of its screen.
QRect workAreaOfWindow(const QWidget& window);
// The bounds (frame not counted) of a window that would like `wanted` and needs at least `least`,
// made no larger than the work area leaves with the frame and centred over it; a window whose
// least size is larger keeps its top-left corner in the area.
QRect rectInWorkArea(const QRect& workArea, const QSize& wanted, const QSize& least, const QMargins& frame);
// The window sized and placed that way over its parent window's work area (nothing without a
// visible parent window); it is marked as placed, so that it is not centred again when shown.
void placeInParentWorkArea(QWidget& window, const QSize& wanted);

} // namespace clavora
