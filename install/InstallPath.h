// The product key, the recorded installation directory, and what may be one.
#pragma once

#include <windows.h>

extern const char ProductKeyPath[];   // "SOFTWARE\\KLOVA" under HKEY_LOCAL_MACHINE
extern const char DefaultTargetDir[]; // "C:\\Program Files\\Klova32"
extern const char UserFolderName[];   // "Klovaw32", the per-user folder in application data

// The previous installation directory (IPath2, else IPath), trimmed, when it exists; else
// null. With strict FALSE an IPath equal to DefaultTargetDir does not count. A value that is
// not a full path, is a drive or share root, holds wildcards or is the setup's own source
// directory does not count either. size in characters; the buffer is changed also when the
// result is null.
char* LoadInstallPath(char* buffer, int size, BOOL strict);
// Writes IPath and IPath2. FALSE only when the product key cannot be created or opened.
BOOL SaveInstallPath(const char* targetDir);

// TRUE when dir may hold an installation of the product, that is receive its files and later
// lose them again. FALSE for a text that is not a full path (IsFullDirectoryPath), a drive or
// share root, the Windows directory or anything inside it (the system directories of both
// views included), a Program Files folder itself (both views), the Users folder or a user's
// profile folder itself, the root of a known user folder (Desktop, Documents, Downloads,
// Music, Pictures, Videos, Favorites, Start Menu, Programs; the current user's and all
// users'), the temporary folder itself, and a folder that holds any of these. Other spellings
// of the same folder (short names, case, a trailing backslash, another drive letter for it)
// count as that folder.
BOOL IsSafeInstallDirectory(const char* dir);
// TRUE when both texts name the same directory: equal without regard to case and a trailing
// backslash, or the same file object.
BOOL IsSameInstallDirectory(const char* first, const char* second);
// path as a full path in one spelling: the long names of the part that exists (with their case
// on disk), the rest as written, no trailing backslash (a root keeps its own). size in
// characters; FALSE when it does not fit.
BOOL GetFullLongPath(const char* path, char* buffer, int size);
// TRUE when path lies below folder (not folder itself), compared without regard to case after
// both are made full paths with the long names of the parts that exist.
BOOL IsPathInsideDirectory(const char* path, const char* folder);
