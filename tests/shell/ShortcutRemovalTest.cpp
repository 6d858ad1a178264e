// Shortcuts into the installation directory are found by their targets and removed, with
// the folders they leave empty; everything else stays.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "TestFiles.h"
#include "shell/ShortcutRemoval.h"
#include "shell/Shortcuts.h"

namespace {

// A group folder under Programs, removed in both SetUp and TearDown so no run sees another's
// leftovers.
const char GroupRoot[] = "KLOVA Removal Test";

// Reports whether CreateShellLink returned nonzero. The checks in the tests find each link as name
// plus ".lnk" inside folder.
bool MakeLink(const std::string& folder, const char* name, const std::string& targetDir,
              const char* file) {
    return CreateShellLink(folder.c_str(), file, nullptr, name, nullptr, 0, targetDir.c_str(),
                           nullptr, nullptr) != 0;
}

class ShortcutRemovalTest : public testing::Test {
  protected:
    // scratch_ is built before SetUp, which creates the install directory inside it.
    ShortcutRemovalTest() : scratch_("links") {}
    void SetUp() override {
        install_ = scratch_.Join("Klova");
        ASSERT_TRUE(CreateDirectoryA(install_.c_str(), nullptr));
        ASSERT_TRUE(WriteWholeFile(install_ + "\\KLOVAW32.EXE", "program"));
        RemoveTree(SpecialFolder(CSIDL_PROGRAMS) + "\\" + GroupRoot);
    }
    void TearDown() override { RemoveTree(SpecialFolder(CSIDL_PROGRAMS) + "\\" + GroupRoot); }

