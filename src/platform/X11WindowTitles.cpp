// The titles of the top-level windows of an X display: the window manager's client list
// (_NET_CLIENT_LIST), else, without a window manager that keeps one, the mapped children of
// the root window. Each title is _NET_WM_NAME (UTF-8), else WM_NAME (Latin-1).
#include "platform/SignPadPrograms.h"

#ifdef CLAVORA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#endif

namespace clavora::platform {

#ifdef CLAVORA_HAVE_XCB
namespace {

// A reply of xcb, freed with free().
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;
// The calls here pass no error pointer, so a failed request shows as a null reply, which the
// callers test for.
template <typename T>
XcbReply<T> reply(T* r) {
    return XcbReply<T>(r, &std::free);
}

// With onlyIfExists the server does not create the name: one that nobody has used yet gives
// XCB_ATOM_NONE, and property() answers that with ''.
xcb_atom_t atom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    const auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's bytes ('' when the window has none of that type); at most 64 KiB are read.
QByteArray property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    if (prop == XCB_ATOM_NONE) return {};
    // The length counts units of 4 bytes: 16384 * 4 = 65536 bytes.
    const auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 16384), nullptr));
    if (!r || r->type == XCB_ATOM_NONE) return {};
    // A property of another type comes back with its own type but no bytes, so the length test
    // catches it.
    const int len = xcb_get_property_value_length(r.get());
    if (len <= 0) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), len);
}

std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* c, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST", true);
    const QByteArray list = property(c, root, clientList, XCB_ATOM_WINDOW);
    if (!list.isEmpty()) {
        const auto* ids = reinterpret_cast<const xcb_window_t*>(list.constData());
        // The bytes are an array of 32-bit window ids: 12 bytes give 3 windows.
        windows.assign(ids, ids + list.size() / static_cast<qsizetype>(sizeof(xcb_window_t)));
        return windows;
    }
    const auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const auto attr =
            reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // Left out are windows that are not shown and override-redirect ones, such as menus and
        // tool tips, which a window manager does not manage.
        if (attr && attr->map_state == XCB_MAP_STATE_VIEWABLE && !attr->override_redirect)
            windows.push_back(children[i]);
    }
    return windows;
}

} // namespace

QStringList x11WindowTitles(const QByteArray& displayName) {
    if (displayName.isEmpty()) return {};
    int screenNumber = 0;
    // The deleter closes the connection on the early returns too.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(displayName.constData(), &screenNumber), &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    // xcb_connect reports a failure through the connection's error state, not through a null
    // pointer, so this test has to come before the setup is read.
    if (!c || xcb_connection_has_error(c)) return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For a display named ":0.1" screenNumber is 1. rem counts the screens left, so a number past
    // the last screen ends with none and gives no titles.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return {};
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME", true);
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING", true);
    QStringList titles;
    for (const xcb_window_t w : topLevelWindows(c, root)) {
        const QByteArray name = property(c, w, netName, utf8);
        const QString title =
            !name.isEmpty() ? QString::fromUtf8(name) : QString::fromLatin1(property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        if (!title.isEmpty()) titles << title;
    }
    return titles;
}
#else
// Built without xcb there is no way to ask, and the answer is the same as for a display that does
// not respond.
QStringList x11WindowTitles(const QByteArray&) {
    return {};
}
#endif

} // namespace clavora::platform
