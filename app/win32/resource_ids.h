// Numbers of the program file's resources, shared by dizudedev.rc and the
// code that loads them.
#pragma once

// The application icon; the lowest number, so it is also the file's icon.
#define IDI_DIZUDEDEV 1
