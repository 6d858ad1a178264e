#include "install/Rollback.h"

#include <cstdlib>

#include "install/InstallState.h"
#include "install/RollbackCheck.h"
#include "install/RollbackJournal.h"
#include "install/RollbackReplay.h"
#include "install/RollbackRuns.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/Sha256.h"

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
    BOOL Committed;
    BOOL Failed; // the journal could not be written: nothing more may be done
    RollbackJournal Journal;
    RollbackRun Run;
    char TargetDir[PATH_CHARS]; // without a trailing backslash
    char JournalPath[PATH_CHARS];
    // Names of the files this run wrote in the target directory: a later disk of a set may
    // bring a file again, and what this run wrote is not the previous installation's.
    CreatedFile* Created;
    int CreatedCount;
    int CreatedCapacity;
} Session = {};

static BOOL FindRunOfPreviousDirectory(const char* dir, RollbackRun* found);
static BOOL StartJournal(const char* folder, BOOL keyCreated, const char* createdDir);
static BOOL AppendChecked(RollbackRecord* record);
static BOOL AppendPathRecord(DWORD kind, const char* path, DWORD flags);
static BOOL MoveAside(DWORD kind, const char* path, const WIN32_FILE_ATTRIBUTE_DATA* data);
static BOOL IsInTargetDirectory(const char* path);
static CreatedFile* FindCreated(const char* name);
static BOOL RememberCreated(const char* name, DWORD asideNumber);
static void EndSession();

BOOL BeginRollback(const char* targetDir, const char* createdDir, const char* previousDir) {
    if (Session.Active)
        FinishRollback(FALSE);
    char target[PATH_CHARS];
    char folder[PATH_CHARS];
    BOOL fits = lstrlenA(targetDir) < PATH_CHARS;
    if (fits) {
        lstrcpynA(target, targetDir, ARRAYSIZE(target));
        RemoveTrailingBackslash(target);
    }
    if (!fits || !JoinPathChecked(folder, ARRAYSIZE(folder), target, RollbackFolderName) ||
        !JoinPathChecked(Session.JournalPath, ARRAYSIZE(Session.JournalPath), folder,
                         RollbackJournalName)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, targetDir);
    } else if (!ReplayRollbackFolder(folder, TRUE)) {
        // A run left here that cannot be finished now holds the previous installation.
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_IN_WAY, target, folder);
    } else if (FindRunOfPreviousDirectory(target, &Session.Run)) {
        // Finishing that run later would undo or delete files in this directory.
        char owner[PATH_CHARS] = "";
        SplitDirectory(Session.Run.Folder, owner, ARRAYSIZE(owner));
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_IN_WAY, owner,
                    Session.Run.Folder);
    } else {
        lstrcpynA(Session.TargetDir, target, ARRAYSIZE(Session.TargetDir));
        BOOL keyCreated = FALSE;
        if (!CreateRollbackRun(&Session.Run, folder, previousDir, &keyCreated))
            ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_REGISTRY_FAILED);
        else if (StartJournal(folder, keyCreated, createdDir))
            return TRUE;
    }
    if (createdDir && !Session.Active)
        RemoveCreatedDirectories(targetDir, createdDir);
    return FALSE;
}

BOOL IsRollbackActive() {
    return Session.Active;
}

BOOL HasRollbackFailed() {
    return Session.Active && Session.Failed;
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
    // Once committed, the new installation is kept whatever follows.
    if (!Session.Active || Session.Committed || !IsInTargetDirectory(path))
        return TRUE;
    const char* name = FindFileName(path);
    if (!Session.Failed && FindCreated(name))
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
    if (!Session.Active || Session.Committed || !IsInTargetDirectory(path))
        return FALSE;
    CreatedFile* created = FindCreated(FindFileName(path));
    char aside[PATH_CHARS];
    if (!created || !created->AsideNumber ||
        !BuildAsidePath(aside, ARRAYSIZE(aside), Session.Run.Folder, created->AsideNumber))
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

BOOL RecordComponentRegistration(const char* dir, const char* installedName, DWORD flags) {
    char path[PATH_CHARS];
    if (!Session.Active || Session.Committed)
        return TRUE;
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, installedName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return AppendPathRecord(ROLLBACK_REGISTERED, path, flags);
}

BOOL RecordUserCopy(const char* path) {
    if (!Session.Active || Session.Committed)
        return TRUE;
    char folder[PATH_CHARS];
    if (!Session.Failed && (!SplitDirectory(path, folder, ARRAYSIZE(folder)) ||
                            !KeepRunUserFolder(&Session.Run, folder))) {
        Session.Failed = TRUE;
        WriteLog("The per-user folder of %s could not be entered in the registry", path);
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_REGISTRY_FAILED);
        return FALSE;
    }
    return AppendPathRecord(ROLLBACK_USER_COPY, path, 0);
}

