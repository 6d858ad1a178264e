/*
 * Wraps the ANSI registry calls with fixed access rights, text reads that come back terminated,
 * Yes/No flag values and a recursive key-tree delete. Both query functions pass their raw status
 * through FinishQueriedText, which either terminates a REG_SZ read that lacks a terminator or
 * turns it into ERROR_MORE_DATA, and empties the buffer on failure. Each string write goes through
 * LogValueWritten. While the install log is open, it names the key through GetKeyName (a
 * predefined root's name, or the kernel's full key path from NtQueryKey) and adds the system's
 * error text when the write failed.
 */
#include "support/Registry.h"

#include "support/FilePath.h"
#include "support/InstallLog.h"

#include <cstdio>
#include <cwchar>

constexpr int KEY_NAME_BYTES = 1024;      // a key's full name as the log shows it
constexpr ULONG KEY_NAME_INFORMATION = 3; // KeyNameInformation of NtQueryKey

typedef LONG(WINAPI* NtQueryKeyProc)(HANDLE key, ULONG infoClass, void* info, ULONG size,
                                     ULONG* needed);

static void LogValueWritten(HKEY key, const char* subKeyName, const char* valueName,
                            const char* text, LONG status);
static void GetKeyName(HKEY key, char* buffer, int size);
static LONG FinishQueriedText(LONG status, char* buffer, DWORD size, DWORD returned);
static LONG DeleteKeyTreeLevel(HKEY parentKey, const char* subKeyName, char* classBuffer);

LONG RegOpenSubKey(const char* subKeyName, HKEY* key, REGSAM extraAccess) {
    HKEY opened = nullptr;
    // On failure *key still holds the parent, so the caller can go on using it.
    LONG status = RegOpenKeyExA(*key, subKeyName, 0, extraAccess | REG_OPEN_ACCESS, &opened);
    if (status == ERROR_SUCCESS)
        *key = opened;
    return status;
}

LONG RegCreateSubKey(const char* subKeyName, HKEY* key, REGSAM extraAccess) {
    HKEY created = nullptr;
    LONG status = RegCreateKeyExA(*key, subKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  extraAccess | REG_CREATE_ACCESS, nullptr, &created, nullptr);
    if (status == ERROR_SUCCESS)
        *key = created;
    return status;
}

LONG RegCloseSubKey(HKEY key) {
    return RegCloseKey(key);
}

// The registry does not promise a terminator: a value written without one comes back
// without one, so it is added here or the read fails.
static LONG FinishQueriedText(LONG status, char* buffer, DWORD size, DWORD returned) {
    if (status == ERROR_SUCCESS) {
        if (returned > size)
            status = ERROR_MORE_DATA;
        else if (returned == 0 || buffer[returned - 1] != '\0') {
            // Example with size 10: 9 bytes ending in 'x' get buffer[9] = '\0', while 10 bytes
            // ending in 'x' leave no room and give ERROR_MORE_DATA.
            if (returned < size)
                buffer[returned] = '\0';
            else
                status = ERROR_MORE_DATA;
        }
    }
    // Any failure, including one reported by the registry call itself, leaves an empty string.
    if (status != ERROR_SUCCESS && size > 0)
        buffer[0] = '\0';
    return status;
}

LONG RegQueryString(HKEY key, const char* valueName, char* buffer, DWORD size) {
    if (!valueName)
        return RegQueryDefaultValue(key, nullptr, buffer, size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    DWORD type = REG_NONE;
    // With a null buffer the call gets 0 bytes of room and only reports the size the value needs.
    DWORD returned = buffer ? size : 0;
    LONG status = RegQueryValueExA(key, valueName, nullptr, &type, (BYTE*)buffer, &returned);
    // ERROR_MORE_DATA for a value of another type is reported as not text too, so a caller never
    // retries with a bigger buffer for a value it cannot use.
    if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type != REG_SZ)
        status = REG_STATUS_NOT_TEXT;
    if (!buffer)
        return status == ERROR_SUCCESS ? (LONG)returned : 0;
    return FinishQueriedText(status, buffer, size, returned);
}

// Through the extended call, so that a default value of another type is refused like any
// other value instead of being handed back as text.
LONG RegQueryDefaultValue(HKEY key, const char* subKeyName, char* buffer, LONG size) {
    HKEY valueKey = key;
    LONG status = ERROR_SUCCESS;
    // A null or empty name reads key itself, with nothing opened or closed.
    if (subKeyName && subKeyName[0])
        status = RegOpenKeyExA(key, subKeyName, 0, KEY_QUERY_VALUE, &valueKey);
    DWORD type = REG_SZ;
    DWORD returned = buffer && size > 0 ? (DWORD)size : 0;
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExA(valueKey, nullptr, nullptr, &type, (BYTE*)buffer, &returned);
        if (status == ERROR_FILE_NOT_FOUND) {
            // A key without a default value reads as an empty text.
            status = buffer && size <= 0 ? ERROR_MORE_DATA : ERROR_SUCCESS;
            type = REG_SZ;
            returned = 1;
            if (buffer && size > 0)
                buffer[0] = '\0';
        }
        // Only a key opened here is closed; the caller's key stays open.
        if (valueKey != key)
            RegCloseKey(valueKey);
    }
    if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type != REG_SZ)
        status = REG_STATUS_NOT_TEXT;
    if (!buffer)
        return status == ERROR_SUCCESS ? (LONG)returned : 0;
    // A negative size becomes 0, so FinishQueriedText writes nothing into the buffer.
    return FinishQueriedText(status, buffer, size > 0 ? (DWORD)size : 0, returned);
}

