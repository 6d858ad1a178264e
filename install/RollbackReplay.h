// Replaying a rollback folder: the run that its journal recorded is undone (the previous
// installation put back) or, once the new installation was recorded, completed (what was
// moved aside deleted). The same replay ends a failed run and finishes, at the next start,
// the folder of a run that was killed.
//
// Only a run that the registry names is replayed (RollbackRuns.h), and only when its journal
// carries the run's identifier, no other process holds it open, and every record names what
// the run may touch (RollbackCheck.h). A folder that fails this is not the run's: it is never
// replayed nor deleted, but renamed aside when it is in the way, and named in the log.
#pragma once

#include <windows.h>

#include "install/RollbackRuns.h"

// The names are short enough that every path of the folder is no longer than the longest
// file name of the install tables in the target directory.
extern const char RollbackFolderName[];  // "~KLOVA", hidden, in the target directory
extern const char RollbackJournalName[]; // "J" in the rollback folder
constexpr DWORD ROLLBACK_MAX_ASIDE_NUMBER = 999999;

// Path of the file numbered number in folder ("folder\12"); FALSE when it does not fit or
// the number is beyond ROLLBACK_MAX_ASIDE_NUMBER.
BOOL BuildAsidePath(char* buffer, int size, const char* folder, DWORD number);

enum ReplayOutcome {
    REPLAY_FINISHED,    // undone or completed: the folder and the run's entry are gone
    REPLAY_SET_ASIDE,   // the folder was not the run's: renamed aside or left, the entry gone
    REPLAY_KEPT,        // not finished (a file could not be put back, the journal is held
                        // open, ...): the folder and the entry stay for another try
    REPLAY_UNREACHABLE, // the folder cannot be reached now (drive or share missing): kept
};

// Undoes or completes run. journal: the run's journal when this process has it open (it is
// closed here), else INVALID_HANDLE_VALUE. With announce, a run that is to be undone is first
// announced (not under /S). Each file that cannot be put back is named in a message and stays
// in the folder with the journal, for the next start to try again.
ReplayOutcome ReplayRollbackRun(const RollbackRun* run, HANDLE journal, BOOL announce);
// Replays the run that the registry names with folder, or sets folder aside when none does.
// TRUE when nothing is left at folder.
BOOL ReplayRollbackFolder(const char* folder, BOOL announce);
// At start (and before the uninstaller removes anything): finishes every run that a killed
// setup left. A run whose folder cannot be reached is named in a message (not under /S) and
// kept for a later start. TRUE when no unfinished run is left.
BOOL FinishLeftoverRollback();
// Removes targetDir and the directories above it up to outermost, the outermost one that a
// run created for it, each as long as it is empty: a directory that was there before stays.
void RemoveCreatedDirectories(const char* targetDir, const char* outermost);
// TRUE when an unfinished run has its rollback folder at folder (the run is copied to *run
// when run is not null).
BOOL FindRollbackRun(const char* folder, RollbackRun* run);
