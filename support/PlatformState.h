// The part of the setup's global record that the support library reads.
//
// The record itself (SetupStateRecord in setup/SetupState.h) derives from this one, so both
// names refer to the same object; the support library never needs to know the rest of it.
#pragma once

#include <windows.h>

struct PlatformStateRecord {
    OSVERSIONINFOEXA OsVersion; // filled at start; dwOSVersionInfoSize tells which form
    HINSTANCE hInstance;        // the setup program
    HMODULE hResources;         // module whose dialogs and strings are used
    char* SourceDirOverride;    // /DS directory, or null
    HWND hMainDlg;              // main setup dialog, owner of message boxes
    HWND hProgressDlg;          // modeless progress dialog while it exists
};

extern PlatformStateRecord& PlatformState;
