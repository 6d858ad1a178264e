/*
 * Exercises the shortcut code against the fixture's target directory: single shell links and how
 * their names, targets and icons are saved, the lookup of driver and document rows, the driver
 * type query, the counting and making of plotter shortcuts, and whole program groups with their
 * extra places, registry record and folder window. Each test marks the rows it needs installed
 * through Install, sets any SetupState flag the call reads, such as Quiet or OnWow64, calls the
 * code, then reads the .lnk files back with ReadShellLink and compares fields. Folders and links a
 * test makes are registered through GroupFolder or RemoveAfterwards so TearDown deletes them.
 */
#include <gtest/gtest.h>

#include "ShortcutsFixture.h"
#include "resources/resource.h"
#include "support/FilePath.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using ShortcutsTest = ShortcutsFixture;

// A link without an icon location of its own: the shell shows the target's icon (Wine
// reports the target itself as the location).
void ExpectNoOwnIcon(const ShellLinkInfo& link) {
    // An empty icon path passes at once; a non-empty one must equal the target, so both ways of
    // reporting that the link has no icon of its own are accepted, while the index must be 0
    // either way.
    if (!link.iconPath.empty()) {
        EXPECT_EQ(link.iconPath, link.target);
    }
    EXPECT_EQ(link.iconIndex, 0);
}

TEST_F(ShortcutsTest, ShellLinkKeepsTargetArgumentsDirectoryAndIcon) {
    std::string folder = scratch_.Path();
    // The reads below show how the arguments combine: the link file is folder plus link name plus
    // ".lnk", the target joins the target directory and file name, the icon joins the icon
    // directory and icon file, and the last argument becomes the working directory.
    ASSERT_TRUE(CreateShellLink(folder.c_str(), "KLOVAW32.EXE", "/HP7475A", "HP 7475A",
                                "KLOVAW32.EXE", 3, target_.c_str(), "C:\\ICONS",
                                targetSlash_.c_str()));

    ShellLinkInfo link = Link(scratch_.Join("HP 7475A.lnk"));
    // target_ has no trailing backslash, so the expected target shows a separator is put between
    // directory and file.
    EXPECT_EQ(link.target, target_ + "\\KLOVAW32.EXE");
    EXPECT_EQ(link.arguments, "/HP7475A");
    EXPECT_EQ(link.workingDir, targetSlash_);
    EXPECT_EQ(link.iconPath, "C:\\ICONS\\KLOVAW32.EXE");
    EXPECT_EQ(link.iconIndex, 3);

    // Saved again under the same name: overwritten.
    ASSERT_TRUE(CreateShellLink(folder.c_str(), "README.TXT", nullptr, "HP 7475A", nullptr, 0,
                                targetSlash_.c_str(), nullptr, nullptr));
    link = Link(scratch_.Join("HP 7475A.lnk"));
    // This time the directory already ends in a backslash, and the target still has a single one,
    // so no separator is doubled.
    EXPECT_EQ(link.target, target_ + "\\README.TXT");
    EXPECT_EQ(link.arguments, "");
    // Passing no icon file leaves the link without an icon of its own.
    ExpectNoOwnIcon(link);
}

