#include "database/AccessProtectUnit.h"
#include "database/AccessRefusalUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/LngUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace AccessProtectUnit {

namespace {
TMLStringList* g_texts = nullptr;
} // namespace

QString GetText(int number) {
    TMLStringList* t = UnitTextTable(g_texts, "AccessProtection",
                                     {
                                         {1, u"TAccessProtection=nil"},
                                         {2, u"Cannot write file"},
                                         {3, u"Ein anderer Arbeitsplatz schreibt gerade in die Daten.#13#Es ist "
                                             u"nichts verloren gegangen. Bitte versuchen Sie es gleich noch "
                                             u"einmal."},
                                     });
    return GetUnitText(t, number).Text;
}

} // namespace AccessProtectUnit

namespace {
// How long a workstation waits for the lock before it gives up (what ten tries 300 ms apart
// used to take).
constexpr qint64 kLockWaitMs = 9 * 300;
// Messages run at least this often while the lock is awaited.
constexpr qint64 kWaitSliceMs = 50;
// A wait shorter than this shows no wait panel.
constexpr qint64 kPanelAfterMs = 300;

// The queue beside the lock file: its first 8 bytes count the requests ever made, and request n
// holds a lock on the byte kSlotBase + n from taking its number until it gave the access lock
// back. Request n waits for the byte of request n - 1, so the lock goes to the workstations in
// the order they asked for it; a workstation that ends (or crashes) frees its byte with its
// descriptors. The lock file itself stays what excludes: the queue only orders the waiters.
constexpr off_t kCounterAt = 0;
constexpr off_t kCounterBytes = 8;
constexpr off_t kSlotBase = off_t(1) << 20;
constexpr quint64 kSlotCount = quint64(1) << 40;

off_t slotOf(quint64 ticket) {
    return kSlotBase + off_t(ticket % kSlotCount);
}

// Locks (or with F_UNLCK frees) a byte range of an open file description; a wait blocks until
// the range is free. False when the range is taken (without wait) or on an error.
bool lockRange(int fd, short type, off_t start, off_t length, bool wait) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

QString queueFileOf(const QString& lockFile) {
    if (lockFile.endsWith(QLatin1String(".wpf"), Qt::CaseInsensitive))
        return lockFile.left(lockFile.size() - 4) + QStringLiteral(".wpq");
    return lockFile + QStringLiteral(".queue");
}

// One request for the access lock, from taking its place in the queue to holding the lock.
// advance() goes as far as it can without waiting, or with wait until it holds the lock or
// failed.
class TLockRequest {
public:
    enum Phase { Open, Counter, Ticket, Predecessor, Main, Done, Failed };

    TLockRequest(const QString& lockFile, const QString& queueFile)
        : m_lockPath(QFile::encodeName(lockFile)), m_queuePath(QFile::encodeName(queueFile)) {}
    ~TLockRequest() { closeAll(); }
    TLockRequest(const TLockRequest&) = delete;
    TLockRequest& operator=(const TLockRequest&) = delete;

    Phase phase() const { return m_phase; }
    bool finished() const { return m_phase == Done || m_phase == Failed; }
    // The number this request drew from the queue's counter; none when it went without the queue.
    std::optional<quint64> queueTicket() const {
        return m_queueFd >= 0 && m_placed ? std::optional<quint64>(m_ticket) : std::nullopt;
    }

    void advance(bool wait) {
        while (!finished()) {
            if (!step(wait)) return;
        }
    }

    // Hands the held descriptors over (lock file, queue file); the request is empty afterwards.
    std::pair<int, int> takeDescriptors() {
        const std::pair<int, int> fds{m_lockFd, m_queueFd};
        m_lockFd = -1;
        m_queueFd = -1;
        return fds;
    }

    void closeAll() {
        // The lock first: the next in the queue finds it free when its turn comes.
        if (m_lockFd >= 0) ::close(m_lockFd);
        if (m_queueFd >= 0) ::close(m_queueFd);
        m_lockFd = -1;
        m_queueFd = -1;
    }

private:
    // Without a queue (a folder where it cannot be made) the lock is awaited directly.
    void withoutQueue() {
        if (m_queueFd >= 0) ::close(m_queueFd);
        m_queueFd = -1;
        m_phase = Main;
    }

