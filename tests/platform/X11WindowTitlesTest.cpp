// The titles of the desktop's windows as the X server gives them, tried against a small X server
// of the test's own: it answers the connection set-up and the four requests the list needs
// (InternAtom, GetProperty, QueryTree, GetWindowAttributes) on the abstract socket of a display
// number no real server uses.
#include "platform/SignPadPrograms.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One top-level window as the fake server describes it; an empty name means the window does not
// have that property.
struct FakeWindow {
    QByteArray netName; // _NET_WM_NAME (UTF-8); '' none
    QByteArray wmName;  // WM_NAME (Latin-1); '' none
    bool mapped = true;
    bool overrideRedirect = false;
};

constexpr uint32_t kRoot = 0x100;
// The X protocol fixes these numbers, so a client may use them without asking for the atom first.
// The server's other atoms start at 301, above the predefined range.
constexpr uint32_t kAtomString = 31, kAtomWindow = 33, kAtomWmName = 39;

// Runs a small X server on its own thread and serves one connection at a time: serve() accepts,
// session() does the set-up and reads requests, answer() builds each reply. Everything is prepared
// before the thread starts. After that the atoms belong to that thread, and m_stop is the only
// field both threads use while one of them changes it.
class FakeXServer {
public:
    FakeXServer(std::map<uint32_t, FakeWindow> windows, std::vector<uint32_t> clientList)
        : m_windows(std::move(windows)), m_clientList(std::move(clientList)) {
        m_atoms = {{"STRING", kAtomString}, {"WINDOW", kAtomWindow}, {"WM_NAME", kAtomWmName},
                   {"_NET_WM_NAME", 301}, {"UTF8_STRING", 302}};
        // A window manager that keeps the list has made its atom.
        if (!m_clientList.empty()) m_atoms["_NET_CLIENT_LIST"] = 303;
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The process number spreads parallel test runs over different displays. Process 4242
        // tries 61242, 62239 and 63236. If none can be bound, m_display stays empty and the test
        // reports it.
        for (int display = 61000 + ::getpid() % 1000; display < 64000; display += 997) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
            // The first byte of sun_path stays zero, which marks an abstract name on Linux.
            std::memcpy(addr.sun_path + 1, name.data(), name.size()); // abstract: no file
            // The length must end exactly with the name, since trailing zeros would count as part
            // of an abstract name and the client would not find it.
            const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(m_listen, 4) == 0) {
                m_display = ":" + QByteArray::number(display);
                break;
            }
        }
        // Started last, because serve() uses the socket and the atoms at once.
        m_thread = std::thread([this] { serve(); });
    }
    // Joins before closing the socket the thread polls. An idle server notices m_stop within about
    // 50 ms, but a running session is waited for until its client disconnects.
    ~FakeXServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    const QByteArray& display() const { return m_display; }

