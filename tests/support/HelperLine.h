#pragma once
// Output of the helper programs that tests run as second processes: one line at a time, sent
// at once, since the test waits for it.
#include <QByteArray>

#include <cstdio>

namespace clavora::test {

inline void say(const QByteArray& text) {
    std::printf("%s\n", text.constData());
    std::fflush(stdout);
}

} // namespace clavora::test
