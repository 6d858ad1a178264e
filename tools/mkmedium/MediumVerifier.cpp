/*
 * Checks a built medium against the manifests stored on it. VerifyMedium decides whether the
 * directory is a single disk (a manifest right in it) or a set of DISKn directories, sizes the set
 * with CountDisks, and hands each disk directory to CheckDisk. CheckDisk reads that disk's
 * manifest and passes every entry to CheckEntry, which hashes the file (expanding it first when
 * IsExpandedBySetup says the setup would) and compares its size and SHA-256. Each fault is printed
 * and counted in one shared Tally, whose totals pick the exit code.
 */
#include "MediumVerifier.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "MediumBuilder.h"
#include "install/FileCopy.h"
#include "install/InstallFile.h"
#include "install/MediumManifest.h"

namespace {

const char DISK_DIR_PREFIX[] = "DISK";

// Running totals for one verification. files counts every manifest entry looked at, even one
// listed for the wrong disk. faults counts every printed problem, including a missing manifest or
// a missing disk directory.
struct Tally {
    int files = 0;
    int faults = 0;
};

bool IsDirectoryPath(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFilePath(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Path of disk n of a set: C:\MED and 2 give C:\MED\DISK2.
std::string DiskDir(const std::string& mediumDir, int disk) {
    return mediumDir + "\\" + DISK_DIR_PREFIX + std::to_string(disk);
}

// The setup expands what it copies from a compressed name; the setup program and the viewer
// installer are not copied by it and are stored as they are.
bool IsExpandedBySetup(const char* name) {
    // Searches the four install tables, each ended by a row whose InstalledName is null. The first
    // row whose source name matches case-insensitively decides, and the file counts as expanded
    // only if that name is a compressed one. A name found in no table gives false.
    const InstallFileEntry* tables[] = {MainFileTable, DriverFileTable, DocumentFileTable,
                                        ViewerLanguageTable};
    for (const InstallFileEntry* table : tables) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (lstrcmpiA(GetRowSourceName(row), name) == 0)
                return IsCompressedName(name) != FALSE;
        }
    }
    return false;
}

void Fault(Tally* tally, const std::string& where, const std::string& what) {
    printf("%s: %s\n", where.c_str(), what.c_str());
    ++tally->faults;
}

std::string Digest(const BYTE* sha256) {
    char text[SHA256_HEX_CHARS];
    return FormatSha256(sha256, text, ARRAYSIZE(text));
}

void CheckEntry(const std::string& dir, const std::string& shownDir, int disk,
                const ManifestEntry& entry, Tally* tally) {
    // where is the name as printed, such as DISK2\FOO.DL_; path is where the file actually lies.
    std::string where = shownDir + entry.Name;
    std::string path = dir + "\\" + entry.Name;
    ++tally->files;
    // The checks stop at the first fault, so each entry adds at most one fault, tested in this
    // order: wrong disk, missing, unreadable, then a size or digest mismatch.
    if (entry.Disk != disk) {
        Fault(tally, where, "listed for disk " + std::to_string(entry.Disk));
        return;
    }
    if (!IsFilePath(path)) {
        Fault(tally, where, "missing");
        return;
    }
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG bytes = 0;
    // The byte count and digest come from the file as read, expanded first for names the setup
    // expands; both must equal the entry's.
    if (!HashSourceFile(path.c_str(), IsExpandedBySetup(entry.Name), digest, &bytes)) {
        Fault(tally, where, "damaged (cannot be read or expanded)");
        return;
    }
    if (bytes != entry.Bytes || memcmp(digest, entry.Sha256, sizeof(digest)) != 0)
        Fault(tally, where,
              "damaged (expected " + std::to_string(entry.Bytes) + " bytes, SHA-256 " +
                  Digest(entry.Sha256) + "; found " + std::to_string(bytes) + " bytes, SHA-256 " +
                  Digest(digest) + ")");
}

// One disk's directory (shownDir: its name as printed, "" or "DISK2\"). Returns the disk
// count its manifest gives, 0 when it has none that can be read.
int CheckDisk(const std::string& dir, const std::string& shownDir, int disk, Tally* tally) {
    MediumManifest manifest;
    // MANIFEST_MISSING is reported as missing and any other failed read as damaged. Either way
    // none of the disk's files are checked, and 0 is returned.
    ManifestRead read = ReadMediumManifest(dir.c_str(), &manifest);
    if (read != MANIFEST_READ) {
        Fault(tally, shownDir + ManifestFileName, read == MANIFEST_MISSING ? "missing" : "damaged");
        return 0;
    }
    // A single directory may be any disk of a set: it is checked as the disk it says it is.
    if (disk == 0)
        disk = manifest.Count > 0 ? manifest.Entries[0].Disk : 1;
    for (int i = 0; i < manifest.Count; ++i)
        CheckEntry(dir, shownDir, disk, manifest.Entries[i], tally);
    // DiskCount is read before FreeMediumManifest releases the manifest.
    int count = manifest.DiskCount;
    FreeMediumManifest(&manifest);
    return count;
}

// The disk count of a set: the largest that a readable manifest gives, at least the highest
// numbered disk directory that is there.
int CountDisks(const std::string& mediumDir) {
    // Example: DISK1 and DISK3 are present and DISK1's manifest gives 4, so count ends at 4 and
    // VerifyMedium reports DISK2 and DISK4 missing. Directories numbered above MANIFEST_MAX_DISKS
    // are never looked at.
    int count = 0;
    for (int disk = 1; disk <= MANIFEST_MAX_DISKS; ++disk) {
        std::string dir = DiskDir(mediumDir, disk);
        if (!IsDirectoryPath(dir))
            continue;
        if (disk > count)
            count = disk;
        MediumManifest manifest;
        if (ReadMediumManifest(dir.c_str(), &manifest) == MANIFEST_READ) {
            if (manifest.DiskCount > count)
                count = manifest.DiskCount;
            FreeMediumManifest(&manifest);
        }
    }
    return count;
}

} // namespace

int VerifyMedium(const std::string& mediumDir) {
    // Trailing separators are dropped so that appended names get exactly one; a lone separator is
    // kept.
    std::string dir = mediumDir;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    Tally tally;
    int disks = 0;
    // A manifest directly in the directory takes precedence over any DISKn subdirectories, and the
    // result is reported as one disk whatever count that manifest gives.
    if (IsFilePath(dir + "\\" + ManifestFileName)) {
        CheckDisk(dir, "", 0, &tally);
        disks = 1;
    } else if ((disks = CountDisks(dir)) > 0) {
        for (int disk = 1; disk <= disks; ++disk) {
            std::string name = std::string(DISK_DIR_PREFIX) + std::to_string(disk);
            // A missing disk directory is one fault and adds nothing to the file count.
            if (!IsDirectoryPath(DiskDir(dir, disk)))
                Fault(&tally, name,
                      "missing (disk " + std::to_string(disk) + " of " + std::to_string(disks) +
                          ")");
            else
                CheckDisk(DiskDir(dir, disk), name + "\\", disk, &tally);
        }
    } else {
        fprintf(stderr, "mkmedium: %s holds no medium with a manifest; it cannot be verified\n",
                dir.c_str());
        return MKMEDIUM_EXIT_FAILED;
    }
    if (tally.faults > 0) {
        printf("medium damaged: %d fault(s) in %d file(s) on %d disk(s)\n", tally.faults,
               tally.files, disks);
        return MKMEDIUM_EXIT_DAMAGED;
    }
    printf("medium whole: %d file(s) on %d disk(s) match their manifests\n", tally.files, disks);
    return MKMEDIUM_EXIT_OK;
}
