#pragma once
// Puts the process-wide state of every unit the test program links back to its start after
// each test, so that no fixture has to know which units keep state and no test sees what an
// earlier one left behind.
#include "platform/GlobalResets.h"

#include <gtest/gtest.h>

namespace clavora::test {

class GlobalResetListener final : public ::testing::EmptyTestEventListener {
public:
    // After the fixture is gone, so its scoped installers have already given back theirs.
    void OnTestEnd(const ::testing::TestInfo&) override { platform::resetAllGlobals(); }
};

} // namespace clavora::test
