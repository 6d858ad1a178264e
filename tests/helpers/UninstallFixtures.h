// Running the installed UNINSTKL.EXE as its own process, and what such a test needs around
// it: waiting for the uninstaller's removal of itself, the copy it leaves in the temporary
// folder for the next restart, and the prefix's list of files to delete at restart.
#pragma once

#include <windows.h>

#include <string>

// The value of PendingFileRenameOperations (REG_MULTI_SZ bytes); empty when there is none.
std::string ReadPendingRenames();
// Puts the value back as read by ReadPendingRenames (deletes it for an empty text).
void WritePendingRenames(const std::string& bytes);
// TRUE when path is listed for deletion at the next restart.
bool IsPendingDeletion(const std::string& pendingBytes, const std::string& path);

// Waits until the uninstaller's file in installDir is gone (its copy has run), at most
// timeoutMs. true when it went.
bool WaitForSelfRemoval(const std::string& installDir, DWORD timeoutMs = 30000);
// Deletes the uninstaller copies ("KLU*.tmp") that are in the temporary folder now and were
// not in before (names, one per line), waiting for each to be free; returns their paths.
std::string RemoveNewUninstallerCopies(const std::string& before);
// The names of the uninstaller copies in the temporary folder now, one per line.
std::string ListUninstallerCopies();
