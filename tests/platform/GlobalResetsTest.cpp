/*
 * Checks that one call of resetAllGlobals undoes whatever a test left installed, and that
 * registered reset functions run in order, once each. The first test swaps seams for doubles and
 * compares addresses before and after. The second works on the program-wide list of resets, which
 * other code also fills, so it looks for its own entries by name and relative place.
 */
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "platform/ProcessLauncher.h"
#include "platform/RandomSource.h"
#include "support/doubles/CountingMessagePump.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <gtest/gtest.h>

namespace clavora::platform {
namespace {

// Only its address matters to the test, which tells it from the real source.
class FailingSource final : public RandomSource {
public:
    bool fill(void*, qsizetype) override { return false; }
};

// A test that installs a seam and never gives it back leaves nothing for the next one.
TEST(GlobalResets, EverySeamIsPutBackToTheRealOne) {
    // Taken before the doubles go in, as these addresses are what the reset has to bring back.
    Clock& realClock = currentClock();
    MessagePump& realPump = messagePump();
    Presenter& realPresenter = presenter();
    ProcessLauncher& realLauncher = processLauncher();
    RandomSource& realSource = randomSource();

    // The doubles are locals, so a seam still pointing at one after the test would dangle.
    ManualClock clock;
    CountingMessagePump pump;
    RecordingPresenter shown;
    RecordingProcessLauncher launcher;
    FailingSource source;
    setClock(&clock);
    setMessagePump(&pump);
    setPresenter(&shown);
    setProcessLauncher(&launcher);
    setRandomSource(&source);
    setApplicationTerminating(true);

    resetAllGlobals();

    EXPECT_EQ(&currentClock(), &realClock);
    EXPECT_EQ(&messagePump(), &realPump);
    EXPECT_EQ(&presenter(), &realPresenter);
    EXPECT_EQ(&processLauncher(), &realLauncher);
    EXPECT_EQ(&randomSource(), &realSource);
    EXPECT_FALSE(applicationTerminating());
    // A scoped installer afterwards finds the real seam and gives it back.
    {
        // Gives back whatever it found on installing, which is the real clock only because the
        // reset came first.
        ScopedClock scoped(clock);
        EXPECT_EQ(&currentClock(), &clock);
    }
    EXPECT_EQ(&currentClock(), &realClock);
}

int g_calls = 0;
QString g_order;
void first() {
    ++g_calls;
    g_order += u'a';
}
void second() {
    g_order += u'b';
}

// Registrations stay for the rest of the program; these only touch their own counters.
TEST(GlobalResets, RunInRegistrationOrderAndOnceEach) {
    registerGlobalReset("test.first", first);
    registerGlobalReset("test.second", second);
    // The same function under another name gets no entry of its own; otherwise the reset below
    // would give "aba" and two calls.
    registerGlobalReset("test.firstAgain", first);
    const QStringList names = globalResetNames();
    const qsizetype at = names.indexOf(QStringLiteral("test.first"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(names.indexOf(QStringLiteral("test.second")), at + 1);
    EXPECT_FALSE(names.contains(QStringLiteral("test.firstAgain")));

    // Cleared right before the reset, because an earlier one, as in a repeated run, would already
    // have counted.
    g_calls = 0;
    g_order.clear();
    resetAllGlobals();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_order, QStringLiteral("ab"));
}

} // namespace
} // namespace clavora::platform
