// The longest target directory that the target check lets through, over a previous
// installation in the same directory: it installs, and a failed run there puts the previous
// installation back. One character more is refused before anything is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

// The longest target whose every file path fits in MAX_PATH characters with its terminator.
size_t LongestTarget() {
    size_t longestName = 0;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row)
            longestName = std::max(longestName, std::string(row->InstalledName).size());
    }
    return MAX_PATH - 1 - 1 - longestName;
}

// base, then directories of at most 60 characters, length characters in all.
std::string PathOfLength(const std::string& base, size_t length) {
    std::string path = base;
    size_t need = length - base.size();
    size_t parts = (need + 60) / 61;
    for (size_t i = 0; i < parts; ++i) {
        size_t share = need / parts + (i < need % parts ? 1 : 0); // with its backslash
        path += "\\" + std::string(share - 1, 'K');
    }
    return path;
}

using RollbackLongTargetTest = MediaSuite;

TEST_F(RollbackLongTargetTest, LongestTargetInstallsAndRollsBack) {
    const ReleaseMedia& media = ShelfReleases();
    ScratchDir work("rbl");
    std::string target = PathOfLength(work.Path(), LongestTarget());
    ASSERT_EQ(target.size(), LongestTarget());
    ASSERT_TRUE(InstallPreviousRelease(media, target, true));
    std::string userFile = FileFingerprint(target + "\\MYPLOT.PLT");
    InstallationSnapshot before = SnapshotInstallation(target);

    // A medium without a required file: the run fails after the previous files were moved.
    std::string broken = work.Join("broken");
    ASSERT_TRUE(CopyMedium(media.newMedium, broken));
    ASSERT_TRUE(DeleteFileA((broken + "\\KLOVAEN.HL_").c_str()));
    // Copied without its manifest too, as such a medium would be: the missing file is then
    // named as missing, not as damage.
    ASSERT_TRUE(RemoveManifest(broken));
    SetupProcessResult failed =
        RunSetupProcess(broken + "\\SETUP.EXE", "/S /Q /G- /DT " + Quote(target), {}, IDOK);
    EXPECT_EQ(failed.exitCode, 2u);
    ASSERT_EQ(failed.boxes.size(), 1u);
    EXPECT_EQ(failed.boxes[0].text, "Setup cannot open some source component (KLOVAEN.HL_). It "
                                    "seems that the KLOVA installation package is incomplete.");
    InstallationSnapshot after = SnapshotInstallation(target);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.userCopy, before.userCopy);
    EXPECT_EQ(after.registry, before.registry);

    SetupProcessResult run = RunSetupProcess(media.newMedium + "\\SETUP.EXE",
                                             "/S /Q /G- /DT " + Quote(target), {}, IDOK);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    for (const char* name : {"README.TXT", "ARCHIVE.KLOVA", "UNINSTKL.EXE"})
        EXPECT_EQ(FileFingerprint(target + "\\" + name),
                  FileFingerprint(media.newProduct + "\\" + name))
            << name;
    EXPECT_EQ(FileFingerprint(target + "\\MYPLOT.PLT"), userFile);
    EXPECT_FALSE(PathExists(target + "\\~KLOVA"));
    std::string recorded;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded));
    EXPECT_EQ(recorded, target);

    // One character more: refused at the target check, before anything is made or moved.
    std::string tooLong = PathOfLength(work.Path(), LongestTarget() + 1);
    InstallationSnapshot installed = SnapshotInstallation(target);
    SetupProcessResult refused = RunSetupProcess(media.newMedium + "\\SETUP.EXE",
                                                 "/S /Q /G- /DT " + Quote(tooLong), {}, IDOK);
    EXPECT_EQ(refused.exitCode, 2u);
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(refused.boxes[0].text, "Cannot create Klova directory\n\"" + tooLong + "\"");
    EXPECT_FALSE(PathExists(tooLong));
    EXPECT_EQ(SnapshotInstallation(target).files, installed.files);
    EXPECT_EQ(SnapshotInstallation(target).registry, installed.registry);
}

} // namespace