private:
    // Writes in the machine's own byte order, which on a little-endian machine is the order that
    // session() requires of its client.
    static void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
    static void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
    // X counts lengths in units of four bytes, so data of variable length is filled up to the next
    // unit.
    static void pad(std::string& s) {
        while (s.size() % 4) s.push_back('\0');
    }
    // A stream socket may hand over fewer bytes than asked for, so this reads on until n are
    // there; false means the client has gone or the read failed.
    static bool readAll(int fd, char* buf, size_t n) {
        while (n > 0) {
            const ssize_t r = ::read(fd, buf, n);
            if (r <= 0) return false;
            buf += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    // Gives up quietly on an error, leaving it to the next read to end the session.
    static void writeAll(int fd, const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
            if (w <= 0) return;
            done += static_cast<size_t>(w);
        }
    }

    void serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The timeout lets the loop look at m_stop again even when nobody connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            session(fd);
            ::close(fd);
        }
    }

    // Handles one client from the set-up until it disconnects. A client that asks for big-endian
    // data is dropped without a reply.
    void session(int fd) {
        char head[12];
        if (!readAll(fd, head, 12) || head[0] != 'l') return;
        uint16_t nameLen = 0, dataLen = 0;
        std::memcpy(&nameLen, head + 6, 2);
        std::memcpy(&dataLen, head + 8, 2);
        // The authorization name and data are each padded to four bytes: lengths 18 and 16 take 20
        // + 16 = 36. They are not checked but must be read, or they would be taken for the first
        // request.
        std::vector<char> auth(((nameLen + 3u) & ~3u) + ((dataLen + 3u) & ~3u));
        if (!auth.empty() && !readAll(fd, auth.data(), auth.size())) return;
        // The set-up: one screen with its root window, no formats, no depths.
        std::string body;
        put32(body, 1);          // release
        put32(body, 0x200000);   // resource id base
        put32(body, 0x1FFFFF);   // resource id mask
        put32(body, 0);          // motion buffer
        // Has to match the text "test" below, which fills one unit and so needs no padding.
        put16(body, 4);          // vendor length
        put16(body, 0xFFFF);     // maximum request length
        body.push_back(1);       // screens
        body.push_back(0);       // pixmap formats
        body.append(6, '\0');    // byte orders, scanline, keycodes (min, max)
        // Four unused bytes that close the fixed part.
        body.append(4, '\0');
        body += "test";
        put32(body, kRoot);
        put32(body, 0x20);       // colormap
        // White pixel, followed by black pixel and the current input masks.
        put32(body, 0xFFFFFF);
        put32(body, 0);
        put32(body, 0);
        // Width and height in pixels, then in millimetres, then the least and most installed
        // colormaps.
        put16(body, 1400);
        put16(body, 1000);
        put16(body, 370);
        put16(body, 260);
        put16(body, 1);
        put16(body, 1);
        put32(body, 0x21);       // root visual
        body.append(4, '\0');    // backing stores, save unders, depth, depths
        std::string reply;
        reply.push_back(1);
        reply.push_back(0);
        // Protocol version 11.0, after the byte that reports success.
        put16(reply, 11);
        put16(reply, 0);
        // The body's length in four-byte units: 76 bytes make 19. A field added above changes this
        // by itself, but has to keep the size a multiple of four.
        put16(reply, static_cast<uint16_t>(body.size() / 4));
        writeAll(fd, reply + body);

        // Clients count their requests from 1 and match replies by this number, so it goes up with
        // each request, answered or refused.
        for (uint16_t sequence = 1;; ++sequence) {
            char req[4];
            if (!readAll(fd, req, 4)) return;
            uint16_t words = 0;
            std::memcpy(&words, req + 2, 2);
            // The length counts the four bytes already read: 6 words leave 20 bytes. Zero is
            // caught so that the subtraction cannot wrap.
            std::vector<char> rest(words > 0 ? words * 4u - 4u : 0u);
            if (!rest.empty() && !readAll(fd, rest.data(), rest.size())) return;
            writeAll(fd, answer(static_cast<uint8_t>(req[0]), static_cast<uint8_t>(req[1]), rest, sequence));
        }
    }

    uint32_t word(const std::vector<char>& r, size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, r.data() + at, 4);
        return v;
    }

    // Builds the whole reply to one request. Most replies are a head of 32 bytes followed by
    // extra, whose size in units stands in the head's length field. data is the request's second
    // byte, which InternAtom uses as "only if it exists".
    std::string answer(uint8_t opcode, uint8_t data, const std::vector<char>& r, uint16_t sequence) {
        std::string out;
        out.push_back(1);
        std::string extra;
        if (opcode == 16) { // InternAtom
            uint16_t len = 0;
            std::memcpy(&len, r.data(), 2);
            const std::string name(r.data() + 4, len);
            uint32_t atom = 0;
            // With data set, an unknown name gives 0 and is not stored; otherwise it gets the next
            // free number, from 310 on.
            if (auto it = m_atoms.find(name); it != m_atoms.end()) atom = it->second;
            else if (!data) atom = m_atoms[name] = m_nextAtom++;
            out.push_back(0);
            put16(out, sequence);
            put32(out, 0);
            put32(out, atom);
        } else if (opcode == 20) { // GetProperty
            const uint32_t window = word(r, 0), property = word(r, 4);
            std::string value;
            uint32_t type = 0;
            uint8_t format = 0;
            // atomOf() gives 0 for an unknown name, so without the test for 0 a request for
            // property 0 would match a list that does not exist.
            if (window == kRoot && property != 0 && property == atomOf("_NET_CLIENT_LIST") && !m_clientList.empty()) {
                for (uint32_t w : m_clientList) put32(value, w);
                type = kAtomWindow;
                format = 32;
            } else if (auto it = m_windows.find(window); it != m_windows.end()) {
                if (property != 0 && property == atomOf("_NET_WM_NAME") && !it->second.netName.isEmpty()) {
                    value = it->second.netName.toStdString();
                    type = atomOf("UTF8_STRING");
                    format = 8;
                } else if (property == kAtomWmName && !it->second.wmName.isEmpty()) {
                    value = it->second.wmName.toStdString();
                    type = kAtomString;
                    format = 8;
                }
            }
            // Counted before the padding, so the client knows where the value ends: a title of 5
            // bytes has 5 units but is sent as 8 bytes, a reply length of 2.
            const uint32_t units = format == 32 ? static_cast<uint32_t>(value.size() / 4) : static_cast<uint32_t>(value.size());
            pad(value);
            out.push_back(static_cast<char>(format));
            put16(out, sequence);
            put32(out, static_cast<uint32_t>(value.size() / 4));
            // Type and format stay 0 when nothing matched, which tells the client that the
            // property is missing.
            put32(out, type);
            // No bytes are left over: the whole value is sent whatever length was asked for.
            put32(out, 0);
            put32(out, units);
            extra = value;
        } else if (opcode == 15) { // QueryTree
            out.push_back(0);
            put16(out, sequence);
            put32(out, static_cast<uint32_t>(m_windows.size()));
            put32(out, kRoot);
            put32(out, 0);
            put16(out, static_cast<uint16_t>(m_windows.size()));
            // The map is sorted, so the windows are listed by rising id, and the test without a
            // window manager relies on that order.
            for (const auto& [id, w] : m_windows) put32(extra, id);
        } else if (opcode == 3) { // GetWindowAttributes
            const auto it = m_windows.find(word(r, 0));
            out.push_back(0);
            put16(out, sequence);
            // This reply has 44 bytes, 3 units more than the usual 32. It is returned directly
            // because the resize at the end would cut it off.
            put32(out, 3);
            put32(out, 0x21);
            put16(out, 1);
            out.append(2, '\0');
            put32(out, 0);
            put32(out, 0);
            out.push_back(0);
            out.push_back(0);
            out.push_back(it != m_windows.end() && it->second.mapped ? 2 : 0); // viewable
            out.push_back(it != m_windows.end() && it->second.overrideRedirect ? 1 : 0);
            out.append(16, '\0');
            return out;
        } else { // anything else: an error "bad request"
            std::string error(32, '\0');
            // A first byte of 0 marks an error instead of a reply.
            error[0] = 0;
            error[1] = 1;
            std::memcpy(&error[2], &sequence, 2);
            return error;
        }
        out.resize(32, '\0');
        return out + extra;
    }

    uint32_t atomOf(const std::string& name) const {
        const auto it = m_atoms.find(name);
        return it == m_atoms.end() ? 0 : it->second;
    }

    std::map<uint32_t, FakeWindow> m_windows;
    std::vector<uint32_t> m_clientList;
    std::map<std::string, uint32_t> m_atoms;
    uint32_t m_nextAtom = 310;
    int m_listen = -1;
    QByteArray m_display;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The two names of 0x401 differ in their dash, so the result shows which of them was read.
