/*
 * Writes and removes the program's entry under the Uninstall key of HKEY_LOCAL_MACHINE.
 * WriteUninstallEntry builds the quoted uninstall commands, the install location and the icon path
 * from targetDir. It takes DisplayVersion from the main-library version word left in InstallState,
 * and EstimatedSize from GetInstalledFilesSizeKb. FormatUninstallEntryKey gives writing and
 * deleting the same key path.
 */
#include "install/UninstallEntry.h"

#include "install/InstallFile.h"
#include "install/InstallState.h"
#include "support/FilePath.h"
#include "support/Registry.h"

#include <cstdio>

constexpr int UNINSTALL_KEY_CHARS = MAX_PATH;
// Fits a program path of up to PATH_CHARS - 1 characters, plus two quotes, the three characters of
// the quiet switch and the terminator.
constexpr int QUOTED_COMMAND_CHARS = PATH_CHARS + 8; // two quotes and " /S"
constexpr int VERSION_TEXT_CHARS = 32;
constexpr DWORD BYTES_PER_KB = 1024;

const char UninstallKeyName[] = "Klovaw32";
const char UninstallDisplayName[] = "KLOVA32 Plotter Simulator";

static const char UninstallKeyBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char QuietSwitch[] = " /S";
static const InstallFileEntry* const InstalledTables[] = {MainFileTable, DriverFileTable,
                                                          DocumentFileTable};

static void SetDword(HKEY key, const char* valueName, DWORD value);

void WriteUninstallEntry(const char* keyName, const char* displayName, const char* targetDir,
                         const char* uninstallerName) {
    if (!uninstallerName || !uninstallerName[0])
        return;
    // A cut command would name a program that does not exist.
    char program[PATH_CHARS];
    if (!JoinPathChecked(program, ARRAYSIZE(program), targetDir, uninstallerName))
        return;
    char command[QUOTED_COMMAND_CHARS];
    char quietCommand[QUOTED_COMMAND_CHARS];
    snprintf(command, ARRAYSIZE(command), "\"%s\"", program);
    snprintf(quietCommand, ARRAYSIZE(quietCommand), "\"%s\"%s", program, QuietSwitch);

    char location[PATH_CHARS];
    lstrcpynA(location, targetDir, ARRAYSIZE(location));
    // A root such as "C:\" keeps its backslash, while "C:\App\" becomes "C:\App".
    if (lstrlenA(location) > 3)
        RemoveTrailingBackslash(location);
    char icon[PATH_CHARS];
    // When the icon path does not fit, DisplayIcon is left out below.
    BOOL haveIcon = JoinPathChecked(icon, ARRAYSIZE(icon), targetDir, MAIN_PROGRAM_NAME);

    char keyPath[UNINSTALL_KEY_CHARS];
    if (!FormatUninstallEntryKey(keyPath, ARRAYSIZE(keyPath), keyName))
        return;
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return;
    RegSetString(key, "DisplayName", displayName);
    RegSetString(key, "UninstallString", command);
    RegSetString(key, "QuietUninstallString", quietCommand);
    if (haveIcon)
        RegSetString(key, "DisplayIcon", icon);
    // A version of 0 means none is known, and DisplayVersion is left out.
    if (InstallState.MainLibraryVersion) {
        char version[VERSION_TEXT_CHARS];
        RegSetString(
            key, "DisplayVersion",
            FormatLibraryVersion(InstallState.MainLibraryVersion, version, ARRAYSIZE(version)));
    }
    RegSetString(key, "InstallLocation", location);
    SetDword(key, "EstimatedSize", GetInstalledFilesSizeKb(targetDir));
    // The entry offers removal only, without change or repair.
    SetDword(key, "NoModify", 1);
    SetDword(key, "NoRepair", 1);
    RegCloseSubKey(key);
}

LONG DeleteUninstallEntry(const char* keyName) {
    char keyPath[UNINSTALL_KEY_CHARS];
    // An empty name would make the path end at the Uninstall key itself, whose tree holds the
    // entries of all programs.
    if (!keyName || !keyName[0] || !FormatUninstallEntryKey(keyPath, ARRAYSIZE(keyPath), keyName))
        return ERROR_INVALID_PARAMETER;
    return RegDeleteKeyTree(HKEY_LOCAL_MACHINE, keyPath);
}

DWORD GetInstalledFilesSizeKb(const char* dir) {
    ULONGLONG bytes = 0;
    for (const InstallFileEntry* table : InstalledTables) {
        // Each table ends at a row with a null InstalledName. Directories and absent files add
        // nothing.
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            char path[PATH_CHARS];
            WIN32_FILE_ATTRIBUTE_DATA data;
            if ((row->Flags & IFF_INSTALLED) &&
                JoinPathChecked(path, ARRAYSIZE(path), dir, row->InstalledName) &&
                GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                bytes += ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        }
    }
    // Rounded up: 1 to 1024 bytes give 1 KB, 1025 bytes give 2 KB, and a total past the DWORD
    // range is capped at 0xFFFFFFFF.
    ULONGLONG kb = (bytes + BYTES_PER_KB - 1) / BYTES_PER_KB;
    return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : (DWORD)kb;
}

char* FormatLibraryVersion(DWORD version, char* buffer, int size) {
    // With a size of 0 or less, the buffer is not touched. Example: 0x06040001 gives "6.4.1".
    if (size > 0)
        snprintf(buffer, size, "%u.%u.%u", (unsigned)HIBYTE(HIWORD(version)),
                 (unsigned)LOBYTE(HIWORD(version)), (unsigned)LOWORD(version));
    return buffer;
}

BOOL FormatUninstallEntryKey(char* buffer, int size, const char* keyName) {
    int length = snprintf(buffer, size, "%s\\Uninstall\\%s", UninstallKeyBase, keyName);
    // snprintf returns the length it needed, so a result at or past size means the path was cut.
    return length >= 0 && length < size;
}

static void SetDword(HKEY key, const char* valueName, DWORD value) {
    // The status of the write is not checked, like the other failures of WriteUninstallEntry.
    RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
}
