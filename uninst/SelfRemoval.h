// Removing the running uninstaller's own file and the directories that hold it.
//
// A program cannot delete its own file while it runs, so the uninstaller places a copy of
// itself in the temporary folder and starts it with two inherited handles: its own process
// and an event. The copy first checks that the file it is asked to remove is the uninstaller
// of the recorded installation, while the record is still there, and then sets the event:
// only from then on does the copy hold the file, and only then does the uninstaller remove
// the record. The copy waits for the uninstaller to end, deletes its file and the directories
// that held it (those the setup created, once empty) and ends. The copy itself cannot be
// deleted while it runs: it is marked for deletion at the next restart (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT).
//
// The uninstaller may run with an administrator's rights while the temporary folder belongs
// to the user: the copy is checked against the uninstaller's bytes through a handle that lets
// nobody else write, rename or delete it, and that handle stays open until the copy runs.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

extern const char SelfRemovalSwitch[]; // "/_REMOVE=", then "<process>,<event>" and the path

constexpr int REMOVAL_DIRECTORIES = 8; // recorded directories above the uninstaller, at most

// What the copy removes once the uninstaller has ended.
struct RemovalTarget {
    char Path[PATH_CHARS];       // the uninstaller's file
    char InstallDir[PATH_CHARS]; // the recorded installation directory
    BOOL ByNames;                // no record: InstallDir and its empty parents go
    int DirectoryCount;
    char Directories[REMOVAL_DIRECTORIES][PATH_CHARS]; // recorded ones holding Path, deepest first
};

// A removal copy on its way: started early, so that its check runs beside the removal.
struct SelfRemoval {
    HANDLE Copy;     // the copy's process, or null
    HANDLE Accepted; // set by the copy once it holds the file
    char SelfPath[PATH_CHARS];
};

// Starts the copy for the running program's file selfPath (in the recorded installation
// directory). FALSE when the copy could not be made or started (the file then stays).
BOOL StartSelfRemoval(const char* selfPath, SelfRemoval* removal);
// Waits for the copy's answer: TRUE once it has checked the file and holds it; FALSE when it
// refused or never started. Must come before the record is removed.
BOOL AwaitSelfRemoval(SelfRemoval* removal);
// Writes a copy of the file source as "KLUxxxx.tmp" into the temporary folder (its path into
// copyPath, size in characters) and returns a handle that holds it: open for reading, shared
// for reading only, its content proven to be source's bytes. INVALID_HANDLE_VALUE when that
// fails (no copy is left then).
HANDLE CreateHeldCopy(const char* source, char* copyPath, int size);
// The copy's check: TRUE when path is the uninstaller of the recorded installation: named as
// the uninstaller row of the tables, directly in the recorded directory and, when the
// installation has a record, the file it lists with its size and SHA-256. *target receives
// what is to be removed.
BOOL CheckRemovalTarget(const char* path, RemovalTarget* target);
// The copy's work; arguments is the text after SelfRemovalSwitch. Returns its exit code: 0
// when it held the file, 1 when it refused.
int FinishSelfRemoval(const char* arguments);
