// A medium unpacked into the target directory: rows whose source is the target file itself.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "TestFiles.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/InstallFile.h"
#include "setup/SetupState.h"

namespace {

const char kReadme[] = "KLOVA readme, as shipped\r\n";

} // namespace

TEST(CopyOntoItself, TheFileIsInPlaceAndKeepsItsBytes) {
    ScratchDir dir("itself");
    ASSERT_TRUE(WriteWholeFile(dir.Join("README.TXT"), kReadme));
    ASSERT_TRUE(CreateDirectoryA(dir.Join("sub").c_str(), nullptr));
    // The same directory in other spellings: with a backslash, through a detour, in other case.
    struct {
        const char* what;
        std::string sourceDir, targetDir;
        const char* installedName;
    } cases[] = {
        {"same text", dir.Path(), dir.Path(), "README.TXT"},
        {"trailing backslash", dir.Path(), dir.Path() + "\\", "README.TXT"},
        {"detour", dir.Path(), dir.Join("sub\\.."), "README.TXT"},
        {"other case", dir.Path(), dir.Path(), "readme.txt"},
    };
    for (const auto& c : cases) {
        BoxAnswerer boxes;
        EXPECT_EQ(CopyInstallFile("README.TXT", c.sourceDir.c_str(), c.installedName,
                                  c.targetDir.c_str(), 0),
                  1)
            << c.what;
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(dir.Join("README.TXT"), &bytes)) << c.what;
        EXPECT_EQ(bytes, kReadme) << c.what;
        EXPECT_EQ(boxes.Count(), 0u) << c.what;
    }
}

// The table walk counts such a row as installed, so its shortcut is still made.
TEST(CopyOntoItself, TheTableWalkMarksTheRowInstalled) {
    ScratchDir dir("itself-table");
    ASSERT_TRUE(WriteWholeFile(dir.Join("README.TXT"), kReadme));
    char source[MAX_PATH];
    lstrcpynA(source, dir.Path().c_str(), ARRAYSIZE(source));
    SetupState.SourceDirOverride = source;
    InstallFileEntry table[] = {{nullptr, "README.TXT", IFF_GROUP_SHORTCUT}, {}};
    {
        BoxAnswerer boxes;
        EXPECT_TRUE(CopyFileTable(table, dir.Path().c_str()));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    SetupState.SourceDirOverride = nullptr;
    EXPECT_TRUE(table[0].Flags & IFF_INSTALLED);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir.Join("README.TXT"), &bytes));
    EXPECT_EQ(bytes, kReadme);
}
