// The product key and the recorded installation directory.
#pragma once

#include <windows.h>

extern const char ProductKeyPath[];   // "SOFTWARE\\KLOVA" under HKEY_LOCAL_MACHINE
extern const char DefaultTargetDir[]; // "C:\\Program Files\\Klova32"

// The previous installation directory (IPath2, else IPath), trimmed, when it exists; else
// null. With strict FALSE an IPath equal to DefaultTargetDir does not count. A value that is
// not a full path, is a drive or share root, holds wildcards or is the setup's own source
// directory does not count either. size in characters; the buffer is changed also when the
// result is null.
char* LoadInstallPath(char* buffer, int size, BOOL strict);
// Writes IPath and IPath2. FALSE only when the product key cannot be created or opened.
BOOL SaveInstallPath(const char* targetDir);
