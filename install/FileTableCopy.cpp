/*
 * Removes files of the three install file tables from a target directory and decides which
 * directories may be removed. IsRemovableInstallDir screens a directory before removal: it rejects
 * odd characters and dot components, then runs IsProtectedFolder and IsSafeInstallDirectory.
 * UnregisterInstalledComponents must run before DeleteInstalledFiles, because it skips any file
 * that is no longer there. RemoveInstallDirectory then removes the directory, which works only
 * once it is empty, and climbs through parents that have been emptied. Every path check normalises
 * with NormalizePath, so the comparisons see full long forms without a trailing backslash.
 */
#include "install/FileTableCopy.h"

#include <initializer_list>

#include "install/FileCopy.h"
#include "install/InstallState.h"
#include "install/InstallationRecord.h"
#include "install/MediumCheck.h"
#include "install/ProgressWindow.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "install/RollbackReplay.h"
#include "install/SourceMedia.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"

static void KeepPreviousOnFailure(const InstallFileEntry* row, const char* sourceDir,
                                  const char* targetDir);

BOOL CopyFileTable(InstallFileEntry* table, const char* targetDir) {
    char sourceDir[PATH_CHARS];
    GetSetupDirectory(sourceDir, ARRAYSIZE(sourceDir));

    // A row with a null InstalledName ends the table. Rows get IFF_INSTALLED written into their
    // Flags, so the table must be writable.
    for (InstallFileEntry* row = table; row->InstalledName; ++row) {
        ShowCopyingFile(row->InstalledName);
        PumpMessagesWhenDue();
        // The check comes before the beta filter, so a beta-only main library is checked even in a
        // build that then skips it.
        if ((row->Flags & IFF_CHECK_MAIN_LIBRARY) && !CheckMainLibrary(row, sourceDir, targetDir)) {
            WriteLog("The main library %s did not pass its check", GetRowSourceName(row));
            return FALSE;
        }
        if ((row->Flags & IFF_BETA_ONLY) && !InstallState.BetaBuild) {
            WriteLog("Skipped %s: it belongs to beta builds only", row->InstalledName);
            continue;
        }
        // IFF_COUNT_PROGRESS makes the written bytes count against the total that
        // CopyInstallationFiles set from SumTableBytes.
        if (!CopyInstallFile(GetRowSourceName(row), sourceDir, row->InstalledName, targetDir,
                             row->Flags | IFF_COUNT_PROGRESS)) {
            // A journal that cannot be written ends the installation, whatever the row.
            if (HasRollbackFailed())
                return FALSE;
            // A damaged medium stops the installation even for an optional row: the user's
            // good copy of the file must not give way to other bytes.
            if ((row->Flags & IFF_OPTIONAL) && !GetLastCopiedFile()->SourceDamaged) {
                KeepPreviousOnFailure(row, sourceDir, targetDir);
                continue;
            }
            return FALSE;
        }
        // The facts describe the copy just made, so they are read before any other copy call. A
        // file that was not both written and hashed leaves no record.
        const CopiedFileFacts* copied = GetLastCopiedFile();
        if (copied->Written && copied->Hashed)
            RecordWrittenFile(copied->Path, copied->Bytes, copied->Sha256);
        if (row->Flags & IFF_UNINSTALLER)
            InstallState.UninstallerName = row->InstalledName;
        // The mark is set before registration, so a row whose registration record fails and ends
        // the walk still counts as installed.
        row->Flags |= IFF_INSTALLED;
        if (row->Flags & (IFF_REGISTER | IFF_REGISTER_OTHER_BITNESS)) {
            SetProgressText(row->InstalledName, IDS_NOW_REGISTERING);
            // The registration is recorded before RegisterComponent runs; when the record cannot
            // be written, nothing is registered and the walk stops. A failed RegisterComponent is
            // only logged.
            if (!RecordComponentRegistration(targetDir, row->InstalledName, row->Flags))
                return FALSE;
            RecordRegisteredComponent(targetDir, row->InstalledName, row->Flags);
            BOOL registered = RegisterComponent(row->InstalledName, targetDir, row->Flags, TRUE);
            WriteLog("Registration of %s: %s", row->InstalledName, registered ? "done" : "failed");
        }
        if (row->Flags & IFF_USER_COPY)
            CopyUserPapersFile(row->InstalledName, targetDir);
        // The journal is checked after every row's follow-ups, not only after a failed copy.
        if (HasRollbackFailed())
            return FALSE;
    }
    return TRUE;
}

