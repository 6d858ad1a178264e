#include "install/Rollback.h"

#include <cstdlib>

#include "install/InstallPath.h"
#include "install/InstallState.h"
#include "install/RollbackJournal.h"
#include "install/RollbackReplay.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/Registry.h"

constexpr int CREATED_NAMES_STEP = 64;

// A file this run wrote in the target directory, and the number of the previous file it
// replaced in the rollback folder (0: there was none).
struct CreatedFile {
    char Name[PATH_CHARS];
    DWORD AsideNumber;
};

// The rollback of the running installation; one at a time.
static struct {
    BOOL Active;
    RollbackJournal Journal;
    char TargetDir[PATH_CHARS]; // without a trailing backslash
    char Folder[PATH_CHARS];
    BOOL Committed;
    // Names of the files this run wrote in the target directory: a later disk of a set may
    // bring a file again, and what this run wrote is not the previous installation's.
    CreatedFile* Created;
    int CreatedCount;
    int CreatedCapacity;
} Session = {FALSE, {INVALID_HANDLE_VALUE, 0}, "", "", FALSE, nullptr, 0, 0};

static BOOL WriteRollbackValue(const char* folder, BOOL* keyCreated);
static BOOL AppendPathRecord(DWORD kind, const char* path, DWORD flags);
static BOOL MoveAside(DWORD kind, const char* path, const WIN32_FILE_ATTRIBUTE_DATA* data);
static BOOL IsInTargetDirectory(const char* path);
static CreatedFile* FindCreated(const char* name);
static BOOL RememberCreated(const char* name, DWORD asideNumber);
static void EndSession();

BOOL BeginRollback(const char* targetDir, BOOL targetCreated, const char* previousDir) {
    if (Session.Active)
        FinishRollback(FALSE);
    char folder[PATH_CHARS];
    char journalPath[PATH_CHARS];
    if (!JoinPathChecked(folder, ARRAYSIZE(folder), targetDir, RollbackFolderName) ||
        !JoinPathChecked(journalPath, ARRAYSIZE(journalPath), folder, RollbackJournalName)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, targetDir);
        return FALSE;
    }
    // A folder whose run was never finished (its registry value lost) is finished first.
    if (IsDirectory(folder) && !ReplayRollbackFolder(folder, TRUE)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, folder);
        return FALSE;
    }

    if (!CreateDirectoryA(folder, nullptr)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, folder);
        return FALSE;
    }
    SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN);
    BOOL keyCreated = FALSE;
    if (!WriteRollbackValue(folder, &keyCreated)) {
        RemoveDirectoryA(folder);
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_REGISTRY_FAILED);
        return FALSE;
    }
    if (!CreateRollbackJournal(&Session.Journal, journalPath)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_FILE, journalPath);
        RemoveDirectoryA(folder);
        DeleteRollbackValue(keyCreated);
        return FALSE;
    }

    lstrcpynA(Session.TargetDir, targetDir, ARRAYSIZE(Session.TargetDir));
    RemoveTrailingBackslash(Session.TargetDir);
    lstrcpynA(Session.Folder, folder, ARRAYSIZE(Session.Folder));
    Session.Committed = FALSE;
    Session.CreatedCount = 0;
    Session.Active = TRUE;
    DWORD beginFlags =
        (targetCreated ? ROLLBACK_TARGET_CREATED : 0) | (keyCreated ? ROLLBACK_KEY_CREATED : 0);
    if (!AppendPathRecord(ROLLBACK_BEGIN, Session.TargetDir, beginFlags) ||
        (previousDir && !AppendPathRecord(ROLLBACK_PREVIOUS_DIR, previousDir, 0))) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_DISK_FULL, journalPath);
        FinishRollback(FALSE);
        return FALSE;
    }
    return TRUE;
}

BOOL IsRollbackActive() {
    return Session.Active;
}

BOOL MoveFileAside(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Session.Active || !GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    if (MoveAside(ROLLBACK_MOVED, path, &data))
        return TRUE;
    // A rename cannot leave the volume: the file stays where it is until the new installation
    // is kept.
    return GetLastError() == ERROR_NOT_SAME_DEVICE &&
           AppendPathRecord(ROLLBACK_DELETE_LATER, path, 0);
}

