/*
 * Checks the main library before it is installed, and handles disk sets and the per-user copy of a
 * file. CheckMainLibrary decompresses the library from the source into a temporary file.
 * ReadLibraryStamp loads that file, and VerifyComponentFile checks its checksum stamp and asks its
 * export for the version. The version is then weighed against the installed copy, with a question
 * before a downgrade. GetSourceDiskNumber reads a disk number from a removable drive's volume
 * label, and PromptNextDisk asks until that number is one past InstallState.SourceDiskNumber.
 * Results pass through InstallState: MainLibraryVersion, BetaBuild and DowngradeAccepted from the
 * check, and SourceDriveRoot and SourceDiskNumber for the disks.
 */
#include "install/SourceMedia.h"

#include "install/Checksum.h"
#include "install/FileCopy.h"
#include "resources/resource.h"
#include "install/InstallPath.h"
#include "install/InstallState.h"
#include "install/InstallationRecord.h"
#include "install/Rollback.h"
#include "shell/ShellFolders.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"
#include "support/SystemLibrary.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>

const char MainLibraryVersionExport[] = "_GetVN6@4";
const char DiskLabelPrefix[] = "KLOVA";

constexpr int DISK_LABEL_PREFIX_CHARS = 5;
constexpr int MAX_DISK_NUMBER = 999;
constexpr int TEMP_PATH_CHARS = 260;
static const char TempFilePrefix[] = "KL";
static const char FallbackTempDir[] = "C:\\";
static_assert(sizeof(DiskLabelPrefix) == DISK_LABEL_PREFIX_CHARS + 1, "label prefix");
// The byte arithmetic in VerifyComponentFile reads a four-byte stamp at offset 32, so it holds
// only for this layout.
static_assert(COMPONENT_STAMP_OFFSET == 32 && COMPONENT_STAMP_BYTES == 4, "stamp layout");

typedef DWORD(WINAPI* VersionEntry)(DWORD which);

// The version.dll functions are looked up at run time rather than imported.
static SystemProc<decltype(&GetFileVersionInfoSizeA)>
    VersionInfoSizeProc("version.dll", "GetFileVersionInfoSizeA");
static SystemProc<decltype(&GetFileVersionInfoA)> VersionInfoProc("version.dll",
                                                                  "GetFileVersionInfoA");
static SystemProc<decltype(&VerQueryValueA)> VersionQueryProc("version.dll", "VerQueryValueA");

static BOOL IsPreReleaseFile(const char* path);
static BOOL IsAcceptableVersion(DWORD version);
static BOOL ReadSourceLabel(char* label, int size);
static void LogMissingDisk(int number);

BOOL CheckMainLibrary(const InstallFileEntry* row, const char* sourceDir, const char* targetDir) {
    const char* name = GetRowSourceName(row);

    DWORD installedVersion = 0;
    char installedPath[PATH_CHARS];
    // A missing installed file, one that fails its check, or no targetDir all leave
    // installedVersion at 0, so any acceptable source version passes the downgrade test.
    if (targetDir &&
        JoinPathChecked(installedPath, ARRAYSIZE(installedPath), targetDir, row->InstalledName) &&
        !ReadLibraryStamp(installedPath, &installedVersion))
        installedVersion = 0;

    char tempDir[TEMP_PATH_CHARS];
    DWORD tempLength = GetTempPathA(ARRAYSIZE(tempDir), tempDir);
    // GetTempPathA returns the needed length when the buffer is too small, so a length at or past
    // the buffer size means no usable path.
    if (tempLength == 0 || tempLength >= ARRAYSIZE(tempDir))
        lstrcpynA(tempDir, FallbackTempDir, ARRAYSIZE(tempDir));
    char tempFile[PATH_CHARS];
    // With a unique number of 0, GetTempFileNameA creates an empty file under the name; every path
    // after this deletes it at the end.
    if (!GetTempFileNameA(tempDir, TempFilePrefix, 0, tempFile)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_NO_TEMP_FILE);
        return FALSE;
    }

    BOOL passed = FALSE;
    DWORD version = 0;
    BOOL beta = FALSE;
    // The decompressed library lands in the temporary directory under that file's name.
    if (!CopyInstallFile(name, sourceDir, FindFileName(tempFile), tempDir, 0)) {
        // CopyInstallFile has said why.
    } else if (!ReadLibraryStamp(tempFile, &version, &beta)) {
        ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_FILE_CORRUPT, name);
    } else {
        // The version is kept even when the next test rejects it.
        InstallState.MainLibraryVersion = version;
        if (!IsAcceptableVersion(version)) {
            ShowMessage(InstallState.hMainDlg, MB_ICONEXCLAMATION, IDS_BAD_VERSION, name);
        } else {
            InstallState.BetaBuild = beta;
            // Example: a source version of 0x06040002 against an installed 0x06040005 falls
            // through to the question. DowngradeAccepted then stays set, so later checks in the
            // run pass without asking.
            if (version >= installedVersion) {
                passed = TRUE;
            } else if (InstallState.DowngradeAccepted || InstallState.Quiet) {
                InstallState.DowngradeAccepted = TRUE;
                passed = TRUE;
            } else if (ShowMessage(InstallState.hMainDlg,
                                   MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2,
                                   IDS_NEWER_INSTALLED) == IDYES) {
                InstallState.DowngradeAccepted = TRUE;
                passed = TRUE;
            }
        }
    }
    DeleteFileA(tempFile);
    return passed;
}

