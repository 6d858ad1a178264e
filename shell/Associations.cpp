/*
 * Makes the product's own file associations and saves the foreign ones they replace. For each
 * extension of a list, BackupAssociation saves the ProgID of HKEY_CLASSES_ROOT\.E under
 * productKey\OldExts\E and the user's Explorer choice under HKEY_CURRENT_USER
 * productKeyPath\OldExts\E, copying values byte for byte as StoredValue and skipping any that are
 * already the product's own. RegisterAssociation then points .E at the own ProgID KLOVA_E, fills
 * in its description, icon and open command, and makes it the user's choice. WalkExtensionList
 * drives both through a callback and a context struct. Backup must run first, since registration
 * overwrites the values it reads.
 */
#include "shell/Associations.h"

#include "install/InstallFile.h"
#include "shell/ExtensionList.h"
#include "support/FilePath.h"
#include "support/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr int ASSOC_KEY_CHARS = 400;           // key paths built from an extension or a ProgID
constexpr int COMMAND_CHARS = PATH_CHARS + 16; // the quoted program path and its argument
constexpr DWORD STORED_VALUE_PADDING = 2;      // zero bytes behind a copied value's data
constexpr int STORED_VALUE_READS = 3;          // tries when a value grows while it is read

static const char OwnProgIdPrefix[] = "KLOVA_";
static const char ExplorerKeyBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char OpenVerb[] = "Open";
static const char DdeOpenCommand[] = "[open(\"%1\")]";

static_assert(sizeof(OwnProgIdPrefix) - 1 + EXTENSION_MAX_CHARS < PROGID_CHARS,
              "the own ProgID of the longest extension fits its buffer");
static_assert(ASSOC_KEY_CHARS > sizeof(ExplorerKeyBase) + 32 + EXTENSION_MAX_CHARS,
              "the user choice key of the longest extension fits its buffer");

// Carries RegisterAssociations' arguments through WalkExtensionList's void* context to
// RegisterOne.
struct RegisterContext {
    const char* mainProgram;
    const char* targetDir;
    BOOL useDde;
};

// Carries BackupAssociations' arguments through the void* context to BackupOne.
struct BackupContext {
    HKEY productKey;
    const char* productKeyPath;
};

// A registry value as it is stored, to be saved without being understood.
struct StoredValue {
    DWORD type;
    DWORD size; // bytes of data
    BYTE* data; // heap block, followed by STORED_VALUE_PADDING zero bytes; null when missing
};

struct FileKind {
    const char* extension; // null: every other extension
    const char* description;
    int iconIndex;
};

// FindFileKind stops at the first match or at the null entry, so that entry must stay last: "pdf"
// matches PDF case-insensitively and gets icon 2, any unlisted extension gets "Plotter File" and
// icon 0.
static const FileKind FileKinds[] = {
    {"PDF", "PDF File", 2},
    {"KLOVA", "KLOVA Archive", 1},
    {nullptr, "Plotter File", 0},
};

static void BackupOne(const char* extension, void* context);
static void RegisterOne(const char* extension, void* context);
static const FileKind* FindFileKind(const char* extension);
static void FormatUserChoiceKey(char* buffer, int size, const char* extension);
static void BackupUserChoice(const char* productKeyPath, const char* backupKey,
                             const char* extension);
static void ReadStoredValue(HKEY root, const char* keyPath, const char* valueName,
                            StoredValue* value);
static void FreeStoredValue(StoredValue* value);
static const char* GetStoredText(const StoredValue* value);
static BOOL IsStoredValueEmpty(const StoredValue* value);
static BOOL IsOwnApplication(const char* application);
static LONG WriteStoredValue(HKEY key, const char* valueName, const StoredValue* value);

// The prefix is compared case-insensitively over its length, then the rest must equal the
// extension: "klova_pdf" with "PDF" is TRUE, "KLOVA_PDFX" is FALSE. progId must not be null.
BOOL IsOwnProgId(const char* extension, const char* progId) {
    int prefixLength = ARRAYSIZE(OwnProgIdPrefix) - 1;
    return _strnicmp(progId, OwnProgIdPrefix, prefixLength) == 0 &&
           lstrcmpiA(progId + prefixLength, extension) == 0;
}

void BackupAssociations(HKEY productKey, const char* productKeyPath, const char* list) {
    BackupContext context = {productKey, productKeyPath};
    WalkExtensionList(list, BackupOne, &context);
}

