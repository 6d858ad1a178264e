#include "uninst/InstallRecord.h"

#include "install/InstallPath.h"
#include "shell/ShellFolders.h"
#include "support/Registry.h"

static const char* const DirectoryValues[] = {"IPath2", "IPath"};

BOOL ReadInstallRecord(InstallRecord* record) {
    ZeroMemory(record, sizeof(*record));
    HKEY key = HKEY_LOCAL_MACHINE;
    if (RegOpenSubKey(ProductKeyPath, &key, 0) != ERROR_SUCCESS)
        return FALSE;

    if (!LoadInstallPath(record->Directory, ARRAYSIZE(record->Directory), TRUE)) {
        // The directory may be gone already; what else the setup made can still be undone.
        for (const char* value : DirectoryValues) {
            char* text = record->Directory;
            if (RegQueryString(key, value, text, ARRAYSIZE(record->Directory)) != ERROR_SUCCESS)
                text[0] = '\0';
            char* start = TrimSpaces(text);
            MoveMemory(text, start, lstrlenA(start) + 1);
            if (text[0])
                break;
        }
    }
    if (RegQueryString(key, "AssocExts", record->AssocExts, ARRAYSIZE(record->AssocExts)) !=
        ERROR_SUCCESS)
        record->AssocExts[0] = '\0';
    RegQueryBool(key, "UseAssocPDF", &record->AssocPdf, FALSE);
    RegCloseSubKey(key);

    ReadProgramGroupName(record->GroupName, ARRAYSIZE(record->GroupName), "", ProductKeyPath);
    return record->Directory[0] != '\0';
}