// For a target that is a file, even one that does not exist, the link name loses everything from
// its last dot on, as an extension would: "a.b.c" is saved as "a.b.lnk" and "Ver. 2" as "Ver.lnk".
// A target that is an existing directory or a drive root keeps the whole name.
TEST_F(ShortcutsTest, DotInLinkNameIsCutForFileTargetsOnly) {
    // The directory target must exist, since MISSING.TXT shows that an absent target is cut like a
    // file.
    CreateDirectoryA(scratch_.Join("Data").c_str(), nullptr);
    struct Case {
        const char* targetDir;
        const char* fileName;
        const char* linkName;
        const char* linkFile;
    } cases[] = {
        {target_.c_str(), "KLOVAW32.EXE", "Ver. 2", "Ver.lnk"},
        {target_.c_str(), "KLOVAW32.EXE", "a.b.c", "a.b.lnk"},
        {target_.c_str(), "MISSING.TXT", "Gone. 1", "Gone.lnk"},
        {scratch_.Path().c_str(), "Data", "Data. 2", "Data. 2.lnk"},
        {"C:\\", "", "Drive. C", "Drive. C.lnk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linkName);
        EXPECT_TRUE(CreateShellLink(scratch_.Path().c_str(), c.fileName, nullptr, c.linkName,
                                    nullptr, 0, c.targetDir, nullptr, nullptr));
        EXPECT_TRUE(PathExists(scratch_.Join(c.linkFile)));
    }
}

TEST_F(ShortcutsTest, ShellLinkRefusesPathsThatDoNotFit) {
    std::string longName(250, 'n');
    // Names of 250 characters no longer fit once joined with the scratch folder, so the call fails
    // instead of cutting them.
    EXPECT_FALSE(CreateShellLink(scratch_.Path().c_str(), longName.c_str(), nullptr, "Long",
                                 nullptr, 0, target_.c_str(), nullptr, nullptr));
    EXPECT_FALSE(CreateShellLink(scratch_.Path().c_str(), "KLOVAW32.EXE", nullptr, longName.c_str(),
                                 nullptr, 0, target_.c_str(), nullptr, nullptr));
    // The refused call must leave no partial "Long.lnk" behind.
    EXPECT_TRUE(FolderEntries(scratch_.Path()).count("Long.lnk") == 0);
    // A folder that does not exist is refused as well.
    EXPECT_FALSE(CreateShellLink(scratch_.Join("no such folder").c_str(), "KLOVAW32.EXE", nullptr,
                                 "Main", nullptr, 0, target_.c_str(), nullptr, nullptr));
}

// A MAKEINTRESOURCE value is loaded as a string resource and any other pointer is copied; either
// way the text is cut to the given size including its terminator, and never runs past
// SHORTCUT_NAME_CHARS - 1 characters even in a larger buffer.
TEST_F(ShortcutsTest, NameTextFromStringIdOrPointerWithinItsSize) {
    char buffer[SHORTCUT_NAME_CHARS + 20];
    EXPECT_STREQ(LoadNameText(MAKEINTRESOURCEA(IDS_LINK_HP7570), buffer, ARRAYSIZE(buffer)),
                 "HP DraftPro");
    EXPECT_STREQ(LoadNameText("Own name", buffer, ARRAYSIZE(buffer)), "Own name");
    // Size 4 holds three characters and the terminator: "Own name" becomes "Own".
    EXPECT_STREQ(LoadNameText("Own name", buffer, 4), "Own");
    std::string longName(300, 'x');
    // The buffer has 20 spare characters, yet a 300-character name stops at SHORTCUT_NAME_CHARS -
    // 1, so the shortcut limit wins over the buffer size.
    EXPECT_EQ(strlen(LoadNameText(longName.c_str(), buffer, ARRAYSIZE(buffer))),
              (size_t)SHORTCUT_NAME_CHARS - 1);
    // With size zero not even the terminator may be written; the marker 'q' shows the buffer is
    // left untouched.
    buffer[0] = 'q';
    LoadNameText("Own name", buffer, 0);
    EXPECT_EQ(buffer[0], 'q');
}

// Driver rows match case-insensitively on the part of the file name before the first dot, which
// must equal a row's key in full: "ROLDXY.X.Y" finds ROLDXY, while a stem one character longer or
// shorter than a key, or an empty name, finds nothing.
TEST_F(ShortcutsTest, DriverAndDocumentRowsMatchByName) {
    struct DriverCase {
        const char* file;
        const char* key;
    } drivers[] = {
        {"HP7475.DRV", "HP7475"}, {"hp7475.drv", "HP7475"},
        {"HPGL2", "HPGL2"},       {"ROLDXY.X.Y", "ROLDXY"},
        {"HP7475X.DRV", nullptr}, {"HP747.DRV", nullptr},
        {"HPGL2R.DRV", nullptr},  {"", nullptr},
    };
    for (const DriverCase& c : drivers) {
        const PlotterDriverRow* row = FindPlotterDriver(c.file);
        if (c.key) {
            ASSERT_NE(row, nullptr) << c.file;
            EXPECT_STREQ(row->DriverKey, c.key);
        } else {
            EXPECT_EQ(row, nullptr) << c.file;
        }
    }
    // Document rows match the whole file name case-insensitively; a name without its extension
    // finds nothing, and HPRTL.TXT, though installed as a document in another test, has no
    // shortcut row.
    ASSERT_NE(FindDocumentShortcut("readme.txt"), nullptr);
    EXPECT_STREQ(FindDocumentShortcut("readme.txt")->FileName, "README.TXT");
    EXPECT_EQ(FindDocumentShortcut("README"), nullptr);
    EXPECT_EQ(FindDocumentShortcut("HPRTL.TXT"), nullptr);
}

TEST_F(ShortcutsTest, DriverAnswersOnlyTheTypeItSupports) {
    Install(DriverFileTable, "HPGL2.DRV");
    Install(DriverFileTable, "HP7570.DRV");
    // NOTYPE.DRV is copied by hand without a table row, so it exists in the target but is not
    // marked installed.
    ASSERT_TRUE(CopyFileA((BinDirectory() + "NOTYPE.DRV").c_str(),
                          (target_ + "\\NOTYPE.DRV").c_str(), FALSE));
    // The current directory is saved so every query can be checked to leave it as it found it; a
    // changed current directory would move where bare link names are saved.
    char before[MAX_PATH];
    GetCurrentDirectoryA(ARRAYSIZE(before), before);

    struct Case {
        DWORD type;
        const char* driver;
        BOOL supported;
    } cases[] = {
        {DEVICE_PEN_PLOTTER, "HPGL2.DRV", TRUE},   {DEVICE_RASTER, "HPGL2.DRV", FALSE},
        {DEVICE_PEN_PLOTTER, "HP7570.DRV", FALSE}, {DEVICE_PEN_PLOTTER, "NOTYPE.DRV", FALSE},
        {DEVICE_PEN_PLOTTER, "ABSENT.DRV", FALSE},
    };
    for (const Case& c : cases) {
        // Only the first case answers TRUE: the type a driver does not support, another driver,
        // NOTYPE.DRV and an absent file all give FALSE.
        EXPECT_EQ(QueryDriverType(c.type, c.driver, target_.c_str()), c.supported)
            << c.driver << " " << c.type;
        char now[MAX_PATH];
        GetCurrentDirectoryA(ARRAYSIZE(now), now);
        EXPECT_STREQ(now, before);
    }
}

// The link files in the places a link could land when no folder is given: a bare link name
// is saved relative to the current directory.
std::set<std::string> LinkFilesAround(const std::string& target) {
    // Collects the full paths of every .lnk in the current directory, the target, both Programs
    // folders and the user's desktop; comparing the set before and after a call shows whether the
    // call saved a link in any of them.
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(ARRAYSIZE(current), current);
    std::set<std::string> links;
    for (const std::string& folder :
         {std::string(current), target, SpecialFolder(CSIDL_COMMON_PROGRAMS),
          SpecialFolder(CSIDL_PROGRAMS), SpecialFolder(CSIDL_DESKTOPDIRECTORY)}) {
        for (const std::string& name : FolderEntries(folder)) {
            // size > 4 skips a file named just ".lnk"; the suffix test ignores case.
            if (name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".lnk") == 0)
                links.insert(folder + "\\" + name);
        }
    }
    return links;
}