void BackupAssociation(HKEY productKey, const char* productKeyPath, const char* extension) {
    // Overlong extensions are ignored. backupKey is relative (OldExts\E), so it serves under
    // productKey and, appended, under productKeyPath.
    if (lstrlenA(extension) > EXTENSION_MAX_CHARS)
        return;
    char backupKey[ASSOC_KEY_CHARS];
    snprintf(backupKey, ARRAYSIZE(backupKey), "OldExts\\%s", extension);

    char keyPath[ASSOC_KEY_CHARS];
    snprintf(keyPath, ARRAYSIZE(keyPath), ".%s", extension);
    StoredValue progId;
    // A null name reads the default value, where HKEY_CLASSES_ROOT\.E keeps its ProgID.
    ReadStoredValue(HKEY_CLASSES_ROOT, keyPath, nullptr, &progId);
    const char* progIdText = GetStoredText(&progId);
    // Only a nonempty value that is not the own ProgID is saved, so a reinstall never overwrites
    // the foreign backup with KLOVA_E; a nonempty value of a non-string type counts as foreign.
    if (productKey && !IsStoredValueEmpty(&progId) &&
        !(progIdText && IsOwnProgId(extension, progIdText))) {
        HKEY key = productKey;
        if (RegCreateSubKey(backupKey, &key, 0) == ERROR_SUCCESS) {
            WriteStoredValue(key, "Progid", &progId);
            RegCloseSubKey(key);
        }
    }
    FreeStoredValue(&progId);

    // The user part is written under HKEY_CURRENT_USER, so it needs the path rather than the open
    // key.
    if (productKeyPath)
        BackupUserChoice(productKeyPath, backupKey, extension);
}

