/*
 * Decides whether a directory may be removed and removes an installation from it.
 * IsRemovableInstallDir screens the directory: it rejects odd characters and dot components, then
 * applies IsProtectedFolder and IsSafeInstallDirectory. UnregisterInstalledComponents must run
 * before DeleteInstalledFiles, since it skips files that are already gone. RemoveInstallDirectory
 * removes the directory, which works only once it is empty, then climbs through emptied parents.
 * Path checks go through NormalizePath, so comparisons see full long forms without a trailing
 * backslash.
 */
#include "install/InstallRemoval.h"

#include "install/Cleanup.h"
#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/ProgressWindow.h"
#include "install/Registration.h"
#include "resources/resource.h"
#include "shell/ShellFolders.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"

#include <shlobj.h>

#include <cstring>

static const char HelpIndexPattern[] = "*.GID";
// Compared with what FindExtension returns, so a name such as "Old.gid" counts as installed in any
// case.
static const char HelpIndexExtension[] = "GID";
// Refused anywhere in a directory text, together with control characters below 0x20.
static const char ForbiddenDirChars[] = "*?\"<>|";

static const InstallFileEntry* const RemovedTables[] = {MainFileTable, DriverFileTable,
                                                        DocumentFileTable};

static BOOL HasDotComponent(const char* dir);
static BOOL IsProtectedFolder(const char* full);
static BOOL IsSameOrAbove(const char* path, const char* folder);
static BOOL NormalizePath(const char* path, char* buffer, int size);

BOOL IsRemovableInstallDir(const char* dir) {
    if (!dir || !dir[0] || lstrlenA(dir) >= PATH_CHARS)
        return FALSE;
    // For example, "C:\Tools" passes because its colon is at index 1, while "C:\Tools\a:b" fails
    // at its second colon.
    for (const char* p = dir; *p; ++p) {
        if ((unsigned char)*p < 0x20 || strchr(ForbiddenDirChars, *p))
            return FALSE;
        // A colon only belongs after the drive letter.
        if (*p == ':' && p != dir + 1)
            return FALSE;
    }
    // A dot component such as "C:\Tools\..\Windows" would otherwise pass as a full path and
    // resolve elsewhere.
    if (!IsFullDirectoryPath(dir) || IsRootDirectory(dir) || HasDotComponent(dir))
        return FALSE;
    char full[PATH_CHARS];
    // IsProtectedFolder refuses a system or Program Files folder and anything above one.
    // IsSafeInstallDirectory adds the user folders and what lies inside the Windows directory.
    return NormalizePath(dir, full, ARRAYSIZE(full)) && !IsProtectedFolder(full) &&
           IsSafeInstallDirectory(full);
}

BOOL IsInstalledFileName(const char* name) {
    for (const InstallFileEntry* table : RemovedTables) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (lstrcmpiA(row->InstalledName, name) == 0)
                return TRUE;
        }
    }
    const char* extension = FindExtension(name);
    return extension && lstrcmpiA(extension, HelpIndexExtension) == 0;
}

void UnregisterInstalledComponents(const char* dir) {
    for (const InstallFileEntry* table : RemovedTables) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (!(row->Flags & (IFF_REGISTER | IFF_REGISTER_OTHER_BITNESS)))
                continue;
            char path[PATH_CHARS];
            // A path that does not fit, or a file already gone, is skipped without a log line.
            if (!JoinPathChecked(path, ARRAYSIZE(path), dir, row->InstalledName) ||
                !FileExists(path))
                continue;
            SetProgressText(row->InstalledName, IDS_NOW_UNREGISTERING);
            if (row->Flags & IFF_REGISTER_OTHER_BITNESS) {
                BOOL done = RegisterThroughCompanion(dir, path, FALSE);
                WriteLog("Unregistration of %s: %s", path, done ? "done" : "failed");
                continue;
            }
            // The product's libraries may export the ANSI entry only, or only the standard one.
            BOOL done = CallRegistrationEntry(path, FALSE, TRUE) ||
                        CallRegistrationEntry(path, FALSE, FALSE);
            WriteLog("Unregistration of %s: %s", path, done ? "done" : "failed");
        }
    }
}

void DeleteInstalledFiles(const char* dir, const char* keepName) {
    for (const InstallFileEntry* table : RemovedTables) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            // keepName is compared without regard to case in every table; with a null keepName
            // every row is removed.
            if (keepName && lstrcmpiA(row->InstalledName, keepName) == 0)
                continue;
            char path[PATH_CHARS];
            if (!JoinPathChecked(path, ARRAYSIZE(path), dir, row->InstalledName) ||
                !FileExists(path))
                continue;
            SetProgressText(row->InstalledName, IDS_NOW_REMOVING);
            // A failed delete is only logged, and the walk goes on with the next row.
            if (DeleteFileForced(path))
                WriteLog("Removed %s", path);
            else
                WriteLog("Could not remove %s", path);
        }
    }
    // Help index files go whether or not any table row was present.
    DeleteMatchingFiles(dir, HelpIndexPattern);
}

