/*
 * Tests the checks made on the main library before it is installed. ReadLibraryStamp reads a
 * version and a beta mark from a stamped module image, and fails on any changed byte, a damaged or
 * missing file, or a module without the version export. CheckMainLibrary applies this to the
 * source copy: it stores the version and beta mark in the global SetupState and rejects versions
 * outside the accepted range. It also asks once per run before putting an older library over a
 * newer installed one, and each of its messages is a box that BoxAnswerer answers and records. The
 * fixture resets SetupState before and after each test, and fails any test that leaves a KL*.tmp
 * file in the temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "TestState.h"
#include "BoxAnswerer.h"
#include "LibraryImages.h"
#include "MediumFixtures.h"
#include "TestFiles.h"
#include "install/Checksum.h"
#include "resources/resource.h"
#include "install/SourceMedia.h"
#include "setup/SetupState.h"

namespace {

// Files the check leaves in the temporary folder ("KL*.tmp").
int CountTempFiles() {
    // Only names matching KL*.tmp in TempFolder() are counted; other temporary files do not
    // matter.
    std::string pattern = TempFolder() + "\\KL*.tmp";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    // No match at all counts as zero.
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    // The do-while counts the first match before asking for the next one.
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

TEST(LibraryStamp, StampedLibraryGivesVersionAndBetaMark) {
    ScratchDir dir("stamp");
    struct {
        DWORD version;
        bool beta;
    } cases[] = {{kStandInLibraryVersion, false}, {0x06040002, true}, {0x12345678, false}};
    for (auto& c : cases) {
        std::string path = dir.Join("KLOVAW32.DLL");
        ASSERT_TRUE(WriteWholeFile(path, MainLibraryImage(c.version, c.beta)));
        DWORD version = 0;
        // Started opposite to the expected mark, so the check proves the call wrote it.
        BOOL beta = !c.beta;
        EXPECT_TRUE(ReadLibraryStamp(path.c_str(), &version, &beta));
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(beta, c.beta ? TRUE : FALSE);
        DeleteFileA(path.c_str());
    }
}

TEST(LibraryStamp, AnyChangedByteFails) {
    ScratchDir dir("change");
    std::string good = MainLibraryImage(kStandInLibraryVersion);
    // Offsets: the DOS header before the stamp, each stamp byte, the DOS stub's text, the
    // middle, and the last byte.
    const size_t offsets[] = {2, 32, 33, 35, 36, 0x50, good.size() / 2, good.size() - 1};
    for (size_t offset : offsets) {
        std::string bad = good;
        // Flipping the lowest bit changes exactly one byte. Each offset alone must make the read
        // fail, so the check covers bytes before, within and after the stamp.
        bad[offset] = static_cast<char>(bad[offset] ^ 0x01);
        std::string path = dir.Join("KLOVAW32.DLL");
        ASSERT_TRUE(WriteWholeFile(path, bad));
        DWORD version = 0;
        EXPECT_FALSE(ReadLibraryStamp(path.c_str(), &version)) << "offset " << offset;
        DeleteFileA(path.c_str());
    }
}

TEST(LibraryStamp, ModuleWithoutVersionExport) {
    ScratchDir dir("export");
    std::string path = dir.Join("KLOVAS32.DLL");
    ASSERT_TRUE(WriteWholeFile(path, StampedCopyOf("KLOVAS32.DLL")));
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    DWORD version = 7;
    // Without a version pointer the call returns 0. Asked for a version, it returns the string ID
    // of the corrupt-component message, since this module lacks the version export.
    EXPECT_EQ(VerifyComponentFile(module, nullptr), 0u);
    EXPECT_EQ(VerifyComponentFile(module, &version), static_cast<UINT>(IDS_COMPONENT_CORRUPT));
    FreeLibrary(module);
    // Reading the same file as a stamped library fails as well.
    EXPECT_FALSE(ReadLibraryStamp(path.c_str(), &version));
}

TEST(LibraryStamp, DamagedOrMissingFiles) {
    ScratchDir dir("damaged");
    std::string good = MainLibraryImage(kStandInLibraryVersion);
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unstamped", MainLibraryImage(kStandInLibraryVersion, false, false)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"shorter than the stamp", good.substr(0, 30)},
        {"empty", ""},
        {"not a module", std::string(5000, 'x')},
    };
    for (auto& c : cases) {
        std::string path = dir.Join("KLOVAW32.DLL");
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        DWORD version = 0;
        EXPECT_FALSE(ReadLibraryStamp(path.c_str(), &version)) << c.what;
        DeleteFileA(path.c_str());
    }
    DWORD version = 0;
    // A missing path and a path that is a directory both fail too.
    EXPECT_FALSE(ReadLibraryStamp(dir.Join("ABSENT.DLL").c_str(), &version));
    EXPECT_FALSE(ReadLibraryStamp(dir.Path().c_str(), &version));
}

// The main-library check with a source directory and, optionally, an installed library.
class MainLibraryCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // SetupState is global and the checks write to it, so it is reset on both sides of each
        // test.
        ResetSetupStateForTest();
        // Counted beforehand, so TearDown fails the test if the check leaves a temporary file
        // behind.
        tempFilesBefore_ = CountTempFiles();
        target_ = root_.Join("target");
        source_ = root_.Join("source");
        CreateDirectoryA(target_.c_str(), nullptr);
        CreateDirectoryA(source_.c_str(), nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(CountTempFiles(), tempFilesBefore_) << "a temporary file was left behind";
        ResetSetupStateForTest();
    }
    void PutSource(const std::string& bytes) {
        ASSERT_TRUE(WriteWholeFile(source_ + "\\KLOVAW32.DLL", bytes));
    }
    void PutInstalled(DWORD version) {
        ASSERT_TRUE(WriteWholeFile(target_ + "\\KLOVAW32.DLL", MainLibraryImage(version)));
    }
    // Passing nullptr as the target means there is no installed library to compare with.
    BOOL Check(bool withTarget = true) {
        return CheckMainLibrary(&row_, source_.c_str(), withTarget ? target_.c_str() : nullptr);
    }

    // The row names the library twice and carries the flag that selects this check.
    InstallFileEntry row_ = {"KLOVAW32.DLL", "KLOVAW32.DLL", IFF_CHECK_MAIN_LIBRARY};
    ScratchDir root_{"mainlib"};
    std::string source_, target_;
    int tempFilesBefore_ = 0;
};

// Worked through: 0x06040000, 0x06030001 and 0x06050000 fail, while 0x06040001 and 0x0604FFFF
// pass.
TEST_F(MainLibraryCheck, VersionRange) {
    struct {
        DWORD version;
        BOOL passes;
    } cases[] = {{0x06040000, FALSE},
                 {0x06030001, FALSE},
                 {0x06050000, FALSE},
                 {0x06040001, TRUE},
                 {0x0604FFFF, TRUE}};
    for (auto& c : cases) {
        PutSource(MainLibraryImage(c.version));
        // Answers every box with IDOK and keeps its text.
        BoxAnswerer boxes(0, IDOK);
        EXPECT_EQ(Check(), c.passes) << std::hex << c.version;
        // The version read is stored even when it is rejected.
        EXPECT_EQ(SetupState.MainLibraryVersion, c.version);
        if (c.passes) {
            EXPECT_EQ(boxes.Count(), 0u);
        } else {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Texts()[0], "Bad version number of the KLOVAW32.DLL file!");
        }
    }
}

TEST_F(MainLibraryCheck, CorruptOrMissingSourceStops) {
    std::string good = MainLibraryImage(kStandInLibraryVersion);
    std::string changed = good;
    // Flips one bit a third of the way into the image.
    changed[good.size() / 3] ^= 0x40;
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"changed byte", changed},
        {"unstamped", MainLibraryImage(kStandInLibraryVersion, false, false)},
        {"truncated", good.substr(0, 1000)},
        {"no version export", StampedCopyOf("KLOVAS32.DLL")},
    };
    for (auto& c : cases) {
        PutSource(c.bytes);
        BoxAnswerer boxes(0, IDOK);
        EXPECT_FALSE(Check()) << c.what;
        ASSERT_EQ(boxes.Count(), 1u) << c.what;
        EXPECT_EQ(boxes.Texts()[0], "The file KLOVAW32.DLL is corrupt and cannot be installed!");
    }
    // With the file gone the message differs, and only the file name in it is checked.
    DeleteFileA((source_ + "\\KLOVAW32.DLL").c_str());
    BoxAnswerer boxes(0, IDOK);
    EXPECT_FALSE(Check());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("KLOVAW32.DLL"), std::string::npos) << boxes.Texts()[0];
}

TEST_F(MainLibraryCheck, SourceCheckReadsTheSetupDirectory) {
    PutSource(MainLibraryImage(kStandInLibraryVersion));
    std::string sourceDir = source_;
    // The override points into the local sourceDir, so it is cleared before that string goes out
    // of scope.
    SetupState.SourceDirOverride = &sourceDir[0];
    BoxAnswerer boxes(0, IDOK);
    EXPECT_TRUE(CheckSourceMainLibrary(&row_));
    EXPECT_EQ(SetupState.MainLibraryVersion, kStandInLibraryVersion);
    EXPECT_EQ(boxes.Count(), 0u);
    SetupState.SourceDirOverride = nullptr;
}

TEST_F(MainLibraryCheck, SetsBetaBuildFromTheLibrary) {
    // Running with the beta mark first and then without shows that BetaBuild is cleared as well as
    // set.
    for (bool beta : {true, false}) {
        PutSource(MainLibraryImage(kStandInLibraryVersion, beta));
        EXPECT_TRUE(Check());
        EXPECT_EQ(SetupState.BetaBuild, beta ? TRUE : FALSE);
    }
}

TEST_F(MainLibraryCheck, OlderLibraryAsksOncePerRun) {
    PutInstalled(kStandInLibraryVersion);
    PutSource(MainLibraryImage(kStandInLibraryVersion));
    {
        BoxAnswerer boxes(0, IDNO);
        // Same version as the one installed, so no box is shown even with IDNO ready as the
        // answer.
        EXPECT_TRUE(Check()); // the same version: no question
        EXPECT_EQ(boxes.Count(), 0u);
    }
    PutSource(MainLibraryImage(kStandInLibraryVersion - 1));
    {
        // One IDNO is queued. Refusing the older library fails the check and leaves
        // DowngradeAccepted unset.
        BoxAnswerer boxes;
        boxes.Queue(IDNO);
        EXPECT_FALSE(Check());
        ASSERT_EQ(boxes.Count(), 1u);
        // rfind at position 0 checks only that the text starts with this sentence.
        EXPECT_EQ(
            boxes.Texts()[0].rfind("You have already installed Klova program which is newer", 0),
            0u);
        EXPECT_FALSE(SetupState.DowngradeAccepted);
    }
    {
        BoxAnswerer boxes;
        boxes.Queue(IDYES);
        // The first check asks and gets IDYES. The second does not ask, since DowngradeAccepted is
        // now set, so there is one box in all.
        EXPECT_TRUE(Check());
        EXPECT_TRUE(Check());
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(SetupState.DowngradeAccepted);
    }
    // Without a target there is nothing to compare with.
    SetupState.DowngradeAccepted = FALSE;
    {
        BoxAnswerer boxes(0, IDNO);
        EXPECT_TRUE(Check(false));
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

TEST_F(MainLibraryCheck, QuietModeNeverAsks) {
    PutInstalled(kStandInLibraryVersion);
    PutSource(MainLibraryImage(0x06040002));
    // With both set, no box appears and the older library is accepted. DowngradeAccepted shows the
    // source counted as older than the installed copy.
    SetupState.AutoInstall = TRUE;
    SetupState.Quiet = TRUE;
    BoxAnswerer boxes(0, IDNO);
    EXPECT_TRUE(Check());
    EXPECT_TRUE(SetupState.DowngradeAccepted);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainLibraryCheck, NoTemporaryFileStops) {
    PutSource(MainLibraryImage(kStandInLibraryVersion));
    char oldTmp[MAX_PATH] = "";
    char oldTemp[MAX_PATH] = "";
    // The previous values are kept. A zero return means unset, and the restore then deletes the
    // variable by passing nullptr.
    DWORD hadTmp = GetEnvironmentVariableA("TMP", oldTmp, MAX_PATH);
    DWORD hadTemp = GetEnvironmentVariableA("TEMP", oldTemp, MAX_PATH);
    std::string missing = root_.Join("no-such-dir");
    // Both variables point at a directory that does not exist, so no temporary file can be made.
    SetEnvironmentVariableA("TMP", missing.c_str());
    SetEnvironmentVariableA("TEMP", missing.c_str());
    BOOL result;
    size_t count;
    std::string text;
    {
        BoxAnswerer boxes(0, IDOK);
        // Results are copied out of the answerer's scope, and the environment is restored before
        // they are checked.
        result = Check();
        count = boxes.Count();
        text = count ? boxes.Texts()[0] : "";
    }
    SetEnvironmentVariableA("TMP", hadTmp ? oldTmp : nullptr);
    SetEnvironmentVariableA("TEMP", hadTemp ? oldTemp : nullptr);
    EXPECT_FALSE(result);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(text, "Cannot create temporary files!");
}

TEST_F(MainLibraryCheck, CompressedLibraryFromTheMediumBuilder) {
    // Only the compressed name exists in the source; CompressFixture builds it from the built
    // library.
    std::string compressed = source_ + "\\KLOVAW32.DL_";
    ASSERT_TRUE(CompressFixture(BinDirectory() + "KLOVAW32.DLL", compressed, true));
    BoxAnswerer boxes(0, IDOK);
    // Uses the main table's first row. The version and beta mark stored come from the library
    // behind the compressed file.
    EXPECT_TRUE(CheckMainLibrary(&MainFileTable[0], source_.c_str(), target_.c_str()));
    EXPECT_EQ(SetupState.MainLibraryVersion, kStandInLibraryVersion);
    EXPECT_FALSE(SetupState.BetaBuild);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(MainLibraryCheck, OverlongDirectoriesNeitherCrashNorOverrun) {
    PutSource(MainLibraryImage(kStandInLibraryVersion));
    // A single name of 300 characters, past MAX_PATH.
    std::string longDir = root_.Path() + "\\" + std::string(300, 'd');
    BoxAnswerer boxes(0, IDOK);
    // A target too long to hold the installed library has none to compare with.
    EXPECT_TRUE(CheckMainLibrary(&row_, source_.c_str(), longDir.c_str()));
    // An overlong source directory fails the check.
    EXPECT_FALSE(CheckMainLibrary(&row_, longDir.c_str(), nullptr));
}

} // namespace
