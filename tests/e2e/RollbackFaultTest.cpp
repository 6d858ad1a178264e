// A new installation over a previous one that fails, or that the user quits, leaves the
// previous installation as it was: its files byte for byte with their times, its registry
// values and component registrations; nothing of the new one stays.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <tuple>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "PreviousInstallation.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "MediumFixtures.h"
#include "TestFiles.h"

namespace {

const char kFullLinkName[] = "LICENCE.TXT";

enum class Layout { SameDirectory, OtherDirectory };

// Where the runs happen, handed to a fault to set it up.
struct FaultScene {
    std::string medium; // a copy of the new release's medium that the fault may spoil
    std::string target; // the new installation's directory
    std::string setup;  // the setup program to start
};

struct FaultCase {
    const char* name;
    // Spoils the scene; returns false when it could not.
    bool (*apply)(FaultScene* scene);
    DWORD exitCode;
    // The boxes' texts, in order; "%T" stands for the target directory.
    std::vector<std::string> boxes;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    return text;
}

// The product key's security while a test denies the creation of subkeys (which the setup
// needs to store the install path) and allows everything else.
class ProductKeyGuard {
  public:
    ProductKeyGuard() {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, READ_CONTROL | WRITE_DAC, &key) !=
            ERROR_SUCCESS)
            return;
        DWORD size = 0;
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size == 0 || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data(), &size) !=
                             ERROR_SUCCESS)
            saved_.clear();
        PSECURITY_DESCRIPTOR denying = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                "D:(D;;0x4;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &denying, nullptr)) {
            applied_ = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, denying) == ERROR_SUCCESS;
            LocalFree(denying);
        }
        RegCloseKey(key);
    }
    ~ProductKeyGuard() { Restore(); }
    void Restore() {
        if (!applied_)
            return;
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            PSECURITY_DESCRIPTOR open = nullptr;
            if (!saved_.empty())
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data());
            else if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                         "D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr))
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
            LocalFree(open);
            RegCloseKey(key);
        }
        applied_ = false;
    }
    bool Applied() const { return applied_; }

  private:
    std::vector<BYTE> saved_;
    bool applied_ = false;
};

class RollbackFaultTest : public MediaSuite,
                          public testing::WithParamInterface<std::tuple<FaultCase, Layout>> {};

TEST_P(RollbackFaultTest, PreviousInstallationStaysAsItWas) {
    const FaultCase& fault = std::get<0>(GetParam());
    const Layout layout = std::get<1>(GetParam());
    ScratchDir work("rbw");
    std::string previous = work.Join("Klova Old");
    FaultScene scene;
    scene.medium = work.Join("medium");
    scene.target = layout == Layout::SameDirectory ? previous : work.Join("Klova New");
    scene.setup = scene.medium + "\\SETUP.EXE";
    ASSERT_TRUE(CopyMedium(ShelfReleases().newMedium, scene.medium));
    // In the other directory the user still has the per-user copy, edited; in the same one
    // the new installation makes it afresh.
    ASSERT_TRUE(
        InstallPreviousRelease(ShelfReleases(), previous, layout == Layout::OtherDirectory));

    ASSERT_TRUE(fault.apply(&scene)) << fault.name;
    std::set<std::string> skip;
    bool fullLink = std::string(fault.name) == "WriteFails";
    if (fullLink && layout == Layout::SameDirectory)
        skip.insert(kFullLinkName); // the fault's link took the previous file's place
    InstallationSnapshot before = SnapshotInstallation(previous, skip);
    std::vector<std::string> targetBefore = SnapshotDirectory(scene.target, {kFullLinkName});
    ASSERT_FALSE(before.files.empty());

    ProductKeyGuard* guard = nullptr;
    if (std::string(fault.name) == "InstallPathNotStorable") {
        guard = new ProductKeyGuard();
        ASSERT_TRUE(guard->Applied());
    }
    SetupProcessResult run = RunSetupProcess(
        scene.setup, "/S /Q /G- /DT \"" + scene.target + "\"", [](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([](const std::string& text) {
                if (IsDiskPrompt(text))
                    return IDCANCEL;
                return text.rfind("Are you sure to interrupt", 0) == 0 ? IDYES : IDOK;
            });
        });
    delete guard;

    EXPECT_EQ(run.exitCode, fault.exitCode);
    std::vector<std::string> texts = BoxTexts(run);
    std::vector<std::string> expected;
    for (const std::string& text : fault.boxes)
        expected.push_back(Replace(text, "%T", scene.target));
    EXPECT_EQ(texts, expected);

    InstallationSnapshot after = SnapshotInstallation(previous, skip);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.userCopy, before.userCopy);
    EXPECT_EQ(after.registry, before.registry);
    if (layout == Layout::OtherDirectory) {
        // Nothing of the new installation: the directory it made is gone again.
        EXPECT_EQ(SnapshotDirectory(scene.target, {kFullLinkName}), targetBefore);
    }
    RemoveUnixLink(scene.target + "\\" + kFullLinkName);
}

const FaultCase kFaults[] = {
    {"RequiredSourceMissing",
     [](FaultScene* scene) {
         // Unchecked, as a medium made without a manifest.
         return DeleteFileA((scene->medium + "\\KLOVAEN.HL_").c_str()) != 0 &&
                RemoveManifest(scene->medium);
     },
     2,
     {"Setup cannot open some source component (KLOVAEN.HL_). It seems that the KLOVA "
      "installation package is incomplete."}},
    {"TruncatedLastRequiredFile",
     [](FaultScene* scene) {
         std::string path = scene->medium + "\\UNINSTKL.EX_";
         std::string bytes;
         return ReadWholeFile(path, &bytes) &&
                WriteWholeFile(path, bytes.substr(0, bytes.size() / 2)) &&
                RemoveManifest(scene->medium);
     },
     2,
     {"Cannot create file\n\"%T\\UNINSTKL.EXE\""}},
    {"WriteFails",
     [](FaultScene* scene) {
         CreateDirectoryA(scene->target.c_str(), nullptr);
         std::string path = scene->target + "\\" + kFullLinkName;
         // In the same directory the link takes the place of the previous file.
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
         DeleteFileA(path.c_str());
         return LinkToFullDevice(path);
     },
     2,
     {"Cannot write to file\n\"%T\\LICENCE.TXT\".\nProbably disk is full."}},
    {"QuitAtTheDiskPrompt",
     [](FaultScene* scene) {
         std::string disk = ShelfDiskSet() + "\\DISK1";
         scene->setup = "A:\\SETUP.EXE";
         return DefineTestDrive('A', DRIVE_REMOVABLE, disk, ReadLabel(disk).c_str());
     },
     1,
     {"Insert disk number 2", "Are you sure to interrupt and quit KLOVA Setup?"}},
    {"InstallPathNotStorable",
     [](FaultScene*) { return true; },
     2,
     {"Cannot write to the system registry to complete setup!\nPlease contact your system "
      "administrator (probably you don't have rights to modify the system registry)."}},
};

INSTANTIATE_TEST_SUITE_P(Faults, RollbackFaultTest,
                         testing::Combine(testing::ValuesIn(kFaults),
                                          testing::Values(Layout::SameDirectory,
                                                          Layout::OtherDirectory)),
                         [](const testing::TestParamInfo<std::tuple<FaultCase, Layout>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Layout::SameDirectory
                                         ? "SameDirectory"
                                         : "OtherDirectory");
                         });

} // namespace