BOOL PrepareTargetFile(const char* path) {
    if (!Session.Active || !IsInTargetDirectory(path))
        return TRUE;
    const char* name = FindFileName(path);
    if (FindCreated(name))
        return TRUE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL replacing = GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
                     !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    BOOL ready = replacing ? MoveAside(ROLLBACK_REPLACED, path, &data)
                           : AppendPathRecord(ROLLBACK_CREATED, path, 0);
    if (!ready)
        return FALSE;
    if (!RememberCreated(name, replacing ? Session.Journal.LastNumber : 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL KeepPreviousFile(const char* path) {
    if (!Session.Active || !IsInTargetDirectory(path))
        return FALSE;
    CreatedFile* created = FindCreated(FindFileName(path));
    char aside[PATH_CHARS];
    if (!created || !created->AsideNumber ||
        !BuildAsidePath(aside, ARRAYSIZE(aside), Session.Folder, created->AsideNumber))
        return FALSE;
    // The journal needs no word of it: a replaced file with nothing aside is left as it is,
    // and a kill in between puts the previous file back all the same.
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
    if (!MoveFileExA(aside, path, 0))
        return FALSE;
    // Should a later disk bring the file again, the previous one is moved aside anew.
    *created = Session.Created[--Session.CreatedCount];
    return TRUE;
}

void RecordComponentRegistration(const char* dir, const char* installedName, DWORD flags) {
    char path[PATH_CHARS];
    if (Session.Active && JoinPathChecked(path, ARRAYSIZE(path), dir, installedName))
        AppendPathRecord(ROLLBACK_REGISTERED, path, flags);
}

void RecordUserCopy(const char* path) {
    if (Session.Active)
        AppendPathRecord(ROLLBACK_USER_COPY, path, 0);
}

void RecordInstallPathValues() {
    if (!Session.Active)
        return;
    HKEY key = HKEY_LOCAL_MACHINE;
    BOOL opened = RegOpenSubKey(ProductKeyPath, &key, 0) == ERROR_SUCCESS;
    for (DWORD i = 0; i < ARRAYSIZE(InstallPathValueNames); ++i) {
        RollbackRecord record = {};
        record.Kind = ROLLBACK_PATH_VALUE;
        record.Flags = i;
        record.Attributes = opened && RegQueryString(key, InstallPathValueNames[i], record.Path,
                                                     ARRAYSIZE(record.Path)) == ERROR_SUCCESS;
        AppendRollbackRecord(&Session.Journal, &record);
    }
    if (opened)
        RegCloseSubKey(key);
}

void CommitRollback() {
    if (Session.Active && !Session.Committed)
        Session.Committed = AppendPathRecord(ROLLBACK_COMMIT, "", 0);
}

BOOL FinishRollback(BOOL keepNewInstallation) {
    if (!Session.Active)
        return TRUE;
    if (keepNewInstallation)
        CommitRollback();
    char folder[PATH_CHARS];
    lstrcpynA(folder, Session.Folder, ARRAYSIZE(folder));
    EndSession();
    return ReplayRollbackFolder(folder, FALSE);
}

static BOOL WriteRollbackValue(const char* folder, BOOL* keyCreated) {
    HKEY key;
    DWORD disposition = 0;
    // Only the right to set a value is asked for: it is all the value needs.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return FALSE;
    *keyCreated = disposition == REG_CREATED_NEW_KEY;
    LONG status = RegSetString(key, RollbackValueName, folder);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && *keyCreated)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKeyPath);
    return status == ERROR_SUCCESS;
}

static BOOL AppendPathRecord(DWORD kind, const char* path, DWORD flags) {
    RollbackRecord record = {};
    record.Kind = kind;
    record.Flags = flags;
    if (lstrlenA(path) >= PATH_CHARS) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    lstrcpynA(record.Path, path, ARRAYSIZE(record.Path));
    return AppendRollbackRecord(&Session.Journal, &record);
}

// The record goes to the disk before the file moves, so that a kill in between finds it.
static BOOL MoveAside(DWORD kind, const char* path, const WIN32_FILE_ATTRIBUTE_DATA* data) {
    RollbackRecord record = {};
    record.Kind = kind;
    record.Attributes = data->dwFileAttributes;
    record.CreationTime = data->ftCreationTime;
    record.LastAccessTime = data->ftLastAccessTime;
    record.LastWriteTime = data->ftLastWriteTime;
    if (lstrlenA(path) >= PATH_CHARS) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    lstrcpynA(record.Path, path, ARRAYSIZE(record.Path));
    char aside[PATH_CHARS];
    if (!BuildAsidePath(aside, ARRAYSIZE(aside), Session.Folder, Session.Journal.LastNumber + 1)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (!AppendRollbackRecord(&Session.Journal, &record))
        return FALSE;
    return MoveFileExA(path, aside, 0);
}

static BOOL IsInTargetDirectory(const char* path) {
    const char* name = FindFileName(path);
    int length = static_cast<int>(name - path);
    if (length > 0 && path[length - 1] == '\\')
        --length;
    return length == lstrlenA(Session.TargetDir) &&
           CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, length, Session.TargetDir,
                          length) == CSTR_EQUAL;
}

static CreatedFile* FindCreated(const char* name) {
    for (int i = 0; i < Session.CreatedCount; ++i) {
        if (lstrcmpiA(Session.Created[i].Name, name) == 0)
            return &Session.Created[i];
    }
    return nullptr;
}

static BOOL RememberCreated(const char* name, DWORD asideNumber) {
    if (Session.CreatedCount == Session.CreatedCapacity) {
        int capacity = Session.CreatedCapacity + CREATED_NAMES_STEP;
        CreatedFile* grown =
            static_cast<CreatedFile*>(realloc(Session.Created, capacity * sizeof(CreatedFile)));
        if (!grown)
            return FALSE;
        Session.Created = grown;
        Session.CreatedCapacity = capacity;
    }
    CreatedFile* created = &Session.Created[Session.CreatedCount++];
    lstrcpynA(created->Name, name, ARRAYSIZE(created->Name));
    created->AsideNumber = asideNumber;
    return TRUE;
}

static void EndSession() {
    CloseRollbackJournal(&Session.Journal);
    free(Session.Created);
    Session.Created = nullptr;
    Session.CreatedCount = 0;
    Session.CreatedCapacity = 0;
    Session.Active = FALSE;
}
