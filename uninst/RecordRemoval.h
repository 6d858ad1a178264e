// Removing an installation by its record: what the setup wrote, and nothing else.
#pragma once

#include <windows.h>

#include "install/InstallationRecord.h"
#include "uninst/RemovalReport.h"

struct RecordRemoval {
    char InstallDir[PATH_CHARS]; // long form, without a trailing backslash
    char SelfPath[PATH_CHARS];   // long form of the running uninstaller's file
    RecordEntry* Entries;        // paths in their long form
    BYTE* Outcomes;              // per entry: the RemovalOutcome once acted on
    int Count;
    int SelfIndex; // the entry of the running uninstaller's file, or -1 when it has none
};

// Reads the record of the installation in installDir; selfPath is the running uninstaller.
// FALSE when there is no record (or no memory).
BOOL BeginRecordRemoval(RecordRemoval* removal, const char* installDir, const char* selfPath);
// Removes what the record lists, in this order: the shortcuts (and the folders they leave
// empty), the associations (each given back from its backup), the components' registration,
// the files (except the running uninstaller's), the directories (except those that hold it).
// Every item that stays is added to report; the installation directory that the setup did not
// create is noted as found.
void RemoveRecordedItems(RecordRemoval* removal, RemovalReport* report);
// TRUE when the running uninstaller's file is recorded and still as the setup wrote it, so the
// removal copy may take it; a changed one is added to report as kept.
BOOL IsSelfRemovable(RecordRemoval* removal, RemovalReport* report);
// The recorded directories that hold the running uninstaller, once the copy holds its file
// (handedOver) or not: without the copy the file and, when nothing else keeps them, these
// directories are marked for removal at the next restart. What else keeps them is reported.
void FinishRecordedDirectories(RecordRemoval* removal, RemovalReport* report, BOOL handedOver);
void EndRecordRemoval(RecordRemoval* removal);
