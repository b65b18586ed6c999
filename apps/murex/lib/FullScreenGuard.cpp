/*
 * Asks the X server, through Qt's xcb connection, which window the window manager reports as
 * active on the first screen, and whether that window's _NET_WM_STATE lists
 * _NET_WM_STATE_FULLSCREEN. Each call makes fresh round trips, three atom look-ups and two
 * property reads, with nothing cached. Any missing piece (no X11 interface, a broken connection,
 * an unknown atom, no active window) answers false.
 */
#include "murex/lib/FullScreenGuard.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace viv::murex {

namespace {

// With only_if_exists set to 1, an atom no client has made comes back as NONE instead of being
// created. A failed reply also gives NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The atoms of a window property (at most 64 of them).
bool propertyHolds(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t wanted) {
    // The length is counted in 32-bit units, so at most 64 atoms are read and a longer list is cut
    // off.
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!r)
        return false;
    bool found = false;
    if (r->format == 32 && r->type == XCB_ATOM_ATOM) {
        auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(r));
        // The value length is in bytes, and each atom takes four.
        int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n && !found; ++i) found = atoms[i] == wanted;
    }
    std::free(r);
    return found;
}

xcb_window_t activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t activeAtom) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!r)
        return XCB_WINDOW_NONE;
    xcb_window_t w = XCB_WINDOW_NONE;
    // One 32-bit item was asked for. The length check makes sure a whole window id arrived before
    // it is read.
    if (r->format == 32 && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) >= 4)
        w = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return w;
}

}  // namespace

bool FullScreenGuard::fullScreenAppActive() const {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return false;
    xcb_connection_t* c = x11->connection();
    if (!c || xcb_connection_has_error(c))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // rem is zero when the setup lists no screens.
    if (!it.rem)
        return false;
    xcb_window_t root = it.data->root;
    xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    xcb_atom_t state = atom(c, "_NET_WM_STATE");
    xcb_atom_t fullScreen = atom(c, "_NET_WM_STATE_FULLSCREEN");
    if (active == XCB_ATOM_NONE || state == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
        return false;
    xcb_window_t w = activeWindow(c, root, active);
    if (w == XCB_WINDOW_NONE)
        return false;
    return propertyHolds(c, w, state, fullScreen);
}

}  // namespace viv::murex
