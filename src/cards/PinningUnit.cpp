// The pinning of a cylinder.
#include "cards/PinningUnit.h"

#include "domain/UnitCV100Locksmith.h"
#include "foundation/LngUnit.h"

namespace clavora {

namespace PinningFormUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    // The numbers are the keys pinningDisplayRows asks for: 1 captions the sums line, 2 the rotor
    // row, 3 each build-up row.
    return UnitTextTable(table, "PinningForm", {{1, u"Summe"}, {2, u"Rotorstifte"}, {3, u"Aufbaustifte"}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace PinningFormUnit

using PinningFormUnit::GetText;

TPinningText splitPinningText(const QString& text) {
    TPinningText t;
    const qsizetype first = text.indexOf(QLatin1Char('\t'));
    // Without a TAB the whole text becomes the lead; sums and rows stay empty, which
    // pinningDisplayRows shows as "-".
    if (first < 0) {
        t.lead = text;
        return t;
    }
    t.lead = text.left(first);
    const QString rest = text.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('\t'));
    if (second < 0) {
        t.sums = rest;
        return t;
    }
    t.sums = rest.left(second);
    t.rows = rest.mid(second + 1).section(QLatin1Char('\t'), 0, 0);
    return t;
}

std::vector<std::pair<QString, QString>> pinningDisplayRows(const QString& text) {
    const TPinningText t = splitPinningText(text);
    if (t.sums.isEmpty() || t.rows.isEmpty()) return {{QStringLiteral("-"), QString()}};
    QStringList rows = t.rows.split(QLatin1Char(';'));
    if (t.rows.endsWith(QLatin1Char(';'))) rows.removeLast(); // nothing after the last ";"
    std::vector<std::pair<QString, QString>> shown{{GetText(1), t.sums}};
    // The stored order starts with the rotor row, so it is walked backwards: "123;45;6;" shows 6,
    // then 45, and 123 last.
    for (qsizetype i = rows.size() - 1; i >= 1; --i) shown.emplace_back(GetText(3), rows.at(i));
    shown.emplace_back(GetText(2), rows.value(0));
    return shown;
}

TPinGrid pinGridFromRows(const QString& rowsText) {
    TPinGrid grid;
    int row = 0;
    for (const QString& part : rowsText.split(QLatin1Char(';'))) {
        // An empty part takes no row, so later ones move up: "12;;3;" puts the 3 into row 1. A
        // part of blanks only does take one.
        if (part.isEmpty()) continue;
        if (row >= kPinRows) break;
        for (int p = 0; p < kPinPositions && p < part.size(); ++p)
            if (part.at(p).unicode() > 32) grid[size_t(row)][size_t(p)] = part.at(p);
        ++row;
    }
    return grid;
}

QString pinPositionSum(const TPinGrid& grid, int position) {
    int sum = 0;
    int digits = 0;
    bool invalid = false;
    // The first character that cannot be summed ends the walk. 3, A, 4 downwards gives "?", but A
    // above a 3 gives an empty sum, as no digit was counted before the stop.
    for (int row = 0; row < kPinRows && !invalid; ++row) {
        const QString cell = grid[size_t(row)][size_t(position)].trimmed();
        if (cell.isEmpty()) continue;
        const QChar c = cell.at(0);
        if (c == u'-' || c == u'/' || c == u'X' || c == u'x') continue;
        // isDigit also accepts digits of other scripts; the bound keeps the subtraction below
        // within 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            sum += c.unicode() - u'0';
            ++digits;
        } else {
            invalid = true;
        }
    }
    if (digits == 0) return {};
    if (invalid || sum > 10) return QStringLiteral("?");
    // The remainder matters only for a sum of exactly 10: 4 and 6 give "0".
    return QString::number(sum % 10);
}

bool pinCellShown(const TPinGrid& grid, int row, int position) {
    // Returning here also keeps row - 1 below from indexing before the grid.
    if (row == 0) return true;
    return !grid[size_t(row - 1)][size_t(position)].isEmpty() ||
           !grid[size_t(row)][size_t(position)].isEmpty();
}

namespace {
// Only the end is trimmed: leading blanks hold the positions, as in "  5" for a pin at position 3.
QString rightTrimmed(QString s) {
    while (!s.isEmpty() && s.back() == u' ') s.chop(1);
    return s;
}
} // namespace

QString buildPinText(const QString& lead, const TPinGrid& grid) {
    QString sums;
    for (int p = 0; p < kPinPositions; ++p) {
        const QString s = pinPositionSum(grid, p);
        sums += s.isEmpty() ? QStringLiteral(" ") : s;
    }
    QString rows;
    for (int r = 0; r < kPinRows; ++r) {
        QString line;
        for (int p = 0; p < kPinPositions; ++p) {
            const QString& cell = grid[size_t(r)][size_t(p)];
            line += cell.isEmpty() ? QChar(u' ') : cell.at(0);
        }
        line = rightTrimmed(line);
        // A skipped row closes the gap: cells in rows 0 and 2 come back from pinGridFromRows in
        // rows 0 and 1.
        if (!line.isEmpty()) rows += line + QLatin1Char(';');
    }
    return lead + QLatin1Char('\t') + rightTrimmed(sums) + QLatin1Char('\t') + rows;
}

QChar acceptedPinChar(QChar typed) {
    // Limited to ASCII, so a letter such as "ü" is not raised but falls through to the refusal.
    if (typed.unicode() < 128 && typed.isLower()) return typed.toUpper();
    const char16_t c = typed.unicode();
    if (c == u'-' || c == u'/' || c == u'?' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
        return typed;
    return {};
}

QStringList pinningCuts(const TPinGrid& grid) {
    const QString text = buildPinText({}, grid);
    return listPinningCombinations(text, true).codes;
}

} // namespace clavora
