/*
 * Removes what an installation record lists, but only after proving through an open handle that
 * each file still has its recorded size and SHA-256. OpenAndCheck is the common gate. It opens the
 * file with read sharing only, hashes it and hands the handle back, so RemoveRecordedFile deletes,
 * and UnregisterRecordedComponent runs, the very file that was checked. A sharing violation sends
 * a file to RemoveInUse, which checks what it can and marks the file for deletion at restart.
 * Directories are removed only when they are empty and removable.
 */
#include "install/InstallRemovalRecord.h"

#include "install/InstallFile.h"
#include "install/InstallRemoval.h"
#include "install/InstallationRecord.h"
#include "install/Registration.h"
#include "support/FilePath.h"
#include "support/Sha256.h"

#include <cstring>

static HANDLE OpenAndCheck(const char* path, const char* data, DWORD access, DWORD share,
                           RemovalOutcome* outcome);
static BOOL HasRecordedSize(const char* path, const char* data);
static BOOL DeleteThroughHandle(HANDLE file);
static RemovalOutcome RemoveInUse(const char* path, const char* data);
static void CloseIfOpen(HANDLE file);

HANDLE OpenRecordedFile(const char* path, const char* data, DWORD access, RemovalOutcome* outcome) {
    return OpenAndCheck(path, data, access, FILE_SHARE_READ, outcome);
}

RemovalOutcome RemoveRecordedFile(const char* path, const char* data) {
    RemovalOutcome outcome = REMOVAL_FAILED;
    // DELETE lets the checked handle mark the file for deletion, and FILE_WRITE_ATTRIBUTES lets it
    // drop the read-only attribute first. OpenAndCheck adds GENERIC_READ for the hashing.
    HANDLE file = OpenRecordedFile(path, data, DELETE | FILE_WRITE_ATTRIBUTES, &outcome);
    if (file == INVALID_HANDLE_VALUE) {
        // Only a sharing violation on opening means another program has the file. REMOVAL_GONE and
        // REMOVAL_CHANGED are returned as they are.
        if (outcome == REMOVAL_FAILED && GetLastError() == ERROR_SHARING_VIOLATION)
            return RemoveInUse(path, data);
        return outcome;
    }
    // Deleted through the handle that proved it: nothing can take its place in between.
    BOOL deleted = DeleteThroughHandle(file);
    // The disposition set through the handle takes effect when this last handle closes, so the
    // file goes here.
    CloseHandle(file);
    if (deleted)
        return REMOVAL_DONE;
    // A running program or a loaded library: its file is still the setup's.
    return MarkForRemovalAtRestart(path) ? REMOVAL_AT_RESTART : REMOVAL_FAILED;
}

RemovalOutcome RemoveRecordedDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return REMOVAL_GONE;
    // A path that is no longer a directory, or one IsRemovableInstallDir refuses (a root, a system
    // or user folder, a relative or wildcard path), is kept.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || !IsRemovableInstallDir(path))
        return REMOVAL_FAILED;
    if (RemoveDirectoryA(path))
        return REMOVAL_DONE;
    DWORD error = GetLastError();
    return error == ERROR_DIR_NOT_EMPTY ? REMOVAL_NOT_EMPTY : REMOVAL_FAILED;
}

RemovalOutcome UnregisterRecordedComponent(const char* path, DWORD flags, const char* fileData,
                                           const char* installDir, const char* companionData) {
    RemovalOutcome outcome = REMOVAL_FAILED;
    HANDLE companion = INVALID_HANDLE_VALUE;
    // Access 0 still opens for reading and hashing. The library is then held with read sharing
    // only, so it cannot be swapped while its code runs. A null fileData fails parsing and gives
    // REMOVAL_CHANGED.
    HANDLE library = OpenRecordedFile(path, fileData, 0, &outcome);
    if (library != INVALID_HANDLE_VALUE && (flags & IFF_REGISTER_OTHER_BITNESS)) {
        char program[PATH_CHARS];
        if (JoinPathChecked(program, ARRAYSIZE(program), installDir, CompanionProgramName))
            companion = OpenRecordedFile(program, companionData, 0, &outcome);
        // Without its companion the library cannot be unregistered: it stays as it is.
        if (companion == INVALID_HANDLE_VALUE && outcome == REMOVAL_GONE)
            outcome = REMOVAL_FAILED;
    }
    BOOL ready = library != INVALID_HANDLE_VALUE &&
                 (!(flags & IFF_REGISTER_OTHER_BITNESS) || companion != INVALID_HANDLE_VALUE);
    if (ready) {
        BOOL done;
        if (flags & IFF_REGISTER_OTHER_BITNESS)
            done = RegisterThroughCompanion(installDir, path, FALSE);
        else // The product's libraries may export the ANSI entry only, or only the standard one.
            done = CallRegistrationEntry(path, FALSE, TRUE) ||
                   CallRegistrationEntry(path, FALSE, FALSE);
        outcome = done ? REMOVAL_DONE : REMOVAL_FAILED;
    }
    // Both handles stay open until registration is over, so neither file can be written, renamed
    // or deleted by others while its code runs.
    CloseIfOpen(companion);
    CloseIfOpen(library);
    return outcome;
}

