#include "install/RollbackReplay.h"

#include <cstdio>
#include <cstdlib>

#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallState.h"
#include "install/Registration.h"
#include "install/RollbackJournal.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/Registry.h"

const char RollbackFolderName[] = "~KLOVA Setup rollback";
const char RollbackJournalName[] = "Journal";
const char RollbackValueName[] = "Rollback";
const char* const InstallPathValueNames[2] = {"IPath", "IPath2"};

struct ReplayState {
    const char* Folder;
    const RollbackRecord* Records;
    int Count;
    const RollbackRecord* Begin; // null when the journal lost even its first record
    const char* PreviousDir;     // null when there was no previous installation
    BOOL Committed;
};

static BOOL CompleteRecordedRun(const ReplayState* state);
static BOOL UndoRecordedRun(const ReplayState* state);
static BOOL PutBackFile(const ReplayState* state, const RollbackRecord* record);
static void UnregisterNewComponent(const RollbackRecord* record);
static void RegisterPreviousComponents(const ReplayState* state);
static void RestorePathValue(const RollbackRecord* record);
static BOOL DeleteAnyFile(const char* path);
static BOOL SplitDirectory(const char* path, char* dir, int size);

BOOL BuildAsidePath(char* buffer, int size, const char* folder, DWORD number) {
    char name[16];
    snprintf(name, ARRAYSIZE(name), "%05lu.OLD", static_cast<unsigned long>(number));
    return JoinPathChecked(buffer, size, folder, name);
}

BOOL ReplayRollbackFolder(const char* folder, BOOL announce) {
    char journalPath[PATH_CHARS];
    if (!JoinPathChecked(journalPath, ARRAYSIZE(journalPath), folder, RollbackJournalName))
        return FALSE;
    ReplayState state = {};
    state.Folder = folder;
    RollbackRecord* records = ReadRollbackJournal(journalPath, &state.Count);
    state.Records = records;
    for (int i = 0; i < state.Count; ++i) {
        if (records[i].Kind == ROLLBACK_BEGIN && !state.Begin)
            state.Begin = &records[i];
        else if (records[i].Kind == ROLLBACK_PREVIOUS_DIR)
            state.PreviousDir = records[i].Path;
        else if (records[i].Kind == ROLLBACK_COMMIT)
            state.Committed = TRUE;
    }

    BOOL whole = TRUE;
    if (state.Committed) {
        whole = CompleteRecordedRun(&state);
    } else if (state.Count > 0) {
        if (announce && !InstallState.AutoInstall)
            ShowMessage(InstallState.hMainDlg, MB_ICONINFORMATION, IDS_ROLLBACK_LEFTOVER);
        whole = UndoRecordedRun(&state);
    }
    // A journal is kept as long as anything it tells of is still in the folder.
    if (whole)
        DeleteAnyFile(journalPath);
    RemoveDirectoryA(folder);
    BOOL gone = !IsDirectory(folder);
    if (gone && !state.Committed && state.Begin && (state.Begin->Flags & ROLLBACK_TARGET_CREATED)) {
        char target[PATH_CHARS];
        lstrcpynA(target, state.Begin->Path, ARRAYSIZE(target));
        RemoveEmptyDirectories(target);
    }
    if (gone)
        DeleteRollbackValue(state.Begin && (state.Begin->Flags & ROLLBACK_KEY_CREATED));
    free(records);
    return gone;
}

void FinishLeftoverRollback() {
    char folder[PATH_CHARS];
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return;
    LONG status = RegQueryString(key, RollbackValueName, folder, ARRAYSIZE(folder));
    RegCloseSubKey(key);
    if (status != ERROR_SUCCESS)
        return;
    if (!folder[0] || !IsDirectory(folder)) {
        DeleteRollbackValue(FALSE);
        return;
    }
    ReplayRollbackFolder(folder, TRUE);
}

void DeleteRollbackValue(BOOL keyCreated) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, RollbackValueName);
    DWORD subKeys = 1;
    DWORD values = 1;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    // A product key made only to hold the value goes with it, so a failed first installation
    // leaves the registry as it found it.
    if (keyCreated && subKeys == 0 && values == 0)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKeyPath);
}

// The new installation stays: what was moved aside, and the previous files on another volume,
// are deleted now.
static BOOL CompleteRecordedRun(const ReplayState* state) {
    BOOL whole = TRUE;
    char path[PATH_CHARS];
    for (int i = 0; i < state->Count; ++i) {
        const RollbackRecord* record = &state->Records[i];
        if (record->Kind == ROLLBACK_MOVED || record->Kind == ROLLBACK_REPLACED) {
            if (BuildAsidePath(path, ARRAYSIZE(path), state->Folder, record->Number) &&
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
    for (int i = state->Count - 1; i >= 0; --i) {
        const RollbackRecord* record = &state->Records[i];
        switch (record->Kind) {
        case ROLLBACK_PATH_VALUE:
            RestorePathValue(record);
            break;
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
    if (!BuildAsidePath(aside, ARRAYSIZE(aside), state->Folder, record->Number))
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
    if (GetFileAttributesA(record->Path) != INVALID_FILE_ATTRIBUTES ||
        !MoveFileExA(aside, record->Path, 0)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_ROLLBACK_FILE_KEPT, record->Path,
                    aside);
        return FALSE;
    }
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
    if (!state->PreviousDir)
        return;
    char path[PATH_CHARS];
    for (int i = 0; i < state->Count; ++i) {
        const RollbackRecord* record = &state->Records[i];
        if (record->Kind != ROLLBACK_REGISTERED)
            continue;
        const char* name = FindFileName(record->Path);
        if (JoinPathChecked(path, ARRAYSIZE(path), state->PreviousDir, name) && FileExists(path))
            RegisterComponent(name, state->PreviousDir, record->Flags, TRUE);
    }
}

static void RestorePathValue(const RollbackRecord* record) {
    if (record->Flags >= ARRAYSIZE(InstallPathValueNames))
        return;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    const char* name = InstallPathValueNames[record->Flags];
    if (record->Attributes)
        RegSetString(key, name, record->Path);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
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

static BOOL SplitDirectory(const char* path, char* dir, int size) {
    const char* name = FindFileName(path);
    int length = static_cast<int>(name - path);
    if (length <= 0 || length >= size)
        return FALSE;
    lstrcpynA(dir, path, length + 1);
    RemoveTrailingBackslash(dir);
    return TRUE;
}
