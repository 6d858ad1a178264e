/*
 * Keeps the record of each rollback run in the product key under HKEY_LOCAL_MACHINE. Each run is
 * one REG_MULTI_SZ value, named from its random identifier, that holds "name=text" lines for its
 * folder, its previous directory, its user folder and the saved install path values.
 * "Aside<number>=<hash>" lines are appended to it as files are moved aside. A separate "Rollback"
 * value names one run's folder. CreateRollbackRun writes a run before anything else; the Keep
 * functions rewrite or extend it; ReadRollbackRuns and FindRunAsideHash read it back;
 * DeleteRollbackRun removes it, and the product key too when the run created it and it is left
 * empty.
 */
#include "install/RollbackRuns.h"

#include <ntsecapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/InstallPath.h"
#include "support/Registry.h"
#include "support/Sha256.h"

// A plain string value naming one run's folder: CreateRollbackRun points it at the newest run, and
// DeleteRollbackRun repoints or deletes it. A folder named only here is read back as a run without
// an identifier.
const char RollbackValueName[] = "Rollback";
// The two product values that KeepRunPathValues saves; inside a run's value their lines carry
// these same names.
const char* const InstallPathValueNames[2] = {"IPath", "IPath2"};

// The trailing space keeps run values apart from the plain "Rollback" value; ParseRunValueName
// also rejects that value by its length.
static const char RunValuePrefix[] = "Rollback ";
static const char FolderLine[] = "Folder";
static const char PreviousLine[] = "Previous";
static const char UserFolderLine[] = "UserFolder";
static const char PathValuesLine[] = "PathValues";
static const char AsideLinePrefix[] = "Aside";

// Two hex digits for each identifier byte, plus a terminator.
constexpr int RUN_ID_CHARS = 2 * ROLLBACK_RUN_ID_BYTES + 1;
// The prefix without its terminator plus RUN_ID_CHARS, so it counts exactly one terminator; a run
// value's name is RUN_VALUE_NAME_CHARS - 1 characters long.
constexpr int RUN_VALUE_NAME_CHARS = sizeof(RunValuePrefix) - 1 + RUN_ID_CHARS;
constexpr int RUN_LINE_NAME_CHARS = 16;
// Five paths with their line names, one more line and the closing terminator.
constexpr int RUN_DATA_CHARS = 5 * (RUN_LINE_NAME_CHARS + PATH_CHARS) + 2 * RUN_LINE_NAME_CHARS;
// AddRun grows the run array this many entries at a time.
constexpr int RUNS_STEP = 4;

static void FormatRunValueName(const BYTE* id, char* name);
static BOOL ParseRunValueName(const char* name, BYTE* id);
static BOOL WriteRunValue(HKEY product, const RollbackRun* run, const char* asideLines,
                          DWORD asideBytes);
static char* ReadRunData(HKEY product, const BYTE* id, DWORD* bytes);
static BOOL IsAsideLine(const char* line);
static BOOL UpdateRunValue(const RollbackRun* run);
static BOOL ParseRunValue(const char* data, DWORD bytes, RollbackRun* run);
static BOOL AddLine(char* data, int size, int* used, const char* name, const char* text);
static BOOL AddRun(RollbackRun** runs, int* count, int* capacity, const RollbackRun* run);
static RollbackRun* ReadRunValues(HKEY product, int* count, int* capacity);

// Lengths of PATH_CHARS or more are refused before copying, so lstrcpynA never cuts a path here.
// *keyCreated tells the caller whether the product key was made by this call; on failure the
// partial entry is removed, and the key with it when it was made here and is left empty.
BOOL CreateRollbackRun(RollbackRun* run, const char* folder, const char* previousDir,
                       BOOL* keyCreated) {
    // Zeroing leaves PreviousDir, UserFolder and PathValuesKept empty or FALSE, which
    // WriteRunValue reads as lines to leave out.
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
    BOOL written = WriteRunValue(product, run, nullptr, 0) &&
                   RegSetString(product, RollbackValueName, run->Folder) == ERROR_SUCCESS &&
                   RegFlushKey(product) == ERROR_SUCCESS;
    RegCloseKey(product);
    // keyCreated lets DeleteRollbackRun also remove a key that this call made.
    if (!written)
        DeleteRollbackRun(run, *keyCreated);
    return written;
}

// Saves the two install path values before the installation changes them. A missing value gets
// HadPathValue FALSE and no line. The "PathValues" line tells "was absent" apart from "never
// saved". When the rewrite fails the flag is cleared again, so WriteRunValue ignores the copied
// strings.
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