BOOL MarkForRemovalAtRestart(const char* path) {
    // A null new name with MOVEFILE_DELAY_UNTIL_REBOOT asks Windows to delete path when it next
    // starts.
    return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The handle is opened before anything is read, so what is checked is what stays open.
static HANDLE OpenAndCheck(const char* path, const char* data, DWORD access, DWORD share,
                           RemovalOutcome* outcome) {
    *outcome = REMOVAL_FAILED;
    ULONGLONG recordedSize = 0;
    BYTE recordedDigest[SHA256_DIGEST_BYTES];
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            *outcome = REMOVAL_GONE;
        // Only the two not-found errors mean the file is gone. The error is restored so that
        // callers of OpenRecordedFile can still read it with GetLastError.
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // A directory in the file's place, or data that does not parse (null included), means this is
    // not the setup's file.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !ParseFileRecordData(data, &recordedSize, recordedDigest)) {
        *outcome = REMOVAL_CHANGED;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ | access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A failed open keeps REMOVAL_FAILED and CreateFileA's error for the caller, for example
    // ERROR_SHARING_VIOLATION.
    if (file == INVALID_HANDLE_VALUE)
        return file;
    LARGE_INTEGER size;
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG hashed = 0;
    // The size is compared before hashing, and the count of bytes hashed must match it too. A file
    // that grew or shrank during the read is therefore not taken as the setup's.
    BOOL same = GetFileSizeEx(file, &size) && (ULONGLONG)size.QuadPart == recordedSize &&
                HashOpenFileSha256(file, digest, &hashed) && hashed == recordedSize &&
                memcmp(digest, recordedDigest, sizeof(digest)) == 0;
    if (!same) {
        CloseHandle(file);
        *outcome = REMOVAL_CHANGED;
        return INVALID_HANDLE_VALUE;
    }
    *outcome = REMOVAL_DONE;
    return file;
}

// In use by another program: what it shares decides how far the file can be checked.
static RemovalOutcome RemoveInUse(const char* path, const char* data) {
    RemovalOutcome outcome = REMOVAL_FAILED;
    // Every kind of sharing is allowed, so the open succeeds while the other program keeps the
    // file open for writing or deleting, and the full size and hash check still runs. The handle
    // is closed at once because the deletion waits for the restart.
    HANDLE file = OpenAndCheck(path, data, 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &outcome);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    } else if (outcome == REMOVAL_FAILED && GetLastError() == ERROR_SHARING_VIOLATION) {
        // Held without even read sharing: the size is all that can be compared. The removal
        // waits for the restart either way, and an unchanged size is what the setup left.
        if (!HasRecordedSize(path, data))
            return REMOVAL_CHANGED;
    } else {
        return outcome;
    }
    return MarkForRemovalAtRestart(path) ? REMOVAL_AT_RESTART : REMOVAL_FAILED;
}

static BOOL HasRecordedSize(const char* path, const char* data) {
    ULONGLONG recordedSize = 0;
    BYTE digest[SHA256_DIGEST_BYTES];
    WIN32_FILE_ATTRIBUTE_DATA found;
    if (!ParseFileRecordData(data, &recordedSize, digest) ||
        !GetFileAttributesExA(path, GetFileExInfoStandard, &found))
        return FALSE;
    // The size comes from the directory entry and needs no handle. For example, nFileSizeHigh 1
    // and nFileSizeLow 5 give 4294967301 bytes.
    ULONGLONG size = (ULONGLONG)found.nFileSizeHigh << 32 | found.nFileSizeLow;
    return size == recordedSize;
}

// A read-only file cannot be deleted: that attribute goes first.
static BOOL DeleteThroughHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
        // For SetFileInformationByHandle, zero in FileAttributes means no change. A file whose
        // only attribute was read-only therefore gets FILE_ATTRIBUTE_NORMAL to clear it. The
        // zeroed times are left as they are.
        if (!basic.FileAttributes)
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        // Its result is ignored. If the attribute stays, the disposition below fails and
        // RemoveRecordedFile falls back to marking the file for restart.
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    // This needs the DELETE access that RemoveRecordedFile asks for. The file disappears when the
    // handle is closed.
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

static void CloseIfOpen(HANDLE file) {
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}
