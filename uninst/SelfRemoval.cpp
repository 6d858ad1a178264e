#include "uninst/SelfRemoval.h"

#include "install/Cleanup.h"
#include "install/InstallPath.h"
#include "install/InstallRemoval.h"
#include "install/RunLock.h"
#include "support/FilePath.h"

#include <cstdio>
#include <cstdlib>

const char SelfRemovalSwitch[] = "/_REMOVE=";

constexpr int REMOVAL_COMMAND_CHARS = 2 * PATH_CHARS + 64;
constexpr DWORD ORIGINAL_END_WAIT_MS = 60000;
constexpr int DELETE_ATTEMPTS = 50;
constexpr DWORD DELETE_RETRY_MS = 100;

static const char CopyPrefix[] = "KLU";

static BOOL GetModulePath(char* buffer, int size);
static BOOL IsSameDirectory(const char* first, const char* second);

BOOL IsRunningFromDirectory(const char* dir, char* name, int size) {
    char path[PATH_CHARS];
    if (!GetModulePath(path, ARRAYSIZE(path)))
        return FALSE;
    char* fileName = FindFileName(path);
    if (fileName <= path)
        return FALSE;
    lstrcpynA(name, fileName, size);
    fileName[-1] = '\0';
    return IsSameDirectory(path, dir);
}

BOOL StartSelfRemoval() {
    char self[PATH_CHARS];
    char temp[PATH_CHARS];
    char copy[PATH_CHARS];
    DWORD length = GetTempPathA(ARRAYSIZE(temp), temp);
    if (!GetModulePath(self, ARRAYSIZE(self)) || length == 0 || length >= ARRAYSIZE(temp) ||
        !GetTempFileNameA(temp, CopyPrefix, 0, copy))
        return FALSE;
    if (!CopyFileA(self, copy, FALSE)) {
        DeleteFileA(copy);
        return FALSE;
    }
    MoveFileExA(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process,
                         SYNCHRONIZE, TRUE, 0))
        return FALSE;
    char command[REMOVAL_COMMAND_CHARS];
    int written = snprintf(command, ARRAYSIZE(command), "\"%s\" %s%lu \"%s\"", copy,
                           SelfRemovalSwitch, (unsigned long)(ULONG_PTR)process, self);
    BOOL started = FALSE;
    if (written > 0 && written < (int)ARRAYSIZE(command)) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        // Started in the temporary folder: a current directory cannot be removed.
        started = CreateProcessA(copy, command, nullptr, nullptr, TRUE, 0, nullptr, temp, &startup,
                                 &info);
        if (started) {
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
    CloseHandle(process);
    return started;
}

int FinishSelfRemoval(const char* arguments) {
    char* end = nullptr;
    unsigned long handleValue = strtoul(arguments, &end, 10);
    const char* quote = end ? strchr(end, '"') : nullptr;
    if (!handleValue || !quote)
        return 1;
    char original[PATH_CHARS];
    lstrcpynA(original, quote + 1, ARRAYSIZE(original));
    char* closing = strchr(original, '"');
    if (!closing)
        return 1;
    *closing = '\0';

    HANDLE process = (HANDLE)(ULONG_PTR)handleValue;
    WaitForSingleObject(process, ORIGINAL_END_WAIT_MS);
    CloseHandle(process);
    // Never beside a setup: it may be installing into this very directory.
    HANDLE runLock = WaitForRunLock();

    char directory[PATH_CHARS];
    lstrcpynA(directory, original, ARRAYSIZE(directory));
    char* name = FindFileName(directory);
    if (name > directory)
        name[-1] = '\0';
    // A setup that ran between the uninstaller's end and now may have installed here again:
    // the uninstaller in the directory is then that installation's own.
    char installed[PATH_CHARS];
    if (name > directory && LoadInstallPath(installed, ARRAYSIZE(installed), TRUE) &&
        IsSameDirectory(installed, directory)) {
        ReleaseRunLock(runLock);
        return 0;
    }

    // The image can stay mapped for a moment after its process has ended.
    for (int attempt = 0; attempt < DELETE_ATTEMPTS && !DeleteFileForced(original); ++attempt)
        Sleep(DELETE_RETRY_MS);
    if (name > directory && IsRemovableInstallDir(directory))
        RemoveInstallDirectory(directory);
    ReleaseRunLock(runLock);
    return 0;
}

static BOOL GetModulePath(char* buffer, int size) {
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    return length > 0 && length < (DWORD)size;
}

// Without regard to case or to the short and long forms of the names.
static BOOL IsSameDirectory(const char* first, const char* second) {
    char a[PATH_CHARS];
    char b[PATH_CHARS];
    const char* paths[2] = {first, second};
    char* forms[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        DWORD length = GetLongPathNameA(paths[i], forms[i], PATH_CHARS);
        if (length == 0 || length >= PATH_CHARS)
            lstrcpynA(forms[i], paths[i], PATH_CHARS);
        if (lstrlenA(forms[i]) > 3)
            RemoveTrailingBackslash(forms[i]);
    }
    return lstrcmpiA(a, b) == 0;
}
