#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestState.h"
#include "BoxAnswerer.h"
#include "RemovableDrive.h"
#include "TestFiles.h"
#include "install/SourceMedia.h"
#include "setup/SetupState.h"

namespace {

// Drive A: as the removable source drive, its directory standing for the disk in it.
class DiskSet : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        lstrcpynA(SetupState.SourceDriveRoot, "A:\\", ARRAYSIZE(SetupState.SourceDriveRoot));
    }
    void TearDown() override {
        RemoveTestDrive('A');
        RemoveTestDrive('K');
        ResetSetupStateForTest();
    }
    void InsertDisk(const char* label) {
        ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, disk_.Path(), label));
    }
    ScratchDir disk_{"disk"};
};

TEST_F(DiskSet, LabelGivesNumberAndLastMark) {
    struct {
        const char* label; // null: no label at all
        int number;
        BOOL isLast;
    } cases[] = {
        {"KLOVA1", 1, FALSE},  {"KLOVA2", 2, FALSE},
        {"klova2", 2, FALSE},  {"KLOVA3E", 3, TRUE},
        {"Klova3e", 3, TRUE},  {"KLOVA12", 12, FALSE},
        {"KLOVA2X", 2, FALSE}, {"KLOVA", 0, FALSE},
        {"KLOVAX1", 0, FALSE}, {"KLOVA-2", 0, FALSE},
        {"KLOVA 2", 0, FALSE}, {"DISK2", 0, FALSE},
        {"XKLOVA2", 0, FALSE}, {"KLOVA99999999999", 0, FALSE},
        {nullptr, 0, FALSE},
    };
    for (auto& c : cases) {
        InsertDisk(c.label);
        BOOL isLast = !c.isLast;
        EXPECT_EQ(GetSourceDiskNumber(&isLast), c.number) << (c.label ? c.label : "(none)");
        EXPECT_EQ(isLast, c.isLast) << (c.label ? c.label : "(none)");
        EXPECT_EQ(GetSourceDiskNumber(nullptr), c.number);
    }
}

TEST_F(DiskSet, OnlyARemovableDriveCounts) {
    // The same labelled directory as a fixed drive K:.
    ASSERT_TRUE(DefineTestDrive('K', DRIVE_FIXED, disk_.Path(), "KLOVA2"));
    char label[MAX_PATH] = "";
    ASSERT_TRUE(
        GetVolumeInformationA("K:\\", label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0));
    ASSERT_STREQ(label, "KLOVA2");
    const char* roots[] = {"K:\\", "C:\\", "?:\\", "a:\\"};
    InsertDisk("KLOVA2");
    for (const char* root : roots) {
        lstrcpynA(SetupState.SourceDriveRoot, root, ARRAYSIZE(SetupState.SourceDriveRoot));
        BOOL isLast = TRUE;
        EXPECT_EQ(GetSourceDiskNumber(&isLast), 0) << root;
        EXPECT_FALSE(isLast);
    }
}

struct PromptStep {
    const char* expectedText; // text of the box
    int answer;
    const char* swapTo; // label of the disk put in before answering, or null
};

// Runs PromptNextDisk while the helper answers the boxes in order, swapping disks.
void RunPrompt(const ScratchDir& disk, const std::vector<PromptStep>& steps, BOOL expected) {
    size_t index = 0;
    BoxAnswerer boxes;
    boxes.SetRule([&](const std::string& text) {
        if (index >= steps.size())
            return IDCANCEL;
        const PromptStep& step = steps[index++];
        EXPECT_EQ(text, step.expectedText) << "box " << index;
        if (step.swapTo) {
            EXPECT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, disk.Path(), step.swapTo));
        }
        return step.answer;
    });
    EXPECT_EQ(PromptNextDisk(nullptr), expected);
    EXPECT_EQ(boxes.Count(), steps.size());
}

const char Insert2[] = "Insert disk number 2";
const char QuitQuestion[] = "Are you sure to interrupt and quit KLOVA Setup?";

TEST_F(DiskSet, PromptAsksAgainUntilTheRightDisk) {
    InsertDisk("KLOVA1");
    SetupState.SourceDiskNumber = 1;
    RunPrompt(disk_,
              {{Insert2, IDOK, "KLOVA3"}, {Insert2, IDOK, "NOLABEL"}, {Insert2, IDOK, "KLOVA2"}},
              TRUE);
    EXPECT_EQ(SetupState.SourceDiskNumber, 2);
}

TEST_F(DiskSet, PromptCountsDownToZeroAfterTheLastDisk) {
    InsertDisk("KLOVA1E"); // the first disk's end mark is not read at start-up
    SetupState.SourceDiskNumber = 1;
    RunPrompt(disk_, {{Insert2, IDOK, "KLOVA2E"}}, TRUE);
    EXPECT_EQ(SetupState.SourceDiskNumber, 0);
}

TEST_F(DiskSet, QuittingTheDiskPrompt) {
    InsertDisk("KLOVA1");
    SetupState.SourceDiskNumber = 1;
    // Cancel, then No: the request comes back.
    RunPrompt(
        disk_,
        {{Insert2, IDCANCEL, nullptr}, {QuitQuestion, IDNO, nullptr}, {Insert2, IDOK, "KLOVA2"}},
        TRUE);
    EXPECT_EQ(SetupState.SourceDiskNumber, 2);
    // Cancel, then Yes: the setup stops; the disk number stays.
    RunPrompt(disk_, {{"Insert disk number 3", IDCANCEL, nullptr}, {QuitQuestion, IDYES, nullptr}},
              FALSE);
    EXPECT_EQ(SetupState.SourceDiskNumber, 2);
}

} // namespace
