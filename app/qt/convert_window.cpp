/*
 * Builds the fixed-size window from the rows of kControls and starts an upgrade from its run
 * button. The controls must exist before they are described to assistive technology or wired,
 * because both find them by role. While a run is under way, running_ makes the window refuse to
 * close; a run that reports it cannot go on sets the exit status and closes the window itself.
 */
#include "convert_window.h"

#include "accessibility.h"
#include "app/convert_layout.h"
#include "app/twips.h"
#include "app_fonts.h"
#include "app_icon.h"
#include "command_button.h"
#include "message_boxes.h"
#include "x11_taskbar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <exception>
#include <limits>

namespace app {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QRect ToQRect(const PixelRect& r) { return QRect(r.left, r.top, r.width, r.height); }

// With CustomizeWindowHint Qt adds no title bar parts of its own, so the window gets the caption,
// system menu and close button named here, and no minimize or maximize button.
constexpr Qt::WindowFlags kFixedDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

ConvertWindow::ConvertWindow(schema::Provider& provider, QWidget* parent)
    : QWidget(parent, kFixedDialogFrame), provider_(provider) {
  setObjectName(QStringLiteral("Convert"));
  setWindowTitle(ToQString(kWindowCaption));
  setWindowIcon(AppIcon());
  // No move(): the window manager places a new window where it places any.
  const double dpi = screen()->logicalDotsPerInch();
  // A twip is 1/1440 inch: at 96 dpi, 6660 by 3090 twips come to 444 by 206 pixels.
  setFixedSize(TwipsToPixels(kClientWidthTwips, dpi), TwipsToPixels(kClientHeightTwips, dpi));
  BuildControls();
  DescribeForAssistiveTechnology(*this, *Control<QLabel>(ControlRole::kPasswordLabel),
                                 *Control<QLineEdit>(ControlRole::kPasswordBox),
                                 *Control<QLabel>(ControlRole::kIcon));
  KeepOutOfTaskbar(*this);
}

void ConvertWindow::BuildControls() {
  const double dpi = screen()->logicalDotsPerInch();
  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlSpec& control_spec = kControls[i];
    const QString text = ToQString(control_spec.text);
    QWidget* control = nullptr;
    switch (control_spec.kind) {
      case ControlKind::kCommandButton: {
        auto* button = new CommandButton(text, this);
        // Neither button is a default one; CommandButton itself answers Enter when it has the
        // focus.
        button->setAutoDefault(false);
        button->setDefault(false);
        control = button;
        break;
      }
      case ControlKind::kLabel: {
        auto* label = new QLabel(text, this);
        // Plain text keeps Qt from guessing that a label holds rich text markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = label;
        break;
      }
      case ControlKind::kPictureBox: {
        auto* picture = new QLabel(this);
        picture->setPixmap(AppIcon().pixmap(32, 32));
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A picture box takes the focus in its turn, though it draws no frame.
        picture->setFocusPolicy(Qt::StrongFocus);
        control = picture;
        break;
      }
      case ControlKind::kTextBox: {
        auto* password = new QLineEdit(this);
        password->setEchoMode(QLineEdit::Password);
        // QLineEdit stops at 32767 characters unless told otherwise, and would cut a longer
        // password without a word.
        password->setMaxLength(std::numeric_limits<int>::max());
        control = password;
        break;
      }
    }
    // Kept at the same index as its row in kControls, so a row number found by role also finds the
    // widget.
    controls_[i] = control;
    control->setObjectName(QString::fromLatin1(control_spec.name.data(),
                                               static_cast<qsizetype>(control_spec.name.size())));
    control->setGeometry(ToQRect(TwipsToPixels(control_spec.place, dpi)));
    if (control_spec.font == ControlFont::kGothic) control->setFont(WindowTextFont());
    // Labels are passed over, so the chain runs CancelButton, Picture1, Update_Button, dbPasswd.
    if (TakesFocus(control_spec.kind)) {
      if (previous != nullptr) setTabOrder(previous, control);
      if (first == nullptr) first = control;
      previous = control;
    }
  }
  // Closes the ring: Tab on the last control leads back to the first.
  if (previous != nullptr && first != nullptr) setTabOrder(previous, first);
  // The first row that takes focus is the cancel button, so Enter pressed straight away closes the
  // window and starts no run.
  if (first != nullptr) first->setFocus();

  connect(Control<QPushButton>(ControlRole::kRunButton), &QPushButton::clicked, this,
          &ConvertWindow::RunUpgrade);
  connect(Control<QPushButton>(ControlRole::kCancelButton), &QPushButton::clicked, this,
          &QWidget::close);
}

void ConvertWindow::RunUpgrade() {
  running_ = true;
  const bool goes_on = RunUpgradeShowingFailure(provider_);
  // Must be cleared before close() below, or closeEvent would ignore that request too.
  running_ = false;
  if (goes_on) return;
  exit_status_ = 1;
  close();
}

void ConvertWindow::closeEvent(QCloseEvent* event) {
  // A close request that arrives while the run repaints the window waits in
  // vain: a run, once confirmed, goes on to its last message.
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool ConvertWindow::ShowMessage(RunMessage message, std::u16string_view text) {
  return AskOperator(message, text, this);
}

void ConvertWindow::RepaintNow() {
  // Pending paints are handled, while clicks and keys stay queued, so a second press of the run
  // button cannot start a run inside this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::u16string ConvertWindow::CurrentPassword() {
  // Read from the box at each call, so the result is what it holds at that moment; text() gives
  // the real characters, not the mask.
  return Control<QLineEdit>(ControlRole::kPasswordBox)->text().toStdU16String();
}

}  // namespace app
