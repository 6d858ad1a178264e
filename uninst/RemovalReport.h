// What an uninstaller run kept or left for the next restart, written to the log as it is
// found, and the final message that names it.
#pragma once

#include <windows.h>

#include "install/InstallRemovalRecord.h"
#include "support/FilePath.h"

// The lists and the message's own text fit the 1412 bytes of a message box's text.
constexpr int REPORT_LIST_CHARS = 600;
constexpr int REPORT_LINE_CHARS = PATH_CHARS + 80;

// The kind of a kept item, which decides how its line reads.
enum ReportItemKind {
    REPORT_FILE,      // a file or folder of the installation
    REPORT_SHORTCUT,  // a shortcut the setup made
    REPORT_COMPONENT, // a component whose registration stays
};

struct RemovalReport {
    char Directory[PATH_CHARS];    // the installation directory
    BOOL RemovedByNames;           // no record of the installation: found by the tables' names
    BOOL DirectoryFound;           // the directory was there before the installation and stays
    BOOL ViewerKept;               // the PDF viewer's folder stays in the directory
    int KeptCount;                 // items of the installation kept, and registry keys
    int RestartCount;              // items that go at the next restart
    int DirectoryItemCount;        // other things left in a directory that the setup created
    int UnlistedCount;             // items that did not fit the lists
    char Items[REPORT_LIST_CHARS]; // lines, one per item counted in the first two
    char DirectoryItems[REPORT_LIST_CHARS]; // lines, one per thing left in the directory
};

// Starts an empty report of the installation in dir.
void StartRemovalReport(RemovalReport* report, const char* dir, BOOL removedByNames);
// Adds an item of the installation that stays for now (outcome REMOVAL_CHANGED,
// REMOVAL_NOT_EMPTY, REMOVAL_FAILED or REMOVAL_AT_RESTART) and logs it. path is shown
// relative to the installation directory when it lies inside.
void AddKeptItem(RemovalReport* report, ReportItemKind kind, RemovalOutcome outcome,
                 const char* path);
// Lists what is left in dir (the installation directory, which the setup created), except
// keepName (may be null): the PDF viewer's folder, the product's files (named in use), and
// everything else as not installed by the setup. Used where the install tables decide.
void ListDirectoryLeftovers(RemovalReport* report, const char* dir, const char* keepName);
// Adds something left in the installation directory that the setup did not install (name: as
// found in the directory), or the PDF viewer's folder (isViewer).
void AddDirectoryItem(RemovalReport* report, const char* name, BOOL isViewer);
// Adds a registry key that could not be removed (rootName such as "HKEY_LOCAL_MACHINE").
void AddKeptKey(RemovalReport* report, const char* rootName, const char* keyPath);
// Items kept or waiting for the restart: a run with any is a partial removal. The viewer's
// folder and a directory that was there before are not among them.
int CountKeptItems(const RemovalReport* report);
// Shows the final message: removed completely (with its notes), removed once the computer
// restarts, or removed with the kept items listed.
void ShowRemovalResult(const RemovalReport* report);
// The viewer's folder name in the installation directory ("PDF Viewer"); size in characters.
void GetViewerFolderName(char* buffer, int size);
