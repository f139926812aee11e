// Upgrade runs started from the window, on the in-memory platform: what the
// operator sees from the click to the last message, what reaches the
// database, and the password box before, during and after runs.
#include "app/qt/app_setup.h"
#include "app/qt/convert_window.h"
#include "modal_answerer.h"
#include "schema/fake_provider.h"
#include "tests/upgrade/old_database.h"
#include "throwing_provider.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using app::ConvertWindow;
using app_test::Answer;
using app_test::ModalAnswerer;
using schema::fake::FakeProvider;

Q_DECLARE_METATYPE(Answer)

namespace {

const QString kCompletion = QStringLiteral("処理を終了しました。");

// The connection strings of every access that opened or tried to open the file.
std::vector<std::u16string> AccessStrings(const FakeProvider& provider) {
  std::vector<std::u16string> strings;
  for (const auto& call : provider.calls()) {
    if (call.op == "Provider.HoldDatabase" || call.op == "Catalog.ActiveConnection" ||
        call.op == "Connection.Open") {
      strings.push_back(call.arg);
    }
  }
  return strings;
}

bool HasPasswordKey(const std::u16string& connection_string) {
  return connection_string.find(u"Database Password=") != std::u16string::npos;
}

}  // namespace

class WindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  void init() {
    provider_ = std::make_unique<FakeProvider>();
    upgrade::testing::MakeOldDatabase(provider_->database());
    window_ = std::make_unique<ConvertWindow>(*provider_);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  void cleanup() {
    window_.reset();
    provider_.reset();
  }

