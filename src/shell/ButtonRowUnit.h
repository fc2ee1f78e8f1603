#pragma once
// Rows of flat buttons with one common width, large enough for nearly every caption but not
// blown up by a single long one; sizing a control to its caption; moving controls down.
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
// Caption + its width (with "XXXXXX"), centred over other.
void sizeControlToCaption(QWidget* control, const QString& caption, const QWidget* other);
// Every child at or below top moves down by delta (a scroll area's content grows).
void shiftControlsBelow(QWidget* container, int top, int delta);

} // namespace clavora
