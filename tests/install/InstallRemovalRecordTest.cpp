// Removing what the installation record lists, item by item: a file only while it has the size
// and SHA-256 the setup recorded, a directory only when empty, a component's registration only
// through the files the setup wrote; what is in use waits for the next restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "UninstallFixtures.h"
#include "install/InstallFile.h"
#include "install/InstallRemovalRecord.h"
#include "install/Registration.h"

namespace {

// Bytes that every file case writes as the installed file. At 43 bytes, the cases below either
// change one character of it to keep the size or append to it to change the size.
const char Content[] = "KLOVA sample plot IN;SP1;PA0,0;PD1000,1000;";

// Each test leaves the list of files to delete at the next restart as it found it.
class InstallRemovalRecordTest : public testing::Test {
  protected:
    // The pending list is read as one string before any case can queue a deletion, and TearDown
    // writes that same string back.
    void SetUp() override { pending_ = ReadPendingRenames(); }
    void TearDown() override { WritePendingRenames(pending_); }
    // The saved pending list. Tests that queue entries also write it back between cases, so each
    // case starts from it.
    std::string pending_;
};

// Each case records the file as written, alters it through afterInstall, then removes it with that
// record. Only REMOVAL_DONE may take the file away.
TEST_F(InstallRemovalRecordTest, AFileGoesOnlyWhileItIsWhatTheSetupWrote) {
    const struct {
        const char* name;
        // Runs between recording and removal, doing to the file whatever happened to it after the
        // setup wrote it.
        std::function<void(const std::string& path)> afterInstall;
        RemovalOutcome outcome;
        bool staysAsItWas; // else: gone, or what the change left
    } cases[] = {
        {"unchanged", [](const std::string&) {}, REMOVAL_DONE, false},
        {"read-only",
         [](const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); },
         REMOVAL_DONE, false},
        {"same size, other bytes",
         [](const std::string& path) {
             // Index 5 is overwritten, so the length stays that of Content and only the hash can
             // show the change.
             std::string changed = Content;
             changed[5] = 'X';
             WriteWholeFile(path, changed);
         },
         REMOVAL_CHANGED, false},
        {"longer",
         [](const std::string& path) { WriteWholeFile(path, std::string(Content) + "PU;"); },
         REMOVAL_CHANGED, false},
        {"gone", [](const std::string& path) { DeleteFileA(path.c_str()); }, REMOVAL_GONE, false},
        {"a folder now",
         [](const std::string& path) {
             // A directory now stands at the recorded path. The outcome expected is
             // REMOVAL_CHANGED, not REMOVAL_GONE, and the directory stays.
             DeleteFileA(path.c_str());
             CreateDirectoryA(path.c_str(), nullptr);
         },
         REMOVAL_CHANGED, false},
    };
    // A fresh ScratchDir per case keeps one case's leftovers, such as that directory, out of the
    // next.
    for (const auto& c : cases) {
        ScratchDir dir("recfile");
        std::string path = dir.Join("SAMPLE.PLT");
        ASSERT_TRUE(WriteWholeFile(path, Content));
        // Taken before afterInstall, so the record describes the bytes as first written. The empty
        // check stops a case from running on a failed recording.
        std::string data = RecordedFileData(path);
        ASSERT_FALSE(data.empty());
        c.afterInstall(path);
        // The snapshot lets a refused removal be shown to leave the content byte for byte. existed
        // is false where nothing readable is left, as in the gone case, and then no comparison is
        // made.
        std::string before;
        bool existed = ReadWholeFile(path, &before);

        EXPECT_EQ(RemoveRecordedFile(path.c_str(), data.c_str()), c.outcome) << c.name;

        // The read-only case expects this as well, so the attribute does not keep the file.
        if (c.outcome == REMOVAL_DONE) {
            EXPECT_FALSE(PathExists(path)) << c.name;
        } else if (existed) {
            std::string after;
            EXPECT_TRUE(ReadWholeFile(path, &after)) << c.name;
            EXPECT_EQ(after, before) << c.name;
        }
    }
}

// Malformed record data counts as REMOVAL_CHANGED, never as a removal, and the file stays.
TEST_F(InstallRemovalRecordTest, DataThatIsNoFileEntryKeepsTheFile) {
    ScratchDir dir("recdata");
    std::string path = dir.Join("README.TXT");
    ASSERT_TRUE(WriteWholeFile(path, Content));
    std::string data = RecordedFileData(path);
    // In order: empty data, data with no comma, a hash one digit short, a letter before the size,
    // a hash one digit long, and a size of 44 with the hash intact, where the file has 43 bytes.
    for (const std::string& bad :
         {std::string(""), std::string("garbage"), data.substr(0, data.size() - 1), "x" + data,
          data + "0", "44," + data.substr(data.find(',') + 1)}) {
        EXPECT_EQ(RemoveRecordedFile(path.c_str(), bad.c_str()), REMOVAL_CHANGED) << bad;
        EXPECT_TRUE(PathExists(path)) << bad;
    }
}

