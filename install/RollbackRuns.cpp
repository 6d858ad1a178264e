#include "install/RollbackRuns.h"

#include <ntsecapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/InstallPath.h"
#include "support/Registry.h"

const char RollbackValueName[] = "Rollback";
const char* const InstallPathValueNames[2] = {"IPath", "IPath2"};

static const char RunValuePrefix[] = "Rollback ";
static const char FolderLine[] = "Folder";
static const char PreviousLine[] = "Previous";
static const char UserFolderLine[] = "UserFolder";
static const char PathValuesLine[] = "PathValues";

constexpr int RUN_ID_CHARS = 2 * ROLLBACK_RUN_ID_BYTES + 1;
constexpr int RUN_VALUE_NAME_CHARS = sizeof(RunValuePrefix) - 1 + RUN_ID_CHARS;
constexpr int RUN_LINE_NAME_CHARS = 16;
// Five paths with their line names, one more line and the closing terminator.
constexpr int RUN_DATA_CHARS = 5 * (RUN_LINE_NAME_CHARS + PATH_CHARS) + 2 * RUN_LINE_NAME_CHARS;
constexpr int RUNS_STEP = 4;

static void FormatRunValueName(const BYTE* id, char* name);
static BOOL ParseRunValueName(const char* name, BYTE* id);
static BOOL WriteRunValue(HKEY product, const RollbackRun* run);
static BOOL UpdateRunValue(const RollbackRun* run);
static BOOL ParseRunValue(const char* data, DWORD bytes, RollbackRun* run);
static BOOL AddLine(char* data, int size, int* used, const char* name, const char* text);
static BOOL AddRun(RollbackRun** runs, int* count, int* capacity, const RollbackRun* run);
static RollbackRun* ReadRunValues(HKEY product, int* count, int* capacity);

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
    // The run is entered before its folder is made: a folder that no value names is not ours.
    BOOL written = WriteRunValue(product, run) &&
                   RegSetString(product, RollbackValueName, run->Folder) == ERROR_SUCCESS &&
                   RegFlushKey(product) == ERROR_SUCCESS;
    RegCloseKey(product);
    if (!written)
        DeleteRollbackRun(run, *keyCreated);
    return written;
}

BOOL KeepRunPathValues(RollbackRun* run) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_QUERY_VALUE, &product) !=
        ERROR_SUCCESS)
        return FALSE;
    for (int i = 0; i < 2; ++i)
        run->HadPathValue[i] = RegQueryString(product, InstallPathValueNames[i], run->PathValue[i],
                                              ARRAYSIZE(run->PathValue[i])) == ERROR_SUCCESS;
    RegCloseKey(product);
    run->PathValuesKept = TRUE;
    if (UpdateRunValue(run))
        return TRUE;
    run->PathValuesKept = FALSE;
    return FALSE;
}

BOOL KeepRunUserFolder(RollbackRun* run, const char* folder) {
    if (lstrcmpiA(run->UserFolder, folder) == 0)
        return TRUE;
    if (lstrlenA(folder) >= PATH_CHARS)
        return FALSE;
    lstrcpynA(run->UserFolder, folder, ARRAYSIZE(run->UserFolder));
    if (UpdateRunValue(run))
        return TRUE;
    run->UserFolder[0] = '\0';
    return FALSE;
}

RollbackRun* ReadRollbackRuns(int* count) {
    *count = 0;
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_QUERY_VALUE, &product) !=
        ERROR_SUCCESS)
        return nullptr;
    int capacity = 0;
    RollbackRun* runs = ReadRunValues(product, count, &capacity);
    // A folder that no run value names: a run of an older setup, whose journal has no
    // identifier to check.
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
    RegCloseKey(product);
    if (*count == 0) {
        free(runs);
        return nullptr;
    }
    return runs;
}

void DeleteRollbackRun(const RollbackRun* run, BOOL keyCreated) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &product) != ERROR_SUCCESS)
        return;
    if (run->HasId) {
        char name[RUN_VALUE_NAME_CHARS];
        FormatRunValueName(run->Id, name);
        RegDeleteValueA(product, name);
    }
    char named[PATH_CHARS];
    if (RegQueryString(product, RollbackValueName, named, ARRAYSIZE(named)) == ERROR_SUCCESS &&
        lstrcmpiA(named, run->Folder) == 0) {
        int count = 0;
        int capacity = 0;
        RollbackRun* left = ReadRunValues(product, &count, &capacity);
        if (count > 0)
            RegSetString(product, RollbackValueName, left[count - 1].Folder);
        else
            RegDeleteValueA(product, RollbackValueName);
        free(left);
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

static void FormatRunValueName(const BYTE* id, char* name) {
    int used = snprintf(name, RUN_VALUE_NAME_CHARS, "%s", RunValuePrefix);
    for (int i = 0; i < ROLLBACK_RUN_ID_BYTES; ++i)
        snprintf(name + used + 2 * i, 3, "%02X", id[i]);
}

static BOOL ParseRunValueName(const char* name, BYTE* id) {
    const int prefix = sizeof(RunValuePrefix) - 1;
    if (lstrlenA(name) != RUN_VALUE_NAME_CHARS - 1 || strncmp(name, RunValuePrefix, prefix) != 0)
        return FALSE;
    for (int i = 0; i < 2 * ROLLBACK_RUN_ID_BYTES; ++i) {
        char c = name[prefix + i];
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0)
            return FALSE;
        id[i / 2] = static_cast<BYTE>(i % 2 ? (id[i / 2] << 4) | digit : digit);
    }
    return TRUE;
}

