// A damaged installation medium is named, with its disk, before a damaged file is installed:
// SETUP.EXE stops with its message and leaves the previous installation as it was, and
// MKMEDIUM /VERIFY names the same fault. A whole medium installs the same with or without its
// manifest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "PreviousInstallation.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/MediumManifest.h"
#include "support/Sha256.h"

namespace {

const char kRest[] = " of the installation medium is damaged. KLOVA cannot be installed from "
                     "this medium; please get an undamaged copy of it and run the setup again.";

bool ChangeMiddleByte(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.empty())
        return false;
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x21);
    return WriteWholeFile(path, bytes);
}

// The manifest line of name in dir, as the log quotes it: "expected <bytes> bytes, SHA-256 <hex>".
std::string ExpectedFacts(const std::string& dir, const std::string& name) {
    MediumManifest manifest;
    if (ReadMediumManifest(dir.c_str(), &manifest) != MANIFEST_READ)
        return "(no manifest)";
    std::string facts = "(not listed)";
    if (const ManifestEntry* entry = FindManifestEntry(&manifest, name.c_str())) {
        char digest[SHA256_HEX_CHARS];
        facts = "expected " + std::to_string(entry->Bytes) + " bytes, SHA-256 " +
                FormatSha256(entry->Sha256, digest, ARRAYSIZE(digest));
    }
    FreeMediumManifest(&manifest);
    return facts;
}

struct DamageCase {
    const char* name;
    bool diskSet;
    // Spoils the medium (the set's directory for a disk set); returns the damaged file's name
    // on the medium, or "" when it could not.
    std::string (*spoil)(const std::string& medium);
    int disk;            // named in the message; 0 on a single medium
    const char* found;   // what the log says was found instead
    const char* verdict; // what MKMEDIUM /VERIFY says of it
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Damage to a copy of the new release's medium, or of the shelf's disk set.
class DamagedMediumTest : public MediaSuite, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMediumTest, IsNamedAndLeavesThePreviousInstallationAsItWas) {
    const DamageCase& c = GetParam();
    const ReleaseMedia& media = ShelfReleases();
    ScratchDir work("dmw");
    std::string target = work.Join("Klova");
    std::string medium = work.Join("medium");
    ASSERT_TRUE(CopyMedium(c.diskSet ? ShelfDiskSet() : media.newMedium, medium));
    ASSERT_TRUE(InstallPreviousRelease(media, target, true));

    std::string file = c.spoil(medium);
    ASSERT_FALSE(file.empty()) << c.name;
    std::string pristineDir =
        c.diskSet ? ShelfDiskSet() + "\\DISK" + std::to_string(c.disk) : media.newMedium;
    InstallationSnapshot before = SnapshotInstallation(target);

    std::string log = work.Join("setup.log");
    std::string switches = "/S /Q /G- /DT " + Quote(target) + " /LOG=" + Quote(log);
    SetupProcessResult run;
    if (c.diskSet) {
        ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, medium + "\\DISK1",
                                    ReadLabel(medium + "\\DISK1").c_str()));
        run = RunSetupProcess("A:\\SETUP.EXE", switches, [&](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([&](const std::string& text) {
                return IsDiskPrompt(text) ? InsertPromptedDisk(text, medium) : IDOK;
            });
        });
    } else {
        run = RunSetupProcess(medium + "\\SETUP.EXE", switches, {}, IDOK);
    }

    EXPECT_EQ(run.exitCode, 2u);
    std::vector<std::string> texts = BoxTexts(run);
    std::vector<std::string> expected;
    for (int disk = 2; disk <= c.disk; ++disk)
        expected.push_back("Insert disk number " + std::to_string(disk));
    expected.push_back("The file " + file +
                       (c.disk ? " on disk " + std::to_string(c.disk) : std::string()) + kRest);
    EXPECT_EQ(texts, expected);

    // The previous installation byte for byte; nothing of the damaged file stays.
    InstallationSnapshot after = SnapshotInstallation(target);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.userCopy, before.userCopy);
    EXPECT_EQ(after.registry, before.registry);

    std::string text;
    ASSERT_TRUE(ReadWholeFile(log, &text));
    std::string facts = file == ManifestFileName ? "" : ExpectedFacts(pristineDir, file) + "; ";
    std::string line = "Damaged medium: the file " + file + " on disk " +
                       std::to_string(c.disk ? c.disk : 1) + ": " + facts + c.found;
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The builder's check finds the same fault.
    std::string output;
    EXPECT_EQ(RunMediumBuilder("/VERIFY " + Quote(medium), &output), 3);
    std::string shown = (c.diskSet ? "DISK" + std::to_string(c.disk) + "\\" : "") + file;
    EXPECT_NE(output.find(shown + ": " + c.verdict), std::string::npos) << output;
    EXPECT_NE(output.find("medium damaged: 1 fault"), std::string::npos) << output;
}