const std::map<uint32_t, FakeWindow> kWindows = {
    {0x401, {QByteArray("eSignatureOffice \xE2\x80\x93 Vertrag.pdf"), QByteArray("eSignatureOffice - Vertrag.pdf"), true, false}},
    {0x402, {QByteArray(), QByteArray("Gr\xFC\xDF" "e"), true, false}},     // WM_NAME only, Latin-1
    {0x403, {QByteArray("Versteckt"), QByteArray(), false, false}},          // not mapped
    {0x404, {QByteArray("Men\xC3\xBC"), QByteArray(), true, true}},          // a menu, not a window
    {0x405, {QByteArray(), QByteArray(), true, false}},                      // no title
};

// The window manager's list decides which windows there are; without one, the mapped
// top-level windows of the root do (menus and unmapped ones left out). Titles are read as UTF-8
// from _NET_WM_NAME, else as Latin-1 from WM_NAME.
TEST(X11WindowTitles, TheWindowManagersListOrTheMappedWindowsGiveTheTitles) {
    // With a list, its order counts and the unmapped 0x403 is included. Without one, 0x403 is
    // dropped as unmapped, 0x404 as a menu and 0x405 for lack of a title, which leaves 0x401 and
    // 0x402.
    const struct {
        const char* name;
        std::vector<uint32_t> clientList;
        QStringList titles;
    } cases[] = {
        {"with a window manager", {0x402, 0x401, 0x403},
         {QStringLiteral("Gr\u00FC\u00DFe"), QStringLiteral("eSignatureOffice \u2013 Vertrag.pdf"), QStringLiteral("Versteckt")}},
        {"without", {}, {QStringLiteral("eSignatureOffice \u2013 Vertrag.pdf"), QStringLiteral("Gr\u00FC\u00DFe")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXServer server(kWindows, c.clientList);
        ASSERT_FALSE(server.display().isEmpty()) << "no free display number";
        EXPECT_EQ(clavora::platform::x11WindowTitles(server.display()), c.titles);
    }
}

// Without an X display, or with one that does not answer, there is no list of windows.
TEST(X11WindowTitles, NoDisplayGivesNoTitles) {
    // No text, no number, a number above those the fake server takes, and text without a colon.
    for (const QByteArray& display : {QByteArray(), QByteArray(":"), QByteArray(":65000"), QByteArray("nonsense")})
        EXPECT_TRUE(clavora::platform::x11WindowTitles(display).isEmpty()) << display.constData();
}

} // namespace
