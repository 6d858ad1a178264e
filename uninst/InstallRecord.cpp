/*
 * Reads what the setup left in the registry about an installation and derives paths from it.
 * ReadInstallRecord fills an InstallRecord from the product key. When LoadInstallPath finds no
 * directory, it falls back to the raw IPath2 and then IPath values. IsOwnInstallation compares a
 * program's directory with the recorded one. ReadUninstallCommand and GetRecordedUninstaller find
 * the uninstaller, preferring the uninstall entry's command over Directory joined with a file
 * name.
 */
#include "uninst/InstallRecord.h"

#include "install/InstallPath.h"
#include "install/InstallationRecord.h"
#include "install/UninstallEntry.h"
#include "shell/ShellFolders.h"
#include "support/Registry.h"

#include <cstring>

// Tried in this order; the first value that is not empty after trimming wins.
static const char* const DirectoryValues[] = {"IPath2", "IPath"};

BOOL ReadInstallRecord(InstallRecord* record) {
    // Zeroing makes every text field empty and both flags FALSE, so any value that cannot be read
    // stays empty.
    ZeroMemory(record, sizeof(*record));
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return FALSE;

    // The fallback below takes the stored text without checking that it names a directory.
    if (!LoadInstallPath(record->Directory, ARRAYSIZE(record->Directory), TRUE)) {
        // The directory may be gone already; what else the setup made can still be undone.
        for (const char* value : DirectoryValues) {
            char* text = record->Directory;
            if (RegQueryString(key, value, text, ARRAYSIZE(record->Directory)) != ERROR_SUCCESS)
                text[0] = '\0';
            char* start = TrimSpaces(text);
            // TrimSpaces returns a pointer inside text; the move shifts the trimmed text to the
            // start of the buffer, terminator included (+1).
            MoveMemory(text, start, lstrlenA(start) + 1);
            if (text[0])
                break;
        }
    }
    if (RegQueryString(key, "AssocExts", record->AssocExts, ARRAYSIZE(record->AssocExts)) !=
        ERROR_SUCCESS)
        record->AssocExts[0] = '\0';
    RegQueryBool(key, "UseAssocPDF", &record->AssocPdf, FALSE);
    RegCloseSubKey(key);

    ReadProgramGroupName(record->GroupName, ARRAYSIZE(record->GroupName), "", ProductKeyPath);
    // The installation record is looked for only when a directory is known.
    record->Recorded = record->Directory[0] && HasInstallationRecord(record->Directory);
    return record->Directory[0] != '\0';
}

BOOL IsOwnInstallation(const InstallRecord* record, const char* selfPath) {
    char dir[PATH_CHARS];
    lstrcpynA(dir, selfPath, ARRAYSIZE(dir));
    char* name = FindFileName(dir);
    // With no separator before the file name there is no directory part to compare.
    if (name <= dir)
        return FALSE;
    name[-1] = '\0';
    // "C:" alone would name the drive's current directory.
    if (lstrlenA(dir) == 2 && dir[1] == ':')
        AddTrailingBackslash(dir, ARRAYSIZE(dir));
    return IsSameInstallDirectory(dir, record->Directory);
}

void GetLongFormPath(const char* path, char* buffer, int size) {
    DWORD length = GetLongPathNameA(path, buffer, size);
    // A length of 0 is a failure, and a length of size or more means the buffer was too small (the
    // needed size is returned); in both cases the path is kept as given.
    if (length == 0 || length >= (DWORD)size)
        lstrcpynA(buffer, path, size);
    // Three characters or fewer keeps the backslash of a root such as C:\.
    if (lstrlenA(buffer) > 3)
        RemoveTrailingBackslash(buffer);
}

BOOL ReadUninstallCommand(char* buffer, int size) {
    buffer[0] = '\0';
    char keyPath[PATH_CHARS];
    HKEY key = HKEY_LOCAL_MACHINE;
    if (!FormatUninstallEntryKey(keyPath, ARRAYSIZE(keyPath), UninstallKeyName) ||
        RegOpenSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return FALSE;
    // Two more characters for the quotes around a full-length path.
    char command[PATH_CHARS + 2];
    if (RegQueryString(key, "UninstallString", command, ARRAYSIZE(command)) == ERROR_SUCCESS) {
        const char* start = command[0] == '"' ? command + 1 : command;
        lstrcpynA(buffer, start, size);
        char* quote = strchr(buffer, '"');
        if (quote)
            *quote = '\0';
    }
    RegCloseSubKey(key);
    return buffer[0] != '\0';
}

void GetRecordedUninstaller(const InstallRecord* record, const char* selfName, char* buffer,
                            int size) {
    // Falls back when there is no entry or its command is empty.
    if (!ReadUninstallCommand(buffer, size))
        JoinPath(buffer, size, record->Directory, selfName);
}