BOOL RecordInstallPathValues() {
    return !Session.Active || Session.Committed ||
           (!Session.Failed && KeepRunPathValues(&Session.Run));
}

BOOL CommitRollback() {
    if (!Session.Active || Session.Committed)
        return TRUE;
    if (Session.Failed)
        return FALSE;
    // What the commit vouches for must be on the disk before it: the copy flushed each file,
    // the registry values are flushed here.
    if (!FlushProductKey()) {
        Session.Failed = TRUE;
        WriteLog("The product key could not be flushed to the disk");
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_REGISTRY_FAILED);
        return FALSE;
    }
    Session.Committed = AppendPathRecord(ROLLBACK_COMMIT, "", 0);
    return Session.Committed;
}

BOOL FinishRollback(BOOL keepNewInstallation) {
    if (!Session.Active)
        return TRUE;
    if (keepNewInstallation && !Session.Committed)
        CommitRollback();
    HANDLE journal = Session.Journal.File;
    Session.Journal.File = INVALID_HANDLE_VALUE;
    RollbackRun run = Session.Run;
    EndSession();
    return ReplayRollbackRun(&run, journal, FALSE) == REPLAY_FINISHED;
}

void AbandonRollback() {
    if (Session.Active)
        EndSession();
}

// An unfinished run (one that could not be reached) whose previous installation is in dir.
static BOOL FindRunOfPreviousDirectory(const char* dir, RollbackRun* found) {
    int count = 0;
    RollbackRun* runs = ReadRollbackRuns(&count);
    BOOL owned = FALSE;
    for (int i = 0; i < count && !owned; ++i) {
        char previous[PATH_CHARS];
        lstrcpynA(previous, runs[i].PreviousDir, ARRAYSIZE(previous));
        RemoveTrailingBackslash(previous);
        owned = previous[0] && (lstrcmpiA(previous, dir) == 0 || IsSameFileObject(previous, dir));
        if (owned)
            *found = runs[i];
    }
    free(runs);
    return owned;
}

// The folder, made for the run's entry, gets its journal and the run's first records.
static BOOL StartJournal(const char* folder, BOOL keyCreated, const char* createdDir) {
    if (!CreateDirectoryA(folder, nullptr)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, folder);
        DeleteRollbackRun(&Session.Run, keyCreated);
        return FALSE;
    }
    SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN);
    if (!CreateRollbackJournal(&Session.Journal, Session.JournalPath, Session.Run.Id)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_FILE,
                    Session.JournalPath);
        RemoveDirectoryA(folder);
        DeleteRollbackRun(&Session.Run, keyCreated);
        return FALSE;
    }
    Session.Committed = FALSE;
    Session.Failed = FALSE;
    Session.CreatedCount = 0;
    Session.Active = TRUE;
    if (!AppendPathRecord(ROLLBACK_BEGIN, Session.TargetDir,
                          keyCreated ? ROLLBACK_KEY_CREATED : 0) ||
        (createdDir && !AppendPathRecord(ROLLBACK_CREATED_DIR, createdDir, 0))) {
        FinishRollback(FALSE);
        return FALSE;
    }
    return TRUE;
}

// Every record goes through here. One that the replay would refuse is not written (the run
// does not touch what it names); the first write that fails is reported, and from then on
// nothing more is recorded, so nothing more is done.
static BOOL AppendChecked(RollbackRecord* record) {
    if (Session.Failed) {
        SetLastError(ERROR_ROLLBACK_REPORTED);
        return FALSE;
    }
    if (!IsRollbackRecordAllowed(&Session.Run, Session.TargetDir, record)) {
        WriteLog("Not done: %s is outside the directories of the installation", record->Path);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (AppendRollbackRecord(&Session.Journal, record))
        return TRUE;
    DWORD error = GetLastError();
    Session.Failed = TRUE;
    WriteLog("The journal %s could not be written (error %lu)", Session.JournalPath, error);
    ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_DISK_FULL, Session.JournalPath);
    SetLastError(ERROR_ROLLBACK_REPORTED);
    return FALSE;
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
    return AppendChecked(&record);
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
    DWORD number = Session.Journal.LastNumber + 1;
    if (!BuildAsidePath(aside, ARRAYSIZE(aside), Session.Run.Folder, number)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // Anyone who may write in the target may change what lies in the rollback folder: the
    // registry keeps what the file was, and only that comes back from there.
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG bytes = 0;
    if (!HashFileSha256(path, digest, &bytes))
        return FALSE;
    if (!KeepRunAsideHash(&Session.Run, number, digest)) {
        SetLastError(ERROR_REGISTRY_IO_FAILED);
        return FALSE;
    }
    if (!AppendChecked(&record))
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
