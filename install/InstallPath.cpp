#include "install/InstallPath.h"

#include <shlobj.h>
#include <userenv.h>

#include <cstdio>
#include <cstring>

#include "shell/ShellFolders.h"
#include "support/FilePath.h"
#include "support/Registry.h"
#include "support/SystemLibrary.h"

const char ProductKeyPath[] = "SOFTWARE\\KLOVA";
const char DefaultTargetDir[] = "C:\\Program Files\\Klova32";
const char UserFolderName[] = "Klovaw32";

constexpr int PROTECTED_FOLDERS_MAX = 48;
constexpr int HOLDING_FOLDERS_MAX = 96;        // distinct folders above the protected ones
constexpr int PATH_DEPTH_MAX = PATH_CHARS / 2; // components of a path that fits PATH_CHARS

// How much of the file system around a protected folder is refused.
enum ProtectedExtent {
    PROTECT_ITSELF,   // the folder itself
    PROTECT_INSIDE,   // the folder and everything inside it
    PROTECT_CHILDREN, // the folder and the folders right inside it (the profiles)
};

struct FileObjectId {
    BOOL Known; // FALSE when nothing could be opened there
    DWORD Volume;
    DWORD IndexHigh;
    DWORD IndexLow;
};

struct ProtectedFolder {
    char Path[PATH_CHARS]; // as GetFullLongPath gives it
    ProtectedExtent Extent;
    FileObjectId Id;
};

// A folder above a protected one, up to the root.
struct HoldingFolder {
    char Path[PATH_CHARS];
    FileObjectId Id;
};

// The system's and the user's folders as the system reports them; they do not change while a
// program runs, so they are looked up once.
struct ProtectedFolderList {
    BOOL Collected;
    ProtectedFolder Folders[PROTECTED_FOLDERS_MAX];
    int Count;
    HoldingFolder Holding[HOLDING_FOLDERS_MAX];
    int HoldingCount;
};

static ProtectedFolderList Protected;

// The user's own folders and the shared ones, each refused as a target in itself.
static const int KnownFolderIds[] = {
    CSIDL_PROFILE,          CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,         CSIDL_COMMON_DOCUMENTS, CSIDL_MYMUSIC,
    CSIDL_COMMON_MUSIC,     CSIDL_MYPICTURES,       CSIDL_COMMON_PICTURES,
    CSIDL_MYVIDEO,          CSIDL_COMMON_VIDEO,     CSIDL_FAVORITES,
    CSIDL_COMMON_FAVORITES, CSIDL_STARTMENU,        CSIDL_COMMON_STARTMENU,
    CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS,  CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86,
};
// The Program Files folders of both views: a 32-bit program on 64-bit Windows gets the other
// one from the shell only through ProgramW6432.
static const char* const ProgramFilesVariables[] = {"ProgramFiles", "ProgramFiles(x86)",
                                                    "ProgramW6432"};
static const KNOWNFOLDERID* const DownloadFolderIds[] = {&FOLDERID_Downloads,
                                                         &FOLDERID_PublicDownloads};

static_assert(ARRAYSIZE(KnownFolderIds) + ARRAYSIZE(ProgramFilesVariables) +
                      ARRAYSIZE(DownloadFolderIds) + 8 <=
                  PROTECTED_FOLDERS_MAX,
              "every protected folder has its place");

static SystemProc<decltype(&GetProfilesDirectoryA)> ProfilesDirectoryProc("userenv.dll",
                                                                          "GetProfilesDirectoryA");
static SystemProc<decltype(&SHGetKnownFolderPath)> KnownFolderPathProc("shell32.dll",
                                                                       "SHGetKnownFolderPath");
static SystemProc<decltype(&CoTaskMemFree)> TaskMemFreeProc("ole32.dll", "CoTaskMemFree");

static char* ReadExistingDirectory(HKEY key, const char* valueName, char* buffer, int size,
                                   BOOL skipDefault);
static int GetRootLength(const char* full);
static BOOL IsBelowText(const char* path, const char* folder);
static void GetFileObjectId(const char* path, FileObjectId* id);
static BOOL IsSameId(const FileObjectId* first, const FileObjectId* second);
static void AddProtectedFolder(ProtectedFolderList* list, const char* path, ProtectedExtent extent);
static void AddDownloadFolders(ProtectedFolderList* list);
static void CollectProtectedFolders(ProtectedFolderList* list);
static void CollectHoldingFolders(ProtectedFolderList* list);
static BOOL IsRefusedBy(const ProtectedFolder* folder, const char* full, const FileObjectId* chain,
                        int chainCount);
static BOOL HoldsProtectedFolder(const FileObjectId* dir);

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

