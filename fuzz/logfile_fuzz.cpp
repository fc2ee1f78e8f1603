// Log files (plain and enciphered lines). The first input byte chooses whether the rewrite
// enciphers; the rest is the file. Properties:
// - reading never changes the file (an old UTF-16 log is converted on purpose and left out);
// - the lines read, written back whole (rewriteFile) and read by a fresh reader are the same;
// - every line read that Windows-1252 can hold encodes (plain and enciphered) to one stored
//   line that decodes to its Windows-1252 text again.
#include "FuzzSupport.h"

#include "foundation/BasicsUnit.h"
#include "foundation/CryUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "platform/Win1252.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

QStringList wideLines(const TStringList* list) {
    QStringList out;
    for (int i = 0; list && i < list->count(); ++i) out << list->getWide(i);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    Environment& env = environment();
    env.clearFolder();
    resetGlobalStatusList();
    resetLogFilesUnit();
    const bool encipher = (data[0] & 1) != 0 && logCipher().ready();
    const QByteArray input = inputBytes(data + 1, size - 1);
    const QString file = env.path(QStringLiteral("Journal.log"));
    FUZZ_CHECK(writeFile(file, input));

    TLogFile log(nullptr, file, "Journal");
    const QStringList lines = wideLines(log.getLines());
    if (!input.startsWith("\xFF\xFE")) FUZZ_CHECK(readFile(file) == input);
    if (log.failed()) return 0;

    for (const QString& line : lines) {
        // Lines beyond Windows-1252 come back as UTF-8 bytes, without their code page.
        if (!platform::isWin1252Encodable(line)) continue;
        const QByteArray ansi = platform::toWin1252(line);
        for (const bool enc : {false, true}) {
            if (enc && !logCipher().ready()) continue;
            QByteArray stored;
            FUZZ_CHECK(encodeLogLine(line, enc, stored));
            FUZZ_CHECK(!stored.contains('\r') && !stored.contains('\n'));
            FUZZ_CHECK(decodeLogLine(stored) == ansi);
        }
    }

    FUZZ_CHECK(log.rewriteFile(encipher));
    TLogFile again(nullptr, file, "Journal");
    FUZZ_CHECK(wideLines(again.getLines()) == lines);
    return 0;
}
