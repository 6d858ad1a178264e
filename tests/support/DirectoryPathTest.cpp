// Which texts name a directory the setup may install into or clean up: full paths, roots, the
// same directory under two names, the setup's own directory.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "setup/SetupState.h"
#include "support/FilePath.h"

// A full path needs a drive letter with a separator, or a server and share; patterns, the device
// namespaces and a reserved device name as a whole component fail it, whatever its case and even
// with an extension or trailing spaces, while names that only start with one, or COM10 and LPT0,
// pass.
TEST(DirectoryPaths, OnlyFullPathsWithoutPatternsOrDevicesAreFull) {
    struct {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\Program Files\\Klova32", true},
        {"C:\\", true},
        {"d:/Tools/Klova", true},
        {"\\\\server\\share\\Klova", true},
        {"\\\\server\\share", true},
        {"C:\\Klova\\CONFIG", true}, // only the device name itself is reserved
        {"C:\\Klova\\COM10", true},
        {"C:\\Klova\\LPT0", true},
        {"", false},
        {"Klova", false}, // relative
        {"..\\Klova", false},
        {"C:", false}, // the drive's current directory
        {"C:Klova", false},
        {"\\Klova", false}, // the current drive's root
        {"1:\\Klova", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\\\share\\Klova", false},
        {"\\\\.\\C:\\Klova", false}, // the device namespace
        {"\\\\?\\C:\\Klova", false},
        {"C:\\Program Files\\Klova*", false},
        {"C:\\Klova?", false},
        {"C:\\CON", false},
        {"C:\\Tools\\nul\\Klova", false},
        {"C:\\aux.txt", false},
        {"C:\\Klova\\Com1", false},
        {"C:\\LPT9 \\Klova", false},
        {"\\\\server\\share\\PRN", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFullDirectoryPath(c.path) != FALSE, c.full) << c.path;
}

// A root is recognized after trimming spaces, folding doubled and forward slashes, and resolving
// "." and ".."; a ".." above the root stays at the root.
TEST(DirectoryPaths, RootsInAnySpelling) {
    struct {
        const char* path;
        bool root;
    } cases[] = {
        {"C:", true},
        {" C: ", true},
        {"C:\\", true},
        {"C:\\\\", true},
        {"c:/", true},
        {"C:\\.", true},
        {"C:\\Windows\\..", true},
        {"C:\\Windows\\..\\..", true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\", true},
        {"\\\\server\\share\\Klova\\..", true},
        {"C:\\Windows", false},
        {"C:\\Program Files\\Klova32\\", false},
        {"\\\\server\\share\\Klova", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRootDirectory(c.path) != FALSE, c.root) << c.path;
}

// Both paths must exist and name the same object: case, a trailing separator and dot segments make
// no difference, and a missing path does not match.
TEST(DirectoryPaths, SameObjectUnderAnotherName) {
    ScratchDir dir("same");
    ASSERT_TRUE(CreateDirectoryA(dir.Join("Klova").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(dir.Join("Klova\\README.TXT"), "x"));
    ASSERT_TRUE(WriteWholeFile(dir.Join("OTHER.TXT"), "x"));
    std::string klova = dir.Join("Klova");
    struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {klova, klova + "\\", true},
        {klova, dir.Join("KLOVA"), true},
        {klova, dir.Join(".\\x\\..\\Klova"), true},
        {klova + "\\README.TXT", dir.Join("Klova\\.\\readme.txt"), true},
        {klova + "\\README.TXT", dir.Join("OTHER.TXT"), false},
        {klova, dir.Path(), false},
        {klova, dir.Join("missing"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameFileObject(c.first.c_str(), c.second.c_str()) != FALSE, c.same)
            << c.first << " | " << c.second;
}

// The setup directory is bin/ unless SourceDirOverride is set, in which case only that directory
// counts; "." still names bin itself, while ".." names its parent.
TEST(DirectoryPaths, SetupDirectoryByAnyName) {
    std::string bin = BinDirectory();
    EXPECT_TRUE(IsSetupDirectory(bin.c_str()));
    EXPECT_TRUE(IsSetupDirectory((bin + ".").c_str()));
    EXPECT_FALSE(IsSetupDirectory((bin + "..").c_str()));

    ScratchDir medium("medium");
    char source[MAX_PATH];
    lstrcpynA(source, medium.Path().c_str(), ARRAYSIZE(source));
    SetupState.SourceDirOverride = source;
    EXPECT_TRUE(IsSetupDirectory((medium.Path() + "\\").c_str()));
    EXPECT_FALSE(IsSetupDirectory(bin.c_str()));
    // The override is cleared so later tests see bin/ as the setup directory again.
    SetupState.SourceDirOverride = nullptr;
}
