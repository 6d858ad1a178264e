/*
 * Checks each copy from the setup's own directory against the manifest of the disk in the drive.
 * It reports a damaged file, with its disk, in the log and, unless IFF_SILENT, in a message box.
 * The file-wide Medium holds that manifest: FindExpectedSourceFile reads it at the first checked
 * copy and keeps it while the setup directory stays the same. ChangeMediumDisk drops it and
 * records the new disk number, so the next copy reads it again. A copy calls
 * FindExpectedSourceFile first, then CheckCopiedSourceFile with what it wrote, or
 * ReportDamagedSourceFile when the file is missing or unreadable.
 */
#include "install/MediumCheck.h"

#include <cstdio>
#include <cstring>

#include "install/InstallFile.h"
#include "install/InstallState.h"
#include "resources/resource.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/Messages.h"

// FormatExpected fills half of this; the other half holds the rest of the detail text.
constexpr int DETAIL_CHARS = 400;
// A Medium.Disk value that defers to InstallState.SourceDiskNumber, the disk number found at
// start-up.
constexpr int DISK_AS_STARTED = -1;

// The manifest of the disk in the drive, once a copy from it has asked.
static struct {
    // FALSE until the first checked copy and again after ChangeMediumDisk; Manifest is freed only
    // while this is TRUE.
    BOOL Loaded;
    ManifestRead Result;
    MediumManifest Manifest;
    char Dir[PATH_CHARS]; // the setup's directory it was read from
    int Disk;             // the disk in the drive; DISK_AS_STARTED: as at start-up
} Medium = {FALSE, MANIFEST_MISSING, {0, 0, nullptr}, "", DISK_AS_STARTED};

static BOOL IsSameDirectoryName(const char* first, const char* second);
static void LoadManifest(const char* dir);
static int GetMessageDisk(int listedDisk);
static void ReportDamage(const char* name, int disk, const char* details, DWORD flags);
static void FormatExpected(const ManifestEntry* expected, char* text, int size);

BOOL FindExpectedSourceFile(const char* sourceDir, const char* sourceName, DWORD flags,
                            const ManifestEntry** expected) {
    *expected = nullptr;
    char setupDir[PATH_CHARS];
    GetSetupDirectory(setupDir, ARRAYSIZE(setupDir));
    // A copy from any other directory, or one made when no setup directory is known, is not
    // checked: TRUE with *expected null.
    if (!setupDir[0] || !IsSameDirectoryName(sourceDir, setupDir))
        return TRUE;
    // A manifest read for another spelling of the setup directory is read again. This comparison
    // keeps a trailing backslash significant, so such a difference only costs a reread.
    if (!Medium.Loaded || lstrcmpiA(Medium.Dir, setupDir) != 0)
        LoadManifest(setupDir);
    // A damaged manifest stops every checked copy, and each one reports it again. Disk 0 is
    // passed, so the disk named is the one in the drive.
    if (Medium.Result == MANIFEST_DAMAGED) {
        ReportDamage(ManifestFileName, GetMessageDisk(0),
                     "the manifest cannot be read or does not match its own check", flags);
        return FALSE;
    }
    // MANIFEST_MISSING: the disk carries no manifest, so the copy goes ahead unchecked with
    // *expected null.
    if (Medium.Result != MANIFEST_READ)
        return TRUE;
    *expected = FindManifestEntry(&Medium.Manifest, sourceName);
    // A file of another disk of the set is neither here nor listed: nothing to say about it.
    char sourcePath[PATH_CHARS];
    // The log line is written only when the file really is in this directory. A name whose joined
    // path does not fit is not logged.
    if (!*expected && JoinPathChecked(sourcePath, ARRAYSIZE(sourcePath), sourceDir, sourceName) &&
        FileExists(sourcePath))
        WriteLog("%s is not listed in the manifest: it is copied unchecked", sourcePath);
    return TRUE;
}

BOOL CheckCopiedSourceFile(const ManifestEntry* expected, ULONGLONG bytes, const BYTE* sha256,
                           DWORD flags) {
    // A null digest counts as a match, so only the size decides. For example, a 1000-byte entry
    // and a 1000-byte copy without a digest pass, with a log line.
    BOOL sameHash = !sha256 || memcmp(sha256, expected->Sha256, SHA256_DIGEST_BYTES) == 0;
    if (bytes == expected->Bytes && sameHash) {
        if (!sha256)
            WriteLog("%s: only its size was checked (the system cannot hash)", expected->Name);
        return TRUE;
    }
    char wanted[DETAIL_CHARS / 2];
    FormatExpected(expected, wanted, ARRAYSIZE(wanted));
    // Stays "unknown" in the details when the system computed no digest.
    char actual[SHA256_HEX_CHARS] = "unknown";
    if (sha256)
        FormatSha256(sha256, actual, ARRAYSIZE(actual));
    char details[DETAIL_CHARS];
    // For example: "expected 1000 bytes, SHA-256 <hex>; the copy has 998 bytes, SHA-256 <hex>".
    snprintf(details, ARRAYSIZE(details), "%s; the copy has %llu bytes, SHA-256 %s", wanted, bytes,
             actual);
    // The entry's listed disk is named only on a medium not taken for a set (see GetMessageDisk).
    ReportDamage(expected->Name, GetMessageDisk(expected->Disk), details, flags);
    return FALSE;
}

