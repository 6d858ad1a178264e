// The shared fixture of the end-to-end runs of SETUP.EXE: one test medium built from the
// test product for the whole suite, and the install traces removed around each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "RemovableDrive.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "resources/resource.h"

#include <shlobj.h>

inline std::string CommonProgramsFolder() {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_PROGRAMS, FALSE);
    return path;
}

inline bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Every required row of the tables is installed; optional ones need not be.
inline void ExpectRequiredFiles(const std::string& target) {
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (!(row->Flags & IFF_OPTIONAL)) {
                EXPECT_TRUE(IsFile(target + "\\" + row->InstalledName)) << row->InstalledName;
            }
        }
    }
}

class SetupRunTest : public MediaSuite<SetupRunTest> {
  public:
    static constexpr char kScratchName[] = "e2e";
    static bool BuildMedia() {
        return WriteTestProduct(Product()) && BuildTestMedium(Product(), Medium());
    }

  protected:
    static std::string Product() { return scratch_->Join("product"); }
    static std::string Medium() { return scratch_->Join("medium"); }
    static std::string SetupProgram() { return Medium() + "\\SETUP.EXE"; }

    // A medium of its own that a test may spoil.
    static std::string BuildOwnMedium(const ScratchDir& dir) {
        std::string medium = dir.Join("medium");
        EXPECT_TRUE(BuildTestMedium(Product(), medium));
        return medium;
    }
};
