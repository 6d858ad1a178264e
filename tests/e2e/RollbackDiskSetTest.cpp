// A disk set installed over a previous installation of other bytes ends with every file from
// the disk that carries it: a row that a later disk lacks is no failed copy and keeps what an
// earlier disk brought.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

// The new release on the shelf's three disks: the programs and drivers on the first, a large
// document alone on the second, the rest of the documents on the last.
using RollbackDiskSetTest = MediaSuite;

TEST_F(RollbackDiskSetTest, EveryFileComesFromTheDiskThatCarriesIt) {
    ScratchDir work("rbd");
    std::string target = work.Join("Klova");
    ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), target, true));
    std::string userFile = FileFingerprint(target + "\\MYPLOT.PLT");
    ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, ShelfDiskSet() + "\\DISK1", "KLOVA1"));

    SetupProcessResult run = RunSetupProcess(
        "A:\\SETUP.EXE", "/S /Q /G- /DT " + Quote(target), [](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([](const std::string& text) {
                return IsDiskPrompt(text) ? InsertPromptedDisk(text, ShelfDiskSet()) : IDCANCEL;
            });
        });
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> texts = BoxTexts(run);
    EXPECT_EQ(texts, (std::vector<std::string>{"Insert disk number 2", "Insert disk number 3"}));

    int checked = ExpectInstalledAsInProduct(ShelfDiskProduct(), target);
    EXPECT_GT(checked, 50);
    EXPECT_EQ(FileFingerprint(target + "\\MYPLOT.PLT"), userFile);
    EXPECT_FALSE(PathExists(target + "\\~KLOVA"));
    std::string text;
    EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "Rollback", &text));
}

} // namespace
