// The one global record of a setup run.
#pragma once

#include <windows.h>

#include "install/InstallPath.h"
#include "install/InstallState.h"

// CmdLineGiven bits: the option was fixed by a switch, so the dialog does not read it
// from the registry.
enum : DWORD {
    GIVEN_DDE = 4,
    GIVEN_PDF = 8,
    GIVEN_EXT = 16,
};

// Exit codes of SETUP.EXE, for the program or script that started it.
enum : int {
    SETUP_EXIT_SUCCESS = 0,   // installed
    SETUP_EXIT_CANCELLED = 1, // the user cancelled (Cancel confirmed, or quit at the disk prompt)
    SETUP_EXIT_FAILED = 2, // ended on an error (refused Windows, damaged package, failed copy...)
    SETUP_EXIT_VIEWER_FAILED = 3, // installed, the PDF viewer was not updated (3016 or 3019)
    // Another setup or uninstall was running (it holds the run lock): nothing was done, try
    // again later. The code deployment tools know as "another installation is in progress".
    SETUP_EXIT_ANOTHER_RUN = 1618,
};

constexpr int SETUP_PATH_CHARS = 260;  // MAX_PATH, terminator included
constexpr int EXT_OVERRIDE_EXTRA = 20; // room kept behind an /EXT list for ", KLOVA"

// Fields are grouped by where their value comes from. The lower layers' parts are the base:
// the support library's (OsVersion, hInstance, hResources, SourceDirOverride, hMainDlg,
// hProgressDlg, OnWow64, Quiet) and the install layer's (AutoInstall, the source medium,
// hSetupWnd and the results of the copy).
struct SetupStateRecord : InstallStateRecord {
    // Start-up.
    int ArgCount;     // arguments including the program path
    char** ArgVector; // null-terminated; [0] is the full path of the setup program

    // Command line.
    DWORD CmdLineGiven;      // GIVEN_ bits
    BOOL AssocExtensions;    // check box 500
    BOOL AssocPdf;           // check box 501
    BOOL OpenViaDde;         // initial state of check box 502
    BOOL CreateGroup;        // check box 400
    BOOL OpenGroupFolder;    // open the group's folder after the shortcuts are made
    char* TargetDirOverride; // /DT directory, or null
    char* AssocExtsOverride; // /EXT list with room for EXT_OVERRIDE_EXTRA more, or null
    const char* DefaultAssocExts;
    BOOL LogRequested;     // /LOG: write an install log
    char* LogFileOverride; // /LOG="file": where to write it, or null for the temporary folder

    // Dialog.
    DWORD MainDialogError; // why the main dialog could not be created (Win32 error), or 0
    const char* BrowseInitialDir;

    // Results of later steps.
    int ExitCode; // SETUP_EXIT_ code that WinMain returns
};

extern SetupStateRecord SetupState;

// Defaults derived from the product (the product key and default directory are the install
// layer's).
extern const char DefaultGroupName[]; // "Klova32"
extern const char DefaultAssocExts[]; // "PLT, HPG, HGL, KLOVA"

// Puts every field back to its default. The setup calls it once implicitly (static
// initialisation); tests call it between cases.
void ResetSetupState();
