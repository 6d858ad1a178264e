#include "shell/ShortcutRemoval.h"

#include "shell/ShellFolders.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

static const char LinkPattern[] = "*.lnk";
static const char PlottersFolderName[] = "Plotters";
static const char QuickLaunchSubPath[] = "Microsoft\\Internet Explorer\\Quick Launch";
static const char ForbiddenGroupChars[] = ":*?\"<>|";

// Each place of all users, then of the current user.
static const int ProgramsFolders[] = {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS};
static const int ExtraPlaces[] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY,
                                  CSIDL_COMMON_STARTMENU,        CSIDL_STARTMENU,
                                  CSIDL_COMMON_PROGRAMS,         CSIDL_PROGRAMS};
static const int QuickLaunchBases[] = {CSIDL_COMMON_APPDATA, CSIDL_APPDATA};

// One shell link object, loaded with one link file after the other.
struct LinkReader {
    HRESULT comState;
    IShellLinkA* link;
    IPersistFile* file;
};

static BOOL OpenLinkReader(LinkReader* reader);
static void CloseLinkReader(LinkReader* reader);
static BOOL ReadLinkTarget(LinkReader* reader, const char* linkPath, char* target, int size);
static BOOL IsPathInside(const char* path, const char* dir);
static BOOL IsPathPrefix(const char* path, const char* dir);
static void ToLongForm(const char* path, char* buffer, int size);
static BOOL FindGroupFolder(const char* programs, const char* groupName, char* buffer, int size);
static void RemoveEmptyFolderChain(char* path, const char* base);
static BOOL IsSameTarget(const char* first, const char* second);

static LinkReader batchReader;
static BOOL batchOpen = FALSE;

BOOL BeginShortcutRemoval() {
    if (!batchOpen) {
        batchOpen = OpenLinkReader(&batchReader);
        if (!batchOpen)
            CloseLinkReader(&batchReader);
    }
    return batchOpen;
}

void EndShortcutRemoval() {
    if (batchOpen)
        CloseLinkReader(&batchReader);
    batchOpen = FALSE;
}

RemovalOutcome RemoveRecordedShortcut(const char* linkPath, const char* target) {
    DWORD attributes = GetFileAttributesA(linkPath);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return REMOVAL_GONE;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return REMOVAL_CHANGED;
    LinkReader own;
    BOOL ownReader = !batchOpen;
    LinkReader* reader = &batchReader;
    if (ownReader) {
        reader = &own;
        if (!OpenLinkReader(reader)) {
            CloseLinkReader(reader);
            return REMOVAL_FAILED;
        }
    }
    char current[PATH_CHARS];
    BOOL same = ReadLinkTarget(reader, linkPath, current, ARRAYSIZE(current)) &&
                IsSameTarget(current, target);
    if (ownReader)
        CloseLinkReader(reader);
    if (!same)
        return REMOVAL_CHANGED;
    if (!DeleteFileA(linkPath)) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return REMOVAL_FAILED;
        return MarkForRemovalAtRestart(linkPath) ? REMOVAL_AT_RESTART : REMOVAL_FAILED;
    }
    return REMOVAL_DONE;
}

BOOL IsLinkIntoDirectory(const char* linkPath, const char* dir) {
    LinkReader reader;
    BOOL inside = FALSE;
    if (OpenLinkReader(&reader)) {
        char target[PATH_CHARS];
        inside = ReadLinkTarget(&reader, linkPath, target, ARRAYSIZE(target)) &&
                 IsPathInside(target, dir);
    }
    CloseLinkReader(&reader);
    return inside;
}

int DeleteLinksIntoDirectory(const char* folder, const char* dir) {
    char path[PATH_CHARS];
    if (!JoinPathChecked(path, ARRAYSIZE(path), folder, LinkPattern))
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    // One link object for the whole folder: making one per file costs more than reading it.
    LinkReader reader;
    int deleted = 0;
    if (OpenLinkReader(&reader)) {
        do {
            char target[PATH_CHARS];
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                JoinPathChecked(path, ARRAYSIZE(path), folder, found.cFileName) &&
                ReadLinkTarget(&reader, path, target, ARRAYSIZE(target)) &&
                IsPathInside(target, dir) && DeleteFileA(path)) {
                WriteLog("Removed the shortcut %s to %s", path, target);
                ++deleted;
            }
        } while (FindNextFileA(search, &found));
    }
    CloseLinkReader(&reader);
    FindClose(search);
    return deleted;
}

void RemoveProgramGroupLinks(const char* groupName, const char* dir) {
    for (int csidl : ProgramsFolders) {
        char programs[SPECIAL_FOLDER_CHARS];
        char group[PATH_CHARS];
        if (!GetSpecialFolderPath(nullptr, csidl, programs) ||
            !FindGroupFolder(programs, groupName, group, ARRAYSIZE(group)))
            continue;
        char plotters[PATH_CHARS];
        if (JoinPathChecked(plotters, ARRAYSIZE(plotters), group, PlottersFolderName)) {
            DeleteLinksIntoDirectory(plotters, dir);
            RemoveDirectoryA(plotters);
        }
        DeleteLinksIntoDirectory(group, dir);
        RemoveEmptyFolderChain(group, programs);
    }
}

