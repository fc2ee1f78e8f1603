// Reading CSV lines into the in-memory table.
#include "foundation/DebugUnit.h"
#include "foundation/SLUnit.h"
#include "output/TableUnit.h"

namespace clavora {

namespace {

bool isCsvSeparator(char c) {
    return c == '\t' || c == ',' || c == ';';
}

void showSeparatorError(const TCsvCol& state) {
    DebugMessage(QStringLiteral("CSV separator is not distinct (pos %1)\r").arg(state.position) +
                 QString::fromUtf8(state.line));
}

} // namespace

// Reads one field from state.position, which counts from 1. False means the line ended and the
// position is past its end; true means a further character stopped the field and the position is
// just behind it.
bool parseCsvField(TCsvCol& state) {
    state.fieldText.clear();
    if (state.position < 1) state.position = 1;
    const QByteArray& line = state.line;
    const int64_t n = line.size();
    if (state.position > n) return false;

    auto at = [&line](int64_t pos) { return line.at(static_cast<qsizetype>(pos - 1)); };
    if (at(state.position) == '"') {
        ++state.position;
        bool closed = false;
        while (state.position <= n) {
            const char c = at(state.position);
            if (c == '"') {
                // Inside quotes, two quotation marks in a row stand for one; a single one, or one
                // in the last place, closes the field.
                if (state.position == n || at(state.position + 1) != '"') {
                    closed = true;
                    break;
                }
                state.fieldText += '"';
                state.position += 2;
                continue;
            }
            state.fieldText += c;
            ++state.position;
        }
        if (!closed) return false; // an unclosed quotation ends at the line end
        ++state.position;
        if (state.position > n) return false;
        state.separator = at(state.position);
        ++state.position;
        if (!isCsvSeparator(state.separator)) state.error = true;
        return true;
    }

    while (state.position <= n) {
        const char c = at(state.position);
        // While no separator is known, the first tab, comma or semicolon decides; afterwards the
        // other two are plain text.
        if (state.separator == 0 ? isCsvSeparator(c) : c == state.separator) {
            state.separator = c;
            ++state.position;
            return true;
        }
        // A doubled quotation mark inside an unquoted field stands for one.
        if (!(c == '"' && state.position > 1 && at(state.position - 1) == '"')) state.fieldText += c;
        ++state.position;
    }
    state.position = n + 1;
    return false;
}

// Splits a line and hands a newly found separator back through the reference. In a;"b;c";d the
// first field sets the semicolon, the quoted field keeps its inner one, and the result is a, b;c
// and d.
std::unique_ptr<TStringList> splitCsvLine(const QByteArray& line, char& separator) {
    if (line.isEmpty()) return nullptr;
    auto fields = std::make_unique<TStringList>();
    TCsvCol state;
    state.line = line;
    while (true) {
        state.separator = separator;
        const bool foundSeparator = parseCsvField(state);
        fields->add(TCodePageString(state.fieldText, kCpUtf8));
        // Tested before the line end, so that a wrong character in the last place is still
        // reported; the fields read so far are returned.
        if (state.error) break;
        // A separator at the very end of the line adds no empty field.
        if (state.position > line.size()) return fields;
        if (fields->count() >= kMaxCsvFieldsPerLine) return fields; // the rest of the line is not read
        if (foundSeparator) {
            if (separator == 0) {
                separator = state.separator;
            } else if (separator != state.separator) {
                state.error = true;
                break;
            }
        }
    }
    showSeparatorError(state);
    return fields;
}

void TTable::loadCsvLines(const TStringList& lines) {
    // Zero stands for not yet known; the one variable goes along from line to line.
    char separator = 0;
    for (int i = 0; i < lines.count(); ++i) {
        if (TTableRow* row = addRow()) row->loadCsvLine(lines.get(i), separator);
    }
}

} // namespace clavora