BOOL IsSafeInstallDirectory(const char* dir) {
    if (!dir || lstrlenA(dir) >= PATH_CHARS || !IsFullDirectoryPath(dir) || IsRootDirectory(dir))
        return FALSE;
    char full[PATH_CHARS];
    if (!GetFullLongPath(dir, full, ARRAYSIZE(full)) || IsRootDirectory(full))
        return FALSE;

    // The directory and each folder above it that exists, nearest first: another drive letter
    // or a short name for a protected folder shows only as the same file object.
    FileObjectId chain[PATH_DEPTH_MAX];
    int chainCount = 0;
    char walk[PATH_CHARS];
    lstrcpynA(walk, full, ARRAYSIZE(walk));
    int rootLength = GetRootLength(walk);
    for (;;) {
        GetFileObjectId(walk, &chain[chainCount++]);
        char* name = FindFileName(walk);
        if (name - walk <= rootLength || chainCount == PATH_DEPTH_MAX)
            break;
        name[-1] = '\0';
    }

    if (!Protected.Collected) {
        CollectProtectedFolders(&Protected);
        CollectHoldingFolders(&Protected);
        Protected.Collected = TRUE;
    }
    for (int i = 0; i < Protected.Count; ++i) {
        if (IsRefusedBy(&Protected.Folders[i], full, chain, chainCount))
            return FALSE;
    }
    return !HoldsProtectedFolder(&chain[0]);
}

BOOL IsSameInstallDirectory(const char* first, const char* second) {
    return IsSamePathText(first, second) || IsSameFileObject(first, second);
}

BOOL IsPathInsideDirectory(const char* path, const char* folder) {
    char fullPath[PATH_CHARS];
    char fullFolder[PATH_CHARS];
    return GetFullLongPath(path, fullPath, ARRAYSIZE(fullPath)) &&
           GetFullLongPath(folder, fullFolder, ARRAYSIZE(fullFolder)) &&
           IsBelowText(fullPath, fullFolder);
}

// Characters of the root of a full path: "C:\" or "\\server\share\" (or without the final
// backslash when nothing follows); 0 for another kind of path.
static int GetRootLength(const char* full) {
    if (full[0] && full[1] == ':')
        return full[2] == '\\' ? 3 : 2;
    if (full[0] != '\\' || full[1] != '\\')
        return 0;
    const char* share = strchr(full + 2, '\\');
    if (!share)
        return lstrlenA(full);
    const char* end = strchr(share + 1, '\\');
    return end ? (int)(end + 1 - full) : lstrlenA(full);
}

BOOL GetFullLongPath(const char* path, char* buffer, int size) {
    char full[PATH_CHARS];
    DWORD length = GetFullPathNameA(path, ARRAYSIZE(full), full, nullptr);
    if (length == 0 || length >= ARRAYSIZE(full))
        return FALSE;
    int rootLength = GetRootLength(full);
    while ((int)length > rootLength && full[length - 1] == '\\')
        full[--length] = '\0';

    // The longest part that exists gets its long names; what is not there yet stays as written.
    int split = (int)length;
    while (split > rootLength) {
        char rest = full[split];
        full[split] = '\0';
        char longForm[PATH_CHARS];
        DWORD longLength = GetLongPathNameA(full, longForm, ARRAYSIZE(longForm));
        full[split] = rest;
        if (longLength > 0 && longLength < ARRAYSIZE(longForm)) {
            int written = snprintf(buffer, size, "%s%s", longForm, full + split);
            return written >= 0 && written < size;
        }
        do
            --split;
        while (split > rootLength && full[split] != '\\');
    }
    if (lstrlenA(full) >= size)
        return FALSE;
    lstrcpynA(buffer, full, size);
    return TRUE;
}

// TRUE when the normalised path lies below the normalised folder.
static BOOL IsBelowText(const char* path, const char* folder) {
    int length = lstrlenA(folder);
    if (length == 0 || lstrlenA(path) <= length)
        return FALSE;
    if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, length, folder, length) !=
        CSTR_EQUAL)
        return FALSE;
    // A root ends in its backslash already.
    return folder[length - 1] == '\\' || path[length] == '\\';
}

static void GetFileObjectId(const char* path, FileObjectId* id) {
    ZeroMemory(id, sizeof(*id));
    HANDLE object = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (object == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(object, &info)) {
        id->Known = TRUE;
        id->Volume = info.dwVolumeSerialNumber;
        id->IndexHigh = info.nFileIndexHigh;
        id->IndexLow = info.nFileIndexLow;
    }
    CloseHandle(object);
}

static BOOL IsSameId(const FileObjectId* first, const FileObjectId* second) {
    return first->Known && second->Known && first->Volume == second->Volume &&
           first->IndexHigh == second->IndexHigh && first->IndexLow == second->IndexLow;
}

static void AddProtectedFolder(ProtectedFolderList* list, const char* path,
                               ProtectedExtent extent) {
    if (!path || !path[0] || list->Count >= PROTECTED_FOLDERS_MAX)
        return;
    ProtectedFolder* folder = &list->Folders[list->Count];
    if (!GetFullLongPath(path, folder->Path, ARRAYSIZE(folder->Path)))
        return;
    folder->Extent = extent;
    GetFileObjectId(folder->Path, &folder->Id);
    ++list->Count;
}

