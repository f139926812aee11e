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

void DescribeForAssistiveTechnology(QWidget& window, QLabel& password_label, QLineEdit& password,
                                    QLabel& picture) {
  static const bool installed = [] {
    QAccessible::installFactory(DialogRoleFactory);
    return true;
  }();
  (void)installed;
  window.setProperty("taviDialogRole", true);

  // The buddy is the label-for / labelled-by relation Qt reports.
  password_label.setBuddy(&password);
  password.setAccessibleName(password_label.text());
  picture.setAccessibleName(ToQString(kPictureBoxName));
}

}  // namespace app
