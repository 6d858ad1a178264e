/*
 * Keeps the list of what an installation creates (files, directories, shortcuts, associations,
 * registered components, per-user copies). It stores the list in one registry subkey per kind
 * below InstallationRecordKeyPath, with the target directory in the Directory value. Writing needs
 * BeginInstallationRecord first. Entries are held in the single Writer's list until
 * CommitInstallationRecord writes them all; after that, each AddRecordEntry writes its own value
 * at once, and EndInstallationRecord frees the list. Every name is respelled to the record's
 * spelling of the target and checked against the allowed places both when written and when read.
 * ReadInstallationRecord therefore returns only entries a remover may act on and counts the rest
 * as refused.
 */
#include "install/InstallationRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/InstallPath.h"
#include "install/RecordPlaces.h"
#include "support/Registry.h"

const char InstallationRecordKeyPath[] = "SOFTWARE\\KLOVA\\Record";

constexpr int RECORD_KEY_CHARS = 64;     // the record's key path and a kind's subkey name
constexpr int FIRST_ENTRY_CAPACITY = 64; // entries kept in memory before the first growth
constexpr int SIZE_DIGITS_MAX = 20;      // decimal digits of a 64-bit size

static const char DirectoryValue[] = "Directory";
static const char YesText[] = "Yes";
static const char NoText[] = "No";

// The subkey of each kind, in RecordKind order.
static const char* const KindKeyNames[RECORD_KIND_COUNT] = {
    "Files", "Directories", "Shortcuts", "Associations", "Components", "UserCopy",
};

// One installation's entries while it runs; written to the registry once it is kept.
struct RecordEntryList {
    // Grown with realloc. Count entries are in use out of Capacity, and the list's holder frees
    // it.
    RecordEntry* Entries;
    int Count;
    int Capacity;
};

struct RecordWriter {
    // Set only once InitRecordPlaces gave an install directory. Every AddRecordEntry fails while
    // it is FALSE.
    BOOL Active;
    // TRUE after the first commit, whether or not it wrote everything. From then on AddRecordEntry
    // writes each entry straight to the registry.
    BOOL Committed;
    char TargetDir[PATH_CHARS]; // as the run spells it, without a trailing backslash
    RecordPlaces Places;        // the target in the record's spelling, and the other places
    RecordEntryList List;
};

// The one writer shared by all recording functions, so only one installation is recorded at a
// time.
static RecordWriter Writer;

static BOOL IsKindValid(RecordKind kind);
static BOOL FormatKindKey(RecordKind kind, char* buffer, int size);
static BOOL IsEntryAllowed(RecordPlaces* places, RecordKind kind, const char* name);
static BOOL IsPlaceAllowed(RecordPlaces* places, RecordKind kind, const char* name);
static BOOL IsDataValid(RecordKind kind, const char* data);
static BOOL AddToList(RecordEntryList* list, RecordKind kind, const char* name, const char* data);
static int FindInList(const RecordEntryList* list, RecordKind kind, const char* name);
static LONG WriteEntry(HKEY record, const RecordEntry* entry);
static BOOL ReadRecordDirectory(char* buffer, int size);
static void ReadKindEntries(HKEY record, RecordKind kind, RecordPlaces* places,
                            RecordEntryList* list, int* refused);
static BOOL AddMissingParent(char* path, void* argument);
static const char* ToRecordSpelling(const char* path, char* buffer, int size);

void BeginInstallationRecord(const char* targetDir) {
    // Ending first frees any list left from an earlier run, so entries that were never committed
    // are dropped.
    EndInstallationRecord();
    // One spelling for every run into the directory, so that a later run replaces entries.
    InitRecordPlaces(&Writer.Places, targetDir);
    // With no install directory in the places, the writer stays inactive and every AddRecordEntry
    // returns FALSE.
    if (!Writer.Places.InstallDir[0])
        return;
    lstrcpynA(Writer.TargetDir, targetDir, ARRAYSIZE(Writer.TargetDir));
    // Trimmed so that ToRecordSpelling can test the character right after the prefix for a
    // backslash.
    RemoveTrailingBackslash(Writer.TargetDir);
    Writer.Active = TRUE;
}

