// The message boxes of an upgrade run: modal over the window, titled
// "TAVIConvert", with Japanese texts and button labels.
#pragma once

#include <QMessageBox>

#include <memory>
#include <string_view>

namespace app {

enum class RunMessage {
  kBackupPrompt,         // OK / Cancel, OK by default: has a backup been made?
  kCompletion,           // OK: the run is over.
  kDatabaseUnreachable,  // OK: not one access could open the database.
};

inline constexpr std::u16string_view kMessageTitle = u"TAVIConvert";

// The text as the operator reads it; lines are joined by CR LF.
std::u16string_view MessageText(RunMessage message);

// A box ready for exec(), kept out of the taskbar like the window.
std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, QWidget* parent);

// Shows the box and waits for the answer: true for OK, false for Cancel,
// Escape or the close box.
bool AskOperator(RunMessage message, QWidget* parent);

}  // namespace app
