/*
 * Builds an installation medium from an input directory. The setup program, an optional viewer
 * installer and the rows of the main, driver, document and viewer-language tables are read into
 * MediumFile records. PrepareFile stamps, hashes and, where the medium name asks for it,
 * compresses each row. With no disk size, everything goes into one directory. Otherwise PlanDisks
 * spreads the files over DISKn folders, each with its own manifest and label file. All output is
 * written into a staging directory beside the output path, and PutInPlace swaps it in only when it
 * is complete. CompressFile reuses the same stamp-and-compress steps for a single file.
 */
#include "MediumBuilder.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "SzddEncoder.h"
#include "install/Checksum.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "install/InstallFile.h"
#include "install/MediumManifest.h"
#include "support/FilePath.h"
#include "support/Sha256.h"

namespace {

const char VIEWER_INSTALLER_NAME[] = "PDFXV.EX_";
const char LABEL_FILE_NAME[] = ".windows-label"; // where Wine finds a drive's volume label
const char LABEL_PREFIX[] = "KLOVA";

struct MediumFile {
    std::string name; // on the medium
    // The bytes exactly as they go onto the medium; after PrepareFile they are the compressed form
    // when the medium name is a compressed one.
    std::vector<uint8_t> bytes;
    // The input's last write time; WriteOutputFile sets it as creation, access and write time on
    // every copy.
    FILETIME time = {};
    // What the file gives the setup: its expanded bytes, or the stored ones when it is not
    // compressed. Its manifest line.
    uint64_t givenBytes = 0;
    BYTE sha256[SHA256_DIGEST_BYTES] = {};
};

// Adds a separator only when one is missing: ("out", "A") gives "out\A", ("C:\", "A") gives
// "C:\A", and ("", "A") gives "A".
std::string JoinPathText(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
        return directory + name;
    return directory + "\\" + name;
}

std::string ErrorText(DWORD error) {
    char text[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, ARRAYSIZE(text), nullptr);
    // FormatMessage ends system texts with CR/LF; stripping them keeps the text on the single line
    // of the error message.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    char line[300];
    // With no system text (length 0) the result is just "error N", with no dangling colon.
    snprintf(line, ARRAYSIZE(line), "error %lu%s%s", static_cast<unsigned long>(error),
             length ? ": " : "", text);
    return line;
}

bool IsExistingFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadInputFile(const std::string& path, MediumFile* file, std::string* error) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = "cannot open " + path + " (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    bool ok = true;
    LARGE_INTEGER size = {};
    // The cap keeps the size within the single DWORD that ReadFile takes below, so the whole file
    // is read in one call.
    if (!GetFileSizeEx(handle, &size) || size.QuadPart > 0x7FFFFFFF) {
        *error = path + " is too large";
        ok = false;
    }
    if (ok) {
        file->bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD done = 0;
        // An empty file skips the read and succeeds with empty bytes.
        if (size.QuadPart > 0 && (!ReadFile(handle, file->bytes.data(),
                                            static_cast<DWORD>(size.QuadPart), &done, nullptr) ||
                                  done != size.QuadPart)) {
            *error = "cannot read " + path + " (" + ErrorText(GetLastError()) + ")";
            ok = false;
        }
    }
    // The time is taken only after a full read, so a failed file never carries a time.
    if (ok)
        GetFileTime(handle, nullptr, nullptr, &file->time);
    CloseHandle(handle);
    return ok;
}

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes,
                     const FILETIME* time, std::string* error) {
    // CREATE_ALWAYS truncates an existing file, so a rerun never leaves stale trailing bytes.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = "cannot create " + path + " (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    DWORD done = 0;
    // Empty bytes still create an empty file without calling WriteFile.
    bool ok = bytes.empty() ||
              (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
               done == bytes.size());
    if (!ok)
        *error = "cannot write " + path + " (" + ErrorText(GetLastError()) + ")";
    // A null time leaves the system's own times, as the label files get.
    if (ok && time)
        SetFileTime(handle, time, time, time);
    CloseHandle(handle);
    return ok;
}

