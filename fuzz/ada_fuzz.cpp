// The item database file (".ada"). Properties:
// - opening a file and closing it again without a change leaves the file as it was, whether
//   it loaded or was refused as damaged;
// - a file that loads saves back (saveCopyAs) as exactly the lines in memory, and that copy
//   loads and saves again byte for byte;
// - a file already in the written form (every line non-empty and ended by CR LF) whose
//   header LastID covers its items saves back byte for byte.
#include "FuzzSupport.h"

#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

// Every line non-empty, ended by CR LF, and no other CR.
bool inWrittenForm(const QByteArray& bytes) {
    if (!bytes.endsWith("\r\n")) return false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype cr = bytes.indexOf('\r', start);
        if (cr == start || cr + 1 >= bytes.size() || bytes.at(cr + 1) != '\n') return false;
        start = cr + 2;
    }
    return true;
}

// Opens folder/title.ada; when it loads cleanly, saves a copy and gives its bytes.
bool loadAndCopy(const Environment& env, const QString& title, const QString& copyName, QByteArray& copy,
                 QByteArray& image, int32_t& lastID) {
    TMiniDB db;
    if (!db.openDB(env.folder, title, "Clavora")) return false;
    if (db.loadState() != lsNormal || !db.hasLines() || db.hasDatabaseError()) return false;
    image = db.lines().toFileBytes();
    lastID = db.lastID();
    FUZZ_CHECK(db.saveCopyAs(env.path(copyName)));
    copy = readFile(env.path(copyName));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    resetAccessProtections();
    setStationName("FUZZ@HOST");

    const QByteArray input = inputBytes(data, size);
    const QString file = env.path(QStringLiteral("Client.ada"));
    FUZZ_CHECK(writeFile(file, input));

    QByteArray copy, image;
    int32_t lastID = 0;
    const bool loaded = loadAndCopy(env, QStringLiteral("Client"), QStringLiteral("Copy.ada"), copy, image, lastID);
    // Nothing changed: the file stays as it was, loaded or refused.
    FUZZ_CHECK(readFile(file) == input);
    if (!loaded) return 0;

    FUZZ_CHECK(copy == image);

    if (inWrittenForm(input)) {
        TAdaLineList raw;
        FUZZ_CHECK(raw.assignFileBytes(input));
        // The index raises LastID for an item beyond it; otherwise the header stays as written.
        if (lastID == 0 || raw.getValue("LastID") == QByteArray::number(lastID)) FUZZ_CHECK(copy == input);
    }

    // The copy is in the written form: it loads and saves again byte for byte.
    QByteArray copy2, image2;
    int32_t lastID2 = 0;
    FUZZ_CHECK(loadAndCopy(env, QStringLiteral("Copy"), QStringLiteral("Copy2.ada"), copy2, image2, lastID2));
    FUZZ_CHECK(lastID2 == lastID);
    FUZZ_CHECK(copy2 == copy);
    return 0;
}
