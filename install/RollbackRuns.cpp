#include "install/RollbackRuns.h"

#include <ntsecapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/InstallPath.h"
#include "support/Registry.h"

const char RollbackValueName[] = "Rollback";
const char* const InstallPathValueNames[2] = {"IPath", "IPath2"};

static const char RunsKeyName[] = "Rollbacks";
static const char FolderValueName[] = "Folder";
static const char PreviousValueName[] = "Previous";
static const char UserFolderValueName[] = "UserFolder";
static const char PathValuesValueName[] = "PathValues";

constexpr int RUN_ID_CHARS = 2 * ROLLBACK_RUN_ID_BYTES + 1;
constexpr int RUN_KEY_CHARS = 64; // "SOFTWARE\KLOVA\Rollbacks\" and the identifier
constexpr int RUNS_STEP = 4;

static void FormatRunId(const BYTE* id, char* text);
static BOOL ParseRunId(const char* text, BYTE* id);
static BOOL OpenRunKey(const RollbackRun* run, HKEY* key, BOOL create);
static BOOL ReadRunKey(HKEY runs, const char* name, RollbackRun* run);
static BOOL AddRun(RollbackRun** runs, int* count, int* capacity, const RollbackRun* run);

BOOL CreateRollbackRun(RollbackRun* run, const char* folder, const char* previousDir,
                       BOOL* keyCreated) {
    ZeroMemory(run, sizeof(*run));
    *keyCreated = FALSE;
    if (lstrlenA(folder) >= PATH_CHARS || (previousDir && lstrlenA(previousDir) >= PATH_CHARS) ||
        !RtlGenRandom(run->Id, ROLLBACK_RUN_ID_BYTES))
        return FALSE;
    run->HasId = TRUE;
    lstrcpynA(run->Folder, folder, ARRAYSIZE(run->Folder));
    if (previousDir)
        lstrcpynA(run->PreviousDir, previousDir, ARRAYSIZE(run->PreviousDir));

    HKEY product;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &product,
                        &disposition) != ERROR_SUCCESS)
        return FALSE;
    *keyCreated = disposition == REG_CREATED_NEW_KEY;
    HKEY key;
    BOOL written = OpenRunKey(run, &key, TRUE);
    if (written) {
        written = RegSetString(key, FolderValueName, run->Folder) == ERROR_SUCCESS &&
                  (!run->PreviousDir[0] ||
                   RegSetString(key, PreviousValueName, run->PreviousDir) == ERROR_SUCCESS);
        RegCloseKey(key);
    }
    written = written && RegSetString(product, RollbackValueName, run->Folder) == ERROR_SUCCESS &&
              RegFlushKey(product) == ERROR_SUCCESS;
    RegCloseKey(product);
    if (!written)
        DeleteRollbackRun(run, *keyCreated);
    return written;
}

BOOL KeepRunPathValues(RollbackRun* run) {
    HKEY product = HKEY_LOCAL_MACHINE;
    BOOL opened = RegOpenSubKey(ProductKeyPath, &product, 0) == ERROR_SUCCESS;
    for (int i = 0; i < 2; ++i) {
        run->HadPathValue[i] =
            opened && RegQueryString(product, InstallPathValueNames[i], run->PathValue[i],
                                     ARRAYSIZE(run->PathValue[i])) == ERROR_SUCCESS;
    }
    if (opened)
        RegCloseSubKey(product);
    HKEY key;
    if (!OpenRunKey(run, &key, FALSE))
        return FALSE;
    BOOL kept = TRUE;
    for (int i = 0; i < 2; ++i) {
        if (run->HadPathValue[i])
            kept = kept &&
                   RegSetString(key, InstallPathValueNames[i], run->PathValue[i]) == ERROR_SUCCESS;
    }
    kept = kept && RegSetBool(key, PathValuesValueName, TRUE) == ERROR_SUCCESS &&
           RegFlushKey(key) == ERROR_SUCCESS;
    RegCloseKey(key);
    run->PathValuesKept = kept;
    return kept;
}

BOOL KeepRunUserFolder(RollbackRun* run, const char* folder) {
    if (lstrcmpiA(run->UserFolder, folder) == 0)
        return TRUE;
    HKEY key;
    if (lstrlenA(folder) >= PATH_CHARS || !OpenRunKey(run, &key, FALSE))
        return FALSE;
    BOOL kept = RegSetString(key, UserFolderValueName, folder) == ERROR_SUCCESS &&
                RegFlushKey(key) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (kept)
        lstrcpynA(run->UserFolder, folder, ARRAYSIZE(run->UserFolder));
    return kept;
}

RollbackRun* ReadRollbackRuns(int* count) {
    *count = 0;
    RollbackRun* runs = nullptr;
    int capacity = 0;
    HKEY product = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &product, 0) != ERROR_SUCCESS)
        return nullptr;
    HKEY runKeys = product;
    if (RegOpenSubKey(RunsKeyName, &runKeys, 0) == ERROR_SUCCESS) {
        char name[RUN_ID_CHARS + 1];
        RollbackRun run;
        for (DWORD i = 0; RegEnumSubKey(runKeys, i, name, ARRAYSIZE(name)) == ERROR_SUCCESS; ++i) {
            if (ReadRunKey(runKeys, name, &run))
                AddRun(&runs, count, &capacity, &run);
        }
        RegCloseSubKey(runKeys);
    }
    // A value that no run key names: a run of an older setup, whose journal cannot be checked.
    RollbackRun legacy = {};
    if (RegQueryString(product, RollbackValueName, legacy.Folder, ARRAYSIZE(legacy.Folder)) ==
            ERROR_SUCCESS &&
        legacy.Folder[0]) {
        BOOL named = FALSE;
        for (int i = 0; i < *count && !named; ++i)
            named = lstrcmpiA(runs[i].Folder, legacy.Folder) == 0;
        if (!named)
            AddRun(&runs, count, &capacity, &legacy);
    }
    RegCloseSubKey(product);
    if (*count == 0) {
        free(runs);
        return nullptr;
    }
    return runs;
}

