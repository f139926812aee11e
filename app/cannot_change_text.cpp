/*
 * Builds the text for a refused run from the message table; only for a database not found is the
 * folder added.
 */
#include "app/cannot_change_text.h"

#include <filesystem>
#include <system_error>

#include "app/run_messages.h"
#include "util/utf8.h"

namespace app {

std::u16string CannotChangeText(schema::AccessRefusal refusal, std::u16string_view folder) {
  const RunMessage message = CannotChangeMessage(refusal);
  std::u16string text(MessageText(message));
  if (message != RunMessage::kDatabaseNotFound || folder.empty()) return text;
  const size_t first_line_end = text.find(u"\r\n");
  if (first_line_end == std::u16string::npos) return text;
  // The 2 steps past CR LF: "A\r\nB" becomes "A\r\nfolder line\r\nB".
  text.insert(first_line_end + 2, u"探したフォルダ：" + std::u16string(folder) + u"\r\n");
  return text;
}

std::u16string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // Failure arrives in `error`, not as an exception; the empty name makes CannotChangeText leave
  // the folder line out.
  if (error) return u"";
  const std::u8string utf8 = folder.u8string();
  return util::FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace app
