// A command button as a Windows dialog has it: Enter and the space bar press
// it when it has the focus, without making it a default button. A QPushButton
// outside a QDialog answers Enter only when it is auto-default, and an
// auto-default button is drawn and treated as a default candidate.
#pragma once

#include <QKeyEvent>
#include <QPushButton>

namespace app {

class CommandButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace app