// Does nothing when the same folder is already recorded (compared case-insensitively). When the
// rewrite fails, UserFolder is left empty.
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

// Appends one "Aside<number>=<hash>" line without rebuilding the rest. The new line goes over the
// list's closing terminator, and a new one follows. Example: a stored "Folder=C:\x" gives bytes 13
// and used 12; a line of length L lands at offset 12 with its terminator, and the closing
// terminator at 12+L+1, inside the bytes+L+2 that realloc grew. A missing run value or a cut line
// writes nothing and returns FALSE.
BOOL KeepRunAsideHash(const RollbackRun* run, DWORD number, const BYTE* digest) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &product) != ERROR_SUCCESS)
        return FALSE;
    DWORD bytes = 0;
    char* data = ReadRunData(product, run->Id, &bytes);
    char line[RUN_LINE_NAME_CHARS + SHA256_HEX_CHARS + 1];
    char hex[SHA256_HEX_CHARS];
    int length = snprintf(line, sizeof(line), "%s%lu=%s", AsideLinePrefix, number,
                          FormatSha256(digest, hex, ARRAYSIZE(hex)));
    BOOL written = FALSE;
    // The lines so far without their closing terminator, the new line, and the terminator.
    char* grown = data && length > 0 && length < static_cast<int>(sizeof(line))
                      ? static_cast<char*>(realloc(data, bytes + length + 2))
                      : nullptr;
    if (grown) {
        data = grown;
        DWORD used = bytes - 1;
        memcpy(data + used, line, length + 1);
        used += length + 1;
        data[used++] = '\0';
        char name[RUN_VALUE_NAME_CHARS];
        FormatRunValueName(run->Id, name);
        written = RegSetValueExA(product, name, 0, REG_MULTI_SZ,
                                 reinterpret_cast<const BYTE*>(data), used) == ERROR_SUCCESS;
    }
    free(data);
    RegCloseKey(product);
    return written;
}

// Searches for the prefix "Aside<number>=". The '=' keeps number 1 from matching an "Aside12="
// line. A run without an identifier has no value to search.
BOOL FindRunAsideHash(const RollbackRun* run, DWORD number, BYTE* digest) {
    HKEY product;
    if (!run->HasId || RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_QUERY_VALUE,
                                     &product) != ERROR_SUCCESS)
        return FALSE;
    DWORD bytes = 0;
    char* data = ReadRunData(product, run->Id, &bytes);
    RegCloseKey(product);
    char name[RUN_LINE_NAME_CHARS];
    snprintf(name, sizeof(name), "%s%lu=", AsideLinePrefix, number);
    int nameLength = lstrlenA(name);
    BOOL found = FALSE;
    // The double terminator from ReadRunData ends the walk; null data ends it at once.
    for (const char* line = data; line && *line && !found; line += lstrlenA(line) + 1)
        found = strncmp(line, name, nameLength) == 0 && ParseSha256(line + nameLength, digest);
    free(data);
    return found;
}

// Returns the runs with values plus, when the "Rollback" value names a folder that none of them
// has, one run with HasId FALSE. The result is null with *count 0 when the key is missing or there
// are no runs.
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

// Removes the run's value. If the "Rollback" value names this run's folder, it is pointed at the
// last run value enumerated, or deleted when none is left. The product key goes only when
// keyCreated and it holds neither subkeys nor values.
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
    // Starting at 1 keeps the key when RegQueryInfoKeyA fails and leaves these counts untouched.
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

// FALSE when the key cannot be opened or flushed.
BOOL FlushProductKey() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return FALSE;
    BOOL flushed = RegFlushKey(key) == ERROR_SUCCESS;
    RegCloseKey(key);
    return flushed;
}

// Each snprintf of size 3 writes two uppercase digits and a terminator that the next byte's digits
// overwrite, so the last terminator ends the name. Example: byte 0x0A adds "0A".
static void FormatRunValueName(const BYTE* id, char* name) {
    int used = snprintf(name, RUN_VALUE_NAME_CHARS, "%s", RunValuePrefix);
    for (int i = 0; i < ROLLBACK_RUN_ID_BYTES; ++i)
        snprintf(name + used + 2 * i, 3, "%02X", id[i]);
}

