// The copy engine checks each file it takes from the setup's directory against the manifest
// of that disk: a damaged file is named, not left at the target, and fails also an optional
// row; a file the manifest does not list, and a copy from elsewhere, are not checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "MediumFixtures.h"
#include "MediaShelf.h"
#include "TestFiles.h"
#include "TestState.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/InstallFile.h"
#include "install/MediumCheck.h"
#include "install/MediumManifest.h"
#include "setup/SetupState.h"
#include "support/Sha256.h"

namespace {

const char kRest[] = " of the installation medium is damaged. KLOVA cannot be installed from "
                     "this medium; please get an undamaged copy of it and run the setup again.";

// Example: DamagedText("README.TXT", 2) gives "The file README.TXT on disk 2" followed by kRest.
// Disk 0 drops the disk part, which is the form the cases expect after ChangeMediumDisk(-1).
std::string DamagedText(const std::string& name, int disk) {
    if (disk == 0)
        return "The file " + name + kRest;
    return "The file " + name + " on disk " + std::to_string(disk) + kRest;
}

// The size and SHA-256 come from the given plain bytes, not from the file on the medium. So the
// entry for HP7475.DR_ describes what the compressed file expands to, and a compressed file is
// judged by its expanded contents.
ManifestEntry EntryFor(const std::string& name, const std::string& given) {
    ManifestEntry entry = {};
    lstrcpynA(entry.Name, name.c_str(), ARRAYSIZE(entry.Name));
    entry.Disk = 1;
    entry.Bytes = given.size();
    Sha256Hash hash;
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function. A failing hash
    // marks the test failed, but the entry is still returned.
    EXPECT_TRUE(BeginSha256(&hash) &&
                AddSha256(&hash, given.data(), static_cast<DWORD>(given.size())) &&
                EndSha256(&hash, entry.Sha256));
    return entry;
}

// What the files of the small medium give.
std::string DriverBytes() {
    return FillerText(40000, 11);
}
std::string ReadmeBytes() {
    return "KLOVA readme\r\n" + FillerText(3000, 12);
}
std::string GuideBytes() {
    return FillerText(70000, 13);
}

// XOR with 0x5A always changes the byte. The fraction picks its place: 1000 bytes at 0.7 changes
// byte 700. Files under 40 bytes are refused, and where must stay below 1 to land inside the file.
bool ChangeByteAt(const std::string& path, double where) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.size() < 40)
        return false;
    size_t at = static_cast<size_t>(bytes.size() * where);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return WriteWholeFile(path, bytes);
}

// Keeps the first half, rounded down: 1001 bytes become 500, which leaves a compressed stream that
// ends early.
bool CutInHalf(const std::string& path) {
    std::string bytes;
    return ReadWholeFile(path, &bytes) && WriteWholeFile(path, bytes.substr(0, bytes.size() / 2));
}

// Each test gets a scratch medium and target directory. SetUp points the setup's source directory
// at the medium, which is what makes copies from it checked.
class MediumCheck : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        ChangeMediumDisk(-1);
        // HP7475.DR_ and HPGL2.HL_ compressed, README.TXT as is, all listed; NEW.TXT listed but
        // not on the disk; ORDER.TXT on the disk but not listed.
        std::string plain = work_.Join("plain");
        ASSERT_TRUE(CreateDirectoryA(Medium().c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(Target().c_str(), nullptr));
        // The one scratch file "plain" is reused, so each compression must finish before the next
        // write replaces its contents.
        ASSERT_TRUE(WriteWholeFile(plain, DriverBytes()));
        ASSERT_TRUE(CompressFixture(plain, Medium() + "\\HP7475.DR_"));
        ASSERT_TRUE(WriteWholeFile(plain, GuideBytes()));
        ASSERT_TRUE(CompressFixture(plain, Medium() + "\\HPGL2.HL_"));
        ASSERT_TRUE(WriteWholeFile(Medium() + "\\README.TXT", ReadmeBytes()));
        ASSERT_TRUE(WriteWholeFile(Medium() + "\\ORDER.TXT", "order form"));
        std::vector<ManifestEntry> entries = {
            EntryFor("HP7475.DR_", DriverBytes()), EntryFor("HPGL2.HL_", GuideBytes()),
            EntryFor("README.TXT", ReadmeBytes()), EntryFor("NEW.TXT", "news")};
        // One disk, four entries. The manifest only points at the vector's data, so entries must
        // outlive the write.
        MediumManifest manifest = {1, static_cast<int>(entries.size()), entries.data()};
        ASSERT_TRUE(WriteMediumManifest(Medium().c_str(), &manifest));
        // The fixture keeps its own copy of the path, because Medium() returns a temporary and
        // SourceDirOverride holds a char pointer into the string's buffer.
        medium_ = Medium();
        SetupState.SourceDirOverride = &medium_[0];
    }
    // Undoes the disk choice and the shared setup state, so the next test starts from SetUp's
    // state again.
    void TearDown() override {
        ChangeMediumDisk(-1);
        ResetSetupStateForTest();
        ClearInstalledMarks();
    }

    std::string Medium() const { return work_.Join("medium"); }
    std::string Target() const { return work_.Join("target"); }

    ScratchDir work_{"mck"};
    std::string medium_;
};

