#pragma once
// Rows of flat buttons with one common width, large enough for nearly every caption but not
// blown up by a single long one; sizing a control to its caption; moving controls down.
#include <QLayout>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QToolButton;
class QWidget;

namespace clavora {

// The largest value that is not an outlier above the upper quartile (Q3 + 1.5 × IQR, the
// limit rounded halves to even); 0 for no values.
int32_t robustMax(const QList<int32_t>& values);

// The widths of a row: margin (three blanks) + common width m for every caption narrower than
// m, else margin + its own width; m is robustMax of the caption widths, at least minWidth.
QList<int32_t> buttonRowWidths(const QList<int32_t>& captionWidths, int32_t margin, int32_t minWidth);

// The flat buttons among the container's direct children, sorted by their left edges.
QList<QToolButton*> collectSpeedButtonsByLeft(QWidget* container);
// One common width for the visible buttons, side by side from the left edge without gaps.
void arrangeButtonRow(const QList<QToolButton*>& buttons);
// The widths arrangeButtonRow gives the visible buttons, in their order, without placing them.
QList<int32_t> speedButtonWidths(const QList<QToolButton*>& buttons);

// Where a button stands in a row that wraps: its left edge and its line (0 the first).
struct TRowPlace {
    int32_t x = 0;
    int32_t line = 0;
    bool operator==(const TRowPlace&) const = default;
};
// Buttons of the given widths in their order, gap apart, in lines of at most rowWidth: a
// button that does not fit beside the ones before it begins the next line (a line holds at
// least one button, even one wider than rowWidth).
QList<TRowPlace> wrapButtonRow(const QList<int32_t>& widths, int32_t rowWidth, int32_t gap);
// A row of controls that continues on a next line where the row is too narrow for them all
// (wrapButtonRow decides the places): nothing is cut or laid over its neighbour. An item may be
// a layout of its own (a label with its box) that stays whole on one line. Each item keeps its
// preferred width (a line narrower than one item gives it the line's width); items are centred
// vertically in their line. The height follows the width (heightForWidth).
class TWrapRowLayout final : public QLayout {
public:
    TWrapRowLayout(QWidget* parent, int horizontalGap, int verticalGap);
    ~TWrapRowLayout() override;
    TWrapRowLayout(const TWrapRowLayout&) = delete;
    TWrapRowLayout& operator=(const TWrapRowLayout&) = delete;

    // A layout item that stays together on one line; the row owns it.
    void addGroup(QLayout* group);
    // A control that keeps to the right edge of its line, with the ones added so after it (a
    // row of buttons whose last ones stand at the right).
    void addRightWidget(QWidget* widget);
    // The line each item stands on after the last layout (-1 for a hidden one).
    QList<int> itemLines() const { return m_lines; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (only measures with place false); the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    QList<QLayoutItem*> m_right; // items kept to the right edge of their line
    int m_hGap;
    int m_vGap;
    mutable QList<int> m_lines;
};

// Caption + its width (with "XXXXXX"), centred over other.
void sizeControlToCaption(QWidget* control, const QString& caption, const QWidget* other);
// Every child at or below top moves down by delta (a scroll area's content grows).
void shiftControlsBelow(QWidget* container, int top, int delta);

} // namespace clavora
