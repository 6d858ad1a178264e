// The target directory through the whole installation: texts that name no place of their own
// are refused before anything is deleted or written, and the medium itself as the target keeps
// its files. Each run has a previous installation in place and the setup's current directory
// on drive C:, where a relative target would land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "resources/resource.h"

namespace {

const char kPreviousReadme[] = "the previous installation's readme";
const char kDecoy[] = "a file of the user's";

std::string CannotCreate(const std::string& target) {
    return "Cannot create Klova directory\n\"" + target + "\"";
}

std::string ReadText(const std::string& path) {
    std::string text;
    ReadWholeFile(path, &text);
    return text;
}

// Files a wrong target would have put at the root of C:, removed so later runs start clean.
bool RemoveFilesAtTheRootOfC() {
    bool found = false;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string path = std::string("C:\\") + row->InstalledName;
            if (IsFile(path)) {
                found = true;
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        }
    }
    return found;
}

class TargetDirectory : public MediaSuite {
  protected:
    void SetUp() override {
        MediaSuite::SetUp();
        previous_ = work_.Join("Previous");
        current_ = work_.Join("current");
        ASSERT_TRUE(CreateDirectoryA(current_.c_str(), nullptr));
        ASSERT_TRUE(WriteWholeFile(current_ + "\\README.TXT", kDecoy));
        GetCurrentDirectoryA(ARRAYSIZE(saved_), saved_);
        // The setup inherits it: a relative target would be made here.
        ASSERT_TRUE(SetCurrentDirectoryA(current_.c_str()));
    }
    void TearDown() override {
        SetCurrentDirectoryA(saved_);
        EXPECT_FALSE(RemoveFilesAtTheRootOfC()) << "files were installed at the root of C:";
        MediaSuite::TearDown();
    }

    // An installation of the product's known files and a plot of the user's, recorded.
    void PlacePreviousInstallation() {
        RemoveTree(previous_);
        ASSERT_TRUE(CreateDirectoryA(previous_.c_str(), nullptr));
        ASSERT_TRUE(WriteWholeFile(previous_ + "\\README.TXT", kPreviousReadme));
        ASSERT_TRUE(WriteWholeFile(previous_ + "\\KLOVAW32.EXE", "previous program"));
        ASSERT_TRUE(WriteWholeFile(previous_ + "\\PAPERS.INI", "previous papers"));
        ASSERT_TRUE(WriteWholeFile(previous_ + "\\MYPLOT.PLT", kDecoy));
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", previous_.c_str()));
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", previous_.c_str()));
    }

    void ExpectPreviousInstallationUntouched(const char* what) {
        EXPECT_EQ(ReadText(previous_ + "\\README.TXT"), kPreviousReadme) << what;
        EXPECT_EQ(ReadText(previous_ + "\\KLOVAW32.EXE"), "previous program") << what;
        EXPECT_EQ(ReadText(previous_ + "\\PAPERS.INI"), "previous papers") << what;
        std::string recorded;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded)) << what;
        EXPECT_EQ(recorded, previous_) << what;
    }

    void ExpectNothingInTheCurrentDirectory(const char* what) {
        EXPECT_EQ(ReadText(current_ + "\\README.TXT"), kDecoy) << what;
        EXPECT_FALSE(PathExists(current_ + "\\KLOVAW32.EXE")) << what;
        EXPECT_FALSE(PathExists(current_ + "\\Klova")) << what;
    }

    ScratchDir work_{"target"};
    std::string previous_, current_;
    char saved_[MAX_PATH] = "";
};

struct TargetCase {
    const char* what;
    std::string target; // the /DT value
    bool installs;      // else refused with message 3015 showing shown
    std::string shown;
};

