// The uninstaller's run: what it reads, asks, removes and reports, in that order.
#pragma once

#include <windows.h>

// Runs UNINSTKL.EXE with commandLine (without the program name): "/S" removes without a
// question, window or message; "/LOG" and "/LOG=file" write a log of the removal. Returns a
// UNINST_EXIT_ code.
int RunUninstaller(HINSTANCE instance, const char* commandLine);