    // One phase; false when it has to wait and wait is not given.
    bool step(bool wait) {
        switch (m_phase) {
        case Open:
            m_lockFd = ::open(m_lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_lockFd < 0) {
                m_phase = Failed;
                return true;
            }
            m_queueFd = ::open(m_queuePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_queueFd < 0)
                withoutQueue();
            else
                m_phase = Counter;
            return true;
        case Counter:
            if (lockRange(m_queueFd, F_WRLCK, kCounterAt, kCounterBytes, wait)) {
                m_phase = Ticket;
                return true;
            }
            if (errno == EAGAIN || errno == EACCES) return false;
            withoutQueue();
            return true;
        case Ticket: {
            unsigned char bytes[kCounterBytes] = {};
            const ssize_t got = ::pread(m_queueFd, bytes, sizeof bytes, kCounterAt);
            quint64 ticket = 0;
            if (got == ssize_t(sizeof bytes))
                for (int i = 7; i >= 0; --i) ticket = (ticket << 8) | bytes[i];
            const quint64 next = ticket + 1;
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(next >> (8 * i));
            // The own byte is taken while the counter is held, so that the next request finds
            // it taken.
            const bool placed =
                ::pwrite(m_queueFd, bytes, sizeof bytes, kCounterAt) == ssize_t(sizeof bytes) &&
                lockRange(m_queueFd, F_WRLCK, slotOf(ticket), 1, false);
            lockRange(m_queueFd, F_UNLCK, kCounterAt, kCounterBytes, false);
            if (!placed) {
                withoutQueue();
                return true;
            }
            m_ticket = ticket;
            m_placed = true;
            m_phase = m_ticket == 0 ? Main : Predecessor;
            return true;
        }
        case Predecessor:
            // Free once the request before this one gave the lock back or gave up waiting.
            if (lockRange(m_queueFd, F_WRLCK, slotOf(m_ticket - 1), 1, wait)) {
                lockRange(m_queueFd, F_UNLCK, slotOf(m_ticket - 1), 1, false);
                m_phase = Main;
                return true;
            }
            if (errno == EAGAIN || errno == EACCES) return false;
            m_phase = Main; // the queue is out of order: the lock still excludes
            return true;
        case Main:
            if (lockRange(m_lockFd, F_WRLCK, 0, 0, wait)) {
                // Emptying is cosmetic: the lock is what counts.
                if (::ftruncate(m_lockFd, 0) != 0) {
                }
                m_phase = Done;
                return true;
            }
            if (errno == EAGAIN || errno == EACCES) return false;
            m_phase = Failed;
            return true;
        case Done:
        case Failed:
            return true;
        }
        return true;
    }

    QByteArray m_lockPath;
    QByteArray m_queuePath;
    int m_lockFd = -1;
    int m_queueFd = -1;
    quint64 m_ticket = 0;
    bool m_placed = false;
    Phase m_phase = Open;
};

// A request that waits on a thread of its own, so that messages run and the wait ends at its
// time limit. A request given up keeps its place until its turn, then frees everything at once.
struct TLockWaiter {
    explicit TLockWaiter(std::unique_ptr<TLockRequest> r) : request(std::move(r)) {}
    std::unique_ptr<TLockRequest> request;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool abandoned = false;
};

void runWaiter(const std::shared_ptr<TLockWaiter>& waiter) {
    waiter->request->advance(true);
    const std::lock_guard<std::mutex> guard(waiter->mutex);
    waiter->finished = true;
    if (waiter->abandoned) waiter->request->closeAll();
    waiter->changed.notify_all();
}

// Waits for the request's turn at most the lock's wait time on the clock seam, messages
// running; longWait is called once when the wait lasts. True when the lock is held (the
// request then holds its descriptors).
bool awaitRequest(std::unique_ptr<TLockRequest>& request, const std::function<void()>& longWait) {
    auto waiter = std::make_shared<TLockWaiter>(std::move(request));
    try {
        std::thread(runWaiter, waiter).detach();
    } catch (const std::system_error&) {
        return false; // no thread to wait on: refused like a lock that did not come
    }
    platform::Clock& clock = platform::currentClock();
    const qint64 start = clock.monotonicMs();
    bool told = false;
    std::unique_lock<std::mutex> lock(waiter->mutex);
    while (!waiter->finished) {
        const qint64 waited = clock.monotonicMs() - start;
        if (!told && waited >= kPanelAfterMs) {
            told = true;
            lock.unlock();
            longWait();
            lock.lock();
            continue;
        }
        const qint64 left = kLockWaitMs - waited;
        if (left <= 0) {
            waiter->abandoned = true;
            return false;
        }
        const qint64 slice = std::min(left, kWaitSliceMs);
        const qint64 before = clock.monotonicMs();
        if (waiter->changed.wait_for(lock, std::chrono::milliseconds(slice),
                                     [&] { return waiter->finished; }))
            break;
        lock.unlock();
        // A clock that stood still meanwhile (a test's) is moved on by the slice.
        const qint64 seen = clock.monotonicMs() - before;
        if (seen < slice) clock.sleepMs(slice - seen);
        platform::messagePump().processMessages();
        lock.lock();
    }
    request = std::move(waiter->request);
    return request->phase() == TLockRequest::Done;
}
} // namespace

