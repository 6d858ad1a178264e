// The program group, its shortcuts, and the extra places for the main shortcut.
#pragma once

#include <windows.h>

#include "install/InstallFile.h"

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

constexpr int SHORTCUT_NAME_CHARS = 180;     // a shortcut name: 179 characters and the zero
constexpr int GROUP_FOLDER_CHARS = 340;      // the group folder path, terminator included
constexpr int QUICK_LAUNCH_PATH_LIMIT = 339; // a folder plus the Quick Launch sub-path stays below
constexpr int PLOTTER_ITEMS_MAX = 3;         // items of one driver row

// Device types asked of a driver through its "_GetType@4" export.
enum : DWORD {
    DEVICE_NONE = 0,
    DEVICE_PEN_PLOTTER = 0x10,
    DEVICE_RASTER = 0x11,
};

// A name field holds a string id (MAKEINTRESOURCEA, below 0x10000) or a pointer to text.
struct PlotterDriverItem {
    const char* Argument; // passed to the main program as "/Argument"; null ends the items
    const char* Name;
    DWORD DeviceType; // DEVICE_NONE: the item needs no question to the driver
};

struct PlotterDriverRow {
    const char* DriverKey; // matches an installed name up to its end or its first dot
    PlotterDriverItem Items[PLOTTER_ITEMS_MAX + 1];
};

struct DocumentShortcutRow {
    const char* FileName; // installed name, matched whole
    const char* Name;
};

// Both tables end with a row whose first field is null.
extern const PlotterDriverRow PlotterDriverTable[];
extern const DocumentShortcutRow DocumentShortcutTable[];

// Makes the group folder below the Programs folder (emptied first), its shortcuts and the
// extra places that flags ask for, and records the group name under productKeyPath.
// workingDir null: the target directory. The group name's separators ("/" too) become single
// backslashes and none is kept at its end; the folder and the record take that name. A group
// name that is empty or absolute, or holds a drive, a colon, a wildcard, or an empty, "." or
// ".." component makes no group folder and is not recorded; the extra places are still made.
// Returns 1 in every case.
int CreateProgramGroup(const char* groupName, const char* mainProgram,
                       const InstallFileEntry* mainTable, const InstallFileEntry* plotterTable,
                       const InstallFileEntry* extraTable, const char* targetDir,
                       const char* uninstallerName, const char* productKeyPath,
                       const char* workingDir, LinkFlags flags);

// Saves folder\linkName.lnk pointing at targetDir\fileName. arguments, iconFile, iconDir and
// workingDir may be null. Returns 1 when the link file was saved, else 0.
BOOL CreateShellLink(const char* folder, const char* fileName, const char* arguments,
                     const char* linkName, const char* iconFile, int iconIndex,
                     const char* targetDir, const char* iconDir, const char* workingDir);

// The link "KLOVA - Plotter Simulator"; workingDir null: the target directory.
BOOL CreateMainShortcut(const char* folder, const char* mainProgram, const char* arguments,
                        const char* iconFile, int iconIndex, const char* targetDir,
                        const char* iconDir, const char* workingDir);

// Number of plotter shortcuts that apply to the installed drivers of table; with a null
// folder it only counts.
int CreatePlotterShortcuts(const char* folder, const InstallFileEntry* table,
                           const char* mainProgram, const char* targetDir, const char* iconDir,
                           const char* workingDir);

// The same for one driver file.
int CreateDeviceShortcuts(const char* folder, const char* driverFile, const char* mainProgram,
                          const char* targetDir, const char* iconDir, const char* workingDir);

// Shortcuts for the installed rows of table marked IFF_GROUP_SHORTCUT; plotter items go to
// plottersFolder when it is not null.
void CreateDocumentShortcuts(const char* groupFolder, const char* plottersFolder,
                             const InstallFileEntry* table, const char* targetDir);

BOOL CreateDocumentShortcut(const char* folder, const char* nameText, const char* fileName,
                            const char* targetDir);

// 1 when targetDir\driverFile loads and its "_GetType@4" returns deviceType.
BOOL QueryDriverType(DWORD deviceType, const char* driverFile, const char* targetDir);

// The matching row, or null.
const PlotterDriverRow* FindPlotterDriver(const char* driverFile);
const DocumentShortcutRow* FindDocumentShortcut(const char* fileName);

// Text of a name field into buffer (size in characters, at most SHORTCUT_NAME_CHARS used).
// Returns buffer.
char* LoadNameText(const char* name, char* buffer, int size);

BOOL IsFileInstalled(const InstallFileEntry* row);
