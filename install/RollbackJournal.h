// The rollback journal: an append-only file of fixed-size records in the rollback folder.
// Each record is written through to the disk before the change it announces is made, so a
// run killed at any point leaves a journal that tells everything it may have changed. A
// record cut short by the kill, or one that does not check out, ends the journal: the
// records before it are whole.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

enum : DWORD {
    ROLLBACK_BEGIN = 1, // Path: the target directory; Flags: ROLLBACK_TARGET_CREATED, _KEY_CREATED
    ROLLBACK_PREVIOUS_DIR, // Path: the previous installation's directory
    ROLLBACK_MOVED,        // Path: where the file Number of the folder was; times, attributes
    ROLLBACK_REPLACED,     // as MOVED, and a new file is written in its place
    ROLLBACK_CREATED,      // Path: a new file where there was none
    ROLLBACK_DELETE_LATER, // Path: a file on another volume, deleted only once the new one is kept
    ROLLBACK_REGISTERED,   // Path: a component about to be registered; Flags: its IFF_ bits
    ROLLBACK_USER_COPY,    // Path: the per-user copy about to be made
    ROLLBACK_PATH_VALUE,   // Path: a value's text before; Flags: its index; Attributes: 1 if it was
                           // there
    ROLLBACK_COMMIT,       // the new installation is recorded: keep it
};

constexpr DWORD ROLLBACK_TARGET_CREATED = 1; // BEGIN: the target directory did not exist before
constexpr DWORD ROLLBACK_KEY_CREATED = 2; // BEGIN: the product key was made for the rollback value

struct RollbackRecord {
    DWORD Magic;
    DWORD Number; // 1, 2, 3 ... in the order of writing
    DWORD Kind;
    DWORD Flags;
    DWORD Attributes;
    FILETIME CreationTime;
    FILETIME LastAccessTime;
    FILETIME LastWriteTime;
    char Path[PATH_CHARS];
    DWORD Checksum; // of every byte before it
};

struct RollbackJournal {
    HANDLE File;
    DWORD LastNumber;
};

// Creates a new, empty journal at path. FALSE when it cannot be created (GetLastError tells).
BOOL CreateRollbackJournal(RollbackJournal* journal, const char* path);
// Numbers record, checks it, writes it at the end and flushes it to the disk. FALSE when the
// write or the flush failed; then nothing that the record announces may be done.
BOOL AppendRollbackRecord(RollbackJournal* journal, RollbackRecord* record);
void CloseRollbackJournal(RollbackJournal* journal);
// The whole records of the journal at path, in the order written, in a block to free();
// null with *count 0 when the file cannot be read or holds none.
RollbackRecord* ReadRollbackJournal(const char* path, int* count);
