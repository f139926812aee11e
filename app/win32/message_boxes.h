// The message boxes of an upgrade run as Windows shows them: MessageBoxW,
// modal over the window, with the texts and icons of run_messages.h.
#pragma once

#include "app/run_messages.h"

#include <windows.h>

namespace app::win32 {

// The MB_ flags of the box: its icon and buttons, OK being the default.
UINT MessageBoxFlags(RunMessage message);

// Shows the box over `owner`, which it disables until the answer, and waits
// for the answer: true for OK, false for Cancel, Escape or the close box.
bool AskOperator(RunMessage message, HWND owner);

}  // namespace app::win32
