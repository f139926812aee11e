/*
 * Turns a message id into a modal Qt box and the operator's answer into a bool. Each id selects a
 * row of one table that fixes its text, its icon and whether Cancel is offered; the box is then
 * built from that row, shown and destroyed before the answer is returned.
 */
#include "message_boxes.h"

#include "app_fonts.h"
#include "x11_taskbar.h"

#include <QPushButton>

namespace app {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct MessageSpec {
  RunMessage message;
  std::u16string_view text;
  QMessageBox::Icon icon;
  bool offers_cancel;
};

// clang-format off
constexpr MessageSpec kMessages[] = {
  {RunMessage::kBackupPrompt,
   u"TAVIServer.mdbのバックアップは行いましたか？\r\n"
   u"バックアップを行っていない場合は処理をキャンセルして先にバックアップを行ってください。",
   QMessageBox::Question, true},
  {RunMessage::kCompletion,
   u"処理を終了しました。",
   QMessageBox::Information, false},
  {RunMessage::kDatabaseUnreachable,
   u"TAVIServer.mdbを開けませんでした。\r\n"
   u"TAVIServer.mdbと同じフォルダでプログラムを起動したか、データベースパスワードが正しいかを確認してください。",
   QMessageBox::Warning, false},
};
// clang-format on

const MessageSpec& SpecOf(RunMessage message) {
  for (const MessageSpec& message_spec : kMessages) {
    if (message_spec.message == message) return message_spec;
  }
  // Each of the three enumerators has a row, so this serves just a value outside the enum, which
  // gets the backup prompt.
  return kMessages[0];
}

}  // namespace

std::u16string_view MessageText(RunMessage message) { return SpecOf(message).text; }

std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, QWidget* parent) {
  const MessageSpec& message_spec = SpecOf(message);
  // Qt shows a raw CR as nothing, but keeps it in the text; LF alone breaks the line.
  QString text = ToQString(message_spec.text);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

  // Starts with no buttons, because each one is added below, where its label can be set.
  auto box = std::make_unique<QMessageBox>(message_spec.icon, ToQString(kMessageTitle), text,
                                           QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  box->setFont(MessageFont());
  // The labels a Japanese system gives its standard buttons, whatever the locale.
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  ok->setText(QStringLiteral("OK"));
  if (message_spec.offers_cancel) {
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("キャンセル"));
    // Escape and the close box then count as a click on Cancel, which AskOperator returns as
    // false.
    box->setEscapeButton(cancel);
  } else {
    // With OK alone, Escape also yields OK, so AskOperator returns true.
    box->setEscapeButton(ok);
  }
  box->setDefaultButton(QMessageBox::Ok);
  KeepOutOfTaskbar(*box);
  return box;
}

bool AskOperator(RunMessage message, QWidget* parent) {
  std::unique_ptr<QMessageBox> box = MakeMessageBox(message, parent);
  box->exec();
  // Compares button pointers, so the result does not depend on the labels set above.
  return box->clickedButton() == box->button(QMessageBox::Ok);
}

}  // namespace app
