#include "install/UninstallEntry.h"

#include "support/FilePath.h"
#include "support/Registry.h"

#include <cstdio>

constexpr int UNINSTALL_KEY_CHARS = MAX_PATH;

static const char UninstallKeyBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

void WriteUninstallEntry(const char* keyName, const char* displayName, const char* targetDir,
                         const char* uninstallerName) {
    if (!uninstallerName || !uninstallerName[0])
        return;
    char command[PATH_CHARS];
    int dirLength = lstrlenA(targetDir);
    int needed = dirLength + lstrlenA(uninstallerName) + 1;
    if (dirLength > 0 && targetDir[dirLength - 1] == '\\')
        --needed;
    // A cut command would name a program that does not exist.
    if (needed >= (int)ARRAYSIZE(command))
        return;
    JoinPath(command, ARRAYSIZE(command), targetDir, uninstallerName);

    char keyPath[UNINSTALL_KEY_CHARS];
    int length =
        snprintf(keyPath, ARRAYSIZE(keyPath), "%s\\Uninstall\\%s", UninstallKeyBase, keyName);
    if (length < 0 || length >= (int)ARRAYSIZE(keyPath))
        return;
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return;
    RegSetString(key, "DisplayName", displayName);
    RegSetString(key, "UninstallString", command);
    RegCloseSubKey(key);
}
