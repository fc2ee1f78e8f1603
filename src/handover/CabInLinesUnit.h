#pragma once
// The cabinet lines of a key without widgets: in which key cabinets (class 8) the copies of a
// key or bunch are kept, one line per cabinet with its hook number(s), the copies now in it
// ("ct") and the copies planned for it ("tl"). The lines are the key's cabinet links ("l8",
// both ways) with those three link values ("po" the hook). The key's old single hook field
// "cabpos" is read as the hook of its only cabinet until the lines are saved, which removes it.
//
// The card (handover/CabInFrameUnit.h) shows the lines and hands them back; checking runs
// before the card's write, saving inside it (the key and every cabinet touched reserved).
#include "database/ItemListUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

class TMiniDB;

// The unit's text table ("CabInFrame").
namespace CabInFrameUnit {
QString GetText(int number);
} // namespace CabInFrameUnit

struct TCabinetLine {
    int64_t cabinet = 0; // 0: none chosen
    QString count;       // "ct", trimmed
    QString total;       // "tl", trimmed
    QString hook;        // "po", trimmed
    bool operator==(const TCabinetLine&) const = default;
    bool isBlank() const { return cabinet == 0 && count.isEmpty() && total.isEmpty() && hook.isEmpty(); }
};
using TCabinetLines = std::vector<TCabinetLine>;

// A count of a line: an optional sign and decimal digits that fit 32 bits (no sentinel value
// is refused); nothing for any other text, the empty one included.
std::optional<int32_t> parseLineCount(const QString& text);

// The key's lines, sorted by cabinet name: the values of each cabinet link, the hook falling
// back to "cabpos" for the key's only cabinet. No cabinet: no line.
TCabinetLines loadCabinetLines(int64_t key);

struct TCabinetLinesCheck {
    QString message;    // '' when the lines may be saved
    TItemList cabinets; // the chosen cabinets in line order
    bool ok() const { return message.isEmpty(); }
};
// The test before saving: a line with values but no cabinet (text 2), a count or total that
// is not a number (text 3), a cabinet chosen twice (text 7). Blank lines are skipped.
TCabinetLinesCheck checkCabinetLines(const TCabinetLines& lines);

// The cabinets a save of the lines changes beside the key: the present and the wished ones.
std::vector<int64_t> cabinetsTouched(int64_t key, const TCabinetLines& lines);

// Writes checked lines for the key inside the caller's write (lock held, key and cabinets
// reserved): the cabinet links, the three values per cabinet on both sides, "cabpos" removed.
// False with the blocking station when the link change was refused (then nothing is written).
bool saveCabinetLines(TMiniDB& db, int64_t key, int keyClass, const TCabinetLines& lines,
                      QByteArray& station);

// The lines of a key whose copies are all in stock again (a fresh copy of a key): the counts
// brought to the available count, a line filled up to its planned number first and what is
// left put into the first line, or taken from the last lines down. Lines of which one has no
// count are not compared with the available count and come back as they are.
TCabinetLines countsForAllInStock(TCabinetLines lines, int32_t available);

// The key's only cabinet (its "l8" when it holds exactly one), else 0.
int64_t onlyCabinetOf(int64_t key);
// The cabinet of the focused line; without one (no focused line, or none chosen in it) the
// key's only cabinet; else 0.
int64_t currentCabinetOf(const TCabinetLines& lines, int focusedLine, int64_t key);

// The sums of the cabinet counts against the key's counts after a save: text 18 (available
// count) and text 21 (total), each with its sum; '' when they agree or cannot be compared.
QString cabinetCountsMismatchText(int64_t key, const QString& stockText, const QString& totalText);

} // namespace clavora
