#include "message_boxes.h"

#include <string>

#include "util/wide_text.h"

namespace app::win32 {
namespace {

UINT IconFlag(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kQuestion: return MB_ICONQUESTION;
    case MessageIcon::kInformation: return MB_ICONINFORMATION;
    case MessageIcon::kWarning: return MB_ICONWARNING;
  }
  return 0;
}

}  // namespace

UINT MessageBoxFlags(RunMessage message) {
  const RunMessageSpec& message_spec = SpecOf(message);
  const UINT buttons = message_spec.offers_cancel ? MB_OKCANCEL : MB_OK;
  return buttons | IconFlag(message_spec.icon) | MB_DEFBUTTON1 | MB_APPLMODAL;
}

bool AskOperator(RunMessage message, HWND owner) {
  return AskOperator(message, MessageText(message), owner);
}

bool AskOperator(RunMessage message, std::u16string_view message_text, HWND owner) {
  const std::wstring text = util::ToWide(message_text);
  const std::wstring title = util::ToWide(kMessageTitle);
  // The button labels of a Japanese system ("OK", "キャンセル"), where the
  // system has them, whatever the language of the session.
  const WORD japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);
  return MessageBoxExW(owner, text.c_str(), title.c_str(), MessageBoxFlags(message), japanese) ==
         IDOK;
}

}  // namespace app::win32
