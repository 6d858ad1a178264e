/*
 * Carries out the self-removal handover in two processes of the same program: the uninstaller
 * calls StartSelfRemoval and AwaitSelfRemoval, and the copy it starts runs FinishSelfRemoval.
 * StartSelfRemoval makes a verified copy through CreateHeldCopy, then passes its own process
 * handle and an event to it as decimal numbers on the command line. The copy reads them back with
 * ParseRemovalArguments and fills a RemovalTarget through CheckRemovalTarget. It sets the event,
 * waits for the uninstaller's process to end, and then runs RemoveTarget under the run lock. The
 * RemovalTarget is the only state carried from the check to the removal.
 */
#include "uninst/SelfRemoval.h"

#include "install/Cleanup.h"
#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallRemoval.h"
#include "install/InstallRemovalRecord.h"
#include "install/InstallationRecord.h"
#include "install/RunLock.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Sha256.h"
#include "uninst/InstallRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ParseUninstSwitches compares arguments with this text without regard to case and hands
// everything after it to FinishSelfRemoval.
const char SelfRemovalSwitch[] = "/_REMOVE=";

// Room for two quoted paths, the switch and two decimal handle values; a command that would not
// fit is never started.
constexpr int REMOVAL_COMMAND_CHARS = 2 * PATH_CHARS + 64;
// How long AwaitSelfRemoval waits for the event before it counts the handover as failed.
constexpr DWORD HANDOVER_WAIT_MS = 30000;
// With DELETE_RETRY_MS, 50 attempts 100 ms apart give the ended uninstaller's image about five
// seconds to be released before RemoveTarget falls back to the restart.
constexpr int DELETE_ATTEMPTS = 50;
constexpr DWORD DELETE_RETRY_MS = 100;
constexpr DWORD COPY_BLOCK_BYTES = 65536;
constexpr int COPY_NAME_ATTEMPTS = 256;

// GetTempPathA's result ends in a backslash, so the name is joined directly; %04X takes four hex
// digits from the low 16 bits.
static const char CopyNameFormat[] = "%sKLU%04X.tmp";

static HANDLE CreateNewCopyFile(const char* temp, char* copyPath, int size);
static BOOL CopyBytes(HANDLE source, HANDLE target, BYTE* digest, ULONGLONG* bytes);
static BOOL IsUninstallerRowName(const char* name);
static BOOL FindRecordedSelf(const char* path, const char* dir, RemovalTarget* target);
static BOOL ParseRemovalArguments(const char* arguments, HANDLE* process, HANDLE* event, char* path,
                                  int size);
static void RemoveTarget(const RemovalTarget* target);
static BOOL IsListedAgain(const char* path);

BOOL StartSelfRemoval(const char* selfPath, SelfRemoval* removal) {
    // Cleared first, so that AwaitSelfRemoval returns FALSE after any failed start.
    removal->Copy = nullptr;
    removal->Accepted = nullptr;
    lstrcpynA(removal->SelfPath, selfPath, ARRAYSIZE(removal->SelfPath));
    char copy[PATH_CHARS];
    char temp[PATH_CHARS];
    // GetTempPathA returns 0 on failure, or the size it needs when the buffer is too small; both
    // are refused.
    DWORD length = GetTempPathA(ARRAYSIZE(temp), temp);
    if (length == 0 || length >= ARRAYSIZE(temp))
        return FALSE;
    HANDLE held = CreateHeldCopy(selfPath, copy, ARRAYSIZE(copy));
    if (held == INVALID_HANDLE_VALUE)
        return FALSE;
    // The running copy cannot delete its own file, so the copy in the temporary folder is queued
    // for the next restart before it starts.
    MoveFileExA(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

    // Inheritable, so the copy receives the event; an inherited handle keeps the same value in the
    // child, which is why the numbers in the command line are valid there.
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    // Manual reset and initially unset: once the copy sets it, it stays set however late
    // AwaitSelfRemoval starts waiting.
    HANDLE accepted = CreateEventA(&inherited, TRUE, FALSE, nullptr);
    HANDLE process = nullptr;
    BOOL started = FALSE;
    PROCESS_INFORMATION info = {};
    // Turns the pseudo-handle of this process into a real, inheritable handle with only
    // SYNCHRONIZE access, enough for the copy to wait for this process to end.
    if (accepted && DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                    &process, SYNCHRONIZE, TRUE, 0)) {
        char command[REMOVAL_COMMAND_CHARS];
        // For example "C:\Temp\KLU5678.tmp" /_REMOVE=324,328 "C:\Prog\KL\UNINSTKL.EXE", with the
        // process handle first and the event second.
        int written = snprintf(command, ARRAYSIZE(command), "\"%s\" %s%lu,%lu \"%s\"", copy,
                               SelfRemovalSwitch, (unsigned long)(ULONG_PTR)process,
                               (unsigned long)(ULONG_PTR)accepted, selfPath);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        // Started in the temporary folder: a current directory cannot be removed.
        started = written > 0 && written < (int)ARRAYSIZE(command) &&
                  CreateProcessA(copy, command, nullptr, nullptr, TRUE, 0, nullptr, temp, &startup,
                                 &info);
    }
    // The image is mapped now: the copy can no longer be changed under the running process.
    CloseHandle(held);
    // The child has its own inherited handle; this one is no longer needed.
    if (process)
        CloseHandle(process);
    if (!started) {
        DeleteFileA(copy);
        if (accepted)
            CloseHandle(accepted);
        WriteLog("The removal copy of %s could not be started", selfPath);
        return FALSE;
    }
    // Only the process handle is kept, for the wait in AwaitSelfRemoval.
    CloseHandle(info.hThread);
    removal->Copy = info.hProcess;
    removal->Accepted = accepted;
    WriteLog("Started the removal copy %s for %s", copy, selfPath);
    return TRUE;
}