// Given no folder, CreatePlotterShortcuts only returns how many shortcuts the installed drivers
// would give. Counts add up per driver: HPGL2.DRV gives 1 and HP7570.DRV gives 3, so the 7 of the
// last case leaves 3 for ROLDXY.DRV.
TEST_F(ShortcutsTest, PlotterShortcutsAreCountedPerApplicableItem) {
    std::set<std::string> linksBefore = LinkFilesAround(target_);
    struct Case {
        std::vector<const char*> drivers;
        int count;
    } cases[] = {
        {{}, 0},
        {{"HP7475.DRV"}, 1},
        {{"HP7570.DRV"}, 3},
        {{"HPGL2.DRV"}, 1},
        {{"HPGL2.DRV", "HP7570.DRV", "ROLDXY.DRV"}, 7},
    };
    for (const Case& c : cases) {
        // Marks of the previous case are cleared first so each count covers only this case's
        // drivers.
        ClearInstalledMarks();
        for (const char* driver : c.drivers)
            Install(DriverFileTable, driver);
        EXPECT_EQ(CreatePlotterShortcuts(nullptr, DriverFileTable, "KLOVAW32.EXE",
                                         targetSlash_.c_str(), targetSlash_.c_str(), nullptr),
                  c.count)
            << c.drivers.size() << " drivers";
    }
    EXPECT_EQ(LinkFilesAround(target_), linksBefore); // counting makes no link anywhere
}

