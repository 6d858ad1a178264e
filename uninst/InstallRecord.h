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
    BOOL Recorded;                     // the setup's record of what it wrote into Directory exists
};

// Reads the record under HKEY_LOCAL_MACHINE\SOFTWARE\KLOVA. The directory is IPath2 when it
// names an existing directory, else IPath when that does, else the first of them that is not
// empty. FALSE when there is no product key or no directory is recorded at all.
BOOL ReadInstallRecord(InstallRecord* record);
// TRUE when the program file selfPath lies directly in record->Directory, compared as file
// objects: short (8.3) names, SUBST drives and other spellings of the directory match.
BOOL IsOwnInstallation(const InstallRecord* record, const char* selfPath);
// The long form of path (when it exists; else path as given) without a trailing backslash,
// into buffer (size in characters).
void GetLongFormPath(const char* path, char* buffer, int size);
// The uninstall entry's command without its quotes (size in characters). FALSE when there is
// no entry or no command.
BOOL ReadUninstallCommand(char* buffer, int size);
// The uninstaller of the recorded installation: the uninstall entry's command without its
// quotes, else Directory joined with selfName. size in characters.
void GetRecordedUninstaller(const InstallRecord* record, const char* selfName, char* buffer,
                            int size);
