#pragma once
// What every fuzz target shares: a presenter that answers every box by default without
// showing it, a clock that never sleeps, one scratch folder per process, and the check that
// stops the run when a property of a reader does not hold.
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace clavora::fuzz {

// Larger inputs are skipped: the readers' own limits lie far above, and big inputs only slow
// the search down.
constexpr size_t kMaxInput = 64 * 1024;

[[noreturn]] inline void propertyFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz property does not hold: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                               \
    do {                                                                                               \
        if (!(cond)) ::clavora::fuzz::propertyFailed(#cond, __FILE__, __LINE__);                       \
    } while (0)

// Answers like an unattended run and keeps nothing, so that millions of inputs cost no memory.
class QuietPresenter final : public platform::Presenter {
public:
    void plainMessage(const QString&) override { ++shown; }
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        ++shown;
        return platform::defaultAnswer(request);
    }
    long shown = 0;
};

// Time stands still and sleeping only moves it on, so that retries and time-outs cost nothing.
class StillClock final : public platform::Clock {
public:
    QDateTime now() const override { return m_utc.toLocalTime(); }
    QDateTime utcNow() const override { return m_utc; }
    qint64 monotonicMs() const override { return m_monotonic; }
    void sleepMs(qint64 ms) override {
        if (ms <= 0) return;
        m_utc = m_utc.addMSecs(ms);
        m_monotonic += ms;
    }

private:
    QDateTime m_utc = QDateTime(QDate(2026, 3, 14), QTime(10, 0)).toUTC();
    qint64 m_monotonic = 1000000;
};

// Runs no events: the readers are driven without an event loop.
class IdlePump final : public platform::MessagePump {
public:
    void processMessages() override {}
};

// The scratch folder lies in memory when the system offers it: the readers sync what they write.
inline QString scratchTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable()) return QStringLiteral("/dev/shm/clavora-fuzz-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/clavora-fuzz-XXXXXX");
}

class Environment {
public:
    explicit Environment(bool withApplication) : dir(scratchTemplate()) {
        if (withApplication && !QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        if (!dir.isValid()) propertyFailed("scratch folder", __FILE__, __LINE__);
        folder = QFileInfo(dir.path()).canonicalFilePath();
    }

    QString path(const QString& name) const { return folder + u'/' + name; }
    // Every input starts in an empty folder.
    void clearFolder() const {
        QDir d(folder);
        for (const QFileInfo& info : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (info.isDir() && !info.isSymLink())
                QDir(info.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(info.absoluteFilePath());
        }
    }

    QString folder;

private:
    static inline int argc = 1;
    static inline char arg0[] = "clavora-fuzz";
    static inline char* argv[] = {arg0, nullptr};

    std::unique_ptr<QCoreApplication> app;
    StillClock clock;
    platform::ScopedClock scopedClock{clock};
    IdlePump pump;
    platform::ScopedMessagePump scopedPump{pump};
    QuietPresenter presenter;
    platform::ScopedPresenter scopedPresenter{presenter};
    QTemporaryDir dir;
};

// Made on the first input and kept for the process.
inline Environment& environment(bool withApplication = false) {
    static Environment env(withApplication);
    return env;
}

// The environment for an input that works with files: an empty scratch folder and a fresh
// status list.
inline Environment& freshFolder() {
    Environment& env = environment(true);
    env.clearFolder();
    resetGlobalStatusList();
    return env;
}

inline QByteArray inputBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace clavora::fuzz