// Downloads has no CSIDL; the shell before Vista has no such folder at all.
static void AddDownloadFolders(ProtectedFolderList* list) {
    for (const KNOWNFOLDERID* id : DownloadFolderIds) {
        PWSTR wide = nullptr;
        if (FAILED(KnownFolderPathProc.CallOr(E_FAIL, *id, DWORD(0), HANDLE(nullptr), &wide)) ||
            !wide)
            continue;
        char path[PATH_CHARS];
        if (WideCharToMultiByte(CP_ACP, 0, wide, -1, path, ARRAYSIZE(path), nullptr, nullptr))
            AddProtectedFolder(list, path, PROTECT_ITSELF);
        if (TaskMemFreeProc.Get())
            TaskMemFreeProc.Get()(wide);
    }
}

static void CollectProtectedFolders(ProtectedFolderList* list) {
    list->Count = 0;
    char path[PATH_CHARS];
    typedef UINT(WINAPI * SystemFolderQuery)(LPSTR, UINT);
    static const SystemFolderQuery systemFolders[] = {
        GetWindowsDirectoryA, GetSystemWindowsDirectoryA, GetSystemDirectoryA,
        GetSystemWow64DirectoryA};
    for (SystemFolderQuery query : systemFolders) {
        UINT length = query(path, ARRAYSIZE(path));
        if (length > 0 && length < ARRAYSIZE(path))
            AddProtectedFolder(list, path, PROTECT_INSIDE);
    }
    for (int csidl : KnownFolderIds) {
        char folder[SPECIAL_FOLDER_CHARS];
        if (GetSpecialFolderPath(nullptr, csidl, folder))
            AddProtectedFolder(list, folder, PROTECT_ITSELF);
    }
    for (const char* variable : ProgramFilesVariables) {
        DWORD length = GetEnvironmentVariableA(variable, path, ARRAYSIZE(path));
        if (length > 0 && length < ARRAYSIZE(path))
            AddProtectedFolder(list, path, PROTECT_ITSELF);
    }
    AddDownloadFolders(list);
    DWORD size = ARRAYSIZE(path);
    if (ProfilesDirectoryProc.CallOr(FALSE, path, &size))
        AddProtectedFolder(list, path, PROTECT_CHILDREN);
    DWORD length = GetTempPathA(ARRAYSIZE(path), path);
    if (length > 0 && length < ARRAYSIZE(path))
        AddProtectedFolder(list, path, PROTECT_ITSELF);
}

// full: the normalised directory; chain: the file objects of it and of the folders above it,
// nearest first.
static BOOL IsRefusedBy(const ProtectedFolder* folder, const char* full, const FileObjectId* chain,
                        int chainCount) {
    // A folder that holds a protected one would be emptied around it.
    if (lstrcmpiA(full, folder->Path) == 0 || IsBelowText(folder->Path, full) ||
        IsSameId(&chain[0], &folder->Id))
        return TRUE;
    if (folder->Extent == PROTECT_INSIDE) {
        if (IsBelowText(full, folder->Path))
            return TRUE;
        for (int i = 1; i < chainCount; ++i) {
            if (IsSameId(&chain[i], &folder->Id))
                return TRUE;
        }
    }
    if (folder->Extent == PROTECT_CHILDREN) {
        char parent[PATH_CHARS];
        lstrcpynA(parent, full, ARRAYSIZE(parent));
        char* name = FindFileName(parent);
        if (name > parent)
            name[-1] = '\0';
        if (lstrcmpiA(parent, folder->Path) == 0 ||
            (chainCount > 1 && IsSameId(&chain[1], &folder->Id)))
            return TRUE;
    }
    return FALSE;
}

// Each folder above a protected one, up to its root, with its file object: a directory reached
// by another drive letter holds a protected folder when it is one of them.
static void CollectHoldingFolders(ProtectedFolderList* list) {
    list->HoldingCount = 0;
    for (int i = 0; i < list->Count; ++i) {
        char walk[PATH_CHARS];
        lstrcpynA(walk, list->Folders[i].Path, ARRAYSIZE(walk));
        int rootLength = GetRootLength(walk);
        for (;;) {
            char* name = FindFileName(walk);
            if (name - walk < rootLength || name == walk)
                break;
            // The root keeps its backslash: "C:" alone would name a current directory.
            name[name - walk == rootLength ? 0 : -1] = '\0';
            BOOL known = FALSE;
            for (int j = 0; j < list->HoldingCount && !known; ++j)
                known = lstrcmpiA(list->Holding[j].Path, walk) == 0;
            // What is above a folder already listed is listed as well.
            if (known || list->HoldingCount == HOLDING_FOLDERS_MAX)
                break;
            HoldingFolder* holding = &list->Holding[list->HoldingCount++];
            lstrcpynA(holding->Path, walk, ARRAYSIZE(holding->Path));
            GetFileObjectId(walk, &holding->Id);
            if (lstrlenA(walk) <= rootLength)
                break;
        }
    }
}

static BOOL HoldsProtectedFolder(const FileObjectId* dir) {
    for (int i = 0; i < Protected.HoldingCount; ++i) {
        if (IsSameId(dir, &Protected.Holding[i].Id))
            return TRUE;
    }
    return FALSE;
}
