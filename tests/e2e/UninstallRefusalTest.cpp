// UNINSTKL.EXE refuses a recorded installation directory that it could not remove safely:
// it ends with 2 and touches nothing, not even the records.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "ProductNames.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

// If this file still exists after the run, the uninstaller deleted nothing it would have taken
// from an installation in that directory.
const char kDecoy[] = "KLOVAEN.HLP"; // a name of the install tables

// The buffer starts empty, so a query that writes nothing yields an empty string.
std::string Folder(UINT(WINAPI* query)(LPSTR, UINT)) {
    char path[MAX_PATH] = "";
    query(path, ARRAYSIZE(path));
    return path;
}

std::string ProgramFiles() {
    char path[MAX_PATH] = "";
    // FALSE asks only to look the folder up, never to create it.
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAM_FILES, FALSE);
    return path;
}

class UninstallRefusalTest : public testing::Test {
  protected:
    // Cleaning both before and after keeps a record left by an earlier failed run from deciding
    // this run's outcome.
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        DeleteRegTree(HKEY_CLASSES_ROOT, "KLOVA_PLT");
    }
    // A record as the setup leaves it, naming dir.
    static void WriteRecord(const std::string& dir) {
        // Both path values name the same dir, so the record agrees with itself.
        WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", dir);
        WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", dir);
        WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "AssocExts", "PLT");
        WriteRegText(HKEY_CLASSES_ROOT, "KLOVA_PLT", nullptr, "Plotter File");
    }
};

TEST_F(UninstallRefusalTest, UnsafeDirectoriesEndWithTwoAndChangeNothing) {
    struct Case {
        std::string dir;
        bool decoy; // an existing directory that gets a file named like an installed one
    } cases[] = {
        {"C:\\", true},
        {Folder(GetWindowsDirectoryA), true},
        {Folder(GetSystemDirectoryA), true},
        {ProgramFiles(), true},
        {ProgramFiles() + "\\Klova32\\..", true}, // Program Files again, through ".."
        {"Klova32", false},
        {"C:\\Klova*", false},
        {"C:\\Kl?va32", false},
    };
    std::string uninstaller = BinDirectory() + "UNINSTKL.EXE";
    for (const Case& c : cases) {
        // A separator is added only when dir lacks one: "C:\" gives "C:\KLOVAEN.HLP", "Klova32"
        // gives "Klova32\KLOVAEN.HLP". Cases without a decoy build the path but never write it.
        std::string decoy = c.dir + (c.dir.back() == '\\' ? "" : "\\") + kDecoy;
        if (c.decoy) {
            ASSERT_TRUE(WriteWholeFile(decoy, "decoy")) << decoy;
        }
        WriteRecord(c.dir);

        SetupProcessResult run = RunSetupProcess(uninstaller, "/S");
        EXPECT_EQ(run.exitCode, 2u) << c.dir;
        // Under /S the refusal must be silent: exit code 2 and no box at all.
        EXPECT_TRUE(run.boxes.empty()) << c.dir;
        if (c.decoy) {
            EXPECT_TRUE(PathExists(decoy)) << c.dir;
            // The test removes the decoy itself, so the real system folders keep no trace of the
            // case.
            DeleteFileA(decoy.c_str());
        }
        // Both keys must survive: a refusal leaves the records untouched as well.
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey)) << c.dir;
        EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_PLT")) << c.dir;
        // Each case writes a new record over the same keys, so they are cleared between cases.
        Clean();
    }
}

TEST_F(UninstallRefusalTest, WithoutSwitchTheRefusalIsExplained) {
    WriteRecord("C:\\");
    // Without /S the refusal is shown in a box; IDOK is pressed on it so the process can end.
    SetupProcessResult run = RunSetupProcess(BinDirectory() + "UNINSTKL.EXE", "", {}, IDOK);
    EXPECT_EQ(run.exitCode, 2u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text,
              "The recorded KLOVA directory\n\"C:\\\"\ncannot be removed safely (it is not a "
              "program directory of its own). Nothing was removed.");
}

// SetUp cleared the record, so the uninstaller finds nothing; it still ends with 2 and must not
// create the product key.
TEST_F(UninstallRefusalTest, NothingRecordedMeansNotInstalled) {
    SetupProcessResult run = RunSetupProcess(BinDirectory() + "UNINSTKL.EXE", "/S");
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
}

} // namespace
