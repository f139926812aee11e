// What tavi-upgrade sets up before anything else, each platform its own.
#pragma once

namespace app {

// On Windows: DLLs are looked for in the system folder alone (a program
// copied into a shared database folder must not load a DLL planted beside
// it), and text sent to a file or a pipe is written in the local code page.
// Nothing to do elsewhere.
void StartConsoleProgram();

}  // namespace app