// Only uppercase hex is accepted, as FormatRunValueName writes it, and the exact length rejects
// every other value. Digits fill a byte high first: for "3F" the even step stores 3, then the odd
// step makes (3 << 4) | 15 = 0x3F.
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

// The run's value from what run holds, followed by asideLines (asideBytes bytes of whole
// lines, each with its terminator).
static BOOL WriteRunValue(HKEY product, const RollbackRun* run, const char* asideLines,
                          DWORD asideBytes) {
    // Lines in a fixed order: Folder, then Previous and UserFolder when set, then the saved path
    // values and "PathValues=Yes" only when PathValuesKept is set.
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
    // One byte more than the lines, for the terminator that closes the list.
    char* whole = static_cast<char*>(malloc(used + asideBytes + 1));
    if (!whole)
        return FALSE;
    memcpy(whole, data, used);
    if (asideBytes)
        memcpy(whole + used, asideLines, asideBytes);
    DWORD total = used + asideBytes;
    whole[total++] = '\0';
    char name[RUN_VALUE_NAME_CHARS];
    FormatRunValueName(run->Id, name);
    BOOL written = RegSetValueExA(product, name, 0, REG_MULTI_SZ,
                                  reinterpret_cast<const BYTE*>(whole), total) == ERROR_SUCCESS;
    free(whole);
    return written;
}

// The run's value as stored, in a block to free() that ends in two terminators whatever was
// stored; *bytes counts up to and with the first of them. Null when there is no such value.
static char* ReadRunData(HKEY product, const BYTE* id, DWORD* bytes) {
    char name[RUN_VALUE_NAME_CHARS];
    FormatRunValueName(id, name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(product, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
        return nullptr;
    char* data = static_cast<char*>(malloc(size + 2));
    if (!data)
        return nullptr;
    if (RegQueryValueExA(product, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ) {
        free(data);
        return nullptr;
    }
    data[size] = '\0';
    data[size + 1] = '\0';
    // Up to the end of the last line, and the terminator that closes the list.
    const char* line = data;
    while (*line)
        line += lstrlenA(line) + 1;
    *bytes = static_cast<DWORD>(line - data) + 1;
    return data;
}

// Compares only the prefix, so any line whose name begins with "Aside" counts.
static BOOL IsAsideLine(const char* line) {
    return strncmp(line, AsideLinePrefix, sizeof(AsideLinePrefix) - 1) == 0;
}

// Rewrites the run's value with what it holds now, flushed; the hashes of the files moved
// aside so far stay.
static BOOL UpdateRunValue(const RollbackRun* run) {
    HKEY product;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      &product) != ERROR_SUCCESS)
        return FALSE;
    DWORD bytes = 0;
    char* data = ReadRunData(product, run->Id, &bytes);
    char* aside = data ? static_cast<char*>(malloc(bytes)) : nullptr;
    DWORD asideBytes = 0;
    for (const char* line = data; aside && *line; line += lstrlenA(line) + 1) {
        if (IsAsideLine(line)) {
            DWORD length = lstrlenA(line) + 1;
            memcpy(aside + asideBytes, line, length);
            asideBytes += length;
        }
    }
    // A stored value with no memory for its aside lines fails rather than dropping them.
    BOOL written = (!data || aside) && WriteRunValue(product, run, aside, asideBytes) &&
                   RegFlushKey(product) == ERROR_SUCCESS;
    free(aside);
    free(data);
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
        // Matches the whole name, so a "FolderX=" line does not count as Folder.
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

// Appends "name=text" and its terminator, but refuses a line that would leave no byte for the
// list's closing terminator. Example: with 10 bytes left, a 9-character line needs all 10 and is
// refused.
static BOOL AddLine(char* data, int size, int* used, const char* name, const char* text) {
    int written = snprintf(data + *used, size - *used, "%s=%s", name, text);
    if (written < 0 || written + 1 >= size - *used)
        return FALSE;
    *used += written + 1;
    return TRUE;
}

// When realloc fails, the array and count stay as they were and run is not added.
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
    // A run's value grows with the hashes of the files it moved aside.
    DWORD largest = 0;
    if (RegQueryInfoKeyA(product, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &largest, nullptr, nullptr) != ERROR_SUCCESS)
        return nullptr;
    // Sized to the largest value data in the key, plus two terminators.
    char* data = static_cast<char*>(malloc(largest + 2));
    if (!data)
        return nullptr;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = ARRAYSIZE(name);
        DWORD type = 0;
        DWORD bytes = largest;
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
    free(data);
    return runs;
}
