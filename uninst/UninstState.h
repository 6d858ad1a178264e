// The one global record of an uninstaller run, and its exit codes.
#pragma once

#include <windows.h>

#include "install/InstallState.h"

// Exit codes of UNINSTKL.EXE, for the program or script that started it.
enum : int {
    UNINST_EXIT_REMOVED = 0,   // everything of the product was removed
    UNINST_EXIT_CANCELLED = 1, // the user answered No at the question
    UNINST_EXIT_FAILED = 2, // nothing removed: not installed, or the recorded directory is unsafe
    UNINST_EXIT_PARTLY = 3, // removed, but some files or keys could not be removed or were kept
    // Another setup or uninstall was running (it holds the run lock): nothing was removed, try
    // again later. The code deployment tools know as "another installation is in progress".
    UNINST_EXIT_ANOTHER_RUN = 1618,
};

// The lower layers' parts are the base: the support library's (instance, resources, owner
// windows, Quiet for /S) and the install layer's (AutoInstall for /S, the progress window).
struct UninstStateRecord : InstallStateRecord {
    int ExitCode; // UNINST_EXIT_ code that WinMain returns
};

extern UninstStateRecord UninstState;