BOOL AddRecordEntry(RecordKind kind, const char* name, const char* data) {
    // Lengths are checked before copying, so a longer name or data is refused rather than
    // truncated into a different entry.
    if (!Writer.Active || !IsKindValid(kind) || !name || !data || lstrlenA(name) >= PATH_CHARS ||
        lstrlenA(data) >= RECORD_DATA_CHARS)
        return FALSE;
    char spelled[PATH_CHARS];
    char spelledData[RECORD_DATA_CHARS];
    // Association names are extensions, not paths. They are upper-cased so that one extension has
    // one value name whatever case it came in.
    if (kind == RECORD_ASSOCIATION) {
        lstrcpynA(spelled, name, ARRAYSIZE(spelled));
        CharUpperA(spelled);
        name = spelled;
    } else {
        name = ToRecordSpelling(name, spelled, ARRAYSIZE(spelled));
    }
    if (kind == RECORD_SHORTCUT)
        data = ToRecordSpelling(data, spelledData, ARRAYSIZE(spelledData));
    // What a reader would refuse is never written: the record names only our own places.
    if (!IsEntryAllowed(&Writer.Places, kind, name) || !IsDataValid(kind, data))
        return FALSE;
    // Until the commit, recording stops at the in-memory list. A repeated name only updates its
    // data.
    if (!AddToList(&Writer.List, kind, name, data))
        return FALSE;
    if (!Writer.Committed)
        return TRUE;
    HKEY record = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(InstallationRecordKeyPath, &record, 0) != ERROR_SUCCESS)
        return FALSE;
    // The index is looked up again because AddToList may have updated an existing entry instead of
    // appending one.
    LONG status = WriteEntry(record, &Writer.List.Entries[FindInList(&Writer.List, kind, name)]);
    RegCloseSubKey(record);
    return status == ERROR_SUCCESS;
}

BOOL CommitInstallationRecord() {
    if (!Writer.Active)
        return FALSE;
    // A record of another directory belongs to an installation that this one replaces.
    char recorded[PATH_CHARS];
    // No record, or a record of another directory, is deleted as a whole before this one is
    // written, so entries of two directories never mix.
    if (!ReadRecordDirectory(recorded, ARRAYSIZE(recorded)) ||
        !IsSameInstallDirectory(recorded, Writer.Places.InstallDir))
        DeleteInstallationRecord();

    HKEY record = HKEY_LOCAL_MACHINE;
    if (RegCreateSubKey(InstallationRecordKeyPath, &record, 0) != ERROR_SUCCESS)
        return FALSE;
    BOOL written = RegSetString(record, DirectoryValue, Writer.Places.InstallDir) == ERROR_SUCCESS;
    // Each kind's key opened once for all its entries.
    HKEY kindKeys[RECORD_KIND_COUNT] = {};
    for (int i = 0; i < Writer.List.Count && written; ++i) {
        const RecordEntry* entry = &Writer.List.Entries[i];
        // kindKeys holds each kind's subkey, created on its first entry. A failed creation leaves
        // it null and ends the loop through written.
        HKEY* key = &kindKeys[entry->Kind];
        if (!*key) {
            *key = record;
            if (RegCreateSubKey(KindKeyNames[entry->Kind], key, 0) != ERROR_SUCCESS)
                *key = nullptr;
        }
        written = *key && RegSetString(*key, entry->Name, entry->Data) == ERROR_SUCCESS;
    }
    for (HKEY key : kindKeys) {
        if (key)
            RegCloseSubKey(key);
    }
    RegCloseSubKey(record);
    // Set even after a partial write, so later entries are written one by one rather than held
    // back.
    Writer.Committed = TRUE;
    return written;
}

void EndInstallationRecord() {
    // Zeroing clears Active, Committed, the list and the places in one step.
    free(Writer.List.Entries);
    ZeroMemory(&Writer, sizeof(Writer));
}

