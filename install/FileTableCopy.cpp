#include "install/FileTableCopy.h"

#include "install/FileCopy.h"
#include "install/InstallState.h"
#include "install/MediumCheck.h"
#include "install/ProgressWindow.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "install/SourceMedia.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"

BOOL CopyFileTable(InstallFileEntry* table, const char* targetDir) {
    char sourceDir[PATH_CHARS];
    GetSetupDirectory(sourceDir, ARRAYSIZE(sourceDir));

    for (InstallFileEntry* row = table; row->InstalledName; ++row) {
        ShowCopyingFile(row->InstalledName);
        PumpMessagesWhenDue();
        if ((row->Flags & IFF_CHECK_MAIN_LIBRARY) && !CheckMainLibrary(row, sourceDir, targetDir)) {
            WriteLog("The main library %s did not pass its check", GetRowSourceName(row));
            return FALSE;
        }
        if ((row->Flags & IFF_BETA_ONLY) && !InstallState.BetaBuild) {
            WriteLog("Skipped %s: it belongs to beta builds only", row->InstalledName);
            continue;
        }
        if (!CopyInstallFile(GetRowSourceName(row), sourceDir, row->InstalledName, targetDir,
                             row->Flags | IFF_COUNT_PROGRESS)) {
            // A damaged medium stops the installation even for an optional row: the user's
            // good copy of the file must not give way to other bytes.
            if ((row->Flags & IFF_OPTIONAL) && !GetLastCopiedFile()->SourceDamaged) {
                // The installation goes on without this file, but with the previous one of it.
                char targetPath[PATH_CHARS];
                if (JoinPathChecked(targetPath, ARRAYSIZE(targetPath), targetDir,
                                    row->InstalledName))
                    KeepPreviousFile(targetPath);
                continue;
            }
            return FALSE;
        }
        if (row->Flags & IFF_UNINSTALLER)
            InstallState.UninstallerName = row->InstalledName;
        row->Flags |= IFF_INSTALLED;
        if (row->Flags & (IFF_REGISTER | IFF_REGISTER_OTHER_BITNESS)) {
            SetProgressText(row->InstalledName, IDS_NOW_REGISTERING);
            RecordComponentRegistration(targetDir, row->InstalledName, row->Flags);
            BOOL registered = RegisterComponent(row->InstalledName, targetDir, row->Flags, TRUE);
            WriteLog("Registration of %s: %s", row->InstalledName, registered ? "done" : "failed");
        }
        if (row->Flags & IFF_USER_COPY)
            CopyUserPapersFile(row->InstalledName, targetDir);
    }
    return TRUE;
}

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
    SetProgressTotal(SumTableBytes(MainFileTable) + SumTableBytes(DriverFileTable) +
                     SumTableBytes(DocumentFileTable));
    CopyOutcome outcome = COPY_DONE;
    if (!CopyFileTable(MainFileTable, targetDir) || !CopyFileTable(DriverFileTable, targetDir) ||
        !CopyFileTable(DocumentFileTable, targetDir))
        outcome = COPY_FAILED;
    while (outcome == COPY_DONE && InstallState.SourceDiskNumber != 0) {
        int disk = InstallState.SourceDiskNumber + 1;
        if (!PromptNextDisk(InstallState.hMainDlg)) {
            outcome = COPY_CANCELLED;
            break;
        }
        WriteLog("The next disk is in the drive");
        ChangeMediumDisk(disk);
        AddProgressTotal(SumTableBytes(DriverFileTable) + SumTableBytes(DocumentFileTable));
        if (!CopyFileTable(DriverFileTable, targetDir) ||
            !CopyFileTable(DocumentFileTable, targetDir))
            outcome = COPY_FAILED;
    }
    // The last bytes show before the window goes (messages have not been pumped since).
    RefreshProgressWindow();
    return outcome;
}
