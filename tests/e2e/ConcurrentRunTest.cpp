// Two runs at once, as deployment tools and impatient users start them: two setups started
// back to back, an uninstaller started while a setup copies, and a second setup started by
// hand while the first waits in its dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

constexpr DWORD kAnotherRunExit = 1618;
constexpr int kRaceRounds = 3;

// Handles this thread's messages while it waits: a setup that brings its dialog to the front
// sends messages to the window that loses the front.
bool WaitPumping(const std::function<bool()>& predicate, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            return predicate();
        },
        timeoutMs);
}

// Every file of the product in target, the text files with the bytes of product's release.
void ExpectProductFiles(const std::string& product, const std::string& target) {
    for (const InstallFileEntry* row : ReleaseRows()) {
        std::string expected;
        std::string found;
        ASSERT_TRUE(ReadWholeFile(product + "\\" + row->InstalledName, &expected));
        EXPECT_TRUE(ReadWholeFile(target + "\\" + row->InstalledName, &found))
            << row->InstalledName;
        if (expected.compare(0, 15, "KLOVA test file") == 0) {
            EXPECT_EQ(found, expected) << row->InstalledName;
        }
    }
}

class ConcurrentRunTest : public MediaSuite {
  protected:
    std::string NewSetup() const { return ShelfReleases().newMedium + "\\SETUP.EXE"; }
};

TEST_F(ConcurrentRunTest, TwoSetupsStartedTogetherInstallOnceAndCompletely) {
    for (int round = 0; round < kRaceRounds; ++round) {
        ScratchDir work("race");
        std::string previous = work.Join("Previous");
        ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), previous, false)) << round;
        const std::string targets[2] = {work.Join("KlovaA"), work.Join("KlovaB")};
        std::string commands[2];
        for (int i = 0; i < 2; ++i)
            commands[i] = Quote(NewSetup()) + " /S /Q /G- /DT " + Quote(targets[i]);

        // Back to back from one thread: neither can have read anything when the other starts.
        PROCESS_INFORMATION runs[2] = {};
        ASSERT_TRUE(StartProgram(commands[0], &runs[0]));
        ASSERT_TRUE(StartProgram(commands[1], &runs[1]));
        DWORD exitCodes[2];
        std::vector<SeenBox> boxes[2];
        {
            BoxAnswerer first(runs[0].dwProcessId);
            BoxAnswerer second(runs[1].dwProcessId);
            exitCodes[0] = WaitForExitPumping(&runs[0], 120000);
            exitCodes[1] = WaitForExitPumping(&runs[1], 120000);
            boxes[0] = first.Boxes();
            boxes[1] = second.Boxes();
        }

        int winner = exitCodes[0] == 0 ? 0 : 1;
        int loser = 1 - winner;
        EXPECT_EQ(exitCodes[winner], 0u) << round;
        EXPECT_EQ(exitCodes[loser], kAnotherRunExit) << round;
        EXPECT_TRUE(boxes[0].empty() && boxes[1].empty()) << round;
        ExpectProductFiles(ShelfReleases().newProduct, targets[winner]);
        EXPECT_FALSE(PathExists(targets[loser])) << round;
        std::string recorded;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
        EXPECT_EQ(recorded, targets[winner]) << round;
        EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "Rollback", &recorded));
        // The previous installation was cleaned up by the one run, the user's file stays.
        EXPECT_FALSE(PathExists(previous + "\\KLOVAW32.DLL")) << round;
        EXPECT_TRUE(PathExists(previous + "\\MYPLOT.PLT")) << round;

        RemoveInstallTraces();
        RemoveTree(UserCopyFolder());
    }
}

TEST_F(ConcurrentRunTest, UninstallerStartedDuringTheCopyRemovesNothing) {
    ScratchDir work("busy");
    // Two documents too large to share a disk: the setup asks for disk 2 halfway through its
    // copy and waits there while the uninstaller is started.
    std::string disks = ShelfDiskSet();
    std::string target = work.Join("Klova");
    SetupProcessResult previous = RunSetupProcess(SetupProgram(), "/S /Q /G- /DT " + Quote(target));
    ASSERT_EQ(previous.exitCode, 0u);

    ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, disks + "\\DISK1", "KLOVA1"));
    bool uninstallerRan = false;
    ProcessResult uninstall;
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(
        "A:\\SETUP.EXE", "/S /G* /DT " + Quote(target), [&](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([&](const std::string& text) {
                if (!IsDiskPrompt(text))
                    return IDNO;
                if (!uninstallerRan) {
                    uninstallerRan = true;
                    uninstall = RunProgram(Quote(BinDirectory() + "UNINSTKL.EXE") + " /S");
                }
                return InsertPromptedDisk(text, disks);
            });
        });
    RemoveTestDrive('A');

    ASSERT_TRUE(uninstallerRan);
    EXPECT_TRUE(uninstall.finished);
    EXPECT_EQ(uninstall.exitCode, kAnotherRunExit);
    EXPECT_EQ(run.exitCode, 0u);
    for (const InstallFileEntry* row : ReleaseRows())
        EXPECT_TRUE(PathExists(target + "\\" + row->InstalledName)) << row->InstalledName;
    std::string copied;
    EXPECT_TRUE(ReadWholeFile(target + "\\NEW.TXT", &copied));
    EXPECT_EQ(copied.size(), kShelfBigDocumentBytes);
    std::string recorded;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
    EXPECT_EQ(recorded, target);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    RemoveTree(UserCopyFolder());
}

TEST_F(ConcurrentRunTest, SecondSetupBringsTheRunningOneToTheFront) {
    ScratchDir work("front");
    std::string target = work.Join("Klova");
    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(StartProgram(Quote(NewSetup()) + " /DT " + Quote(target), &first));
    BoxAnswerer firstBoxes(first.dwProcessId, IDYES); // the abort question at the end
    HWND dialog = WaitForMainDialog(first.dwProcessId);
    ASSERT_NE(dialog, nullptr);
    // The hidden window comes once the dialog is visible.
    EXPECT_TRUE(WaitPumping(
        [&] {
            DWORD owner = 0;
            HWND hidden = FindWindowA("Klovaw32SetupClass", nullptr);
            if (hidden)
                GetWindowThreadProcessId(hidden, &owner);
            return owner == first.dwProcessId;
        },
        20000));

    // The user went on with something else while the setup waited.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 80, 40, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    EXPECT_TRUE(WaitPumping([&] { return GetForegroundWindow() == other; }, 5000));

    SetupProcessResult second =
        RunSetupProcess(NewSetup(), "/DT " + Quote(work.Join("Other")), {}, IDOK, 60000);
    EXPECT_EQ(second.exitCode, kAnotherRunExit);
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_TRUE(WaitPumping([&] { return GetForegroundWindow() == dialog; }, 10000));
    DestroyWindow(other);

    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(WaitForExitPumping(&first, 30000), 1u);
    EXPECT_FALSE(PathExists(target));
    EXPECT_FALSE(PathExists(work.Join("Other")));
}

} // namespace