BOOL CheckSourceMainLibrary(const InstallFileEntry* row) {
    char sourceDir[PATH_CHARS];
    GetSetupDirectory(sourceDir, ARRAYSIZE(sourceDir));
    return CheckMainLibrary(row, sourceDir, nullptr);
}

BOOL ReadLibraryStamp(const char* path, DWORD* version, BOOL* isBeta) {
    // isBeta is cleared first, so every failing return leaves it FALSE.
    if (isBeta)
        *isBeta = FALSE;
    if (!FileExists(path))
        return FALSE;
    // A damaged image must fail quietly, not with a system error box.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(path);
    SetErrorMode(oldMode);
    if (!library)
        return FALSE;
    BOOL valid = VerifyComponentFile(library, version) == 0;
    FreeLibrary(library);
    // The library is already freed here; IsPreReleaseFile reads the version resource from the file
    // path.
    if (valid && isBeta)
        *isBeta = IsPreReleaseFile(path);
    return valid;
}

UINT VerifyComponentFile(HMODULE module, DWORD* version) {
    char path[PATH_CHARS];
    DWORD pathLength = GetModuleFileNameA(module, path, ARRAYSIZE(path));
    // A path that fills the buffer may be cut, so it counts as corrupt rather than opening some
    // other file.
    if (pathLength == 0 || pathLength >= ARRAYSIZE(path))
        return IDS_COMPONENT_CORRUPT;
    HANDLE file = OpenFileHandle(path, nullptr, OF_READ | OF_SHARE_DENY_NONE, 0);
    if (file == INVALID_HANDLE_VALUE)
        return IDS_COMPONENT_CORRUPT;
    BYTE* buffer = static_cast<BYTE*>(malloc(VERIFY_CHUNK_BYTES));
    if (!buffer) {
        CloseFileHandle(file);
        return IDS_COMPONENT_CORRUPT;
    }

    ChecksumState state = {};
    DWORD computed = 0;
    DWORD stored = 0;
    const DWORD stampEnd = COMPONENT_STAMP_OFFSET + COMPONENT_STAMP_BYTES;
    DWORD count = ReadFileBytes(file, buffer, VERIFY_CHUNK_BYTES);
    // A file too short to hold its stamp has none.
    BOOL complete = count >= stampEnd;
    if (complete) {
        // The checksum covers every byte of the file except the stamp: bytes 0 to 31 of the first
        // chunk, then everything from byte 36 on. state carries the sum across chunks.
        computed = ComponentChecksum(buffer, COMPONENT_STAMP_OFFSET, &state);
        // The stamp is little-endian. Its top byte is widened to DWORD before the 24-bit shift, so
        // it cannot reach an int's sign bit.
        stored = buffer[COMPONENT_STAMP_OFFSET] | buffer[COMPONENT_STAMP_OFFSET + 1] << 8 |
                 buffer[COMPONENT_STAMP_OFFSET + 2] << 16 |
                 static_cast<DWORD>(buffer[COMPONENT_STAMP_OFFSET + 3]) << 24;
        if (count > stampEnd)
            computed = ComponentChecksum(buffer + stampEnd, count - stampEnd, &state);
        while ((count = ReadFileBytes(file, buffer, VERIFY_CHUNK_BYTES)) > 0)
            computed = ComponentChecksum(buffer, count, &state);
    }
    free(buffer);
    CloseFileHandle(file);
    if (!complete || computed != stored)
        return IDS_COMPONENT_CORRUPT;

    if (version) {
        // The export is called with 0 and its result is the version; a module without the export
        // fails even with a good checksum.
        VersionEntry entry = reinterpret_cast<VersionEntry>(
            reinterpret_cast<void*>(GetProcAddress(module, MainLibraryVersionExport)));
        if (!entry)
            return IDS_COMPONENT_CORRUPT;
        *version = entry(0);
    }
    return 0;
}

// The volume label of the source drive when it is a removable drive with a letter; only there
// does a label count as a disk of a set. size in characters.
static BOOL ReadSourceLabel(char* label, int size) {
    label[0] = '\0';
    const char* root = InstallState.SourceDriveRoot;
    // Only an uppercase drive letter passes, so a root that does not start with a letter never
    // counts as a disk of a set.
    if (root[0] < 'A' || root[0] > 'Z' || GetDriveTypeA(root) != DRIVE_REMOVABLE)
        return FALSE;
    if (!GetVolumeInformationA(root, label, size, nullptr, nullptr, nullptr, nullptr, 0)) {
        label[0] = '\0';
        return FALSE;
    }
    label[size - 1] = '\0';
    return TRUE;
}

