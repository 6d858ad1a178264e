// The uninstaller's removal by the installation record, in process over real files, links and
// keys: what the record lists as the setup wrote it goes, everything else stays.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "ProductNames.h"
#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "UninstallFixtures.h"
#include "shell/Shortcuts.h"
#include "uninst/RecordRemoval.h"

namespace {

const char kGroup[] = "KLOVA Record Group";
const char kFoundFolder[] = "KLOVA Record Found";

bool MakeLink(const std::string& folder, const char* name, const std::string& dir,
              const char* file) {
    return CreateShellLink(folder.c_str(), file, nullptr, name, nullptr, 0, dir.c_str(), nullptr,
                           nullptr) != 0;
}

class RecordRemovalTest : public testing::Test {
  protected:
    RecordRemovalTest() : scratch_("recrm") {}
    void SetUp() override {
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        pending_ = ReadPendingRenames();
        desktop_ = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    }
    void TearDown() override {
        for (const char* link : {"KLOVA Record Test", "Other Tool", "Tools Folder"})
            DeleteFileA((desktop_ + "\\" + link + ".lnk").c_str());
        for (const char* folder : {kGroup, kFoundFolder})
            RemoveTree(SpecialFolder(CSIDL_PROGRAMS) + "\\" + folder);
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        WritePendingRenames(pending_);
    }

    // Writes the file and records it as the setup's.
    static void Install(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(WriteWholeFile(path, bytes));
        ASSERT_TRUE(WriteRecordedFile(path));
    }

    // The uninstaller's steps, with this test program standing in for the running uninstaller
    // (which the record does not list, so nothing hands it over).
    static void Remove(const std::string& dir, RemovalReport* report) {
        RecordRemoval removal;
        std::string self = BinDirectory() + "test_uninst.exe";
        ASSERT_TRUE(BeginRecordRemoval(&removal, dir.c_str(), self.c_str()));
        StartRemovalReport(report, removal.InstallDir, FALSE);
        RemoveRecordedItems(&removal, report);
        EXPECT_FALSE(IsSelfRemovable(&removal, report));
        FinishRecordedDirectories(&removal, report, FALSE);
        EndRecordRemoval(&removal);
    }

    ScratchDir scratch_;
    std::string pending_;
    std::string desktop_;
};

// Installed into a folder of other programs: theirs stays, with the links into it, and so does
// a document the user changed and what a tampered record names outside the installation.
TEST_F(RecordRemovalTest, InAFolderOfOtherProgramsOnlyTheSetupsOwnGoes) {
    std::string tools = scratch_.Join("Tools");
    ASSERT_TRUE(CreateDirectoryA(tools.c_str(), nullptr));
    const char* foreign[] = {"NETSETUP.EXE", "BETA.TXT", "MYNOTES.TXT", "OTHER.GID"};
    for (const char* name : foreign)
        ASSERT_TRUE(WriteWholeFile(tools + "\\" + name, std::string("not KLOVA's ") + name));
    ASSERT_TRUE(MakeLink(desktop_, "Other Tool", tools, "NETSETUP.EXE"));
    ASSERT_TRUE(MakeLink(desktop_, "Tools Folder", scratch_.Path(), "Tools"));

    ASSERT_TRUE(WriteRecordedInstallation(tools));
    Install(tools + "\\KLOVAW32.EXE", "MZ main program");
    Install(tools + "\\README.TXT", "readme");
    Install(tools + "\\KLOVAEN.HLP", "help");
    Install(tools + "\\SAMPLE.PLT", "IN;PA0,0;");
    ASSERT_TRUE(CreateDirectoryA((tools + "\\Drivers").c_str(), nullptr));
    ASSERT_TRUE(WriteRecordEntry("Directories", tools + "\\Drivers", ""));
    Install(tools + "\\Drivers\\HP7475.DRV", "MZ driver");
    ASSERT_TRUE(MakeLink(desktop_, "KLOVA Record Test", tools, "KLOVAW32.EXE"));
    ASSERT_TRUE(WriteRecordEntry("Shortcuts", desktop_ + "\\KLOVA Record Test.lnk",
                                 tools + "\\KLOVAW32.EXE"));
    // A tampered entry: right size and hash, but outside every place of the installation.
    std::string windows = WindowsFolder();
    std::string winIni = std::string(windows) + "\\win.ini";
    std::string winIniBefore;
    ASSERT_TRUE(ReadWholeFile(winIni, &winIniBefore));
    ASSERT_TRUE(WriteRecordedFile(winIni));
    // After the installation: the user's change, and the help engine's index.
    ASSERT_TRUE(WriteWholeFile(tools + "\\SAMPLE.PLT", "IN;PA0,0;PD100,100;"));
    ASSERT_TRUE(WriteWholeFile(tools + "\\KLOVAEN.GID", "help index"));

    RemovalReport report;
    Remove(tools, &report);

    for (const char* name : {"KLOVAW32.EXE", "README.TXT", "KLOVAEN.HLP", "KLOVAEN.GID", "Drivers"})
        EXPECT_FALSE(PathExists(tools + "\\" + name)) << name;
    EXPECT_FALSE(PathExists(desktop_ + "\\KLOVA Record Test.lnk"));
    for (const char* name : foreign) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(tools + "\\" + name, &text)) << name;
        EXPECT_EQ(text, std::string("not KLOVA's ") + name);
    }
    std::string sample;
    EXPECT_TRUE(ReadWholeFile(tools + "\\SAMPLE.PLT", &sample));
    EXPECT_EQ(sample, "IN;PA0,0;PD100,100;");
    ShellLinkInfo link;
    EXPECT_TRUE(ReadShellLink(desktop_ + "\\Other Tool.lnk", &link));
    EXPECT_TRUE(ReadShellLink(desktop_ + "\\Tools Folder.lnk", &link));
    std::string winIniAfter;
    EXPECT_TRUE(ReadWholeFile(winIni, &winIniAfter));
    EXPECT_EQ(winIniAfter, winIniBefore);

    EXPECT_EQ(report.KeptCount, 1);
    EXPECT_EQ(report.RestartCount, 0);
    EXPECT_EQ(report.DirectoryItemCount, 0); // the folder is not the setup's: nothing to list
    EXPECT_TRUE(report.DirectoryFound);
    EXPECT_STREQ(report.Items, "    SAMPLE.PLT (changed since the installation)\n");
}