BOOL RemoveInstallDirectory(const char* dir) {
    char path[PATH_CHARS];
    // Normalising first lets the protected check compare the long form without a trailing
    // backslash.
    if (!NormalizePath(dir, path, ARRAYSIZE(path)) || IsProtectedFolder(path))
        return FALSE;
    // RemoveDirectoryA removes only an empty directory. If anything is left, the result is FALSE
    // and no parent is touched.
    if (!RemoveDirectoryA(path))
        return FALSE;
    for (;;) {
        char* name = FindFileName(path);
        if (name <= path + 1)
            break;
        // For example, "C:\Apps\Tool" becomes "C:\Apps", which is removed only when it is empty
        // and passes every check.
        name[-1] = '\0';
        // An emptied parent may be a folder of the user's or the system's own (Documents).
        if (IsRootDirectory(path) || IsProtectedFolder(path) || !IsSafeInstallDirectory(path) ||
            !RemoveDirectoryA(path))
            break;
    }
    return TRUE;
}

// A component of dots and blanks only, which Windows reads as "." or "..".
static BOOL HasDotComponent(const char* dir) {
    const char* component = dir;
    BOOL onlyDots = TRUE;
    // An empty component, as in a doubled backslash, has p equal to component and is not counted.
    // For example, "C:\a\. .\b" returns TRUE at ". .".
    for (const char* p = dir;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p != component && onlyDots)
                return TRUE;
            if (!*p)
                return FALSE;
            component = p + 1;
            onlyDots = TRUE;
        } else if (*p != '.' && *p != ' ') {
            onlyDots = FALSE;
        }
    }
}

// The folders that are never removed, nor a folder that holds one of them.
static BOOL IsProtectedFolder(const char* full) {
    // Each folder is compared with IsSameOrAbove, so the folder and its ancestors are refused but
    // its children are not. For example, "C:\Program Files\Tool" passes here.
    char folder[PATH_CHARS];
    UINT length = GetWindowsDirectoryA(folder, ARRAYSIZE(folder));
    if (length > 0 && length < ARRAYSIZE(folder) && IsSameOrAbove(full, folder))
        return TRUE;
    length = GetSystemDirectoryA(folder, ARRAYSIZE(folder));
    if (length > 0 && length < ARRAYSIZE(folder) && IsSameOrAbove(full, folder))
        return TRUE;
    length = GetSystemWow64DirectoryA(folder, ARRAYSIZE(folder));
    if (length > 0 && length < ARRAYSIZE(folder) && IsSameOrAbove(full, folder))
        return TRUE;
    const int programFolders[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86};
    for (int csidl : programFolders) {
        char special[SPECIAL_FOLDER_CHARS];
        if (GetSpecialFolderPath(nullptr, csidl, special) && IsSameOrAbove(full, special))
            return TRUE;
    }
    // The 64-bit Program Files folder, which a 32-bit program does not get from the shell.
    length = GetEnvironmentVariableA("ProgramW6432", folder, ARRAYSIZE(folder));
    return length > 0 && length < ARRAYSIZE(folder) && IsSameOrAbove(full, folder);
}

// TRUE when path names folder or one of the folders above it.
static BOOL IsSameOrAbove(const char* path, const char* folder) {
    char normal[PATH_CHARS];
    if (!NormalizePath(folder, normal, ARRAYSIZE(normal)))
        return FALSE;
    int length = lstrlenA(path);
    // path must be a prefix of the normalised folder ending at a component boundary. For example,
    // "C:\Win" against "C:\Windows" matches as text but stops at 'd' and returns FALSE.
    if (length > lstrlenA(normal) || _strnicmp(path, normal, length) != 0)
        return FALSE;
    return normal[length] == '\0' || normal[length] == '\\';
}

// Full path in its long form when it exists, without a trailing backslash.
static BOOL NormalizePath(const char* path, char* buffer, int size) {
    // A length at or above size means the full path did not fit into buffer.
    DWORD length = GetFullPathNameA(path, size, buffer, nullptr);
    if (length == 0 || length >= (DWORD)size)
        return FALSE;
    char longForm[PATH_CHARS];
    // The long form replaces the full path only when it fits; a path that does not exist keeps its
    // full form.
    length = GetLongPathNameA(buffer, longForm, ARRAYSIZE(longForm));
    if (length > 0 && length < ARRAYSIZE(longForm))
        lstrcpynA(buffer, longForm, size);
    // The length test keeps the backslash of a drive root such as "C:\".
    if (lstrlenA(buffer) > 3)
        RemoveTrailingBackslash(buffer);
    return TRUE;
}