void ReadAssociation(HKEY root, const char* keyPath, char* progId, int progIdSize,
                     char* application, int applicationSize) {
    if (progId && progIdSize > 0)
        progId[0] = '\0';
    if (application && applicationSize > 0)
        application[0] = '\0';
    HKEY key = root;
    if (RegOpenSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return;
    // HKEY_CLASSES_ROOT holds the ProgID as the default value; a user choice key holds it in
    // "Progid" and alone has "Application".
    const char* progIdValue = root == HKEY_CLASSES_ROOT ? nullptr : "Progid";
    // On any failure the buffers stay empty, so callers compare them without checking a status.
    if (progId && progIdSize > 0 &&
        RegQueryString(key, progIdValue, progId, progIdSize) != ERROR_SUCCESS)
        progId[0] = '\0';
    if (root != HKEY_CLASSES_ROOT && application && applicationSize > 0 &&
        RegQueryString(key, "Application", application, applicationSize) != ERROR_SUCCESS)
        application[0] = '\0';
    RegCloseSubKey(key);
}

void RegisterAssociations(const char* list, const char* mainProgram, const char* targetDir,
                          BOOL useDde) {
    RegisterContext context = {mainProgram, targetDir, useDde};
    WalkExtensionList(list, RegisterOne, &context);
}

LONG RegisterAssociation(const char* extension, const char* mainProgram, const char* targetDir,
                         BOOL useDde) {
    if (lstrlenA(extension) > EXTENSION_MAX_CHARS)
        return ERROR_INVALID_PARAMETER;
    // A cut program path would associate the files with a program that does not exist.
    char programPath[PATH_CHARS];
    int dirLength = lstrlenA(targetDir);
    BOOL needSlash = dirLength > 0 && targetDir[dirLength - 1] != '\\';
    // Counts the backslash added when targetDir lacks one: "C:\App" (6) plus 1 plus "main.exe" (8)
    // needs 15 characters and the terminator.
    if (dirLength + (needSlash ? 1 : 0) + lstrlenA(mainProgram) >= (int)ARRAYSIZE(programPath))
        return ERROR_FILENAME_EXCED_RANGE;
    JoinPath(programPath, ARRAYSIZE(programPath), targetDir, mainProgram);
    char progId[PROGID_CHARS];
    snprintf(progId, ARRAYSIZE(progId), "%s%s", OwnProgIdPrefix, extension);
    char keyPath[ASSOC_KEY_CHARS];
    snprintf(keyPath, ARRAYSIZE(keyPath), ".%s", extension);

    HKEY extensionKey = HKEY_CLASSES_ROOT;
    // When .E or the ProgID key cannot be created, the machine-wide part is skipped silently and
    // the user choice is still written.
    if (RegCreateSubKey(keyPath, &extensionKey, 0) == ERROR_SUCCESS) {
        HKEY progIdKey = HKEY_CLASSES_ROOT;
        if (RegCreateSubKey(progId, &progIdKey, 0) == ERROR_SUCCESS) {
            const FileKind* kind = FindFileKind(extension);
            char text[COMMAND_CHARS];
            RegSetDefaultValue(extensionKey, nullptr, progId);
            RegSetDefaultValue(progIdKey, nullptr, kind->description);

            // An icon location is "program,index", such as the program path followed by ",2" for
            // PDF.
            snprintf(text, ARRAYSIZE(text), "%s,%d", programPath, kind->iconIndex);
            RegSetDefaultValue(progIdKey, "DefaultIcon", text);
            RegSetDefaultValue(progIdKey, "Shell", OpenVerb);

            char verbKey[ASSOC_KEY_CHARS];
            snprintf(verbKey, ARRAYSIZE(verbKey), "Shell\\%s\\Command", OpenVerb);
            // With DDE the program gets "/dde" and the document name comes through DDEExec;
            // without it the quoted "%1" passes the file directly.
            snprintf(text, ARRAYSIZE(text), "\"%s\" %s", programPath, useDde ? "/dde" : "\"%1\"");
            RegSetDefaultValue(progIdKey, verbKey, text);

            snprintf(verbKey, ARRAYSIZE(verbKey), "Shell\\%s\\DDEExec", OpenVerb);
            if (useDde)
                RegSetDefaultValue(progIdKey, verbKey, DdeOpenCommand);
            else
                RegDeleteKeyTree(progIdKey, verbKey);
            RegCloseSubKey(progIdKey);
        }
        RegCloseSubKey(extensionKey);
    }

    FormatUserChoiceKey(keyPath, ARRAYSIZE(keyPath), extension);
    HKEY choiceKey = HKEY_CURRENT_USER;
    LONG status = RegCreateSubKey(keyPath, &choiceKey, 0);
    if (status != ERROR_SUCCESS)
        return status;
    // "Application" goes so the choice rests on the ProgID alone; the restore code treats an
    // "Application" found later as the user's.
    RegDeleteValueA(choiceKey, "Application");
    RegSetString(choiceKey, "Progid", progId);
    HKEY openWithKey = choiceKey;
    if (RegCreateSubKey("OpenWithProgids", &openWithKey, 0) == ERROR_SUCCESS) {
        // An empty REG_NONE value named after the ProgID lists it under "Open with".
        RegSetValueExA(openWithKey, progId, 0, REG_NONE, nullptr, 0);
        RegCloseSubKey(openWithKey);
    }
    // The result of closing the choice key is the status returned to the caller.
    return RegCloseSubKey(choiceKey);
}

void WalkExtensionList(const char* list, ExtensionCall call, void* context) {
    if (!list)
        return;
    const char* end = nullptr;
    // NextExtension returns each start and sets end, and the next search continues from that end;
    // a null start ends the walk.
    for (const char* start = NextExtension(list, &end); start; start = NextExtension(end, &end)) {
        int length = (int)(end - start);
        // A too-long extension is skipped whole rather than cut, so no truncated name reaches the
        // callback.
        if (length > EXTENSION_MAX_CHARS)
            continue;
        char extension[EXTENSION_MAX_CHARS + 1];
        // lstrcpynA counts the terminator, so length + 1 copies exactly length characters.
        lstrcpynA(extension, start, length + 1);
        call(extension, context);
    }
}

static void BackupOne(const char* extension, void* context) {
    BackupContext* backup = static_cast<BackupContext*>(context);
    BackupAssociation(backup->productKey, backup->productKeyPath, extension);
}

static void RegisterOne(const char* extension, void* context) {
    RegisterContext* target = static_cast<RegisterContext*>(context);
    RegisterAssociation(extension, target->mainProgram, target->targetDir, target->useDde);
}

static const FileKind* FindFileKind(const char* extension) {
    const FileKind* kind = FileKinds;
    while (kind->extension && lstrcmpiA(kind->extension, extension) != 0)
        ++kind;
    return kind;
}

static void FormatUserChoiceKey(char* buffer, int size, const char* extension) {
    snprintf(buffer, size, "%s\\Explorer\\FileExts\\.%s", ExplorerKeyBase, extension);
}

// Saves the foreign parts of the user's choice as one state, replacing an older one.
static void BackupUserChoice(const char* productKeyPath, const char* backupKey,
                             const char* extension) {
    char userBackupKey[ASSOC_KEY_CHARS];
    int length =
        snprintf(userBackupKey, ARRAYSIZE(userBackupKey), "%s\\%s", productKeyPath, backupKey);
    // productKeyPath\OldExts\E must fit whole; otherwise nothing of the user's choice is saved.
    if (length < 0 || length >= (int)ARRAYSIZE(userBackupKey))
        return;
    char choiceKey[ASSOC_KEY_CHARS];
    FormatUserChoiceKey(choiceKey, ARRAYSIZE(choiceKey), extension);
    StoredValue progId;
    StoredValue application;
    ReadStoredValue(HKEY_CURRENT_USER, choiceKey, "Progid", &progId);
    ReadStoredValue(HKEY_CURRENT_USER, choiceKey, "Application", &application);

    const char* text = GetStoredText(&progId);
    // Each part is saved only when it is nonempty and not the product's own.
    BOOL saveProgId = !IsStoredValueEmpty(&progId) && !(text && IsOwnProgId(extension, text));
    text = GetStoredText(&application);
    BOOL saveApplication = !IsStoredValueEmpty(&application) && !(text && IsOwnApplication(text));

    HKEY key = HKEY_CURRENT_USER;
    // When neither part is foreign, nothing is written and an older backup stays as it was.
    if ((saveProgId || saveApplication) &&
        RegCreateSubKey(userBackupKey, &key, 0) == ERROR_SUCCESS) {
        LONG status = ERROR_SUCCESS;
        if (saveProgId)
            status = WriteStoredValue(key, "Progid", &progId);
        if (saveApplication && status == ERROR_SUCCESS)
            status = WriteStoredValue(key, "Application", &application);
        // What is left of the older state goes only once the new one is stored.
        if (status == ERROR_SUCCESS && !saveProgId)
            RegDeleteValueA(key, "Progid");
        if (status == ERROR_SUCCESS && !saveApplication)
            RegDeleteValueA(key, "Application");
        RegCloseSubKey(key);
    }
    FreeStoredValue(&progId);
    FreeStoredValue(&application);
}

// Reads a value of any type and length; value->data stays null when the key or the value is
// missing or cannot be read.
static void ReadStoredValue(HKEY root, const char* keyPath, const char* valueName,
                            StoredValue* value) {
    // The fields are reset first, so callers may test and free the value whatever happened.
    value->type = REG_NONE;
    value->size = 0;
    value->data = nullptr;
    HKEY key = root;
    if (RegOpenSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size);
    // Up to STORED_VALUE_READS tries, while the size query or the previous read asks for a retry.
    for (int attempt = 0; attempt < STORED_VALUE_READS && status == ERROR_SUCCESS; ++attempt) {
        // The padding makes string data that lacks a terminator end in zeros: a 4-byte value takes
        // 6 bytes.
        BYTE* data = static_cast<BYTE*>(malloc(size + STORED_VALUE_PADDING));
        if (!data)
            break;
        DWORD read = size;
        status = RegQueryValueExA(key, valueName, nullptr, &value->type, data, &read);
        if (status == ERROR_SUCCESS) {
            // The zeros go after the bytes actually read, which may be fewer than the asked size.
            memset(data + read, 0, STORED_VALUE_PADDING);
            value->size = read;
            value->data = data;
            break;
        }
        free(data);
        // The value grew since its size was asked: read holds the new size.
        if (status == ERROR_MORE_DATA) {
            // The retry allocates the new size plus padding.
            size = read;
            status = ERROR_SUCCESS;
        }
    }
    RegCloseSubKey(key);
}

static void FreeStoredValue(StoredValue* value) {
    free(value->data);
    value->data = nullptr;
}

// The text of a string value (terminated by the padding), or null for another type.
static const char* GetStoredText(const StoredValue* value) {
    // A non-string value gives null, so the own-ProgID and own-program checks are skipped and the
    // value counts as foreign.
    if (!value->data || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return nullptr;
    return reinterpret_cast<const char*>(value->data);
}

static BOOL IsStoredValueEmpty(const StoredValue* value) {
    // Empty means missing, zero bytes, or a string whose first character is zero; a 4-byte DWORD
    // of 0 is not empty.
    if (!value->data || value->size == 0)
        return TRUE;
    const char* text = GetStoredText(value);
    return text && !text[0];
}

// Explorer records the program of "Open with" by its file name.
static BOOL IsOwnApplication(const char* application) {
    // Only the file name part is compared, case-insensitively, so a different folder still
    // matches.
    return lstrcmpiA(FindFileName(application), MAIN_PROGRAM_NAME) == 0;
}

static LONG WriteStoredValue(HKEY key, const char* valueName, const StoredValue* value) {
    // The type and bytes go back as they were read; size excludes the padding.
    return RegSetValueExA(key, valueName, 0, value->type, value->data, value->size);
}
