#pragma once
// Test surroundings that fixtures inherit next to ::testing::Test, so that the members read as
// their own (dir, clock, pump, shown).
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/doubles/CountingMessagePump.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace clavora::test {

// A clock that does not sleep and a message pump that counts, installed for the lifetime of
// the object.
struct NoSleepClock {
    NoSleepClock() = default;
    explicit NoSleepClock(const QDateTime& start) : clock(start) {}

    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};
    platform::CountingMessagePump pump;
    platform::ScopedMessagePump scopedPump{pump};
};

// The same with a temporary folder and a recording presenter.
struct PlatformSandbox : NoSleepClock {
    PlatformSandbox() = default;
    explicit PlatformSandbox(const QDateTime& start) : NoSleepClock(start) {}

    QTemporaryDir dir;
    platform::RecordingPresenter shown;
    platform::ScopedPresenter scopedPresenter{shown};
};

} // namespace clavora::test
