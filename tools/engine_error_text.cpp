/*
 * Turns an engine error into the Japanese line shown to the user. A switch picks a fixed sentence
 * by the error's kind, and the exported function puts the engine's own what() text after it in
 * full-width parentheses. Nothing is stored between calls.
 */
#include "tools/engine_error_text.h"

namespace jet_tool {
namespace {

const char* Lead(jet::ErrorKind kind) {
  using jet::ErrorKind;
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // kind that has no sentence yet.
  switch (kind) {
    case ErrorKind::kFileNotFound: return "ファイルが見つかりません";
    case ErrorKind::kNotJetDatabase: return "Access のデータベースではありません";
    case ErrorKind::kUnsupportedVersion: return "この形式のデータベースは読めません";
    case ErrorKind::kWrongPassword: return "データベースパスワードが違うか、入力されていません";
    case ErrorKind::kDamaged:
      return "データベースが破損しています。バックアップしたデータベースを元に戻してください";
    case ErrorKind::kInUse:
      return "ほかのプログラムが使用中です。そのプログラムが終わってから、もう一度実行してください";
    case ErrorKind::kIo: return "ファイルの読み書きでエラーが起きました";
    case ErrorKind::kReadOnly: return "ファイルまたはフォルダが読み取り専用のため、変更できません";
    case ErrorKind::kNotFound: return "指定したテーブルやフィールドがありません";
    case ErrorKind::kExists: return "同じ名前のものがすでにあります";
    case ErrorKind::kInvalidArgument: return "名前または値を受け付けられません";
    case ErrorKind::kUnsupported: return "この変更はできません";
    case ErrorKind::kSyntax: return "SQL 文を解釈できません";
    case ErrorKind::kConstraint: return "キーが重複しているか、必須の値がありません";
    case ErrorKind::kDiskFull: return "ディスクの空き容量が足りません";
    case ErrorKind::kNotAFile: return "ファイルではなくフォルダです";
    case ErrorKind::kJournalForeign:
      return "横にある -journal ファイルはこのデータベースのものではないため、どちらも変更して"
             "いません。-journal ファイルを削除せずにほかのフォルダへ移してから、もう一度実行して"
             "ください";
    case ErrorKind::kJournalUnreadable:
      return "前回の変更が途中で止まっていますが、それを元に戻す -journal ファイルが読み取れない"
             "ため、どちらも変更していません。2つのファイルをほかのフォルダへ移して残し、"
             "バックアップしたデータベースを元に戻してください";
    case ErrorKind::kTooLarge:
      return "データベースが Access の上限（2GB）を超えます。Access で最適化するか古いデータを"
             "削除してください";
  }
  // A value without a case above still gets a sentence, so the caller never builds a string from a
  // null pointer.
  return "エラーが起きました";
}

}  // namespace

// For a kNotFound error whose detail is "no table named X", the result is "指定したテーブルやフィールドがありません（no
// table named X）".
std::string EngineErrorText(const jet::Error& error) {
  return std::string(Lead(error.kind())) + "（" + error.what() + "）";
}

}  // namespace jet_tool