    ScratchDir scratch_;
    std::string install_;
};

TEST_F(ShortcutRemovalTest, OnlyLinksWhoseTargetLiesInTheDirectoryGo) {
    std::string folder = scratch_.Join("folder");
    std::string sibling = scratch_.Join("Klova2"); // same beginning, another directory
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(sibling.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(sibling + "\\OTHER.EXE", "x"));
    ASSERT_TRUE(MakeLink(folder, "Main", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(folder, "Gone", install_, "MISSING.TXT")); // target already removed
    ASSERT_TRUE(MakeLink(folder, "Folder", scratch_.Path(), "Klova"));
    ASSERT_TRUE(MakeLink(folder, "Sibling", sibling, "OTHER.EXE"));
    ASSERT_TRUE(WriteWholeFile(folder + "\\Named KLOVA.lnk", "not a shell link"));
    ASSERT_TRUE(WriteWholeFile(folder + "\\KLOVAW32.EXE.txt", "a file"));

    // Three go: Main, with a target inside the directory; Gone, whose target no longer exists; and
    // Folder, whose target is the directory itself. Sibling starts with the same letters but lies
    // in another directory, so the trailing backslash keeps it. A .lnk file that is not a shell
    // link, and an ordinary file, stay.
    EXPECT_EQ(DeleteLinksIntoDirectory(folder.c_str(), (install_ + "\\").c_str()), 3);

    EXPECT_FALSE(PathExists(folder + "\\Main.lnk"));
    EXPECT_FALSE(PathExists(folder + "\\Gone.lnk"));
    EXPECT_FALSE(PathExists(folder + "\\Folder.lnk"));
    EXPECT_TRUE(PathExists(folder + "\\Sibling.lnk"));
    EXPECT_TRUE(PathExists(folder + "\\Named KLOVA.lnk"));
    EXPECT_TRUE(PathExists(folder + "\\KLOVAW32.EXE.txt"));
}

// The recorded directory may be written with short (8.3) names, the link with long ones.
TEST_F(ShortcutRemovalTest, ShortAndLongNamesOfTheDirectoryAreTheSame) {
    std::string longDir = scratch_.Join("Klova Long Directory");
    ASSERT_TRUE(CreateDirectoryA(longDir.c_str(), nullptr));
    char shortDir[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(longDir.c_str(), shortDir, ARRAYSIZE(shortDir)), 0u);
    // The short name must contain '~', so it differs from the long one and the match below depends
    // on treating them as the same.
    ASSERT_NE(std::string(shortDir).find('~'), std::string::npos) << shortDir;
    std::string folder = scratch_.Join("folder");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(MakeLink(folder, "Main", longDir, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(folder, "Other", install_, "KLOVAW32.EXE"));

    // The directory is given only in its short form, yet the link written with the long form is
    // the one removed.
    EXPECT_EQ(DeleteLinksIntoDirectory(folder.c_str(), shortDir), 1);
    EXPECT_FALSE(PathExists(folder + "\\Main.lnk"));
    EXPECT_TRUE(PathExists(folder + "\\Other.lnk"));
}

// Links in the group and its subfolder are removed. Plotters, Klova32 and the group root are then
// left empty and go, while Programs stays.
TEST_F(ShortcutRemovalTest, EmptiedGroupFoldersGoUpToTheProgramsFolder) {
    std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    std::string group = programs + "\\" + GroupRoot + "\\Klova32";
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, (group + "\\Plotters").c_str(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(MakeLink(group, "Main", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group + "\\Plotters", "HP 7475A", install_, "KLOVAW32.EXE"));

    std::string name = std::string(GroupRoot) + "\\Klova32";
    RemoveProgramGroupLinks(name.c_str(), install_.c_str());

    EXPECT_FALSE(PathExists(programs + "\\" + GroupRoot));
    EXPECT_TRUE(PathExists(programs));
}

// My Notes points outside the install directory, so it keeps the group folder alive, while the
// emptied Plotters folder goes.
TEST_F(ShortcutRemovalTest, AGroupHoldingSomethingElseStays) {
    std::string group = SpecialFolder(CSIDL_PROGRAMS) + "\\" + GroupRoot;
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, (group + "\\Plotters").c_str(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(MakeLink(group, "Main", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group + "\\Plotters", "HP 7475A", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group, "My Notes", scratch_.Path(), "notes.txt"));

    RemoveProgramGroupLinks(GroupRoot, install_.c_str());

    EXPECT_FALSE(PathExists(group + "\\Main.lnk"));
    EXPECT_FALSE(PathExists(group + "\\Plotters"));
    EXPECT_TRUE(PathExists(group + "\\My Notes.lnk"));
}

// A damaged record must not lead the removal of empty folders out of the Programs folder.
TEST_F(ShortcutRemovalTest, GroupNamesLeadingOutOfTheProgramsFolderAreRefused) {
    // An empty folder beside Programs that "..\\KLOVA Removal Test" would reach if Programs lies
    // inside the Start Menu. None of the names may remove it or Programs.
    std::string startMenu = SpecialFolder(CSIDL_STARTMENU);
    std::string empty = startMenu + "\\" + GroupRoot;
    ASSERT_TRUE(CreateDirectoryA(empty.c_str(), nullptr));
    for (const char* name : {"..", "..\\KLOVA Removal Test", "", "\\", "C:\\", "*"})
        RemoveProgramGroupLinks(name, install_.c_str());
    EXPECT_TRUE(PathExists(empty));
    EXPECT_TRUE(PathExists(SpecialFolder(CSIDL_PROGRAMS)));
    RemoveDirectoryA(empty.c_str());
}

TEST_F(ShortcutRemovalTest, ExtraPlacesLoseTheirLinksAndEmptyQuickLaunchFolders) {
    std::string appData = SpecialFolder(CSIDL_APPDATA);
    std::string quickLaunch = appData + "\\Microsoft\\Internet Explorer\\Quick Launch";
    // Checked before the Quick Launch path is made, so the removal of emptied parent folders is
    // only checked when the test created them.
    bool hadInternetExplorer = PathExists(appData + "\\Microsoft\\Internet Explorer");
    SHCreateDirectoryExA(nullptr, quickLaunch.c_str(), nullptr);
    ASSERT_TRUE(PathExists(quickLaunch));
    std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    ASSERT_TRUE(MakeLink(desktop, "KLOVA Removal Test", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(quickLaunch, "KLOVA Removal Test", install_, "KLOVAW32.EXE"));

    RemoveExtraLinks(install_.c_str());

    EXPECT_FALSE(PathExists(desktop + "\\KLOVA Removal Test.lnk"));
    EXPECT_FALSE(PathExists(quickLaunch + "\\KLOVA Removal Test.lnk"));
    if (!hadInternetExplorer) {
        EXPECT_FALSE(PathExists(appData + "\\Microsoft\\Internet Explorer"));
    }
    EXPECT_TRUE(PathExists(appData));
}

// An installation's record names its links: each goes only while it is still a link to the
// recorded target. Folders stay: which ones the setup made is the record's to say.
TEST_F(ShortcutRemovalTest, RecordedLinksGoOnlyWhileTheyPointWhereTheSetupPointedThem) {
    std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    std::string group = programs + "\\" + GroupRoot + "\\Klova32";
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, (group + "\\Plotters").c_str(), nullptr),
              ERROR_SUCCESS);
    std::string longDir = scratch_.Join("Klova Long Directory");
    ASSERT_TRUE(CreateDirectoryA(longDir.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(longDir + "\\KLOVAW32.EXE", "program"));
    char shortDir[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(longDir.c_str(), shortDir, ARRAYSIZE(shortDir)), 0u);
    std::string target = install_ + "\\KLOVAW32.EXE";
    ASSERT_TRUE(MakeLink(group + "\\Plotters", "HP 7475A", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group, "Main", install_, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group, "Long", longDir, "KLOVAW32.EXE"));
    ASSERT_TRUE(MakeLink(group, "Moved", scratch_.Path(), "OTHER.EXE")); // the user re-pointed it
    ASSERT_TRUE(WriteWholeFile(group + "\\Named.lnk", "not a shell link"));
    ASSERT_TRUE(CreateDirectoryA((group + "\\Folder.lnk").c_str(), nullptr));

    // DONE means the link still pointed at the recorded target, even when the target is spelled
    // with the short directory name. CHANGED means it points elsewhere, is not a shell link, or is
    // a directory. GONE means no file is there.
    const struct {
        std::string link;
        std::string target;
        RemovalOutcome outcome;
    } cases[] = {
        {group + "\\Plotters\\HP 7475A.lnk", target, REMOVAL_DONE},
        {group + "\\Main.lnk", target, REMOVAL_DONE},
        {group + "\\Long.lnk", std::string(shortDir) + "\\KLOVAW32.EXE", REMOVAL_DONE},
        {group + "\\Moved.lnk", target, REMOVAL_CHANGED},
        {group + "\\Named.lnk", target, REMOVAL_CHANGED},
        {group + "\\Missing.lnk", target, REMOVAL_GONE},
        {group + "\\Folder.lnk", target, REMOVAL_CHANGED},
    };
    // These removals run as one series between BeginShortcutRemoval and EndShortcutRemoval.
    ASSERT_TRUE(BeginShortcutRemoval());
    for (const auto& c : cases)
        EXPECT_EQ(RemoveRecordedShortcut(c.link.c_str(), c.target.c_str()), c.outcome) << c.link;
    EndShortcutRemoval();

    // Only the CHANGED links remain.
    for (const auto& c : cases)
        EXPECT_EQ(PathExists(c.link), c.outcome == REMOVAL_CHANGED) << c.link;
    // The emptied Plotters folder is not removed by recorded removals.
    EXPECT_TRUE(PathExists(group + "\\Plotters"));

    // Without a series, the call reads the link on its own.
    EXPECT_EQ(RemoveRecordedShortcut((group + "\\Moved.lnk").c_str(),
                                     (scratch_.Path() + "\\OTHER.EXE").c_str()),
              REMOVAL_DONE);
    EXPECT_FALSE(PathExists(group + "\\Moved.lnk"));
}

} // namespace