  void cancelAtThePromptTouchesNothing_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Escape") << Answer::kEscape;
    QTest::newRow("close box") << Answer::kCloseBox;
    QTest::newRow("キャンセル") << Answer::kClickCancel;
  }
  void cancelAtThePromptTouchesNothing() {
    QFETCH(Answer, answer);
    ModalAnswerer answerer({answer}, window_.get());
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{1});
    QVERIFY(answerer.seen()[0].answered);
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Question);
    QVERIFY(provider_->calls().empty());
    QVERIFY(window_->isVisible());
  }

  void confirmedRunEndsWithTheCompletionMessage() {
    Password()->setText(QStringLiteral("typed before the run"));
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{2});
    QCOMPARE(answerer.seen()[0].icon, QMessageBox::Question);
    QCOMPARE(answerer.seen()[1].text, kCompletion);
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Information);
    QVERIFY(answerer.seen()[1].parent_is_window);
    // The run reached the file: the probes walked OrderMain, and batches added columns.
    QVERIFY(!provider_->Trace("Table.Columns").empty());
    QVERIFY(!provider_->Trace("Table.Columns.Append").empty());
    // The window is as it was, ready for another run.
    QVERIFY(window_->isVisible());
    QCOMPARE(Password()->text(), QStringLiteral("typed before the run"));
    QVERIFY(window_->findChild<QPushButton*>(QStringLiteral("Update_Button"))->isEnabled());
    QCOMPARE(provider_->open_accesses(), 0);
  }

  // An error that is no refusal of the database ends the program, never
  // without a box that says so, with the error's own text on its last line.
  void anUnexpectedErrorEndsTheProgramWithABoxSayingWhy() {
    app_test::ThrowingProvider throwing;
    ConvertWindow window(throwing);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, &window);
    window.findChild<QPushButton*>(QStringLiteral("Update_Button"))->click();
    QCOMPARE(answerer.seen().size(), size_t{2});
    const auto& box = answerer.seen()[1];
    QCOMPARE(box.title, QStringLiteral("TAVIConvert"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("予期しないエラーが起きたため、DizUdedevを終了します。\n")),
             qPrintable(box.text));
    QVERIFY(box.text.endsWith(QStringLiteral("\n詳細：") +
                              QString::fromUtf8(app_test::kUnexpectedError)));
    QCOMPARE(box.button_texts, QStringList{"OK"});
    QVERIFY(!window.isVisible());
    QCOMPARE(window.exit_status(), 1);
  }

  void missingDatabaseEndsWithTheNotFoundMessage() {
    provider_->database().file_present = false;
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{2});
    QCOMPARE(answerer.seen()[1].title, QStringLiteral("TAVIConvert"));
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
    QVERIFY(answerer.seen()[1].text.startsWith(
        QStringLiteral("このフォルダにTAVIServer.mdbが見つかりませんでした。")));
    QCOMPARE(answerer.seen()[1].button_texts, QStringList{"OK"});
    QVERIFY(window_->isVisible());
  }

  // Changes the file could not take are named in a warning box instead of
  // the completion message.
  void changesNotMadeAreNamedInsteadOfTheCompletion() {
    std::erase_if(provider_->database().tables, [](const auto& t) { return t.name == u"Master"; });
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{2});
    QCOMPARE(answerer.seen()[1].title, QStringLiteral("TAVIConvert"));
    QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
    const QString& text = answerer.seen()[1].text;
    QVERIFY(text.startsWith(QStringLiteral("TAVIServer.mdbの更新の一部を行えませんでした。")));
    // The 29 columns of the missing table on one line, with their cause once.
    QVERIFY(text.contains(QStringLiteral("・Masterテーブルへのフィールド「消費税区分」「税率」")));
    QVERIFY(text.contains(QStringLiteral("「i_ShopGear」の追加\n　原因：")));
    QCOMPARE(text.count(QStringLiteral("・Masterテーブル")), 1);
    QVERIFY(!text.contains(kCompletion));
    QCOMPARE(answerer.seen()[1].button_texts, QStringList{"OK"});
  }

  void passwordIsReadAtEveryAccessAndKeptAfterRuns() {
    provider_->database().password = u"second2";

    // A wrong password: the hold is refused, so no step is tried, and the box
    // keeps what was typed.
    Password()->setText(QStringLiteral("first1"));
    {
      ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
      PressUpdateButton();
      QCOMPARE(answerer.seen().size(), size_t{2});
      QCOMPARE(answerer.seen()[1].icon, QMessageBox::Warning);
    }
    QCOMPARE(Password()->text(), QStringLiteral("first1"));
    int with_password = 0;
    for (const std::u16string& s : AccessStrings(*provider_)) {
      if (!HasPasswordKey(s)) continue;
      ++with_password;
      QVERIFY(s.find(u"first1") != std::u16string::npos);
    }
    QCOMPARE(with_password, 1);

    // The next run takes the text as it is now, at each of its accesses.
    provider_->ClearCalls();
    Password()->setText(QStringLiteral("second2"));
    {
      ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
      PressUpdateButton();
      QCOMPARE(answerer.seen().size(), size_t{2});
      QCOMPARE(answerer.seen()[1].text, kCompletion);
    }
    QCOMPARE(Password()->text(), QStringLiteral("second2"));
    with_password = 0;
    for (const std::u16string& s : AccessStrings(*provider_)) {
      if (!HasPasswordKey(s)) continue;
      ++with_password;
      QVERIFY(s.find(u"second2") != std::u16string::npos);
      QVERIFY(s.find(u"first1") == std::u16string::npos);
    }
    QVERIFY(with_password > 1);
  }

  void emptyPasswordBoxIsAPassword() {
    // The file has no password: an empty box opens it.
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{2});
    QCOMPARE(answerer.seen()[1].text, kCompletion);
    QVERIFY(Password()->text().isEmpty());
  }

  void closeRequestDuringARunIsRefused() {
    // A close request that reaches the window while its run shows the last
    // message (the window manager's close box on the window) changes nothing.
    ModalAnswerer answerer({Answer::kReturn, Answer::kReturn}, window_.get());
    std::vector<bool> closed;
    answerer.BeforeEachAnswer([&](QMessageBox&) { closed.push_back(window_->close()); });
    PressUpdateButton();
    QCOMPARE(answerer.seen().size(), size_t{2});
    QCOMPARE(closed, (std::vector<bool>{false, false}));
    QVERIFY(window_->isVisible());
    // Once the run is over the window closes as usual.
    QVERIFY(window_->close());
  }

 private:
  QLineEdit* Password() { return window_->findChild<QLineEdit*>(QStringLiteral("dbPasswd")); }

  // As the operator does it: focus on the button, then Space.
  void PressUpdateButton() {
    auto* update = window_->findChild<QPushButton*>(QStringLiteral("Update_Button"));
    update->setFocus();
    QTest::keyClick(update, Qt::Key_Space);
  }

  std::unique_ptr<FakeProvider> provider_;
  std::unique_ptr<ConvertWindow> window_;
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
