// Copying one file from the installation medium: plain or expanded from lz32's format, with
// the source's times, and the messages for what goes wrong.
#pragma once

#include <windows.h>

#include "support/FilePath.h"
#include "support/Sha256.h"

// Bytes read and written at a time. lz32 expands the same bytes whatever the count asked for,
// and a few large blocks cost far less than many small ones under Wine.
constexpr DWORD COPY_BLOCK_BYTES = 32768;
constexpr int LZ_WRITE_ERROR = -4; // lz32's code for a failed write

// What the last successful CopyInstallFile or CopyPlainFile wrote: the target's full path, the
// bytes written and their SHA-256, taken from the bytes as they were written. Written is FALSE
// when that call wrote nothing (kept the target, or failed); Hashed is FALSE when the system
// could not hash. SourceDamaged is TRUE when the last call failed because the installation
// medium is damaged (install/MediumCheck.h): then no copy of the file is left at the target.
struct CopiedFileFacts {
    BOOL Written;
    BOOL Hashed;
    BOOL SourceDamaged;
    char Path[PATH_CHARS];
    ULONGLONG Bytes;
    BYTE Sha256[SHA256_DIGEST_BYTES];
};
const CopiedFileFacts* GetLastCopiedFile();

// Copies sourceDir\sourceName to targetDir\installedName, expanding a compressed source.
// flags: IFF_OPTIONAL, IFF_ONLY_IF_NEWER, IFF_ONLY_IF_ABSENT, IFF_SILENT, IFF_COUNT_PROGRESS.
// Messages are pumped by time while it copies (PumpMessagesWhenDue). A copy from the setup's
// directory is checked against the medium's manifest before it counts as copied; a damaged
// one is deleted again. Returns 1 when the file was copied (or left alone under
// IFF_ONLY_IF_NEWER, or when the target is the source file itself, which keeps its bytes), 0
// otherwise; failures are reported by message unless IFF_SILENT (IFF_OPTIONAL only for a
// missing source that the manifest does not list).
int CopyInstallFile(const char* sourceName, const char* sourceDir, const char* installedName,
                    const char* targetDir, DWORD flags);

// Copies the open source byte for byte into a new targetPath, bufferSize bytes at a time,
// and gives the target sourceTime as all three times. Always closes source. 1/0. flags as
// for CopyInstallFile; no manifest check.
int CopyPlainFile(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                  const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags);

// The bytes a copy of the file at path gives, expanded when expand is TRUE (lz32's form), as
// stored otherwise: their count in *bytes and their SHA-256 in digest. Nothing is written.
// FALSE when the file cannot be read or expanded, a compressed one ends before the length
// its header gives, or the system cannot hash.
BOOL HashSourceFile(const char* path, BOOL expand, BYTE* digest, ULONGLONG* bytes);

// The bytes a copy of the source at path writes: for a compressed name the expanded length
// that its header gives, else the file's size. FALSE when the file cannot be opened or a
// compressed one has no valid header.
BOOL GetCopiedFileSize(const char* path, ULONGLONG* bytes);

// TRUE when the extension of path's file-name part ends in '_' (KLOVAW32.DL_).
BOOL IsCompressedName(const char* path);

// Last-write time of the file or directory at path; FALSE when nothing is there.
BOOL GetFileWriteTime(const char* path, FILETIME* out);

// Copy failure by lz32 code: -4 is a failed write (3005), any other a failed expansion
// (3018). Nothing under IFF_SILENT.
void ReportCopyError(int code, const char* sourcePath, const char* targetPath, DWORD flags);
// The target could not be created; reads GetLastError, so call it right after the failure.
// Nothing under IFF_SILENT, nor after a refusal that the rollback has reported already.
void ReportTargetOpenError(const char* targetPath, DWORD flags);
