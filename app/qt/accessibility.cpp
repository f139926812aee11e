#include "accessibility.h"

#include "app/accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace app {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The window's own interface: a dialog. Every other widget keeps Qt's.
QAccessibleInterface* DialogRoleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || !widget->isWindow() || !widget->property("taviDialogRole").toBool())
    return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Dialog);
}

}  // namespace

void DescribeForAssistiveTechnology(QWidget& window) {
  static const bool installed = [] {
    QAccessible::installFactory(DialogRoleFactory);
    return true;
  }();
  (void)installed;
  window.setProperty("taviDialogRole", true);

  auto* label = window.findChild<QLabel*>(QString::fromLatin1(
      kPasswordLabelControl.data(), static_cast<qsizetype>(kPasswordLabelControl.size())));
  auto* password = window.findChild<QLineEdit*>(QStringLiteral("dbPasswd"));
  if (label != nullptr && password != nullptr) {
    // The buddy is the label-for / labelled-by relation Qt reports.
    label->setBuddy(password);
    password->setAccessibleName(label->text());
  }
  if (auto* picture = window.findChild<QLabel*>(QStringLiteral("Picture1")))
    picture->setAccessibleName(ToQString(kPictureBoxName));
}

}  // namespace app
