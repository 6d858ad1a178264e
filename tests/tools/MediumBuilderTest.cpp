/*
 * Runs the medium builder tool end to end on a fake product and checks what it writes. SetUp
 * writes one file for each row of the four install tables (leaving out one optional main file),
 * plus a setup program and a viewer installer. Build passes their paths and extra switches to the
 * tool and returns its exit code: 0 for success, 1 for a bad command line, 2 for a refused build,
 * 3 for a damaged medium under /VERIFY. InstallFrom feeds the output back through the copy engine,
 * so the tests can compare installed bytes with product_. Tests also check file layout, the disk
 * split, labels, manifests and verification.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MediumFixtures.h"
#include "TestFiles.h"
#include "install/Checksum.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "install/InstallFile.h"
#include "install/MediumManifest.h"
#include "setup/SetupState.h"
#include "support/Sha256.h"

namespace {

// The one main row SetUp does not write. The builder must leave it off the medium, and installing
// it must report that nothing was copied.
const char SKIPPED_OPTIONAL[] = "KLOVAPDF.DLL";

// Text compresses well; noise (for the files spread over disks) does not.
std::string NoiseFor(const std::string& name, size_t size) {
    // Seeded from the name, so each file's bytes are the same on every run and differ from file to
    // file.
    std::seed_seq seed(name.begin(), name.end());
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Lines are appended until the text reaches at least size and then cut to exactly size. Because
// the result is deterministic, tests can rebuild the expected SETUP and VIEWER bytes.
std::string ContentFor(const std::string& name, size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += name + " line " + std::to_string(i) + " " + std::to_string(i * i % 977) + "\n";
    text.resize(size);
    return text;
}

// Returns every entry except "." and "..", in the order the search gives them, and an empty list
// when the directory is missing.
std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

class MediumBuilder : public testing::Test {
  protected:
    void SetUp() override {
        // The product: every row of every table, but one optional main file.
        const InstallFileEntry* tables[] = {MainFileTable, DriverFileTable, DocumentFileTable,
                                            ViewerLanguageTable};
        // Each written row advances the size: 3000 gives 21000 % 20011 + 600 = 1589, then 11723,
        // then 2617. Sizes stay between 600 and 20610, and the skipped row does not advance the
        // sequence.
        size_t size = 3000;
        for (const InstallFileEntry* table : tables) {
            for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
                if (std::string(row->InstalledName) == SKIPPED_OPTIONAL)
                    continue;
                size = size * 7 % 20011 + 600;
                // Drivers and documents get noise so that compression cannot shrink them, and a
                // 200K disk limit then forces them across several disks.
                bool spread = table == DriverFileTable || table == DocumentFileTable;
                std::string bytes = spread ? NoiseFor(row->InstalledName, size)
                                           : ContentFor(row->InstalledName, size);
                ASSERT_TRUE(WriteWholeFile(input_.Join(row->InstalledName), bytes));
                // Kept by installed name as the reference bytes for every later comparison.
                product_[row->InstalledName] = bytes;
            }
        }
        ASSERT_TRUE(WriteWholeFile(setup_, ContentFor("SETUP", 30000)));
        ASSERT_TRUE(WriteWholeFile(viewer_, ContentFor("VIEWER", 40000)));
    }
    // Clears the override and the installed marks, so neither carries into the next test.
    void TearDown() override {
        SetupState.SourceDirOverride = nullptr;
        ClearInstalledMarks();
    }

    // Every path is quoted, and the extra switches come last.
    int Build(const std::string& extra) {
        return RunMediumBuilder("/IN:\"" + input_.Path() + "\" /SETUP:\"" + setup_ +
                                "\" /VIEWER:\"" + viewer_ + "\" /OUT:\"" + Output() + "\" " +
                                extra);
    }
    std::string Output() const { return work_.Join("MEDIUM"); }

    // Installs from mediumDir with the copy engine: the main rows one by one (their
    // follow-up steps need the product's real modules), the driver and document tables
    // as the setup walks them.
    void InstallFrom(const std::string& mediumDir, const std::string& targetDir,
                     bool firstDisk = true) {
        if (firstDisk) {
            for (const InstallFileEntry* row = MainFileTable; row->InstalledName; ++row) {
                // IFF_OPTIONAL makes a missing source return 0 instead of failing. The expectation
                // requires a copy for every row except the skipped one.
                int copied = CopyInstallFile(GetRowSourceName(row), mediumDir.c_str(),
                                             row->InstalledName, targetDir.c_str(), IFF_OPTIONAL);
                EXPECT_EQ(copied != 0, std::string(row->InstalledName) != SKIPPED_OPTIONAL)
                    << row->InstalledName;
            }
        }
        std::string source = mediumDir;
        // The override points into the local buffer `source`, so it must be cleared before the
        // function returns and the buffer is gone.
        SetupState.SourceDirOverride = &source[0];
        EXPECT_TRUE(CopyFileTable(DriverFileTable, targetDir.c_str()));
        EXPECT_TRUE(CopyFileTable(DocumentFileTable, targetDir.c_str()));
        SetupState.SourceDirOverride = nullptr;
    }

    ScratchDir input_{"in"};
    ScratchDir work_{"out"};
    std::string setup_ = work_.Join("SETUP.EXE");
    std::string viewer_ = work_.Join("viewer-setup.exe");
    std::map<std::string, std::string> product_;
};

TEST_F(MediumBuilder, SingleMediumInstallsTheProductBack) {
    ASSERT_EQ(Build(""), 0);

    std::string medium;
    // The viewer installer is stored under its compressed-style name but with its bytes unchanged.
    ASSERT_TRUE(ReadWholeFile(Output() + "\\PDFXV.EX_", &medium));
    EXPECT_EQ(medium, ContentFor("VIEWER", 40000));
    ASSERT_TRUE(ReadWholeFile(Output() + "\\SETUP.EXE", &medium));
    EXPECT_EQ(medium, ContentFor("SETUP", 30000));
    ASSERT_TRUE(ReadWholeFile(Output() + "\\KLOVA.URL", &medium)); // stored as is
    EXPECT_EQ(medium, product_["KLOVA.URL"]);
    ASSERT_TRUE(ReadWholeFile(Output() + "\\ARCHIVE.KL_", &medium));
    // "SZDD" is the signature of the compressed format that LZExpand reads.
    EXPECT_EQ(medium.substr(0, 4), "SZDD");
    EXPECT_TRUE(ReadWholeFile(Output() + "\\PDFXVDe.xm_", &medium));
    // The skipped optional file has no compressed form on the medium.
    EXPECT_FALSE(PathExists(Output() + "\\KLOVAPDF.DL_"));

    ScratchDir target("inst");
    InstallFrom(Output(), target.Path());
    for (const auto& file : product_) {
        if (file.first == "BETA.TXT" || file.first == "PDFXVW_De.xml")
            continue; // not a beta build; the language file is the viewer's
        std::string installed;
        ASSERT_TRUE(ReadWholeFile(target.Join(file.first), &installed)) << file.first;
        if (file.first == "KLOVAW32.DLL") {
            // The stamp now covers the rest of the file.
            const BYTE* image = reinterpret_cast<const BYTE*>(installed.data());
            // The stamp is read little-endian from bytes 32 to 35: the bytes 10 20 30 40 give
            // 0x40302010. It must equal the stamp computed over the installed image, and every
            // other byte must be unchanged.
            DWORD stored = image[32] | image[33] << 8 | image[34] << 16 | image[35] << 24;
            EXPECT_EQ(ComputeComponentStamp(image, static_cast<DWORD>(installed.size())), stored);
            EXPECT_EQ(installed.substr(36), file.second.substr(36));
            EXPECT_EQ(installed.substr(0, 32), file.second.substr(0, 32));
        } else {
            EXPECT_TRUE(installed == file.second) << file.first;
        }
    }
}

TEST_F(MediumBuilder, MissingRequiredFileLeavesNoMedium) {
    // A missing required driver makes the build fail with 2. The output directory is not created,
    // and the work directory still holds only its two input files.
    RemoveTree(input_.Join("KLOVAEN.DRV"));
    EXPECT_EQ(Build(""), 2);
    EXPECT_FALSE(PathExists(Output()));
    EXPECT_TRUE(ListDirectory(work_.Path()).size() == 2u); // SETUP.EXE, the viewer

    // An earlier medium stays as it was.
    ASSERT_TRUE(WriteWholeFile(input_.Join("KLOVAEN.DRV"), "driver"));
    ASSERT_EQ(Build(""), 0);
    // A second failed build leaves the output of the successful build before it in place.
    RemoveTree(input_.Join("KLOVAEN.DRV"));
    EXPECT_EQ(Build(""), 2);
    EXPECT_TRUE(PathExists(Output() + "\\KLOVAEN.DR_"));
}

TEST_F(MediumBuilder, DiskSetSpreadsDriversAndDocumentsAndLabelsTheDisks) {
    ASSERT_EQ(Build("/DISK:200K"), 0);

    std::vector<std::string> disks = ListDirectory(Output());
    ASSERT_GE(disks.size(), 3u);
    std::multiset<std::string> spread;
    for (size_t i = 1; i <= disks.size(); ++i) {
        std::string disk = Output() + "\\DISK" + std::to_string(i);
        std::string label;
        ASSERT_TRUE(ReadWholeFile(disk + "\\.windows-label", &label)) << disk;
        // Disks are labelled KLOVA1 to KLOVAn, with E added to the last one: three disks give
        // KLOVA1, KLOVA2, KLOVA3E.
        std::string expected = "KLOVA" + std::to_string(i) + (i == disks.size() ? "E" : "");
        EXPECT_EQ(label, expected);
        uint64_t used = 0;
        for (const std::string& name : ListDirectory(disk)) {
            std::string bytes;
            ASSERT_TRUE(ReadWholeFile(disk + "\\" + name, &bytes));
            if (name != ".windows-label")
                used += (bytes.size() + 511) / 512 * 512;
            // A multiset, so a file placed on two disks would show a count of 2 below.
            spread.insert(name);
        }
        EXPECT_LE(used, 200u * 1024) << disk;
    }
    std::string first = Output() + "\\DISK1\\";
    std::string last = Output() + "\\DISK" + std::to_string(disks.size()) + "\\";
    EXPECT_TRUE(PathExists(first + "SETUP.EXE"));
    // The viewer installer is on both the first and the last disk. The language file is on the
    // last.
    EXPECT_TRUE(PathExists(first + "PDFXV.EX_"));
    for (const InstallFileEntry* row = MainFileTable; row->InstalledName; ++row) {
        if (std::string(row->InstalledName) != SKIPPED_OPTIONAL) {
            EXPECT_TRUE(PathExists(first + GetRowSourceName(row))) << row->InstalledName;
        }
    }
    EXPECT_TRUE(PathExists(last + "PDFXV.EX_"));
    EXPECT_TRUE(PathExists(last + "PDFXVDe.xm_"));
    for (const InstallFileEntry* table : {DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row)
            EXPECT_EQ(spread.count(GetRowSourceName(row)), 1u) << row->InstalledName;
    }

    // Disk by disk, the copy engine gathers every driver and document.
    ScratchDir target("inst");
    // Main rows are copied only from disk 1. The driver and document tables are walked on every
    // disk, so together the disks must provide each file.
    for (size_t i = 1; i <= disks.size(); ++i)
        InstallFrom(Output() + "\\DISK" + std::to_string(i), target.Path(), i == 1);
    for (const InstallFileEntry* table : {DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            // Beta-only rows are not installed in this build.
            if (row->Flags & IFF_BETA_ONLY)
                continue;
            std::string installed;
            ASSERT_TRUE(ReadWholeFile(target.Join(row->InstalledName), &installed));
            EXPECT_TRUE(installed == product_[row->InstalledName]) << row->InstalledName;
        }
    }
}

// Returns the raw digest as a string. If any step fails, the test fails and the digest stays all
// zeros.
std::string Sha256Of(const std::string& bytes) {
    Sha256Hash hash;
    BYTE digest[SHA256_DIGEST_BYTES] = {};
    EXPECT_TRUE(BeginSha256(&hash) &&
                AddSha256(&hash, bytes.data(), static_cast<DWORD>(bytes.size())) &&
                EndSha256(&hash, digest));
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

// The single build and the disk set are both checked. Each disk's manifest must list exactly the
// files on that disk, with their disk number, size and SHA-256 of the bytes they give.
TEST_F(MediumBuilder, EveryDiskCarriesTheManifestOfItsFiles) {
    // What each file must give: the product's bytes (the main library with its stamp), the
    // setup program and the viewer installer as they are.
    std::map<std::string, std::string> given;
    for (const InstallFileEntry* table :
         {MainFileTable, DriverFileTable, DocumentFileTable, ViewerLanguageTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string bytes = product_[row->InstalledName];
            // The builder stamps the main library, so the expected bytes are stamped the same way.
            if (row->Flags & IFF_CHECK_MAIN_LIBRARY)
                StampComponentImage(reinterpret_cast<BYTE*>(&bytes[0]),
                                    static_cast<DWORD>(bytes.size()));
            given[GetRowSourceName(row)] = bytes;
        }
    }
    given["SETUP.EXE"] = ContentFor("SETUP", 30000);
    given["PDFXV.EX_"] = ContentFor("VIEWER", 40000);

    for (const char* disks : {"", "/DISK:200K"}) {
        ASSERT_EQ(Build(disks), 0) << disks;
        std::vector<std::string> dirs = {Output()};
        // A non-empty switch means a disk set, and each subdirectory of the output is one disk.
        if (disks[0]) {
            dirs.clear();
            for (const std::string& name : ListDirectory(Output()))
                dirs.push_back(Output() + "\\" + name);
            ASSERT_GE(dirs.size(), 3u);
        }
        for (size_t i = 0; i < dirs.size(); ++i) {
            // The disk directories come in any order: each says which it is.
            std::set<std::string> carried;
            for (const std::string& name : ListDirectory(dirs[i]))
                if (name != "MANIFEST.SHA" && name != ".windows-label")
                    carried.insert(name);
            MediumManifest manifest;
            ASSERT_EQ(ReadMediumManifest(dirs[i].c_str(), &manifest), MANIFEST_READ) << dirs[i];
            EXPECT_EQ(manifest.DiskCount, static_cast<int>(dirs.size())) << dirs[i];
            std::set<std::string> listed;
            for (int e = 0; e < manifest.Count; ++e) {
                const ManifestEntry& entry = manifest.Entries[e];
                listed.insert(entry.Name);
                // The digits after the last 'K' give the disk number: "DISK12" gives 12. Without
                // disks, every entry is on disk 1.
                std::string number = dirs[i].substr(dirs[i].find_last_of('K') + 1);
                EXPECT_EQ(entry.Disk, disks[0] ? std::stoi(number) : 1) << entry.Name;
                ASSERT_EQ(given.count(entry.Name), 1u) << entry.Name;
                EXPECT_EQ(entry.Bytes, given[entry.Name].size()) << entry.Name;
                EXPECT_TRUE(std::string(reinterpret_cast<const char*>(entry.Sha256),
                                        SHA256_DIGEST_BYTES) == Sha256Of(given[entry.Name]))
                    << entry.Name;
            }
            // Apart from the manifest itself and the label, the manifest names exactly the files
            // on its disk.
            EXPECT_EQ(listed, carried) << dirs[i];
            FreeMediumManifest(&manifest);
        }
    }
}

TEST_F(MediumBuilder, VerifyNamesADiskThatIsNotThere) {
    ASSERT_EQ(Build("/DISK:200K"), 0);
    std::string output;
    // A complete disk set verifies with 0.
    EXPECT_EQ(RunMediumBuilder("/VERIFY \"" + Output() + "\"", &output), 0) << output;
    // The last disk gone: the others still count it.
    size_t disks = ListDirectory(Output()).size();
    std::string last = "DISK" + std::to_string(disks);
    RemoveTree(Output() + "\\" + last);
    // With the last disk removed, the remaining manifests still give the total. The report names
    // the missing directory as disk n of n and counts one fault.
    EXPECT_EQ(RunMediumBuilder("/VERIFY \"" + Output() + "\"", &output), 3);
    EXPECT_NE(output.find(last + ": missing (disk " + std::to_string(disks) + " of " +
                          std::to_string(disks) + ")"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("medium damaged: 1 fault"), std::string::npos) << output;
}

TEST_F(MediumBuilder, MainTableTooLargeForTheFirstDiskIsRefused) {
    // At 40K the main rows do not fit on the first disk, so the build is refused and no output is
    // left.
    EXPECT_EQ(Build("/DISK:40K"), 2);
    EXPECT_FALSE(PathExists(Output()));
}

TEST_F(MediumBuilder, EverythingOnOneDiskIsNoDiskSet) {
    // When everything fits on one disk, that disk has the plain label with no number and no E, and
    // no DISK2 is made.
    ASSERT_EQ(Build("/DISK:10M"), 0);
    std::string label;
    ASSERT_TRUE(ReadWholeFile(Output() + "\\DISK1\\.windows-label", &label));
    EXPECT_EQ(label, "KLOVA");
    EXPECT_FALSE(PathExists(Output() + "\\DISK2"));
    EXPECT_TRUE(PathExists(Output() + "\\DISK1\\PDFXVDe.xm_"));
}

TEST_F(MediumBuilder, BadCommandLinesAreRefused) {
    // Each line must give 1: an empty line, no /OUT, an unknown size unit, an unknown switch, and
    // /VERIFY with no directory or with two.
    const char* lines[] = {"",           "/IN:x /SETUP:y", "/DISK:12Q /IN:x /SETUP:y /OUT:z",
                           "/FOO",       "/Z onlyone",     "/VERIFY",
                           "/VERIFY a b"};
    for (const char* line : lines)
        EXPECT_EQ(RunMediumBuilder(line), 1) << line;
}

} // namespace
