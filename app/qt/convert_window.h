// The window Convert drawn by Qt: the tool's only window. It tells the
// operator what the tool is for, takes the database password and starts
// upgrade runs; it is also the run's operator, answering through modal
// message boxes.
#pragma once

#include "app/convert_layout.h"
#include "app/window_operator.h"

#include <QWidget>

#include <array>
#include <string>

namespace schema {
class Provider;
}

namespace app {

class ConvertWindow final : public QWidget, public WindowOperator {
 public:
  // Every run goes to `provider`, which must outlive the window.
  explicit ConvertWindow(schema::Provider& provider, QWidget* parent = nullptr);

  std::u16string CurrentPassword() override;

  // 0, or 1 once the window has ended the program on an error no box of a
  // run covers (after its box).
  int exit_status() const { return exit_status_; }

 protected:
  bool ShowMessage(RunMessage message, std::u16string_view text) override;
  void RepaintNow() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // The control of convert_layout.h with `role`.
  template <typename Widget>
  Widget* Control(ControlRole role) const {
    return static_cast<Widget*>(controls_[ControlIndex(role)]);
  }
  void RunUpgrade();

  schema::Provider& provider_;
  // The controls, in the order of kControls.
  std::array<QWidget*, kControls.size()> controls_ = {};
  // A run holds the window from the click to its last message box.
  bool running_ = false;
  int exit_status_ = 0;
};

}  // namespace app
