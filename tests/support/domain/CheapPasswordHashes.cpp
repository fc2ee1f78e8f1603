// Linked into the test programs of the domain and the layers above it: their users' passwords are
// hashed with few rounds, since the full cost under the sanitizers would take most of the suite's
// time. The password tests themselves check the full count with the seam put back.
#include "domain/UnitCV100Passwords.h"

namespace {

constexpr int kTestRounds = 64;

const bool g_cheapHashes = [] {
    clavora::setPasswordHashIterationsForTests(kTestRounds);
    return true;
}();

} // namespace
