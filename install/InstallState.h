// The part of a program's global record that the install layer (and the shell code it works
// with) reads and writes: the source medium, and what the copy of the tables found out.
#pragma once

#include <windows.h>

#include "support/PlatformState.h"

struct InstallStateRecord : PlatformStateRecord {
    BOOL AutoInstall;        // /S: no questions that have a safe default answer
    char SourceDriveRoot[4]; // "X:\"
    int SourceDiskNumber;    // 0 when the source is not a numbered disk
    HWND hSetupWnd;          // hidden single-instance window

    const char* UninstallerName; // installed name of the uninstaller, once copied
    DWORD MainLibraryVersion;    // from the main library's _GetVN6@4
    BOOL BetaBuild;              // the library being installed is a beta build
    BOOL DowngradeAccepted;      // the older-library question was answered Yes
    char* PdfInstallerPath;      // full path of the viewer installer, or null
    BOOL ViewerFailed;           // the viewer installer did not start or ended with an error
};

extern InstallStateRecord& InstallState;