LONG RegSetString(HKEY key, const char* valueName, const char* text) {
    DWORD bytes = (DWORD)lstrlenA(text) + 1;
    LONG status = valueName ? RegSetValueExA(key, valueName, 0, REG_SZ, (const BYTE*)text, bytes)
                            : RegSetValueA(key, nullptr, REG_SZ, text, bytes);
    LogValueWritten(key, nullptr, valueName, text, status);
    return status;
}

LONG RegSetDefaultValue(HKEY key, const char* subKeyName, const char* text) {
    LONG status = RegSetValueA(key, subKeyName, REG_SZ, text, (DWORD)lstrlenA(text) + 1);
    LogValueWritten(key, subKeyName, nullptr, text, status);
    return status;
}

LONG RegQueryBool(HKEY key, const char* valueName, BOOL* result, BOOL defaultValue) {
    char text[REG_BOOL_TEXT_BYTES];
    LONG status = RegQueryString(key, valueName, text, ARRAYSIZE(text));
    *result = status == ERROR_SUCCESS ? ParseBoolText(text, defaultValue) : (defaultValue != 0);
    return status;
}

LONG RegSetBool(HKEY key, const char* valueName, BOOL value) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    char text[REG_BOOL_FORMAT_CHARS];
    return RegSetString(key, valueName, FormatBoolText(text, value));
}

BOOL ParseBoolText(const char* text, BOOL defaultValue) {
    static const char* const words[][2] = {{"False", "True"}, {"No", "Yes"}, {"Off", "On"}};
    if (!text)
        return defaultValue != 0;
    while (IsSpaceChar(*text))
        ++text;
    // Only the leading digits count: "12abc" gives TRUE, "000" gives FALSE, and "0x1" stops at 'x'
    // and gives FALSE.
    if (*text >= '0' && *text <= '9') {
        // Any non-zero digit makes the number non-zero: no need to read it (and overflow).
        for (; *text >= '0' && *text <= '9'; ++text) {
            if (*text != '0')
                return TRUE;
        }
        return FALSE;
    }
    // The index within a pair is the meaning: "yes" matches pair[1] and gives 1. Trailing blanks
    // are not skipped, so "Yes " falls through to the default.
    for (const auto& pair : words) {
        for (int meaning = 0; meaning < 2; ++meaning) {
            if (lstrcmpiA(text, pair[meaning]) == 0)
                return meaning;
        }
    }
    return defaultValue != 0;
}

char* FormatBoolText(char* buffer, BOOL value) {
    // At most 3 characters and the terminator are copied, which is exactly "Yes".
    lstrcpynA(buffer, value ? "Yes" : "No", REG_BOOL_FORMAT_CHARS);
    return buffer;
}

LONG RegEnumSubKey(HKEY key, DWORD index, char* nameBuffer, DWORD nameSize) {
    FILETIME lastWrite;
    DWORD length = nameSize;
    return RegEnumKeyExA(key, index, nameBuffer, &length, nullptr, nullptr, nullptr, &lastWrite);
}

LONG RegDeleteKeyTree(HKEY parentKey, const char* subKeyName) {
    // An empty name would mean the parent itself, and everything below it.
    if (!subKeyName || !subKeyName[0])
        return ERROR_INVALID_PARAMETER;
    char classBuffer[REG_DELETE_CLASS_BYTES];
    return DeleteKeyTreeLevel(parentKey, subKeyName, classBuffer);
}

