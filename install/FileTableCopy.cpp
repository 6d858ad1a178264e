#include "install/FileTableCopy.h"

#include "install/FileCopy.h"
#include "install/InstallState.h"
#include "install/ProgressWindow.h"
#include "install/Registration.h"
#include "install/Rollback.h"
#include "install/SourceMedia.h"
#include "resources/resource.h"
#include "support/FilePath.h"

BOOL CopyFileTable(InstallFileEntry* table, const char* targetDir) {
    char sourceDir[PATH_CHARS];
    GetSetupDirectory(sourceDir, ARRAYSIZE(sourceDir));

    for (InstallFileEntry* row = table; row->InstalledName; ++row) {
        ShowCopyingFile(row->InstalledName);
        if ((row->Flags & IFF_CHECK_MAIN_LIBRARY) && !CheckMainLibrary(row, sourceDir, targetDir))
            return FALSE;
        if ((row->Flags & IFF_BETA_ONLY) && !InstallState.BetaBuild)
            continue;
        if (!CopyInstallFile(GetRowSourceName(row), sourceDir, row->InstalledName, targetDir,
                             row->Flags)) {
            if (row->Flags & IFF_OPTIONAL) {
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
            RegisterComponent(row->InstalledName, targetDir, row->Flags, TRUE);
        }
        if (row->Flags & IFF_USER_COPY)
            CopyUserPapersFile(row->InstalledName, targetDir);
    }
    return TRUE;
}
