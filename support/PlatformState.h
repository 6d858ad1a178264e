// The part of a program's global record that the support library reads.
//
// Each program's record derives from this one (through the install layer's part for the
// setup and the uninstaller), so both names refer to the same object; the support library
// never needs to know the rest of it.
#pragma once

#include <windows.h>

struct PlatformStateRecord {
    OSVERSIONINFOEXA OsVersion; // filled at start; dwOSVersionInfoSize tells which form
    HINSTANCE hInstance;        // the running program
    HMODULE hResources;         // module whose dialogs and strings are used
    char* SourceDirOverride;    // /DS directory, or null
    HWND hMainDlg;              // main dialog, owner of message boxes
    HWND hProgressDlg;          // modeless progress dialog while it exists
    BOOL OnWow64;               // this 32-bit program runs on 64-bit Windows
    BOOL Quiet;                 // no window of our own is shown, only message boxes
    // /SUPPRESSMSGBOXES with /S: no message box is shown; each is logged and gets the answer an
    // unattended run needs (see ShowMessage).
    BOOL SuppressMessageBoxes;
};

extern PlatformStateRecord& PlatformState;
