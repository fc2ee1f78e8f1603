#include "database/AccessProtectUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"

#include <QFile>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace clavora {

namespace {
constexpr int kLockTries = 10;
constexpr int kLockPauseMs = 300;
} // namespace

// The unit state: every protection made through getAccessProtection, the default protection
// and the ticket counter shared by all protections.
struct AccessProtectionRegistry {
    std::vector<std::unique_ptr<TAccessProtection>> list;
    TAccessProtection* defaultProtection = nullptr;
    int32_t ticketCounter = 0;
    TCreateWaitPanelHook waitPanelHook;

    AccessProtectionRegistry() { makeDefault(); }
    void makeDefault() {
        list.push_back(std::make_unique<TAccessProtection>());
        defaultProtection = list.back().get();
        defaultProtection->m_refCount = 1; // held by the unit itself
    }
    // The listed object, or nullptr when the pointer is not one of ours.
    std::vector<std::unique_ptr<TAccessProtection>>::iterator find(const TAccessProtection* p) {
        return std::find_if(list.begin(), list.end(), [p](const auto& o) { return o.get() == p; });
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

// One try: open (creating) the file and take an exclusive lock on its open file description.
// Only the holder of the lock empties the file, so a refused try leaves nothing changed.
bool TAccessProtection::tryLock() {
    const QByteArray path = QFile::encodeName(m_fileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        // Emptying is cosmetic: the lock is what counts.
    }
    m_handle = fd;
    return true;
}

void TAccessProtection::closeFile() {
    m_tickets.clear();
    if (m_handle >= 0) ::close(m_handle); // closing the description releases its lock
    m_handle = -1;
    m_open = false;
}

bool TAccessProtection::Start(TAccessProtection* protection, QObject* waitPanelParent, int32_t& ticket) {
    ticket = 0;
    if (!protection) {
        platform::presenter().plainMessage(QStringLiteral("TAccessProtection=nil"));
        return false;
    }
    if (protection->m_open) {
        ticket = protection->newTicket();
        return true;
    }
    if (protection->m_fileName.isEmpty()) return protection->resultWithoutFile;

    TWaitPanelHandle waitPanel;
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (attempt > 0) {
            const TCreateWaitPanelHook& hook = registry().waitPanelHook;
            if (waitPanelParent && !waitPanel && hook) waitPanel = hook(waitPanelParent);
            platform::waitWithMessages(kLockPauseMs);
        }
        if (protection->tryLock()) {
            protection->m_open = true;
            ticket = protection->newTicket();
            return true;
        }
    }
    waitPanel.reset();
    globalStatusList()->addMsg(slFatal, rCannotCreateFile, QByteArrayLiteral("TAccessProtection.Start()"),
                               TCodePageString(), protection->m_fileName);
    platform::presenter().plainMessage(QStringLiteral("Cannot write file\r") + protection->m_fileName);
    return false;
}

void TAccessProtection::Stop(TAccessProtection* protection, int32_t ticket) {
    if (!protection || ticket < 0) return;
    auto& tickets = protection->m_tickets;
    const auto it = std::find(tickets.begin(), tickets.end(), ticket);
    if (it != tickets.end()) tickets.erase(it);
    if (tickets.empty()) protection->closeFile();
}

TAccessTicket::TAccessTicket(TAccessProtection* protection, QObject* waitPanelParent)
    : m_protection(protection) {
    m_granted = TAccessProtection::Start(protection, waitPanelParent, m_ticket);
}

TAccessTicket::TAccessTicket(TAccessTicket&& other) noexcept
    : m_protection(other.m_protection), m_ticket(other.m_ticket), m_granted(other.m_granted) {
    other.m_granted = false;
}

TAccessTicket& TAccessTicket::operator=(TAccessTicket&& other) noexcept {
    if (this != &other) {
        release();
        m_protection = other.m_protection;
        m_ticket = other.m_ticket;
        m_granted = other.m_granted;
        other.m_granted = false;
    }
    return *this;
}

void TAccessTicket::release() {
    if (!m_granted) return;
    m_granted = false;
    TAccessProtection::Stop(m_protection, m_ticket);
}

void TAccessProtection::close(TAccessProtection* protection) {
    if (protection) protection->closeFile();
}

void getAccessProtection(const QString& fileName, TAccessProtection*& protection) {
    AccessProtectionRegistry& r = registry();
    // Lock files are compared as the file system names them: on Linux two spellings that differ
    // in case are two files, and sharing one object between them would lock only one of them.
    if (protection && r.find(protection) != r.list.end() && protection->m_fileName == fileName) return;
    releaseAccessProtection(protection);
    for (const auto& o : r.list) {
        if (o->m_fileName == fileName) {
            ++o->m_refCount;
            protection = o.get();
            return;
        }
    }
    r.list.push_back(std::make_unique<TAccessProtection>(fileName));
    TAccessProtection* made = r.list.back().get();
    ++made->m_refCount;
    if (!fileName.isEmpty() && r.defaultProtection->m_fileName.isEmpty()) {
        // The nameless default gives way to the first protection of a database. It stays
        // alive while variables still refer to it and is freed with their last release.
        TAccessProtection* old = r.defaultProtection;
        r.defaultProtection = made;
        ++made->m_refCount;
        if (--old->m_refCount < 1) r.list.erase(r.find(old));
    }
    protection = made;
}

void releaseAccessProtection(TAccessProtection*& protection) {
    AccessProtectionRegistry& r = registry();
    const auto it = r.find(protection);
    if (it != r.list.end()) {
        if (--protection->m_refCount < 1 && protection != r.defaultProtection) r.list.erase(it);
    }
    // The variable's holder has given its share up, whether or not the object lives on.
    protection = nullptr;
}

TAccessProtection* defaultAccessProtection() {
    return registry().defaultProtection;
}

int accessProtectionCount() {
    return static_cast<int>(registry().list.size());
}

void resetAccessProtections() {
    AccessProtectionRegistry& r = registry();
    r.list.clear();
    r.ticketCounter = 0;
    r.makeDefault();
}

TCreateWaitPanelHook setCreateWaitPanelHook(TCreateWaitPanelHook hook) {
    TCreateWaitPanelHook prev = std::move(registry().waitPanelHook);
    registry().waitPanelHook = std::move(hook);
    return prev;
}

} // namespace clavora