void DeleteRollbackRun(const RollbackRun* run, BOOL keyCreated) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0,
                      KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                      &product) != ERROR_SUCCESS)
        return;
    char other[PATH_CHARS] = "";
    HKEY runKeys;
    if (RegOpenKeyExA(product, RunsKeyName, 0, KEY_READ | DELETE, &runKeys) == ERROR_SUCCESS) {
        if (run->HasId) {
            char name[RUN_ID_CHARS];
            FormatRunId(run->Id, name);
            RegDeleteKeyTree(runKeys, name);
        }
        char name[RUN_ID_CHARS + 1];
        RollbackRun left;
        for (DWORD i = 0;
             !other[0] && RegEnumSubKey(runKeys, i, name, ARRAYSIZE(name)) == ERROR_SUCCESS; ++i) {
            if (ReadRunKey(runKeys, name, &left))
                lstrcpynA(other, left.Folder, ARRAYSIZE(other));
        }
        DWORD subKeys = 1;
        RegQueryInfoKeyA(runKeys, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(runKeys);
        if (subKeys == 0)
            RegDeleteKeyA(product, RunsKeyName);
    }
    char named[PATH_CHARS];
    if (RegQueryString(product, RollbackValueName, named, ARRAYSIZE(named)) == ERROR_SUCCESS &&
        lstrcmpiA(named, run->Folder) == 0) {
        if (other[0])
            RegSetString(product, RollbackValueName, other);
        else
            RegDeleteValueA(product, RollbackValueName);
    }
    DWORD subKeys = 1;
    DWORD values = 1;
    RegQueryInfoKeyA(product, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(product);
    // A product key made only for the rollback goes with it, so a failed first installation
    // leaves the registry as it found it.
    if (keyCreated && subKeys == 0 && values == 0)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKeyPath);
}

BOOL FlushProductKey() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL flushed = RegFlushKey(key) == ERROR_SUCCESS;
    RegCloseKey(key);
    return flushed;
}

static void FormatRunId(const BYTE* id, char* text) {
    for (int i = 0; i < ROLLBACK_RUN_ID_BYTES; ++i)
        snprintf(text + 2 * i, 3, "%02X", id[i]);
}

static BOOL ParseRunId(const char* text, BYTE* id) {
    if (lstrlenA(text) != RUN_ID_CHARS - 1)
        return FALSE;
    for (int i = 0; i < ROLLBACK_RUN_ID_BYTES; ++i) {
        unsigned value = 0;
        for (int j = 0; j < 2; ++j) {
            char c = text[2 * i + j];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
            if (digit < 0)
                return FALSE;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        id[i] = static_cast<BYTE>(value);
    }
    return TRUE;
}

static BOOL OpenRunKey(const RollbackRun* run, HKEY* key, BOOL create) {
    char path[RUN_KEY_CHARS];
    char name[RUN_ID_CHARS];
    FormatRunId(run->Id, name);
    snprintf(path, ARRAYSIZE(path), "%s\\%s\\%s", ProductKeyPath, RunsKeyName, name);
    if (create)
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                               KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key,
                               nullptr) == ERROR_SUCCESS;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key) ==
           ERROR_SUCCESS;
}

// FALSE for a key that is not a run's: a name that is no identifier, or no folder.
static BOOL ReadRunKey(HKEY runs, const char* name, RollbackRun* run) {
    ZeroMemory(run, sizeof(*run));
    HKEY key = runs;
    if (!ParseRunId(name, run->Id) || RegOpenSubKey(name, &key, 0) != ERROR_SUCCESS)
        return FALSE;
    run->HasId = TRUE;
    BOOL found = RegQueryString(key, FolderValueName, run->Folder, ARRAYSIZE(run->Folder)) ==
                     ERROR_SUCCESS &&
                 run->Folder[0];
    RegQueryString(key, PreviousValueName, run->PreviousDir, ARRAYSIZE(run->PreviousDir));
    RegQueryString(key, UserFolderValueName, run->UserFolder, ARRAYSIZE(run->UserFolder));
    RegQueryBool(key, PathValuesValueName, &run->PathValuesKept, FALSE);
    for (int i = 0; i < 2; ++i)
        run->HadPathValue[i] = RegQueryString(key, InstallPathValueNames[i], run->PathValue[i],
                                              ARRAYSIZE(run->PathValue[i])) == ERROR_SUCCESS;
    RegCloseSubKey(key);
    return found;
}

static BOOL AddRun(RollbackRun** runs, int* count, int* capacity, const RollbackRun* run) {
    if (*count == *capacity) {
        RollbackRun* grown = static_cast<RollbackRun*>(
            realloc(*runs, (*capacity + RUNS_STEP) * sizeof(RollbackRun)));
        if (!grown)
            return FALSE;
        *runs = grown;
        *capacity += RUNS_STEP;
    }
    (*runs)[(*count)++] = *run;
    return TRUE;
}