static BOOL WriteRunValue(HKEY product, const RollbackRun* run) {
    char data[RUN_DATA_CHARS];
    int used = 0;
    BOOL fits = AddLine(data, ARRAYSIZE(data), &used, FolderLine, run->Folder) &&
                (!run->PreviousDir[0] ||
                 AddLine(data, ARRAYSIZE(data), &used, PreviousLine, run->PreviousDir)) &&
                (!run->UserFolder[0] ||
                 AddLine(data, ARRAYSIZE(data), &used, UserFolderLine, run->UserFolder));
    for (int i = 0; fits && run->PathValuesKept && i < 2; ++i) {
        if (run->HadPathValue[i])
            fits =
                AddLine(data, ARRAYSIZE(data), &used, InstallPathValueNames[i], run->PathValue[i]);
    }
    if (fits && run->PathValuesKept)
        fits = AddLine(data, ARRAYSIZE(data), &used, PathValuesLine, "Yes");
    if (!fits || used >= static_cast<int>(ARRAYSIZE(data)))
        return FALSE;
    data[used++] = '\0';
    char name[RUN_VALUE_NAME_CHARS];
    FormatRunValueName(run->Id, name);
    return RegSetValueExA(product, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data),
                          static_cast<DWORD>(used)) == ERROR_SUCCESS;
}

// Rewrites the run's value with what it holds now, flushed.
static BOOL UpdateRunValue(const RollbackRun* run) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &product) != ERROR_SUCCESS)
        return FALSE;
    BOOL written = WriteRunValue(product, run) && RegFlushKey(product) == ERROR_SUCCESS;
    RegCloseKey(product);
    return written;
}

// FALSE for data that is no run's: no folder line.
static BOOL ParseRunValue(const char* data, DWORD bytes, RollbackRun* run) {
    const char* end = data + bytes;
    for (const char* line = data; line < end && *line; line += lstrlenA(line) + 1) {
        const char* equals = strchr(line, '=');
        if (!equals)
            continue;
        int nameLength = static_cast<int>(equals - line);
        const char* text = equals + 1;
        auto is = [&](const char* name) {
            return nameLength == lstrlenA(name) && strncmp(line, name, nameLength) == 0;
        };
        if (is(FolderLine))
            lstrcpynA(run->Folder, text, ARRAYSIZE(run->Folder));
        else if (is(PreviousLine))
            lstrcpynA(run->PreviousDir, text, ARRAYSIZE(run->PreviousDir));
        else if (is(UserFolderLine))
            lstrcpynA(run->UserFolder, text, ARRAYSIZE(run->UserFolder));
        else if (is(PathValuesLine))
            run->PathValuesKept = ParseBoolText(text, FALSE);
        for (int i = 0; i < 2; ++i) {
            if (is(InstallPathValueNames[i])) {
                run->HadPathValue[i] = TRUE;
                lstrcpynA(run->PathValue[i], text, ARRAYSIZE(run->PathValue[i]));
            }
        }
    }
    return run->Folder[0] != '\0';
}

static BOOL AddLine(char* data, int size, int* used, const char* name, const char* text) {
    int written = snprintf(data + *used, size - *used, "%s=%s", name, text);
    if (written < 0 || written + 1 >= size - *used)
        return FALSE;
    *used += written + 1;
    return TRUE;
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

// The run values of the open product key (the "Rollback" value aside), in a block to free().
static RollbackRun* ReadRunValues(HKEY product, int* count, int* capacity) {
    RollbackRun* runs = nullptr;
    char name[RUN_VALUE_NAME_CHARS + 1];
    char data[RUN_DATA_CHARS + 2];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = ARRAYSIZE(name);
        DWORD type = 0;
        DWORD bytes = sizeof(data) - 2;
        LONG status = RegEnumValueA(product, index, name, &nameLength, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data), &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_MULTI_SZ)
            continue;
        // A value cut or written without its terminators still ends here.
        data[bytes] = '\0';
        data[bytes + 1] = '\0';
        RollbackRun run = {};
        if (ParseRunValueName(name, run.Id) && ParseRunValue(data, bytes, &run)) {
            run.HasId = TRUE;
            AddRun(&runs, count, capacity, &run);
        }
    }
    return runs;
}