// Another program has the file open: it goes at the next restart when it is still the setup's.
TEST_F(InstallRemovalRecordTest, AFileInUseIsLeftForTheNextRestart) {
    // Each case holds the file open through another handle while removal runs. The changed cases
    // rewrite it first with extra bytes, so its recorded size no longer fits.
    const struct {
        const char* name;
        DWORD share; // what the other program shares
        bool changedFirst;
        RemovalOutcome outcome;
    } cases[] = {
        {"shared for reading", FILE_SHARE_READ, false, REMOVAL_AT_RESTART},
        {"not shared at all", 0, false, REMOVAL_AT_RESTART},
        {"changed, shared for reading", FILE_SHARE_READ, true, REMOVAL_CHANGED},
        {"changed, not shared", 0, true, REMOVAL_CHANGED},
    };
    for (const auto& c : cases) {
        ScratchDir dir("recuse");
        std::string path = dir.Join("KLOVAEN.HLP");
        ASSERT_TRUE(WriteWholeFile(path, Content));
        std::string data = RecordedFileData(path);
        if (c.changedFirst) {
            ASSERT_TRUE(WriteWholeFile(path, std::string(Content) + "more"));
        }
        // With share 0 the holder refuses any other open for reading, writing or deletion. Even
        // so, the unchanged file is expected to be queued for the restart.
        HANDLE held =
            CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);

        EXPECT_EQ(RemoveRecordedFile(path.c_str(), data.c_str()), c.outcome) << c.name;

        // The handle is closed before the checks. The file stays whatever the outcome, and it is
        // in the pending list exactly when the outcome is REMOVAL_AT_RESTART.
        CloseHandle(held);
        EXPECT_TRUE(PathExists(path)) << c.name;
        EXPECT_EQ(IsPendingDeletion(ReadPendingRenames(), path), c.outcome == REMOVAL_AT_RESTART)
            << c.name;
        // Writing the saved list back after each case keeps one case's queued deletion out of the
        // next case's check.
        WritePendingRenames(pending_);
    }
}

// While the handle is open the checked file cannot be swapped for another.
TEST_F(InstallRemovalRecordTest, TheCheckedFileIsHeldAgainstChanges) {
    ScratchDir dir("rechold");
    std::string path = dir.Join("KLOVAW32.DLL");
    ASSERT_TRUE(WriteWholeFile(path, Content));
    std::string data = RecordedFileData(path);
    // Started at a value other than the one expected, so the check proves OpenRecordedFile set it.
    RemovalOutcome outcome = REMOVAL_FAILED;
    // With flags 0 the call verifies the file against its record and hands back an open handle;
    // the file itself is still there afterwards.
    HANDLE file = OpenRecordedFile(path.c_str(), data.c_str(), 0, &outcome);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(outcome, REMOVAL_DONE);

    // Even a writer that shares everything is refused, so the held handle denies write sharing.
    // The checks below show it also blocks renaming and deletion but allows reading.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileA(path.c_str(), dir.Join("MOVED.DLL").c_str()));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    std::string read;
    EXPECT_TRUE(ReadWholeFile(path, &read)); // others may still read it
    CloseHandle(file);
}