void DeleteRecordEntry(RecordKind kind, const char* name) {
    if (!IsKindValid(kind) || !name)
        return;
    char spelled[PATH_CHARS];
    name = ToRecordSpelling(name, spelled, ARRAYSIZE(spelled));
    int index = FindInList(&Writer.List, kind, name);
    if (index >= 0) {
        // The last entry is moved into the hole, so list order is not kept. The registry value
        // below is deleted whether or not the entry was in the list or a record is being written.
        Writer.List.Entries[index] = Writer.List.Entries[Writer.List.Count - 1];
        --Writer.List.Count;
    }
    char keyPath[RECORD_KEY_CHARS];
    HKEY key = HKEY_LOCAL_MACHINE;
    if (FormatKindKey(kind, keyPath, ARRAYSIZE(keyPath)) &&
        RegOpenSubKey(keyPath, &key, KEY_SET_VALUE) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseSubKey(key);
    }
}

BOOL RecordWrittenFile(const char* path, ULONGLONG bytes, const BYTE* sha256) {
    char data[RECORD_DATA_CHARS];
    char hex[SHA256_HEX_CHARS];
    // The data is the size in decimal, a comma and the hex digest, the form ParseFileRecordData
    // reads back. For example, 1024 bytes gives "1024," followed by the digest text.
    snprintf(data, ARRAYSIZE(data), "%llu,%s", bytes, FormatSha256(sha256, hex, ARRAYSIZE(hex)));
    return AddRecordEntry(RECORD_FILE, path, data);
}

BOOL RecordRegisteredComponent(const char* dir, const char* installedName, DWORD flags) {
    char path[PATH_CHARS];
    char data[RECORD_DATA_CHARS];
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, installedName))
        return FALSE;
    // Flags are written in decimal, so 3 becomes "3". IsDataValid accepts up to ten digits.
    snprintf(data, ARRAYSIZE(data), "%lu", flags);
    return AddRecordEntry(RECORD_COMPONENT, path, data);
}

BOOL CreateRecordedDirectoryTree(const char* path) {
    // The directories not there yet, nearest first; each is recorded once it exists.
    char work[PATH_CHARS];
    if (!path || lstrlenA(path) >= PATH_CHARS)
        return FALSE;
    lstrcpynA(work, path, ARRAYSIZE(work));
    char* text = TrimSpaces(work);
    RemoveTrailingBackslash(text);
    RecordEntryList missing = {};
    if (Writer.Active)
        ForEachParentPath(text, AddMissingParent, &missing);
    BOOL created = CreateDirectoryTree(text);
    for (int i = 0; i < missing.Count; ++i) {
        // Only directories that exist now are recorded, so a partial failure of
        // CreateDirectoryTree still records the part it made. AddRecordEntry respells each name.
        if (IsDirectory(missing.Entries[i].Name))
            AddRecordEntry(RECORD_DIRECTORY, missing.Entries[i].Name, "");
    }
    free(missing.Entries);
    return created;
}

BOOL IsRecordedInThisRun(RecordKind kind, const char* name) {
    if (!Writer.Active || !name)
        return FALSE;
    char spelled[PATH_CHARS];
    // Only the in-memory list is searched; entries from earlier runs in the registry do not count.
    return FindInList(&Writer.List, kind, ToRecordSpelling(name, spelled, ARRAYSIZE(spelled))) >= 0;
}

RecordEntry* ReadInstallationRecord(const char* installDir, int* count, int* refused) {
    *count = 0;
    if (refused)
        *refused = 0;
    char recorded[PATH_CHARS];
    // Nothing is returned unless the record's Directory value names the same installation
    // directory as installDir.
    if (!installDir || !ReadRecordDirectory(recorded, ARRAYSIZE(recorded)) ||
        !IsSameInstallDirectory(recorded, installDir))
        return nullptr;
    HKEY record = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(InstallationRecordKeyPath, &record, 0) != ERROR_SUCCESS)
        return nullptr;
    RecordPlaces* places = static_cast<RecordPlaces*>(malloc(sizeof(RecordPlaces)));
    RecordEntryList list = {};
    int refusedCount = 0;
    if (places) {
        // Below a root or a folder of the system's, "inside the directory" means nothing.
        InitRecordPlaces(places, IsSafeInstallDirectory(recorded) ? recorded : "");
        // Kinds are read in RecordKind order, so the block lists all files first, then
        // directories, and so on. A missing kind subkey adds nothing.
        for (int kind = 0; kind < RECORD_KIND_COUNT; ++kind)
            ReadKindEntries(record, static_cast<RecordKind>(kind), places, &list, &refusedCount);
        free(places);
    }
    RegCloseSubKey(record);
    if (refused)
        *refused = refusedCount;
    // A record that exists gives a block even when it holds nothing.
    if (!list.Entries)
        list.Entries = static_cast<RecordEntry*>(malloc(sizeof(RecordEntry)));
    *count = list.Entries ? list.Count : 0;
    return list.Entries;
}

