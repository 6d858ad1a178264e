/*
 * Copies one installation file to its target, either byte for byte or expanded through lz32's
 * functions, which are looked up by name. Every written block passes through WriteBlock, which
 * counts it into the shared LastCopy and feeds a background SHA-256. BeginTargetFacts must come
 * before the first write and EndTargetFacts after the last; that flushes the file before Written
 * is set. A copy from a manifest entry is then checked by size and hash, and a damaged copy is
 * deleted after its handle is closed. The same static is what GetLastCopiedFile hands out.
 */
#include "install/FileCopy.h"

#include <lzexpand.h>

#include <cstring>

#include "install/InstallFile.h"
#include "install/MediumCheck.h"
#include "install/ProgressWindow.h"
#include "install/Rollback.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/HashWorker.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/PlatformState.h"
#include "support/SystemLibrary.h"

// ReportCopyError tells a write failure from an expansion failure by this value, so it must equal
// lzexpand.h's code.
static_assert(LZ_WRITE_ERROR == LZERROR_WRITE, "lz32's write-error code");

// The header of a file in lz32's format: the signature, the method, the last character of
// the name, then the expanded length (32 bits, low byte first).
static const BYTE LzSignature[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
// The expanded length follows 8 signature bytes, 1 method byte and 1 name character: offset 10,
// and 10 + 4 gives the 14 header bytes.
constexpr int LZ_LENGTH_OFFSET = 10;
constexpr int LZ_HEADER_BYTES = 14;

static SystemProc<decltype(&LZInit)> LzInitProc("lz32.dll", "LZInit");
static SystemProc<decltype(&LZRead)> LzReadProc("lz32.dll", "LZRead");
static SystemProc<decltype(&LZSeek)> LzSeekProc("lz32.dll", "LZSeek");
static SystemProc<decltype(&LZClose)> LzCloseProc("lz32.dll", "LZClose");

// The file being written: its bytes are hashed as they go out.
static CopiedFileFacts LastCopy;

static BOOL BuildPath(char* buffer, int size, const char* directory, const char* name);
static void BeginTargetFacts(const char* targetPath);
static BOOL EndTargetFacts(HANDLE target, BOOL written);
static HANDLE CreateTargetFile(const char* targetPath);
static void StampTargetTimes(HANDLE target, const FILETIME* sourceTime);
static BOOL GetExpandedLength(INT lz, LONG* length);
static void CloseExpander(INT lz);
static BOOL WriteBlock(HANDLE target, const void* buffer, DWORD count, DWORD flags);
static int CopyPlainBytes(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                          const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags,
                          const ManifestEntry* expected);
static void DiscardDamagedCopy(const char* targetPath);
static void LogCopyResult(BOOL copied, const char* sourcePath, const char* targetPath,
                          ULONGLONG bytes, DWORD startTick);

// Each copy overwrites this one static, so a caller must read it before starting the next copy.
const CopiedFileFacts* GetLastCopiedFile() {
    return &LastCopy;
}

int CopyInstallFile(const char* sourceName, const char* sourceDir, const char* installedName,
                    const char* targetDir, DWORD flags) {
    // Reset before any early return, so a call that writes nothing never shows the previous copy's
    // facts.
    LastCopy.Written = FALSE;
    LastCopy.SourceDamaged = FALSE;
    char sourcePath[PATH_CHARS];
    char targetPath[PATH_CHARS];
    // A cut source path is not refused here. It only leaves the source unopened, so it is treated
    // below as a missing or damaged source.
    BOOL sourceFits = BuildPath(sourcePath, ARRAYSIZE(sourcePath), sourceDir, sourceName);
    if (!BuildPath(targetPath, ARRAYSIZE(targetPath), targetDir, installedName)) {
        // A cut path would name another file: refuse it as a target that cannot be opened.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        // targetPath holds the cut join at this point, and the message shows that.
        ReportTargetOpenError(targetPath, flags);
        return 0;
    }

    // Returns 0, unlike IFF_ONLY_IF_NEWER, which returns 1 for a kept target.
    if ((flags & IFF_ONLY_IF_ABSENT) && FileExists(targetPath)) {
        WriteLog("Kept %s: the file exists already", targetPath);
        return 0;
    }

    const ManifestEntry* expected = nullptr;
    // A FALSE result means the medium is damaged. When it succeeds, expected may stay null, and
    // then nothing below checks the copy against the manifest.
    if (!FindExpectedSourceFile(sourceDir, sourceName, flags, &expected)) {
        LastCopy.SourceDamaged = TRUE;
        return 0;
    }

    HANDLE source = INVALID_HANDLE_VALUE;
    if (sourceFits)
        source = OpenFileHandle(sourcePath, nullptr, OF_READ, 0);
    // A source the manifest lists but that cannot be opened counts as damage to the medium, not as
    // a missing file.
    if (source == INVALID_HANDLE_VALUE && expected) {
        ReportDamagedSourceFile(expected, TRUE, 0, flags);
        LastCopy.SourceDamaged = TRUE;
        return 0;
    }
    if (source == INVALID_HANDLE_VALUE) {
        WriteLog("%s %s: its source %s is missing",
                 (flags & IFF_OPTIONAL) ? "Skipped" : "Not copied", targetPath, sourcePath);
        if (!(flags & IFF_OPTIONAL))
            ShowMessage(PlatformState.hMainDlg, MB_ICONHAND, IDS_SOURCE_MISSING,
                        FindFileName(sourceName));
        return 0;
    }

    FILETIME sourceTime = {};
    // If this fails, sourceTime stays zero; any existing target then compares as new enough, and
    // the target gets zero times.
    GetFileTime(source, nullptr, nullptr, &sourceTime);

    FILETIME targetTime;
    // CompareFileTime >= 0 means the target is the same age or newer. It is kept and 1 is returned
    // with Written still FALSE.
    if ((flags & IFF_ONLY_IF_NEWER) && GetFileWriteTime(targetPath, &targetTime) &&
        CompareFileTime(&targetTime, &sourceTime) >= 0) {
        WriteLog("Kept %s: it is as new as %s", targetPath, sourcePath);
        CloseFileHandle(source);
        return 1;
    }
    // The medium unpacked into the target directory: the target is the source itself, already
    // in place, and creating it would empty both.
    if (IsSameFileObject(sourcePath, targetPath)) {
        CloseFileHandle(source);
        return 1;
    }

    char buffer[COPY_BLOCK_BYTES];
    // CopyPlainBytes closes the source itself on every path.
    if (!IsCompressedName(sourcePath))
        return CopyPlainBytes(source, &sourceTime, sourcePath, targetPath, buffer,
                              ARRAYSIZE(buffer), flags, expected);

    DWORD startTick = GetTickCount();
    // lz32 takes the handle from OpenFileHandle as an INT file handle.
    INT sourceFile = static_cast<INT>(reinterpret_cast<INT_PTR>(source));
    INT lz = LzInitProc.CallOr(LZERROR_BADINHANDLE, sourceFile);
    LONG expectedLength = 0;
    // LZInit hands back the very handle it was given when the file lacks the header, so that case
    // is refused like a bad value.
    if (lz >= 0 && lz == sourceFile)
        lz = LZERROR_BADVALUE; // lz32 passes a file without its header through unexpanded
    else if (lz >= 0 && !GetExpandedLength(lz, &expectedLength)) {
        CloseExpander(lz);
        source = INVALID_HANDLE_VALUE;
        lz = LZERROR_BADVALUE;
    }
    if (lz < 0) {
        if (expected) {
            ReportDamagedSourceFile(expected, FALSE, 0, flags);
            LastCopy.SourceDamaged = TRUE;
        } else {
            ReportCopyError(lz, sourcePath, targetPath, flags);
        }
        // The source is still open only when LZInit failed or passed the file through; otherwise
        // the expander owned it.
        if (source != INVALID_HANDLE_VALUE)
            CloseFileHandle(source);
        LogCopyResult(FALSE, sourcePath, targetPath, 0, startTick);
        return 0;
    }

    // The target is created only once the expander and its length are valid, so an unusable source
    // never empties an existing target.
    HANDLE target = CreateTargetFile(targetPath);
    if (target == INVALID_HANDLE_VALUE) {
        ReportTargetOpenError(targetPath, flags);
        CloseExpander(lz);
        LogCopyResult(FALSE, sourcePath, targetPath, 0, startTick);
        return 0;
    }

    BeginTargetFacts(targetPath);
    int result = 0;
    LONG expanded = 0;
    for (;;) {
        // LZRead gives a positive count per block, 0 at the end of the stream and a negative lz32
        // code on failure.
        result = LzReadProc.CallOr(LZERROR_BADINHANDLE, lz, buffer, (INT)ARRAYSIZE(buffer));
        if (result <= 0)
            break;
        // A short or failed write becomes LZ_WRITE_ERROR, so the disk-full message is chosen.
        if (!WriteBlock(target, buffer, static_cast<DWORD>(result), flags)) {
            result = LZ_WRITE_ERROR;
            break;
        }
        expanded += result;
    }
    // lz32 ends a cut-off stream without an error; only the length tells, unless the manifest
    // tells more from the bytes written.
    if (result == 0 && expanded != expectedLength && !expected)
        result = LZERROR_READ;
    // A failed flush also counts as a write error. On any earlier error, the FALSE call cancels
    // the background hash.
    if (result == 0 && !EndTargetFacts(target, TRUE))
        result = LZ_WRITE_ERROR;
    else if (result != 0)
        EndTargetFacts(target, FALSE);
    BOOL damaged = FALSE;
    if (result == 0 && expected) {
        damaged = !CheckCopiedSourceFile(expected, LastCopy.Bytes,
                                         LastCopy.Hashed ? LastCopy.Sha256 : nullptr, flags);
    } else if (result != 0 && result != LZ_WRITE_ERROR && expected) {
        damaged = TRUE;
        ReportDamagedSourceFile(expected, FALSE, static_cast<ULONGLONG>(expanded), flags);
    } else if (result != 0) {
        ReportCopyError(result, sourcePath, targetPath, flags);
    }

    // Times are set before the handle closes, even on failure. CloseExpander then closes the
    // source file as well.
    StampTargetTimes(target, &sourceTime);
    CloseFileHandle(target);
    CloseExpander(lz);
    // The delete follows the close, since the file cannot be deleted while its handle is open.
    if (damaged)
        DiscardDamagedCopy(targetPath);
    BOOL copied = result == 0 && !damaged;
    LogCopyResult(copied, sourcePath, targetPath, expanded, startTick);
    return copied ? 1 : 0;
}

int CopyPlainFile(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                  const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags) {
    LastCopy.SourceDamaged = FALSE;
    return CopyPlainBytes(source, sourceTime, sourcePath, targetPath, buffer, bufferSize, flags,
                          nullptr);
}

BOOL HashSourceFile(const char* path, BOOL expand, BYTE* digest, ULONGLONG* bytes) {
    if (!expand)
        return HashFileSha256(path, digest, bytes);
    *bytes = 0;
    // Opened with OF_SHARE_DENY_WRITE so the file cannot change while it is hashed.
    HANDLE file = OpenFileHandle(path, nullptr, OF_READ | OF_SHARE_DENY_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    INT handle = static_cast<INT>(reinterpret_cast<INT_PTR>(file));
    INT lz = LzInitProc.CallOr(LZERROR_BADINHANDLE, handle);
    // Without an expander, the plain handle is closed directly; after this point CloseExpander
    // closes both.
    if (lz < 0) {
        CloseFileHandle(file);
        return FALSE;
    }
    LONG expectedLength = 0;
    Sha256Hash hash = {};
    char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, COPY_BLOCK_BYTES));
    // A file without the header passes through lz32 as it is: that is no compressed file.
    BOOL read =
        lz != handle && buffer && GetExpandedLength(lz, &expectedLength) && BeginSha256(&hash);
    INT count = 0;
    while (read && (count = LzReadProc.CallOr(LZERROR_BADINHANDLE, lz, buffer,
                                              (INT)COPY_BLOCK_BYTES)) > 0) {
        read = AddSha256(&hash, buffer, static_cast<DWORD>(count));
        *bytes += static_cast<DWORD>(count);
    }
    // The stream must end with 0, not an error code, and give exactly the length the header
    // reported.
    read = read && count == 0 && *bytes == static_cast<ULONGLONG>(expectedLength);
    if (read)
        read = EndSha256(&hash, digest);
    else
        CancelSha256(&hash);
    if (buffer)
        HeapFree(GetProcessHeap(), 0, buffer);
    CloseExpander(lz);
    return read;
}

