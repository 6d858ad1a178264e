#include "install/RollbackReplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallState.h"
#include "install/Registration.h"
#include "install/RollbackCheck.h"
#include "install/RollbackJournal.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/Registry.h"
#include "support/Sha256.h"

const char RollbackFolderName[] = "~KLOVA";
const char RollbackJournalName[] = "J";

constexpr int ASIDE_FOLDER_TRIES = 99;
constexpr DWORD PUT_BACK_BLOCK_BYTES = 32768;

struct ReplayState {
    const RollbackRun* Run;
    const char* TargetDir;
    const RollbackRecord* Records;
    int Count;
    BOOL Committed;
};

static BOOL OpenRunJournal(const RollbackRun* run, const char* journalPath, HANDLE* journal,
                           ReplayOutcome* outcome);
static ReplayOutcome SetRunAside(const RollbackRun* run, const char* why,
                                 const RollbackRecord* refused);
static BOOL RenameFolderAside(const char* folder, char* aside, int size);
static BOOL IsVolumeReachable(const char* path);
static BOOL CompleteRecordedRun(const ReplayState* state);
static BOOL UndoRecordedRun(const ReplayState* state);
static BOOL PutBackFile(const ReplayState* state, const RollbackRecord* record);
static BOOL CopyBackChecked(const char* aside, const char* path, const BYTE* expected);
static void UnregisterNewComponent(const RollbackRecord* record);
static void RegisterPreviousComponents(const ReplayState* state);
static void RestorePathValues(const ReplayState* state);
static BOOL DeleteAnyFile(const char* path);

BOOL BuildAsidePath(char* buffer, int size, const char* folder, DWORD number) {
    char name[16];
    if (number == 0 || number > ROLLBACK_MAX_ASIDE_NUMBER)
        return FALSE;
    snprintf(name, ARRAYSIZE(name), "%lu", static_cast<unsigned long>(number));
    return JoinPathChecked(buffer, size, folder, name);
}

ReplayOutcome ReplayRollbackRun(const RollbackRun* run, HANDLE journal, BOOL announce) {
    char target[PATH_CHARS];
    char journalPath[PATH_CHARS];
    if (!SplitDirectory(run->Folder, target, ARRAYSIZE(target)) ||
        !JoinPathChecked(journalPath, ARRAYSIZE(journalPath), run->Folder, RollbackJournalName)) {
        if (journal != INVALID_HANDLE_VALUE)
            CloseHandle(journal);
        return SetRunAside(run, "it names no folder in a directory", nullptr);
    }
    ReplayOutcome outcome;
    if (journal == INVALID_HANDLE_VALUE && !OpenRunJournal(run, journalPath, &journal, &outcome))
        return outcome;

    ReplayState state = {run, target, nullptr, 0, FALSE};
    RollbackRecord* records = ReadRollbackJournal(journal, &state.Count);
    state.Records = records;
    const char* refusal = nullptr;
    const RollbackRecord* refused = nullptr;
    if (state.Count == 0 && GetFileSize(journal, nullptr) == 0) {
        // Killed before its first record: nothing was changed yet.
        CloseHandle(journal);
        DeleteAnyFile(journalPath);
        if (RemoveDirectoryA(run->Folder)) {
            DeleteRollbackRun(run, FALSE);
            return REPLAY_FINISHED;
        }
        return SetRunAside(run, "an empty journal beside other files", nullptr);
    }
    if (state.Count == 0 || records[0].Kind != ROLLBACK_BEGIN)
        refusal = "its journal does not begin as a journal of the setup";
    else if (!run->HasId || memcmp(records[0].RunId, run->Id, ROLLBACK_RUN_ID_BYTES) != 0)
        refusal = "its journal carries another identifier than the registry";
    for (int i = 0; !refusal && i < state.Count; ++i) {
        if (!IsRollbackRecordAllowed(run, target, &records[i])) {
            refused = &records[i];
            refusal = "a record names what the run may not touch";
        }
        state.Committed = state.Committed || records[i].Kind == ROLLBACK_COMMIT;
    }
    if (refusal) {
        CloseHandle(journal);
        outcome = SetRunAside(run, refusal, refused);
        free(records);
        return outcome;
    }

    BOOL whole = TRUE;
    if (state.Committed) {
        WriteLog("Completing the installation recorded in %s", run->Folder);
        whole = CompleteRecordedRun(&state);
    } else {
        WriteLog("Undoing the installation recorded in %s", run->Folder);
        if (announce && !InstallState.AutoInstall)
            ShowMessage(InstallState.hMainDlg, MB_ICONINFORMATION, IDS_ROLLBACK_LEFTOVER);
        whole = UndoRecordedRun(&state);
    }
    CloseHandle(journal);
    // A journal is kept as long as anything it tells of is still in the folder.
    if (whole)
        DeleteAnyFile(journalPath);
    RemoveDirectoryA(run->Folder);
    BOOL gone = !IsDirectory(run->Folder);
    if (gone) {
        for (int i = 0; !state.Committed && i < state.Count; ++i) {
            if (records[i].Kind == ROLLBACK_CREATED_DIR)
                RemoveCreatedDirectories(target, records[i].Path);
        }
        DeleteRollbackRun(run, (records[0].Flags & ROLLBACK_KEY_CREATED) != 0);
    }
    WriteLog("Rollback folder %s: %s", run->Folder, gone ? "finished" : "kept for another try");
    free(records);
    return gone ? REPLAY_FINISHED : REPLAY_KEPT;
}

