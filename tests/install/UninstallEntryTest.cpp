/*
 * Tests that WriteUninstallEntry writes the programs-list entry under kUninstallKey in
 * HKEY_LOCAL_MACHINE. Covered are the quoted commands, a size counted from this run's installed
 * files, the handling of a trailing backslash, overwriting by a later install, and the cases where
 * nothing is written. Each test starts and ends with the key deleted, the setup state reset and no
 * install marks. That way a value count, or the absence of the whole key, proves what a single
 * call wrote.
 */
#include <gtest/gtest.h>

#include "ProductNames.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "TestState.h"
#include "install/InstallFile.h"
#include "install/UninstallEntry.h"
#include "setup/SetupState.h"

#include <string>

namespace {
const char DisplayName[] = "KLOVA32 Plotter Simulator";

class UninstallEntryTest : public testing::Test {
  protected:
    // Cleared before each test so a key left by an earlier run can supply no values and cannot
    // raise the value count checked below.
    void SetUp() override {
        ResetSetupStateForTest();
        ClearInstalledMarks();
        DeleteRegTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
    // Cleared again afterwards because the IFF_INSTALLED flags are set on the global MainFileTable
    // and would otherwise carry into later tests.
    void TearDown() override {
        ClearInstalledMarks();
        ResetSetupStateForTest();
        DeleteRegTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }

    // The entry's REG_DWORD value, or 0xFFFFFFFF when it is missing or of another type.
    static DWORD ReadDword(const char* valueName) {
        // The sentinel differs from both 0 and 1, so a missing value or one of another type cannot
        // pass any of the checks against those numbers.
        DWORD value = 0;
        return ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKey, valueName, &value) ? value
                                                                                  : 0xFFFFFFFF;
    }
};

// Unquoted, a path with spaces would let C:\Program.exe run in the uninstaller's place.
TEST_F(UninstallEntryTest, WritesQuotedCommandsAndTheValuesOfTheProgramsList) {
    // Expected to appear as 6.4.16: the top byte gives 6, the next byte gives 4, and the low 16
    // bits, 0x0010, give 16.
    SetupState.MainLibraryVersion = 0x06040010;
    WriteUninstallEntry("Klovaw32", DisplayName, "C:\\Program Files\\Klova32", "UNINSTKL.EXE");

    struct {
        const char* value;
        const char* text;
    } texts[] = {
        {"DisplayName", DisplayName},
        {"UninstallString", "\"C:\\Program Files\\Klova32\\UNINSTKL.EXE\""},
        {"QuietUninstallString", "\"C:\\Program Files\\Klova32\\UNINSTKL.EXE\" /S"},
        {"DisplayIcon", "C:\\Program Files\\Klova32\\KLOVAW32.EXE"},
        {"DisplayVersion", "6.4.16"},
        {"InstallLocation", "C:\\Program Files\\Klova32"},
    };
    for (const auto& expected : texts) {
        std::string text;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, expected.value, &text))
            << expected.value;
        EXPECT_EQ(text, expected.text) << expected.value;
    }
    EXPECT_EQ(ReadDword("NoModify"), 1u);
    EXPECT_EQ(ReadDword("NoRepair"), 1u);
    EXPECT_EQ(ReadDword("EstimatedSize"), 0u); // nothing was installed in this run
    // Nine values in all: the six texts above plus NoModify, NoRepair and EstimatedSize, so no
    // extra value may be written.
    EXPECT_EQ(RegValueCount(HKEY_LOCAL_MACHINE, kUninstallKey), 9u);
}

TEST_F(UninstallEntryTest, EstimatedSizeCountsTheFilesInstalledInThisRun) {
    ScratchDir dir("size");
    ASSERT_TRUE(WriteWholeFile(dir.Join("KLOVAW32.EXE"), std::string(3000, 'x')));
    ASSERT_TRUE(WriteWholeFile(dir.Join("README.TXT"), std::string(100, 'r')));
    ASSERT_TRUE(WriteWholeFile(dir.Join("MYPLOT.PLT"), std::string(5000, 'u'))); // the user's
    ASSERT_TRUE(WriteWholeFile(dir.Join("ORDER.TXT"), std::string(5000, 'o')));  // not this run
    // Only flagged files count: MYPLOT.PLT and ORDER.TXT sit in the same directory but are never
    // marked.
    MainFileTable[1].Flags |= IFF_INSTALLED;                                     // KLOVAW32.EXE
    MainFileTable[16].Flags |= IFF_INSTALLED;                                    // README.TXT
    MainFileTable[0].Flags |= IFF_INSTALLED; // KLOVAW32.DLL, not in the directory

    // KLOVAW32.DLL is flagged but has no file here, so it adds nothing. 3000 + 100 = 3100 bytes is
    // just over 3 × 1024, which gives 4.
    WriteUninstallEntry("Klovaw32", DisplayName, dir.Path().c_str(), "UNINSTKL.EXE");
    EXPECT_EQ(ReadDword("EstimatedSize"), 4u); // 3100 bytes, rounded up
    std::string text;
    // MainLibraryVersion is not set in this test, and without it no DisplayVersion value is
    // written.
    EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", &text));
}

TEST_F(UninstallEntryTest, TargetWithTrailingBackslashGetsNoSecondOne) {
    WriteUninstallEntry("Klovaw32", DisplayName, "D:\\Klova\\", "UNINSTKL.EXE");

    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &text));
    EXPECT_EQ(text, "\"D:\\Klova\\UNINSTKL.EXE\"");
}

TEST_F(UninstallEntryTest, SecondInstallElsewhereMovesTheCommand) {
    WriteUninstallEntry("Klovaw32", "Old name", "C:\\Program Files\\Klova32", "UNINSTKL.EXE");
    WriteUninstallEntry("Klovaw32", DisplayName, "D:\\Tools\\Klova", "UNINSTKL.EXE");

    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", &text));
    EXPECT_EQ(text, DisplayName);
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &text));
    EXPECT_EQ(text, "\"D:\\Tools\\Klova\\UNINSTKL.EXE\"");
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", &text));
    EXPECT_EQ(text, "D:\\Tools\\Klova");
}

TEST_F(UninstallEntryTest, NothingWrittenWithoutUninstallerOrForTooLongPath) {
    // 3 + 250 = 253 characters; a backslash and the 12 characters of UNINSTKL.EXE bring the
    // command to 266, before the quotes are added.
    const std::string longDir = "C:\\" + std::string(250, 'd');
    struct Case {
        const char* targetDir;
        const char* uninstaller;
    } cases[] = {
        {"C:\\Program Files\\Klova32", nullptr},
        {"C:\\Program Files\\Klova32", ""},
        {longDir.c_str(), "UNINSTKL.EXE"}, // would not fit 260 characters
    };
    for (const Case& c : cases) {
        WriteUninstallEntry("Klovaw32", DisplayName, c.targetDir, c.uninstaller);
        // The key itself must be absent, not just its values, so a refused call leaves nothing
        // behind in the registry.
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey))
            << (c.uninstaller ? c.uninstaller : "(null)") << " in " << c.targetDir;
    }
}

} // namespace
