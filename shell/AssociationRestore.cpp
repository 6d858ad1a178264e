#include "shell/AssociationRestore.h"

#include "shell/Associations.h"
#include "support/FilePath.h"
#include "support/Registry.h"
#include "support/SystemLibrary.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>

constexpr int RESTORE_KEY_CHARS = 400; // key paths built from the product key and an extension

static const char OwnProgIdFormat[] = "KLOVA_%s";
static const char ExplorerKeyBase[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
static const char OpenWithProgIds[] = "OpenWithProgids";
static const char ProgIdValue[] = "Progid";
static const char ApplicationValue[] = "Application";

static BOOL RestoreMachineAssociation(const char* productKeyPath, const char* extension);
static BOOL RestoreUserAssociation(const char* productKeyPath, const char* extension,
                                   const char* mainProgram);
static BOOL IsOwnApplication(const char* application, const char* mainProgram);
static void RestoreOrDeleteValue(HKEY backup, HKEY target, const char* backupName,
                                 const char* targetName);
static BOOL CopyRegValue(HKEY source, const char* sourceName, HKEY target, const char* targetName);
static void DeleteKeyIfEmpty(HKEY root, const char* keyPath);
static BOOL OpenBackupKey(HKEY root, const char* productKeyPath, const char* extension, HKEY* key);

void RestoreAssociations(const char* productKeyPath, const char* list, const char* mainProgram) {
    struct RestoreContext {
        const char* productKeyPath;
        const char* mainProgram;
    } context = {productKeyPath, mainProgram};
    WalkExtensionList(
        list,
        [](const char* extension, void* argument) {
            const RestoreContext* restore = static_cast<const RestoreContext*>(argument);
            RestoreAssociation(restore->productKeyPath, extension, restore->mainProgram);
        },
        &context);
}

DWORD RestoreAssociation(const char* productKeyPath, const char* extension,
                         const char* mainProgram) {
    if (!extension || !extension[0] || lstrlenA(extension) > EXTENSION_MAX_CHARS)
        return 0;
    DWORD restored = 0;
    if (RestoreMachineAssociation(productKeyPath, extension))
        restored |= RESTORED_MACHINE;
    if (RestoreUserAssociation(productKeyPath, extension, mainProgram))
        restored |= RESTORED_USER;

    char progId[PROGID_CHARS];
    snprintf(progId, ARRAYSIZE(progId), OwnProgIdFormat, extension);
    RegDeleteKeyTree(HKEY_CLASSES_ROOT, progId);
    return restored;
}

void NotifyAssociationsChanged() {
    // Looked up, not imported: the setup links this file and loads shell32 only when needed.
    static SystemProc<decltype(&SHChangeNotify)> changeNotify("shell32.dll", "SHChangeNotify");
    if (changeNotify.Get())
        changeNotify.Get()(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// TRUE when .E was still the product's and has been given back.
static BOOL RestoreMachineAssociation(const char* productKeyPath, const char* extension) {
    char extensionKey[RESTORE_KEY_CHARS];
    char current[PROGID_CHARS];
    snprintf(extensionKey, ARRAYSIZE(extensionKey), ".%s", extension);
    ReadAssociation(HKEY_CLASSES_ROOT, extensionKey, current, ARRAYSIZE(current), nullptr, 0);
    if (!IsOwnProgId(extension, current))
        return FALSE;

    HKEY target = HKEY_CLASSES_ROOT;
    if (RegOpenSubKey(extensionKey, &target, KEY_SET_VALUE) != ERROR_SUCCESS)
        return FALSE;
    HKEY backup = nullptr;
    BOOL haveBackup = OpenBackupKey(HKEY_LOCAL_MACHINE, productKeyPath, extension, &backup);
    RestoreOrDeleteValue(haveBackup ? backup : nullptr, target, ProgIdValue, nullptr);
    if (haveBackup)
        RegCloseSubKey(backup);
    RegCloseSubKey(target);
    DeleteKeyIfEmpty(HKEY_CLASSES_ROOT, extensionKey);
    return TRUE;
}

// TRUE when the user's choice was still the product's and has been given back.
static BOOL RestoreUserAssociation(const char* productKeyPath, const char* extension,
                                   const char* mainProgram) {
    char choiceKey[RESTORE_KEY_CHARS];
    snprintf(choiceKey, ARRAYSIZE(choiceKey), "%s\\Explorer\\FileExts\\.%s", ExplorerKeyBase,
             extension);
    char progId[PROGID_CHARS];
    char application[PROGID_CHARS];
    ReadAssociation(HKEY_CURRENT_USER, choiceKey, progId, ARRAYSIZE(progId), application,
                    ARRAYSIZE(application));

    HKEY choice = HKEY_CURRENT_USER;
    if (RegOpenSubKey(choiceKey, &choice, KEY_SET_VALUE) != ERROR_SUCCESS)
        return FALSE;
    BOOL own = IsOwnProgId(extension, progId) && IsOwnApplication(application, mainProgram);
    if (own) {
        HKEY backup = nullptr;
        BOOL haveBackup = OpenBackupKey(HKEY_CURRENT_USER, productKeyPath, extension, &backup);
        RestoreOrDeleteValue(haveBackup ? backup : nullptr, choice, ProgIdValue, ProgIdValue);
        if (haveBackup || application[0])
            RestoreOrDeleteValue(haveBackup ? backup : nullptr, choice, ApplicationValue,
                                 ApplicationValue);
        if (haveBackup)
            RegCloseSubKey(backup);
    }

    // The own ProgID goes in any case, so its entry in the list of programs goes with it.
    char ownProgId[PROGID_CHARS];
    snprintf(ownProgId, ARRAYSIZE(ownProgId), OwnProgIdFormat, extension);
    HKEY openWith = choice;
    if (RegOpenSubKey(OpenWithProgIds, &openWith, KEY_SET_VALUE) == ERROR_SUCCESS) {
        RegDeleteValueA(openWith, ownProgId);
        RegCloseSubKey(openWith);
    }
    RegCloseSubKey(choice);

    char openWithKey[RESTORE_KEY_CHARS];
    snprintf(openWithKey, ARRAYSIZE(openWithKey), "%s\\%s", choiceKey, OpenWithProgIds);
    DeleteKeyIfEmpty(HKEY_CURRENT_USER, openWithKey);
    DeleteKeyIfEmpty(HKEY_CURRENT_USER, choiceKey);
    return own;
}

// The product removes "Application" when it takes a file type, so one that is there now was
// chosen later: it is the user's unless it names the product's own main program.
static BOOL IsOwnApplication(const char* application, const char* mainProgram) {
    if (!application[0])
        return TRUE;
    return mainProgram && lstrcmpiA(FindFileName(application), mainProgram) == 0;
}

// Puts the backup's value back with its stored type, or deletes the target's value when the
// backup (which may be null) has none. A null name is the default value.
static void RestoreOrDeleteValue(HKEY backup, HKEY target, const char* backupName,
                                 const char* targetName) {
    if (backup && CopyRegValue(backup, backupName, target, targetName))
        return;
    RegDeleteValueA(target, targetName);
}

static BOOL CopyRegValue(HKEY source, const char* sourceName, HKEY target, const char* targetName) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(source, sourceName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return FALSE;
    BYTE* data = static_cast<BYTE*>(malloc(size ? size : 1));
    if (!data)
        return FALSE;
    BOOL copied =
        RegQueryValueExA(source, sourceName, nullptr, &type, data, &size) == ERROR_SUCCESS &&
        RegSetValueExA(target, targetName, 0, type, data, size) == ERROR_SUCCESS;
    free(data);
    return copied;
}

// Deletes root\keyPath when it holds no value (not even a default one) and no subkey.
static void DeleteKeyIfEmpty(HKEY root, const char* keyPath) {
    HKEY key = root;
    if (RegOpenSubKey(keyPath, &key, 0) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 1;
    DWORD values = 1;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseSubKey(key);
    if (status == ERROR_SUCCESS && subKeys == 0 && values == 0)
        RegDeleteKeyA(root, keyPath);
}

// Opens root\productKeyPath\OldExts\extension into *key; FALSE when there is no product key
// path, the key path would not fit, or the key does not exist.
static BOOL OpenBackupKey(HKEY root, const char* productKeyPath, const char* extension, HKEY* key) {
    char backupKey[RESTORE_KEY_CHARS];
    int length = snprintf(backupKey, ARRAYSIZE(backupKey), "%s\\OldExts\\%s",
                          productKeyPath ? productKeyPath : "", extension);
    if (!productKeyPath || length <= 0 || length >= (int)ARRAYSIZE(backupKey))
        return FALSE;
    *key = root;
    return RegOpenSubKey(backupKey, key, 0) == ERROR_SUCCESS;
}
