/*
 * Keeps the installation record's list of claimed file types in step with the associations the
 * running installation makes. RecordAssociationClaims walks the extension list and adds one
 * RECORD_ASSOCIATION entry per extension, noting whether a backup of an earlier choice exists
 * under productKeyPath\OldExts. ReleaseUnclaimedAssociations reads the stored record and gives
 * back each association that this run did not record: it restores it, deletes its backup in both
 * hives and drops its entry. An extension is kept only when IsRecordedInThisRun reports it, so
 * this run's claims need recording before the release.
 */
#include "shell/AssociationClaims.h"

#include <cstdio>
#include <cstdlib>

#include "install/InstallationRecord.h"
#include "shell/AssociationRestore.h"
#include "shell/Associations.h"
#include "support/Registry.h"

constexpr int CLAIM_KEY_CHARS = 400; // the product key path, "\OldExts\" and an extension

static BOOL FormatBackupKey(char* buffer, int size, const char* productKeyPath,
                            const char* extension);
static BOOL HasBackup(const char* productKeyPath, const char* extension);

// The lambda captures nothing, so it converts to the plain callback; productKeyPath travels as the
// context and is only read back as const.
void RecordAssociationClaims(const char* productKeyPath, const char* list) {
    WalkExtensionList(
        list,
        [](const char* extension, void* context) {
            // A null productKeyPath or an overlong key path makes HasBackup FALSE, so the entry
            // says "No".
            BOOL held = HasBackup(static_cast<const char*>(context), extension);
            AddRecordEntry(RECORD_ASSOCIATION, extension, held ? "Yes" : "No");
        },
        const_cast<char*>(productKeyPath));
}

void ReleaseUnclaimedAssociations(const char* productKeyPath, const char* installDir,
                                  const char* mainProgram) {
    int count = 0;
    RecordEntry* entries = ReadInstallationRecord(installDir, &count, nullptr);
    BOOL released = FALSE;
    for (int i = 0; i < count; ++i) {
        const char* extension = entries[i].Name;
        // Entries of other kinds, and extensions this run has claimed again, are left alone.
        if (entries[i].Kind != RECORD_ASSOCIATION ||
            IsRecordedInThisRun(RECORD_ASSOCIATION, extension))
            continue;
        RestoreAssociation(productKeyPath, extension, mainProgram);
        // The backup belonged to that claim; a later claim saves what is there by then.
        char backupKey[CLAIM_KEY_CHARS];
        // When the key path does not fit, the backup stays; the record entry is still removed.
        if (FormatBackupKey(backupKey, ARRAYSIZE(backupKey), productKeyPath, extension)) {
            RegDeleteKeyTree(HKEY_LOCAL_MACHINE, backupKey);
            RegDeleteKeyTree(HKEY_CURRENT_USER, backupKey);
        }
        DeleteRecordEntry(RECORD_ASSOCIATION, extension);
        released = TRUE;
    }
    free(entries);
    // One shell notification covers all released extensions, and none is sent when nothing
    // changed.
    if (released)
        NotifyAssociationsChanged();
}

static BOOL FormatBackupKey(char* buffer, int size, const char* productKeyPath,
                            const char* extension) {
    int length = snprintf(buffer, size, "%s\\OldExts\\%s", productKeyPath, extension);
    // snprintf returns the full length it wanted, so a length of size or more means the path was
    // cut: a 410-character path in 400 chars gives FALSE.
    return length > 0 && length < size;
}

// The machine-wide backup holds a ProgID, or the user's backup holds anything of a choice.
static BOOL HasBackup(const char* productKeyPath, const char* extension) {
    char backupKey[CLAIM_KEY_CHARS];
    if (!productKeyPath ||
        !FormatBackupKey(backupKey, ARRAYSIZE(backupKey), productKeyPath, extension))
        return FALSE;
    BOOL held = FALSE;
    // key carries the root in and the opened key out, as with every RegOpenSubKey call here.
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(backupKey, &key, 0) == ERROR_SUCCESS) {
        // Only the presence of "Progid" is checked; its content is not read.
        held = RegQueryValueExA(key, "Progid", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseSubKey(key);
    }
    key = HKEY_CURRENT_USER;
    // The user's hive is consulted only when the machine-wide backup had no ProgID; any value
    // there counts as a held choice.
    if (!held && RegOpenSubKey(backupKey, &key, 0) == ERROR_SUCCESS) {
        DWORD values = 0;
        held = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               values > 0;
        RegCloseSubKey(key);
    }
    return held;
}
