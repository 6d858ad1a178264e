// The registry's word on the rollbacks that are not finished. Only administrators can write
// under the product key, while anyone may be able to write in a target directory, so a
// rollback folder and its journal count as a run's only when its value here names them.
// Values of HKLM\SOFTWARE\KLOVA:
//
//   "Rollback"                 the rollback folder of the latest unfinished run, as long as
//                              there is one
//   "Rollback <identifier>"    one value per unfinished run, named by its random identifier
//                              (32 hexadecimal digits), which its journal carries too;
//                              REG_MULTI_SZ, one "name=text" line each:
//       Folder=                the run's rollback folder
//       Previous=              the previous installation's directory (no line: none)
//       UserFolder=            the per-user folder, once the run makes a copy there
//       IPath=, IPath2=        their texts before the run wrote them (no line: none)
//       PathValues=Yes         once those two are kept
//       Aside<n>=              the SHA-256 (hex) of the file that journal record n moved into
//                              the rollback folder, taken before it left its place: what
//                              comes back from a folder that others may write must be that
#pragma once

#include <windows.h>

#include "install/RollbackJournal.h"
#include "support/FilePath.h"

extern const char RollbackValueName[];             // "Rollback"
extern const char* const InstallPathValueNames[2]; // "IPath", "IPath2"

struct RollbackRun {
    BOOL HasId; // FALSE for a "Rollback" value that no run key names (left by an older setup)
    BYTE Id[ROLLBACK_RUN_ID_BYTES];
    char Folder[PATH_CHARS];
    char PreviousDir[PATH_CHARS]; // "" when there was no previous installation
    char UserFolder[PATH_CHARS];  // "" until the run made a per-user copy
    BOOL PathValuesKept;
    BOOL HadPathValue[2];
    char PathValue[2][PATH_CHARS];
};

// Enters a new run with a fresh random identifier, folder and previousDir (may be null), and
// flushes the registry. keyCreated: the product key was made for it. FALSE when the entry
// cannot be written; then nothing of it is left.
BOOL CreateRollbackRun(RollbackRun* run, const char* folder, const char* previousDir,
                       BOOL* keyCreated);
// Keeps the install path values as they are now in the run's entry, flushed, before the run
// writes them. FALSE when they could not be kept.
BOOL KeepRunPathValues(RollbackRun* run);
// Enters folder as the run's per-user folder, flushed. FALSE when it could not be written.
BOOL KeepRunUserFolder(RollbackRun* run, const char* folder);
// Enters the SHA-256 of the file that record number moves aside, before it is moved. Not
// flushed: when the machine stops before the entry reaches the disk, the file stays aside.
// FALSE when it could not be written.
BOOL KeepRunAsideHash(const RollbackRun* run, DWORD number, const BYTE* digest);
// The SHA-256 entered for record number; FALSE when there is none.
BOOL FindRunAsideHash(const RollbackRun* run, DWORD number, BYTE* digest);
// Every unfinished run that the registry names, in a block to free(); null with *count 0
// when there is none.
RollbackRun* ReadRollbackRuns(int* count);
// Removes the run's entry; the "Rollback" value then names another unfinished run or goes.
// keyCreated: the product key goes too when nothing else is left in it.
void DeleteRollbackRun(const RollbackRun* run, BOOL keyCreated);
// Flushes the product key to the disk. FALSE when it cannot be opened or flushed.
BOOL FlushProductKey();
