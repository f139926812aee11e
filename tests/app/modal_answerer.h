// Answers the modal message boxes that code under test opens with exec().
// A polling timer finds the active modal box, writes down what it shows and
// answers it as a person would: with a key sent to the widget that has the
// focus, or with the close box. A box that comes when no answer is left is
// closed too and counts as unexpected, so a test never hangs on a box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace app_test {

enum class Answer { kReturn, kSpace, kEscape, kCloseBox, kClickCancel };

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList button_texts;  // in the order the box lays them out
  QString default_button;
  QString focused_button;
  QFont font;
  bool window_modal_or_more = false;
  bool parent_is_window = false;
  bool answered = false;  // false: closed because no answer was left
};

class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::deque<Answer> answers, QWidget* expected_parent = nullptr)
      : answers_(std::move(answers)), parent_(expected_parent) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  // Called with each box just before it is answered.
  void BeforeEachAnswer(std::function<void(QMessageBox&)> hook) { before_ = std::move(hook); }

  const std::vector<SeenBox>& seen() const { return seen_; }
  bool all_answered() const { return answers_.empty(); }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == last_) return;
    // A person answers once the box has come up and taken the keyboard; a box
    // that never takes it is closed after a while, unanswered.
    if (box != waiting_for_) {
      waiting_for_ = box;
      waiting_.start();
    }
    const bool has_keyboard = QApplication::activeWindow() == box &&
                              QApplication::focusWidget() != nullptr &&
                              QApplication::focusWidget()->window() == box;
    if (!has_keyboard) {
      if (waiting_.elapsed() < kPatienceMs) return;
      last_ = box;
      seen_.push_back(SeenBox{box->windowTitle(), box->text()});
      box->close();
      return;
    }
    last_ = box;
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.font = box->font();
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    for (QAbstractButton* b : buttons) seen.button_texts << b->text();
    if (box->defaultButton() != nullptr) seen.default_button = box->defaultButton()->text();
    if (auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
      seen.focused_button = focused->text();
    }
    seen.window_modal_or_more = box->isModal();
    seen.parent_is_window = parent_ != nullptr && box->parentWidget() == parent_;
    seen.answered = !answers_.empty();
    const Answer answer = seen.answered ? answers_.front() : Answer::kCloseBox;
    if (seen.answered) answers_.pop_front();
    seen_.push_back(seen);
    if (before_) before_(*box);
    Send(*box, answer);
  }

  static void Send(QMessageBox& box, Answer answer) {
    QWidget* target = QApplication::focusWidget();
    switch (answer) {
      case Answer::kReturn: QTest::keyClick(target, Qt::Key_Return); break;
      case Answer::kSpace: QTest::keyClick(target, Qt::Key_Space); break;
      case Answer::kEscape: QTest::keyClick(target, Qt::Key_Escape); break;
      case Answer::kCloseBox: box.close(); break;
      case Answer::kClickCancel: box.button(QMessageBox::Cancel)->click(); break;
    }
  }

  std::deque<Answer> answers_;
  QWidget* parent_;
  static constexpr qint64 kPatienceMs = 5000;

  std::function<void(QMessageBox&)> before_;
  QPointer<QMessageBox> waiting_for_;
  QElapsedTimer waiting_;
  std::vector<SeenBox> seen_;
  QPointer<QMessageBox> last_;
  QTimer timer_;
};

}  // namespace app_test
