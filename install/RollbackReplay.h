// Replaying a rollback folder: the run that its journal recorded is undone (the previous
// installation put back) or, once the new installation was recorded, completed (what was
// moved aside deleted). The same replay ends a failed run and finishes, at the next start,
// the folder of a run that was killed.
#pragma once

#include <windows.h>

extern const char RollbackFolderName[];  // "~KLOVA Setup rollback", hidden, in the target directory
extern const char RollbackJournalName[]; // "Journal" in the rollback folder
// The value under the product key that names the rollback folder of the running (or a killed)
// installation. It is written before anything is moved aside and removed with the folder, so
// the next start finds what a killed run left wherever its target directory was.
extern const char RollbackValueName[]; // "Rollback"
// The recorded install path values that the journal keeps the previous texts of.
extern const char* const InstallPathValueNames[2]; // "IPath", "IPath2"

// Path of the file numbered number in folder ("00012.OLD"); FALSE when it does not fit.
BOOL BuildAsidePath(char* buffer, int size, const char* folder, DWORD number);

// Undoes or completes the run recorded in folder, then removes the journal, the folder and the
// value naming it. With announce, a run that is to be undone is first announced (not under /S).
// Each file that cannot be put back is named in a message and stays in the folder with the
// journal, for the next start to try again. TRUE when the folder is gone.
BOOL ReplayRollbackFolder(const char* folder, BOOL announce);
// At start: finishes the rollback folder that a killed run left (named by RollbackValueName).
void FinishLeftoverRollback();
// Removes RollbackValueName, and the product key with it when the rollback created the key and
// it is empty again.
void DeleteRollbackValue(BOOL keyCreated);
