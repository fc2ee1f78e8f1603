// Second process for the access-lock tests. Modes:
//   hold <lockfile>  takes the lock, prints "locked", waits for a line on stdin, gives it back,
//                    prints "released"
//   try <lockfile>   one Start on a clock that does not sleep; prints "locked" or "refused"
//   wait             prints "ready" and waits for a line on stdin (a started program that must
//                    not have inherited the parent's lock)
#include "database/AccessProtectUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <string>

using namespace clavora;
using test::say;

namespace {
void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    platform::RecordingPresenter quiet; // no boxes on stderr
    platform::ScopedPresenter sp(quiet);
    if (mode == "wait") {
        say("ready");
        waitForLine();
        return 0;
    }
    if (argc < 3) return 2;
    const TAccessProtectionRef shared = accessProtectionOf(QString::fromLocal8Bit(argv[2]));
    TAccessProtection* p = shared.get();
    int32_t ticket = 0;
    if (mode == "hold") {
        if (!TAccessProtection::Start(p, nullptr, ticket)) {
            say("failed");
            return 1;
        }
        say("locked");
        waitForLine();
        TAccessProtection::Stop(p, ticket);
        say("released");
        return 0;
    }
    if (mode == "try") {
        platform::ManualClock clock;
        platform::ScopedClock sc(clock);
        const bool ok = TAccessProtection::Start(p, nullptr, ticket);
        TAccessProtection::Stop(p, ticket);
        say(ok ? "locked" : "refused");
        return 0;
    }
    return 2;
}
