// Writing one shell link file through the shell's link object (ole32 loaded when first used).
#pragma once

#include <windows.h>

// Saves a link at linkPath (wide, with its ".lnk") to targetPath. arguments, iconPath and
// workingDir may be null (iconIndex is used with iconPath only). TRUE when the file was saved.
BOOL SaveShellLinkFile(const wchar_t* linkPath, const char* targetPath, const char* arguments,
                       const char* iconPath, int iconIndex, const char* workingDir);