TEST_F(ShortcutsTest, PlotterShortcutRunsTheMainProgramWithOneArgument) {
    Install(DriverFileTable, "HP7475.DRV");
    // With a folder, one installed driver gives one link that runs the main program with the
    // driver's switch as its only argument and takes icon 0 of the main program; a driver without
    // a row gives 0.
    EXPECT_EQ(CreateDeviceShortcuts(scratch_.Path().c_str(), "HP7475.DRV", "KLOVAW32.EXE",
                                    targetSlash_.c_str(), targetSlash_.c_str(), nullptr),
              1);
    ShellLinkInfo link = Link(scratch_.Join("HP 7475A.lnk"));
    // targetSlash_ already ends in a backslash, and the target shows no doubled separator.
    EXPECT_EQ(link.target, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(link.arguments, "/HP7475A");
    EXPECT_EQ(link.workingDir, targetSlash_);
    EXPECT_EQ(link.iconPath, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(link.iconIndex, 0);
    EXPECT_EQ(CreateDeviceShortcuts(scratch_.Path().c_str(), "OTHER.DRV", "KLOVAW32.EXE",
                                    targetSlash_.c_str(), targetSlash_.c_str(), nullptr),
              0);
}

TEST_F(ShortcutsTest, GroupHoldsMainPriceUninstallAndInstalledDocuments) {
    for (const char* name : {"README.TXT", "LICENCE.TXT", "PAPERS.INI"})
        Install(MainFileTable, name);
    for (const char* name : {"NEW.TXT", "HPRTL.TXT", "HP7570.HLP", "ASCII.PLT"})
        Install(DocumentFileTable, name);
    Install(DriverFileTable, "HP7570.DRV");
    // The group folder is filled beforehand with a nested folder, a file and a stale link; the
    // exact entry set expected after the call shows all of it is removed.
    std::string group = GroupFolder("KlovaTest Group");
    // Content of an earlier run and the user's own files go.
    ASSERT_TRUE(CreateDirectoryTree((group + "\\Own\\Deeper").c_str()));
    ASSERT_TRUE(WriteWholeFile(group + "\\Own\\Deeper\\mine.txt", "mine"));
    ASSERT_TRUE(WriteWholeFile(group + "\\Old Shortcut.lnk", "old"));

    // OnWow64 is cleared so icon paths keep the long target form; the WOW64 test below sets it and
    // expects the short form.
    SetupState.OnWow64 = FALSE;
    EXPECT_EQ(MakeGroup("KlovaTest Group", LINK_PLOTTER_SUBFOLDER), 1);

    // Of the seven extra files installed, only some give links: three document links land in the
    // group and one guide link in Plotters beside the three links of the single driver, so the
    // other three files give none.
    EXPECT_EQ(FolderEntries(group),
              (std::set<std::string>{MainLinkName, "KLOVA Readme.lnk", "KLOVA Licensing.lnk",
                                     "About News.lnk", "KLOVA Price.lnk", "Uninstall Klova32.lnk",
                                     "Plotters/"}));
    EXPECT_EQ(FolderEntries(group + "\\Plotters"),
              (std::set<std::string>{"HP DraftPro.lnk", "HP DraftPro DXL.lnk",
                                     "HP DraftPro EXL.lnk", "HP DraftPro Guide.lnk"}));

    ShellLinkInfo main = Link(group + "\\" + MainLinkName);
    EXPECT_EQ(main.target, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(main.arguments, "");
    EXPECT_EQ(main.workingDir, targetSlash_);
    EXPECT_EQ(main.iconPath, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(main.iconIndex, 0);

    // The price link runs the main program with a switch and takes icon 7 of it, yet unlike the
    // main and plotter links it gets no working directory.
    ShellLinkInfo price = Link(group + "\\KLOVA Price.lnk");
    EXPECT_EQ(price.target, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(price.arguments, "/fee");
    EXPECT_EQ(price.iconIndex, 7);
    EXPECT_EQ(price.workingDir, "");

    ShellLinkInfo uninstall = Link(group + "\\Uninstall Klova32.lnk");
    EXPECT_EQ(uninstall.target, targetSlash_ + "UNINSTKL.EXE");
    EXPECT_EQ(uninstall.iconPath, targetSlash_ + "UNINSTKL.EXE");
    EXPECT_EQ(uninstall.iconIndex, 0);

    // A document link points straight at the file, with no arguments, no icon of its own and no
    // working directory.
    ShellLinkInfo readme = Link(group + "\\KLOVA Readme.lnk");
    EXPECT_EQ(readme.target, targetSlash_ + "README.TXT");
    EXPECT_EQ(readme.arguments, "");
    ExpectNoOwnIcon(readme);
    EXPECT_EQ(readme.workingDir, "");

    // A plotter link in the subfolder carries its model's switch and the target as working
    // directory.
    ShellLinkInfo pro = Link(group + "\\Plotters\\HP DraftPro DXL.lnk");
    EXPECT_EQ(pro.arguments, "/HP7575A");
    EXPECT_EQ(pro.workingDir, targetSlash_);

    std::string groups = std::string(TestProductKey) + "\\Groups";
    std::string recorded;
    // The group name is stored as the unnamed value of the product's Groups key and also as a
    // subkey of it; TearDown deletes the whole product key.
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, groups, nullptr, &recorded));
    EXPECT_EQ(recorded, "KlovaTest Group");
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, groups + "\\KlovaTest Group"));
}

// With a single plotter shortcut neither that link nor a Plotters folder appears and the
// information link stays in the group; with two or more, from two drivers or one driver giving
// three, the links and the information link all go into Plotters. Passing no uninstaller leaves
// out the uninstall link, while the price link is always there.
TEST_F(ShortcutsTest, PlotterFolderFollowsTheCountingRule) {
    struct Case {
        std::vector<const char*> drivers;
        std::set<std::string> plotterLinks; // empty: no Plotters folder
    } cases[] = {
        {{"HP7475.DRV"}, {}},
        {{"HPGL2.DRV"}, {}},
        {{"HPGL2.DRV", "HP7475.DRV"}, {"HPGL2 Pen Plotter.lnk", "HP 7475A.lnk"}},
        {{"HP7570.DRV"}, {"HP DraftPro.lnk", "HP DraftPro DXL.lnk", "HP DraftPro EXL.lnk"}},
    };
    // Every case reuses the same group; the exact sets expected show that links of the case before
    // are gone, so the group is rebuilt on each call.
    std::string group = GroupFolder("KlovaTest Count");
    for (const Case& c : cases) {
        // The trace label joins the first driver's name with the driver count, for example
        // "HPGL2.DRV2" for the two-driver case.
        SCOPED_TRACE(c.drivers[0] + std::to_string(c.drivers.size()));
        ClearInstalledMarks();
        for (const char* driver : c.drivers)
            Install(DriverFileTable, driver);
        // HPGL2.TXT is installed in every case so each case also shows where the information link
        // lands.
        Install(DocumentFileTable, "HPGL2.TXT");

        MakeGroup("KlovaTest Count", LINK_PLOTTER_SUBFOLDER, nullptr);

        std::set<std::string> inGroup = FolderEntries(group);
        EXPECT_EQ(inGroup.count("Uninstall Klova32.lnk"), 0u);
        EXPECT_EQ(inGroup.count("KLOVA Price.lnk"), 1u);
        if (c.plotterLinks.empty()) {
            EXPECT_EQ(inGroup, (std::set<std::string>{MainLinkName, "KLOVA Price.lnk",
                                                      "HPGL2 Information.lnk"}));
        } else {
            std::set<std::string> expected = c.plotterLinks;
            expected.insert("HPGL2 Information.lnk");
            EXPECT_EQ(FolderEntries(group + "\\Plotters"), expected);
        }
    }
}

TEST_F(ShortcutsTest, WithoutSubfolderFlagPlotterShortcutsStayInTheGroup) {
    Install(DriverFileTable, "HP7570.DRV");
    Install(DocumentFileTable, "HP7570.HLP");
    std::string group = GroupFolder("KlovaTest Flat");

    // With flags 0 the three plotter links and the guide link sit directly in the group beside the
    // main, price and uninstall links, and no Plotters entry appears.
    MakeGroup("KlovaTest Flat", 0);

    EXPECT_EQ(FolderEntries(group),
              (std::set<std::string>{MainLinkName, "KLOVA Price.lnk", "Uninstall Klova32.lnk",
                                     "HP DraftPro.lnk", "HP DraftPro DXL.lnk",
                                     "HP DraftPro EXL.lnk", "HP DraftPro Guide.lnk"}));
}

TEST_F(ShortcutsTest, PerUserGroupGoesToTheUsersProgramsFolder) {
    std::string userGroup = GroupFolder("KlovaTest User", true);
    // The all-users path is registered for clean-up too, so a group made in the wrong place would
    // not outlive the test.
    std::string commonGroup = GroupFolder("KlovaTest User", false);
    ASSERT_NE(userGroup, commonGroup);

    MakeGroup("KlovaTest User", LINK_PER_USER | LINK_PLOTTER_SUBFOLDER);

    EXPECT_TRUE(PathExists(userGroup + "\\" + MainLinkName));
    EXPECT_FALSE(PathExists(commonGroup));
}

// For all users the desktop, start menu and Programs links go to the common folders, yet quick
// launch gets a link in both the all-users and the per-user application data folder; with
// LINK_PER_USER every place is the user's own, and LINK_PER_USER alone adds no extra place.
TEST_F(ShortcutsTest, ExtraPlacesForAllUsersAndQuickLaunchTwice) {
    const char* quick = "\\Microsoft\\Internet Explorer\\Quick Launch\\";
    struct Case {
        LinkFlags flags;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    } cases[] = {
        {LINK_DESKTOP | LINK_STARTMENU | LINK_PROGRAMS | LINK_QUICKLAUNCH,
         {SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), SpecialFolder(CSIDL_COMMON_STARTMENU),
          SpecialFolder(CSIDL_COMMON_PROGRAMS), SpecialFolder(CSIDL_COMMON_APPDATA) + quick,
          SpecialFolder(CSIDL_APPDATA) + quick},
         {SpecialFolder(CSIDL_DESKTOPDIRECTORY), SpecialFolder(CSIDL_STARTMENU)}},
        {LINK_PER_USER | LINK_DESKTOP | LINK_STARTMENU | LINK_PROGRAMS | LINK_QUICKLAUNCH,
         {SpecialFolder(CSIDL_DESKTOPDIRECTORY), SpecialFolder(CSIDL_STARTMENU),
          SpecialFolder(CSIDL_PROGRAMS), SpecialFolder(CSIDL_APPDATA) + quick},
         {SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY),
          SpecialFolder(CSIDL_COMMON_APPDATA) + quick}},
        {LINK_PER_USER,
         {},
         {SpecialFolder(CSIDL_DESKTOPDIRECTORY), SpecialFolder(CSIDL_APPDATA) + quick}},
    };
    // Every link path of every case is collected first and must not exist yet, so a link found
    // later can only come from the call; all of them are registered for deletion.
    std::vector<std::string> places;
    for (const Case& c : cases) {
        for (const std::string& folder : c.expected)
            places.push_back(folder);
        for (const std::string& folder : c.absent)
            places.push_back(folder);
    }
    for (const std::string& folder : places) {
        // The quick launch paths already end in a backslash, so the separator is added only for
        // the other folders.
        std::string link = folder + (folder.back() == '\\' ? "" : "\\") + MainLinkName;
        ASSERT_FALSE(PathExists(link)) << link;
        RemoveAfterwards(link);
    }
    // The parent folders of quick launch are removed afterwards only when this test is the one
    // that creates them.
    for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA}) {
        std::string made = SpecialFolder(csidl) + "\\Microsoft\\Internet Explorer";
        if (!PathExists(made))
            RemoveAfterwards(made);
    }
    // Both group folders are registered only so the groups the cases make get removed.
    GroupFolder("KlovaTest Places", true);
    GroupFolder("KlovaTest Places", false);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        MakeGroup("KlovaTest Places", c.flags | LINK_PLOTTER_SUBFOLDER);
        for (const std::string& folder : c.expected) {
            std::string link = folder + (folder.back() == '\\' ? "" : "\\") + MainLinkName;
            ShellLinkInfo info;
            EXPECT_TRUE(ReadShellLink(link, &info)) << link;
            EXPECT_EQ(info.target, targetSlash_ + "KLOVAW32.EXE");
            EXPECT_EQ(info.workingDir, targetSlash_);
        }
        for (const std::string& folder : c.absent) {
            std::string link = folder + (folder.back() == '\\' ? "" : "\\") + MainLinkName;
            EXPECT_FALSE(PathExists(link)) << link;
        }
        // Link files are deleted after each case so the next case's absent checks cannot see links
        // of the case before; folders wait for TearDown.
        for (const std::string& link : cleanup_)
            if (link.size() > 4 && link.compare(link.size() - 4, 4, ".lnk") == 0)
                DeleteFileA(link.c_str());
    }
}