BOOL AwaitSelfRemoval(SelfRemoval* removal) {
    if (!removal->Copy)
        return FALSE;
    // When both handles are signalled, the wait reports the lowest index, so a copy that set the
    // event and then ended still counts as a handover.
    HANDLE waits[2] = {removal->Accepted, removal->Copy};
    // A copy that refused and exited gives WAIT_OBJECT_0 + 1, and a silent one gives WAIT_TIMEOUT;
    // both count as no handover.
    BOOL handedOver = WaitForMultipleObjects(2, waits, FALSE, HANDOVER_WAIT_MS) == WAIT_OBJECT_0;
    CloseHandle(removal->Copy);
    CloseHandle(removal->Accepted);
    // Nulled so that a second call returns FALSE at the first check.
    removal->Copy = nullptr;
    removal->Accepted = nullptr;
    if (handedOver)
        WriteLog("The removal copy holds %s", removal->SelfPath);
    else
        WriteLog("No removal copy took %s", removal->SelfPath);
    return handedOver;
}

HANDLE CreateHeldCopy(const char* source, char* copyPath, int size) {
    char temp[PATH_CHARS];
    DWORD length = GetTempPathA(ARRAYSIZE(temp), temp);
    if (length == 0 || length >= ARRAYSIZE(temp))
        return INVALID_HANDLE_VALUE;
    // Sharing for reading only keeps the source from being written while its bytes are copied.
    HANDLE input = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    HANDLE output = CreateNewCopyFile(temp, copyPath, size);
    BYTE written[SHA256_DIGEST_BYTES];
    ULONGLONG writtenBytes = 0;
    BOOL copied =
        output != INVALID_HANDLE_VALUE && CopyBytes(input, output, written, &writtenBytes);
    CloseHandle(input);
    // CreateNewCopyFile has then emptied copyPath, and no file exists to delete.
    if (output == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    CloseHandle(output);

    // A program cannot be started while a handle may write its file, so the writing handle
    // is closed and the file opened again without write or delete sharing. Whatever happened
    // to it in between shows in its bytes.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (copied)
        held = CreateFileA(copyPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    BYTE found[SHA256_DIGEST_BYTES];
    ULONGLONG foundBytes = 0;
    // The reopened file must hash to the same digest and byte count as what was written; a failed
    // hash also rejects it.
    if (held != INVALID_HANDLE_VALUE &&
        (!HashOpenFileSha256(held, found, &foundBytes) || foundBytes != writtenBytes ||
         memcmp(found, written, sizeof(found)) != 0)) {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
    // Every failure after the file was created ends here, so no copy is left that was not proven.
    if (held == INVALID_HANDLE_VALUE)
        DeleteFileA(copyPath);
    return held;
}

BOOL CheckRemovalTarget(const char* path, RemovalTarget* target) {
    // Zeroed so that DirectoryCount starts at 0 and every FALSE return leaves an empty target.
    ZeroMemory(target, sizeof(*target));
    InstallRecord record;
    if (!path || !path[0] || lstrlenA(path) >= (int)ARRAYSIZE(target->Path) ||
        !ReadInstallRecord(&record) || !IsRemovableInstallDir(record.Directory) ||
        !IsOwnInstallation(&record, path))
        return FALSE;
    lstrcpynA(target->Path, path, ARRAYSIZE(target->Path));
    lstrcpynA(target->InstallDir, record.Directory, ARRAYSIZE(target->InstallDir));
    target->ByNames = !record.Recorded;
    char longPath[PATH_CHARS];
    // The name is compared in its long form, so a short name for the same file still matches the
    // uninstaller row.
    GetLongFormPath(path, longPath, ARRAYSIZE(longPath));
    if (!IsUninstallerRowName(FindFileName(longPath)))
        return FALSE;
    // Without a record the name decides; with one, the file must also be found in the record.
    return !record.Recorded || FindRecordedSelf(path, record.Directory, target);
}

int FinishSelfRemoval(const char* arguments) {
    HANDLE process = nullptr;
    HANDLE accepted = nullptr;
    char path[PATH_CHARS];
    if (!ParseRemovalArguments(arguments, &process, &accepted, path, ARRAYSIZE(path)))
        return 1;
    // The target holds ten path buffers and is taken from the heap; a null result counts as a
    // refusal.
    RemovalTarget* target = static_cast<RemovalTarget*>(malloc(sizeof(RemovalTarget)));
    // Checked while the uninstaller waits, before it removes the record.
    BOOL holding = target && CheckRemovalTarget(path, target);
    // Set only after the check passes; on a refusal the uninstaller's wait ends when this process
    // exits.
    if (holding)
        SetEvent(accepted);
    CloseHandle(accepted);
    if (holding) {
        // The uninstaller's file can only go once its process has ended.
        WaitForSingleObject(process, INFINITE);
        // Never beside a setup: it may be installing into this very directory.
        HANDLE runLock = WaitForRunLock();
        if (!IsListedAgain(target->Path))
            RemoveTarget(target);
        ReleaseRunLock(runLock);
    }
    CloseHandle(process);
    free(target);
    // The exit code tells only whether the file was held, not whether its removal succeeded.
    return holding ? 0 : 1;
}

// "KLUxxxx.tmp" in temp that did not exist before: an existing name could be a link that
// another user placed there.
static HANDLE CreateNewCopyFile(const char* temp, char* copyPath, int size) {
    // Each attempt adds 0x9E37 to the seed. With a seed of 0x12345678, attempt 0 gives KLU5678.tmp
    // and attempt 1 gives KLUF4AF.tmp (0x5678 + 0x9E37).
    DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 8);
    for (int attempt = 0; attempt < COPY_NAME_ATTEMPTS; ++attempt) {
        int length = snprintf(copyPath, size, CopyNameFormat, temp,
                              (unsigned)((seed + attempt * 0x9E37u) & 0xFFFF));
        // A cut name would point at another file, so the search ends.
        if (length <= 0 || length >= size)
            break;
        // CREATE_NEW fails when anything, a link included, already has the name; share mode 0
        // admits no other opener.
        HANDLE file = CreateFileA(copyPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a name that is taken leads to another attempt; any other error, such as access
        // denied, ends the search.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    // Emptied on failure; CreateHeldCopy relies on this.
    copyPath[0] = '\0';
    return INVALID_HANDLE_VALUE;
}

// Copies source to target and hashes what was written.
static BOOL CopyBytes(HANDLE source, HANDLE target, BYTE* digest, ULONGLONG* bytes) {
    *bytes = 0;
    BYTE* buffer = static_cast<BYTE*>(malloc(COPY_BLOCK_BYTES));
    Sha256Hash hash;
    BOOL done = buffer && BeginSha256(&hash);
    while (done) {
        DWORD count = 0;
        DWORD written = 0;
        // A failed read aborts the copy; a read of zero bytes is the end of the file.
        if (!ReadFile(source, buffer, COPY_BLOCK_BYTES, &count, nullptr)) {
            done = FALSE;
            break;
        }
        if (count == 0)
            break;
        // A short write or a failed hash step clears done and ends the loop.
        done = WriteFile(target, buffer, count, &written, nullptr) && written == count &&
               AddSha256(&hash, buffer, count);
        *bytes += count;
    }
    if (done)
        done = EndSha256(&hash, digest);
    else if (buffer)
        CancelSha256(&hash);
    free(buffer);
    return done;
}

static BOOL IsUninstallerRowName(const char* name) {
    // The table ends at the row with a null InstalledName; names compare without regard to case,
    // and only rows flagged IFF_UNINSTALLER count.
    for (const InstallFileEntry* row = MainFileTable; row->InstalledName; ++row) {
        if ((row->Flags & IFF_UNINSTALLER) && lstrcmpiA(row->InstalledName, name) == 0)
            return TRUE;
    }
    return FALSE;
}

// path must be a file that the record lists and that is still as the setup wrote it; the
// recorded directories that hold it go with it, deepest first.
static BOOL FindRecordedSelf(const char* path, const char* dir, RemovalTarget* target) {
    int count = 0;
    // The entries are taken from the heap and freed at the end.
    RecordEntry* entries = ReadInstallationRecord(dir, &count, nullptr);
    if (!entries)
        return FALSE;
    BOOL found = FALSE;
    for (int i = 0; i < count && !found; ++i) {
        const RecordEntry& entry = entries[i];
        // The file names are compared first; IsSameFileObject only runs for entries with the same
        // name.
        if (entry.Kind != RECORD_FILE ||
            lstrcmpiA(FindFileName(entry.Name), FindFileName(path)) != 0 ||
            !IsSameFileObject(entry.Name, path))
            continue;
        RemovalOutcome outcome;
        // The handle only proves that the file matches the entry's Data, and is closed at once.
        HANDLE file = OpenRecordedFile(path, entry.Data, 0, &outcome);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            found = TRUE;
        }
    }
    // Runs only when the file was found; directories beyond REMOVAL_DIRECTORIES are skipped.
    for (int i = 0; found && i < count; ++i) {
        const RecordEntry& entry = entries[i];
        if (entry.Kind != RECORD_DIRECTORY || !IsPathInsideDirectory(path, entry.Name) ||
            target->DirectoryCount >= REMOVAL_DIRECTORIES)
            continue;
        // Kept in order of length, longest first: a directory before those above it.
        int at = target->DirectoryCount++;
        // Insertion step: with C:\A\B held, adding C:\A\B\C moves C:\A\B to slot 1 and puts the
        // longer path in slot 0.
        while (at > 0 && lstrlenA(target->Directories[at - 1]) < lstrlenA(entry.Name)) {
            lstrcpynA(target->Directories[at], target->Directories[at - 1], PATH_CHARS);
            --at;
        }
        lstrcpynA(target->Directories[at], entry.Name, PATH_CHARS);
    }
    free(entries);
    return found;
}

// "<process>,<event> "<path>"".
static BOOL ParseRemovalArguments(const char* arguments, HANDLE* process, HANDLE* event, char* path,
                                  int size) {
    char* end = nullptr;
    unsigned long processValue = strtoul(arguments, &end, 10);
    // A value of zero, which also results when no digits are read, is refused, as is a missing
    // comma.
    if (!processValue || !end || *end != ',')
        return FALSE;
    unsigned long eventValue = strtoul(end + 1, &end, 10);
    // Anything between the event number and the first quote is skipped.
    const char* quote = end ? strchr(end, '"') : nullptr;
    if (!eventValue || !quote)
        return FALSE;
    lstrcpynA(path, quote + 1, size);
    char* closing = strchr(path, '"');
    // lstrcpynA cuts at size, so a path too long for the buffer loses its closing quote and is
    // refused.
    if (!closing)
        return FALSE;
    *closing = '\0';
    *process = (HANDLE)(ULONG_PTR)processValue;
    *event = (HANDLE)(ULONG_PTR)eventValue;
    return TRUE;
}

// A setup that ran after the uninstaller ended may have installed into the directory again:
// the uninstaller there is then that installation's own, listed in its uninstall entry.
static BOOL IsListedAgain(const char* path) {
    char command[PATH_CHARS];
    return ReadUninstallCommand(command, ARRAYSIZE(command)) && IsSameFileObject(command, path);
}

// The retries first, then the restart; after that the directories, each removed only if it is
// empty.
static void RemoveTarget(const RemovalTarget* target) {
    // The image can stay mapped for a moment after its process has ended.
    BOOL deleted = FALSE;
    for (int attempt = 0; attempt < DELETE_ATTEMPTS; ++attempt) {
        deleted = DeleteFileForced(target->Path);
        if (deleted)
            break;
        Sleep(DELETE_RETRY_MS);
    }
    if (!deleted)
        MarkForRemovalAtRestart(target->Path);
    // Without a record the whole installation directory goes, and only if it still passes
    // IsRemovableInstallDir.
    if (target->ByNames) {
        if (IsRemovableInstallDir(target->InstallDir))
            RemoveInstallDirectory(target->InstallDir);
        return;
    }
    for (int i = 0; i < target->DirectoryCount; ++i) {
        // Deepest first, so each parent is reached after its children are gone. A directory is
        // queued for the restart only when the file itself waits for it, and so it is queued after
        // the file.
        if (RemoveRecordedDirectory(target->Directories[i]) == REMOVAL_NOT_EMPTY && !deleted)
            MarkForRemovalAtRestart(target->Directories[i]);
    }
}
