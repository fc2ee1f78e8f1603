#pragma once
// The access lock of a database: an exclusive lock on a small ".wpf" file beside the database
// file. Workstations never load or write a database while another one holds it. Inside the
// program the lock is re-entrant through tickets; the file is closed when the last ticket is
// given back. The lock is an open-file-description lock (fcntl F_OFD_SETLK) on a descriptor
// opened with O_CLOEXEC, so a started program never inherits it. Waiting workstations queue in
// a second small file (".wpq") and get the lock in the order they asked for it.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

namespace AccessProtectUnit {
// The unit's text table ("AccessProtection"), translated into the current language: 1 the
// report of a missing protection, 2 that of a lock file that cannot be taken.
QString GetText(int number);
} // namespace AccessProtectUnit

// How a refused lock is told: by Start itself (a plain message box), or by the caller, which
// can say what the refusal means to the user (the status entry is written either way).
enum class TLockRefusal { ShowMessage, CallerShows };

class TAccessProtection {
public:
    // A protection of the given lock file; an empty name makes a protection without file.
    // Protections of databases come from getAccessProtection, one per lock file.
    explicit TAccessProtection(const QString& fileName = QString());
    ~TAccessProtection(); // closes the file
    TAccessProtection(const TAccessProtection&) = delete;
    TAccessProtection& operator=(const TAccessProtection&) = delete;

    // Takes the lock: true when it is held, with a ticket above 0 when one was handed out
    // (a protection without file name answers resultWithoutFile and hands out no ticket).
    // Waits its turn behind the workstations that asked before, at most 2.7 s on the clock
    // seam while messages run; the wait panel hook is called (with the given parent) once it
    // waited 300 ms. An absent protection answers false (AccessRefusalUnit.h tells why).
    static bool Start(TAccessProtection* protection, QObject* waitPanelParent, int32_t& ticket,
                      TLockRefusal refusal = TLockRefusal::ShowMessage);
    // Takes the lock only when it can be had at once (no wait, no wait panel, no message, no
    // status entry): for work that can as well be done a moment later.
    static bool TryStart(TAccessProtection* protection, int32_t& ticket);
    // Gives a ticket back; the file is closed when no ticket is left. Tickets below 0 are ignored.
    static void Stop(TAccessProtection* protection, int32_t ticket);
    // Forgets every ticket and closes the file.
    static void close(TAccessProtection* protection);

    const QString& fileName() const { return m_fileName; }
    bool isOpen() const { return m_open; }
    int ticketCount() const { return static_cast<int>(m_tickets.size()); }
    // Whether the lock was held without a break: the times it was given up, and the writes of
    // the protected file that writers in this process noted (they share the lock's tickets).
    uint64_t releaseCount() const { return m_releases; }
    uint64_t writeCount() const { return m_writes; }
    void noteWrite() { ++m_writes; }
    // The number the current hold drew from the queue's counter (every request for the lock, of
    // any workstation, draws the next one); none while the lock is not held or when it was
    // taken without the queue.
    std::optional<quint64> queueTicket() const;
    // Whether every request for the lock from the hold that drew this number up to the current
    // hold was this object's, so that nobody else can have held the lock in between. False
    // whenever that is unsure: not held, a hold without the queue, a queue file made anew.
    bool onlyOwnHoldsSince(quint64 ticket) const;
    // The answer of Start without file name; true when the object is made.
    bool resultWithoutFile = true;

private:
    friend struct AccessProtectionRegistry;

    bool acquireLock(QObject* waitPanelParent);
    void closeFile();
    int32_t newTicket();
    // Notes the number drawn by the hold just taken and whether it follows this object's last.
    void notePlace(std::optional<quint64> ticket);

    struct TQueuePlace {
        quint64 ticket = 0;
        quint64 device = 0; // the queue file's identity
        quint64 inode = 0;
    };

    QString m_fileName;
    int m_handle = -1;
    int m_queueHandle = -1;
    std::vector<int32_t> m_tickets;
    bool m_open = false;
    uint64_t m_releases = 0;
    uint64_t m_writes = 0;
    std::optional<TQueuePlace> m_lastPlace; // of the last hold taken
    quint64 m_runStart = 0;                 // the first number of the unbroken run of own holds
};

// A share of a protection; the object lives while somebody holds one.
using TAccessProtectionRef = std::shared_ptr<TAccessProtection>;

// The protection of that lock file: one object per file while anybody holds a share of it
// (the unit keeps only weak references, and the default protection). The first protection
// made with a file name becomes the default protection.
TAccessProtectionRef accessProtectionOf(const QString& fileName);
// The protection of operations without a database at hand: at first one without file name,
// then the first protection made with a file name (the client database's). Never null.
TAccessProtectionRef defaultAccessProtection();
// Number of protections alive (the default one included).
int accessProtectionCount();
// For tests: forgets every protection (shares still held keep their objects, which are no
// longer found by name), makes a new default one and restarts the ticket counter.
void resetAccessProtections();

// One ticket of an access lock, given back when the object goes out of scope. Taking it
// answers whether the lock was granted; a ticket that was not granted gives nothing back.
class [[nodiscard]] TAccessTicket {
public:
    TAccessTicket() = default;
    explicit TAccessTicket(TAccessProtectionRef protection, QObject* waitPanelParent = nullptr,
                           TLockRefusal refusal = TLockRefusal::ShowMessage);
    ~TAccessTicket() { release(); }
    TAccessTicket(TAccessTicket&& other) noexcept;
    TAccessTicket& operator=(TAccessTicket&& other) noexcept;
    TAccessTicket(const TAccessTicket&) = delete;
    TAccessTicket& operator=(const TAccessTicket&) = delete;

    bool granted() const { return m_granted; }
    explicit operator bool() const { return m_granted; }
    // Gives the ticket back before the end of the scope.
    void release();

private:
    TAccessProtectionRef m_protection;
    int32_t m_ticket = 0;
    bool m_granted = false;
};

// The shell shows its wait panel through this hook while the lock is awaited; destroying the
// returned object removes the panel. The parent is null when the caller named none.
using TWaitPanelHandle = std::unique_ptr<QObject>;
using TCreateWaitPanelHook = std::function<TWaitPanelHandle(QObject* parent)>;
// Installs the hook (an empty function removes it); returns the previous one.
TCreateWaitPanelHook setCreateWaitPanelHook(TCreateWaitPanelHook hook);

} // namespace clavora
