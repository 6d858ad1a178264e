#include "install/FileCopy.h"

#include <lzexpand.h>

#include "install/InstallFile.h"
#include "install/ProgressWindow.h"
#include "install/Rollback.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/PlatformState.h"

static_assert(LZ_WRITE_ERROR == LZERROR_WRITE, "lz32's write-error code");

static BOOL BuildPath(char* buffer, int size, const char* directory, const char* name);
static HANDLE CreateTargetFile(const char* targetPath);
static void StampTargetTimes(HANDLE target, const FILETIME* sourceTime);
static BOOL GetExpandedLength(INT lz, LONG* length);

int CopyInstallFile(const char* sourceName, const char* sourceDir, const char* installedName,
                    const char* targetDir, DWORD flags) {
    char sourcePath[PATH_CHARS];
    char targetPath[PATH_CHARS];
    BOOL sourceFits = BuildPath(sourcePath, ARRAYSIZE(sourcePath), sourceDir, sourceName);
    if (!BuildPath(targetPath, ARRAYSIZE(targetPath), targetDir, installedName)) {
        // A cut path would name another file: refuse it as a target that cannot be opened.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportTargetOpenError(targetPath, flags);
        return 0;
    }

    if ((flags & IFF_ONLY_IF_ABSENT) && FileExists(targetPath))
        return 0;

    HANDLE source = INVALID_HANDLE_VALUE;
    if (sourceFits)
        source = OpenFileHandle(sourcePath, nullptr, OF_READ, 0);
    if (source == INVALID_HANDLE_VALUE) {
        if (!(flags & IFF_OPTIONAL))
            ShowMessage(PlatformState.hMainDlg, MB_ICONHAND, IDS_SOURCE_MISSING,
                        FindFileName(sourceName));
        return 0;
    }

    FILETIME sourceTime = {};
    GetFileTime(source, nullptr, nullptr, &sourceTime);

    FILETIME targetTime;
    if ((flags & IFF_ONLY_IF_NEWER) && GetFileWriteTime(targetPath, &targetTime) &&
        CompareFileTime(&targetTime, &sourceTime) >= 0) {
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
    if (!IsCompressedName(sourcePath))
        return CopyPlainFile(source, &sourceTime, sourcePath, targetPath, buffer, ARRAYSIZE(buffer),
                             flags);

    INT sourceFile = static_cast<INT>(reinterpret_cast<INT_PTR>(source));
    INT lz = LZInit(sourceFile);
    LONG expectedLength = 0;
    if (lz >= 0 && lz == sourceFile)
        lz = LZERROR_BADVALUE; // lz32 passes a file without its header through unexpanded
    else if (lz >= 0 && !GetExpandedLength(lz, &expectedLength)) {
        LZClose(lz);
        source = INVALID_HANDLE_VALUE;
        lz = LZERROR_BADVALUE;
    }
    if (lz < 0) {
        ReportCopyError(lz, sourcePath, targetPath, flags);
        if (source != INVALID_HANDLE_VALUE)
            CloseFileHandle(source);
        return 0;
    }

    HANDLE target = CreateTargetFile(targetPath);
    if (target == INVALID_HANDLE_VALUE) {
        ReportTargetOpenError(targetPath, flags);
        LZClose(lz);
        return 0;
    }

    int result = 0;
    LONG expanded = 0;
    for (;;) {
        result = LZRead(lz, buffer, ARRAYSIZE(buffer));
        if (result <= 0)
            break;
        PumpMessages();
        DWORD written = 0;
        if (!WriteFile(target, buffer, static_cast<DWORD>(result), &written, nullptr) ||
            written != static_cast<DWORD>(result)) {
            result = LZ_WRITE_ERROR;
            break;
        }
        expanded += result;
    }
    // lz32 ends a cut-off stream without an error; only the length tells.
    if (result == 0 && expanded != expectedLength)
        result = LZERROR_READ;
    if (result != 0)
        ReportCopyError(result, sourcePath, targetPath, flags);

    StampTargetTimes(target, &sourceTime);
    CloseFileHandle(target);
    LZClose(lz);
    return result == 0 ? 1 : 0;
}

int CopyPlainFile(HANDLE source, const FILETIME* sourceTime, const char* sourcePath,
                  const char* targetPath, void* buffer, DWORD bufferSize, DWORD flags) {
    HANDLE target = CreateTargetFile(targetPath);
    if (target == INVALID_HANDLE_VALUE) {
        ReportTargetOpenError(targetPath, flags);
        CloseFileHandle(source);
        return 0;
    }

    BOOL readFailed = FALSE;
    int code = 0;
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(source, buffer, bufferSize, &count, nullptr)) {
            readFailed = TRUE;
            break;
        }
        if (count == 0)
            break;
        PumpMessages();
        DWORD written = 0;
        if (!WriteFile(target, buffer, count, &written, nullptr) || written != count) {
            code = LZ_WRITE_ERROR;
            break;
        }
    }
    if (readFailed) {
        if (!(flags & IFF_SILENT))
            ShowMessage(PlatformState.hMainDlg, MB_ICONEXCLAMATION, IDS_CANNOT_READ_FILE,
                        sourcePath);
    } else if (code != 0) {
        ReportCopyError(code, sourcePath, targetPath, flags);
    }

    StampTargetTimes(target, sourceTime);
    CloseFileHandle(target);
    CloseFileHandle(source);
    return (!readFailed && code == 0) ? 1 : 0;
}

BOOL IsCompressedName(const char* path) {
    const char* extension = FindExtension(FindFileName(path));
    if (!extension || !extension[0])
        return FALSE;
    return extension[lstrlenA(extension) - 1] == '_';
}

BOOL GetFileWriteTime(const char* path, FILETIME* out) {
    WIN32_FIND_DATAA found;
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
    DWORD error = GetLastError();
    if (flags & IFF_SILENT)
        return;
    UINT id = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
                  ? IDS_TARGET_LOCKED
                  : IDS_CANNOT_OPEN_FILE;
    ShowMessage(PlatformState.hMainDlg, MB_ICONEXCLAMATION, id, targetPath);
}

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
    SetFileTime(target, sourceTime, sourceTime, sourceTime);
}

static BOOL GetExpandedLength(INT lz, LONG* length) {
    *length = LZSeek(lz, 0, 2);
    return *length >= 0 && LZSeek(lz, 0, 0) == 0;
}
