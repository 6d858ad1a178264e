#include <gtest/gtest.h>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/UninstallEntry.h"

#include <string>

namespace {

const char EntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Klovaw32";
const char DisplayName[] = "KLOVA32 Plotter Simulator";

class UninstallEntryTest : public testing::Test {
  protected:
    void SetUp() override { DeleteRegTree(HKEY_LOCAL_MACHINE, EntryKey); }
    void TearDown() override { DeleteRegTree(HKEY_LOCAL_MACHINE, EntryKey); }

    static DWORD ValueCount() {
        HKEY key;
        DWORD count = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EntryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 0;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                         nullptr, nullptr, nullptr);
        RegCloseKey(key);
        return count;
    }
};

TEST_F(UninstallEntryTest, WritesNameAndUnquotedCommandWithSpaces) {
    WriteUninstallEntry("Klovaw32", DisplayName, "C:\\Program Files\\Klova32", "UNINSTKL.EXE");

    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, EntryKey, "DisplayName", &text));
    EXPECT_EQ(text, DisplayName);
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, EntryKey, "UninstallString", &text));
    EXPECT_EQ(text, "C:\\Program Files\\Klova32\\UNINSTKL.EXE");
    EXPECT_EQ(ValueCount(), 2u);
}

TEST_F(UninstallEntryTest, TargetWithTrailingBackslashGetsNoSecondOne) {
    WriteUninstallEntry("Klovaw32", DisplayName, "D:\\Klova\\", "UNINSTKL.EXE");

    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, EntryKey, "UninstallString", &text));
    EXPECT_EQ(text, "D:\\Klova\\UNINSTKL.EXE");
}

TEST_F(UninstallEntryTest, SecondInstallElsewhereMovesTheCommand) {
    WriteUninstallEntry("Klovaw32", "Old name", "C:\\Program Files\\Klova32", "UNINSTKL.EXE");
    WriteUninstallEntry("Klovaw32", DisplayName, "D:\\Tools\\Klova", "UNINSTKL.EXE");

    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, EntryKey, "DisplayName", &text));
    EXPECT_EQ(text, DisplayName);
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, EntryKey, "UninstallString", &text));
    EXPECT_EQ(text, "D:\\Tools\\Klova\\UNINSTKL.EXE");
    EXPECT_EQ(ValueCount(), 2u);
}

TEST_F(UninstallEntryTest, NothingWrittenWithoutUninstallerOrForTooLongPath) {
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
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, EntryKey))
            << (c.uninstaller ? c.uninstaller : "(null)") << " in " << c.targetDir;
    }
}

} // namespace