void RemoveExtraLinks(const char* dir) {
    for (int csidl : ExtraPlaces) {
        char folder[SPECIAL_FOLDER_CHARS];
        if (GetSpecialFolderPath(nullptr, csidl, folder))
            DeleteLinksIntoDirectory(folder, dir);
    }
    for (int csidl : QuickLaunchBases) {
        char base[SPECIAL_FOLDER_CHARS];
        char folder[PATH_CHARS];
        if (!GetSpecialFolderPath(nullptr, csidl, base) ||
            !JoinPathChecked(folder, ARRAYSIZE(folder), base, QuickLaunchSubPath))
            continue;
        DeleteLinksIntoDirectory(folder, dir);
        RemoveEmptyFolderChain(folder, base);
    }
}

static BOOL OpenLinkReader(LinkReader* reader) {
    reader->comState = CoInitialize(nullptr);
    reader->link = nullptr;
    reader->file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&reader->link)))) {
        reader->link = nullptr;
        return FALSE;
    }
    if (FAILED(reader->link->QueryInterface(IID_IPersistFile,
                                            reinterpret_cast<void**>(&reader->file)))) {
        reader->file = nullptr;
        return FALSE;
    }
    return TRUE;
}

static void CloseLinkReader(LinkReader* reader) {
    if (reader->file)
        reader->file->Release();
    if (reader->link)
        reader->link->Release();
    // A thread already in another apartment keeps it: only a successful call is balanced.
    if (SUCCEEDED(reader->comState))
        CoUninitialize();
}

static BOOL ReadLinkTarget(LinkReader* reader, const char* linkPath, char* target, int size) {
    wchar_t widePath[PATH_CHARS];
    if (size <= 0 || !MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, ARRAYSIZE(widePath)))
        return FALSE;
    target[0] = '\0';
    // The raw path: a link is judged by what it was made to point at, not by what a resolve
    // would make of it.
    return SUCCEEDED(reader->file->Load(widePath, STGM_READ)) &&
           reader->link->GetPath(target, size, nullptr, SLGP_RAWPATH) == S_OK && target[0];
}

// path names dir itself or something below it, compared without case and, when either is
// written with short (8.3) names, in the long form.
static BOOL IsPathInside(const char* path, const char* dir) {
    if (IsPathPrefix(path, dir))
        return TRUE;
    // The long forms cost a search per path component: only for texts that may hold short names.
    if (!strchr(path, '~') && !strchr(dir, '~'))
        return FALSE;
    char longPath[PATH_CHARS];
    char longDir[PATH_CHARS];
    ToLongForm(path, longPath, ARRAYSIZE(longPath));
    ToLongForm(dir, longDir, ARRAYSIZE(longDir));
    return IsPathPrefix(longPath, longDir);
}

// dir (without a trailing backslash of its own) begins path and ends at a backslash of it.
static BOOL IsPathPrefix(const char* path, const char* dir) {
    int length = lstrlenA(dir);
    while (length > 0 && dir[length - 1] == '\\')
        --length;
    if (length == 0 || _strnicmp(path, dir, length) != 0)
        return FALSE;
    return path[length] == '\0' || path[length] == '\\';
}

// The full, long form of path without a trailing backslash; the full form when the long
// one cannot be had (the file is gone).
static void ToLongForm(const char* path, char* buffer, int size) {
    char full[PATH_CHARS];
    DWORD length = GetFullPathNameA(path, ARRAYSIZE(full), full, nullptr);
    if (length == 0 || length >= ARRAYSIZE(full))
        lstrcpynA(full, path, ARRAYSIZE(full));
    length = GetLongPathNameA(full, buffer, size);
    if (length == 0 || length >= (DWORD)size)
        lstrcpynA(buffer, full, size);
    if (lstrlenA(buffer) > 3)
        RemoveTrailingBackslash(buffer);
}

// programs\groupName, when that stays strictly below programs and is an existing folder.
static BOOL FindGroupFolder(const char* programs, const char* groupName, char* buffer, int size) {
    if (!groupName || !groupName[0] || groupName[0] == '\\' || groupName[0] == '/')
        return FALSE;
    for (const char* p = groupName; *p; ++p) {
        if ((unsigned char)*p < 0x20 || strchr(ForbiddenGroupChars, *p))
            return FALSE;
    }
    char joined[PATH_CHARS];
    if (!JoinPathChecked(joined, ARRAYSIZE(joined), programs, groupName))
        return FALSE;
    // ".." components are resolved here, so a name that leads out shows as such.
    DWORD length = GetFullPathNameA(joined, size, buffer, nullptr);
    if (length == 0 || length >= (DWORD)size)
        return FALSE;
    RemoveTrailingBackslash(buffer);
    return IsPathInside(buffer, programs) && lstrlenA(buffer) > lstrlenA(programs) &&
           IsDirectory(buffer);
}

// Both name the same path: without regard to case, and in the long form when either is
// written with short (8.3) names.
static BOOL IsSameTarget(const char* first, const char* second) {
    if (lstrcmpiA(first, second) == 0)
        return TRUE;
    if (!strchr(first, '~') && !strchr(second, '~'))
        return FALSE;
    char longFirst[PATH_CHARS];
    char longSecond[PATH_CHARS];
    ToLongForm(first, longFirst, ARRAYSIZE(longFirst));
    ToLongForm(second, longSecond, ARRAYSIZE(longSecond));
    return lstrcmpiA(longFirst, longSecond) == 0;
}

// Removes path and its parents while they are empty, stopping before base.
static void RemoveEmptyFolderChain(char* path, const char* base) {
    int baseLength = lstrlenA(base);
    while (lstrlenA(path) > baseLength && IsPathInside(path, base) && RemoveDirectoryA(path)) {
        char* name = FindFileName(path);
        if (name <= path)
            break;
        name[-1] = '\0';
    }
}
