// Undoing the file work of an installation: the components' registration, the files of the
// install tables, and the installation directory.
#pragma once

#include <windows.h>

// TRUE when dir may be removed as an installation directory: an absolute path (X:\... or
// \\server\share\...) below its root, without wildcard or other characters that a file name
// cannot hold, without "." or ".." components, and a safe installation directory
// (IsSafeInstallDirectory: neither a folder of the system or of the user's own, nor one
// that holds one of them).
BOOL IsRemovableInstallDir(const char* dir);
// TRUE when name (a file name, any case) is the installed name of a row of the main, driver
// or document table, or a help index (*.GID) that the product's help files make.
BOOL IsInstalledFileName(const char* name);
// Unregisters the rows flagged IFF_REGISTER (in process) or IFF_REGISTER_OTHER_BITNESS
// (through the companion program in dir) whose files are in dir. Must run before the files
// go. Failures are not reported.
void UnregisterInstalledComponents(const char* dir);
// Deletes dir\InstalledName of every table row except keepName (may be null: the running
// uninstaller), and the *.GID files in dir. Nothing else in dir is touched; failures show in
// what is left.
void DeleteInstalledFiles(const char* dir, const char* keepName);
// Removes dir when it is empty, then each parent that is left empty, never a drive root nor a
// folder that is no safe installation directory (the Windows, system or Program Files folder,
// a user's known folder, one above them). TRUE when dir went.
BOOL RemoveInstallDirectory(const char* dir);