// Besides the empty directory, every case is refused with its own outcome: a non-empty directory,
// a missing one, a file, a drive root and the Windows folder.
TEST_F(InstallRemovalRecordTest, ADirectoryGoesOnlyWhenEmptyAndSafe) {
    ScratchDir dir("recdir");
    std::string empty = dir.Join("Klova32");
    std::string full = dir.Join("Plots");
    ASSERT_TRUE(CreateDirectoryA(empty.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(full.c_str(), nullptr));
    // The user's file makes this directory non-empty, and it must survive.
    ASSERT_TRUE(WriteWholeFile(full + "\\MINE.PLT", "mine"));
    std::string windows = WindowsFolder();

    const struct {
        std::string path;
        RemovalOutcome outcome;
    } cases[] = {
        {empty, REMOVAL_DONE},
        {full, REMOVAL_NOT_EMPTY},
        {dir.Join("Missing"), REMOVAL_GONE},
        {full + "\\MINE.PLT", REMOVAL_FAILED}, // a file, not a directory
        {"C:\\", REMOVAL_FAILED},
        {windows, REMOVAL_FAILED},
    };
    // Cases run in order, so the empty directory is gone before the others are tried; none of the
    // others removes anything.
    for (const auto& c : cases)
        EXPECT_EQ(RemoveRecordedDirectory(c.path.c_str()), c.outcome) << c.path;
    EXPECT_FALSE(PathExists(empty));
    EXPECT_TRUE(PathExists(full + "\\MINE.PLT"));
}

// KLOVAS32.DLL in process and KLOVAS64.DLL through the 64-bit companion: only files that are
// still the setup's are run.
TEST_F(InstallRemovalRecordTest, ComponentsAreUnregisteredOnlyThroughTheSetupsFiles) {
    // The built binaries are copied, so registration and unregistration act on scratch copies,
    // with the scratch directory as their base.
    ScratchDir dir("recunreg");
    for (const char* name : {"KLOVAS32.DLL", "KLOVAS64.DLL", "KLOVAWOW.EXE"})
        ASSERT_TRUE(CopyFileA((BinDirectory() + name).c_str(), dir.Join(name).c_str(), FALSE));
    std::string lib32 = dir.Join("KLOVAS32.DLL");
    std::string lib64 = dir.Join("KLOVAS64.DLL");
    // Records of the copies as they stand. other is the record of a different file and serves as
    // data that no longer fits.
    std::string data32 = RecordedFileData(lib32);
    std::string data64 = RecordedFileData(lib64);
    std::string companion = RecordedFileData(dir.Join("KLOVAWOW.EXE"));
    std::string other = RecordedFileData(BinDirectory() + "KLOVAW32.DLL");
    const char* d = dir.Path().c_str();
    const struct {
        const char* name;
        const std::string& path;
        DWORD flags;
        const std::string& fileData;
        // Null means the companion has no record, and that alone refuses the unregistration
        // through it.
        const char* companionData;
        RemovalOutcome outcome;
        const char* marker;
        // Registry view in which the case's marker is looked for: 32-bit for the in-process
        // library, 64-bit for the one handled through the companion.
        REGSAM view;
    } cases[] = {
        {"library changed", lib32, IFF_REGISTER, other, nullptr, REMOVAL_CHANGED, "KLOVAS32",
         KEY_WOW64_32KEY},
        {"companion not recorded", lib64, IFF_REGISTER_OTHER_BITNESS, data64, nullptr,
         REMOVAL_CHANGED, "KLOVAS64", KEY_WOW64_64KEY},
        {"companion changed", lib64, IFF_REGISTER_OTHER_BITNESS, data64, other.c_str(),
         REMOVAL_CHANGED, "KLOVAS64", KEY_WOW64_64KEY},
        {"in process", lib32, IFF_REGISTER, data32, nullptr, REMOVAL_DONE, "KLOVAS32",
         KEY_WOW64_32KEY},
        {"through the companion", lib64, IFF_REGISTER_OTHER_BITNESS, data64, companion.c_str(),
         REMOVAL_DONE, "KLOVAS64", KEY_WOW64_64KEY},
    };
    // Both libraries are registered once, before the loop. The refused cases therefore come first,
    // while each marker still exists, and the successful ones come last.
    ASSERT_TRUE(RegisterComponent("KLOVAS32.DLL", d, IFF_REGISTER, TRUE));
    ASSERT_TRUE(RegisterComponent("KLOVAS64.DLL", d, IFF_REGISTER_OTHER_BITNESS, TRUE));
    for (const auto& c : cases) {
        ASSERT_TRUE(StandInMarkerExists(c.marker, c.view)) << c.name;
        EXPECT_EQ(UnregisterRecordedComponent(c.path.c_str(), c.flags, c.fileData.c_str(), d,
                                              c.companionData),
                  c.outcome)
            << c.name;
        // The marker survives every refused case and goes only on REMOVAL_DONE.
        EXPECT_EQ(StandInMarkerExists(c.marker, c.view), c.outcome != REMOVAL_DONE) << c.name;
    }
    // A recorded component that is no longer on disk is reported as gone.
    EXPECT_EQ(UnregisterRecordedComponent(dir.Join("GONE.DLL").c_str(), IFF_REGISTER,
                                          data32.c_str(), d, nullptr),
              REMOVAL_GONE);
    // Clears whatever markers the cases left.
    DeleteStandInMarkers();
}

} // namespace
