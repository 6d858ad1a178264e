#include "shell/ShellFolders.h"

#include <shlobj.h>
#include <stdio.h>

#include "support/Registry.h"

constexpr int GROUP_KEY_CHARS = 600; // product key, "\Groups\" and a group name of 280

typedef BOOL(WINAPI* SHGetSpecialFolderPathAProc)(HWND, LPSTR, int, BOOL);

static FARPROC GetShell32Proc(const char* name);

BOOL GetSpecialFolderPath(HWND owner, int csidl, char* buffer) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)))
        return FALSE;
    BOOL found = FALSE;
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(owner, csidl, &items)) && items) {
        found = SHGetPathFromIDListA(items, buffer);
        allocator->Free(items);
    }
    allocator->Release();
    return found;
}

// The caller's process has shell32 loaded already; loading it here would hide that it is not.
static FARPROC GetShell32Proc(const char* name) {
    HMODULE shell32 = GetModuleHandleA("shell32");
    return shell32 ? GetProcAddress(shell32, name) : nullptr;
}

BOOL GetSpecialFolderPathDynamic(HWND owner, char* buffer, int csidl, BOOL create) {
    auto getPath = reinterpret_cast<SHGetSpecialFolderPathAProc>(
        reinterpret_cast<void*>(GetShell32Proc("SHGetSpecialFolderPathA")));
    if (!getPath)
        return FALSE;
    return getPath(owner, buffer, csidl, create);
}

LONG RecordProgramGroup(const char* groupName, const char* productKeyPath) {
    char groupsPath[GROUP_KEY_CHARS];
    int length = snprintf(groupsPath, ARRAYSIZE(groupsPath), "%s\\Groups", productKeyPath);
    if (length < 0 || length >= (int)ARRAYSIZE(groupsPath))
        return ERROR_FILENAME_EXCED_RANGE;
    HKEY key = HKEY_LOCAL_MACHINE;
    LONG status = RegCreateSubKey(groupsPath, &key, 0);
    if (status != ERROR_SUCCESS)
        return status;
    RegSetDefaultValue(key, nullptr, groupName);
    RegCloseSubKey(key);

    char groupPath[GROUP_KEY_CHARS];
    length = snprintf(groupPath, ARRAYSIZE(groupPath), "%s\\%s", groupsPath, groupName);
    if (length < 0 || length >= (int)ARRAYSIZE(groupPath))
        return ERROR_FILENAME_EXCED_RANGE; // a cut name would record a different group
    key = HKEY_LOCAL_MACHINE;
    status = RegCreateSubKey(groupPath, &key, 0);
    if (status == ERROR_SUCCESS)
        RegCloseSubKey(key);
    return status;
}

char* ReadProgramGroupName(char* buffer, int size, const char* defaultName,
                           const char* productKeyPath) {
    if (size <= 0)
        return buffer;
    buffer[0] = '\0';
    char groupsPath[GROUP_KEY_CHARS];
    int length = snprintf(groupsPath, ARRAYSIZE(groupsPath), "%s\\Groups", productKeyPath);
    HKEY key = HKEY_LOCAL_MACHINE;
    if (length >= 0 && length < (int)ARRAYSIZE(groupsPath) &&
        RegOpenSubKey(groupsPath, &key, 0) == ERROR_SUCCESS) {
        RegQueryDefaultValue(key, nullptr, buffer, size);
        RegCloseSubKey(key);
    }
    if (!buffer[0])
        lstrcpynA(buffer, defaultName, size);
    return buffer;
}