void ReportDamagedSourceFile(const ManifestEntry* expected, BOOL missing, ULONGLONG readBytes,
                             DWORD flags) {
    char wanted[DETAIL_CHARS / 2];
    FormatExpected(expected, wanted, ARRAYSIZE(wanted));
    char details[DETAIL_CHARS];
    // Missing and unreadable files differ only in the detail text; both go through the same
    // report.
    if (missing)
        snprintf(details, ARRAYSIZE(details), "%s; the file is missing", wanted);
    else
        snprintf(details, ARRAYSIZE(details),
                 "%s; it cannot be read or expanded beyond %llu bytes (SHA-256 unknown)", wanted,
                 readBytes);
    ReportDamage(expected->Name, GetMessageDisk(expected->Disk), details, flags);
}

// The manifest is freed now and read lazily at the next checked copy, because Loaded is FALSE.
void ChangeMediumDisk(int diskNumber) {
    if (Medium.Loaded)
        FreeMediumManifest(&Medium.Manifest);
    Medium.Loaded = FALSE;
    Medium.Result = MANIFEST_MISSING;
    Medium.Dir[0] = '\0';
    Medium.Disk = diskNumber;
}

// Either spelling may end in a backslash.
static BOOL IsSameDirectoryName(const char* first, const char* second) {
    // One trailing backslash is dropped from each name, so "C:\Setup\" and "c:\setup" compare
    // equal.
    int firstLength = lstrlenA(first);
    int secondLength = lstrlenA(second);
    if (firstLength > 0 && first[firstLength - 1] == '\\')
        --firstLength;
    if (secondLength > 0 && second[secondLength - 1] == '\\')
        --secondLength;
    return firstLength == secondLength && _strnicmp(first, second, firstLength) == 0;
}

static void LoadManifest(const char* dir) {
    if (Medium.Loaded)
        FreeMediumManifest(&Medium.Manifest);
    Medium.Result = ReadMediumManifest(dir, &Medium.Manifest);
    Medium.Loaded = TRUE;
    lstrcpynA(Medium.Dir, dir, ARRAYSIZE(Medium.Dir));
    if (Medium.Result == MANIFEST_MISSING)
        WriteLog("Medium not verified: %s has no %s", dir, ManifestFileName);
    else if (Medium.Result == MANIFEST_READ)
        WriteLog("Medium verified against %s%s: %d files, %d disk(s)", dir, ManifestFileName,
                 Medium.Manifest.Count, Medium.Manifest.DiskCount);
}

// The disk to name: the one of the set in the drive; on a medium that the setup does not
// take for a set, the manifest's own number when it belongs to a set; 0 for none.
static int GetMessageDisk(int listedDisk) {
    // For example, a medium started as no set (0) whose manifest says 3 disks names the entry's
    // listed disk 2. With listedDisk 0, as for a damaged manifest, it stays 0.
    int disk = Medium.Disk == DISK_AS_STARTED ? InstallState.SourceDiskNumber : Medium.Disk;
    if (disk == 0 && Medium.Result == MANIFEST_READ && Medium.Manifest.DiskCount > 1)
        disk = listedDisk;
    return disk;
}

static void ReportDamage(const char* name, int disk, const char* details, DWORD flags) {
    // With no disk number, the log says disk 1 while the box uses the message without a disk.
    WriteLog("Damaged medium: the file %s on disk %d: %s", name, disk > 0 ? disk : 1, details);
    if (flags & IFF_SILENT)
        return;
    if (disk > 0)
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_DAMAGED_ON_DISK, name, disk);
    else
        ShowMessage(InstallState.hMainDlg, MB_ICONHAND, IDS_DAMAGED_ON_MEDIUM, name);
}

static void FormatExpected(const ManifestEntry* expected, char* text, int size) {
    char digest[SHA256_HEX_CHARS];
    // The digest text is what FormatSha256 wrote into the local buffer, used through its return
    // value.
    snprintf(text, size, "expected %llu bytes, SHA-256 %s", expected->Bytes,
             FormatSha256(expected->Sha256, digest, ARRAYSIZE(digest)));
}
