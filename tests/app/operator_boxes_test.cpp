// The window as the run's operator: the three message boxes it shows, what
// they say, how they look and which answer each key or the close box gives.
#include "app/app_setup.h"
#include "app/convert_window.h"
#include "modal_answerer.h"
#include "refusing_provider.h"

#include <QApplication>
#include <QTest>

#include <memory>

using app::ConvertWindow;
using app_test::Answer;
using app_test::ModalAnswerer;
using app_test::RefusingProvider;
using app_test::SeenBox;

Q_DECLARE_METATYPE(Answer)

namespace {

const QString kPromptText = QStringLiteral(
    "TAVIServer.mdbのバックアップは行いましたか？\n"
    "バックアップを行っていない場合は処理をキャンセルして先にバックアップを行ってください。");

}  // namespace

class OperatorBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  void init() {
    provider_ = std::make_unique<RefusingProvider>();
    window_ = std::make_unique<ConvertWindow>(*provider_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    // Showing a box never reaches the database.
    QCOMPARE(provider_->calls(), 0);
  }

  void backupPromptAsksWithOkAndCancel() {
    ModalAnswerer answerer({Answer::kReturn}, window_.get());
    QVERIFY(window_->ConfirmBackup());
    QCOMPARE(answerer.seen().size(), size_t{1});
    const SeenBox& box = answerer.seen()[0];
    QCOMPARE(box.title, QStringLiteral("TAVIConvert"));
    QCOMPARE(box.text, kPromptText);
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.button_texts, (QStringList{"OK", QStringLiteral("キャンセル")}));
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    QCOMPARE(box.focused_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
    QVERIFY(box.parent_is_window);
  }

  void backupPromptAnswers_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Return answers OK") << Answer::kReturn << true;
    QTest::newRow("Space on the focused OK") << Answer::kSpace << true;
    QTest::newRow("Escape is Cancel") << Answer::kEscape << false;
    QTest::newRow("close box is Cancel") << Answer::kCloseBox << false;
    QTest::newRow("Cancel button") << Answer::kClickCancel << false;
  }
  void backupPromptAnswers() {
    QFETCH(Answer, answer);
    QFETCH(bool, confirmed);
    ModalAnswerer answerer({answer}, window_.get());
    QCOMPARE(window_->ConfirmBackup(), confirmed);
    QVERIFY(answerer.all_answered());
    QCOMPARE(answerer.seen().size(), size_t{1});
    QVERIFY(answerer.seen()[0].answered);
  }

  void completionSaysTheRunIsOver() {
    ModalAnswerer answerer({Answer::kReturn}, window_.get());
    window_->ReportCompletion();
    QCOMPARE(answerer.seen().size(), size_t{1});
    const SeenBox& box = answerer.seen()[0];
    QCOMPARE(box.title, QStringLiteral("TAVIConvert"));
    QCOMPARE(box.text, QStringLiteral("処理を終了しました。"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.button_texts, QStringList{"OK"});
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
    QVERIFY(box.parent_is_window);
  }

  void unreachableDatabaseTellsWhatToCheck() {
    ModalAnswerer answerer({Answer::kReturn}, window_.get());
    window_->ReportDatabaseUnreachable();
    QCOMPARE(answerer.seen().size(), size_t{1});
    const SeenBox& box = answerer.seen()[0];
    QCOMPARE(box.title, QStringLiteral("TAVIConvert"));
    QCOMPARE(box.text,
             QStringLiteral("TAVIServer.mdbを開けませんでした。\n"
                            "TAVIServer.mdbと同じフォルダでプログラムを起動したか、"
                            "データベースパスワードが正しいかを確認してください。"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.button_texts, QStringList{"OK"});
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
  }

  void oneButtonBoxesCloseOnEveryAnswer_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("completion, Escape") << false << Answer::kEscape;
    QTest::newRow("completion, close box") << false << Answer::kCloseBox;
    QTest::newRow("completion, Space") << false << Answer::kSpace;
    QTest::newRow("unreachable, Escape") << true << Answer::kEscape;
    QTest::newRow("unreachable, close box") << true << Answer::kCloseBox;
  }
  void oneButtonBoxesCloseOnEveryAnswer() {
    QFETCH(bool, unreachable);
    QFETCH(Answer, answer);
    ModalAnswerer answerer({answer}, window_.get());
    if (unreachable) {
      window_->ReportDatabaseUnreachable();
    } else {
      window_->ReportCompletion();
    }
    QVERIFY(answerer.all_answered());
    QCOMPARE(answerer.seen().size(), size_t{1});
    QVERIFY(window_->isVisible());
  }

 private:
  std::unique_ptr<RefusingProvider> provider_;
  std::unique_ptr<ConvertWindow> window_;
};

QTEST_MAIN(OperatorBoxesTest)
#include "operator_boxes_test.moc"
