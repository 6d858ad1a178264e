// The copy engine: copies the rows of an install file table from the setup's source
// directory into the target directory, expanding LZ-compressed sources, and keeps the
// interface alive while it works.
#pragma once

#include <windows.h>

#include "install/InstallFile.h"

constexpr DWORD COPY_BLOCK_BYTES = 512;   // one block per PumpMessages call
constexpr int PROGRESS_TEXT_BYTES = 260;  // formatted progress line
constexpr int PROGRESS_FORMAT_BYTES = 80; // progress message template
constexpr int LZ_WRITE_ERROR = -4;        // lz32's code for a failed write

// Copies every row of table into targetDir (with or without a trailing backslash). TRUE
// when the end of the table was reached; FALSE when a row stopped it (the rest untouched).
// Marks each copied row with IFF_INSTALLED.
BOOL CopyFileTable(InstallFileEntry* table, const char* targetDir);

// Copies sourceDir\sourceName to targetDir\installedName, expanding a compressed source.
// flags: IFF_OPTIONAL, IFF_ONLY_IF_NEWER, IFF_ONLY_IF_ABSENT, IFF_SILENT. Returns 1 when
// the file was copied (or left alone under IFF_ONLY_IF_NEWER), 0 otherwise; failures are
// reported by message unless IFF_SILENT (IFF_OPTIONAL only for a missing source).
int CopyInstallFile(const char* sourceName, const char* sourceDir, const char* installedName,
                    const char* targetDir, DWORD flags);

// Copies the open source byte for byte into a new targetPath, bufferSize bytes at a time,
// and gives the target sourceTime as all three times. Always closes source. 1/0.
int CopyPlainFile(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                  const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags);

// TRUE when the extension of path's file-name part ends in '_' (KLOVAW32.DL_).
BOOL IsCompressedName(const char* path);

// Last-write time of the file or directory at path; FALSE when nothing is there.
BOOL GetFileWriteTime(const char* path, FILETIME* out);

// Copy failure by lz32 code: -4 is a failed write (3005), any other a failed expansion
// (3018). Nothing under IFF_SILENT.
void ReportCopyError(int code, const char* sourcePath, const char* targetPath, DWORD flags);
// The target could not be created; reads GetLastError, so call it right after the failure.
// Nothing under IFF_SILENT.
void ReportTargetOpenError(const char* targetPath, DWORD flags);

// Puts message messageId, formatted with name, into the progress window, when there is one.
void SetProgressText(const char* name, UINT messageId);
// "Now copying ... file..." for name.
void ShowCopyingFile(const char* name);

// Handles every message waiting in the thread's queue, offering each first to the main
// and the progress dialog; returns when the queue is empty.
void PumpMessages();

// Dialog procedure of the modeless progress window (dialog IDD_PROGRESS).
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
