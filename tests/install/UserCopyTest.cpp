/*
 * Tests that CopyUserPapersFile copies a papers file from the target directory into the folder
 * UserCopyFolder returns. It copies only while no copy exists there, and it shows no message box
 * when the copy is skipped or the source file is missing. SetUp and TearDown remove that folder,
 * so each test starts without a user copy.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "PreviousInstallation.h"
#include "TestState.h"
#include "BoxAnswerer.h"
#include "TestFiles.h"
#include "install/SourceMedia.h"
#include "setup/SetupState.h"

namespace {

class UserCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        userDir_ = UserCopyFolder();
        RemoveTree(userDir_);
    }
    void TearDown() override {
        RemoveTree(userDir_);
        ResetSetupStateForTest();
    }
    ScratchDir target_{"usercopy"};
    std::string userDir_;
};

TEST_F(UserCopy, LandsInTheUsersFolderOnce) {
    ASSERT_TRUE(WriteWholeFile(target_.Join("PAPERS.INI"), "[Papers]\nA4=210,297\n"));
    BoxAnswerer boxes(0, IDOK);
    CopyUserPapersFile("PAPERS.INI", target_.Path().c_str());
    std::string copy;
    ASSERT_TRUE(ReadWholeFile(userDir_ + "\\PAPERS.INI", &copy));
    EXPECT_EQ(copy, "[Papers]\nA4=210,297\n");

    // The user edits the copy; a later install leaves it alone, without a message.
    ASSERT_TRUE(WriteWholeFile(userDir_ + "\\PAPERS.INI", "mine"));
    ASSERT_TRUE(WriteWholeFile(target_.Join("PAPERS.INI"), "newer"));
    // The target is given with a trailing backslash this time. The edited copy is still kept, even
    // though the file in the target now differs from it.
    CopyUserPapersFile("PAPERS.INI", (target_.Path() + "\\").c_str());
    ASSERT_TRUE(ReadWholeFile(userDir_ + "\\PAPERS.INI", &copy));
    EXPECT_EQ(copy, "mine");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(UserCopy, MissingFileIsSilent) {
    BoxAnswerer boxes(0, IDOK);
    CopyUserPapersFile("PAPERS.INI", target_.Path().c_str());
    EXPECT_FALSE(PathExists(userDir_ + "\\PAPERS.INI"));
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace
