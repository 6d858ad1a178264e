// What an installation wrote: the record that the uninstaller and the cleanup of a later
// installation act on, and nothing else.
//
// It lives under HKEY_LOCAL_MACHINE\SOFTWARE\KLOVA\Record (only administrators can write
// there), one subkey per kind of item, one REG_SZ value per item:
//
//   Record              value "Directory": the installation directory the record belongs to
//   Record\Files        name: full path of a file the setup wrote
//                       data: "<size>,<sha256>" (size in bytes, decimal; the SHA-256 of the
//                             bytes written, 64 lower-case hex digits)
//   Record\Directories  name: full path of a directory the setup created; data: ""
//   Record\Shortcuts    name: full path of a .lnk the setup created; data: its target path
//   Record\Associations name: an extension without its dot, upper case ("PLT", "PDF")
//                       data: "Yes" when the backup under OldExts / UserOldExts holds the
//                             user's earlier choice, "No" when there was none to keep
//   Record\Components   name: full path of a component the setup registered
//                       data: its IFF_ flags, decimal
//   Record\UserCopy     name: full path of the per-user copy the setup made; data: ""
//
// The record accumulates over installations into the same directory: an item written again
// replaces its entry. Paths in and of the installation directory are kept in one spelling
// (GetFullLongPath), whatever spelling a run used. A reader accepts a path only inside the
// recorded installation directory, the product's per-user folder, or (for shortcuts) the shell
// folders that hold links; a directory may also be the installation directory itself, the
// per-user folder, a program group below a Programs folder, or a folder above the installation
// directory that IsSafeInstallDirectory accepts (one the setup made for it). Every other entry,
// and one not in the form above, is refused and never acted on; the writer never writes one.
#pragma once

#include <windows.h>

#include "support/FilePath.h"
#include "support/Sha256.h"

extern const char InstallationRecordKeyPath[]; // "SOFTWARE\\KLOVA\\Record"

enum RecordKind {
    RECORD_FILE,
    RECORD_DIRECTORY,
    RECORD_SHORTCUT,
    RECORD_ASSOCIATION,
    RECORD_COMPONENT,
    RECORD_USER_COPY,
    RECORD_KIND_COUNT,
};

constexpr int RECORD_DATA_CHARS = PATH_CHARS + SHA256_HEX_CHARS + 24;

// One entry of the record. Name: a path, or an extension for RECORD_ASSOCIATION. Data: the
// value's text as documented above.
struct RecordEntry {
    RecordKind Kind;
    char Name[PATH_CHARS];
    char Data[RECORD_DATA_CHARS];
};

// Writing, during an installation into targetDir. Entries are kept in memory until the
// installation is kept (CommitInstallationRecord); from then on each entry added is written at
// once. An installation into another directory than the recorded one starts a new record.
void BeginInstallationRecord(const char* targetDir);
// Adds or replaces the entry kind/name (data as documented above). FALSE when it cannot be
// kept (no memory, or the registry refused it after the commit).
BOOL AddRecordEntry(RecordKind kind, const char* name, const char* data);
// Writes what was collected (merged into an existing record of the same directory) and makes
// later additions write through. FALSE when the record could not be written.
BOOL CommitInstallationRecord();
// Forgets a run's collected entries (a failed installation) or ends the write-through.
void EndInstallationRecord();
// Removes the entry kind/name from the stored record (an item given back or removed).
void DeleteRecordEntry(RecordKind kind, const char* name);
// Adds the RECORD_FILE entry of a file the setup wrote: bytes and the SHA-256 of what it wrote.
BOOL RecordWrittenFile(const char* path, ULONGLONG bytes, const BYTE* sha256);
// Adds the RECORD_COMPONENT entry of dir\installedName, registered with the row's IFF_ flags.
BOOL RecordRegisteredComponent(const char* dir, const char* installedName, DWORD flags);
// CreateDirectoryTree, and a RECORD_DIRECTORY entry for each directory it made. TRUE when
// every directory of path exists afterwards.
BOOL CreateRecordedDirectoryTree(const char* path);
// TRUE when the running installation added kind/name (since BeginInstallationRecord).
BOOL IsRecordedInThisRun(RecordKind kind, const char* name);

// Reading. The entries recorded for the installation in installDir, in one block to free(),
// or null (*count 0) when there is no record of that directory. Entries whose path lies
// outside the allowed places are left out and counted in *refused (may be null).
RecordEntry* ReadInstallationRecord(const char* installDir, int* count, int* refused);
// TRUE when a record of installDir exists (an installation made before the record existed
// has none).
BOOL HasInstallationRecord(const char* installDir);
// TRUE when an entry of kind naming path may be acted on for the installation in installDir.
BOOL IsRecordPathAllowed(RecordKind kind, const char* path, const char* installDir);
// Deletes the whole record (the uninstaller, last).
void DeleteInstallationRecord();
// The size (bytes) and SHA-256 of a RECORD_FILE entry's data; FALSE when it is not in the
// documented form.
BOOL ParseFileRecordData(const char* data, ULONGLONG* bytes, BYTE* sha256);
// TRUE when the file of a RECORD_FILE entry still has the recorded size and SHA-256 (the user
// has not changed it); FALSE also when it cannot be read.
BOOL IsRecordedFileUnchanged(const RecordEntry* entry);
