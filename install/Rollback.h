// Keeping the previous installation until the new one is complete. While a rollback runs,
// what the cleanup would delete and every existing file that the copy would overwrite are moved
// aside into a hidden folder in the target directory (a rename on the same volume), and the
// new files, the components registered and the per-user copy are recorded in its journal
// before each change; the registry holds the run's entry (RollbackRuns.h). A failed or
// cancelled installation puts the previous one back; a kill leaves the folder for the next
// start (RollbackReplay.h).
#pragma once

#include <windows.h>

// GetLastError after a refusal whose message the rollback has shown already (a journal that
// could not be written): the caller adds none of its own.
constexpr DWORD ERROR_ROLLBACK_REPORTED = 0x20000000 | 0x4B52;

// Starts the rollback of an installation into targetDir, which exists. createdDir: the
// outermost directory that this run created for it (null when targetDir was there before).
// previousDir, the recorded previous installation, may be null. A run left unfinished in
// targetDir is finished first, and a folder there that no run owns is set aside. Shows its
// own message; FALSE when the installation cannot be protected and must not go on (the
// directories this run created are gone again then).
BOOL BeginRollback(const char* targetDir, const char* createdDir, const char* previousDir);
BOOL IsRollbackActive();
// TRUE once the journal of the running rollback could not be written (after its message):
// the installation must end, undone.
BOOL HasRollbackFailed();

// The cleanup's way to remove a previous installation's file while a rollback runs: moved
// aside, or on another volume left in place and deleted once the new installation is kept.
// TRUE when it is out of the way or marked; FALSE when it stays.
BOOL MoveFileAside(const char* path);
// Called right before the copy creates path: a file there that this run did not write is
// moved aside, and the new file is recorded. TRUE also when no rollback runs or path is not
// in the target directory; FALSE (GetLastError set, ERROR_ROLLBACK_REPORTED after the
// rollback's own message) when the file could not be moved aside or the journal not written,
// and then path must not be written.
BOOL PrepareTargetFile(const char* path);
// After a failed copy of an optional file: the previous file that path replaced comes back
// in place of what the copy left. TRUE when it did; FALSE when there was none (or no rollback).
BOOL KeepPreviousFile(const char* path);
// Recorded before the call that registers dir\installedName (flags: the row's IFF_ bits).
// FALSE (after its message) when it could not be recorded: then it must not be registered.
BOOL RecordComponentRegistration(const char* dir, const char* installedName, DWORD flags);
// Recorded before the per-user copy is made at path, where no file was. FALSE (after its
// message) when it could not be recorded: then the copy must not be made.
BOOL RecordUserCopy(const char* path);
// Keeps the install path values as they are, before they are written. FALSE, without a
// message, when they could not be kept: then they must not be written.
BOOL RecordInstallPathValues();
// The new installation is recorded in the registry: the product key is flushed, then the
// commit goes to the journal; from then on the new installation is kept, also after a kill or
// a power loss. FALSE (after its message) when that failed: the run must be undone.
BOOL CommitRollback();
// Ends the rollback. keepNewInstallation (after a commit): deletes what was moved aside;
// otherwise removes the new files, unregisters the components registered in this run and
// registers the previous ones again, puts every moved file back with its times and
// attributes, and removes the directories this run created. FALSE when a file could not be
// put back (its message was shown; it stays in the folder).
BOOL FinishRollback(BOOL keepNewInstallation);
// Ends the session as a kill would: the folder, its journal and the run's entry stay for the
// next start. Tests use it to see what a killed run leaves.
void AbandonRollback();