// The unit state: a weak reference to every protection made through accessProtectionOf, the
// default protection and the ticket counter shared by all protections.
struct AccessProtectionRegistry {
    std::vector<std::weak_ptr<TAccessProtection>> list;
    TAccessProtectionRef defaultProtection = std::make_shared<TAccessProtection>();
    int32_t ticketCounter = 0;
    TCreateWaitPanelHook waitPanelHook;
    // The protection whose last refused Start waited in vain for another holder; only compared.
    const TAccessProtection* busyRefusal = nullptr;
    // Whether the last Start was refused, and the words of that refusal while its caller is
    // still to tell them (a refusal Start told itself leaves none).
    bool lastRefused = false;
    QString untoldRefusal;

    void noteGranted() {
        lastRefused = false;
        untoldRefusal.clear();
    }

    void dropExpired() {
        std::erase_if(list, [](const std::weak_ptr<TAccessProtection>& w) { return w.expired(); });
    }
};

namespace {
AccessProtectionRegistry& registry() {
    static AccessProtectionRegistry r;
    return r;
}
} // namespace

TAccessProtection::TAccessProtection(const QString& fileName) : m_fileName(fileName) {}

TAccessProtection::~TAccessProtection() {
    closeFile();
}

int32_t TAccessProtection::newTicket() {
    int32_t& counter = registry().ticketCounter;
    counter = (counter < 1 || counter == std::numeric_limits<int32_t>::max()) ? 1 : counter + 1;
    m_tickets.push_back(counter);
    return counter;
}

// Takes the lock in turn with every other workstation that asks for it: without waiting when
// nobody is before us, else waiting (messages running, the wait panel shown) until our turn or
// the end of the wait. Only the holder of the lock empties the file, so a refused request
// leaves nothing changed.
bool TAccessProtection::acquireLock(QObject* waitPanelParent) {
    auto request = std::make_unique<TLockRequest>(m_fileName, queueFileOf(m_fileName));
    request->advance(false);
    if (!request->finished()) {
        TWaitPanelHandle waitPanel;
        // The hook finds a window of its own for a caller that names none.
        const bool got = awaitRequest(request, [&] {
            const TCreateWaitPanelHook& hook = registry().waitPanelHook;
            if (hook) waitPanel = hook(waitPanelParent);
        });
        // Still queued or waiting when the time was up: somebody else holds the lock.
        if (!got) {
            if (!request) registry().busyRefusal = this;
            return false;
        }
    }
    if (request->phase() != TLockRequest::Done) return false;
    const std::optional<quint64> ticket = request->queueTicket();
    const auto [lockFd, queueFd] = request->takeDescriptors();
    m_handle = lockFd;
    m_queueHandle = queueFd;
    notePlace(ticket);
    return true;
}

