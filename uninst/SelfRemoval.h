// Removing the running uninstaller's own file and directory.
//
// A program cannot delete its own file while it runs, so the uninstaller places a copy of
// itself in the temporary folder and starts it with an inherited handle of its own process
// and its own path. The copy waits for the uninstaller to end, deletes its file, removes
// the directory and the parents that this leaves empty, and ends. The copy itself cannot be
// deleted while it runs either: it is marked for deletion at the next restart
// (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT), the documented way for such a file.
#pragma once

#include <windows.h>

extern const char SelfRemovalSwitch[]; // "/_REMOVE=", followed by the handle and the quoted path

// TRUE when the running program's file lies directly in dir; its file name goes to name
// (size in characters).
BOOL IsRunningFromDirectory(const char* dir, char* name, int size);
// Starts the copy for the running program. FALSE when the copy could not be made or started
// (the program's file then stays).
BOOL StartSelfRemoval();
// The copy's work; arguments is the text after SelfRemovalSwitch. Returns the exit code.
int FinishSelfRemoval(const char* arguments);