// CopyPlainFile, checking the copy against expected (null: unchecked).
static int CopyPlainBytes(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                          const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags,
                          const ManifestEntry* expected) {
    DWORD startTick = GetTickCount();
    LastCopy.Written = FALSE;
    // The source is closed here too when the target cannot be made, keeping the promise that
    // source is always closed.
    HANDLE target = CreateTargetFile(targetPath);
    if (target == INVALID_HANDLE_VALUE) {
        ReportTargetOpenError(targetPath, flags);
        CloseFileHandle(source);
        LogCopyResult(FALSE, sourcePath, targetPath, 0, startTick);
        return 0;
    }
    BeginTargetFacts(targetPath);

    BOOL readFailed = FALSE;
    int code = 0;
    ULONGLONG copied = 0;
    for (;;) {
        DWORD count = 0;
        // A failed ReadFile is a read error; a count of 0 is the normal end of the file.
        if (!ReadFile(source, buffer, bufferSize, &count, nullptr)) {
            readFailed = TRUE;
            break;
        }
        if (count == 0)
            break;
        if (!WriteBlock(target, buffer, count, flags)) {
            code = LZ_WRITE_ERROR;
            break;
        }
        copied += count;
    }
    // A flush failure counts as a write error; on a read or write failure the hash is cancelled
    // instead.
    if (!readFailed && code == 0 && !EndTargetFacts(target, TRUE))
        code = LZ_WRITE_ERROR;
    else if (readFailed || code != 0)
        EndTargetFacts(target, FALSE);
    BOOL damaged = FALSE;
    // A read failure on a listed file is medium damage. On an unlisted one it only produces the
    // cannot-read message, and IFF_SILENT suppresses even that.
    if (readFailed && expected) {
        damaged = TRUE;
        ReportDamagedSourceFile(expected, FALSE, copied, flags);
    } else if (readFailed) {
        if (!(flags & IFF_SILENT))
            ShowMessage(PlatformState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_READ_FILE,
                        sourcePath);
    } else if (code != 0) {
        ReportCopyError(code, sourcePath, targetPath, flags);
    } else if (expected) {
        damaged = !CheckCopiedSourceFile(expected, LastCopy.Bytes,
                                         LastCopy.Hashed ? LastCopy.Sha256 : nullptr, flags);
    }

    // Set on every path that created the target, before its handle closes.
    StampTargetTimes(target, sourceTime);
    CloseFileHandle(target);
    CloseFileHandle(source);
    if (damaged)
        DiscardDamagedCopy(targetPath);
    BOOL done = !readFailed && code == 0 && !damaged;
    LogCopyResult(done, sourcePath, targetPath, copied, startTick);
    return done ? 1 : 0;
}

