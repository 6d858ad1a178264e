#include "install/InstallPath.h"

#include <string.h>

#include "support/FilePath.h"
#include "support/Registry.h"

const char ProductKeyPath[] = "SOFTWARE\\KLOVA";
const char DefaultTargetDir[] = "C:\\Program Files\\Klova32";

static char* ReadExistingDirectory(HKEY key, const char* valueName, char* buffer, int size,
                                   BOOL skipDefault);

// Reads valueName into buffer, trimmed, and returns buffer when it names an existing
// directory (and, with skipDefault, is not the default target directory). A value that could
// not be an installation of ours counts as absent: its directory would be cleaned up.
static char* ReadExistingDirectory(HKEY key, const char* valueName, char* buffer, int size,
                                   BOOL skipDefault) {
    if (RegQueryString(key, valueName, buffer, (DWORD)size) != ERROR_SUCCESS)
        return nullptr;
    char* text = TrimSpaces(buffer);
    if (text != buffer)
        memmove(buffer, text, lstrlenA(text) + 1);
    if (!buffer[0])
        return nullptr;
    if (skipDefault && lstrcmpiA(buffer, DefaultTargetDir) == 0)
        return nullptr;
    if (!IsFullDirectoryPath(buffer) || IsRootDirectory(buffer) || IsSetupDirectory(buffer))
        return nullptr;
    return DirectoryExists(buffer) ? buffer : nullptr;
}

char* LoadInstallPath(char* buffer, int size, BOOL strict) {
    if (size <= 0)
        return nullptr;
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return nullptr;
    char* found = ReadExistingDirectory(key, "IPath2", buffer, size, FALSE);
    if (!found)
        found = ReadExistingDirectory(key, "IPath", buffer, size, !strict);
    RegCloseSubKey(key);
    return found;
}

BOOL SaveInstallPath(const char* targetDir) {
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return FALSE;
    RegSetString(key, "IPath", targetDir);
    RegSetString(key, "IPath2", targetDir);
    RegCloseSubKey(key);
    return TRUE;
}
