// The hand-over channel in one process: the sender runs on a thread of its own, as a second
// instance would, while the receiver's event loop runs here.
#include "shell/ReceiveFormUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class ReceiveFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    // Runs fn on another thread and lets the receiver work until it returns.
    template <class Fn>
    auto fromOtherThread(Fn fn) {
        auto f = std::async(std::launch::async, fn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    10000));
        return f.get();
    }

    QTemporaryDir dir;

private:
    QByteArray m_saved;
};

TEST_F(ReceiveFormTest, ChannelIsPerUserAndOwnerOnly) {
    const QString name = handOverChannelName(kCommWindowCaption);
    EXPECT_TRUE(name.startsWith(dir.path() + "/clavora-ClavoCommForm-"));
    EXPECT_NE(handOverChannelName(kCommWindowCaption, "/run/user/9"), name);

    TReceiveForm receiver;
    ASSERT_TRUE(receiver.installReceiver(kCommWindowCaption));
    const QFileInfo socket(name);
    ASSERT_TRUE(socket.exists());
    EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(ReceiveFormTest, OrdersArriveAndComeToFrontIsFound) {
    TReceiveForm receiver;
    int events = 0;
    receiver.OnReceive = [&](TReceiveForm* r) {
        EXPECT_EQ(r, &receiver);
        ++events;
    };
    ASSERT_TRUE(receiver.installReceiver(kCommWindowCaption));
    EXPECT_EQ(receiver.indexOfOrder(kOrderComeToFront), -1);

    EXPECT_TRUE(fromOtherThread([] { return sendHandOver(kCommWindowCaption, 7, "hello"); }));
    EXPECT_TRUE(fromOtherThread([] { return ActivateRunningInstance(); }));
    // Order 0 without text is answered but adds nothing; with a text it is an entry.
    EXPECT_TRUE(fromOtherThread([] { return sendHandOver(kCommWindowCaption, 0, QByteArray()); }));
    EXPECT_TRUE(fromOtherThread([] { return sendHandOver(kCommWindowCaption, 0, "x"); }));

    ASSERT_EQ(receiver.received().size(), 3);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(receiver.received()[0].text, "hello");
    EXPECT_EQ(receiver.received()[0].order, 7u);
    EXPECT_EQ(receiver.indexOfOrder(kOrderComeToFront), 1);
    EXPECT_EQ(receiver.indexOfOrder(0), 2);
    receiver.clearReceived();
    EXPECT_EQ(receiver.indexOfOrder(kOrderComeToFront), -1);
}

TEST_F(ReceiveFormTest, OversizedMessagesAreRefusedOnBothSides) {
    TReceiveForm receiver;
    ASSERT_TRUE(receiver.installReceiver(kCommWindowCaption));
    const QByteArray tooLong(kMaxHandOverText + 1, 'a');
    EXPECT_TRUE(encodeHandOver(2, tooLong).isEmpty());
    EXPECT_FALSE(fromOtherThread([&] { return sendHandOver(kCommWindowCaption, 2, tooLong); }));
    EXPECT_TRUE(fromOtherThread([] { return sendHandOver(kCommWindowCaption, 2, QByteArray(kMaxHandOverText, 'a')); }));
    EXPECT_EQ(receiver.received().size(), 1);

    // A sender that announces more than the bound is dropped before its text is read.
    const bool dropped = fromOtherThread([] {
        QByteArray header(kHandOverHeaderSize, '\0');
        header[0] = 2;
        header[8] = char(0xFF), header[9] = char(0xFF), header[10] = char(0xFF), header[11] = char(0x7F);
        QLocalSocket s;
        s.connectToServer(handOverChannelName(kCommWindowCaption));
        if (!s.waitForConnected(2000)) return false;
        s.write(header + "abc");
        s.waitForBytesWritten(2000);
        // No answer comes; the receiver closes the connection.
        return !s.waitForReadyRead(3000) || s.bytesAvailable() == 0;
    });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(receiver.received().size(), 1);
}

TEST_F(ReceiveFormTest, SecondInstallChangesNothingAndALiveChannelIsNotTaken) {
    TReceiveForm first;
    ASSERT_TRUE(first.installReceiver(kCommWindowCaption));
    EXPECT_TRUE(first.installReceiver(QStringLiteral("Other")));
    EXPECT_EQ(first.caption(), kCommWindowCaption);
    EXPECT_FALSE(QFileInfo::exists(handOverChannelName(QStringLiteral("Other"))));

    // A second receiver under the same caption finds the first alive and leaves its socket.
    TReceiveForm second;
    EXPECT_FALSE(second.installReceiver(kCommWindowCaption));
    EXPECT_TRUE(fromOtherThread([] { return ActivateRunningInstance(); }));
    EXPECT_EQ(first.indexOfOrder(kOrderComeToFront), 0);
    EXPECT_TRUE(second.received().isEmpty());
}

TEST_F(ReceiveFormTest, StaleSocketIsRemovedOnlyAfterAFailedConnect) {
    // What a killed instance leaves: the socket file without anyone listening.
    const QString name = handOverChannelName(kCommWindowCaption);
    {
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(receiverListening(kCommWindowCaption, 200));
    TReceiveForm receiver;
    ASSERT_TRUE(receiver.installReceiver(kCommWindowCaption));
    EXPECT_TRUE(receiver.listening());
    EXPECT_TRUE(fromOtherThread([] { return receiverListening(kCommWindowCaption); }));
}

TEST_F(ReceiveFormTest, LoaderWindowGetsOrderOneWhenItListens) {
    // Without a loader nothing is sent and nothing waits.
    CloseLoaderWindow();
    TReceiveForm loader;
    ASSERT_TRUE(loader.installReceiver(kLoaderWindowCaption));
    fromOtherThread([] {
        CloseLoaderWindow();
        return true;
    });
    ASSERT_EQ(loader.received().size(), 1);
    EXPECT_EQ(loader.received()[0].order, kOrderCloseLoader);
}

} // namespace
} // namespace clavora