void TAccessProtection::notePlace(std::optional<quint64> ticket) {
    std::optional<TQueuePlace> place;
    struct stat st {};
    if (ticket && m_queueHandle >= 0 && ::fstat(m_queueHandle, &st) == 0)
        place = TQueuePlace{*ticket, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    // Every request draws the next number, so one more than our last means that nobody else
    // asked for the lock in between. The same queue file is required: one made anew counts
    // from 0 again.
    const bool goesOn = place && m_lastPlace && place->device == m_lastPlace->device &&
                        place->inode == m_lastPlace->inode && place->ticket == m_lastPlace->ticket + 1;
    if (place && !goesOn) m_runStart = place->ticket;
    m_lastPlace = place;
}

std::optional<quint64> TAccessProtection::queueTicket() const {
    return m_open && m_lastPlace ? std::optional<quint64>(m_lastPlace->ticket) : std::nullopt;
}

bool TAccessProtection::onlyOwnHoldsSince(quint64 ticket) const {
    const std::optional<quint64> now = queueTicket();
    return now && m_runStart <= ticket && ticket <= *now;
}

void TAccessProtection::closeFile() {
    ++m_releases;
    m_tickets.clear();
    // Closing a description releases its locks: the lock first, then the place in the queue,
    // which lets the next workstation in.
    if (m_handle >= 0) ::close(m_handle);
    if (m_queueHandle >= 0) ::close(m_queueHandle);
    m_handle = -1;
    m_queueHandle = -1;
    m_open = false;
}

namespace {
// A refusal is told by Start or left to its caller, which tells it through
// takeUntoldAccessRefusal once it holds nothing.
bool refused(TLockRefusal refusal, QString words) {
    AccessProtectionRegistry& r = registry();
    r.lastRefused = true;
    r.untoldRefusal.clear();
    if (refusal == TLockRefusal::ShowMessage)
        platform::presenter().plainMessage(words);
    else
        r.untoldRefusal = std::move(words);
    return false;
}
} // namespace

bool TAccessProtection::Start(TAccessProtection* protection, QObject* waitPanelParent, int32_t& ticket,
                              TLockRefusal refusal) {
    ticket = 0;
    AccessProtectionRegistry& r = registry();
    if (!protection) return refused(refusal, AccessProtectUnit::GetText(1));
    if (protection->m_open) {
        r.noteGranted();
        ticket = protection->newTicket();
        return true;
    }
    if (protection->m_fileName.isEmpty()) {
        r.noteGranted();
        return protection->resultWithoutFile;
    }

    r.busyRefusal = nullptr;
    if (protection->acquireLock(waitPanelParent)) {
        r.noteGranted();
        protection->m_open = true;
        ticket = protection->newTicket();
        return true;
    }
    globalStatusList()->addMsg(slFatal, rCannotCreateFile, QByteArrayLiteral("TAccessProtection.Start()"),
                               TCodePageString(), protection->m_fileName);
    // Another workstation's write is no fault of the file: the user hears that it waited for
    // another one and that nothing is lost.
    if (r.busyRefusal == protection) return refused(refusal, AccessProtectUnit::GetText(3));
    return refused(refusal, AccessProtectUnit::GetText(2) + QLatin1Char('\r') + protection->m_fileName);
}

bool TAccessProtection::TryStart(TAccessProtection* protection, int32_t& ticket) {
    ticket = 0;
    if (!protection || protection->m_fileName.isEmpty()) return false;
    if (protection->m_open) {
        ticket = protection->newTicket();
        return true;
    }
    auto request = std::make_unique<TLockRequest>(protection->m_fileName, queueFileOf(protection->m_fileName));
    request->advance(false);
    // Not at once: the request gives its place up again (its descriptors close with it).
    if (request->phase() != TLockRequest::Done) return false;
    const std::optional<quint64> place = request->queueTicket();
    const auto [lockFd, queueFd] = request->takeDescriptors();
    protection->m_handle = lockFd;
    protection->m_queueHandle = queueFd;
    protection->notePlace(place);
    protection->m_open = true;
    ticket = protection->newTicket();
    return true;
}

void TAccessProtection::Stop(TAccessProtection* protection, int32_t ticket) {
    if (!protection || ticket < 0) return;
    auto& tickets = protection->m_tickets;
    const auto it = std::find(tickets.begin(), tickets.end(), ticket);
    if (it != tickets.end()) tickets.erase(it);
    if (tickets.empty()) protection->closeFile();
}

TAccessTicket::TAccessTicket(TAccessProtectionRef protection, QObject* waitPanelParent, TLockRefusal refusal)
    : m_protection(std::move(protection)) {
    m_granted = TAccessProtection::Start(m_protection.get(), waitPanelParent, m_ticket, refusal);
}

TAccessTicket::TAccessTicket(TAccessTicket&& other) noexcept
    : m_protection(std::move(other.m_protection)), m_ticket(other.m_ticket),
      m_granted(std::exchange(other.m_granted, false)) {}

TAccessTicket& TAccessTicket::operator=(TAccessTicket&& other) noexcept {
    if (this != &other) {
        release();
        m_protection = std::move(other.m_protection);
        m_ticket = other.m_ticket;
        m_granted = std::exchange(other.m_granted, false);
    }
    return *this;
}

void TAccessTicket::release() {
    if (!m_granted) return;
    m_granted = false;
    TAccessProtection::Stop(m_protection.get(), m_ticket);
}

void TAccessProtection::close(TAccessProtection* protection) {
    if (protection) protection->closeFile();
}

TAccessProtectionRef accessProtectionOf(const QString& fileName) {
    AccessProtectionRegistry& r = registry();
    r.dropExpired();
    // Lock files are compared as the file system names them: on Linux two spellings that differ
    // in case are two files, and sharing one object between them would lock only one of them.
    for (const std::weak_ptr<TAccessProtection>& w : r.list) {
        TAccessProtectionRef p = w.lock();
        if (p && p->fileName() == fileName) return p;
    }
    auto made = std::make_shared<TAccessProtection>(fileName);
    r.list.push_back(made);
    // The nameless default gives way to the first protection of a database; its holders keep
    // their shares.
    if (!fileName.isEmpty() && r.defaultProtection->fileName().isEmpty()) r.defaultProtection = made;
    return made;
}

TAccessProtectionRef defaultAccessProtection() {
    return registry().defaultProtection;
}

int accessProtectionCount() {
    AccessProtectionRegistry& r = registry();
    r.dropExpired();
    const bool defaultListed = std::any_of(r.list.begin(), r.list.end(), [&r](const auto& w) {
        return w.lock() == r.defaultProtection;
    });
    return static_cast<int>(r.list.size()) + (defaultListed ? 0 : 1);
}

void resetAccessProtections() {
    AccessProtectionRegistry& r = registry();
    r.list.clear();
    r.ticketCounter = 0;
    r.busyRefusal = nullptr;
    r.noteGranted();
    r.defaultProtection = std::make_shared<TAccessProtection>();
}

TCreateWaitPanelHook setCreateWaitPanelHook(TCreateWaitPanelHook hook) {
    TCreateWaitPanelHook prev = std::move(registry().waitPanelHook);
    registry().waitPanelHook = std::move(hook);
    return prev;
}

bool accessRefusedAsBusy(const TAccessProtection* protection) {
    return protection && registry().busyRefusal == protection;
}

bool accessRefusedAsBusy(const TAccessProtectionRef& protection) {
    return accessRefusedAsBusy(protection.get());
}

bool accessLockHeldHere() {
    AccessProtectionRegistry& r = registry();
    if (r.defaultProtection->isOpen()) return true;
    return std::any_of(r.list.begin(), r.list.end(), [](const std::weak_ptr<TAccessProtection>& w) {
        const TAccessProtectionRef p = w.lock();
        return p && p->isOpen();
    });
}

bool lastAccessLockRefused() {
    return registry().lastRefused;
}

QString takeUntoldAccessRefusal() {
    return std::exchange(registry().untoldRefusal, QString());
}

void tellUntoldAccessRefusal() {
    const QString words = takeUntoldAccessRefusal();
    // A program that ends says nothing more about a wait.
    if (!words.isEmpty() && !platform::applicationTerminating()) platform::presenter().plainMessage(words);
}

} // namespace clavora
