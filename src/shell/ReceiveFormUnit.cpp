#include "shell/ReceiveFormUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace clavora {

namespace {

// A client that connects and sends nothing whole is dropped after this time.
constexpr int kStalledClientMs = 5000;

struct THeader {
    uint64_t order = 0;
    uint32_t count = 0;
};

THeader readHeader(const QByteArray& bytes) {
    THeader h;
    h.order = qFromLittleEndian<quint64>(bytes.constData());
    h.count = qFromLittleEndian<quint32>(bytes.constData() + 8);
    return h;
}

} // namespace

QString handOverChannelName(const QString& caption, const QString& runtimeFolder) {
    QString folder = runtimeFolder;
    if (folder.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    }
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder + QStringLiteral("/clavora-") + caption + u'-' + QString::number(::getuid());
}

QByteArray encodeHandOver(uint64_t order, const QByteArray& text) {
    if (static_cast<uint64_t>(text.size()) > kMaxHandOverText) return QByteArray();
    QByteArray bytes(kHandOverHeaderSize, '\0');
    qToLittleEndian<quint64>(order, bytes.data());
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), bytes.data() + 8);
    return bytes + text;
}

bool receiverListening(const QString& caption, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(handOverChannelName(caption));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.disconnectFromServer();
    return true;
}

bool sendHandOver(const QString& caption, uint64_t order, const QByteArray& text, int timeoutMs) {
    const QByteArray message = encodeHandOver(order, text);
    if (message.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(handOverChannelName(caption));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The receiver answers once it has handled the order.
    const bool answered = socket.bytesAvailable() > 0 || socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return answered;
}

bool ActivateRunningInstance() {
    return sendHandOver(kCommWindowCaption, kOrderComeToFront);
}

void CloseLoaderWindow() {
    // Without a listening loader the connect fails at once and nothing is sent.
    sendHandOver(kLoaderWindowCaption, kOrderCloseLoader, QByteArray(), 500);
}

// ---------------------------------------------------------------------------------------------
// TReceiveForm

TReceiveForm::TReceiveForm(QObject* owner) : QObject(owner) {}

TReceiveForm::~TReceiveForm() {
    if (m_server) m_server->close();
}

bool TReceiveForm::listening() const {
    return m_server && m_server->isListening();
}

bool TReceiveForm::installReceiver(const QString& caption) {
    if (caption.isEmpty() || m_installed) return listening();
    m_installed = true;
    m_caption = caption;
    const QString name = handOverChannelName(caption);
    m_server = new QLocalServer(this);
    // Only the owner may connect: the socket file is made for the user alone.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(8);
    // The owner-only socket is made aside and moved into place, which would replace a live
    // instance's socket: whoever answers a connect keeps the channel, and only a file nobody
    // listens on any more is taken away.
    if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            m_heldElsewhere = true;
            return false;
        }
        QLocalServer::removeServer(name);
    }
    if (!m_server->listen(name)) return false;
    connect(m_server, &QLocalServer::newConnection, this, &TReceiveForm::acceptConnections);
    return true;
}

void TReceiveForm::acceptConnections() {
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket) return;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kStalledClientMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // Bytes that came with the connection do not signal again.
        readMessage(socket);
    }
}

void TReceiveForm::readMessage(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kHandOverHeaderSize) return;
    const THeader h = readHeader(socket->peek(kHandOverHeaderSize));
    if (h.count > kMaxHandOverText) {
        // Too long: dropped unread, nothing is added.
        socket->disconnect(this);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHandOverHeaderSize + static_cast<qint64>(h.count)) return;
    socket->read(kHandOverHeaderSize);
    const QByteArray text = socket->read(h.count);
    // One message per connection: the answer tells the sender it was handled.
    socket->disconnect(this);
    QPointer<QLocalSocket> guard(socket);
    receive(h.order, text);
    if (guard) {
        guard->write("\0", 1);
        guard->flush();
        guard->disconnectFromServer();
    }
}

void TReceiveForm::receive(uint64_t order, const QByteArray& text) {
    if (order == 0 && text.isEmpty()) return;
    m_received.append(TReceivedOrder{text, order});
    if (OnReceive) OnReceive(this);
}

int TReceiveForm::indexOfOrder(uint64_t order) const {
    for (int i = 0; i < m_received.size(); ++i)
        if (m_received[i].order == order) return i;
    return -1;
}

} // namespace clavora
