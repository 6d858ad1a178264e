// The one global record of a setup run, and the shortcut choice bits.
#pragma once

#include <windows.h>

#include "support/PlatformState.h"

// CmdLineGiven bits: the option was fixed by a switch, so the dialog does not read it
// from the registry.
enum : DWORD {
    GIVEN_DDE = 4,
    GIVEN_PDF = 8,
    GIVEN_EXT = 16,
};

// Shortcut choices, built by the install sequence from the dialog.
typedef DWORD LinkFlags;
enum : DWORD {
    LINK_DESKTOP = 0x01,
    LINK_STARTMENU = 0x02,
    LINK_PROGRAMS = 0x04,
    LINK_NO_OPEN_GROUP = 0x08,
    LINK_PER_USER = 0x10,
    LINK_PLOTTER_SUBFOLDER = 0x20,
    LINK_QUICKLAUNCH = 0x40,
};

// Exit codes of SETUP.EXE, for the program or script that started it.
enum : int {
    SETUP_EXIT_SUCCESS = 0,   // installed, or handed over to a setup already running
    SETUP_EXIT_CANCELLED = 1, // the user cancelled (Cancel confirmed, or quit at the disk prompt)
    SETUP_EXIT_FAILED = 2, // ended on an error (refused Windows, damaged package, failed copy...)
};

constexpr int SETUP_PATH_CHARS = 260;  // MAX_PATH, terminator included
constexpr int EXT_OVERRIDE_EXTRA = 20; // room kept behind an /EXT list for ", KLOVA"

// Fields are grouped by where their value comes from. The support library's part
// (OsVersion, hInstance, hResources, SourceDirOverride, hMainDlg, hProgressDlg) is the base.
struct SetupStateRecord : PlatformStateRecord {
    // Start-up.
    BOOL OnWow64;     // this 32-bit setup runs on 64-bit Windows
    int ArgCount;     // arguments including the program path
    char** ArgVector; // null-terminated; [0] is the full path of the setup program

    // Command line.
    BOOL AutoInstall;        // /S
    BOOL Quiet;              // /Q together with /S
    DWORD CmdLineGiven;      // GIVEN_ bits
    BOOL AssocExtensions;    // check box 500
    BOOL AssocPdf;           // check box 501
    BOOL OpenViaDde;         // initial state of check box 502
    BOOL CreateGroup;        // check box 400
    BOOL OpenGroupFolder;    // open the group's folder after the shortcuts are made
    char* TargetDirOverride; // /DT directory, or null
    char* AssocExtsOverride; // /EXT list with room for EXT_OVERRIDE_EXTRA more, or null
    const char* DefaultAssocExts;

    // Source medium and windows.
    char SourceDriveRoot[4]; // "X:\"
    int SourceDiskNumber;    // 0 when the source is not a numbered disk
    HWND hSetupWnd;          // hidden single-instance window
    const char* BrowseInitialDir;

    // Results of later steps.
    const char* UninstallerName; // installed name of the uninstaller, once copied
    DWORD MainLibraryVersion;    // from the main library's _GetVN6@4
    BOOL BetaBuild;              // the library being installed is a beta build
    BOOL DowngradeAccepted;      // the older-library question was answered Yes
    char* PdfInstallerPath;      // full path of the viewer installer, or null
    int ExitCode;                // SETUP_EXIT_ code that WinMain returns
};

extern SetupStateRecord SetupState;

// Product key under HKEY_LOCAL_MACHINE, and the defaults derived from the product.
extern const char ProductKeyPath[];   // "SOFTWARE\\KLOVA"
extern const char DefaultTargetDir[]; // "C:\\Program Files\\Klova32"
extern const char DefaultGroupName[]; // "Klova32"
extern const char DefaultAssocExts[]; // "PLT, HPG, HGL, KLOVA"

// Puts every field back to its default. The setup calls it once implicitly (static
// initialisation); tests call it between cases.
void ResetSetupState();