TEST_F(ShortcutsTest, IconsUseTheShortTargetUnderWow64) {
    char shortPath[MAX_PATH];
    // The target directory's name has spaces, so its short form differs; the assertion makes sure
    // before the test relies on it.
    ASSERT_GT(GetShortPathNameA(target_.c_str(), shortPath, ARRAYSIZE(shortPath)), 0u);
    ASSERT_STRNE(shortPath, target_.c_str());
    std::string group = GroupFolder("KlovaTest Wow");
    SetupState.OnWow64 = TRUE;

    MakeGroup("KlovaTest Wow", LINK_PLOTTER_SUBFOLDER);

    ShellLinkInfo main = Link(group + "\\" + MainLinkName);
    // Under WOW64 only the icon path uses the short directory; the target and working directory
    // keep the long one.
    EXPECT_EQ(main.iconPath, std::string(shortPath) + "\\KLOVAW32.EXE");
    EXPECT_EQ(main.target, targetSlash_ + "KLOVAW32.EXE");
    EXPECT_EQ(main.workingDir, targetSlash_);
}

// Carries the caption text to look for into the EnumWindows callback and the first matching window
// out of it.
struct FolderWindowSearch {
    const char* name;
    HWND found;
};

// Returning FALSE ends EnumWindows at the first visible window of another process whose caption
// contains the name; windows of this process are skipped so the test's own windows cannot match.
BOOL CALLBACK MatchFolderWindow(HWND window, LPARAM context) {
    FolderWindowSearch* search = reinterpret_cast<FolderWindowSearch*>(context);
    char caption[512] = "";
    // Captions longer than the buffer are cut, which only matters if the folder name sits past 511
    // characters.
    GetWindowTextA(window, caption, ARRAYSIZE(caption));
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (IsWindowVisible(window) && process != GetCurrentProcessId() &&
        strstr(caption, search->name)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of another process whose caption names the folder.
HWND FindFolderWindow(const char* folderName) {
    FolderWindowSearch search = {folderName, nullptr};
    EnumWindows(MatchFolderWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The folder window opens only when setup is not quiet and LINK_NO_OPEN_GROUP is not set. The poll
// lasts up to 100 × 100 ms when a window is expected and 10 × 100 ms when not, so a late window is
// still caught.
TEST_F(ShortcutsTest, GroupFolderOpensOnlyWhenAskedFor) {
    GroupFolder("KlovaTest Open");
    struct Case {
        BOOL quiet;
        LinkFlags flags;
        bool opens;
    } cases[] = {
        {TRUE, 0, false},
        {FALSE, LINK_NO_OPEN_GROUP, false},
        {FALSE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SetupState.Quiet = c.quiet;
        MakeGroup("KlovaTest Open", c.flags | LINK_PLOTTER_SUBFOLDER);
        HWND window = nullptr;
        for (int wait = 0; wait < (c.opens ? 100 : 10) && !window; ++wait) {
            window = FindFolderWindow("KlovaTest Open");
            if (!window)
                Sleep(100);
        }
        EXPECT_EQ(window != nullptr, c.opens);
        if (window) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // The window belongs to another process, so it is closed with a posted WM_CLOSE and
            // then polled for up to 5 s; a window left open would be found again in a later run.
            PostMessageA(window, WM_CLOSE, 0, 0);
            for (int wait = 0; wait < 50 && IsWindow(window); ++wait)
                Sleep(100);
            EXPECT_FALSE(IsWindow(window));
        }
    }
}

} // namespace
