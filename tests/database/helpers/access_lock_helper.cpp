// Second process for the access-lock tests. Modes:
//   hold <lockfile>  takes the lock, prints "locked", waits for a line on stdin, gives it back,
//                    prints "released"
//   try <lockfile>   one Start on a clock that does not sleep; prints "locked" or "refused"
//   wait             prints "ready" and waits for a line on stdin (a started program that must
//                    not have inherited the parent's lock)
//   busy <lockfile> <datafile> [rounds]
//                    a workstation booking back to back: takes the lock, rewrites the data file
//                    (read, change, write, sync) and gives the lock back, again and again; prints
//                    "busy" after its first round and, once a line arrives on stdin (or after
//                    the rounds), "done <rounds> <refused> <longest wait in ms>"
//   open <lockfile> <count>
//                    a workstation opening now and then (for measurements): count times takes
//                    the lock and gives it back, 200 ms apart; prints "in <ms>" or
//                    "refused <ms>" with the time it waited
//   patch <lockfile> <datafile>
//                    a station that writes the data file in place: prints "ready", then for
//                    every line "<old> <new>" (texts of the same length) takes the lock through
//                    the queue, puts new over the first old in the file, sets the file's
//                    last-write time back to what it was, gives the lock back and prints
//                    "patched" (or "missing" when old is not in the file)
#include "database/AccessProtectUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace clavora;
using test::say;

namespace {
void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

bool inputWaiting() {
    struct pollfd in = {0, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

// One booking's work on the file: read it, count one up, write it back and sync it.
void rewrite(const QString& dataFile) {
    QFile f(dataFile);
    if (!f.open(QIODevice::ReadWrite)) return;
    const qint64 n = f.readAll().trimmed().toLongLong() + 1;
    f.seek(0);
    f.write(QByteArray::number(n).leftJustified(4096, ' '));
    f.flush();
    ::fdatasync(f.handle());
}

// The same size, the same last-write time, the same file: only the content differs.
bool patchInPlace(const QString& dataFile, const QByteArray& from, const QByteArray& to) {
    const QByteArray name = QFile::encodeName(dataFile);
    struct stat before {};
    if (from.size() != to.size() || ::stat(name.constData(), &before) != 0) return false;
    QFile f(dataFile);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(from);
    if (at < 0) return false;
    bytes.replace(at, to.size(), to);
    if (!f.seek(0) || f.write(bytes) != bytes.size() || !f.flush()) return false;
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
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
    if (mode == "busy" && argc >= 4) {
        const QString dataFile = QString::fromLocal8Bit(argv[3]);
        const qint64 limit = argc >= 5 ? std::atoll(argv[4]) : 0;
        qint64 rounds = 0, refused = 0, longest = 0;
        QElapsedTimer waited;
        do {
            waited.start();
            if (!TAccessProtection::Start(p, nullptr, ticket)) {
                ++refused;
                continue;
            }
            longest = std::max(longest, waited.elapsed());
            rewrite(dataFile);
            TAccessProtection::Stop(p, ticket);
            if (++rounds == 1) say("busy");
        } while (limit > 0 ? rounds < limit : !inputWaiting());
        say("done " + QByteArray::number(rounds) + ' ' + QByteArray::number(refused) + ' ' +
            QByteArray::number(longest));
        return 0;
    }
    if (mode == "open" && argc >= 4) {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            QElapsedTimer waited;
            waited.start();
            const bool in = TAccessProtection::Start(p, nullptr, ticket);
            say((in ? "in " : "refused ") + QByteArray::number(waited.elapsed()));
            if (in) TAccessProtection::Stop(p, ticket);
            QThread::msleep(200);
        }
        return 0;
    }
    if (mode == "patch" && argc >= 4) {
        const QString dataFile = QString::fromLocal8Bit(argv[3]);
        say("ready");
        std::string line;
        while (std::getline(std::cin, line)) {
            const QList<QByteArray> words = QByteArray::fromStdString(line).split(' ');
            if (words.size() != 2) break;
            if (!TAccessProtection::Start(p, nullptr, ticket)) {
                say("failed");
                continue;
            }
            const bool done = patchInPlace(dataFile, words[0], words[1]);
            TAccessProtection::Stop(p, ticket);
            say(done ? "patched" : "missing");
        }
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