// One class buffer serves every level: its content is never used.
static LONG DeleteKeyTreeLevel(HKEY parentKey, const char* subKeyName, char* classBuffer) {
    // A key without subkeys goes in one call; the descent runs only when this delete fails.
    LONG status = RegDeleteKeyA(parentKey, subKeyName);
    if (status == ERROR_SUCCESS)
        return status;
    HKEY key = parentKey;
    status = RegOpenSubKey(subKeyName, &key, 0);
    if (status != ERROR_SUCCESS)
        return status;

    DWORD classLength = REG_DELETE_CLASS_BYTES;
    DWORD subKeyCount = 0;
    // Only the subkey count is used; when the query fails, no subkey is visited and the final
    // delete reports the failure.
    if (RegQueryInfoKeyA(key, classBuffer, &classLength, nullptr, &subKeyCount, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        char name[REG_DELETE_NAME_BYTES];
        // From the last index down, so the indices still to visit stay valid.
        for (; subKeyCount > 0; --subKeyCount) {
            // A name of REG_DELETE_NAME_BYTES characters or more fails the enumeration and ends
            // the loop, which leaves this key undeletable.
            if (RegEnumSubKey(key, subKeyCount - 1, name, ARRAYSIZE(name)) != ERROR_SUCCESS)
                break;
            // A child's own status is dropped: a child that remains makes the final delete below
            // fail.
            DeleteKeyTreeLevel(key, name, classBuffer);
        }
    }
    // Closed before the last delete, which removes the now empty key by name from its parent.
    RegCloseSubKey(key);
    return RegDeleteKeyA(parentKey, subKeyName);
}

static void LogValueWritten(HKEY key, const char* subKeyName, const char* valueName,
                            const char* text, LONG status) {
    if (!IsInstallLogOpen())
        return;
    char keyName[KEY_NAME_BYTES];
    GetKeyName(key, keyName, ARRAYSIZE(keyName));
    char reason[SYSTEM_ERROR_BYTES] = "";
    if (status != ERROR_SUCCESS)
        FormatSystemError(static_cast<DWORD>(status), reason, ARRAYSIZE(reason));
    // On success the line reads like: Registry value HKEY_CURRENT_USER\Software [Name] = "x". A
    // failure appends " not written (reason)".
    WriteLog("Registry value %s%s%s [%s] = \"%s\"%s%s%s", keyName, subKeyName ? "\\" : "",
             subKeyName ? subKeyName : "", valueName ? valueName : "(default)", text,
             status != ERROR_SUCCESS ? " not written (" : "", reason,
             status != ERROR_SUCCESS ? ")" : "");
}

// The key's full name as the system keeps it ("\REGISTRY\Machine\..."), with the root
// written as the registry editor shows it.
static void GetKeyName(HKEY key, char* buffer, int size) {
    static const struct {
        const wchar_t* prefix;
        const char* root;
    } roots[] = {{L"\\REGISTRY\\MACHINE", "HKEY_LOCAL_MACHINE"},
                 {L"\\REGISTRY\\USER", "HKEY_USERS"}};
    static const struct {
        HKEY key;
        const char* name;
    } predefined[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                      {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                      {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                      {HKEY_USERS, "HKEY_USERS"}};
    // The predefined roots are recognized by their handle values and named without asking the
    // system.
    for (const auto& root : predefined) {
        if (key == root.key) {
            lstrcpynA(buffer, root.name, size);
            return;
        }
    }
    // This fallback text stays whenever NtQueryKey is missing or fails.
    snprintf(buffer, size, "(key %p)", static_cast<void*>(key));
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    NtQueryKeyProc queryKey = ntdll ? reinterpret_cast<NtQueryKeyProc>(reinterpret_cast<void*>(
                                          GetProcAddress(ntdll, "NtQueryKey")))
                                    : nullptr;
    // KeyNameInformation is a ULONG byte length followed by the UTF-16 name without a terminator;
    // the union gives room for 1024 wide characters.
    union {
        ULONG length;
        BYTE bytes[sizeof(ULONG) + KEY_NAME_BYTES * sizeof(wchar_t)];
    } info;
    ULONG needed = 0;
    // A negative NTSTATUS is a failure, which includes a name too long for the buffer.
    if (!queryKey || queryKey(key, KEY_NAME_INFORMATION, &info, sizeof(info), &needed) < 0)
        return;
    const wchar_t* name = reinterpret_cast<const wchar_t*>(info.bytes + sizeof(ULONG));
    // The length arrives in bytes, so it is halved to get wide characters.
    int length = static_cast<int>(info.length / sizeof(wchar_t));
    const char* root = "";
    for (const auto& candidate : roots) {
        int prefixLength = static_cast<int>(wcslen(candidate.prefix));
        // Example: "\REGISTRY\Machine\SOFTWARE\X" matches case-insensitively and becomes
        // "HKEY_LOCAL_MACHINE" plus "\SOFTWARE\X", since the rest keeps its leading backslash; any
        // other path is shown whole after an empty root.
        if (length >= prefixLength && _wcsnicmp(name, candidate.prefix, prefixLength) == 0) {
            root = candidate.root;
            name += prefixLength;
            length -= prefixLength;
            break;
        }
    }
    int used = snprintf(buffer, size, "%s", root);
    if (used < 0 || used >= size)
        return;
    // One byte is kept back for the terminator that the conversion does not write.
    int room = size - used - 1;
    if (room <= 0)
        return;
    int converted =
        WideCharToMultiByte(CP_ACP, 0, name, length, buffer + used, room, nullptr, nullptr);
    // A conversion that does not fit returns 0, which leaves only the root name.
    buffer[used + (converted > 0 ? converted : 0)] = '\0';
}
