// The photo store (".bdb"). The input is the store file.
// Properties:
// - a file the store refuses is left byte for byte as it was;
// - an opened store gives every blob of its table back within the data area;
// - after a new blob, a replaced one (of an ID held once) and a flush, the file opens again and gives back
// every
//   blob as it was, the new one and the replacement included.
#include "FuzzSupport.h"

#include "database/BinDatabaseUnit.h"

#include <map>

namespace {

using namespace clavora;
using namespace clavora::fuzz;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    const QByteArray input = inputBytes(data, size);
    const QString file = env.path(QStringLiteral("Persons.bdb"));
    FUZZ_CHECK(writeFile(file, input));

    TBinDatabase store;
    if (!store.openFile(file)) {
        FUZZ_CHECK(store.lastResult() != rOk);
        FUZZ_CHECK(store.close());
        FUZZ_CHECK(readFile(file) == input);
        return 0;
    }
    FUZZ_CHECK(store.mode() == 2);

    // What the store holds: the first entry of each ID counts.
    std::map<int32_t, QByteArray> blobs;
    std::map<int32_t, int> entriesOf;
    for (const TFatEntryRec& e : store.fat()) {
        ++entriesOf[e.ID];
        FUZZ_CHECK(e.Offset >= 0 && e.Size >= 0 && qint64(e.Offset) + e.Size <= store.data().size());
        if (e.ID < 1 || blobs.count(e.ID)) continue;
        const auto blob = store.readBlob(e.ID);
        FUZZ_CHECK(blob && blob->size() == e.Size);
        blobs[e.ID] = *blob;
    }
    FUZZ_CHECK(!store.isChanged());

    const QByteArray added = input.left(37) + "added";
    const auto newID = store.writeBlob(0, 1, 2, added);
    if (newID) {
        FUZZ_CHECK(*newID >= 1 && !blobs.count(*newID));
        blobs[*newID] = added;
    }
    // A replacement of an ID the table holds once (with two entries the first one counts, and
    // a replacement placed after the second would not).
    for (const auto& [id, count] : entriesOf) {
        if (id < 1 || count != 1) continue;
        const QByteArray bytes = input.right(11) + "replaced";
        if (store.writeBlob(id, 0, 0, bytes)) blobs[id] = bytes;
        break;
    }
    FUZZ_CHECK(store.flush());
    FUZZ_CHECK(store.close());

    TBinDatabase again;
    FUZZ_CHECK(again.openFile(file));
    for (const auto& [id, bytes] : blobs) {
        const auto blob = again.readBlob(id);
        FUZZ_CHECK(blob && *blob == bytes);
    }
    return 0;
}
