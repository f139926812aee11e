/*
 * Marks a window as skipped by the taskbar through a window property set over Qt's own X11
 * connection; built without TAVI_HAVE_XCB, the same function is empty, so callers need no
 * condition.
 */
#include "x11_taskbar.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(TAVI_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace app {

#if defined(TAVI_HAVE_XCB)
namespace {

// Waits for the server's reply. The 0 makes the server create a name it does not know yet, so
// XCB_ATOM_NONE means that the request failed.
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void KeepOutOfTaskbar(QWidget& widget) {
  // The offscreen platform also offers the X11 interface, with no connection.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();

  // winId() creates the native window if there is none yet, giving the property a window to sit
  // on.
  const auto window = static_cast<xcb_window_t>(widget.winId());
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) return;
  // Appending one 32-bit atom keeps the states already listed; replacing would drop them.
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1, &skip);
  xcb_flush(connection);
}

#else

void KeepOutOfTaskbar(QWidget&) {}

#endif

}  // namespace app
