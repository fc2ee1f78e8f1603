#pragma once
// Small shared types of the data model: the kind of a key movement with its name, and one
// item ID per record class.
#include <QByteArray>
#include <array>
#include <cstdint>

namespace clavora {

// The kind of a key movement.
enum TransferModeType : uint8_t {
    tmNone,
    tmOrder,
    tmIssue,
    tmReturn,
    tmDamaged,
    tmLost,
    tmFound,
    tmNotDamaged,
    tmReturnOverview,
    tmIssueOverview,
    tmList,
    tmShowItem,
    tmShowPerson
};
constexpr int kTransferModeCount = 13;

// Language-independent identifiers of the movements (the kind of document to sign);
// empty for the modes that are no movement.
extern const std::array<const char*, kTransferModeCount> TransferModeNames;
// The name of a mode; '' outside the enumeration.
QByteArray transferModeName(int mode);

// One item ID per record class 0..255.
using TItemsByClass = std::array<int64_t, 256>;
void clearItemsByClass(TItemsByClass& items);

} // namespace clavora
