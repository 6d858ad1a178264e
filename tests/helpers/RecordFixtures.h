// The installation record written by a test, in the layout that install/InstallationRecord.h
// documents, for the uninstaller's tests that start from a recorded installation.
#pragma once

#include <windows.h>

#include <string>

extern const char kRecordKey[]; // "SOFTWARE\\KLOVA\\Record" under HKEY_LOCAL_MACHINE

// "<size>,<sha256>" of the file at path as it is now (empty when it cannot be read).
std::string RecordedFileData(const std::string& path);
// Records dir as the installation directory: IPath and IPath2 under SOFTWARE\KLOVA and the
// record's "Directory".
bool WriteRecordedInstallation(const std::string& dir);
// Adds an entry below the record: kindKey "Files", "Directories", "Shortcuts",
// "Associations", "Components" or "UserCopy".
bool WriteRecordEntry(const char* kindKey, const std::string& name, const std::string& data);
// A file entry for path with its present size and hash.
bool WriteRecordedFile(const std::string& path);
