#include "database/AccessProtectUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/LngUnit.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <utility>

#include <fcntl.h>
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
                                     });
    return GetUnitText(t, number).Text;
}

} // namespace AccessProtectUnit

namespace {
constexpr int kLockTries = 10;
constexpr int kLockPauseMs = 300;
} // namespace

// The unit state: a weak reference to every protection made through accessProtectionOf, the
// default protection and the ticket counter shared by all protections.
struct AccessProtectionRegistry {
    std::vector<std::weak_ptr<TAccessProtection>> list;
    TAccessProtectionRef defaultProtection = std::make_shared<TAccessProtection>();
    int32_t ticketCounter = 0;
    TCreateWaitPanelHook waitPanelHook;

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
    ++m_releases;
    m_tickets.clear();
    if (m_handle >= 0) ::close(m_handle); // closing the description releases its lock
    m_handle = -1;
    m_open = false;
}

bool TAccessProtection::Start(TAccessProtection* protection, QObject* waitPanelParent, int32_t& ticket,
                              TLockRefusal refusal) {
    ticket = 0;
    if (!protection) {
        if (refusal == TLockRefusal::ShowMessage) platform::presenter().plainMessage(AccessProtectUnit::GetText(1));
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
    if (refusal == TLockRefusal::ShowMessage)
        platform::presenter().plainMessage(AccessProtectUnit::GetText(2) + QLatin1Char('\r') + protection->m_fileName);
    return false;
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
    r.defaultProtection = std::make_shared<TAccessProtection>();
}

TCreateWaitPanelHook setCreateWaitPanelHook(TCreateWaitPanelHook hook) {
    TCreateWaitPanelHook prev = std::move(registry().waitPanelHook);
    registry().waitPanelHook = std::move(hook);
    return prev;
}

} // namespace clavora
