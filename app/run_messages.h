// The message boxes of an upgrade run, as every front end shows them: modal
// over the window, titled "TAVIConvert", with a fixed Japanese text, an icon
// and OK alone or OK and Cancel, OK being the default button.
#pragma once

#include <string_view>

namespace app {

enum class RunMessage {
  kBackupPrompt,         // OK / Cancel: has a backup been made?
  kCompletion,           // OK: the run is over.
  kDatabaseUnreachable,  // OK: not one access could open the database.
};

enum class MessageIcon { kQuestion, kInformation, kWarning };

struct RunMessageSpec {
  RunMessage message;
  std::u16string_view text;  // lines are joined by CR LF
  MessageIcon icon;
  bool offers_cancel;
};

inline constexpr std::u16string_view kMessageTitle = u"TAVIConvert";

const RunMessageSpec& SpecOf(RunMessage message);

// The text as the operator reads it; lines are joined by CR LF.
inline std::u16string_view MessageText(RunMessage message) { return SpecOf(message).text; }

}  // namespace app
