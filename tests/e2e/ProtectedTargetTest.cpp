// Folders of the system and of the user are never an installation directory: as a target they
// are refused before anything is written, and as a recorded previous installation they are
// never cleaned up. Each folder holds a decoy with a name of the product's files.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "MediaSuite.h"
#include "ProductNames.h"
#include "ProtectedFolders.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

const char kDecoy[] = "the user's own file, named like one of the product's";
// Named like files that the setup writes, and that the cleanup of an old installation takes.
const char* const kDecoyNames[] = {"README.TXT", "PAPERS.INI", "HP7475.PEN"};

const ProtectedFolder& FindCase(const std::vector<ProtectedFolder>& cases,
                                const std::string& what) {
    for (const ProtectedFolder& c : cases) {
        if (what == c.what)
            return c;
    }
    static const ProtectedFolder none = {"none", ""};
    return none;
}

class ProtectedTarget : public MediaSuite {
  protected:
    // Decoys in dir; false when one of their names is taken there already.
    bool PlaceDecoys(const std::string& dir) {
        for (const char* name : kDecoyNames) {
            std::string path = dir + (dir.back() == '\\' ? "" : "\\") + name;
            if (PathExists(path) || !WriteWholeFile(path, kDecoy))
                return false;
            placed_.push_back(path);
        }
        return true;
    }
    void ExpectDecoysKept(const std::string& what) {
        for (const std::string& path : placed_) {
            std::string text;
            EXPECT_TRUE(ReadWholeFile(path, &text) && text == kDecoy) << what << ": " << path;
        }
    }
    void TearDown() override {
        for (const std::string& path : placed_)
            DeleteFileA(path.c_str());
        placed_.clear();
        MediaSuite::TearDown();
    }

    std::vector<std::string> placed_;
};

TEST_F(ProtectedTarget, EachProtectedFolderIsRefusedBeforeAnythingIsWritten) {
    ScratchDir work("protected");
    std::string previous = work.Join("Previous");
    ASSERT_TRUE(CreateDirectoryA(previous.c_str(), nullptr));
    std::vector<ProtectedFolder> cases = ProtectedFolders();
    // Other spellings of the same folders, and a folder not there yet inside Windows.
    std::string windows = FindCase(cases, "Windows").dir;
    cases.push_back(
        {"Program Files by its short name", ShortPathOf(FindCase(cases, "Program Files").dir)});
    cases.push_back({"Documents with a backslash", FindCase(cases, "Documents").dir + "\\"});
    cases.push_back({"a new folder inside Windows", windows + "\\Klova"});

    for (const ProtectedFolder& c : cases) {
        ASSERT_FALSE(c.dir.empty()) << c.what << ": the prefix has no such folder";
        ASSERT_TRUE(PathExists(c.dir) || c.dir == windows + "\\Klova") << c.what;
        if (PathExists(c.dir)) {
            ASSERT_TRUE(PlaceDecoys(c.dir)) << c.what;
        }
        bool hadProgram = PathExists(c.dir + "\\KLOVAW32.EXE");
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", previous));
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", previous));

        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(c.dir), {}, IDOK, 60000);
        EXPECT_EQ(run.exitCode, 2u) << c.what;
        ASSERT_EQ(run.boxes.size(), 1u) << c.what;
        EXPECT_EQ(run.boxes[0].text, "Cannot create Klova directory\n\"" + c.dir + "\"") << c.what;
        ExpectDecoysKept(c.what);
        EXPECT_EQ(PathExists(c.dir + "\\KLOVAW32.EXE"), hadProgram) << c.what;
        if (c.dir == windows + "\\Klova") {
            EXPECT_FALSE(PathExists(c.dir)) << c.what;
        }
        std::string recorded;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
        EXPECT_EQ(recorded, previous) << c.what;
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Record"))
            << c.what;

        for (const std::string& path : placed_)
            DeleteFileA(path.c_str());
        placed_.clear();
    }
}

// A damaged or old record naming such a folder as the previous installation: the files there
// with the product's names are the user's, not an installation to remove.
TEST_F(ProtectedTarget, ARecordedProtectedFolderIsNeverCleanedUp) {
    ScratchDir work("protectedprev");
    std::string target = work.Join("Klova");
    std::vector<ProtectedFolder> all = ProtectedFolders();
    const ProtectedFolder cases[] = {FindCase(all, "Documents"), FindCase(all, "Desktop"),
                                     FindCase(all, "the temporary folder"),
                                     FindCase(all, "the user's profile")};
    for (const ProtectedFolder& c : cases) {
        ASSERT_TRUE(PlaceDecoys(c.dir)) << c.what;
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", c.dir));
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", c.dir));

        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q /G- /DT " + Quote(target), {}, IDOK, 90000);
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_TRUE(run.boxes.empty()) << c.what << ": " << run.boxes[0].text;
        EXPECT_TRUE(PathExists(target + "\\KLOVAW32.EXE")) << c.what;
        ExpectDecoysKept(c.what);
        EXPECT_TRUE(PathExists(c.dir)) << c.what;

        for (const std::string& path : placed_)
            DeleteFileA(path.c_str());
        placed_.clear();
        RemoveInstallTraces();
        RemoveTree(target);
    }
}

} // namespace
