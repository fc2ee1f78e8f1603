// The file-manager seam against a fake file manager on a private bus of its own: the file is
// handed over as one URL argument, whatever characters its name holds; a refusal comes back to
// the caller; no bus or no file manager on it is told at once.
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#ifdef CLAVORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#endif

using namespace clavora::platform;

namespace {

// Lets messages run until the condition holds; a bus answers at once, so the bound is generous.
template <typename Condition> bool waitFor(Condition done) {
    // Running the event loop is what moves things on: it delivers the daemon's output as well as
    // the bus messages of both sides, which live in this one process.
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more after the loop, so that a condition met in the last round still counts.
    return done();
}

#ifdef CLAVORA_HAVE_DBUS
// Serves as the bus name to register and as the interface name to compare with.
const QString kService = QStringLiteral("org.freedesktop.FileManager1");

// Answers for an object path without declaring an interface. It keeps the arguments of each
// ShowItems call and replies with an error or an empty reply, depending on refuse; for other
// messages it returns false, which tells Qt that they were not handled.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kService || message.member() != QLatin1String("ShowItems")) return false;
        calls.push_back(message.arguments());
        connection.send(refuse ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                          QStringLiteral("cannot show"))
                               : message.createReply());
        return true;
    }
    std::vector<QVariantList> calls;
    bool refuse = false;
};

// A bus daemon of the test's own, ended with the test.
class PrivateBus : public ::testing::Test {
protected:
    // Writes a configuration that listens on a socket in the test's folder, starts the daemon with
    // it and takes the address from the daemon's first output line. A skip or a failed assertion
    // here leaves out the test body, but TearDown still runs.
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                    "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                    "<allow own=\"*\"/></policy></busconfig>\n")
                    .arg(dir.filePath(QStringLiteral("bus")))
                    .toUtf8());
        // Closed before the start, so that the whole configuration is on disk when the daemon
        // reads it.
        f.close();
        // Without forking the daemon stays the direct child of this process, so that killing it in
        // TearDown reaches it.
        bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.waitForStarted(30000));
        ASSERT_TRUE(waitFor([&] { return bus.canReadLine(); })) << "the daemon gives its address";
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    // Has to cope with a half-finished SetUp: the address may be empty and the process may never
    // have started. The connection is closed while the fake registered on it still exists.
    void TearDown() override {
        if (!address.isEmpty()) QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished(30000);
        }
    }
    // The fake registered on the bus under the file manager's name.
    bool offerFake() {
        // The connection name is the key by which TearDown closes it again. The steps stop at the
        // first one that fails, and the result is then false.
        QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
        return c.isConnected() && c.registerService(kService) &&
               c.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake);
    }
    // Declared before the process, so it is destroyed after it; the socket and the configuration
    // lie in this folder.
    QTemporaryDir dir;
    QProcess bus;
    QString address;
    FakeFileManager fake;
};

TEST_F(PrivateBus, TheFileGoesOverAsOneUrlAndARefusalComesBack) {
    ASSERT_TRUE(offerFake());
    DBusFileManager manager(address);
    // Blanks, a quote, a semicolon and a command substitution are parts of the name, nothing else.
    const QString path = dir.filePath(QStringLiteral("Tabelle 15.12.2026; echo 'x' $(id) #1.xlsx"));
    int refusals = 0;
    // The true result only says that the call went out; a refusal arrives later through the
    // callback, while events are processed.
    ASSERT_TRUE(manager.showItem(path, [&] { ++refusals; }));
    ASSERT_TRUE(waitFor([&] { return !fake.calls.empty(); }));
    ASSERT_EQ(fake.calls.size(), 1u);
    const QVariantList args = fake.calls[0];
    ASSERT_EQ(args.size(), 2);
    const QStringList urls = args[0].toStringList();
    ASSERT_EQ(urls.size(), 1);
    // Proves the escaping: a bare # would start a URL fragment, and the path read back would lack
    // "#1.xlsx".
    EXPECT_EQ(QUrl(urls[0]).toLocalFile(), path);
    EXPECT_TRUE(urls[0].startsWith(QLatin1String("file:///")));
    EXPECT_EQ(args[1].toString(), QString()) << "no start-up id";
    // Gives the good reply time to arrive, so that a callback wrongly made for it would be
    // counted.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(refusals, 0) << "an answer without error asks for nothing more";

    fake.refuse = true;
    ASSERT_TRUE(manager.showItem(path, [&] { ++refusals; }));
    // The counter was 0 before this call, so 1 means exactly one callback for the refusal.
    EXPECT_TRUE(waitFor([&] { return refusals == 1; }))
        << "the caller hears of the refusal and opens the folder";
}

// The first manager finds a running bus on which nobody owns the name, as the fake is not offered
// here; the second gets a socket path on which nothing listens. Both report by returning false,
// and the callback stays unused, so a caller does not handle the same failure twice.
TEST_F(PrivateBus, NoFileManagerOnTheBusOrNoBusIsToldAtOnce) {
    int refusals = 0;
    EXPECT_FALSE(
        DBusFileManager(address).showItem(dir.filePath(QStringLiteral("a.xlsx")), [&] { ++refusals; }));
    EXPECT_FALSE(DBusFileManager(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none")))
                     .showItem(dir.filePath(QStringLiteral("a.xlsx")), [&] { ++refusals; }));
    EXPECT_EQ(refusals, 0);
}
#endif

// Needs no bus, so it also runs in builds without D-Bus. Addresses are compared, which shows that
// the very same object comes back.
TEST(FileManagerSeam, TheInstalledOneAnswersAndTheDefaultComesBack) {
    NoFileManager none;
    FileManager& before = fileManager();
    {
        ScopedFileManager scoped(none);
        EXPECT_EQ(&fileManager(), &none);
        EXPECT_FALSE(fileManager().showItem(QStringLiteral("/tmp/a.xlsx"), [] {}));
    }
    EXPECT_EQ(&fileManager(), &before);
}

} // namespace
