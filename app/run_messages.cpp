/*
 * Holds the wording of an upgrade run's messages in one table, and maps each reason for a refused
 * change to its message. A front end takes the id from the refusal, then looks up the row for
 * text, icon and buttons. The table names no GUI types, so the console and the windows can share
 * it.
 */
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
  {RunMessage::kDatabaseInUse,
   u"TAVIServer.mdbはほかのプログラムが使用中のため、変更できませんでした。\r\n"
   u"受注サーバーなどTAVIServer.mdbを使うプログラムをすべて終了してから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kDatabaseReadOnly,
   u"TAVIServer.mdbまたはそのフォルダが読み取り専用のため、変更できませんでした。\r\n"
   u"ファイルとフォルダに書き込みできるようにしてから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kDatabaseOldFormat,
   u"TAVIServer.mdbはこのツールでは変更できない形式（Access 97）のデータベースのため、変更しませんでした。\r\n"
   u"Access 2000以降の形式のTAVIServer.mdbで実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kDatabaseNotFound,
   u"このフォルダにTAVIServer.mdbが見つかりませんでした。\r\n"
   u"TAVIServer.mdbと同じフォルダでプログラムを起動してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kNotADatabase,
   u"TAVIServer.mdbはAccessのデータベースではないため、変更できませんでした。\r\n"
   u"正しいTAVIServer.mdbのあるフォルダでプログラムを起動してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kWrongPassword,
   u"データベースパスワードが違うか入力されていないため、TAVIServer.mdbを開けませんでした。\r\n"
   u"正しいデータベースパスワードを入力して、もう一度実行してください。",
   MessageIcon::kWarning, false},
};
// clang-format on

}  // namespace

// A linear search by id, so rows need not follow the enum's order. The reference points into a
// static table and stays valid for the whole program.
const RunMessageSpec& SpecOf(RunMessage message) {
  for (const RunMessageSpec& message_spec : kMessages) {
    if (message_spec.message == message) return message_spec;
  }
  // Each enumerator has a row, so this is reached just for a value outside the enum; row 0 is the
  // backup prompt.
  return kMessages[0];
}

// For example, kInUse gives kDatabaseInUse, whose row has a warning icon and OK alone. With no
// default label, compilers that check enum switches can point out an enumerator added later.
RunMessage CannotChangeMessage(schema::AccessRefusal refusal) {
  switch (refusal) {
    case schema::AccessRefusal::kInUse: return RunMessage::kDatabaseInUse;
    case schema::AccessRefusal::kReadOnly: return RunMessage::kDatabaseReadOnly;
    case schema::AccessRefusal::kUnsupportedFormat: return RunMessage::kDatabaseOldFormat;
    case schema::AccessRefusal::kFileNotFound: return RunMessage::kDatabaseNotFound;
    case schema::AccessRefusal::kNotDatabase: return RunMessage::kNotADatabase;
    case schema::AccessRefusal::kWrongPassword: return RunMessage::kWrongPassword;
    // No recorded cause falls through to the general "could not open" message.
    case schema::AccessRefusal::kNone: break;
  }
  return RunMessage::kDatabaseUnreachable;
}

}  // namespace app
