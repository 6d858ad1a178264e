// The walk over an install file table: each row copied from the setup's source directory
// into the target directory, then its follow-ups (main-library check, registration, per-user
// copy).
#pragma once

#include <windows.h>

#include "install/InstallFile.h"

// Copies every row of table into targetDir (with or without a trailing backslash). TRUE
// when the end of the table was reached; FALSE when a row stopped it (the rest untouched).
// Marks each copied row with IFF_INSTALLED.
BOOL CopyFileTable(InstallFileEntry* table, const char* targetDir);

// TRUE when every file of the install tables, and every path of the rollback folder, fits
// into a path buffer in targetDir (the target check refuses a directory that does not).
BOOL CanHoldInstallation(const char* targetDir);

// The bytes CopyFileTable would write for table from the setup's source directory: the
// expanded size of every row whose source is there, beta rows only for a beta build.
ULONGLONG SumTableBytes(const InstallFileEntry* table);

// How the copy of a whole installation ended.
enum CopyOutcome {
    COPY_DONE,      // every table of every disk was handled
    COPY_FAILED,    // a file stopped it, after its message, or an unattended run's disk did
                    // not come
    COPY_CANCELLED, // the user quit at the prompt for the next disk
};

// Copies the installation into targetDir: the main, driver and document tables, then the
// driver and document tables of every further disk of a set (asking for each disk). The
// progress count starts with the bytes of the rows found on the first disk; those of a
// further disk are added when it is in the drive. Each disk's files are checked against its
// manifest as they are copied; a damaged file ends the copy with COPY_FAILED.
CopyOutcome CopyInstallationFiles(const char* targetDir);
