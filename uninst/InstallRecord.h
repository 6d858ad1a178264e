// What the setup recorded about the installation, read before anything is removed.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

constexpr int RECORD_TEXT_CHARS = 280; // group name and extension list, as the setup keeps them

struct InstallRecord {
    char Directory[PATH_CHARS];        // IPath2, else IPath, trimmed
    char GroupName[RECORD_TEXT_CHARS]; // default value of Groups; empty when none
    char AssocExts[RECORD_TEXT_CHARS]; // AssocExts; empty when the extensions were not associated
    BOOL AssocPdf;                     // UseAssocPDF
};

// Reads the record under HKEY_LOCAL_MACHINE\SOFTWARE\KLOVA. The directory is IPath2 when it
// names an existing directory, else IPath when that does, else the first of them that is not
// empty. FALSE when there is no product key or no directory is recorded at all.
BOOL ReadInstallRecord(InstallRecord* record);
