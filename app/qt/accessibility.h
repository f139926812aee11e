// The window Convert as assistive technology sees it under Qt.
#pragma once

class QWidget;

namespace app {

// Names the picture box, names the password box by its label and relates
// the two, and makes the window a dialog rather than a plain panel (what Qt
// reports for a top-level QWidget). `window` holds the controls of
// convert_layout.h by their object names.
void DescribeForAssistiveTechnology(QWidget& window);

}  // namespace app