BOOL ReplayRollbackFolder(const char* folder, BOOL announce) {
    RollbackRun run;
    if (FindRollbackRun(folder, &run)) {
        ReplayRollbackRun(&run, INVALID_HANDLE_VALUE, announce);
        return !IsDirectory(folder);
    }
    if (!IsDirectory(folder) || RemoveDirectoryA(folder))
        return TRUE;
    // No run of the registry owns it: it is not ours to replay or delete.
    char aside[PATH_CHARS];
    BOOL moved = RenameFolderAside(folder, aside, ARRAYSIZE(aside));
    WriteLog("The folder %s is not a rollback folder that the registry names: %s %s", folder,
             moved ? "renamed to" : "it could not be renamed", moved ? aside : "");
    return !IsDirectory(folder);
}

BOOL FinishLeftoverRollback() {
    int count = 0;
    RollbackRun* runs = ReadRollbackRuns(&count);
    BOOL left = FALSE;
    for (int i = 0; i < count; ++i) {
        ReplayOutcome outcome = ReplayRollbackRun(&runs[i], INVALID_HANDLE_VALUE, TRUE);
        if (outcome == REPLAY_UNREACHABLE && !InstallState.AutoInstall) {
            char target[PATH_CHARS] = "";
            SplitDirectory(runs[i].Folder, target, ARRAYSIZE(target));
            ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_UNREACHABLE, target,
                        runs[i].Folder);
        }
        left = left || outcome == REPLAY_UNREACHABLE || outcome == REPLAY_KEPT;
    }
    free(runs);
    return !left;
}

BOOL FindRollbackRun(const char* folder, RollbackRun* run) {
    int count = 0;
    RollbackRun* runs = ReadRollbackRuns(&count);
    BOOL found = FALSE;
    for (int i = 0; i < count && !found; ++i) {
        found = IsSamePathText(runs[i].Folder, folder);
        if (found && run)
            *run = runs[i];
    }
    free(runs);
    return found;
}

// FALSE when the journal cannot be replayed now; *outcome then tells why.
static BOOL OpenRunJournal(const RollbackRun* run, const char* journalPath, HANDLE* journal,
                           ReplayOutcome* outcome) {
    DWORD attributes = GetFileAttributesA(run->Folder);
    DWORD error = GetLastError();
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
            IsVolumeReachable(run->Folder)) {
            WriteLog("The rollback folder %s is gone", run->Folder);
            DeleteRollbackRun(run, FALSE);
            *outcome = REPLAY_FINISHED;
        } else {
            WriteLog("The rollback folder %s cannot be reached (error %lu)", run->Folder, error);
            *outcome = REPLAY_UNREACHABLE;
        }
        return FALSE;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || !run->HasId) {
        *outcome =
            SetRunAside(run, run->HasId ? "it is no folder" : "it has no identifier", nullptr);
        return FALSE;
    }
    *journal = OpenRollbackJournal(journalPath);
    if (*journal != INVALID_HANDLE_VALUE)
        return TRUE;
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && RemoveDirectoryA(run->Folder)) {
        // Killed before its journal was made.
        DeleteRollbackRun(run, FALSE);
        *outcome = REPLAY_FINISHED;
    } else if (error == ERROR_FILE_NOT_FOUND) {
        *outcome = SetRunAside(run, "it has no journal", nullptr);
    } else {
        WriteLog("The journal %s cannot be opened (error %lu%s): not replayed", journalPath, error,
                 error == ERROR_SHARING_VIOLATION ? ", another process holds it" : "");
        *outcome = REPLAY_KEPT;
    }
    return FALSE;
}