BOOL GetCopiedFileSize(const char* path, ULONGLONG* bytes) {
    *bytes = 0;
    HANDLE file = OpenFileHandle(path, nullptr, OF_READ, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL known = FALSE;
    // A compressed file's size is read from its header without running lz32.
    if (!IsCompressedName(path)) {
        LARGE_INTEGER size;
        known = GetFileSizeEx(file, &size);
        if (known)
            *bytes = static_cast<ULONGLONG>(size.QuadPart);
    } else {
        BYTE header[LZ_HEADER_BYTES];
        DWORD count = 0;
        known = ReadFile(file, header, sizeof(header), &count, nullptr) &&
                count == sizeof(header) && memcmp(header, LzSignature, sizeof(LzSignature)) == 0;
        if (known)
            *bytes = header[LZ_LENGTH_OFFSET] | header[LZ_LENGTH_OFFSET + 1] << 8 |
                     header[LZ_LENGTH_OFFSET + 2] << 16 |
                     static_cast<DWORD>(header[LZ_LENGTH_OFFSET + 3]) << 24;
    }
    CloseFileHandle(file);
    return known;
}

BOOL IsCompressedName(const char* path) {
    // Example: "KLOVAW32.DL_" gives the extension "DL_", which ends in '_'. A name with no
    // extension or an empty one gives FALSE.
    const char* extension = FindExtension(FindFileName(path));
    if (!extension || !extension[0])
        return FALSE;
    return extension[lstrlenA(extension) - 1] == '_';
}

BOOL GetFileWriteTime(const char* path, FILETIME* out) {
    WIN32_FIND_DATAA found;
    // A directory matches as well, and only the first match's write time is used.
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(search);
    *out = found.ftLastWriteTime;
    return TRUE;
}

void ReportCopyError(int code, const char* sourcePath, const char* targetPath, DWORD flags) {
    (void)sourcePath;
    if (flags & IFF_SILENT)
        return;
    UINT id = code == LZ_WRITE_ERROR ? IDS_DISK_FULL : IDS_CANNOT_CREATE_FILE;
    ShowMessage(PlatformState.hMainDlg, MB_ICONEXCLAMATION, id, targetPath);
}

void ReportTargetOpenError(const char* targetPath, DWORD flags) {
    // Read first, before anything else can change the error code.
    DWORD error = GetLastError();
    // ERROR_ROLLBACK_REPORTED marks a refusal whose message the rollback has shown already.
    if ((flags & IFF_SILENT) || error == ERROR_ROLLBACK_REPORTED)
        return;
    // The read-only refusal in CreateTargetFile sets ERROR_ACCESS_DENIED, so it gets the
    // locked-target message.
    UINT id = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
                  ? IDS_TARGET_LOCKED
                  : IDS_CANNOT_OPEN_FILE;
    ShowMessage(PlatformState.hMainDlg, MB_ICONEXCLAMATION, id, targetPath);
}

// Returns whether the whole join fits with its terminator, counting a backslash only when
// directory is non-empty and lacks one. Example: "C:\A" and "B.DLL" need 4 + 1 + 5 = 10
// characters, so they fit a size of 11 or more.
static BOOL BuildPath(char* buffer, int size, const char* directory, const char* name) {
    JoinPath(buffer, size, directory, name);
    int directoryLength = lstrlenA(directory);
    BOOL hasSeparator = directoryLength > 0 && directory[directoryLength - 1] == '\\';
    int needed = directoryLength + (directoryLength > 0 && !hasSeparator ? 1 : 0) + lstrlenA(name);
    return needed < size;
}

static HANDLE CreateTargetFile(const char* targetPath) {
    // Windows refuses to replace a read-only file; Wine running as root would not, and
    // the user's read-only mark must hold either way.
    DWORD attributes = GetFileAttributesA(targetPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The file about to be replaced is kept until the installation is complete.
    if (!PrepareTargetFile(targetPath))
        return INVALID_HANDLE_VALUE;
    return OpenFileHandle(targetPath, nullptr, OF_WRITE | OF_CREATE, 0);
}

static void StampTargetTimes(HANDLE target, const FILETIME* sourceTime) {
    // The source time becomes the creation, last-access and last-write time alike.
    SetFileTime(target, sourceTime, sourceTime, sourceTime);
}

static BOOL GetExpandedLength(INT lz, LONG* length) {
    *length = LzSeekProc.CallOr(LONG(LZERROR_BADINHANDLE), lz, LONG(0), INT(2));
    return *length >= 0 && LzSeekProc.CallOr(LONG(LZERROR_BADINHANDLE), lz, LONG(0), INT(0)) == 0;
}

// Also closes the file handle that the expander was made from.
static void CloseExpander(INT lz) {
    // When lz32's LZClose could not be found, nothing is closed.
    if (LzCloseProc.Get())
        LzCloseProc.Get()(lz);
}

// Writes one block whole; messages are answered between blocks when their time has come.
static BOOL WriteBlock(HANDLE target, const void* buffer, DWORD count, DWORD flags) {
    PumpMessagesWhenDue();
    DWORD written = 0;
    if (!WriteFile(target, buffer, count, &written, nullptr) || written != count)
        return FALSE;
    // Bytes keeps counting even after hashing has failed; once Hashed is FALSE it stays FALSE for
    // this copy.
    LastCopy.Bytes += count;
    if (LastCopy.Hashed)
        LastCopy.Hashed = AddBackgroundSha256(buffer, count);
    // Only rows flagged IFF_COUNT_PROGRESS move the progress bar, block by block.
    if (flags & IFF_COUNT_PROGRESS)
        AddProgressDone(count);
    return TRUE;
}

// A damaged file must not stay where the product would use it; what it replaced comes back
// with the rollback.
static void DiscardDamagedCopy(const char* targetPath) {
    DeleteFileA(targetPath);
    LastCopy.Written = FALSE;
    // Setting SourceDamaged tells the caller the target is gone because of the medium, not because
    // of a disk or access failure.
    LastCopy.SourceDamaged = TRUE;
}

static void BeginTargetFacts(const char* targetPath) {
    LastCopy.Written = FALSE;
    LastCopy.Bytes = 0;
    lstrcpynA(LastCopy.Path, targetPath, ARRAYSIZE(LastCopy.Path));
    // Starts the background hash that WriteBlock feeds; EndTargetFacts must end or cancel it.
    LastCopy.Hashed = BeginBackgroundSha256();
}

// A copy counts only once its bytes are on the disk: whoever relies on it after a power loss
// (the rollback's commit) must find them there. FALSE when the flush failed.
static BOOL EndTargetFacts(HANDLE target, BOOL written) {
    // The hash is cancelled on both a failed copy and a failed flush, so a flush failure also
    // clears Hashed.
    if (!written || !FlushFileBuffers(target)) {
        CancelBackgroundSha256();
        LastCopy.Hashed = FALSE;
        return FALSE;
    }
    if (LastCopy.Hashed)
        LastCopy.Hashed = EndBackgroundSha256(LastCopy.Sha256);
    LastCopy.Written = TRUE;
    return TRUE;
}

static void LogCopyResult(BOOL copied, const char* sourcePath, const char* targetPath,
                          ULONGLONG bytes, DWORD startTick) {
    // Only a successful copy logs its time. A failure logs the bytes written before it stopped.
    if (copied)
        WriteLog("Copied %s to %s: %llu bytes in %lu ms", sourcePath, targetPath, bytes,
                 GetTickCount() - startTick);
    else
        WriteLog("Failed to copy %s to %s after %llu bytes", sourcePath, targetPath, bytes);
}
