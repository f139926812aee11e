#include "app_style.h"

#include <QDialogButtonBox>

namespace app {

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  switch (hint) {
    // One "*" per character, shown at once: the last typed character is
    // never left readable for a moment.
    case SH_LineEdit_PasswordCharacter: return '*';
    // No delay before the "*"; and plain "OK" and "キャンセル" buttons, where
    // some desktop themes add tick and cross icons to them.
    case SH_LineEdit_PasswordMaskDelay:
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    // OK left of キャンセル, the order a Windows message box has.
    case SH_DialogButtonLayout: return QDialogButtonBox::WinLayout;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

}  // namespace app