TEST_F(TargetDirectory, EachTargetIsInstalledOrRefusedBeforeAnythingIsLost) {
    std::string root = work_.Path();
    std::vector<TargetCase> cases = {
        {"blank", "   ", false, ""},
        {"relative", "Klova", false, "Klova"},
        {"bare drive", "C:", false, "C:"},
        {"drive-relative", "C:Klova", false, "C:Klova"},
        {"pattern matching the previous one", root + "\\Previ*", false, root + "\\Previ*"},
        {"device name", root + "\\NUL", false, root + "\\NUL"},
        {"device name inside", root + "\\LPT1\\Klova", false, root + "\\LPT1\\Klova"},
        {"previous one with blanks around", "  " + previous_ + " ", true, ""},
    };
    for (const TargetCase& c : cases) {
        PlacePreviousInstallation();
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(c.target), {}, IDOK, 60000);
        ASSERT_TRUE(run.started) << c.what;
        ExpectNothingInTheCurrentDirectory(c.what);
        EXPECT_EQ(ReadText(previous_ + "\\MYPLOT.PLT"), kDecoy) << c.what;
        if (c.installs) {
            EXPECT_EQ(run.exitCode, 0u) << c.what;
            EXPECT_TRUE(run.boxes.empty()) << c.what << ": " << run.boxes[0].text;
            EXPECT_TRUE(IsFile(previous_ + "\\KLOVAW32.DLL")) << c.what;
            EXPECT_NE(ReadText(previous_ + "\\README.TXT"), kPreviousReadme) << c.what;
            std::string recorded;
            EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
            EXPECT_EQ(recorded, previous_) << c.what;
        } else {
            EXPECT_EQ(run.exitCode, 2u) << c.what;
            ASSERT_EQ(run.boxes.size(), 1u) << c.what;
            EXPECT_EQ(run.boxes[0].text, CannotCreate(c.shown)) << c.what;
            ExpectPreviousInstallationUntouched(c.what);
        }
        EXPECT_FALSE(RemoveFilesAtTheRootOfC()) << c.what;
        RemoveInstallTraces();
    }
}

// A user who unpacked the medium into the proposed directory and runs the setup there.
TEST_F(TargetDirectory, TheMediumItselfKeepsEveryFileAndIsInstalledInPlace) {
    ScratchDir own("own");
    std::string product = ShelfProduct();
    std::string medium = own.Join("medium");
    ASSERT_TRUE(CopyMedium(ShelfMedium(), medium));
    PlacePreviousInstallation();
    std::vector<std::string> asShipped;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (!row->SourceName)
                asShipped.push_back(row->InstalledName);
        }
    }
    ASSERT_FALSE(asShipped.empty());

    SetupProcessResult run =
        RunSetupProcess(medium + "\\SETUP.EXE", "/S /Q /DT " + Quote(medium), {}, IDOK, 60000);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    for (const std::string& name : asShipped) {
        std::string shipped = ReadText(product + "\\" + name);
        if (!shipped.empty()) {
            EXPECT_EQ(ReadText(medium + "\\" + name), shipped) << name;
        }
    }
    EXPECT_TRUE(IsFile(medium + "\\KLOVAW32.EXE"));
    EXPECT_TRUE(IsFile(medium + "\\KLOVAW32.EX_"));
    std::string recorded;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
    EXPECT_EQ(recorded, medium);
    // The previous installation was elsewhere and went as usual; the user's plot stays.
    EXPECT_FALSE(PathExists(previous_ + "\\README.TXT"));
    EXPECT_EQ(ReadText(previous_ + "\\MYPLOT.PLT"), kDecoy);
}

// Typed into the box: nothing at all, a path too long to be kept whole (its cut form names
// a directory of its own, the decoy), and the Windows directory.
TEST_F(TargetDirectory, TypedTargetsThatNameNoPlaceAreRefusedInTheDialog) {
    std::string cut;
    std::string longTarget = LongPathBelow(work_.Path(), &cut);
    // A run into it would go on, after the cleanup of the previous installation.
    ASSERT_TRUE(PathExists(cut));

    char windows[MAX_PATH] = "";
    ASSERT_GT(GetWindowsDirectoryA(windows, ARRAYSIZE(windows)), 0u);
    for (const std::string& typed : {std::string(), longTarget, std::string(windows)}) {
        PlacePreviousInstallation();
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/G*", [&](DWORD processId, BoxAnswerer& answerer) {
                answerer.SetRule([](const std::string& text) {
                    if (text.compare(0, 13, "Cannot create") == 0)
                        return IDOK;
                    return text == kAbortQuestion ? IDYES : IDCANCEL;
                });
                HWND dialog = WaitForMainDialog(processId);
                ASSERT_NE(dialog, nullptr);
                WriteItemText(dialog, IDC_TARGET_DIR, typed.c_str());
                PressButton(dialog, IDOK);
                ASSERT_TRUE(answerer.WaitForBoxes(1));
                EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
                PressButton(dialog, IDCANCEL);
            });
        EXPECT_EQ(run.exitCode, 1u) << typed;
        ASSERT_EQ(run.boxes.size(), 2u) << typed;
        EXPECT_EQ(run.boxes[0].text, CannotCreate(typed));
        EXPECT_EQ(run.boxes[1].text, kAbortQuestion);
        ExpectPreviousInstallationUntouched(typed.c_str());
        ExpectNothingInTheCurrentDirectory(typed.c_str());
        EXPECT_TRUE(PathExists(cut));
    }
}

} // namespace