// Every row of all three tables must fit, beta-only rows included. The rollback aside path is
// built with ROLLBACK_MAX_ASIDE_NUMBER, the largest aside number.
BOOL CanHoldInstallation(const char* targetDir) {
    char path[PATH_CHARS];
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (!JoinPathChecked(path, ARRAYSIZE(path), targetDir, row->InstalledName))
                return FALSE;
        }
    }
    char folder[PATH_CHARS];
    return JoinPathChecked(folder, ARRAYSIZE(folder), targetDir, RollbackFolderName) &&
           JoinPathChecked(path, ARRAYSIZE(path), folder, RollbackJournalName) &&
           BuildAsidePath(path, ARRAYSIZE(path), folder, ROLLBACK_MAX_ASIDE_NUMBER);
}

// After a failed optional row the installation goes on without the new file, but with the
// previous one. A row whose source is not on this disk is no failed copy: the file that an
// earlier disk brought stays.
static void KeepPreviousOnFailure(const InstallFileEntry* row, const char* sourceDir,
                                  const char* targetDir) {
    char sourcePath[PATH_CHARS];
    char targetPath[PATH_CHARS];
    // The source path decides: with no source in this disk's directory, no earlier file is kept
    // aside.
    if (JoinPathChecked(sourcePath, ARRAYSIZE(sourcePath), sourceDir, GetRowSourceName(row)) &&
        FileExists(sourcePath) &&
        JoinPathChecked(targetPath, ARRAYSIZE(targetPath), targetDir, row->InstalledName))
        KeepPreviousFile(targetPath);
}

// Mirrors CopyFileTable's beta filter. A row whose path does not fit, or whose size cannot be
// read, adds 0, so only sources found in the setup directory count.
ULONGLONG SumTableBytes(const InstallFileEntry* table) {
    char sourceDir[PATH_CHARS];
    GetSetupDirectory(sourceDir, ARRAYSIZE(sourceDir));
    ULONGLONG total = 0;
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        if ((row->Flags & IFF_BETA_ONLY) && !InstallState.BetaBuild)
            continue;
        char sourcePath[PATH_CHARS];
        ULONGLONG bytes = 0;
        if (JoinPathChecked(sourcePath, ARRAYSIZE(sourcePath), sourceDir, GetRowSourceName(row)) &&
            GetCopiedFileSize(sourcePath, &bytes))
            total += bytes;
    }
    return total;
}

CopyOutcome CopyInstallationFiles(const char* targetDir) {
    // The total covers the three tables of the first disk and is set once, before any copy.
    SetProgressTotal(SumTableBytes(MainFileTable) + SumTableBytes(DriverFileTable) +
                     SumTableBytes(DocumentFileTable));
    CopyOutcome outcome = COPY_DONE;
    // The calls short-circuit: a failed main table leaves the driver and document tables uncopied.
    if (!CopyFileTable(MainFileTable, targetDir) || !CopyFileTable(DriverFileTable, targetDir) ||
        !CopyFileTable(DocumentFileTable, targetDir))
        outcome = COPY_FAILED;
    while (outcome == COPY_DONE && InstallState.SourceDiskNumber != 0) {
        // The next disk number, for example 1 becomes 2, is taken before the prompt and handed to
        // ChangeMediumDisk after it.
        int disk = InstallState.SourceDiskNumber + 1;
        if (!PromptNextDisk(InstallState.hMainDlg)) {
            // Without anybody to answer, a disk that did not come is a failure, not a cancel.
            outcome = InstallState.SuppressMessageBoxes ? COPY_FAILED : COPY_CANCELLED;
            break;
        }
        WriteLog("The next disk is in the drive");
        ChangeMediumDisk(disk);
        // Later disks carry only driver and document rows, so the main table is neither counted
        // nor copied again.
        AddProgressTotal(SumTableBytes(DriverFileTable) + SumTableBytes(DocumentFileTable));
        if (!CopyFileTable(DriverFileTable, targetDir) ||
            !CopyFileTable(DocumentFileTable, targetDir))
            outcome = COPY_FAILED;
    }
    // The last bytes show before the window goes (messages have not been pumped since).
    RefreshProgressWindow();
    return outcome;
}
