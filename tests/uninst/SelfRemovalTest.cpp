// The removal of the uninstaller's own file: the copy that does it cannot be swapped while it
// is started, and it takes only the uninstaller of the recorded installation.
#include <gtest/gtest.h>

#include <string>

#include "ProductNames.h"
#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "uninst/SelfRemoval.h"

namespace {

// The same bytes serve as the uninstaller's file and as decoy copies, so only the location and the
// record tell them apart.
const char kUninstaller[] = "MZ the uninstaller's bytes";

TEST(SelfRemoval, TheCopyIsHeldUnchangeableUntilItIsReleased) {
    ScratchDir dir("held");
    std::string source = dir.Join("UNINSTKL.EXE");
    // Padded beyond 100000 bytes so the copy and the read-back cover more than a short file.
    std::string bytes = std::string(kUninstaller) + std::string(100000, 'u');
    ASSERT_TRUE(WriteWholeFile(source, bytes));
    char copy[MAX_PATH] = "";

    // CreateHeldCopy writes the copy's path into copy and returns the handle that keeps the copy
    // locked.
    HANDLE held = CreateHeldCopy(source.c_str(), copy, ARRAYSIZE(copy));
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    char temp[MAX_PATH] = "";
    GetTempPathA(ARRAYSIZE(temp), temp);
    // Cuts the temporary folder's path off the front, which assumes the copy lies directly in that
    // folder; the remainder must start with KLU and end with .tmp.
    std::string name = std::string(copy).substr(lstrlenA(temp));
    EXPECT_EQ(name.substr(0, 3), "KLU") << copy;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << copy;
    // Even with every share flag, opening the copy for writing must fail while the handle is held.
    HANDLE writer =
        CreateFileA(copy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // Neither deleting nor renaming may succeed while held, so the file cannot be swapped for
    // another.
    EXPECT_FALSE(DeleteFileA(copy));
    EXPECT_FALSE(MoveFileA(copy, dir.Join("swapped.tmp").c_str()));
    std::string read;
    // Reading stays possible and returns the source's bytes unchanged.
    EXPECT_TRUE(ReadWholeFile(copy, &read));
    EXPECT_EQ(read, bytes);

    CloseHandle(held);
    // Once the handle is closed the copy can be deleted, which also cleans up the test.
    EXPECT_TRUE(DeleteFileA(copy));
}

TEST(SelfRemoval, NoSourceNoCopy) {
    ScratchDir dir("nosource");
    char copy[MAX_PATH] = "";
    // A missing source yields INVALID_HANDLE_VALUE rather than an empty copy.
    EXPECT_EQ(CreateHeldCopy(dir.Join("MISSING.EXE").c_str(), copy, ARRAYSIZE(copy)),
              INVALID_HANDLE_VALUE);
}

// Builds Vendor\Klova32\UNINSTKL.EXE as a recorded installation whose uninstaller file is in the
// record, with Vendor, Klova32 and Plotters recorded as created directories.
class RemovalTargetTest : public testing::Test {
  protected:
    RemovalTargetTest() : scratch_("target") {}
    void SetUp() override {
        // Clears the product key first so entries left by an earlier test cannot make a target
        // acceptable.
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        vendor_ = scratch_.Join("Vendor");
        dir_ = vendor_ + "\\Klova32";
        self_ = dir_ + "\\UNINSTKL.EXE";
        ASSERT_TRUE(CreateDirectoryA(vendor_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        ASSERT_TRUE(WriteWholeFile(self_, kUninstaller));
        // The installation record is written before the file entry that belongs to it.
        ASSERT_TRUE(WriteRecordedInstallation(dir_));
        ASSERT_TRUE(WriteRecordedFile(self_));
        ASSERT_TRUE(CreateDirectoryA((dir_ + "\\Plotters").c_str(), nullptr));
        // The setup made the directory and the one above it; Plotters holds no uninstaller.
        for (const std::string& created : {dir_, vendor_, dir_ + "\\Plotters"})
            ASSERT_TRUE(WriteRecordEntry("Directories", created, ""));
    }
    // Removes the product key again so the record does not reach the next test.
    void TearDown() override { DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey); }

    ScratchDir scratch_;
    std::string vendor_;
    std::string dir_;
    std::string self_;
};

TEST_F(RemovalTargetTest, TheRecordedUninstallerAndTheDirectoriesAboveIt) {
    char shortSelf[MAX_PATH] = "";
    // The 8.3 form of the same path must be accepted as well.
    ASSERT_GT(GetShortPathNameA(self_.c_str(), shortSelf, ARRAYSIZE(shortSelf)), 0u);
    for (const std::string& path : {self_, std::string(shortSelf)}) {
        RemovalTarget target;
        ASSERT_TRUE(CheckRemovalTarget(path.c_str(), &target)) << path;
        // Path keeps the path in the form it was given, long or short.
        EXPECT_STREQ(target.Path, path.c_str());
        EXPECT_FALSE(target.ByNames);
        // Only the two directories that lead up to the uninstaller count, innermost first;
        // Plotters is recorded but does not contain it.
        ASSERT_EQ(target.DirectoryCount, 2) << path;
        EXPECT_EQ(lstrcmpiA(target.Directories[0], dir_.c_str()), 0) << target.Directories[0];
        EXPECT_EQ(lstrcmpiA(target.Directories[1], vendor_.c_str()), 0) << target.Directories[1];
    }
}

TEST_F(RemovalTargetTest, AnythingElseIsRefused) {
    std::string old = scratch_.Join("Old");
    ASSERT_TRUE(CreateDirectoryA(old.c_str(), nullptr));
    // Same bytes and name, but outside the recorded directory.
    ASSERT_TRUE(WriteWholeFile(old + "\\UNINSTKL.EXE", kUninstaller)); // an older installation
    ASSERT_TRUE(WriteWholeFile(dir_ + "\\COPY.EXE", kUninstaller));    // not recorded
    ASSERT_TRUE(WriteWholeFile(dir_ + "\\README.TXT", "readme"));
    ASSERT_TRUE(WriteRecordedFile(dir_ + "\\README.TXT")); // recorded, but another file
    for (const std::string& path :
         {old + "\\UNINSTKL.EXE", dir_ + "\\COPY.EXE", dir_ + "\\README.TXT", dir_,
          dir_ + "\\MISSING.EXE", std::string("C:\\Windows\\win.ini"), std::string("")}) {
        RemovalTarget target;
        EXPECT_FALSE(CheckRemovalTarget(path.c_str(), &target)) << path;
    }
    // Changed since the installation.
    std::string changed = kUninstaller;
    // Same length, one byte different, so only the content differs from what was recorded.
    changed[0] = 'X';
    ASSERT_TRUE(WriteWholeFile(self_, changed));
    RemovalTarget target;
    EXPECT_FALSE(CheckRemovalTarget(self_.c_str(), &target));
}

// An installation made before the record: the uninstaller's name in the recorded directory.
TEST_F(RemovalTargetTest, WithoutARecordTheNameDecides) {
    // Only the record key goes; the product key with the installed path stays, so the decision
    // falls back to the name in that directory.
    DeleteRegTree(HKEY_LOCAL_MACHINE, kRecordKey);
    ASSERT_TRUE(WriteWholeFile(dir_ + "\\COPY.EXE", kUninstaller));
    RemovalTarget target;
    ASSERT_TRUE(CheckRemovalTarget(self_.c_str(), &target));
    EXPECT_TRUE(target.ByNames);
    EXPECT_STREQ(target.InstallDir, dir_.c_str());
    // Without a record there are no created directories to offer for removal.
    EXPECT_EQ(target.DirectoryCount, 0);
    // The same bytes under another name are refused.
    EXPECT_FALSE(CheckRemovalTarget((dir_ + "\\COPY.EXE").c_str(), &target));

    // Nor an unsafe recorded directory.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", "C:\\"));
    // Both path values point at a drive root.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", "C:\\"));
    // Writing to the drive root needs the rights to do so.
    ASSERT_TRUE(WriteWholeFile("C:\\UNINSTKL.EXE", kUninstaller));
    EXPECT_FALSE(CheckRemovalTarget("C:\\UNINSTKL.EXE", &target));
    // Removes the decoy from the drive root.
    DeleteFileA("C:\\UNINSTKL.EXE");
}

} // namespace
