/*
 * Looks up shell special folders through shell32 functions found when called, and keeps the
 * program group's name under HKEY_LOCAL_MACHINE. GetSpecialFolderPath turns a CSIDL into an item
 * ID list, turns that into a path and frees the list with the shell's allocator.
 * GetSpecialFolderPathDynamic calls SHGetSpecialFolderPathA directly. RecordProgramGroup writes
 * the name as the default value of the Groups key and creates a subkey of that name;
 * ReadProgramGroupName reads back only the default value.
 */
#include "shell/ShellFolders.h"

#include <shlobj.h>
#include <stdio.h>

#include "support/Registry.h"
#include "support/SystemLibrary.h"

constexpr int GROUP_KEY_CHARS = 600; // product key, "\Groups\" and a group name of 280

const char QuickLaunchSubfolder[] = "Microsoft\\Internet Explorer\\Quick Launch";

typedef BOOL(WINAPI* SHGetSpecialFolderPathAProc)(HWND, LPSTR, int, BOOL);

static FARPROC GetShell32Proc(const char* name);

static SystemProc<decltype(&SHGetMalloc)> ShellGetMallocProc("shell32.dll", "SHGetMalloc");
static SystemProc<decltype(&SHGetSpecialFolderLocation)>
    ShellFolderLocationProc("shell32.dll", "SHGetSpecialFolderLocation");
static SystemProc<decltype(&SHGetPathFromIDListA)> ShellPathFromItemsProc("shell32.dll",
                                                                          "SHGetPathFromIDListA");

BOOL GetSpecialFolderPath(HWND owner, int csidl, char* buffer) {
    IMalloc* allocator = nullptr;
    if (FAILED(ShellGetMallocProc.CallOr(E_FAIL, &allocator)) || !allocator)
        return FALSE;
    BOOL found = FALSE;
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(ShellFolderLocationProc.CallOr(E_FAIL, owner, csidl, &items)) && items) {
        // found comes from the path conversion, so a virtual folder without a file-system path
        // gives FALSE even after the location lookup succeeded.
        found = ShellPathFromItemsProc.CallOr(FALSE, static_cast<LPCITEMIDLIST>(items), buffer);
        allocator->Free(items);
    }
    allocator->Release();
    return found;
}

// Looked up at run time: an old shell32 does not have every function.
static FARPROC GetShell32Proc(const char* name) {
    return GetSystemProc("shell32.dll", name);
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
    // snprintf returns the length it needed, so a value at or above the buffer size means the path
    // was cut; a cut key path is refused.
    if (length < 0 || length >= (int)ARRAYSIZE(groupsPath))
        return ERROR_FILENAME_EXCED_RANGE;
    HKEY key = HKEY_LOCAL_MACHINE;
    LONG status = RegCreateSubKey(groupsPath, &key, 0);
    if (status != ERROR_SUCCESS)
        return status;
    RegSetDefaultValue(key, nullptr, groupName);
    RegCloseSubKey(key);

    char groupPath[GROUP_KEY_CHARS];
    // groupsPath already fit, so only the name can overflow here. A product path of 20 characters
    // leaves room for names of up to 571.
    length = snprintf(groupPath, ARRAYSIZE(groupPath), "%s\\%s", groupsPath, groupName);
    if (length < 0 || length >= (int)ARRAYSIZE(groupPath))
        return ERROR_FILENAME_EXCED_RANGE; // a cut name would record a different group
    key = HKEY_LOCAL_MACHINE;
    status = RegCreateSubKey(groupPath, &key, 0);
    if (status == ERROR_SUCCESS)
        RegCloseSubKey(key);
    // Only creating the subkey decides the status; the result of setting the default value is not
    // reported.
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
    // When nothing was read into buffer, defaultName is used, cut to size - 1 characters.
    if (!buffer[0])
        lstrcpynA(buffer, defaultName, size);
    return buffer;
}