const DamageCase kDamages[] = {
    {"ByteChangedInACompressedDriver", false,
     [](const std::string& medium) {
         return ChangeMiddleByte(medium + "\\HP7475.DR_") ? std::string("HP7475.DR_") : "";
     },
     // The driver is built anew with each build: the changed byte may leave a stream that
     // expands to other bytes, or one that no longer expands. Either is damage.
     0, "the copy has ", "damaged ("},
    {"ByteChangedInAPlainDocument", false,
     [](const std::string& medium) {
         return ChangeMiddleByte(medium + "\\README.TXT") ? std::string("README.TXT") : "";
     },
     0, "the copy has ", "damaged (expected "},
    {"CompressedFileCutShort", false,
     [](const std::string& medium) {
         std::string path = medium + "\\HPGL2.HL_";
         std::string bytes;
         return ReadWholeFile(path, &bytes) &&
                        WriteWholeFile(path, bytes.substr(0, bytes.size() / 2))
                    ? std::string("HPGL2.HL_")
                    : "";
     },
     0, "the copy has ", "damaged (cannot be read or expanded)"},
    {"ListedFileMissingFromDiskTwo", true,
     [](const std::string& medium) {
         std::string disk = medium + "\\DISK2";
         MediumManifest manifest;
         std::string name;
         if (ReadMediumManifest(disk.c_str(), &manifest) == MANIFEST_READ && manifest.Count > 0)
             name = manifest.Entries[0].Name;
         FreeMediumManifest(&manifest);
         return !name.empty() && DeleteFileA((disk + "\\" + name).c_str()) ? name : "";
     },
     2, "the file is missing", "missing"},
    {"ManifestDamaged", false,
     [](const std::string& medium) {
         return ChangeMiddleByte(medium + "\\MANIFEST.SHA") ? std::string("MANIFEST.SHA") : "";
     },
     0, "the manifest cannot be read", "damaged"},
};

INSTANTIATE_TEST_SUITE_P(Damages, DamagedMediumTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

using WholeMediumTest = MediaSuite;

TEST_F(WholeMediumTest, VerifyFindsNothingWrong) {
    for (const std::string& medium : {ShelfMedium(), ShelfDiskSet()}) {
        std::string output;
        EXPECT_EQ(RunMediumBuilder("/VERIFY " + Quote(medium), &output), 0) << output;
        EXPECT_EQ(output.rfind("medium whole: ", 0), 0u) << output;
        EXPECT_EQ(output.find("damaged"), std::string::npos) << output;
        EXPECT_EQ(output.find("missing"), std::string::npos) << output;
    }
    // A directory without any manifest is no medium the builder can vouch for.
    ScratchDir empty("nom");
    std::string output;
    EXPECT_EQ(RunMediumBuilder("/VERIFY " + Quote(empty.Path()), &output), 2);
}

TEST_F(WholeMediumTest, InstallsTheSameWithOrWithoutItsManifest) {
    ScratchDir work("whw");
    std::string unverified = work.Join("medium");
    ASSERT_TRUE(CopyMedium(ShelfMedium(), unverified));
    ASSERT_TRUE(RemoveManifest(unverified));

    struct {
        std::string medium;
        const char* logged;
    } runs[] = {{ShelfMedium(), "Medium verified against "}, {unverified, "Medium not verified: "}};
    std::vector<std::string> installed[2];
    for (int i = 0; i < 2; ++i) {
        RemoveInstallTraces();
        std::string target = work.Join("Klova" + std::to_string(i));
        std::string log = work.Join("setup" + std::to_string(i) + ".log");
        SetupProcessResult run =
            RunSetupProcess(runs[i].medium + "\\SETUP.EXE",
                            "/S /Q /G- /DT " + Quote(target) + " /LOG=" + Quote(log), {}, IDOK);
        EXPECT_EQ(run.exitCode, 0u) << runs[i].medium;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
        installed[i] = SnapshotDirectory(target);
        std::string text;
        EXPECT_TRUE(ReadWholeFile(log, &text));
        EXPECT_NE(text.find(runs[i].logged), std::string::npos) << text;
        EXPECT_EQ(text.find("Damaged medium"), std::string::npos) << text;
        RemoveTree(target);
    }
    EXPECT_FALSE(installed[0].empty());
    EXPECT_EQ(installed[0], installed[1]);
}

} // namespace
