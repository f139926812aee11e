#include "app/run_outcome_text.h"

#include <string_view>

#include "app/run_messages.h"
#include "util/utf8.h"

namespace app {
namespace {

using schema::AccessRefusal;
using upgrade::ChangeNotMade;
using upgrade::SchemaStep;
using upgrade::StepOperation;

constexpr std::u16string_view kLineBreak = u"\r\n";

// The type a type change gives its column, as Access names it.
std::u16string TargetTypeName(std::u16string_view type_text) {
  if (type_text == u"MEMO") return u"メモ型";
  if (type_text == u"Text(255)") return u"テキスト型（255文字）";
  return std::u16string(type_text);
}

std::u16string Quoted(std::u16string_view name) { return u"「" + std::u16string(name) + u"」"; }

// Why one change failed by itself, and what to do about it.
std::u16string OwnCauseText(const ChangeNotMade& change) {
  if (change.cause == AccessRefusal::kValueTooLong) {
    const std::u16string where =
        change.row_key.empty() ? u"ある行" : u"キーが " + change.row_key + u" の行";
    const std::u16string column = change.step ? Quoted(change.step->column) : u"";
    return where + u"の" + column +
           u"の値が新しい型に入りきらない長さです。その値を短くしてから、もう一度実行してください"
           u"。";
  }
  return u"データベースがこの変更を受け付けませんでした（" + util::FromUtf8(change.detail) +
         u"）。";
}

std::u16string ChangeLine(const ChangeNotMade& change) {
  if (change.step) return u"・" + ChangeDescription(*change.step);
  if (change.fixup_table.empty()) return u"・参照データ（HDS_Invoice、HDS_Time、HDS_Type）の修正";
  return u"・" + change.fixup_table + u"テーブルの参照データの修正";
}

// A cause of the change's own, as against the failure that stopped the run
// before or while the change was made, which the box tells once.
bool HasOwnCause(const ChangeNotMade& change) { return !upgrade::StopsTheRun(change.cause); }

// Column additions to one table that failed for the same reason go on one
// line, so that a run stopped early, or a table that is missing, does not
// fill the screen.
bool SameLine(const ChangeNotMade& a, const ChangeNotMade& b) {
  const bool both_additions = a.step && b.step && a.step->operation == StepOperation::kAddColumn &&
                              b.step->operation == StepOperation::kAddColumn &&
                              a.step->table == b.step->table;
  if (!both_additions) return false;
  const bool own = HasOwnCause(a);
  if (own != HasOwnCause(b)) return false;
  return !own || (a.cause == b.cause && a.detail == b.detail && a.row_key == b.row_key);
}

// The box of the failure that stopped the run, told of a run that had made
// changes before it: "…のため、変更できませんでした" would deny those, so its
// first line keeps the cause and says that the rest was not made.
std::u16string StopText(AccessRefusal stopped_by) {
  const std::u16string_view box = MessageText(CannotChangeMessage(stopped_by));
  const size_t line_end = box.find(kLineBreak);
  const std::u16string_view first = box.substr(0, line_end);
  const std::u16string_view rest =
      line_end == std::u16string_view::npos ? u"" : box.substr(line_end);
  constexpr std::u16string_view kBecause = u"ため、";
  const size_t because = first.find(kBecause);
  if (because == std::u16string_view::npos) return std::u16string(box);
  return std::u16string(first.substr(0, because + kBecause.size())) +
         u"残りの変更を行いませんでした。" + std::u16string(rest);
}

}  // namespace

std::u16string ChangeDescription(const SchemaStep& step) {
  std::u16string table(step.table);
  switch (step.operation) {
    case StepOperation::kAddColumn:
      return table + u"テーブルへのフィールド" + Quoted(step.column) + u"の追加";
    case StepOperation::kCreateTable: return u"テーブル" + Quoted(step.table) + u"の作成";
    case StepOperation::kAlterColumn:
      return table + u"テーブルのフィールド" + Quoted(step.column) + u"の" +
             TargetTypeName(step.type) + u"への変更";
  }
  return table;
}

std::u16string ChangesNotMadeText(const upgrade::RunReport& report) {
  std::u16string text =
      u"TAVIServer.mdbの更新の一部を行えませんでした。次の変更はまだ行われていません。";
  text += kLineBreak;
  const auto& changes = report.not_made;
  for (size_t i = 0; i < changes.size();) {
    const ChangeNotMade& change = changes[i];
    size_t end = i + 1;
    while (end < changes.size() && SameLine(change, changes[end])) ++end;
    if (end - i == 1) {
      text += ChangeLine(change);
    } else {
      text += u"・" + std::u16string(change.step->table) + u"テーブルへのフィールド";
      for (size_t k = i; k < end; ++k) text += Quoted(changes[k].step->column);
      text += u"の追加";
    }
    text += kLineBreak;
    // A cause of the change's own; the failure that stopped the run is told
    // once below.
    if (HasOwnCause(change)) {
      text += u"　原因：" + OwnCauseText(change);
      text += kLineBreak;
    }
    i = end;
  }
  if (report.stopped_by != AccessRefusal::kNone) {
    text += StopText(report.stopped_by);
    text += kLineBreak;
  }
  if (report.batches_committed > 0) text += u"この実行で行われた変更はそのまま残っています。";
  text += u"原因を取り除いてからもう一度実行すると、残りの変更が行われます。";
  return text;
}

std::u16string StepFailedLine(const SchemaStep& step, const schema::DatabaseError& error) {
  const ChangeNotMade change{
      .step = &step, .cause = error.refusal(), .row_key = error.row_key(), .detail = error.what()};
  return u"  " + ChangeDescription(step) + u"を行えませんでした：" + OwnCauseText(change);
}

}  // namespace app
