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