BOOL HasInstallationRecord(const char* installDir) {
    char recorded[PATH_CHARS];
    return installDir && ReadRecordDirectory(recorded, ARRAYSIZE(recorded)) &&
           IsSameInstallDirectory(recorded, installDir);
}

BOOL IsRecordPathAllowed(RecordKind kind, const char* path, const char* installDir) {
    // An installDir that is not a safe installation directory refuses every path.
    if (!IsKindValid(kind) || !installDir || !IsSafeInstallDirectory(installDir))
        return FALSE;
    RecordPlaces* places = static_cast<RecordPlaces*>(malloc(sizeof(RecordPlaces)));
    if (!places)
        return FALSE;
    InitRecordPlaces(places, installDir);
    BOOL allowed = IsEntryAllowed(places, kind, path);
    free(places);
    return allowed;
}

void DeleteInstallationRecord() {
    // Removes the whole key, with every kind's subkey and the Directory value.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, InstallationRecordKeyPath);
}

BOOL ParseFileRecordData(const char* data, ULONGLONG* bytes, BYTE* sha256) {
    if (!data)
        return FALSE;
    const char* comma = strchr(data, ',');
    int digits = comma ? (int)(comma - data) : 0;
    // Between 1 and SIZE_DIGITS_MAX size digits must come before the comma. Data without a comma
    // fails here too.
    if (digits == 0 || digits > SIZE_DIGITS_MAX)
        return FALSE;
    ULONGLONG value = 0;
    for (const char* p = data; p < comma; ++p) {
        if (*p < '0' || *p > '9')
            return FALSE;
        ULONGLONG next = value * 10 + (ULONGLONG)(*p - '0');
        // Wrap-around shows as a quotient that differs from the old value. For example,
        // "18446744073709551616" reaches value 1844674407370955161, then next wraps to 0 and 0/10
        // differs, so the data is refused.
        if (next / 10 != value)
            return FALSE;
        value = next;
    }
    BYTE digest[SHA256_DIGEST_BYTES];
    // The digest text is parsed before any output is written, so the outputs are untouched on
    // failure. Null outputs only validate, as IsDataValid uses it.
    if (!ParseSha256(comma + 1, digest))
        return FALSE;
    if (bytes)
        *bytes = value;
    if (sha256)
        memcpy(sha256, digest, sizeof(digest));
    return TRUE;
}

