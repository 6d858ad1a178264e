// Special shell folders, and the registry record of the program group's name.
#pragma once

#include <windows.h>

constexpr int SPECIAL_FOLDER_CHARS = MAX_PATH; // buffers of the folder lookups, in characters

// The Quick Launch folder below an application-data folder (CSIDL_APPDATA for the current
// user, CSIDL_COMMON_APPDATA for all users).
extern const char QuickLaunchSubfolder[]; // "Microsoft\\Internet Explorer\\Quick Launch"

// Fills buffer (SPECIAL_FOLDER_CHARS characters) with the file-system path of the CSIDL
// folder; 0 when the shell has no such folder or a step fails.
BOOL GetSpecialFolderPath(HWND owner, int csidl, char* buffer);
// SHGetSpecialFolderPathA of shell32, looked up at run time (buffer of SPECIAL_FOLDER_CHARS
// characters); 0 when that function is not there.
BOOL GetSpecialFolderPathDynamic(HWND owner, char* buffer, int csidl, BOOL create);

// Records groupName as the default value of productKeyPath\Groups (HKEY_LOCAL_MACHINE) and
// creates the empty key productKeyPath\Groups\groupName. Returns the registry status of the
// last step (0 = success); ERROR_FILENAME_EXCED_RANGE when the key path would be too long.
LONG RecordProgramGroup(const char* groupName, const char* productKeyPath);
// The recorded group name, or defaultName (cut to size - 1) when there is none or it is empty.
// size in characters. Returns buffer.
char* ReadProgramGroupName(char* buffer, int size, const char* defaultName,
                           const char* productKeyPath);