// The folder is not replayed and not deleted: it goes out of the way of a new rollback
// folder, the registry forgets the run, and the log (for a refused record also a message)
// tells where the folder is now.
static ReplayOutcome SetRunAside(const RollbackRun* run, const char* why,
                                 const RollbackRecord* refused) {
    char aside[PATH_CHARS];
    BOOL moved =
        IsDirectory(run->Folder) && RenameFolderAside(run->Folder, aside, ARRAYSIZE(aside));
    if (!moved)
        lstrcpynA(aside, run->Folder, ARRAYSIZE(aside));
    WriteLog("The rollback folder %s is not replayed: %s; it is kept as %s", run->Folder, why,
             aside);
    if (refused)
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_REFUSED, refused->Path,
                    aside);
    DeleteRollbackRun(run, FALSE);
    return REPLAY_SET_ASIDE;
}

// A folder named as the rollback folder is renamed to the first free "~KLOVA.<n>" beside it;
// any other stays where it is (it is in nobody's way). FALSE when it could not be renamed.
static BOOL RenameFolderAside(const char* folder, char* aside, int size) {
    lstrcpynA(aside, folder, size);
    if (lstrcmpiA(FindFileName(folder), RollbackFolderName) != 0)
        return TRUE;
    for (int n = 1; n <= ASIDE_FOLDER_TRIES; ++n) {
        if (snprintf(aside, size, "%s.%d", folder, n) >= size)
            return FALSE;
        if (MoveFileA(folder, aside))
            return TRUE;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            break;
    }
    lstrcpynA(aside, folder, size);
    return FALSE;
}

// The root of path's drive or share answers: a folder missing there is gone, not unreachable.
static BOOL IsVolumeReachable(const char* path) {
    char root[PATH_CHARS];
    if (lstrlenA(path) >= PATH_CHARS || !GetVolumePathNameA(path, root, ARRAYSIZE(root)))
        return FALSE;
    return GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
}

// The new installation stays: what was moved aside, and the previous files on another volume,
// are deleted now.
static BOOL CompleteRecordedRun(const ReplayState* state) {
    BOOL whole = TRUE;
    char path[PATH_CHARS];
    for (int i = 0; i < state->Count; ++i) {
        const RollbackRecord* record = &state->Records[i];
        if (record->Kind == ROLLBACK_MOVED || record->Kind == ROLLBACK_REPLACED) {
            if (BuildAsidePath(path, ARRAYSIZE(path), state->Run->Folder, record->Number) &&
                GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !DeleteAnyFile(path))
                whole = FALSE;
        } else if (record->Kind == ROLLBACK_DELETE_LATER) {
            DeleteAnyFile(record->Path);
            if (SplitDirectory(record->Path, path, ARRAYSIZE(path)))
                RemoveEmptyDirectories(path);
        }
    }
    return whole;
}

// Newest first: a registration goes before its file, a new file before the old one comes back
// to its place. Then the previous installation's components are registered again.
static BOOL UndoRecordedRun(const ReplayState* state) {
    BOOL whole = TRUE;
    RestorePathValues(state);
    for (int i = state->Count - 1; i >= 0; --i) {
        const RollbackRecord* record = &state->Records[i];
        switch (record->Kind) {
        case ROLLBACK_USER_COPY:
        case ROLLBACK_CREATED:
            DeleteAnyFile(record->Path);
            break;
        case ROLLBACK_REGISTERED:
            UnregisterNewComponent(record);
            break;
        case ROLLBACK_MOVED:
        case ROLLBACK_REPLACED:
            if (!PutBackFile(state, record))
                whole = FALSE;
            break;
        default:
            break;
        }
    }
    RegisterPreviousComponents(state);
    return whole;
}

static BOOL PutBackFile(const ReplayState* state, const RollbackRecord* record) {
    char aside[PATH_CHARS];
    if (!BuildAsidePath(aside, ARRAYSIZE(aside), state->Run->Folder, record->Number))
        return FALSE;
    // No file aside: it never left its place, or it is back already.
    if (GetFileAttributesA(aside) == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    // Whatever stands in a replaced file's place is the new file.
    if (record->Kind == ROLLBACK_REPLACED)
        DeleteAnyFile(record->Path);
    char dir[PATH_CHARS];
    if (SplitDirectory(record->Path, dir, ARRAYSIZE(dir)))
        CreateDirectoryTree(dir);
    BYTE digest[SHA256_DIGEST_BYTES];
    BOOL known = FindRunAsideHash(state->Run, record->Number, digest);
    if (!known)
        WriteLog("No hash was entered for %s: it stays aside", aside);
    if (!known || GetFileAttributesA(record->Path) != INVALID_FILE_ATTRIBUTES ||
        !CopyBackChecked(aside, record->Path, digest)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_FILE_KEPT, record->Path,
                    aside);
        return FALSE;
    }
    DeleteAnyFile(aside);
    // A move keeps times and attributes on most file systems; these put them back where one
    // does not.
    SetFileAttributesA(record->Path, FILE_ATTRIBUTE_NORMAL);
    HANDLE file =
        CreateFileA(record->Path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        SetFileTime(file, &record->CreationTime, &record->LastAccessTime, &record->LastWriteTime);
        CloseHandle(file);
    }
    SetFileAttributesA(record->Path, record->Attributes);
    return TRUE;
}

