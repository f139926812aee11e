/*
 * Keeps the wording, icon and buttons of the boxes in one constant table and picks a row by its
 * RunMessage. A refused run takes two steps: CannotChangeMessage turns the AccessRefusal into a
 * RunMessage, then SpecOf, directly or through MessageText, finds the row. The rows are searched
 * by value, so their order is free except for the first, which is also the fallback. The wording
 * matters to code as well: StopText in run_outcome_text.cpp cuts the first line after "ため、" and
 * puts its own ending there.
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
  {RunMessage::kNotAFile,
   u"このフォルダのTAVIServer.mdbはファイルではなくフォルダのため、開けませんでした。\r\n"
   u"TAVIServer.mdbのファイルがあるフォルダでプログラムを起動してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kDatabaseDamaged,
   u"TAVIServer.mdbが破損しているため、変更しませんでした。\r\n"
   u"バックアップしたTAVIServer.mdbを元に戻してから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kDiskFull,
   u"ディスクの空き容量が足りないため、TAVIServer.mdbを変更できませんでした。\r\n"
   u"ディスクの空き容量を増やしてから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kIoError,
   u"TAVIServer.mdbの読み書きでエラーが起きたため、変更できませんでした。\r\n"
   u"ディスクやネットワークの状態を確認してから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kJournalForeign,
   u"同じフォルダにあるTAVIServer.mdb-journalはこのTAVIServer.mdbのものではないため、どちらも変更しませんでした。\r\n"
   u"TAVIServer.mdb-journalを削除せずにほかのフォルダへ移してから、もう一度実行してください。"
   u"TAVIServer.mdb-journalが作られたときのTAVIServer.mdbがある場合は、それを元に戻してから実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kJournalUnreadable,
   u"TAVIServer.mdbの前回の変更が途中で止まっていますが、それを元に戻すTAVIServer.mdb-journalが読み取れないため、どちらも変更しませんでした。\r\n"
   u"TAVIServer.mdbとTAVIServer.mdb-journalをほかのフォルダへ移して残し、バックアップしたTAVIServer.mdbを元に戻してから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kChangesNotMade,
   u"TAVIServer.mdbの更新の一部を行えませんでした。",
   MessageIcon::kWarning, false},
  {RunMessage::kDatabaseTooLarge,
   u"更新するとTAVIServer.mdbがAccessの上限（2GB）を超えるため、変更しませんでした。\r\n"
   u"Accessでデータベースを最適化するか古いデータを削除してから、もう一度実行してください。",
   MessageIcon::kWarning, false},
  {RunMessage::kProgramFailure,
   u"予期しないエラーが起きたため、DizUdedevを終了します。",
   MessageIcon::kWarning, false},
};
// clang-format on

}  // namespace

// The reference points into the constant table and stays valid for the whole program, as does the
// text view inside it. A new RunMessage needs a row of its own.
const RunMessageSpec& SpecOf(RunMessage message) {
  for (const RunMessageSpec& message_spec : kMessages) {
    if (message_spec.message == message) return message_spec;
  }
  // A value without a row gets that of kBackupPrompt, a question with OK and Cancel.
  return kMessages[0];
}

// For example, kInUse gives kDatabaseInUse, whose first line ends "使用中のため、変更できませんでした。". If the run
// had already made changes, StopText keeps it up to "ため、" and adds "残りの変更を行いませんでした。".
RunMessage CannotChangeMessage(schema::AccessRefusal refusal) {
  // There is no default label, so a compiler that checks enum switches can point out a refusal
  // added later without a case here.
  switch (refusal) {
    case schema::AccessRefusal::kInUse: return RunMessage::kDatabaseInUse;
    case schema::AccessRefusal::kReadOnly: return RunMessage::kDatabaseReadOnly;
    case schema::AccessRefusal::kUnsupportedFormat: return RunMessage::kDatabaseOldFormat;
    case schema::AccessRefusal::kFileNotFound: return RunMessage::kDatabaseNotFound;
    case schema::AccessRefusal::kNotDatabase: return RunMessage::kNotADatabase;
    case schema::AccessRefusal::kWrongPassword: return RunMessage::kWrongPassword;
    case schema::AccessRefusal::kNotAFile: return RunMessage::kNotAFile;
    case schema::AccessRefusal::kDamaged: return RunMessage::kDatabaseDamaged;
    case schema::AccessRefusal::kDiskFull: return RunMessage::kDiskFull;
    case schema::AccessRefusal::kIo: return RunMessage::kIoError;
    case schema::AccessRefusal::kJournalForeign: return RunMessage::kJournalForeign;
    case schema::AccessRefusal::kJournalUnreadable: return RunMessage::kJournalUnreadable;
    case schema::AccessRefusal::kTooLarge: return RunMessage::kDatabaseTooLarge;
    // These have no box of their own and share the general one. A value that is too long is
    // explained per change instead, by OwnCauseText, which can name the row and the column.
    case schema::AccessRefusal::kNone:
    case schema::AccessRefusal::kExists:
    case schema::AccessRefusal::kValueTooLong: break;
  }
  // Also reached by a number outside the enum. The first line of this text has no "ため、", so
  // StopText returns the box whole.
  return RunMessage::kDatabaseUnreachable;
}

}  // namespace app
