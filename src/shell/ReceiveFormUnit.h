#pragma once
// The hand-over channel between instances of the program on one desktop. A running instance
// listens under a per-user local socket named after a caption ("ClavoCommForm"); a second
// start finds it there and hands it an order (2: come to the front). The separate starter
// program's loader window listens the same way under "TClavorLoaderForm" and closes on order 1.
//
// A message is a 12-byte header (order as 64-bit, text length as 32-bit, little-endian)
// followed by at most kMaxHandOverText bytes of 8-bit text; the receiver answers one byte
// once it has handled the message, so a send returns only after the order was taken.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace clavora {

inline const QString kCommWindowCaption = QStringLiteral("ClavoCommForm");
inline const QString kLoaderWindowCaption = QStringLiteral("TClavorLoaderForm");

// Orders the program sends.
constexpr uint64_t kOrderCloseLoader = 1;
constexpr uint64_t kOrderComeToFront = 2;

// The longest text a message may carry; a longer one is refused by both sides.
constexpr uint32_t kMaxHandOverText = 4096;
constexpr int kHandOverHeaderSize = 12;

// The socket path of a caption for the current user: in runtimeFolder (default: the user's
// $XDG_RUNTIME_DIR when it exists, else the temporary folder), with the user's id in the name.
QString handOverChannelName(const QString& caption, const QString& runtimeFolder = QString());

// The message bytes of an order; empty when the text is too long.
QByteArray encodeHandOver(uint64_t order, const QByteArray& text);

// True when an instance listens under the caption (a connect succeeded).
bool receiverListening(const QString& caption, int timeoutMs = 1000);
// Sends an order with its text and waits until the receiver has handled it; false when no
// receiver listens, the text is too long or no answer came in time.
bool sendHandOver(const QString& caption, uint64_t order, const QByteArray& text = QByteArray(),
                  int timeoutMs = 3000);

// Order 2 to the running instance; false when it did not take it.
bool ActivateRunningInstance();
// Order 1 to the loader window when one listens; without one nothing is sent.
void CloseLoaderWindow();

// One received message.
struct TReceivedOrder {
    QByteArray text;
    uint64_t order = 0;
};

// The receiving side, owned by the main window.
class TReceiveForm final : public QObject {
    Q_OBJECT
public:
    explicit TReceiveForm(QObject* owner = nullptr);
    ~TReceiveForm() override;

    // Listens under the caption, once: a second call (or an empty caption) changes nothing.
    // A socket file left by an instance that died is removed only after a connect to it
    // failed. False when the channel could not be opened (another instance holds it).
    bool installReceiver(const QString& caption);
    bool installed() const { return m_installed; }
    // The channel was not opened because a running instance answers on it.
    bool heldByAnotherInstance() const { return m_heldElsewhere; }
    bool listening() const;
    QString caption() const { return m_caption; }

    // Index of the first received entry with the order; -1 for none.
    int indexOfOrder(uint64_t order) const;
    void clearReceived() { m_received.clear(); }
    const QList<TReceivedOrder>& received() const { return m_received; }

    // Called after each added entry.
    std::function<void(TReceiveForm*)> OnReceive;

    // Takes one whole message as the channel delivers it (order 0 without text adds nothing).
    void receive(uint64_t order, const QByteArray& text);

private:
    void acceptConnections();
    void readMessage(QLocalSocket* socket);
    bool m_installed = false;
    bool m_heldElsewhere = false;
    QString m_caption;
    QPointer<QLocalServer> m_server;
    QList<TReceivedOrder> m_received;
};

} // namespace clavora
