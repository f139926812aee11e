#include "app/program_failure_text.h"

#include "app/run_messages.h"
#include "util/utf8.h"

namespace app {

std::u16string ProgramFailureText(ProgramFailure failure, std::string_view detail) {
  std::u16string text;
  if (failure == ProgramFailure::kWindowNotMade) {
    text =
        u"DizUdedevのウィンドウを作れなかったため、終了します。TAVIServer.mdbは変更していません。";
  } else {
    // A change the error cut off is undone (the journal sees to it), and a
    // later run makes what is missing.
    text = std::u16string(MessageText(RunMessage::kProgramFailure)) +
           u"\r\n更新の途中だった場合、途中の変更は元に戻ります。"
           u"もう一度実行すると、残りの変更が行われます。";
  }
  return text + u"\r\n詳細：" + util::FromUtf8(detail);
}

}  // namespace app
