/*
 * Looks up system functions at run time and wraps one shell call. GetKernelProc finds a KERNEL32
 * export by name, with an "A" appended on request. IsWow64 uses it so that a system without
 * IsWow64Process reports FALSE instead of failing to start. ShellExecuteItem fills a
 * SHELLEXECUTEINFOA and calls ShellExecuteExA through a SystemProc, with FALSE given as the
 * fallback result.
 */
#include "support/Platform.h"

#include <shellapi.h>

#include "support/SystemLibrary.h"

constexpr int KERNEL_NAME_CHARS = 256;

static SystemProc<decltype(&ShellExecuteExA)> ShellExecuteExProc("shell32.dll", "ShellExecuteExA");

FARPROC GetKernelProc(const char* name, BOOL appendAnsiSuffix) {
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (!kernel)
        return nullptr;
    if (!appendAnsiSuffix)
        return GetProcAddress(kernel, name);
    char fullName[KERNEL_NAME_CHARS];
    int length = lstrlenA(name);
    // The 2 leaves room for the 'A' and the terminator: a 254-character name fits the 256-byte
    // buffer, while a 255-character name returns null.
    if (length + 2 > (int)ARRAYSIZE(fullName))
        return nullptr;
    lstrcpynA(fullName, name, ARRAYSIZE(fullName));
    fullName[length] = 'A';
    fullName[length + 1] = '\0';
    return GetProcAddress(kernel, fullName);
}

BOOL IsWow64() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetKernelProc("IsWow64Process", FALSE)));
    if (!isWow64Process)
        return FALSE;
    BOOL wow64 = FALSE;
    // A failed query counts as not WOW64, the same as a missing function.
    if (!isWow64Process(GetCurrentProcess(), &wow64))
        return FALSE;
    return wow64;
}

BOOL ShellExecuteItem(HWND owner, const void* item, HINSTANCE instance, ULONG mask) {
    if (!item)
        return FALSE;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    info.hwnd = owner;
    info.lpVerb = "";
    info.lpParameters = "";
    info.lpDirectory = "";
    info.nShow = SW_SHOWNORMAL;
    info.hInstApp = instance;
    // With an ID-list mask, item is taken as an item ID list, otherwise as a path string; the
    // field not set stays null from the zero initialization.
    if (mask & (SEE_MASK_IDLIST | SEE_MASK_INVOKEIDLIST))
        info.lpIDList = const_cast<void*>(item);
    else
        info.lpFile = static_cast<const char*>(item);
    return ShellExecuteExProc.CallOr(FALSE, &info);
}
