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
// `text` is the box's text (its own when left out).
bool AskOperator(RunMessage message, HWND owner);
bool AskOperator(RunMessage message, std::u16string_view text, HWND owner);

}  // namespace app::win32
