// The window Convert as assistive technology sees it under Qt.
#pragma once

class QLabel;
class QLineEdit;
class QWidget;

namespace app {

// Names the picture box, names the password box by its label and relates
// the two, and makes the window a dialog rather than a plain panel (what Qt
// reports for a top-level QWidget).
void DescribeForAssistiveTechnology(QWidget& window, QLabel& password_label, QLineEdit& password,
                                    QLabel& picture);

}  // namespace app
