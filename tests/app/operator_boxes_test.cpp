// The window as the run's operator: the three message boxes it shows, what
// they say, how they look and which answer each key or the close box gives.
#include "app/qt/app_setup.h"
#include "app/qt/convert_window.h"
#include "modal_answerer.h"
#include "refusing_provider.h"

#include <QApplication>
#include <QDir>
#include <QRawFont>
#include <QTest>

#include <memory>

using app::ConvertWindow;
using app_test::Answer;
using app_test::ModalAnswerer;
using app_test::RefusingProvider;
using app_test::SeenBox;

// Opens the message boxes of ConvertWindow one by one and checks both what they show and what an
// answer to them does. Each test plans its answers in a ModalAnswerer, calls the window method
// that opens the box, then reads what was recorded from seen(). The answerer must exist before
// that call, because ConfirmBackup() returns the operator's choice and so cannot return while its
// box is open. The window is built on a RefusingProvider, whose call count cleanup() checks after
// each test. The enums are declared as metatypes at global scope, as Qt requires, so that they can
// be columns of the data tables.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(schema::AccessRefusal)

namespace {

const QString kPromptText = QStringLiteral(
    "TAVIServer.mdbのバックアップは行いましたか？\n"
    "バックアップを行っていない場合は処理をキャンセルして先にバックアップを行ってください。");

// Every character of the text is drawn by the first face of the box's font
// list that has it; a Japanese character must find a gothic face there, so
// none shows as a box or in a serif (mincho) face.
void CheckEveryCharacterHasAGothicFace(const SeenBox& box) {
  const QStringList families = box.font.families();
  QVERIFY(families.contains(QStringLiteral("IPAGothic")));
  // Walks code points, not UTF-16 units, so a character stored as a surrogate pair would be looked
  // up once and whole.
  for (const char32_t ch : box.text.toUcs4()) {
    // A line break is layout and needs no glyph, so no face has to supply one.
    if (ch == U'\n') continue;
    QString face;
    for (const QString& family : families) {
      // The copy keeps the box's size and style but names a single family, so the answer is about
      // that family and not about the whole fallback list.
      QFont single(box.font);
      single.setFamilies({family});
      const QRawFont raw = QRawFont::fromFont(single);
      if (raw.supportsCharacter(ch)) {
        // Takes the name of the face that was really loaded, which can differ from the family
        // asked for when the system substitutes another.
        face = raw.familyName();
        break;
      }
    }
    QVERIFY2(!face.isEmpty(), qPrintable(QString::number(ch, 16)));
    // ASCII may come from whichever face has it first: the T of TAVIServer (0x54) passes in any
    // face, while の (0x306E) must come from one with Gothic in its name.
    if (ch > 0x7F) QVERIFY2(face.contains(QLatin1String("Gothic")), qPrintable(face));
  }
}

}  // namespace

