// The one global record of an uninstaller run, and its exit codes.
#pragma once

#include <windows.h>

#include "install/InstallState.h"
#include "support/FilePath.h"

// Exit codes of UNINSTKL.EXE, for the program or script that started it.
enum : int {
    UNINST_EXIT_REMOVED = 0,   // everything the setup recorded is gone (or held by the copy)
    UNINST_EXIT_CANCELLED = 1, // the user answered No at the question
    // Nothing removed: not installed, an unsafe recorded directory, another installation than
    // the uninstaller's own, or a setup that did not finish and could not be undone.
    UNINST_EXIT_FAILED = 2,
    // Removed, but items were kept, could not be removed or wait for the next restart.
    UNINST_EXIT_PARTLY = 3,
    // Another setup or uninstall was running (it holds the run lock): nothing was removed, try
    // again later. The code deployment tools know as "another installation is in progress".
    UNINST_EXIT_ANOTHER_RUN = 1618,
};

// The lower layers' parts are the base: the support library's (instance, resources, owner
// windows, Quiet for /S) and the install layer's (AutoInstall for /S, the progress window).
struct UninstStateRecord : InstallStateRecord {
    // Start-up.
    char SelfPath[PATH_CHARS]; // full path of the running program
    // Command line (Quiet and AutoInstall of the base stand for /S).
    BOOL LogRequested;        // /LOG or /LOG="file"
    char LogFile[PATH_CHARS]; // the file of /LOG="file"; empty: one in the temporary folder
    // Result.
    int ExitCode; // UNINST_EXIT_ code that WinMain returns
};

extern UninstStateRecord UninstState;
