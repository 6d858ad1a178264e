// Removal of a previous installation's files when the product moves to another directory.
#pragma once

#include <windows.h>

#include "install/InstallFile.h"

// Offers to remove the files of a previous installation in another directory than
// newTargetDir. FALSE only when the user chose Cancel; TRUE otherwise.
BOOL HandlePreviousInstallation(const char* newTargetDir);
// With a record of the installation in dir: deletes the files it lists that still have their
// recorded size and hash, then the directories it lists in and above dir, as far as they are
// empty. Without one (an installation made before the record): deletes the table files and the
// *.INI, *.PEN and *.GID files in dir, then dir and its parents as far as they are empty.
// Failures are not reported.
void RemovePreviousFiles(const char* dir);
// Deletes dir\InstalledName for every row of table. Returns TRUE.
BOOL DeleteTableFiles(const char* dir, const InstallFileEntry* table);
// Deletes the files (not directories) in dir matching pattern. Returns TRUE.
BOOL DeleteMatchingFiles(const char* dir, const char* pattern);
// TRUE when no file is at path; otherwise clears read-only and hidden and returns the result
// of DeleteFileA.
BOOL DeleteFileForced(const char* path);
// Clears FILE_ATTRIBUTE_READONLY and FILE_ATTRIBUTE_HIDDEN; FALSE when that fails.
BOOL ClearReadOnlyHidden(const char* path);
