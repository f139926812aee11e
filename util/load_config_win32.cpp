// The load configuration of every Windows program of the tree, for the one
// field it is here for: DependentLoadFlags. Windows resolves the imports a
// program starts with by these flags; LOAD_LIBRARY_SEARCH_SYSTEM32 takes
// them from the system folder alone, never from the program's own folder,
// where the operator copies it beside a database that other machines may
// write to. (The linker here has no option for the flag; it fills in the
// header's load configuration entry from this symbol.)
#include <windows.h>

extern "C" {

// The layout of Windows 8.1's SDK, which the toolchain's header names; the
// field after CSDVersion is DependentLoadFlags. Everything else stays zero:
// no security cookie, no SEH table, no control-flow guard.
extern const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used;
__attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {
    .Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64),
    .Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32,
};

}  // extern "C"
