// The window Convert as the operator meets it before any run: frame, size,
// every control's place, text and font, the focus order, the password box
// and the keys.
#include "app/qt/convert_window.h"
#include "app/qt/app_setup.h"
#include "app/twips.h"
#include "refusing_provider.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <limits>
#include <memory>

using app::ConvertWindow;
using app_test::RefusingProvider;

// Checks a freshly built window against fixed tables of sizes, texts, roles and key presses. Qt
// Test runs init before and cleanup after each test and each table row, so no row sees the focus
// or text left by another. A slot ending in _data fills the table that the slot of the same name
// reads with QFETCH. Controls are looked up by object name, which makes those names part of what
// is tested. The window is given a provider that counts calls, and cleanup demands that the count
// is still zero.
class ConvertWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test, so what it sets on the application holds for every window
  // that init builds.
  void initTestCase() { app::SetUpApplication(*qApp); }

  void init() {
    provider_ = std::make_unique<RefusingProvider>();
    window_ = std::make_unique<ConvertWindow>(*provider_);
    window_->show();
    window_->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key tests send their
    // keys to it.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  void cleanup() {
    // The window goes first, so a call made while it is being destroyed is counted as well.
    window_.reset();
    QCOMPARE(provider_->calls(), 0);
  }

  void twipsBecomePixelsAtTheScreensDensity_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    // A twip is 1/1440 inch, so pixels are twips * dpi / 1440: 6660 * 96 / 1440 = 444, and at 144
    // dpi 6660 * 144 / 1440 = 666.
    QTest::newRow("client width at 96 dpi") << 6660 << 96.0 << 444;
    QTest::newRow("client height at 96 dpi") << 3090 << 96.0 << 206;
    QTest::newRow("client width at 144 dpi") << 6660 << 144.0 << 666;
    QTest::newRow("client height at 144 dpi") << 3090 << 144.0 << 309;
    QTest::newRow("half pixel rounds up at 120 dpi") << 2280 << 120.0 << 190;
    QTest::newRow("zero") << 0 << 144.0 << 0;
  }
  void twipsBecomePixelsAtTheScreensDensity() {
    QFETCH(int, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(app::TwipsToPixels(twips, dpi), pixels);
  }

  void windowHasAFixedDialogFrame() {
    QCOMPARE(window_->objectName(), QStringLiteral("Convert"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("TAVIServer.mdb_Update"));
    QCOMPARE(window_->size(), QSize(444, 206));
    // Minimum and maximum equal to the size are what keep the operator from resizing the window.
    QCOMPARE(window_->minimumSize(), QSize(444, 206));
    QCOMPARE(window_->maximumSize(), QSize(444, 206));
    const Qt::WindowFlags flags = window_->windowFlags();
    // Window types share bits, and Qt::Tool contains those of Qt::Dialog, so the whole type is
    // compared under the mask; testFlag(Qt::Dialog) would accept both.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    // With this hint Qt adds no title bar parts of its own, so the hints checked below decide
    // which ones appear.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Qt::Tool would give a small caption and no system menu on Windows.
    QVERIFY((flags & Qt::WindowType_Mask) != Qt::Tool);
  }

  void windowAndPictureShowTheApplicationIcon() {
    const QIcon icon = window_->windowIcon();
    // The order counts too: the 32 pixel picture comes before the 16 pixel one.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
    for (const QSize& size : icon.availableSizes()) {
      const QImage image = icon.pixmap(size).toImage();
      QCOMPARE(image.size(), size);
      // Counts distinct pixel values, alpha included. Smooth scaling or blending would bring in
      // mixed colours and soon pass the limit of 16.
      QSet<QRgb> colours;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
      }
      QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }
    // QIcon has no comparison of its own, so the icons of application and window are compared by
    // the sizes they offer.
    QCOMPARE(QApplication::windowIcon().availableSizes(), icon.availableSizes());
    auto* picture = window_->findChild<QLabel*>(QStringLiteral("Picture1"));
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->pixmap().toImage(), icon.pixmap(32, 32).toImage());
  }

  void everyControlSitsAtItsPlace_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("pixels");
    // Twips of the window's design divided by 15, the density of the test screen.
    QTest::newRow("CancelButton") << "CancelButton"
                                  << "QPushButton" << QRect(320, 152, 105, 25);
    QTest::newRow("Label2") << "Label2"
                            << "QLabel" << QRect(64, 16, 361, 33);
    QTest::newRow("Label1") << "Label1"
                            << "QLabel" << QRect(64, 56, 361, 33);
    QTest::newRow("Picture1") << "Picture1"
                              << "QLabel" << QRect(16, 16, 33, 33);
    QTest::newRow("Update_Button") << "Update_Button"
                                   << "QPushButton" << QRect(192, 152, 113, 25);
    QTest::newRow("Label3") << "Label3"
                            << "QLabel" << QRect(64, 96, 361, 25);
    QTest::newRow("Label4") << "Label4"
                            << "QLabel" << QRect(32, 136, 145, 17);
    QTest::newRow("dbPasswd") << "dbPasswd"
                              << "QLineEdit" << QRect(32, 160, 121, 25);
  }
  void everyControlSitsAtItsPlace() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, pixels);
    QWidget* control = window_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // inherits also accepts a subclass, so a control may be a specialised label or button and
    // still pass.
    QVERIFY(control->inherits(kind.toLatin1()));
    // Geometry is relative to the parent. CancelButton covers x 320 to 424 (320 + 105 - 1), the
    // same right edge as the wide labels, 64 + 361 - 1 = 424.
    QCOMPARE(control->geometry(), pixels);
    // A child counts as visible only while its window is shown, so this relies on the show() in
    // init.
    QVERIFY(control->isVisible());
  }

  void noTwoControlsOverlap() {
    // The empty name matches any child; looking at direct children only leaves out widgets nested
    // inside a control.
    const QList<QWidget*> controls =
        window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // These are the eight controls listed in everyControlSitsAtItsPlace_data; a new control needs
    // a row there and a new count here.
    QCOMPARE(controls.size(), 8);
    for (qsizetype i = 0; i < controls.size(); ++i) {
      QVERIFY(window_->rect().contains(controls[i]->geometry()));
      // Starting at i + 1 takes each pair once and never compares a control with itself: 28 pairs
      // for eight controls.
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                 qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
      }
    }
  }

  void textsAreSetInAJapaneseGothicFont_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("CancelButton") << "CancelButton" << QStringLiteral("キャンセル");
    QTest::newRow("Label2") << "Label2"
                            << QStringLiteral(
                                   "このプログラムは、TAVIServer.mdbにVersion6.0."
                                   "0以降に追加されたフィールドを追加するためのものです。");
    QTest::newRow("Label1") << "Label1"
                            << QStringLiteral(
                                   "必ずこのプログラム（DizUdedev.exe）は、TAVIServer."
                                   "mdbと同じフォルダに置いてください。");
    QTest::newRow("Update_Button") << "Update_Button" << QStringLiteral("TAVIServer更新");
    QTest::newRow("Label3") << "Label3"
                            << QStringLiteral(
                                   "更新ボタンは一度だけクリックしてください。データベースが既に更"
                                   "新されている場合は、エラーとなります。");
    QTest::newRow("Label4") << "Label4" << QStringLiteral("データベースパスワード");
  }
  void textsAreSetInAJapaneseGothicFont() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget* control = window_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // Labels have layout properties that buttons lack. Every other name in the table is a push
    // button, which the cast in the else branch depends on.
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
      QVERIFY(label->wordWrap());
      QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
      QCOMPARE(label->frameShape(), QFrame::NoFrame);
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else {
      QCOMPARE(qobject_cast<QPushButton*>(control)->text(), text);
    }
    const QFont font = control->font();
    // This is the family asked for, which may differ from the face Qt finds on the machine; that
    // one is checked through QFontInfo below. value(0) gives an empty string for an empty list, so
    // a missing family fails the comparison instead of crashing.
    QCOMPARE(font.families().value(0), QStringLiteral("ＭＳ ゴシック"));
    // A point is 1/72 inch, so 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels, the size expected
    // at the end.
    QCOMPARE(font.pointSize(), 9);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    // The face actually used must be a gothic one and hold every character,
    // so none falls back to another face or shows as a box.
    const QString used = QFontInfo(font).family();
    QVERIFY2(used.contains(QLatin1String("Gothic")), qPrintable(used));
    const QRawFont raw = QRawFont::fromFont(font);
    // Going by code points keeps a character stored as a surrogate pair whole; its halves would
    // not be found in the font.
    for (const char32_t ch : text.toUcs4()) {
      QVERIFY2(raw.supportsCharacter(ch), qPrintable(QString::number(ch, 16)));
    }
    // 9 points at 96 dpi, as a Japanese system draws it.
    QCOMPARE(QFontInfo(font).pixelSize(), 12);
  }

  void qtsOwnTextsAreJapanese() {
    // The password box's context menu, for one.
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("元に戻す(&U)"));
  }

  // What a screen reader says of the window and of each control that takes
  // the focus: a dialog with its caption, the buttons by their captions, the
  // password box by the label above it (related to it as its label), and the
  // picture box by a name of its own.
  void assistiveTechnologyHearsANameAndRoleForEveryStop() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("TAVIServer.mdb_Update"));
    const struct {
      const char* control;
      QAccessible::Role role;
      QString name;
    } stops[] = {
        {"CancelButton", QAccessible::Button, QStringLiteral("キャンセル")},
        {"Picture1", QAccessible::Graphic, QStringLiteral("TAVIConvertのアイコン")},
        {"Update_Button", QAccessible::Button, QStringLiteral("TAVIServer更新")},
        {"dbPasswd", QAccessible::EditableText, QStringLiteral("データベースパスワード")},
    };
    for (const auto& stop : stops) {
      QWidget* widget = window_->findChild<QWidget*>(QString::fromLatin1(stop.control));
      QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
      // The query gives null for a null widget, so a control that cannot be found by name fails
      // here too.
      QVERIFY2(control != nullptr, stop.control);
      QCOMPARE(control->role(), stop.role);
      QCOMPARE(control->text(QAccessible::Name), stop.name);
    }
    QAccessibleInterface* password = QAccessible::queryAccessibleInterface(
        window_->findChild<QWidget*>(QStringLiteral("dbPasswd")));
    const auto labels = password->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    // The relation must lead to the Label4 widget itself; the right name given as plain text would
    // pass the loop above but not this.
    QCOMPARE(labels[0].first->object(), window_->findChild<QLabel*>(QStringLiteral("Label4")));
  }

  void passwordBoxUsesThePlatformFont() {
    auto* password = window_->findChild<QLineEdit*>(QStringLiteral("dbPasswd"));
    // The font is asked for this widget, since Qt can hold a different default font for each
    // widget class.
    QCOMPARE(password->font(), QApplication::font(password));
  }

  void focusStartsOnCancelAndTabWalksTheOrder() {
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CancelButton"));
    // Five steps over four stops, so the walk passes the end of the order and wraps round. It
    // stops on Picture1, where the backward walk begins.
    const QStringList forward = {"Picture1", "Update_Button", "dbPasswd", "CancelButton",
                                 "Picture1"};
    for (const QString& next : forward) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    const QStringList backward = {"CancelButton", "dbPasswd", "Update_Button", "Picture1"};
    for (const QString& next : backward) {
      // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
  }

  void neitherButtonIsADefaultButton() {
    for (const char* name : {"CancelButton", "Update_Button"}) {
      auto* button = window_->findChild<QPushButton*>(QLatin1String(name));
      QVERIFY(!button->isDefault());
      // Inside a QDialog, Qt turns autoDefault on for push buttons, and Enter in the password box
      // could then press one of them.
      QVERIFY(!button->autoDefault());
    }
  }

  void passwordIsMaskedWithAStarPerCharacter_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("ascii") << QStringLiteral("secret");
    QTest::newRow("spaces kept") << QStringLiteral(" a b ");
    QTest::newRow("japanese") << QStringLiteral("パスワード");
  }
  void passwordIsMaskedWithAStarPerCharacter() {
    QFETCH(QString, typed);
    auto* password = window_->findChild<QLineEdit*>(QStringLiteral("dbPasswd"));
    QVERIFY(password->text().isEmpty());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // A QLineEdit stops at 32767 characters unless told otherwise, and the 5000 characters of
    // longPasswordIsNotCut would not reveal that limit.
    QCOMPARE(password->maxLength(), std::numeric_limits<int>::max());
    // The mask character comes from the style, and many styles use a round dot, so the star has to
    // be set on purpose.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             int('*'));
    // A delay above zero would show the last typed character for a moment before masking it.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordMaskDelay, nullptr, password),
             0);
    password->setFocus();
    for (const QChar ch : typed) {
      // Japanese characters have no key code of their own, so each event carries its text and an
      // unknown key.
      QTest::sendKeyEvent(QTest::Click, password, Qt::Key_unknown, QString(ch), {});
    }
    QCOMPARE(password->text(), typed);
    // One star stands for each UTF-16 unit, so "secret" shows as six stars, and " a b " as five
    // because its spaces count.
    QCOMPARE(password->displayText(), QString(typed.size(), QLatin1Char('*')));
    // The password must come back exactly as typed, with leading and trailing spaces kept.
    QCOMPARE(window_->CurrentPassword(), typed.toStdU16String());
  }

  void longPasswordIsNotCut() {
    auto* password = window_->findChild<QLineEdit*>(QStringLiteral("dbPasswd"));
    const QString long_text(5000, QLatin1Char('x'));
    password->setText(long_text);
    QCOMPARE(window_->CurrentPassword(), long_text.toStdU16String());
  }

  void enterAndSpacePressTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Cancel, Return") << "CancelButton" << int(Qt::Key_Return);
    QTest::newRow("Cancel, keypad Enter") << "CancelButton" << int(Qt::Key_Enter);
    QTest::newRow("Cancel, Space") << "CancelButton" << int(Qt::Key_Space);
    QTest::newRow("Update, Return") << "Update_Button" << int(Qt::Key_Return);
    QTest::newRow("Update, Space") << "Update_Button" << int(Qt::Key_Space);
  }
  void enterAndSpacePressTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    auto* target = window_->findChild<QPushButton*>(button);
    auto* other = window_->findChild<QPushButton*>(button == QLatin1String("CancelButton")
                                                       ? QStringLiteral("Update_Button")
                                                       : QStringLiteral("CancelButton"));
    // Clicks are counted, not acted on: the run and the close are tested elsewhere.
    target->disconnect(window_.get());
    // Only connections to the window are cut, so the spies, being receivers of their own, would
    // keep counting. With the connections left in place, a press of Cancel would close the window
    // in the middle of the test.
    other->disconnect(window_.get());
    QSignalSpy target_clicks(target, &QPushButton::clicked);
    QSignalSpy other_clicks(other, &QPushButton::clicked);
    target->setFocus();
    // Real keypad Enter events carry the keypad modifier, so the simulated one does too.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    // Exactly one click: a key handled both by the button and by the window would count twice.
    QCOMPARE(target_clicks.count(), 1);
    QCOMPARE(other_clicks.count(), 0);
  }

  void enterOnThePasswordBoxPressesNothing() {
    auto* update = window_->findChild<QPushButton*>(QStringLiteral("Update_Button"));
    auto* cancel = window_->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QSignalSpy update_clicks(update, &QPushButton::clicked);
    QSignalSpy cancel_clicks(cancel, &QPushButton::clicked);
    auto* password = window_->findChild<QLineEdit*>(QStringLiteral("dbPasswd"));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    // The buttons stay connected here, so a press would show up as a click and might also close
    // the window, which the next line would catch.
    QCOMPARE(update_clicks.count() + cancel_clicks.count(), 0);
    QVERIFY(window_->isVisible());
  }

  void escapeDoesNothing_data() {
    QTest::addColumn<QString>("focused");
    QTest::newRow("CancelButton") << "CancelButton";
    QTest::newRow("Picture1") << "Picture1";
    QTest::newRow("Update_Button") << "Update_Button";
    QTest::newRow("dbPasswd") << "dbPasswd";
  }
  void escapeDoesNothing() {
    QFETCH(QString, focused);
    auto* update = window_->findChild<QPushButton*>(QStringLiteral("Update_Button"));
    auto* cancel = window_->findChild<QPushButton*>(QStringLiteral("CancelButton"));
    QSignalSpy update_clicks(update, &QPushButton::clicked);
    QSignalSpy cancel_clicks(cancel, &QPushButton::clicked);
    QWidget* target = window_->findChild<QWidget*>(focused);
    // The four rows are the four Tab stops, since the focused widget is the first to receive
    // Escape and could treat it in its own way.
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(update_clicks.count() + cancel_clicks.count(), 0);
    // A QDialog closes on Escape by default, so the window has to keep that from happening.
    QVERIFY(window_->isVisible());
    QCOMPARE(QApplication::focusWidget(), target);
  }

  void cancelButtonClosesTheWindow_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void cancelButtonClosesTheWindow() {
    QFETCH(int, key);
    // Right after start the focus is on CancelButton.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(!window_->isVisible());
  }

  void closeBoxClosesTheWindow() {
    // close() returns false when the window refuses the close event, so this shows that the close
    // was accepted.
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
  }

 private:
  // Declared before the window, so it is destroyed after it even when cleanup has not reset the
  // window.
  std::unique_ptr<RefusingProvider> provider_;
  std::unique_ptr<ConvertWindow> window_;
};

// Supplies a main that creates the application object before any slot runs; initTestCase needs it
// as qApp. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(ConvertWindowTest)
#include "convert_window_test.moc"
