// Text files read into a string list (byte-order mark and code-page detection). The first
// input byte picks how the file is read: with mark detection, with mark detection and UTF-16
// as the default, or plainly as ANSI; the rest is the file. Properties:
// - reading never changes the file;
// - a list that was read and saved (saveToFile_asAnsi) reads back, with mark detection, as
//   the same lines;
// - the 8-bit list and the wide list take the same lines from a file without mark.
#include "FuzzSupport.h"

#include "foundation/BasicsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

struct ReadMode {
    bool detectBOM;
    uint16_t codePage;
};
constexpr ReadMode kModes[] = {{true, kCpAcp}, {true, 1200}, {false, kCpAcp}};

QStringList wideLines(const TStringList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.getWide(i);
    return out;
}

bool hasMark(const QByteArray& b) {
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF") ||
           b.startsWith(QByteArray("\0\0\xFE\xFF", 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    Environment& env = environment();
    resetGlobalStatusList();
    const ReadMode mode = kModes[data[0] % 3];
    const QByteArray input = inputBytes(data + 1, size - 1);
    const QString file = env.path(QStringLiteral("list.txt"));
    const QString saved = env.path(QStringLiteral("saved.txt"));
    FUZZ_CHECK(writeFile(file, input));

    TStringList list;
    const TStandardResult r = loadFileToStringlist(file, &list, true, mode.detectBOM, mode.codePage);
    FUZZ_CHECK(readFile(file) == input);
    if (r != rOk && r != rDataContainsZeros) return 0;
    const QStringList lines = wideLines(list);

    FUZZ_CHECK(saveToFile_asAnsi(&list, saved));
    TStringList back;
    const TStandardResult r2 = loadFileToStringlist(saved, &back, true, true, kCpAcp);
    FUZZ_CHECK(r2 == rOk || r2 == rDataContainsZeros);
    FUZZ_CHECK(wideLines(back) == lines);

    // Without a mark both lists read the bytes as ANSI text; the wide list also ends a line
    // at a lone LF, so only texts without LF are compared.
    if (mode.codePage == kCpAcp && !hasMark(input) && !input.contains('\n') && !input.contains('\0')) {
        TWStringList wide;
        wide.setText(input);
        QStringList wideTexts;
        for (int i = 0; i < wide.count(); ++i) wideTexts << wide.getW(i);
        FUZZ_CHECK(wideTexts == lines);
    }
    return 0;
}