// One row of the table test. A null spoil leaves the copied medium as it is, and copied is 1 when
// the copy should succeed.
struct CopyCase {
    const char* name;
    const char* source;    // on the medium
    const char* installed; // at the target
    bool (*spoil)(const std::string& medium);
    DWORD flags;
    int copied;           // CopyInstallFile's result
    std::string expected; // the installed bytes, or the box's text when it fails
};

TEST_F(MediumCheck, EachCopyFromTheMediumIsCheckedAgainstItsEntry) {
    // The failing rows mix IFF_OPTIONAL with no flags to show that an optional copy still fails on
    // damage. A listed but absent file (NEW.TXT) is treated as damaged, while an unlisted file
    // (ORDER.TXT) is copied unchecked.
    const CopyCase cases[] = {
        {"intact compressed file", "HP7475.DR_", "HP7475.DRV", nullptr, 0, 1, DriverBytes()},
        {"intact plain file", "README.TXT", "README.TXT", nullptr, 0, 1, ReadmeBytes()},
        {"file not listed", "ORDER.TXT", "ORDER.TXT", nullptr, 0, 1, "order form"},
        {"byte changed inside the compressed stream", "HP7475.DR_", "HP7475.DRV",
         [](const std::string& m) { return ChangeByteAt(m + "\\HP7475.DR_", 0.5); }, IFF_OPTIONAL,
         0, DamagedText("HP7475.DR_", 0)},
        {"byte changed in a plain file", "README.TXT", "README.TXT",
         [](const std::string& m) { return ChangeByteAt(m + "\\README.TXT", 0.7); }, 0, 0,
         DamagedText("README.TXT", 0)},
        {"compressed file cut short", "HPGL2.HL_", "HPGL2.HLP",
         [](const std::string& m) { return CutInHalf(m + "\\HPGL2.HL_"); }, IFF_OPTIONAL, 0,
         DamagedText("HPGL2.HL_", 0)},
        {"listed file missing", "NEW.TXT", "NEW.TXT", nullptr, IFF_OPTIONAL, 0,
         DamagedText("NEW.TXT", 0)},
        {"manifest damaged", "README.TXT", "README.TXT",
         [](const std::string& m) { return ChangeByteAt(m + "\\MANIFEST.SHA", 0.5); }, 0, 0,
         DamagedText("MANIFEST.SHA", 0)},
    };
    int number = 0;
    for (const CopyCase& c : cases) {
        // A medium of its own for each case, in the setup's place.
        std::string medium = work_.Join("case" + std::to_string(++number));
        ASSERT_TRUE(CopyMedium(Medium(), medium));
        if (c.spoil) {
            ASSERT_TRUE(c.spoil(medium)) << c.name;
        }
        // The override now points into this iteration's string. After the loop it is set back to
        // medium_, because medium is destroyed with each iteration.
        SetupState.SourceDirOverride = &medium[0];
        ChangeMediumDisk(-1);
        std::string target = Target() + "\\" + c.installed;
        // A success case then reads a fresh copy, and a failure case can show that nothing was
        // left behind.
        DeleteFileA(target.c_str());
        BoxAnswerer answerer(0, IDOK);

        EXPECT_EQ(CopyInstallFile(c.source, medium.c_str(), c.installed, Target().c_str(), c.flags),
                  c.copied)
            << c.name;

        std::string installed;
        if (c.copied) {
            EXPECT_EQ(answerer.Count(), 0u) << c.name;
            EXPECT_TRUE(ReadWholeFile(target, &installed)) << c.name;
            EXPECT_TRUE(installed == c.expected) << c.name;
        } else {
            // Exactly one box, and it names the damaged file.
            EXPECT_EQ(answerer.Texts(), std::vector<std::string>{c.expected}) << c.name;
            EXPECT_FALSE(PathExists(target)) << c.name; // nothing damaged left behind
            // Besides the box, the copy engine records the damage on its last-copied record.
            EXPECT_TRUE(GetLastCopiedFile()->SourceDamaged) << c.name;
        }
    }
    SetupState.SourceDirOverride = &medium_[0];
}

