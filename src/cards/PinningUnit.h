#pragma once
// The pinning of a cylinder without widgets: for every pin position (1 to 7) the rotor pin
// (row 0) and the build-up pins stacked on it (rows 1 to 8). The stored text has three columns
// separated by TAB: a leading column kept as it is, the sums line (one character per position,
// a blank for a position without digits, trailing blanks removed) and the rows (each row one
// character per position, a blank for an empty cell, trailing blanks removed, each non-empty
// row followed by ";").
//
// A pin cell holds a digit (counted), "-" or "/" (no pin), "X" (not counted), "?" or a capital
// letter (kept, but a position holding one cannot be summed). The running sums down a position
// are the cut depths of the keys that open the cylinder.
#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace clavora {

// The dialog's and display's text table ("PinningForm").
namespace PinningFormUnit {
QString GetText(int number);
} // namespace PinningFormUnit

inline constexpr int kPinPositions = 7;
inline constexpr int kPinRows = 9;

// The cells of the dialog: rows 0..8, positions 0..6; an empty string is an empty cell.
using TPinGrid = std::array<std::array<QString, kPinPositions>, kPinRows>;

struct TPinningText {
    QString lead;
    QString sums;
    QString rows;
};

// The parts of a text: before the first TAB, up to the next, up to a further one.
TPinningText splitPinningText(const QString& text);
// The display's rows from top to bottom: "Summe" with the sums line, each build-up row from
// the last down to row 1 ("Aufbaustifte"), last the rotor row ("Rotorstifte"); a text without
// sums or rows gives the single row "-" with an empty value. Captions translated.
std::vector<std::pair<QString, QString>> pinningDisplayRows(const QString& text);
// The rows text loaded into the grid: each non-empty ";" part fills the next row (characters
// 1 to 7; blanks and control characters leave their cell empty), at most 9 rows.
TPinGrid pinGridFromRows(const QString& rows);
// The sum character of a position: "" without a counted digit, "?" for a position holding "?"
// or a letter below or at its first digit or a sum above 10, else the last digit of the sum.
QString pinPositionSum(const TPinGrid& grid, int position);
// Whether the edit of (row, position) is shown: row 0 always, others when they or the cell
// above hold text.
bool pinCellShown(const TPinGrid& grid, int row, int position);
// The text of the grid: lead, TAB, the sums line, TAB, the rows.
QString buildPinText(const QString& lead, const TPinGrid& grid);
// The character a typed one becomes in a cell: capitals for letters; a null QChar when it is
// refused (the cell is emptied).
QChar acceptedPinChar(QChar typed);
// The key cuts the rows admit (position 1 varying slowest), one per line.
QStringList pinningCuts(const TPinGrid& grid);

} // namespace clavora
