#pragma once
// The back-dating watch of the bookings (TransferUnit.h: earliestBackdatedDate,
// backdatingWarning) set back after bookings that were thrown away, such as those a check of an
// import books to judge its rows. Defined with the watch in TransferUnit.cpp.
#include "foundation/ParamsUnit.h"

namespace clavora {

void restoreBackdatingWatch(PackedDate earliest, int warning);

} // namespace clavora
