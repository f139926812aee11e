// Keeps a top-level widget out of the taskbar on X11, where Qt has no flag
// for it. Elsewhere it does nothing.
#pragma once

class QWidget;

namespace app {

// Call before the widget is first shown: it creates the native window and
// adds _NET_WM_STATE_SKIP_TASKBAR to its _NET_WM_STATE, which Qt keeps when it
// maps the window and the window manager reads at that moment.
void KeepOutOfTaskbar(QWidget& widget);

}  // namespace app
