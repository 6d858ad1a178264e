// What an uninstaller run kept, and the final message that names it.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

constexpr int REPORT_LIST_CHARS = 1000; // the listed items; the message text holds 1412 bytes
constexpr int REPORT_LINE_CHARS = PATH_CHARS + 80;

struct RemovalReport {
    char Directory[PATH_CHARS];
    BOOL ViewerKept;                        // the PDF viewer's folder stays in the directory
    int DirectoryItemCount;                 // files and folders left in the directory
    int KeyCount;                           // registry keys that could not be removed
    int UnlistedCount;                      // items that did not fit the lists
    char DirectoryItems[REPORT_LIST_CHARS]; // lines, one per item left in the directory
    char OtherItems[REPORT_LIST_CHARS];     // lines, one per registry key that stayed
};

// Starts a report for dir and lists what is left in it, except keepName (may be null): the
// PDF viewer's folder, files of the product that could not be removed, and everything else
// as the user's own.
void ListDirectoryLeftovers(RemovalReport* report, const char* dir, const char* keepName);
// Adds a registry key that could not be removed (rootName such as "HKEY_LOCAL_MACHINE").
void AddKeptKey(RemovalReport* report, const char* rootName, const char* keyPath);
// Items kept that make the run a partial removal (the viewer's folder is not one of them).
int CountKeptItems(const RemovalReport* report);
// Shows the final message: removed completely, removed with the viewer's folder kept, or
// removed with the kept items listed.
void ShowRemovalResult(const RemovalReport* report);
