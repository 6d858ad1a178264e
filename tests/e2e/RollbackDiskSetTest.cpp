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

// The last-write time in a fingerprint ("attributes time size checksum").
std::string TimeOf(const std::string& fingerprint) {
    size_t start = fingerprint.find(' ');
    return start == std::string::npos
               ? fingerprint
               : fingerprint.substr(start + 1, fingerprint.find(' ', start + 1) - start - 1);
}

class RollbackDiskSetTest : public MediaSuite<RollbackDiskSetTest> {
  public:
    static constexpr char kScratchName[] = "rbd";
    // The new release on three disks: the programs and drivers on the first, a large document
    // alone on the second, the rest of the documents on the last.
    static bool BuildMedia() {
        return BuildReleaseMedia(scratch_->Path(), &media_) && WriteTestProduct(Product()) &&
               WriteWholeFile(Product() + "\\NEW.TXT", FillerText(3 * 1024 * 1024, 5)) &&
               WriteWholeFile(Product() + "\\BETA.TXT", FillerText(5 * 512 * 1024, 6)) &&
               BuildTestMedium(Product(), Disks(), "/DISK:3300K") &&
               PathExists(Disks() + "\\DISK3") && !PathExists(Disks() + "\\DISK4");
    }
    static std::string Product() { return scratch_->Join("disk-product"); }
    static std::string Disks() { return scratch_->Join("disks"); }

  protected:
    void TearDown() override {
        RemoveTestDrive('A');
        MediaSuite::TearDown();
    }

    inline static ReleaseMedia media_;
};

TEST_F(RollbackDiskSetTest, EveryFileComesFromTheDiskThatCarriesIt) {
    ScratchDir work("rbd");
    std::string target = work.Join("Klova");
    ASSERT_TRUE(InstallPreviousRelease(media_, target, true));
    std::string userFile = FileFingerprint(target + "\\MYPLOT.PLT");
    ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, Disks() + "\\DISK1", "KLOVA1"));

    SetupProcessResult run = RunSetupProcess(
        "A:\\SETUP.EXE", "/S /Q /G- /DT " + Quote(target), [](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([](const std::string& text) {
                const std::string insert = "Insert disk number ";
                if (text.compare(0, insert.size(), insert) != 0)
                    return IDCANCEL;
                std::string disk = Disks() + "\\DISK" + text.substr(insert.size());
                return DefineTestDrive('A', DRIVE_REMOVABLE, disk, ReadLabel(disk).c_str())
                           ? IDOK
                           : IDCANCEL;
            });
        });
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> texts;
    for (const SeenBox& box : run.boxes)
        texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Insert disk number 2", "Insert disk number 3"}));

    int checked = 0;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            if (row->Flags & IFF_BETA_ONLY)
                continue;
            std::string expected = FileFingerprint(Product() + "\\" + row->InstalledName);
            std::string found = FileFingerprint(target + "\\" + row->InstalledName);
            // The medium builder stamps the main library, so only its time tells the release.
            if (row->Flags & IFF_CHECK_MAIN_LIBRARY) {
                expected = TimeOf(expected);
                found = TimeOf(found);
            }
            EXPECT_EQ(found, expected) << row->InstalledName;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    EXPECT_EQ(FileFingerprint(target + "\\MYPLOT.PLT"), userFile);
    EXPECT_FALSE(PathExists(target + "\\~KLOVA"));
    std::string text;
    EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "Rollback", &text));
}

} // namespace