// Copies aside to a new file at path through one handle that nobody may write, rename or
// delete meanwhile, and keeps the copy only when its bytes have the SHA-256 expected. The
// file aside is left as it is. FALSE when the copy failed or differed (logged).
static BOOL CopyBackChecked(const char* aside, const char* path, const BYTE* expected) {
    HANDLE source = CreateFileA(aside, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE target =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    Sha256Hash hash = {};
    char* buffer = static_cast<char*>(malloc(PUT_BACK_BLOCK_BYTES));
    BOOL copied = target != INVALID_HANDLE_VALUE && buffer && BeginSha256(&hash);
    DWORD count = 0;
    // A read that fails ends the copy short, and its hash then differs.
    while (copied && (count = ReadFileBytes(source, buffer, PUT_BACK_BLOCK_BYTES)) > 0)
        copied = AddSha256(&hash, buffer, count) && WriteFileBytes(target, buffer, count) == count;
    BYTE digest[SHA256_DIGEST_BYTES];
    if (copied)
        copied = EndSha256(&hash, digest) && FlushFileBuffers(target);
    else
        CancelSha256(&hash);
    BOOL same = copied && memcmp(digest, expected, sizeof(digest)) == 0;
    if (copied && !same)
        WriteLog("%s is not the file that was moved aside: it stays there", aside);
    free(buffer);
    CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE) {
        CloseHandle(target);
        if (!same)
            DeleteFileA(path);
    }
    return same;
}

static void UnregisterNewComponent(const RollbackRecord* record) {
    char dir[PATH_CHARS];
    if (!SplitDirectory(record->Path, dir, ARRAYSIZE(dir)))
        return;
    if (record->Flags & IFF_REGISTER_OTHER_BITNESS) {
        RegisterThroughCompanion(dir, record->Path, FALSE);
        return;
    }
    // The product's servers may offer the ANSI entry; the standard one is the fallback.
    if (!CallRegistrationEntry(record->Path, FALSE, TRUE))
        CallRegistrationEntry(record->Path, FALSE, FALSE);
}

static void RegisterPreviousComponents(const ReplayState* state) {
    const char* previous = state->Run->PreviousDir;
    if (!previous[0])
        return;
    char path[PATH_CHARS];
    for (int i = 0; i < state->Count; ++i) {
        const RollbackRecord* record = &state->Records[i];
        if (record->Kind != ROLLBACK_REGISTERED)
            continue;
        const char* name = FindFileName(record->Path);
        if (JoinPathChecked(path, ARRAYSIZE(path), previous, name) && FileExists(path))
            RegisterComponent(name, previous, record->Flags, TRUE);
    }
}

// A value the run wrote (it names the run's target) gets back its text from before the run;
// one that names another directory was written since, by a later installation, and stays.
static void RestorePathValues(const ReplayState* state) {
    const RollbackRun* run = state->Run;
    HKEY key;
    if (!run->PathValuesKept ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < 2; ++i) {
        char now[PATH_CHARS];
        const char* name = InstallPathValueNames[i];
        if (RegQueryString(key, name, now, ARRAYSIZE(now)) != ERROR_SUCCESS ||
            !IsSamePathText(now, state->TargetDir))
            continue;
        if (run->HadPathValue[i])
            RegSetString(key, name, run->PathValue[i]);
        else
            RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

void RemoveCreatedDirectories(const char* targetDir, const char* outermost) {
    char dir[PATH_CHARS];
    if (lstrlenA(targetDir) >= PATH_CHARS)
        return;
    lstrcpynA(dir, targetDir, ARRAYSIZE(dir));
    RemoveTrailingBackslash(dir);
    while (RemoveDirectoryA(dir) && !IsSamePathText(dir, outermost)) {
        char* name = FindFileName(dir);
        if (name <= dir + 1)
            break;
        name[-1] = '\0';
        RemoveTrailingBackslash(dir);
    }
}

// Read-only and hidden files too; TRUE when nothing is left at path.
static BOOL DeleteAnyFile(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return attributes == INVALID_FILE_ATTRIBUTES;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path);
}
