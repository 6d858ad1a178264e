// An optional file of the new release that is missing or damaged does not stop the
// installation over a previous one, and does not cost the previous installation's copy of it.
#include <gtest/gtest.h>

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

namespace {

using RollbackOptionalRowTest = MediaSuite;

TEST_F(RollbackOptionalRowTest, PreviousFileStaysWhenTheNewOneFails) {
    struct {
        const char* name;
        const char* source;    // on the medium
        const char* installed; // in the target directory
        bool cut;              // cut in half instead of removed
        std::vector<std::string> boxes;
    } cases[] = {
        // In the middle of the driver table: skipped without a word.
        {"missing driver", "HP7470.DR_", "HP7470.DRV", false, {}},
        // The last document row: reported, and the installation goes on.
        {"cut document", "ARCHIV.KL_", "ARCHIV.KLOVA", true, {"Cannot create file\n\"%T\""}},
    };
    for (const auto& c : cases) {
        RemoveInstallTraces();
        ScratchDir work("rbo");
        std::string target = work.Join("Klova");
        std::string medium = work.Join("medium");
        ASSERT_TRUE(CopyMedium(ShelfReleases().newMedium, medium));
        std::string source = medium + "\\" + c.source;
        if (c.cut) {
            std::string bytes;
            ASSERT_TRUE(ReadWholeFile(source, &bytes));
            ASSERT_TRUE(WriteWholeFile(source, bytes.substr(0, bytes.size() / 2)));
        } else {
            ASSERT_TRUE(DeleteFileA(source.c_str()));
        }
        // A medium made without a manifest: with one, either fault is damage that stops it.
        ASSERT_TRUE(RemoveManifest(medium));
        ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), target, true)) << c.name;
        std::string path = target + "\\" + c.installed;
        std::string previous = FileFingerprint(path);

        SetupProcessResult run =
            RunSetupProcess(medium + "\\SETUP.EXE", "/S /Q /G- /DT \"" + target + "\"", {}, IDOK);
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        std::vector<std::string> texts = BoxTexts(run);
        std::vector<std::string> expected;
        for (const std::string& text : c.boxes)
            expected.push_back(text.substr(0, text.find("%T")) + path + "\"");
        EXPECT_EQ(texts, expected) << c.name;

        EXPECT_EQ(FileFingerprint(path), previous) << c.name;
        // The rest is the new release, and nothing is left aside.
        EXPECT_EQ(FileFingerprint(target + "\\README.TXT"),
                  FileFingerprint(ShelfReleases().newProduct + "\\README.TXT"))
            << c.name;
        EXPECT_FALSE(PathExists(target + "\\~KLOVA")) << c.name;
        std::string text;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &text));
        EXPECT_EQ(text, target) << c.name;
    }
}

} // namespace
