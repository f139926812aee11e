#include "run_messages.h"

namespace app {
namespace {

// clang-format off
constexpr RunMessageSpec kMessages[] = {
  {RunMessage::kBackupPrompt,
   u"TAVIServer.mdbのバックアップは行いましたか？\r\n"
   u"バックアップを行っていない場合は処理をキャンセルして先にバックアップを行ってください。",
   MessageIcon::kQuestion, true},
  {RunMessage::kCompletion,
   u"処理を終了しました。",
   MessageIcon::kInformation, false},
  {RunMessage::kDatabaseUnreachable,
   u"TAVIServer.mdbを開けませんでした。\r\n"
   u"TAVIServer.mdbと同じフォルダでプログラムを起動したか、データベースパスワードが正しいかを確認してください。",
   MessageIcon::kWarning, false},
};
// clang-format on

}  // namespace

const RunMessageSpec& SpecOf(RunMessage message) {
  for (const RunMessageSpec& message_spec : kMessages) {
    if (message_spec.message == message) return message_spec;
  }
  return kMessages[0];
}

}  // namespace app