// Errors are ignored throughout: a missing path simply does nothing. This is used both to clear
// leftovers and to clean up after a failure.
void RemoveDirectoryTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPathText(path, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = JoinPathText(path, name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryTree(child);
            } else {
                // Clearing the attributes lets read-only files be deleted.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// The character the underscore of a compressed name stands for: the last of the
// installed name.
char ExpandedLastChar(const char* installedName) {
    // For example, "MAIN.DLL" gives 'L'; an empty name gives '\0'.
    int length = lstrlenA(installedName);
    return length > 0 ? installedName[length - 1] : '\0';
}

// Takes the manifest's size and SHA-256 from the bytes as they are now.
bool HashGivenBytes(MediumFile* file, std::string* error) {
    Sha256Hash hash;
    // The size is recorded before hashing, so givenBytes matches the hashed bytes even if the hash
    // fails.
    file->givenBytes = file->bytes.size();
    if (BeginSha256(&hash) &&
        AddSha256(&hash, file->bytes.data(), static_cast<DWORD>(file->bytes.size())) &&
        EndSha256(&hash, file->sha256))
        return true;
    // Releases whatever BeginSha256 acquired when one of the steps fails.
    CancelSha256(&hash);
    *error = "the system cannot compute the SHA-256 of " + file->name;
    return false;
}

bool PrepareFile(MediumFile* file, const char* installedName, bool stamp, std::string* error) {
    // Stamping comes first because it changes the bytes that are then hashed and compressed.
    if (stamp && !StampComponentImage(file->bytes.data(), static_cast<DWORD>(file->bytes.size()))) {
        *error = std::string(installedName) + " is too small to carry a checksum stamp";
        return false;
    }
    // The manifest describes the bytes the setup writes: stamped, not yet compressed.
    if (!HashGivenBytes(file, error))
        return false;
    // A row whose medium name is not a compressed one keeps its stamped bytes as they are.
    if (!IsCompressedName(file->name.c_str()))
        return true;
    std::vector<uint8_t> packed;
    if (!SzddEncode(file->bytes.data(), file->bytes.size(), ExpandedLastChar(installedName),
                    &packed)) {
        *error = std::string(installedName) + " is too large to compress";
        return false;
    }
    // From here on, bytes holds the packed form, while givenBytes and sha256 still describe the
    // unpacked bytes the setup will write.
    file->bytes.swap(packed);
    return true;
}

// Reads and prepares every row of table present in the input. A missing optional file is
// skipped with a warning; a missing required one fails.
bool CollectTable(const InstallFileEntry* table, const std::string& inputDir,
                  std::vector<MediumFile>* files, std::string* error) {
    // The table ends at the first row without an installed name.
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        // The input is looked up by its installed name; the medium name comes from
        // GetRowSourceName.
        std::string inputPath = JoinPathText(inputDir, row->InstalledName);
        if (!IsExistingFile(inputPath)) {
            if (row->Flags & IFF_OPTIONAL) {
                printf("warning: %s not found, skipped\n", inputPath.c_str());
                continue;
            }
            *error = "required file " + inputPath + " is missing";
            return false;
        }
        MediumFile file;
        file.name = GetRowSourceName(row);
        if (!ReadInputFile(inputPath, &file, error) ||
            !PrepareFile(&file, row->InstalledName, (row->Flags & IFF_CHECK_MAIN_LIBRARY) != 0,
                         error))
            return false;
        files->push_back(std::move(file));
    }
    return true;
}

// Rounds up to whole clusters: with cluster size C, a file of C+1 bytes counts as 2C, and an empty
// file counts as 0.
uint64_t DiskBytes(const MediumFile& file) {
    return (file.bytes.size() + DISK_CLUSTER_BYTES - 1) / DISK_CLUSTER_BYTES * DISK_CLUSTER_BYTES;
}

uint64_t ClusterBytes(uint64_t bytes) {
    return (bytes + DISK_CLUSTER_BYTES - 1) / DISK_CLUSTER_BYTES * DISK_CLUSTER_BYTES;
}

// Room for the manifest of files, at most: a line per file with the largest numbers, the
// title, the disk count and the closing line.
uint64_t ManifestRoom(const std::vector<const MediumFile*>& files) {
    const uint64_t fixedLines = 40 + 16 + 72;
    const uint64_t lineBeyondName = 1 + 3 + 1 + 20 + 1 + (SHA256_HEX_CHARS - 1) + 2;
    // For two files with 8- and 12-character names, total is 128 + 20 + 2 × lineBeyondName, and
    // that is then rounded up to a cluster.
    uint64_t total = fixedLines;
    for (const MediumFile* file : files)
        total += file->name.size() + lineBeyondName;
    return ClusterBytes(total);
}

// The files and their manifest.
uint64_t DiskBytes(const std::vector<const MediumFile*>& files) {
    uint64_t total = ManifestRoom(files);
    for (const MediumFile* file : files)
        total += DiskBytes(*file);
    return total;
}

// Takes files by value so the caller's disk list stays unchanged; the combined list is measured
// with its own larger manifest room.
bool FitsOnDisk(std::vector<const MediumFile*> files, const std::vector<const MediumFile*>& more,
                uint64_t diskSize) {
    files.insert(files.end(), more.begin(), more.end());
    return DiskBytes(files) <= diskSize;
}

// Holds pointers into the MediumFile vectors of BuildMedium, which must stay unchanged while the
// plan is used.
struct Disk {
    std::vector<const MediumFile*> files;
};

// Disk 1: setup, main table, viewer installer; then the driver and document rows in table
// order as they fit; the last disk carries the viewer installer again and the language file,
// because the setup takes both from the disk in the drive at the end.
bool PlanDisks(uint64_t diskSize, const std::vector<const MediumFile*>& firstDisk,
               const std::vector<const MediumFile*>& spread, const MediumFile* viewer,
               const MediumFile* language, std::vector<Disk>* disks, std::string* error) {
    // Disk 1 is fixed, so if it cannot hold the setup and main files, no plan is possible.
    uint64_t needed = DiskBytes(firstDisk);
    if (needed > diskSize) {
        char text[200];
        snprintf(text, ARRAYSIZE(text),
                 "the setup and the main files need %llu bytes, more than the disk size %llu",
                 static_cast<unsigned long long>(needed),
                 static_cast<unsigned long long>(diskSize));
        *error = text;
        return false;
    }
    // Starts the plan with exactly one disk holding firstDisk.
    disks->assign(1, Disk{firstDisk});
    for (const MediumFile* file : spread) {
        // A file that would not fit even on an empty disk with only its own manifest fails the
        // whole plan.
        if (!FitsOnDisk({}, {file}, diskSize)) {
            *error = file->name + " does not fit on one disk";
            return false;
        }
        // Greedy in table order: once a disk is left, later files are never placed back on it.
        if (!FitsOnDisk(disks->back().files, {file}, diskSize))
            disks->push_back(Disk{});
        disks->back().files.push_back(file);
    }

    std::vector<const MediumFile*> closing;
    // With a single disk, the viewer is already there from firstDisk, so only the language file is
    // added.
    if (viewer && disks->size() > 1)
        closing.push_back(viewer);
    if (language)
        closing.push_back(language);
    if (!closing.empty() && !FitsOnDisk(disks->back().files, closing, diskSize)) {
        // A fresh disk is always after disk 1, so the viewer is included again in that case.
        disks->push_back(Disk{});
        closing.clear();
        if (viewer)
            closing.push_back(viewer);
        if (language)
            closing.push_back(language);
        // Checked on its own because a new disk holds only these two files and their manifest.
        if (DiskBytes(closing) > diskSize) {
            *error = "the viewer installer and its language file do not fit on one disk";
            return false;
        }
    }
    for (const MediumFile* file : closing)
        disks->back().files.push_back(file);
    return true;
}

std::string DiskLabel(size_t number, size_t count) {
    // A single disk is no disk set: a numbered label would make the setup ask for disk 2.
    if (count == 1)
        return LABEL_PREFIX;
    char label[32];
    // The last disk gets an "E": disk 2 of 3 is the prefix plus "2", and disk 3 of 3 is the prefix
    // plus "3E".
    snprintf(label, ARRAYSIZE(label), "%s%u%s", LABEL_PREFIX, static_cast<unsigned>(number),
             number == count ? "E" : "");
    return label;
}

// The files of disk diskNumber of diskCount, and their manifest.
bool WriteFiles(const std::string& directory, const std::vector<const MediumFile*>& files,
                int diskNumber, int diskCount, std::string* error) {
    // CreateDirectoryA fails on an existing directory, so the target must not exist yet;
    // BuildMedium clears the staging path first.
    if (!CreateDirectoryA(directory.c_str(), nullptr)) {
        *error = "cannot create " + directory + " (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    std::vector<ManifestEntry> entries(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const MediumFile* file = files[i];
        if (!WriteOutputFile(JoinPathText(directory, file->name), file->bytes, &file->time, error))
            return false;
        // lstrcpynA truncates the name to the manifest field and always terminates it.
        lstrcpynA(entries[i].Name, file->name.c_str(), ARRAYSIZE(entries[i].Name));
        entries[i].Disk = diskNumber;
        // The manifest records the size the setup writes, not the possibly compressed stored size.
        entries[i].Bytes = file->givenBytes;
        memcpy(entries[i].Sha256, file->sha256, sizeof(entries[i].Sha256));
    }
    MediumManifest manifest = {diskCount, static_cast<int>(entries.size()), entries.data()};
    if (!WriteMediumManifest(directory.c_str(), &manifest)) {
        *error =
            "cannot write the manifest in " + directory + " (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    return true;
}

// Moves the finished medium to its place, replacing an older one only once the new one is
// complete.
bool PutInPlace(const std::string& staging, const std::string& outputDir, std::string* error) {
    std::string old;
    if (GetFileAttributesA(outputDir.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // Any leftover ".old" from an earlier run is removed first, so the move aside can succeed.
        old = outputDir + ".old";
        RemoveDirectoryTree(old);
        if (!MoveFileA(outputDir.c_str(), old.c_str())) {
            *error =
                "cannot move the old " + outputDir + " aside (" + ErrorText(GetLastError()) + ")";
            return false;
        }
    }
    // The staging directory is named outputDir plus a suffix, so it lies beside the output and the
    // rename stays in the same parent.
    if (!MoveFileA(staging.c_str(), outputDir.c_str())) {
        *error = "cannot rename " + staging + " to " + outputDir + " (" +
                 ErrorText(GetLastError()) + ")";
        // On failure the old medium is moved back, so the output path is not left empty.
        if (!old.empty())
            MoveFileA(old.c_str(), outputDir.c_str());
        return false;
    }
    if (!old.empty())
        RemoveDirectoryTree(old);
    return true;
}

int Fail(const std::string& staging, const std::string& error) {
    fprintf(stderr, "mkmedium: %s\n", error.c_str());
    // Callers pass an empty staging path for errors raised before anything was written.
    if (!staging.empty())
        RemoveDirectoryTree(staging);
    return MKMEDIUM_EXIT_FAILED;
}

} // namespace

int BuildMedium(const MediumOptions& options) {
    std::string error;
    DWORD inputAttributes = GetFileAttributesA(options.inputDir.c_str());
    if (inputAttributes == INVALID_FILE_ATTRIBUTES || !(inputAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("", "input directory " + options.inputDir + " not found");

    std::string outputDir = options.outputDir;
    // Trailing separators are removed so the ".partialN" and ".old" suffixes attach to the
    // directory name: "out\" becomes "out", with staging "out.partial1234". One character is
    // always kept.
    while (outputDir.size() > 1 && (outputDir.back() == '\\' || outputDir.back() == '/'))
        outputDir.pop_back();

    MediumFile setup;
    const char* setupName = FindFileName(options.setupProgram.c_str());
    setup.name = setupName;
    // The setup program is hashed only; it is neither stamped nor compressed.
    if (!ReadInputFile(options.setupProgram, &setup, &error) || !HashGivenBytes(&setup, &error))
        return Fail("", error);

    MediumFile viewer;
    bool haveViewer = !options.viewerInstaller.empty();
    // The viewer installer always takes this fixed medium name, whatever its input file is called.
    viewer.name = VIEWER_INSTALLER_NAME;
    if (haveViewer && (!ReadInputFile(options.viewerInstaller, &viewer, &error) ||
                       !HashGivenBytes(&viewer, &error)))
        return Fail("", error);

    std::vector<MediumFile> mainFiles, spreadFiles, languageFiles;
    // Driver and document rows go into one vector, so spreading follows driver order first, then
    // document order.
    if (!CollectTable(MainFileTable, options.inputDir, &mainFiles, &error) ||
        !CollectTable(DriverFileTable, options.inputDir, &spreadFiles, &error) ||
        !CollectTable(DocumentFileTable, options.inputDir, &spreadFiles, &error) ||
        !CollectTable(ViewerLanguageTable, options.inputDir, &languageFiles, &error))
        return Fail("", error);

    // These are pointers into the vectors above, which must not grow or move after this point.
    std::vector<const MediumFile*> firstDisk = {&setup};
    for (const MediumFile& file : mainFiles)
        firstDisk.push_back(&file);
    if (haveViewer)
        firstDisk.push_back(&viewer);
    std::vector<const MediumFile*> spread;
    for (const MediumFile& file : spreadFiles)
        spread.push_back(&file);
    // Only the first row of the language table present in the input is placed.
    const MediumFile* language = languageFiles.empty() ? nullptr : &languageFiles.front();

    char suffix[32];
    // The process id in the suffix keeps concurrent builds from sharing a staging directory.
    snprintf(suffix, ARRAYSIZE(suffix), ".partial%lu",
             static_cast<unsigned long>(GetCurrentProcessId()));
    std::string staging = outputDir + suffix;
    // Clears a leftover staging directory so the CreateDirectoryA calls that follow can succeed.
    RemoveDirectoryTree(staging);

    // Disk size zero means one flat directory: no DISKn folders and no label file, and a manifest
    // that says disk 1 of 1.
    if (options.diskSize == 0) {
        std::vector<const MediumFile*> all = firstDisk;
        all.insert(all.end(), spread.begin(), spread.end());
        if (language)
            all.push_back(language);
        if (!WriteFiles(staging, all, 1, 1, &error))
            return Fail(staging, error);
        if (!PutInPlace(staging, outputDir, &error))
            return Fail(staging, error);
        printf("medium: %s (%u files, %llu bytes)\n", outputDir.c_str(),
               static_cast<unsigned>(all.size()), static_cast<unsigned long long>(DiskBytes(all)));
        return MKMEDIUM_EXIT_OK;
    }

    std::vector<Disk> disks;
    // Planning happens before anything is written, so a plan failure leaves no staging to remove.
    if (!PlanDisks(options.diskSize, firstDisk, spread, haveViewer ? &viewer : nullptr, language,
                   &disks, &error))
        return Fail("", error);
    // Only the staging parent is created here; WriteFiles creates each DISKn folder below it.
    if (!CreateDirectoryA(staging.c_str(), nullptr))
        return Fail("", "cannot create " + staging + " (" + ErrorText(GetLastError()) + ")");
    std::vector<std::string> labels;
    for (size_t i = 0; i < disks.size(); ++i) {
        char diskName[32];
        snprintf(diskName, ARRAYSIZE(diskName), "DISK%u", static_cast<unsigned>(i + 1));
        std::string diskDir = JoinPathText(staging, diskName);
        std::string label = DiskLabel(i + 1, disks.size());
        // The label file holds just the label characters, with no terminator or line end.
        std::vector<uint8_t> labelBytes(label.begin(), label.end());
        if (!WriteFiles(diskDir, disks[i].files, static_cast<int>(i + 1),
                        static_cast<int>(disks.size()), &error) ||
            !WriteOutputFile(JoinPathText(diskDir, LABEL_FILE_NAME), labelBytes, nullptr, &error))
            return Fail(staging, error);
        // The labels are kept for the summary, which is printed only after the medium is in place.
        labels.push_back(label);
    }
    if (!PutInPlace(staging, outputDir, &error))
        return Fail(staging, error);
    for (size_t i = 0; i < disks.size(); ++i)
        printf("DISK%u: %s (%u files, %llu bytes)\n", static_cast<unsigned>(i + 1),
               labels[i].c_str(), static_cast<unsigned>(disks[i].files.size()),
               static_cast<unsigned long long>(DiskBytes(disks[i].files)));
    return MKMEDIUM_EXIT_OK;
}

// Applies the stamp and compression of PrepareFile to a single file, without a manifest or hash.
// The compressed name's last character comes from the source file name, and the output keeps the
// source's time.
bool CompressFile(const std::string& source, const std::string& target, bool stamp,
                  std::string* error) {
    MediumFile file;
    if (!ReadInputFile(source, &file, error))
        return false;
    file.name = FindFileName(target.c_str());
    std::string installed = FindFileName(source.c_str());
    if (stamp && !StampComponentImage(file.bytes.data(), static_cast<DWORD>(file.bytes.size()))) {
        *error = source + " is too small to carry a checksum stamp";
        return false;
    }
    std::vector<uint8_t> packed;
    if (!SzddEncode(file.bytes.data(), file.bytes.size(), ExpandedLastChar(installed.c_str()),
                    &packed)) {
        *error = source + " is too large to compress";
        return false;
    }
    return WriteOutputFile(target, packed, &file.time, error);
}
