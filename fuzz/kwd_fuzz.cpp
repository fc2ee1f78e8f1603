// The reader of KWD planning files. Properties:
// - any bytes give one table line per text line, or no table when no header declares the
//   delimiter;
// - a line's kind is its first character, and the lookups over the table (closings, master
//   closings, unique positions) and the derivations of its fields run without harm;
// - the digits of a position are digits without leading zeros;
// - judging the last line of a file without its final break runs without harm, and a file
//   without a header is never judged cut off;
// - the judgement on the bytes agrees with the table: a file it refuses the table refuses, at
//   the same line, from the bytes up to the refused line and its break alone (and the first
//   byte of the text after a Ctrl-Z that only that text makes junk);
// - end-of-file marks with a line break after them, put after any bytes, change neither
//   whether the table takes them nor the line it refuses.
#include "FuzzSupport.h"

#include "import/ImportKwd2015Unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clavora;
    using namespace clavora::fuzz;
    if (size > kMaxInput) return 0;
    environment();
    const QByteArray bytes = inputBytes(data, size);
    const TKwdTextLines lines = kwdTextLines(bytes);
    const bool cut = kwdLastLineCut(lines);
    TKwdTable table;
    const bool taken = table.parseKwdLines(lines);
    if (const qsizetype prefix = kwdRefusedPrefix(bytes); prefix >= 0) {
        FUZZ_CHECK(!taken);
        TKwdTable prefixTable;
        FUZZ_CHECK(!prefixTable.parseKwdLines(kwdTextLines(bytes.left(prefix))));
        FUZZ_CHECK(prefixTable.badLine() == table.badLine());
    }
    {
        TKwdTable marked;
        FUZZ_CHECK(marked.parseKwdLines(kwdTextLines(bytes + "\x1A\x1A\r\n")) == taken);
        FUZZ_CHECK(marked.badLine() == table.badLine());
    }
    if (!taken) {
        FUZZ_CHECK(table.lines().empty());
        FUZZ_CHECK(!cut || table.badLine() >= 0);
        return 0;
    }
    FUZZ_CHECK(table.lines().size() == static_cast<size_t>(lines.size()));
    (void)table.kwdPositionsUnique();
    int unnamed = 0;
    for (const TKwdLine& line : table.lines()) {
        if (line.kind.isNull()) continue;
        FUZZ_CHECK(line.fields[0] == QString(line.kind));
        QString designation;
        QString type;
        (void)table.findKwdClosing(line.fields[1], designation, type);
        (void)table.findMasterClosing(line.fields[1]);
        (void)kwdKeyKind(type);
        (void)splitCylinderFeatures(line.fields[6]);
        const QString digits = kwdDigitsOnly(line.fields[5]);
        for (const QChar c : digits) FUZZ_CHECK(c >= u'0' && c <= u'9');
        FUZZ_CHECK(digits.size() <= 1 || digits[0] != u'0');
        QString name;
        QString second;
        makeKwdCylinderNames(line.fields[1], line.fields[2], designation, unnamed, name, second);
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(TKwdTable::GetKwdField(line, line.base() + kKwdFieldCount - 1) == line.fields[kKwdFieldCount - 1]);
    }
    return 0;
}