BOOL IsRecordedFileUnchanged(const RecordEntry* entry) {
    ULONGLONG recordedBytes = 0;
    BYTE recordedHash[SHA256_DIGEST_BYTES];
    if (!entry || entry->Kind != RECORD_FILE ||
        !ParseFileRecordData(entry->Data, &recordedBytes, recordedHash))
        return FALSE;
    // The size first: a changed length needs no hash.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    // A directory in the file's place, or a different size, is refused without reading the file.
    if (!GetFileAttributesExA(entry->Name, GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        ((ULONGLONG)attributes.nFileSizeHigh << 32 | attributes.nFileSizeLow) != recordedBytes)
        return FALSE;
    BYTE hash[SHA256_DIGEST_BYTES];
    ULONGLONG bytes = 0;
    // The hash is taken by path, and the number of bytes hashed must also equal the recorded size.
    return HashFileSha256(entry->Name, hash, &bytes) && bytes == recordedBytes &&
           memcmp(hash, recordedHash, sizeof(hash)) == 0;
}

static BOOL IsKindValid(RecordKind kind) {
    // KindKeyNames is indexed by these values, so they must run from RECORD_FILE up to
    // RECORD_KIND_COUNT without gaps.
    return kind >= RECORD_FILE && kind < RECORD_KIND_COUNT;
}

static BOOL FormatKindKey(RecordKind kind, char* buffer, int size) {
    int length = snprintf(buffer, size, "%s\\%s", InstallationRecordKeyPath, KindKeyNames[kind]);
    // snprintf returns the length it needed, so a result at or above size means the key path was
    // cut short, and it is refused.
    return length > 0 && length < size;
}

// By the text of name, then by the same in the places' spelling (short names, another case).
static BOOL IsEntryAllowed(RecordPlaces* places, RecordKind kind, const char* name) {
    if (kind == RECORD_ASSOCIATION)
        return IsExtensionName(name);
    if (!IsCleanRecordPath(name))
        return FALSE;
    if (IsPlaceAllowed(places, kind, name))
        return TRUE;
    char canonical[PATH_CHARS];
    // The canonical full long path is tried only when it differs from the text other than in case,
    // for example a short-name spelling of a folder.
    return GetFullLongPath(name, canonical, ARRAYSIZE(canonical)) &&
           lstrcmpiA(canonical, name) != 0 && IsPlaceAllowed(places, kind, canonical);
}

static BOOL IsPlaceAllowed(RecordPlaces* places, RecordKind kind, const char* name) {
    switch (kind) {
    case RECORD_FILE:
    case RECORD_COMPONENT:
        return IsInInstallDirectory(places, name, FALSE);
    case RECORD_USER_COPY:
        return IsInUserFolder(places, name, FALSE);
    case RECORD_SHORTCUT: {
        const char* extension = FindExtension(name);
        // A shortcut must be a .lnk file in one of the link folders; the extension compare ignores
        // case.
        return extension && lstrcmpiA(extension, "lnk") == 0 && IsInLinkFolder(places, name, FALSE);
    }
    case RECORD_DIRECTORY:
        // The target and what is in it, the folders made above it (never one that holds the
        // system's or the user's own folders), the per-user folder, and program groups.
        if (IsInInstallDirectory(places, name, TRUE) || IsInUserFolder(places, name, TRUE) ||
            IsInLinkFolder(places, name, TRUE))
            return TRUE;
        // Above the target, a directory is allowed only when the places have a target,
        // IsBelowRecordFolder relates it to that target, and it is itself a safe installation
        // directory.
        return places->InstallDir[0] && IsBelowRecordFolder(places->InstallDir, name) &&
               IsSafeInstallDirectory(name);
    default:
        return FALSE;
    }
}

static BOOL IsDataValid(RecordKind kind, const char* data) {
    switch (kind) {
    case RECORD_FILE:
        return ParseFileRecordData(data, nullptr, nullptr);
    case RECORD_ASSOCIATION:
        // Exact case only, so "yes" is refused.
        return lstrcmpA(data, YesText) == 0 || lstrcmpA(data, NoText) == 0;
    case RECORD_COMPONENT:
        if (!data[0])
            return FALSE;
        for (const char* p = data; *p; ++p) {
            if (*p < '0' || *p > '9')
                return FALSE;
        }
        // Ten digits hold any DWORD of flags, up to 4294967295.
        return lstrlenA(data) <= SIZE_DIGITS_MAX / 2;
    default:
        // Directories, shortcuts and user copies take any data; directories are written with an
        // empty string.
        return TRUE;
    }
}

// Adds kind/name with data, or gives an entry already there the new data.
static BOOL AddToList(RecordEntryList* list, RecordKind kind, const char* name, const char* data) {
    int index = FindInList(list, kind, name);
    if (index < 0) {
        if (list->Count == list->Capacity) {
            // Capacity goes 0, 64, 128, 256 and so on. A failed realloc keeps the old block and
            // count.
            int capacity = list->Capacity ? list->Capacity * 2 : FIRST_ENTRY_CAPACITY;
            void* grown = realloc(list->Entries, (size_t)capacity * sizeof(RecordEntry));
            if (!grown)
                return FALSE;
            list->Entries = static_cast<RecordEntry*>(grown);
            list->Capacity = capacity;
        }
        index = list->Count++;
        list->Entries[index].Kind = kind;
        // A new entry takes the name. An existing one keeps its name and only gets the new data.
        lstrcpynA(list->Entries[index].Name, name, ARRAYSIZE(list->Entries[index].Name));
    }
    lstrcpynA(list->Entries[index].Data, data, ARRAYSIZE(list->Entries[index].Data));
    return TRUE;
}

static int FindInList(const RecordEntryList* list, RecordKind kind, const char* name) {
    for (int i = 0; i < list->Count; ++i) {
        // Names compare case-insensitively, so the same path in another case finds the existing
        // entry.
        if (list->Entries[i].Kind == kind && lstrcmpiA(list->Entries[i].Name, name) == 0)
            return i;
    }
    return -1;
}

static LONG WriteEntry(HKEY record, const RecordEntry* entry) {
    HKEY key = record;
    // Opens the kind's subkey for each entry; this is used only for writes after the commit.
    LONG status = RegCreateSubKey(KindKeyNames[entry->Kind], &key, 0);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetString(key, entry->Name, entry->Data);
    RegCloseSubKey(key);
    return status;
}

// The record's directory (size in characters); FALSE when there is no record.
static BOOL ReadRecordDirectory(char* buffer, int size) {
    HKEY record = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(InstallationRecordKeyPath, &record, 0) != ERROR_SUCCESS)
        return FALSE;
    BOOL found =
        RegQueryString(record, DirectoryValue, buffer, size) == ERROR_SUCCESS && buffer[0] != '\0';
    RegCloseSubKey(record);
    return found;
}

