/*
 * Asks the desktop's file manager over D-Bus to show a file, and decides which FileManager callers
 * get. showItem answers false while nothing has been sent; after sending it answers true, and a
 * later failure arrives through onRefused. Installed and default managers are held as plain
 * pointers, so they must outlive their use here.
 */
#include "platform/FileManager.h"
#include "platform/GlobalResets.h"

#ifdef CLAVORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#endif

namespace clavora::platform {

bool DBusFileManager::showItem(const QString& path, std::function<void()> onRefused) {
#ifdef CLAVORA_HAVE_DBUS
    if (path.isEmpty()) return false;
    static const QString kService = QStringLiteral("org.freedesktop.FileManager1");
    // Qt finds connections by name and returns an existing one, so the address is part of the name
    // to keep different buses apart.
    QDBusConnection bus =
        m_busAddress.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(m_busAddress, QStringLiteral("clavora.files ") + m_busAddress);
    if (!bus.isConnected() || !bus.interface()) return false;
    // Only a file manager that runs or can be started by the bus is asked.
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(kService);
    if (!(running.isValid() && running.value())) {
        const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
        if (!startable.isValid() || !startable.value().contains(kService)) return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/FileManager1"), kService, QStringLiteral("ShowItems"));
    // The encoded URL keeps characters such as '#' in a file name from being read as URL syntax.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asked without waiting: a file manager that has to start first takes its time.
    constexpr int kTimeoutMs = 30000;
    // The watcher outlives this function and has no parent, so it deletes itself once the answer
    // is in. A time-out counts as an error and runs the refusal too.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, refused = std::move(onRefused)] {
                         if (watcher->isError() && refused) refused();
                         watcher->deleteLater();
                     });
    return true;
#else
    (void)path;
    (void)onRefused;
    return false;
#endif
}

namespace {
DBusFileManager g_dbusManager;
FileManager* g_defaultManager = nullptr;
FileManager* g_manager = nullptr;
} // namespace

FileManager& fileManager() {
    if (g_manager) return *g_manager;
    return g_defaultManager ? *g_defaultManager : g_dbusManager;
}

// Returns the installed pointer, null if there was none, and not the default. Passing it back
// therefore restores the earlier state exactly.
FileManager* setFileManager(FileManager* manager) {
    FileManager* prev = g_manager;
    g_manager = manager;
    return prev;
}

// The reset between tests leaves this one alone, so a test program sets it once.
void setDefaultFileManager(FileManager* manager) {
    g_defaultManager = manager;
}

namespace {
// Back to the default after each test.
const GlobalResetRegistrar g_reset("platform.FileManager", [] { setFileManager(nullptr); });
} // namespace

} // namespace clavora::platform
