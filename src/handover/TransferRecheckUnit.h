#pragma once
// A booking whose questions were asked before the access lock: another workstation may book
// the same keys or change the holder between the questions and the lock. The recheck looks at
// the data as reloaded under the lock; what it finds changed is told by the caller once the
// lock is given back, and the caller asks again on the new state.
#include "handover/TransferUnit.h"

#include <QStringList>
#include <functional>

namespace clavora {

class TMiniDB;

// What changed since the caller checked and asked, one line each; empty when the booking may go
// on. Made under the lock: it asks and shows nothing.
using TBookingRecheck = std::function<QStringList(TMiniDB&)>;

struct TRecheckedBooking {
    TTransferOrderList::TResult result;
    QStringList changed; // not empty: nothing was booked (result.failedIndex 0)
};

// TTransferOrderList::execute with the recheck made first, under the lock, before anything is
// booked; a change it names gives the lock back without a booking.
[[nodiscard]] TRecheckedBooking executeRechecked(TTransferOrderList& list, TDoneTransfersList* done,
                                                 const std::function<void(TMiniDB&)>& insideBracket,
                                                 const TBookingRecheck& recheck);

} // namespace clavora