// IFF_SILENT suppresses the box, but the damaged file is still refused and not placed at the
// target.
TEST_F(MediumCheck, SilentCopyNamesNothingButStillFails) {
    ASSERT_TRUE(ChangeByteAt(Medium() + "\\HP7475.DR_", 0.5));
    BoxAnswerer answerer(0, IDOK);
    EXPECT_EQ(CopyInstallFile("HP7475.DR_", medium_.c_str(), "HP7475.DRV", Target().c_str(),
                              IFF_SILENT | IFF_OPTIONAL),
              0);
    EXPECT_EQ(answerer.Count(), 0u);
    EXPECT_FALSE(PathExists(Target() + "\\HP7475.DRV"));
}

TEST_F(MediumCheck, DiskOfASetIsNamed) {
    ASSERT_TRUE(ChangeByteAt(Medium() + "\\README.TXT", 0.1));
    // Disk 2 of a set is now current, so the message carries " on disk 2".
    ChangeMediumDisk(2);
    BoxAnswerer answerer(0, IDOK);
    EXPECT_EQ(CopyInstallFile("README.TXT", medium_.c_str(), "README.TXT", Target().c_str(), 0), 0);
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{DamagedText("README.TXT", 2)});
}

// The spoilt README.TXT is still read from medium_, but the setup's directory is elsewhere. The
// copy is therefore not checked and succeeds with no box.
TEST_F(MediumCheck, CopyFromAnotherDirectoryIsNotChecked) {
    // The same spoilt file and manifest, but not in the setup's directory.
    ASSERT_TRUE(ChangeByteAt(Medium() + "\\README.TXT", 0.1));
    std::string elsewhere = work_.Join("elsewhere");
    // elsewhere lives until the end of the test, and the override is set back before it goes.
    SetupState.SourceDirOverride = &elsewhere[0];
    BoxAnswerer answerer(0, IDOK);
    EXPECT_EQ(CopyInstallFile("README.TXT", medium_.c_str(), "README.TXT", Target().c_str(), 0), 1);
    EXPECT_EQ(answerer.Count(), 0u);
    SetupState.SourceDirOverride = &medium_[0];
}

TEST_F(MediumCheck, DamagedOptionalRowStopsTheTableWhereAMissingOneDoesNot) {
    // Of the driver table only HP7475.DR_ is on this disk; the rows before it are neither on
    // the disk nor listed and are skipped.
    ASSERT_TRUE(CopyFileA((Medium() + "\\HP7475.DR_").c_str(), (Medium() + "\\HP7550.DR_").c_str(),
                          FALSE)); // not listed
    ASSERT_TRUE(ChangeByteAt(Medium() + "\\HP7475.DR_", 0.5));
    BoxAnswerer answerer(0, IDOK);
    EXPECT_FALSE(CopyFileTable(DriverFileTable, Target().c_str()));
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{DamagedText("HP7475.DR_", 0)});
    EXPECT_FALSE(PathExists(Target() + "\\HP7475.DRV"));
    EXPECT_FALSE(PathExists(Target() + "\\HP7550.DRV")); // the table stopped before it

    // Removing both the damaged file and the manifest makes HP7475.DR_ merely missing and leaves
    // nothing to check against.
    ASSERT_TRUE(DeleteFileA((Medium() + "\\HP7475.DR_").c_str()));
    ASSERT_TRUE(RemoveManifest(Medium()));
    ChangeMediumDisk(-1);
    EXPECT_TRUE(CopyFileTable(DriverFileTable, Target().c_str()));
    // Still one box, from the first run: the missing optional row was skipped without a message,
    // and the table went on to HP7550.
    EXPECT_EQ(answerer.Count(), 1u);
    EXPECT_TRUE(PathExists(Target() + "\\HP7550.DRV"));
}

} // namespace
