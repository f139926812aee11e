// The message boxes of an upgrade run drawn by Qt: modal over the window,
// with the texts and icons of run_messages.h and Japanese button labels.
#pragma once

#include "app/run_messages.h"

#include <QMessageBox>

#include <memory>
#include <string_view>

namespace app {

// A box ready for exec(), kept out of the taskbar like the window: the icon
// and buttons of `message`, with `text` (its own text when left out).
std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, QWidget* parent);
std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, std::u16string_view text,
                                            QWidget* parent);

// Shows the box and waits for the answer: true for OK, false for Cancel,
// Escape or the close box.
bool AskOperator(RunMessage message, std::u16string_view text, QWidget* parent);

// The box of a program that could not make its window, shown without one.
// Returns the program's exit status.
int ReportWindowNotMade(std::string_view detail);

}  // namespace app
