// The rollback journal: an append-only file of fixed-size records in the rollback folder.
// Each record is written through to the disk before the change it announces is made, so a
// run killed at any point leaves a journal that tells everything it may have changed. A
// record cut short by the kill, or one that does not check out, ends the journal: the
// records before it are whole. Every record carries the identifier of its run, which the
// registry holds too (RollbackRuns.h): a journal is only trusted when the two agree.
#pragma once

#include <windows.h>

#include "support/FilePath.h"

constexpr int ROLLBACK_RUN_ID_BYTES = 16;

enum : DWORD {
    ROLLBACK_BEGIN = 1,    // Path: the target directory; Flags: ROLLBACK_KEY_CREATED
    ROLLBACK_CREATED_DIR,  // Path: the outermost directory this run created for the target
    ROLLBACK_MOVED,        // Path: where the file Number of the folder was; times, attributes
    ROLLBACK_REPLACED,     // as MOVED, and a new file is written in its place
    ROLLBACK_CREATED,      // Path: a new file where there was none
    ROLLBACK_DELETE_LATER, // Path: a file on another volume, deleted only once the new one is kept
    ROLLBACK_REGISTERED,   // Path: a component about to be registered; Flags: its IFF_ bits
    ROLLBACK_USER_COPY,    // Path: the per-user copy about to be made
    ROLLBACK_COMMIT,       // the new installation is recorded: keep it
};

constexpr DWORD ROLLBACK_KEY_CREATED = 2; // BEGIN: the product key was made for the rollback

struct RollbackRecord {
    DWORD Magic;
    DWORD Number; // 1, 2, 3 ... in the order of writing
    BYTE RunId[ROLLBACK_RUN_ID_BYTES];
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
    HANDLE File; // opened for reading and writing, shared with nobody
    DWORD LastNumber;
    BYTE RunId[ROLLBACK_RUN_ID_BYTES];
};

// Creates a new, empty journal at path for the run runId. FALSE when it cannot be created
// (GetLastError tells).
BOOL CreateRollbackJournal(RollbackJournal* journal, const char* path, const BYTE* runId);
// Numbers record, gives it the run's identifier and its checksum, writes it at the end and
// flushes it to the disk. FALSE when the write or the flush failed; the file is then cut back
// to the records before it, and nothing that the record announces may be done.
BOOL AppendRollbackRecord(RollbackJournal* journal, RollbackRecord* record);
void CloseRollbackJournal(RollbackJournal* journal);
// Opens the journal at path for reading, shared with nobody: a journal that another process
// holds open is not opened. INVALID_HANDLE_VALUE on failure (GetLastError tells:
// ERROR_SHARING_VIOLATION for one held open).
HANDLE OpenRollbackJournal(const char* path);
// The whole records of the open journal file, from its start, in the order written, in a
// block to free(); null with *count 0 when it holds none. The records end at the first one
// that is cut short, does not check out, or carries another run's identifier than the first.
RollbackRecord* ReadRollbackJournal(HANDLE file, int* count);

// Test seam: when set, the number of bytes of record that reach the file before its write
// fails as on a full disk (at least the record's size: no fault). The setup never sets it.
extern DWORD (*RollbackJournalWriteLimit)(const RollbackRecord* record);
