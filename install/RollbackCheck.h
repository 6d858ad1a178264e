// What a rollback record may name. A run only ever touches files directly in its target
// directory, in the previous installation's directory and in the product's per-user folder,
// and registers only the components of the install tables; a record that names anything
// else was not written by the setup, and the writer holds itself to the same rule.
#pragma once

#include <windows.h>

#include "install/RollbackJournal.h"
#include "install/RollbackRuns.h"

// TRUE when record may be acted on for run, whose target directory is targetDir (the
// directory that holds its rollback folder).
BOOL IsRollbackRecordAllowed(const RollbackRun* run, const char* targetDir,
                             const RollbackRecord* record);
// TRUE when path names a file directly in dir: its directory part is dir (case aside, or the
// same directory by another spelling) and its name is a plain file name.
BOOL IsFileDirectlyIn(const char* path, const char* dir);
// The directory part of path, without a trailing backslash. FALSE when there is none or it
// does not fit (size in characters).
BOOL SplitDirectory(const char* path, char* dir, int size);
