// The entry in the system's list of installed programs.
#pragma once

#include <windows.h>

extern const char UninstallKeyName[];     // "Klovaw32"
extern const char UninstallDisplayName[]; // "KLOVA32 Plotter Simulator"

// Writes the entry keyName under the Uninstall key: DisplayName, UninstallString (the quoted
// targetDir\uninstallerName, so that a path with spaces cannot start another program),
// QuietUninstallString (the same with " /S"), DisplayIcon (the main program), DisplayVersion
// (from the main library's version, when known), InstallLocation, EstimatedSize (KB of the
// files installed in this run), NoModify and NoRepair. Does nothing when uninstallerName is
// null or empty, or when the command would not fit; every failure is silent.
void WriteUninstallEntry(const char* keyName, const char* displayName, const char* targetDir,
                         const char* uninstallerName);
// Deletes the entry keyName with everything in it. Returns the registry status
// (ERROR_FILE_NOT_FOUND when there is no entry).
LONG DeleteUninstallEntry(const char* keyName);
// The entry's key path below HKEY_LOCAL_MACHINE into buffer (size in characters); FALSE when
// it does not fit.
BOOL FormatUninstallEntryKey(char* buffer, int size, const char* keyName);
// Total size in KB (rounded up) of the files of the install tables marked IFF_INSTALLED that
// are present in dir.
DWORD GetInstalledFilesSizeKb(const char* dir);
// "major.minor.build" of a main-library version word (0x06040010 gives "6.4.16"); size in
// characters. Returns buffer.
char* FormatLibraryVersion(DWORD version, char* buffer, int size);
