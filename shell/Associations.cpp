#include "shell/Associations.h"

#include "shell/ExtensionList.h"
#include "support/FilePath.h"
#include "support/Registry.h"

#include <cstdio>
#include <cstring>

constexpr int ASSOC_KEY_CHARS = 400;           // key paths built from an extension or a ProgID
constexpr int COMMAND_CHARS = PATH_CHARS + 16; // the quoted program path and its argument

static const char OwnProgIdPrefix[] = "KLOVA_";
static const char ExplorerKeyBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char OpenVerb[] = "Open";
static const char DdeOpenCommand[] = "[open(\"%1\")]";

static_assert(sizeof(OwnProgIdPrefix) - 1 + EXTENSION_MAX_CHARS < PROGID_CHARS,
              "the own ProgID of the longest extension fits its buffer");
static_assert(ASSOC_KEY_CHARS > sizeof(ExplorerKeyBase) + 32 + EXTENSION_MAX_CHARS,
              "the user choice key of the longest extension fits its buffer");

typedef void (*ExtensionCall)(const char* extension, void* context);

struct RegisterContext {
    const char* mainProgram;
    const char* targetDir;
    BOOL useDde;
};

struct BackupContext {
    HKEY productKey;
    const char* productKeyPath;
};

struct FileKind {
    const char* extension; // null: every other extension
    const char* description;
    int iconIndex;
};

static const FileKind FileKinds[] = {
    {"PDF", "PDF File", 2},
    {"KLOVA", "KLOVA Archive", 1},
    {nullptr, "Plotter File", 0},
};

static void WalkExtensionList(const char* list, ExtensionCall call, void* context);
static void BackupOne(const char* extension, void* context);
static void RegisterOne(const char* extension, void* context);
static const FileKind* FindFileKind(const char* extension);
static void FormatUserChoiceKey(char* buffer, int size, const char* extension);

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
    if (lstrlenA(extension) > EXTENSION_MAX_CHARS)
        return;
    char keyPath[ASSOC_KEY_CHARS];
    char progId[PROGID_CHARS];
    char application[PROGID_CHARS];

    snprintf(keyPath, ARRAYSIZE(keyPath), ".%s", extension);
    ReadAssociation(HKEY_CLASSES_ROOT, keyPath, progId, ARRAYSIZE(progId), nullptr, 0);
    char backupKey[ASSOC_KEY_CHARS];
    snprintf(backupKey, ARRAYSIZE(backupKey), "OldExts\\%s", extension);
    if (progId[0] && !IsOwnProgId(extension, progId) && productKey) {
        HKEY key = productKey;
        if (RegCreateSubKey(backupKey, &key, 0) == ERROR_SUCCESS) {
            RegSetString(key, "Progid", progId);
            RegCloseSubKey(key);
        }
    }

    if (!productKeyPath)
        return;
    FormatUserChoiceKey(keyPath, ARRAYSIZE(keyPath), extension);
    ReadAssociation(HKEY_CURRENT_USER, keyPath, progId, ARRAYSIZE(progId), application,
                    ARRAYSIZE(application));
    if (!progId[0] && !application[0])
        return;
    if (progId[0] && IsOwnProgId(extension, progId))
        return;
    char userBackupKey[ASSOC_KEY_CHARS];
    int length =
        snprintf(userBackupKey, ARRAYSIZE(userBackupKey), "%s\\%s", productKeyPath, backupKey);
    if (length < 0 || length >= (int)ARRAYSIZE(userBackupKey))
        return;
    HKEY key = HKEY_CURRENT_USER;
    if (RegCreateSubKey(userBackupKey, &key, 0) != ERROR_SUCCESS)
        return;
    if (progId[0])
        RegSetString(key, "Progid", progId);
    if (application[0])
        RegSetString(key, "Application", application);
    RegCloseSubKey(key);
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
    const char* progIdValue = root == HKEY_CLASSES_ROOT ? nullptr : "Progid";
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
    if (dirLength + (needSlash ? 1 : 0) + lstrlenA(mainProgram) >= (int)ARRAYSIZE(programPath))
        return ERROR_FILENAME_EXCED_RANGE;
    JoinPath(programPath, ARRAYSIZE(programPath), targetDir, mainProgram);
    char progId[PROGID_CHARS];
    snprintf(progId, ARRAYSIZE(progId), "%s%s", OwnProgIdPrefix, extension);
    char keyPath[ASSOC_KEY_CHARS];
    snprintf(keyPath, ARRAYSIZE(keyPath), ".%s", extension);

    HKEY extensionKey = HKEY_CLASSES_ROOT;
    if (RegCreateSubKey(keyPath, &extensionKey, 0) == ERROR_SUCCESS) {
        HKEY progIdKey = HKEY_CLASSES_ROOT;
        if (RegCreateSubKey(progId, &progIdKey, 0) == ERROR_SUCCESS) {
            const FileKind* kind = FindFileKind(extension);
            char text[COMMAND_CHARS];
            RegSetDefaultValue(extensionKey, nullptr, progId);
            RegSetDefaultValue(progIdKey, nullptr, kind->description);

            snprintf(text, ARRAYSIZE(text), "%s,%d", programPath, kind->iconIndex);
            RegSetDefaultValue(progIdKey, "DefaultIcon", text);
            RegSetDefaultValue(progIdKey, "Shell", OpenVerb);

            char verbKey[ASSOC_KEY_CHARS];
            snprintf(verbKey, ARRAYSIZE(verbKey), "Shell\\%s\\Command", OpenVerb);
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
    RegDeleteValueA(choiceKey, "Application");
    RegSetString(choiceKey, "Progid", progId);
    HKEY openWithKey = choiceKey;
    if (RegCreateSubKey("OpenWithProgids", &openWithKey, 0) == ERROR_SUCCESS) {
        RegSetValueExA(openWithKey, progId, 0, REG_NONE, nullptr, 0);
        RegCloseSubKey(openWithKey);
    }
    return RegCloseSubKey(choiceKey);
}

// Calls call for each extension of list, copied out so that a constant list can be walked.
// An extension too long for its ProgID is skipped rather than cut into another extension.
static void WalkExtensionList(const char* list, ExtensionCall call, void* context) {
    if (!list)
        return;
    const char* end = nullptr;
    for (const char* start = NextExtension(list, &end); start; start = NextExtension(end, &end)) {
        int length = (int)(end - start);
        if (length > EXTENSION_MAX_CHARS)
            continue;
        char extension[EXTENSION_MAX_CHARS + 1];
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
