/*
 * Tests that CopyFileTable walks a table whose rows check the main library's version, register an
 * optional library and copy a file into the per-user folder. SetUp clears the setup state, the
 * markers and the per-user folder, then builds a medium folder holding KLOVAS32.DLL from the build
 * directory and a PAPERS.INI, and points SourceDirOverride at it. Each test writes its own
 * KLOVAW32.DLL image before the walk. Results are read from SetupState, the registration markers,
 * the files and the texts of the message boxes that BoxAnswerer answers.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "PreviousInstallation.h"
#include "TestState.h"
#include "BoxAnswerer.h"
#include "LibraryImages.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/Checksum.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "resources/resource.h"
#include "setup/SetupState.h"

namespace {

// A table walk over the rows that check, register and copy per user.
class TableWalkComponents : public ::testing::Test {
  protected:
    // Markers and the per-user folder left by an earlier test are cleared first, so every check
    // for their presence sees only this walk.
    void SetUp() override {
        ResetSetupStateForTest();
        DeleteStandInMarkers();
        userDir_ = UserCopyFolder();
        RemoveTree(userDir_);
        source_ = root_.Join("medium");
        target_ = root_.Join("target");
        CreateDirectoryA(source_.c_str(), nullptr);
        CreateDirectoryA(target_.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA((BinDirectory() + "KLOVAS32.DLL").c_str(),
                              (source_ + "\\KLOVAS32.DLL").c_str(), FALSE));
        ASSERT_TRUE(WriteWholeFile(source_ + "\\PAPERS.INI", "[Papers]\n"));
        // The override points into source_ itself, which lives as long as the fixture and so
        // outlasts the walk.
        SetupState.SourceDirOverride = &source_[0];
    }
    void TearDown() override {
        DeleteStandInMarkers();
        RemoveTree(userDir_);
        ResetSetupStateForTest();
    }

    // The check row comes first, and the null row ends the walk; FailedCheckStopsBeforeAnyCopy
    // relies on this order.
    InstallFileEntry table_[4] = {
        {"KLOVAW32.DLL", "KLOVAW32.DLL", IFF_CHECK_MAIN_LIBRARY},
        {"KLOVAS32.DLL", "KLOVAS32.DLL", IFF_OPTIONAL | IFF_REGISTER},
        {"PAPERS.INI", "PAPERS.INI", IFF_USER_COPY},
        {nullptr, nullptr, 0},
    };
    ScratchDir root_{"walk"};
    std::string source_, target_, userDir_;
};

TEST_F(TableWalkComponents, RowsAreCheckedRegisteredAndCopiedPerUser) {
    ASSERT_TRUE(
        WriteWholeFile(source_ + "\\KLOVAW32.DLL", MainLibraryImage(kStandInLibraryVersion)));
    BoxAnswerer boxes(0, IDOK);
    EXPECT_TRUE(CopyFileTable(table_, target_.c_str()));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(SetupState.MainLibraryVersion, kStandInLibraryVersion);
    EXPECT_TRUE(PathExists(target_ + "\\KLOVAW32.DLL"));
    EXPECT_TRUE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    EXPECT_TRUE(PathExists(userDir_ + "\\PAPERS.INI"));
}

// The version written here is not kStandInLibraryVersion, so the first row's check fails and the
// later rows must leave no trace.
TEST_F(TableWalkComponents, FailedCheckStopsBeforeAnyCopy) {
    ASSERT_TRUE(WriteWholeFile(source_ + "\\KLOVAW32.DLL", MainLibraryImage(0x06030001)));
    BoxAnswerer boxes(0, IDOK);
    EXPECT_FALSE(CopyFileTable(table_, target_.c_str()));
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Bad version number of the KLOVAW32.DLL file!"});
    EXPECT_FALSE(PathExists(target_ + "\\KLOVAW32.DLL"));
    EXPECT_FALSE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    EXPECT_FALSE(PathExists(userDir_ + "\\PAPERS.INI"));
}

TEST_F(TableWalkComponents, FailedRegistrationDoesNotStopTheInstall) {
    ASSERT_TRUE(
        WriteWholeFile(source_ + "\\KLOVAW32.DLL", MainLibraryImage(kStandInLibraryVersion)));
    // The variable makes the registration fail and is cleared at once so later tests register
    // normally; no box and the copied PAPERS.INI show the walk went on.
    SetEnvironmentVariableA("KLOVA_STANDIN_HRESULT", "0x80004005");
    BoxAnswerer boxes(0, IDOK);
    EXPECT_TRUE(CopyFileTable(table_, target_.c_str()));
    SetEnvironmentVariableA("KLOVA_STANDIN_HRESULT", nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    EXPECT_TRUE(PathExists(userDir_ + "\\PAPERS.INI"));
}

TEST_F(TableWalkComponents, ProgressWindowAnnouncesTheRegistration) {
    SetupState.hProgressDlg = CreateProgressWindow(nullptr);
    ASSERT_NE(SetupState.hProgressDlg, nullptr);
    // Only the registering row and the terminator, so no main library check runs and no
    // KLOVAW32.DLL is needed.
    InstallFileEntry table[] = {table_[1], {nullptr, nullptr, 0}};
    EXPECT_TRUE(CopyFileTable(table, target_.c_str()));
    char text[260] = "";
    GetDlgItemTextA(SetupState.hProgressDlg, IDC_PROGRESS_TEXT, text, ARRAYSIZE(text));
    EXPECT_STREQ(text, "Now registering KLOVAS32.DLL file...");
    EXPECT_TRUE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    // The handle is nulled as well, so SetupState is not left holding a destroyed window.
    DestroyWindow(SetupState.hProgressDlg);
    SetupState.hProgressDlg = nullptr;
}

} // namespace
