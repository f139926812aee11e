// Application-wide settings of the program, made once at start-up before any
// window: the style, Qt's own Japanese texts and the program's icon.
#pragma once

class QApplication;

namespace app {

void SetUpApplication(QApplication& application);

}  // namespace app
