// Keeping the previous installation until the new one is complete. While a rollback runs,
// what the cleanup would delete and every existing file that the copy would overwrite are moved
// aside into a hidden folder in the target directory (a rename on the same volume), and the
// new files, the components registered, the per-user copy and the install path values are
// recorded in its journal before each change. A failed or cancelled installation puts the
// previous one back; a kill leaves the folder for the next start (RollbackReplay.h).
#pragma once

#include <windows.h>

// Starts the rollback of an installation into targetDir, which exists (targetCreated: it did
// not before this run). previousDir, the recorded previous installation, may be null. A
// folder left by an unfinished run in targetDir is finished first. Shows its own message;
// FALSE when the installation cannot be protected and must not go on.
BOOL BeginRollback(const char* targetDir, BOOL targetCreated, const char* previousDir);
BOOL IsRollbackActive();

// The cleanup's way to remove a previous installation's file while a rollback runs: moved
// aside, or on another volume left in place and deleted once the new installation is kept.
// TRUE when it is out of the way or marked; FALSE when it stays.
BOOL MoveFileAside(const char* path);
// Called right before the copy creates path: a file there that this run did not write is
// moved aside, and the new file is recorded. TRUE also when no rollback runs or path is not
// in the target directory; FALSE (GetLastError set) when the file could not be moved aside
// or the journal not written, and then path must not be written.
BOOL PrepareTargetFile(const char* path);
// After a failed copy of an optional file: the previous file that path replaced comes back
// in place of what the copy left. TRUE when it did; FALSE when there was none (or no rollback).
BOOL KeepPreviousFile(const char* path);
// Recorded before the call that registers dir\installedName (flags: the row's IFF_ bits).
void RecordComponentRegistration(const char* dir, const char* installedName, DWORD flags);
// Recorded before the per-user copy is made at path, where no file was.
void RecordUserCopy(const char* path);
// Recorded before the install path values are written.
void RecordInstallPathValues();
// The new installation is recorded in the registry: from now on it is kept, also after a kill.
void CommitRollback();
// Ends the rollback. keepNewInstallation: deletes what was moved aside; otherwise removes the
// new files, unregisters the components registered in this run and registers the previous
// ones again, and puts every moved file back with its times and attributes. FALSE when a
// file could not be put back (its message was shown; it stays in the folder).
BOOL FinishRollback(BOOL keepNewInstallation);
