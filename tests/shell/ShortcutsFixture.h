// The scene of the shortcut tests: a target directory holding the files a test names, with
// their rows marked installed, and the clean-up of the folders and keys a group leaves.
#pragma once

#include <gtest/gtest.h>
#include <shlobj.h>

#include "TestState.h"
#include "RegistryRead.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "setup/SetupState.h"
#include "shell/Shortcuts.h"
#include "shell/ShellFolders.h"

#include <set>
#include <string>
#include <vector>

const char TestProductKey[] = "SOFTWARE\\KlovaShortcutsTest";
const char MainLinkName[] = "KLOVA - Plotter Simulator.lnk";

// Names of the entries of a folder ("name/" for a subfolder).
inline std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        names.insert((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? name + "/" : name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

inline InstallFileEntry* FindRow(InstallFileEntry* table, const char* name) {
    for (InstallFileEntry* row = table; row->InstalledName; ++row) {
        if (lstrcmpiA(row->InstalledName, name) == 0)
            return row;
    }
    return nullptr;
}

// Puts the named files into the target directory and marks their rows installed; driver
// files are the stand-in modules of bin/.
class ShortcutsFixture : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        SetupState.Quiet = TRUE;
        ClearInstalledMarks();
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey);
        target_ = scratch_.Join("Klova Target Directory");
        CreateDirectoryA(target_.c_str(), nullptr);
        targetSlash_ = target_ + "\\";
        Install(MainFileTable, "KLOVAW32.EXE");
    }

    void TearDown() override {
        for (const std::string& path : cleanup_)
            RemoveTree(path);
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey);
        ClearInstalledMarks();
        ResetSetupStateForTest();
    }

    void Install(InstallFileEntry* table, const char* name) {
        InstallFileEntry* row = FindRow(table, name);
        ASSERT_NE(row, nullptr) << name;
        row->Flags |= IFF_INSTALLED;
        std::string path = target_ + "\\" + name;
        if (table == DriverFileTable)
            ASSERT_TRUE(CopyFileA((BinDirectory() + name).c_str(), path.c_str(), FALSE)) << name;
        else
            ASSERT_TRUE(WriteWholeFile(path, name));
    }

    // The group folder below the all-users or per-user Programs folder, removed afterwards.
    std::string GroupFolder(const std::string& groupName, bool perUser = false) {
        std::string folder =
            SpecialFolder(perUser ? CSIDL_PROGRAMS : CSIDL_COMMON_PROGRAMS) + "\\" + groupName;
        std::string top = folder.substr(0, folder.size() - groupName.size()) +
                          groupName.substr(0, groupName.find('\\'));
        cleanup_.push_back(top);
        return folder;
    }

    void RemoveAfterwards(const std::string& path) { cleanup_.push_back(path); }

    int MakeGroup(const char* groupName, LinkFlags flags,
                  const char* uninstaller = "UNINSTKL.EXE") {
        return CreateProgramGroup(groupName, "KLOVAW32.EXE", MainFileTable, DriverFileTable,
                                  DocumentFileTable, target_.c_str(), uninstaller, TestProductKey,
                                  nullptr, flags);
    }

    ShellLinkInfo Link(const std::string& path) {
        ShellLinkInfo info;
        EXPECT_TRUE(ReadShellLink(path, &info)) << path;
        return info;
    }

    ScratchDir scratch_{"links"};
    std::string target_;
    std::string targetSlash_;
    std::vector<std::string> cleanup_;
};
