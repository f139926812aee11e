/*
 * Builds the operator's message boxes and turns the button pressed into a bool. Both
 * MakeMessageBox overloads end in the one that takes a text: the icon and the Cancel button come
 * from the table row SpecOf finds, while the wording may be the caller's own. AskOperator makes a
 * box, blocks in exec() and destroys the box on return, and ReportWindowNotMade uses it without a
 * parent before giving exit status 1.
 */
#include "message_boxes.h"

#include "app/program_failure_text.h"
#include "app_fonts.h"
#include "x11_taskbar.h"

#include <QPushButton>

namespace app {
namespace {

// The length is passed because a view need not end in a null character.
QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kQuestion: return QMessageBox::Question;
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, QWidget* parent) {
  return MakeMessageBox(message, MessageText(message), parent);
}

std::unique_ptr<QMessageBox> MakeMessageBox(RunMessage message, std::u16string_view message_text,
                                            QWidget* parent) {
  const RunMessageSpec& message_spec = SpecOf(message);
  // Qt shows a raw CR as nothing, but keeps it in the text; LF alone breaks the line.
  QString text = ToQString(message_text);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

  auto box = std::make_unique<QMessageBox>(ToQtIcon(message_spec.icon), ToQString(kMessageTitle),
                                           text, QMessageBox::NoButton, parent);
  // Left to guess, Qt could take an error detail that contains tags for rich text and hide part of
  // it.
  box->setTextFormat(Qt::PlainText);
  box->setFont(MessageFont());
  // The labels a Japanese system gives its standard buttons, whatever the locale.
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  ok->setText(QStringLiteral("OK"));
  if (message_spec.offers_cancel) {
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("キャンセル"));
    box->setEscapeButton(cancel);
  } else {
    // With OK alone, Escape and the close box count as OK, so AskOperator returns true for them.
    box->setEscapeButton(ok);
  }
  box->setDefaultButton(QMessageBox::Ok);
  KeepOutOfTaskbar(*box);
  return box;
}

bool AskOperator(RunMessage message, std::u16string_view text, QWidget* parent) {
  std::unique_ptr<QMessageBox> box = MakeMessageBox(message, text, parent);
  box->exec();
  // The buttons belong to the box, so they are compared while it is still alive.
  return box->clickedButton() == box->button(QMessageBox::Ok);
}

int ReportWindowNotMade(std::string_view detail) {
  AskOperator(RunMessage::kProgramFailure,
              ProgramFailureText(ProgramFailure::kWindowNotMade, detail), nullptr);
  return 1;
}

}  // namespace app
