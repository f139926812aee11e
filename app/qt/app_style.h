// The application's style: the platform's own style, with the few answers
// that this tool needs to look like a plain Windows dialog everywhere.
#pragma once

#include <QProxyStyle>

namespace app {

class AppStyle final : public QProxyStyle {
 public:
  // Wraps the platform's default style.
  AppStyle() = default;

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace app
