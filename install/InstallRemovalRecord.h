// Removing what an installation record lists, one item at a time: a file only while it is
// still the one the setup wrote, a directory only when it is empty, a component's
// registration only through the file the setup wrote. What is in use is left to Windows to
// remove at the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT).
#pragma once

#include <windows.h>

enum RemovalOutcome {
    REMOVAL_DONE,       // removed now
    REMOVAL_GONE,       // not there any more: nothing to do
    REMOVAL_CHANGED,    // kept: no longer what the setup made (changed since, or not a file)
    REMOVAL_NOT_EMPTY,  // kept: a directory that still holds something
    REMOVAL_AT_RESTART, // in use: marked for removal at the next restart
    REMOVAL_FAILED,     // kept: could neither be removed nor marked (protected, no rights)
};

// Opens the file path for reading and access (DELETE, FILE_WRITE_ATTRIBUTES or 0), sharing
// reading only, when it has the size and SHA-256 of data (a file entry's data): while the
// handle is open nobody else can change, rename or delete it. Otherwise INVALID_HANDLE_VALUE
// and *outcome says why: REMOVAL_GONE, REMOVAL_CHANGED, or REMOVAL_FAILED when it cannot be
// opened (GetLastError tells: ERROR_SHARING_VIOLATION while another program has it open).
HANDLE OpenRecordedFile(const char* path, const char* data, DWORD access, RemovalOutcome* outcome);
// Removes the file path when it still has the size and SHA-256 of data, through the handle
// that checked it. A file in use that is still the setup's is marked for removal at the next
// restart. REMOVAL_DONE, REMOVAL_GONE, REMOVAL_CHANGED (kept), REMOVAL_AT_RESTART or
// REMOVAL_FAILED (kept).
RemovalOutcome RemoveRecordedFile(const char* path, const char* data);
// Removes the directory path when it is empty and a safe installation directory (never a
// root or a folder of the system). REMOVAL_DONE, REMOVAL_GONE, REMOVAL_NOT_EMPTY or
// REMOVAL_FAILED.
RemovalOutcome RemoveRecordedDirectory(const char* path);
// Unregisters the component path (flags: its IFF_ bits; IFF_REGISTER_OTHER_BITNESS through the
// companion program in installDir) while both files are held open and proven to be the ones
// the setup wrote (fileData and companionData: their file entries' data; null when the record
// has none). REMOVAL_DONE when unregistered, REMOVAL_GONE when the file is not there,
// REMOVAL_CHANGED when a file is not the setup's (its code is not run), REMOVAL_FAILED when
// the unregistration failed.
RemovalOutcome UnregisterRecordedComponent(const char* path, DWORD flags, const char* fileData,
                                           const char* installDir, const char* companionData);
// Marks path (a file, or a directory that will be empty by then) for removal at the next
// restart. FALSE when Windows refused (only an administrator may ask for it).
BOOL MarkForRemovalAtRestart(const char* path);