// Appends the entries of kind that may be acted on; counts the others in *refused.
static void ReadKindEntries(HKEY record, RecordKind kind, RecordPlaces* places,
                            RecordEntryList* list, int* refused) {
    HKEY key = record;
    if (RegOpenSubKey(KindKeyNames[kind], &key, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        char name[PATH_CHARS];
        char data[RECORD_DATA_CHARS + 1];
        DWORD nameChars = ARRAYSIZE(name);
        // One byte less than the buffer is offered, so a value that fills it still leaves room for
        // the terminator added below.
        DWORD dataBytes = RECORD_DATA_CHARS;
        DWORD type = REG_NONE;
        LONG status = RegEnumValueA(key, index, name, &nameChars, nullptr, &type,
                                    reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Moving on to the next index means one oversized value does not end the enumeration.
        if (status == ERROR_MORE_DATA) {
            ++*refused; // a name or a text longer than the setup ever writes
            continue;
        }
        // Any other error stops reading this kind.
        if (status != ERROR_SUCCESS)
            break;
        // Registry text may lack its terminator, so the string is cut where the returned size
        // ends. For example, "Yes" with its terminator gives 4 bytes, and data[4] is zeroed.
        data[dataBytes < RECORD_DATA_CHARS ? dataBytes : RECORD_DATA_CHARS] = '\0';
        // Values of another type, names outside the allowed places, malformed data and entries
        // that do not fit in memory all count as refused.
        if (type != REG_SZ || !IsEntryAllowed(places, kind, name) || !IsDataValid(kind, data) ||
            !AddToList(list, kind, name, data))
            ++*refused;
    }
    RegCloseSubKey(key);
}

// ForEachParentPath step: notes path while it does not exist and goes on to its parent.
static BOOL AddMissingParent(char* path, void* argument) {
    // Returning FALSE stops the walk at the first parent that exists; a failed AddToList stops it
    // too.
    if (DirectoryExists(path))
        return FALSE;
    return AddToList(static_cast<RecordEntryList*>(argument), RECORD_DIRECTORY, path, "");
}

// path with the run's spelling of the target directory replaced by the record's; path itself
// when it does not start with it or the result would not fit size (characters).
static const char* ToRecordSpelling(const char* path, char* buffer, int size) {
    int length = lstrlenA(Writer.TargetDir);
    // The prefix must end at a backslash or at the end of path. With target D:\Apps\Tool,
    // D:\Apps\Tool\a.dll matches but D:\Apps\Toolbox\a.dll does not.
    if (length == 0 || lstrlenA(path) < length || (path[length] != '\\' && path[length]) ||
        CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, length, Writer.TargetDir,
                       length) != CSTR_EQUAL)
        return path;
    // The rest of path is kept as written, so only the target part changes. For example,
    // d:\apps\tool\a.dll becomes the record's spelling of the target followed by \a.dll.
    int written = snprintf(buffer, size, "%s%s", Writer.Places.InstallDir, path + length);
    return written > 0 && written < size ? buffer : path;
}