int GetSourceDiskNumber(BOOL* isLast) {
    if (isLast)
        *isLast = FALSE;
    char label[VOLUME_LABEL_CHARS];
    if (!ReadSourceLabel(label, ARRAYSIZE(label)))
        return 0;
    CharUpperA(label);
    if (strncmp(label, DiskLabelPrefix, DISK_LABEL_PREFIX_CHARS) != 0)
        return 0;

    // Digits only: no sign, no blanks, and no number so large that counting on from it
    // would overflow.
    const char* p = label + DISK_LABEL_PREFIX_CHARS;
    // The comparison ignores case because the label is uppercased first. Example: the prefix
    // followed by "12e" gives 12, and isLast is set because E follows the digits. Other text after
    // the digits is ignored, and no digits at all gives 0.
    int number = 0;
    while (*p >= '0' && *p <= '9') {
        number = number * 10 + (*p - '0');
        // Example: "1000" reaches 1000 on its fourth digit, and the label then counts as no disk
        // of a set.
        if (number > MAX_DISK_NUMBER)
            return 0;
        ++p;
    }
    if (isLast)
        *isLast = *p == 'E';
    return number;
}

BOOL PromptNextDisk(HWND owner) {
    int next = InstallState.SourceDiskNumber + 1;
    BOOL isLast = FALSE;
    for (;;) {
        if (ShowMessage(owner, MB_OKCANCEL | MB_ICONINFORMATION, IDS_INSERT_DISK, next) != IDOK) {
            // With nobody to insert it, the disk does not come; asking whether to quit would
            // only bring the same request again.
            if (InstallState.SuppressMessageBoxes) {
                LogMissingDisk(next);
                return FALSE;
            }
            if (ShowMessage(owner, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDS_QUIT_SETUP,
                            MessageCaption) == IDNO)
                continue;
            return FALSE;
        }
        // A wrong disk brings the same request again. isLast comes from the label that matched.
        if (GetSourceDiskNumber(&isLast) == next)
            break;
    }
    // After the last disk the number goes back to 0, the same value a source outside a set has.
    InstallState.SourceDiskNumber = isLast ? 0 : next;
    return TRUE;
}

int CopyUserPapersFile(const char* name, const char* targetDir) {
    char folder[SPECIAL_FOLDER_CHARS];
    if (!GetSpecialFolderPathDynamic(InstallState.hSetupWnd, folder, CSIDL_APPDATA, TRUE))
        return 0;
    // The folder text is terminated in case the call filled the buffer.
    folder[ARRAYSIZE(folder) - 1] = '\0';
    if (!JoinPathChecked(folder, ARRAYSIZE(folder), folder, UserFolderName))
        return 0;
    if (!CreateRecordedDirectoryTree(folder))
        return 0;
    char copy[PATH_CHARS];
    // A copy that the rollback could not record must not be made.
    if (JoinPathChecked(copy, ARRAYSIZE(copy), folder, name) && !FileExists(copy) &&
        !RecordUserCopy(copy))
        return 0;
    int copied = CopyInstallFile(name, targetDir, name, folder,
                                 IFF_ONLY_IF_ABSENT | IFF_SILENT | IFF_OPTIONAL);
    // The record entry is added only when the copy actually wrote a file, not when it was skipped.
    if (copied && GetLastCopiedFile()->Written)
        AddRecordEntry(RECORD_USER_COPY, GetLastCopiedFile()->Path, "");
    return copied;
}

// What a deployment needs to find the disk: which one, under which label, and what the
// drive holds instead.
static void LogMissingDisk(int number) {
    char found[VOLUME_LABEL_CHARS];
    // found stays empty when the drive is not removable or its label cannot be read.
    ReadSourceLabel(found, ARRAYSIZE(found));
    WriteLog("Disk %d did not come: drive %s should hold the volume labelled %s%d (%s%dE as the "
             "last disk), it holds \"%s\"",
             number, InstallState.SourceDriveRoot, DiskLabelPrefix, number, DiskLabelPrefix, number,
             found);
}

static BOOL IsAcceptableVersion(DWORD version) {
    // Example: 0x06040000 is below the minimum and 0x06050001 has the wrong high word, so both
    // fail.
    return version >= MAIN_LIBRARY_MIN_VERSION && HIWORD(version) == MAIN_LIBRARY_RELEASE;
}

// The pre-release flag of the version resource marks a beta build.
static BOOL IsPreReleaseFile(const char* path) {
    DWORD ignored = 0;
    // A file without a version resource gives size 0 and is not a beta.
    DWORD size = VersionInfoSizeProc.CallOr(DWORD(0), path, &ignored);
    if (size == 0)
        return FALSE;
    void* data = malloc(size);
    if (!data)
        return FALSE;
    BOOL beta = FALSE;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    if (VersionInfoProc.CallOr(FALSE, path, DWORD(0), size, data) &&
        VersionQueryProc.CallOr(FALSE, data, "\\", reinterpret_cast<void**>(&fixed), &fixedBytes) &&
        fixed && fixedBytes >= sizeof(VS_FIXEDFILEINFO))
        beta = (fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_PRERELEASE) != 0;
    free(data);
    return beta;
}
