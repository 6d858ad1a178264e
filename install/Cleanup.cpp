#include "install/Cleanup.h"

#include "resources/resource.h"
#include "install/InstallPath.h"
#include "install/InstallationRecord.h"
#include "install/InstallState.h"
#include "install/Rollback.h"
#include "support/FilePath.h"
#include "support/Messages.h"

#include <cstdlib>
#include <cstring>

constexpr int PREVIOUS_DIR_CHARS = 261;
constexpr DWORD HIDDEN_READONLY_MASK = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
static_assert(HIDDEN_READONLY_MASK == 3, "attribute mask");

static const char* const PreviousFilePatterns[] = {"*.INI", "*.PEN", "*.GID"};

static BOOL MatchesPatternExtension(const char* name, const char* pattern);
static void RemoveRecordedFiles(const char* dir, RecordEntry* entries, int count);
static int CompareLongerPathFirst(const void* first, const void* second);

BOOL HandlePreviousInstallation(const char* newTargetDir) {
    char previous[PREVIOUS_DIR_CHARS];
    BOOL recorded = LoadInstallPath(previous, ARRAYSIZE(previous), FALSE) != nullptr;
    if (!LoadInstallPath(previous, ARRAYSIZE(previous), TRUE))
        return TRUE;
    if (IsSameInstallDirectory(previous, newTargetDir))
        return TRUE;
    // A damaged record naming a drive root, the Windows directory or the user's Documents must
    // not cost the user the files there.
    if (!IsSafeInstallDirectory(previous))
        return TRUE;

    int answer = IDYES;
    if (!InstallState.AutoInstall && recorded)
        answer = ShowMessage(InstallState.hMainDlg, MB_YESNOCANCEL | MB_ICONQUESTION,
                             IDS_PREVIOUS_INSTALL, previous, newTargetDir);
    if (answer == IDCANCEL)
        return FALSE;
    if (answer != IDYES)
        return TRUE;
    RemovePreviousFiles(previous);
    // The emptied parents of the old directory can include the new, still empty, target.
    if (!DirectoryExists(newTargetDir))
        CreateRecordedDirectoryTree(newTargetDir);
    return TRUE;
}

void RemovePreviousFiles(const char* dir) {
    int count = 0;
    RecordEntry* entries = ReadInstallationRecord(dir, &count, nullptr);
    if (entries) {
        RemoveRecordedFiles(dir, entries, count);
        free(entries);
        return;
    }
    // An installation made before the record existed: what the tables name.
    DeleteTableFiles(dir, MainFileTable);
    DeleteTableFiles(dir, DriverFileTable);
    DeleteTableFiles(dir, DocumentFileTable);
    for (const char* pattern : PreviousFilePatterns)
        DeleteMatchingFiles(dir, pattern);
    char work[PATH_CHARS];
    if (lstrlenA(dir) >= PATH_CHARS)
        return;
    lstrcpynA(work, dir, ARRAYSIZE(work));
    RemoveTrailingBackslash(work);
    RemoveEmptyDirectories(work);
}

BOOL DeleteTableFiles(const char* dir, const InstallFileEntry* table) {
    char path[PATH_CHARS];
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        // A cut path would name another file: skip it.
        if (JoinPathChecked(path, ARRAYSIZE(path), dir, row->InstalledName))
            DeleteFileForced(path);
    }
    return TRUE;
}

BOOL DeleteMatchingFiles(const char* dir, const char* pattern) {
    char path[PATH_CHARS];
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, pattern))
        return TRUE;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return TRUE;
    do {
        // The search also matches by short name, so "a.ini-old" would come back for *.INI.
        if (!MatchesPatternExtension(found.cFileName, pattern))
            continue;
        if (JoinPathChecked(path, ARRAYSIZE(path), dir, found.cFileName))
            DeleteFileForced(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return TRUE;
}

BOOL DeleteFileForced(const char* path) {
    if (!FileExists(path))
        return TRUE;
    // Until the new installation is complete, the previous one's files are only moved aside.
    if (IsRollbackActive())
        return MoveFileAside(path);
    ClearReadOnlyHidden(path);
    return DeleteFileA(path);
}

BOOL ClearReadOnlyHidden(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    return SetFileAttributesA(path, attributes & ~HIDDEN_READONLY_MASK);
}

static BOOL MatchesPatternExtension(const char* name, const char* pattern) {
    if (pattern[0] != '*' || pattern[1] != '.')
        return TRUE;
    const char* extension = FindExtension(name);
    return extension && lstrcmpiA(extension, pattern + 2) == 0;
}

// What the installation in dir wrote and the user has left as it was, then the directories it
// made there and above it, deepest first, as far as they are empty. Its links, associations
// and per-user folder are those the new installation takes over.
static void RemoveRecordedFiles(const char* dir, RecordEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        if (entries[i].Kind == RECORD_FILE && IsRecordedFileUnchanged(&entries[i]))
            DeleteFileForced(entries[i].Name);
    }
    qsort(entries, count, sizeof(RecordEntry), CompareLongerPathFirst);
    for (int i = 0; i < count; ++i) {
        const char* made = entries[i].Name;
        if (entries[i].Kind == RECORD_DIRECTORY &&
            (IsSameInstallDirectory(made, dir) || IsPathInsideDirectory(made, dir) ||
             IsPathInsideDirectory(dir, made)))
            RemoveDirectoryA(made);
    }
}

static int CompareLongerPathFirst(const void* first, const void* second) {
    return lstrlenA(static_cast<const RecordEntry*>(second)->Name) -
           lstrlenA(static_cast<const RecordEntry*>(first)->Name);
}
