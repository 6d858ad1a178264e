/*
 * Decides whether a journal record may be acted on for a run, by its kind: each kind's path must
 * be the target itself, a directory above it, or a file directly in the target, the previous
 * installation's directory or the per-user folder, and component records must also match a row of
 * the install tables. Directories are compared by text first (case and a trailing backslash aside)
 * and only then opened, so another spelling of the same directory still counts. The replay checks
 * every record with it before acting on any.
 */
#include "install/RollbackCheck.h"

#include <cstring>
#include <initializer_list>

#include "install/InstallFile.h"

// A registration record must carry exactly the row's bits of these two: a record with
// IFF_REGISTER_OTHER_BITNESS for a row that has only IFF_REGISTER is refused.
constexpr DWORD REGISTRATION_FLAGS = IFF_REGISTER | IFF_REGISTER_OTHER_BITNESS;

static BOOL IsInRunDirectories(const RollbackRun* run, const char* targetDir, const char* path);
static BOOL IsDirectChild(const char* path, const char* dir, BOOL bySpelling);
static BOOL IsTargetOrParent(const char* dir, const char* targetDir);
static const InstallFileEntry* FindTableRow(const char* installedName);
static BOOL IsSameDirectoryText(const char* first, const char* second);

BOOL IsRollbackRecordAllowed(const RollbackRun* run, const char* targetDir,
                             const RollbackRecord* record) {
    const char* path = record->Path;
    switch (record->Kind) {
    case ROLLBACK_BEGIN:
        // A run's first record names its target directory itself, not a file in it.
        return IsSameDirectoryText(path, targetDir);
    case ROLLBACK_CREATED_DIR:
        // Only the target or a directory above it can have been created for the target.
        return IsTargetOrParent(path, targetDir);
    case ROLLBACK_CREATED:
        // New files are made in the target only: undone, such a record deletes its file.
        return IsFileDirectlyIn(path, targetDir);
    case ROLLBACK_MOVED:
    case ROLLBACK_REPLACED:
    case ROLLBACK_DELETE_LATER:
        return IsInRunDirectories(run, targetDir, path);
    case ROLLBACK_REGISTERED: {
        // Re-registering the previous components needs the previous directory allowed too; an
        // empty PreviousDir matches nothing.
        const InstallFileEntry* row = FindTableRow(FindFileName(path));
        return row && (row->Flags & REGISTRATION_FLAGS) &&
               (record->Flags & REGISTRATION_FLAGS) == (row->Flags & REGISTRATION_FLAGS) &&
               (IsFileDirectlyIn(path, targetDir) || IsFileDirectlyIn(path, run->PreviousDir));
    }
    case ROLLBACK_USER_COPY: {
        const InstallFileEntry* row = FindTableRow(FindFileName(path));
        return row && (row->Flags & IFF_USER_COPY) && IsFileDirectlyIn(path, run->UserFolder);
    }
    // A commit names no path, so there is nothing to check.
    case ROLLBACK_COMMIT:
        return TRUE;
    // A kind this code does not know is never acted on.
    default:
        return FALSE;
    }
}

BOOL IsFileDirectlyIn(const char* path, const char* dir) {
    // Text first: the directories are only opened when the text differs.
    return IsDirectChild(path, dir, FALSE) || IsDirectChild(path, dir, TRUE);
}

// bySpelling: the directory parts are compared as the directories they open, else as text.
static BOOL IsDirectChild(const char* path, const char* dir, BOOL bySpelling) {
    // An empty directory, such as a run with no previous installation, contains nothing.
    if (!dir[0])
        return FALSE;
    const char* name = FindFileName(path);
    // A plain name only: empty (path ending in a separator), "." and "..", or one with a '/'
    // separator, a ':' stream or a wildcard is refused.
    if (!name[0] || strpbrk(name, "/:*?\"<>|") || lstrcmpA(name, ".") == 0 ||
        lstrcmpA(name, "..") == 0)
        return FALSE;
    char pathDir[PATH_CHARS];
    if (!SplitDirectory(path, pathDir, ARRAYSIZE(pathDir)))
        return FALSE;
    return bySpelling ? IsSameFileObject(pathDir, dir) : IsSameDirectoryText(pathDir, dir);
}

BOOL SplitDirectory(const char* path, char* dir, int size) {
    const char* name = FindFileName(path);
    // Characters before the name, separator included: "C:\A\b.dll" gives 5, copied as "C:\A\" then
    // cut to "C:\A"; length + 1 must fit, so 5 needs size 6 or more.
    int length = static_cast<int>(name - path);
    if (length <= 0 || length >= size)
        return FALSE;
    lstrcpynA(dir, path, length + 1);
    RemoveTrailingBackslash(dir);
    return dir[0] != '\0';
}

// By text first: the directories are only opened for a path spelled otherwise.
static BOOL IsInRunDirectories(const RollbackRun* run, const char* targetDir, const char* path) {
    for (BOOL bySpelling : {FALSE, TRUE}) {
        if (IsDirectChild(path, targetDir, bySpelling) ||
            IsDirectChild(path, run->PreviousDir, bySpelling) ||
            IsDirectChild(path, run->UserFolder, bySpelling))
            return TRUE;
    }
    return FALSE;
}

// dir is targetDir or one of the directories above it, by its text.
static BOOL IsTargetOrParent(const char* dir, const char* targetDir) {
    char parent[PATH_CHARS];
    // An over-long or relative directory is never accepted.
    if (lstrlenA(dir) >= PATH_CHARS || !IsFullDirectoryPath(dir))
        return FALSE;
    lstrcpynA(parent, dir, ARRAYSIZE(parent));
    RemoveTrailingBackslash(parent);
    int length = lstrlenA(parent);
    // A directory with longer text than the target cannot be above it.
    if (length == 0 || length > lstrlenA(targetDir))
        return FALSE;
    // The prefix must end at a separator: for target "C:\Prog\App", "C:\Prog" passes ('\'
    // follows), "C:\Pro" fails ('g' follows).
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, parent, length, targetDir,
                          length) == CSTR_EQUAL &&
           (targetDir[length] == '\0' || targetDir[length] == '\\');
}

static const InstallFileEntry* FindTableRow(const char* installedName) {
    // Each table ends at a row with no InstalledName; the first match, case aside, wins.
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (lstrcmpiA(row->InstalledName, installedName) == 0)
                return row;
        }
    }
    return nullptr;
}

// The same text, case and a trailing backslash aside; never for an empty or over-long one.
static BOOL IsSameDirectoryText(const char* first, const char* second) {
    return first[0] && lstrlenA(first) < PATH_CHARS && lstrlenA(second) < PATH_CHARS &&
           IsSamePathText(first, second);
}
