// SETUP.EXE and UNINSTKL.EXE started while another run holds the run lock: nothing installed
// or removed, exit code 1618, a message box only without /S; the uninstaller's removal copy
// waits for the lock instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "RunLockHolder.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

constexpr DWORD kAnotherRunExit = 1618;
const char kAnotherRun[] =
    "Another installation is in progress: KLOVA Setup or the KLOVA uninstaller is already "
    "running.\n\nPlease wait until it has finished, then start this program again.";

using RunLockTest = MediaSuite;

TEST_F(RunLockTest, SecondStartWhileAnotherRunHoldsTheLockChangesNothing) {
    ScratchDir work("lock");
    std::string previous = work.Join("Previous");
    ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), previous, false));
    InstallationSnapshot before = SnapshotInstallation(previous);
    std::string target = work.Join("Klova");

    const struct {
        const char* name;
        std::string program;
        std::string arguments;
        bool box;
    } cases[] = {
        {"unattended setup", ShelfReleases().newMedium + "\\SETUP.EXE",
         "/S /Q /DT " + Quote(target), false},
        {"setup with /S only", ShelfReleases().newMedium + "\\SETUP.EXE", "/S /DT " + Quote(target),
         false},
        {"setup with its dialog", ShelfReleases().newMedium + "\\SETUP.EXE", "/DT " + Quote(target),
         true},
        {"unattended uninstaller", BinDirectory() + "UNINSTKL.EXE", "/S", false},
        {"uninstaller with its question", BinDirectory() + "UNINSTKL.EXE", "", true},
    };
    for (const auto& c : cases) {
        RunLockHolder lock;
        ASSERT_TRUE(lock.Held());
        SetupProcessResult run = RunSetupProcess(c.program, c.arguments, {}, IDOK, 60000);
        lock.Release();

        EXPECT_EQ(run.exitCode, kAnotherRunExit) << c.name;
        EXPECT_EQ(BoxTexts(run),
                  c.box ? std::vector<std::string>{kAnotherRun} : std::vector<std::string>{})
            << c.name;
        EXPECT_FALSE(PathExists(target)) << c.name;
        InstallationSnapshot after = SnapshotInstallation(previous);
        EXPECT_EQ(after.files, before.files) << c.name;
        EXPECT_EQ(after.registry, before.registry) << c.name;
    }
    RemoveTree(UserCopyFolder());
}

// The copy that removes the uninstaller's own file starts while the uninstaller still holds
// the lock, and a setup may take the lock before the copy gets it.
TEST_F(RunLockTest, RemovalCopyWaitsForTheLockAndSparesAnInstallationMadeMeanwhile) {
    const struct {
        const char* name;
        bool installedAgain; // a setup listed this uninstaller again while the copy waited
    } cases[] = {{"uninstalled", false}, {"installed again meanwhile", true}};
    for (const auto& c : cases) {
        ScratchDir work("copy");
        std::string dir = work.Join("Klova");
        std::string uninstaller = dir + "\\UNINSTKL.EXE";
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        ASSERT_TRUE(
            CopyFileA((BinDirectory() + "UNINSTKL.EXE").c_str(), uninstaller.c_str(), TRUE));
        // The installation the copy checks its target against (one made before the record).
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", dir));
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", dir));

        RunLockHolder lock;
        ASSERT_TRUE(lock.Held());
        // Stand for the uninstaller's process, which has ended by now, and for its event.
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE ended = CreateEventA(&inherit, TRUE, TRUE, nullptr);
        HANDLE accepted = CreateEventA(&inherit, TRUE, FALSE, nullptr);
        ASSERT_NE(ended, nullptr);
        ASSERT_NE(accepted, nullptr);
        std::string command = Quote(BinDirectory() + "UNINSTKL.EXE") +
                              " /_REMOVE=" + std::to_string((unsigned long)(ULONG_PTR)ended) + "," +
                              std::to_string((unsigned long)(ULONG_PTR)accepted) + " " +
                              Quote(uninstaller);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION copy = {};
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &copy));
        CloseHandle(ended);
        EXPECT_EQ(WaitForSingleObject(accepted, 30000), (DWORD)WAIT_OBJECT_0) << c.name;
        CloseHandle(accepted);
        // What the uninstaller does once the copy holds its file: the records go.
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        if (c.installedAgain) {
            ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString",
                                     Quote(uninstaller)));
        }

        // Held by another run: the copy neither ends nor removes anything.
        EXPECT_EQ(WaitForSingleObject(copy.hProcess, 2000), (DWORD)WAIT_TIMEOUT) << c.name;
        EXPECT_TRUE(PathExists(uninstaller)) << c.name;
        lock.Release();

        EXPECT_EQ(WaitForSingleObject(copy.hProcess, 30000), (DWORD)WAIT_OBJECT_0) << c.name;
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(copy.hProcess, &exitCode);
        if (exitCode == STILL_ACTIVE)
            TerminateProcess(copy.hProcess, 255);
        CloseHandle(copy.hThread);
        CloseHandle(copy.hProcess);
        EXPECT_EQ(exitCode, 0u) << c.name;
        EXPECT_EQ(PathExists(uninstaller), c.installedAgain) << c.name;
        EXPECT_EQ(PathExists(dir), c.installedAgain) << c.name;
        DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
        DeleteRegTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
}

} // namespace
