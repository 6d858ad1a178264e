// The main-library check, disk sets, and the per-user copy of a file.
#pragma once

#include <windows.h>

#include "install/InstallFile.h"

constexpr int VOLUME_LABEL_CHARS = 260;
constexpr int VERIFY_CHUNK_BYTES = 32768;
constexpr DWORD MAIN_LIBRARY_RELEASE = 0x0604; // high word of an acceptable version
constexpr DWORD MAIN_LIBRARY_MIN_VERSION = 0x06040001;
extern const char MainLibraryVersionExport[]; // "_GetVN6@4"
extern const char DiskLabelPrefix[];          // "KLOVA"

// Decompresses row's source from sourceDir into a temporary file, verifies its stamp and
// version, sets MainLibraryVersion and BetaBuild, and with targetDir asks before an older
// library replaces a newer installed one. Shows its own message; FALSE stops the install.
BOOL CheckMainLibrary(const InstallFileEntry* row, const char* sourceDir, const char* targetDir);
// CheckMainLibrary for the setup's own directory, without a target.
BOOL CheckSourceMainLibrary(const InstallFileEntry* row);
// TRUE when a file at path loads and passes VerifyComponentFile; the library is freed again.
// isBeta, when given, tells whether its version resource marks a pre-release build.
BOOL ReadLibraryStamp(const char* path, DWORD* version, BOOL* isBeta = nullptr);
// 0 when module's file carries a matching checksum stamp (and, with version, exports
// _GetVN6@4, whose result is stored); else IDS_COMPONENT_CORRUPT (3006).
UINT VerifyComponentFile(HMODULE module, DWORD* version);
// Disk number from the volume label of a removable source drive ("KLOVA2", "KLOVA3E"); 0 when
// the source is not a disk of a set. isLast, when given, is set for a label ending in E.
int GetSourceDiskNumber(BOOL* isLast);
// Asks for disk SourceDiskNumber + 1 until it is in the drive. FALSE when the user quits.
BOOL PromptNextDisk(HWND owner);
// Copies targetDir\name into the user's application-data folder under Klovaw32 unless a copy
// is already there. The result is of no interest to the caller.
int CopyUserPapersFile(const char* name, const char* targetDir);
