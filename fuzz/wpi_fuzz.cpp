// The workstation lock list (".wpi"). Two stations work on one list that starts as the input.
// Properties:
// - asking who else is attending only reads;
// - when station A reserved an item, station B is refused that item, and told A;
// - after A has reserved and freed again, every line of a third station is still there.
#include "FuzzSupport.h"

#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "foundation/BasicsUnit.h"

#include <memory>

namespace {

using namespace clavora;
using namespace clavora::fuzz;

const QByteArray kStationA = "ANNA@PC1";
const QByteArray kStationB = "BERND@PC2";

// The non-empty lines of stations other than A and B, in file order (B frees its own line
// when it goes).
QByteArrayList otherLines(const QByteArray& text) {
    QByteArrayList out;
    QByteArray normalized = text;
    normalized.replace("\r\n", "\n");
    normalized.replace('\r', '\n');
    for (const QByteArray& line : normalized.split('\n')) {
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf('=');
        const QByteArray name = eq >= 0 ? line.left(eq) : QByteArray();
        if (eq >= 0 && (name.compare(kStationA, Qt::CaseInsensitive) == 0 ||
                        name.compare(kStationB, Qt::CaseInsensitive) == 0))
            continue;
        out << line;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    resetAccessProtections();
    const QByteArray input = inputBytes(data, size);
    const QString file = env.path(QStringLiteral("Client.wpi"));
    FUZZ_CHECK(writeFile(file, input));

    const TAccessProtectionRef protection = accessProtectionOf(env.path(QStringLiteral("Client.wpf")));
    FUZZ_CHECK(protection != nullptr);
    {
        setStationName(kStationA);
        auto a = std::make_unique<TItemsLock>(file, protection);
        a->getAttendingStation();
        FUZZ_CHECK(readFile(file) == input);

        QByteArray blocking;
        QByteArrayList items{"7", "12"};
        const bool reserved = a->setDBAccess(blocking, TItemsLock::actReserve, items);
        // The list can always be reached here; a refusal may name an empty station.
        FUZZ_CHECK(blocking != "*");
        if (reserved) {
            FUZZ_CHECK(blocking.isEmpty());
            setStationName(kStationB);
            TItemsLock b(file, protection);
            QByteArray blockingB;
            QByteArrayList itemsB{"12"};
            FUZZ_CHECK(!b.setDBAccess(blockingB, TItemsLock::actReserve, itemsB));
            FUZZ_CHECK(blockingB.compare(kStationA, Qt::CaseInsensitive) == 0);
            FUZZ_CHECK(itemsB.isEmpty());
            setStationName(kStationA);
        }
        FUZZ_CHECK(a->releaseOwnEntry());
        a.reset();
        FUZZ_CHECK(otherLines(readFile(file)) == otherLines(input));
    }
    return 0;
}