// A directory the setup created: the user's file keeps it (listed); a file in use waits for the
// restart, and the directory with it when nothing else is left.
TEST_F(RecordRemovalTest, WhatKeepsACreatedDirectoryIsNamed) {
    const struct {
        const char* name;
        bool userFile;
        bool directoryAtRestart;
    } cases[] = {
        {"a file of the user's and one in use", true, false},
        {"only a file in use", false, true},
    };
    for (const auto& c : cases) {
        std::string dir = scratch_.Join(std::string("Klova ") + (c.userFile ? "user" : "use"));
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        ASSERT_TRUE(WriteRecordedInstallation(dir));
        ASSERT_TRUE(WriteRecordEntry("Directories", dir, ""));
        Install(dir + "\\KLOVAW32.DLL", "MZ library");
        Install(dir + "\\LICENCE.TXT", "licence");
        if (c.userFile) {
            ASSERT_TRUE(WriteWholeFile(dir + "\\MYPLOT.PLT", "mine"));
        }
        HANDLE held = CreateFileA((dir + "\\KLOVAW32.DLL").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);

        RemovalReport report;
        Remove(dir, &report);
        CloseHandle(held);

        std::string pending = ReadPendingRenames();
        EXPECT_FALSE(PathExists(dir + "\\LICENCE.TXT")) << c.name;
        EXPECT_TRUE(IsPendingDeletion(pending, dir + "\\KLOVAW32.DLL")) << c.name;
        EXPECT_EQ(IsPendingDeletion(pending, dir), c.directoryAtRestart) << c.name;
        EXPECT_EQ(report.RestartCount, 1) << c.name;
        EXPECT_STREQ(report.Items, "    KLOVAW32.DLL (in use: removed at the next restart)\n");
        EXPECT_EQ(report.DirectoryItemCount, c.userFile ? 1 : 0) << c.name;
        EXPECT_STREQ(report.DirectoryItems,
                     c.userFile ? "    MYPLOT.PLT (not installed by KLOVA setup)\n" : "");
        EXPECT_FALSE(report.DirectoryFound);
        WritePendingRenames(pending_);
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
    }
}

// The program group the setup made goes with its links; a folder that was there before stays,
// even when the removal leaves it empty.
TEST_F(RecordRemovalTest, OnlyTheFoldersTheSetupMadeGoWithTheLinks) {
    std::string dir = scratch_.Join("Klova");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(WriteRecordedInstallation(dir));
    Install(dir + "\\KLOVAW32.EXE", "MZ main program");
    std::string programs = SpecialFolder(CSIDL_PROGRAMS);
    std::string group = programs + "\\" + kGroup;
    std::string found = programs + "\\" + kFoundFolder;
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, (group + "\\Plotters").c_str(), nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(CreateDirectoryA(found.c_str(), nullptr));
    for (const std::string& made : {group, group + "\\Plotters"})
        ASSERT_TRUE(WriteRecordEntry("Directories", made, ""));
    for (const std::string& folder : {group, group + "\\Plotters", found}) {
        ASSERT_TRUE(MakeLink(folder, "KLOVA", dir, "KLOVAW32.EXE"));
        ASSERT_TRUE(WriteRecordEntry("Shortcuts", folder + "\\KLOVA.lnk", dir + "\\KLOVAW32.EXE"));
    }

    RemovalReport report;
    Remove(dir, &report);

    EXPECT_FALSE(PathExists(group));
    EXPECT_FALSE(PathExists(found + "\\KLOVA.lnk"));
    EXPECT_TRUE(PathExists(found));
    EXPECT_TRUE(PathExists(programs));
    EXPECT_EQ(CountKeptItems(&report), 0);
}

TEST_F(RecordRemovalTest, NoRecordNoRemoval) {
    std::string dir = scratch_.Join("Unrecorded");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(dir + "\\README.TXT", "readme"));
    RecordRemoval removal;
    EXPECT_FALSE(BeginRecordRemoval(&removal, dir.c_str(), "C:\\UNINSTKL.EXE"));
    WriteRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", scratch_.Join("Elsewhere"));
    EXPECT_FALSE(BeginRecordRemoval(&removal, dir.c_str(), "C:\\UNINSTKL.EXE"));
    EXPECT_TRUE(PathExists(dir + "\\README.TXT"));
}

} // namespace
