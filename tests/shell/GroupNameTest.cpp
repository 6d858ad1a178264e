// The group name: nested folders and keys, harmless separators tidied, and the names that
// could reach the Programs folder or above refused.
#include <gtest/gtest.h>

#include "ShortcutsFixture.h"

#include <string>
#include <vector>

namespace {

using ProgramGroupName = ShortcutsFixture;

// A two-level name should give a folder per level, the full name as the unnamed value of Groups,
// and a key per level under Groups.
TEST_F(ProgramGroupName, NestedGroupNameMakesNestedFoldersAndKeys) {
    std::string group = GroupFolder("KlovaTest Tools\\Klova32");

    MakeGroup("KlovaTest Tools\\Klova32", LINK_PLOTTER_SUBFOLDER);

    EXPECT_TRUE(PathExists(group + "\\" + MainLinkName));
    std::string groups = std::string(TestProductKey) + "\\Groups";
    std::string recorded;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, groups, nullptr, &recorded));
    EXPECT_EQ(recorded, "KlovaTest Tools\\Klova32");
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, groups + "\\KlovaTest Tools\\Klova32"));
}

// Sentinel files are placed in Programs, in the Start Menu, and in a folder under Programs. No
// refused name may remove them, put the main link in Programs or that folder, or create the Groups
// key.
TEST_F(ProgramGroupName, UnsafeGroupNamesDeleteNothingAndMakeNoGroup) {
    std::string programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    std::string startMenu = SpecialFolder(CSIDL_COMMON_STARTMENU);
    std::vector<std::string> sentinels = {programs + "\\KlovaTest sentinel.txt",
                                          startMenu + "\\KlovaTest sentinel.txt",
                                          programs + "\\KlovaTest Keep\\keep.txt"};
    CreateDirectoryA((programs + "\\KlovaTest Keep").c_str(), nullptr);
    RemoveAfterwards(programs + "\\KlovaTest Keep");
    for (const std::string& path : sentinels) {
        ASSERT_TRUE(WriteWholeFile(path, "keep")) << path;
        RemoveAfterwards(path);
    }

    // The names cover parent and current-folder references, empty and dot-only names, rooted,
    // drive-qualified and drive-relative paths, slashes used to climb, a wildcard, doubled
    // separators around "..", and a leading double backslash.
    const char* names[] = {"..\\..",
                           "..",
                           ".",
                           "",
                           "KlovaTest Keep\\..",
                           "KlovaTest Keep\\.\\x",
                           "\\KlovaTest Keep",
                           "C:\\KlovaTest Keep",
                           "C:KlovaTest",
                           "KlovaTest Keep/../..",
                           "KlovaTest*",
                           ". .",
                           "KlovaTest Keep\\\\..\\\\",
                           "\\\\KlovaTest Keep"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The result of MakeGroup is not checked; only its effects on disk and in the registry
        // are.
        MakeGroup(name, LINK_PLOTTER_SUBFOLDER);
        for (const std::string& path : sentinels)
            EXPECT_TRUE(PathExists(path)) << path;
        EXPECT_FALSE(PathExists(programs + "\\" + MainLinkName));
        EXPECT_FALSE(PathExists(programs + "\\KlovaTest Keep\\" + MainLinkName));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::string(TestProductKey) + "\\Groups"));
    }
}

// Separators at the end, doubled or written as slashes name the same folders: the group is
// made, and recorded, under the tidy name.
TEST_F(ProgramGroupName, HarmlessSeparatorsAreTidiedAndTheGroupIsMade) {
    // The expected folder and record come from the tidy form, not from the name passed in.
    struct Case {
        const char* name;
        const char* tidy;
    } cases[] = {
        {"KlovaTest Tidy\\", "KlovaTest Tidy"},
        {"KlovaTest Tidy\\\\/", "KlovaTest Tidy"},
        {"KlovaTest Tidy\\\\Sub", "KlovaTest Tidy\\Sub"},
        {"KlovaTest Tidy/\\Sub//", "KlovaTest Tidy\\Sub"},
        {"KlovaTest Tidy/Sub", "KlovaTest Tidy\\Sub"},
    };
    std::string groups = std::string(TestProductKey) + "\\Groups";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string group = GroupFolder(c.tidy);

        MakeGroup(c.name, LINK_PLOTTER_SUBFOLDER);

        EXPECT_TRUE(PathExists(group + "\\" + MainLinkName));
        EXPECT_TRUE(PathExists(group + "\\KLOVA Price.lnk"));
        std::string recorded;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, groups, nullptr, &recorded));
        EXPECT_EQ(recorded, c.tidy);
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, groups + "\\" + c.tidy));
        // The group folder and key are removed after each case, so the next case cannot pass on
        // what the previous one made.
        RemoveTree(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\KlovaTest Tidy");
        DeleteRegTree(HKEY_LOCAL_MACHINE, groups);
    }
}

} // namespace
