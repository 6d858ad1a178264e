// The install file tables: which files the setup copies, and how.
#pragma once

#include <windows.h>

// Row flags. The same bits are the option word of CopyInstallFile.
enum : DWORD {
    IFF_OPTIONAL = 0x0001,               // a missing source is skipped silently; failure goes on
    IFF_CHECK_MAIN_LIBRARY = 0x0002,     // check the main library before copying
    IFF_UNINSTALLER = 0x0004,            // remember the installed name as the uninstaller
    IFF_GROUP_SHORTCUT = 0x0008,         // the installed file gets a shortcut in the group
    IFF_BETA_ONLY = 0x0010,              // only for a beta build
    IFF_PLOTTER_ITEM = 0x0020,           // belongs to a plotter model (Plotters subfolder)
    IFF_INSTALLED = 0x0080,              // set at run time: copied or up to date in this run
    IFF_ONLY_IF_NEWER = 0x0100,          // keep a target that is as new as the source
    IFF_SILENT = 0x0200,                 // no message for target, read, write or expand errors
    IFF_REGISTER = 0x0800,               // register the component in process after the copy
    IFF_REGISTER_OTHER_BITNESS = 0x1000, // register it through the companion program
    IFF_USER_COPY = 0x4000,              // also place a per-user copy
    IFF_ONLY_IF_ABSENT = 0x8000,         // an existing target is kept, and the call fails
    // Copy option of the table walk, never in a table: the bytes written count toward the
    // progress bar.
    IFF_COUNT_PROGRESS = 0x10000,
};

struct InstallFileEntry {
    const char* SourceName;    // name on the medium; null: same as InstalledName
    const char* InstalledName; // name in the target directory; null ends the table
    DWORD Flags;               // IFF_ bits; IFF_INSTALLED is added while copying
};

typedef InstallFileEntry InstallFileTable[];

// Writable: the copy engine marks the rows it installed.
extern InstallFileEntry MainFileTable[];
extern InstallFileEntry DriverFileTable[];
extern InstallFileEntry DocumentFileTable[];
extern InstallFileEntry ViewerLanguageTable[];

constexpr int MAIN_FILE_ROWS = 25;
constexpr int DRIVER_FILE_ROWS = 10;
constexpr int DOCUMENT_FILE_ROWS = 22;
constexpr int VIEWER_LANGUAGE_ROWS = 1;

// The product's main program: the second row of MainFileTable.
#define MAIN_PROGRAM_NAME (MainFileTable[1].InstalledName)

// Source name of a row (the installed name when the row has none).
inline const char* GetRowSourceName(const InstallFileEntry* row) {
    return row->SourceName ? row->SourceName : row->InstalledName;
}

// Clears every IFF_INSTALLED mark (tests and repeated runs).
void ClearInstalledMarks();