// QtTest finds the private slots by name and runs them as tests, except for its four reserved ones
// such as init() and cleanup(). A slot ending in _data fills the table for the test of the same
// name, which then runs once per row.
class OperatorBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  // Runs before every test and every data row, so no box or answer carries over. The provider
  // comes first because the window's constructor takes a reference to it.
  void init() {
    provider_ = std::make_unique<RefusingProvider>();
    window_ = std::make_unique<ConvertWindow>(*provider_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    // The window goes while its provider still exists, and before the count is read, so a call
    // made during its destruction would be counted too.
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
    CheckEveryCharacterHasAGothicFace(box);
    QCOMPARE(box.button_texts, (QStringList{"OK", QStringLiteral("キャンセル")}));
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    // Checked apart from the default button because the keys differ: Return presses the default
    // button, Space the one with the focus.
    QCOMPARE(box.focused_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
    QVERIFY(box.parent_is_window);
  }

  // Both ways to confirm and all three ways to back out; a new Answer value needs a row here to be
  // covered.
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
    // Exactly one box: neither answer may lead to a second question.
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
    CheckEveryCharacterHasAGothicFace(box);
    QCOMPARE(box.button_texts, QStringList{"OK"});
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
    QVERIFY(box.parent_is_window);
  }

  // Each cause of a run that could not change the database has its own box:
  // what went wrong, then what to do.
  void cannotChangeTellsTheCauseAndWhatToDo_data() {
    QTest::addColumn<schema::AccessRefusal>("refusal");
    QTest::addColumn<QString>("text");
    using schema::AccessRefusal;
    QTest::newRow("no known cause") << AccessRefusal::kNone
                                    << QStringLiteral(
                                           "TAVIServer.mdbを開けませんでした。\n"
                                           "TAVIServer.mdbと同じフォルダでプログラムを起動したか、"
                                           "データベースパスワードが正しいかを確認してください。");
    QTest::newRow("in use")
        << AccessRefusal::kInUse
        << QStringLiteral(
               "TAVIServer.mdbはほかのプログラムが使用中のため、変更できませんでした。\n"
               "受注サーバーなどTAVIServer.mdbを使うプログラムをすべて終了してから、"
               "もう一度実行してください。");
    QTest::newRow("read only")
        << AccessRefusal::kReadOnly
        << QStringLiteral(
               "TAVIServer.mdbまたはそのフォルダが読み取り専用のため、変更できませんでした。\n"
               "ファイルとフォルダに書き込みできるようにしてから、もう一度実行してください。");
    QTest::newRow("Access 97")
        << AccessRefusal::kUnsupportedFormat
        << QStringLiteral(
               "TAVIServer.mdbはこのツールでは変更できない形式（Access 97）のデータベースのため、"
               "変更しませんでした。\n"
               "Access 2000以降の形式のTAVIServer.mdbで実行してください。");
    // The folder it looked in, the current one, named between the two.
    QTest::newRow("not in this folder")
        << AccessRefusal::kFileNotFound
        << QStringLiteral(
               "このフォルダにTAVIServer.mdbが見つかりませんでした。\n探したフォルダ：") +
               QDir::toNativeSeparators(QDir::currentPath()) +
               QStringLiteral("\nTAVIServer.mdbと同じフォルダでプログラムを起動してください。");
    QTest::newRow("not a database")
        << AccessRefusal::kNotDatabase
        << QStringLiteral(
               "TAVIServer.mdbはAccessのデータベースではないため、変更できませんでした。\n"
               "正しいTAVIServer.mdbのあるフォルダでプログラムを起動してください。");
    QTest::newRow("password")
        << AccessRefusal::kWrongPassword
        << QStringLiteral(
               "データベースパスワードが違うか入力されていないため、"
               "TAVIServer.mdbを開けませんでした。\n"
               "正しいデータベースパスワードを入力して、もう一度実行してください。");
  }
  // Passes the refusal straight to the window, so no run is needed to provoke it. The text for a
  // missing file was put together from the current directory when the table was built, so that
  // directory must not change before the box opens.
  void cannotChangeTellsTheCauseAndWhatToDo() {
    QFETCH(schema::AccessRefusal, refusal);
    QFETCH(QString, text);
    ModalAnswerer answerer({Answer::kReturn}, window_.get());
    window_->ReportCannotChange(refusal);
    QCOMPARE(answerer.seen().size(), size_t{1});
    const SeenBox& box = answerer.seen()[0];
    QCOMPARE(box.title, QStringLiteral("TAVIConvert"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Warning);
    CheckEveryCharacterHasAGothicFace(box);
    QCOMPARE(box.button_texts, QStringList{"OK"});
    QCOMPARE(box.default_button, QStringLiteral("OK"));
    QVERIFY(box.window_modal_or_more);
  }

  // Return is left out because the tests of the box texts already answer with it.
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
      // kInUse stands in for the other refusals here; their texts are compared in the test above.
      window_->ReportCannotChange(schema::AccessRefusal::kInUse);
    } else {
      window_->ReportCompletion();
    }
    QVERIFY(answerer.all_answered());
    QCOMPARE(answerer.seen().size(), size_t{1});
    // Escape or the close box must end only the message box and leave the window behind it open.
    QVERIFY(window_->isVisible());
  }

 private:
  // Members are destroyed in reverse order, so the provider has to stay declared before the window
  // that refers to it.
  std::unique_ptr<RefusingProvider> provider_;
  std::unique_ptr<ConvertWindow> window_;
};

// Supplies main() with the QApplication that initTestCase() sets up. The .moc file is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(OperatorBoxesTest)
#include "operator_boxes_test.moc"
