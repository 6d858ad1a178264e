// What a run leaves for the next start, in process: a record that names what the run may not
// touch stops the replay before anything changes; a journal that cannot be written ends the
// run with one message; a leftover that cannot be reached keeps its entry, apart from the
// others, until it can be finished; a failed run removes only the directories it made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "RegistryRead.h"
#include "RemovableDrive.h"
#include "RollbackFixture.h"
#include "TestFiles.h"
#include "install/Cleanup.h"
#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/Rollback.h"
#include "install/RollbackJournal.h"
#include "install/RollbackReplay.h"
#include "setup/SetupState.h"

namespace {

// The content of the decoy files, checked after each refused replay to show that they were not
// touched.
const char kDecoy[] = "a file of someone else's";

// The run values ("Rollback" and "Rollback <identifier>") under the product key.
std::vector<std::string> RollbackValues() {
    // "Rollback" is eight characters, so comparing eight matches both the bare value and each
    // per-run value.
    std::vector<std::string> names;
    for (const auto& value : ReadRegTexts(HKEY_LOCAL_MACHINE, ProductKeyPath))
        if (value.first.compare(0, 8, "Rollback") == 0)
            names.push_back(value.first);
    return names;
}

std::string FileText(const std::string& path) {
    std::string bytes;
    // "(missing)" keeps an absent file apart from an empty one in the comparisons.
    return ReadWholeFile(path, &bytes) ? bytes : "(missing)";
}

class RollbackLeftover : public RollbackFixture {
  protected:
    RollbackLeftover() : RollbackFixture("rbl") {}
    // The base teardown runs first, then drive Q:, which one test defines and may leave behind, is
    // removed.
    void TearDown() override {
        RollbackFixture::TearDown();
        RemoveTestDrive('Q');
    }
    // Appends record to the journal of the abandoned run in folder, with the run's identifier
    // and the next number: a record that only the registry's entry and the paths can tell.
    void ForgeRecord(const std::string& folder, RollbackRecord record) {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(folder + "\\J", &bytes));
        // At least one whole record is needed, because the run identifier is taken from the first
        // one.
        ASSERT_GE(bytes.size(), sizeof(RollbackRecord));
        RollbackRecord first;
        memcpy(&first, bytes.data(), sizeof(first));
        RollbackJournal journal = {};
        journal.File = CreateFileA((folder + "\\J").c_str(), GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(journal.File, INVALID_HANDLE_VALUE);
        // The count of records already written becomes LastNumber, so the appended record gets the
        // next number in sequence.
        journal.LastNumber = static_cast<DWORD>(bytes.size() / sizeof(RollbackRecord));
        memcpy(journal.RunId, first.RunId, sizeof(journal.RunId));
        // The file was opened at its start, so the pointer is moved to the end so that the append
        // does not overwrite the first record.
        SetFilePointer(journal.File, 0, nullptr, FILE_END);
        EXPECT_TRUE(AppendRollbackRecord(&journal, &record));
        CloseRollbackJournal(&journal);
    }
};

// Each case begins a run from old_ into target_, deletes the old README so that the journal holds
// a copy of it, abandons the run and forges one bad record. The leftover is then finished with
// TRUE and exactly one message. The folder is moved aside to ".1" and nothing is restored, loaded
// or removed.
TEST_F(RollbackLeftover, RecordOutsideTheRunStopsTheReplayBeforeAnyChange) {
    std::string decoy = root_.Join("decoy.txt");
    std::string marker = root_.Join("elsewhere\\KLOVAS32.DLL");
    ASSERT_TRUE(CreateDirectoryA(root_.Join("elsewhere").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((BinDirectory() + "LOADMARK.DLL").c_str(), marker.c_str(), FALSE));
    std::string markerInTarget = target_ + "\\LOADMARK.DLL";
    std::string serverInTarget = target_ + "\\KLOVAS32.DLL";
    std::string previousFile = old_ + "\\PAPERS.INI";
    struct {
        const char* what;
        DWORD kind;
        std::string path;
        DWORD flags;
    } cases[] = {
        {"a new file outside", ROLLBACK_CREATED, decoy, 0},
        {"a new file in the previous directory", ROLLBACK_CREATED, previousFile, 0},
        {"a replaced file outside", ROLLBACK_REPLACED, decoy, 0},
        {"a file to delete on another volume", ROLLBACK_DELETE_LATER, decoy, 0},
        {"a path that climbs out", ROLLBACK_MOVED, target_ + "\\sub/..\\..\\decoy.txt", 0},
        {"a component not of the tables", ROLLBACK_REGISTERED, markerInTarget, IFF_REGISTER},
        {"a component elsewhere", ROLLBACK_REGISTERED, marker, IFF_REGISTER},
        {"a component for the companion", ROLLBACK_REGISTERED, serverInTarget,
         IFF_REGISTER_OTHER_BITNESS},
        {"a per-user copy without its folder", ROLLBACK_USER_COPY, root_.Join("PAPERS.INI"), 0},
        {"a directory that is not above the target", ROLLBACK_CREATED_DIR, old_, 0},
        {"a second beginning elsewhere", ROLLBACK_BEGIN, old_, 0},
        {"a kind of record the setup never writes", 99, target_ + "\\README.TXT", 0},
    };
    for (const auto& c : cases) {
        // The files are written again each round so that every case starts from the same decoys
        // and modules.
        ASSERT_TRUE(WriteWholeFile(decoy, kDecoy));
        ASSERT_TRUE(WriteWholeFile(previousFile, kDecoy));
        ASSERT_TRUE(
            CopyFileA((BinDirectory() + "LOADMARK.DLL").c_str(), markerInTarget.c_str(), FALSE));
        ASSERT_TRUE(
            CopyFileA((BinDirectory() + "LOADMARK.DLL").c_str(), serverInTarget.c_str(), FALSE));
        ASSERT_TRUE(WriteWholeFile(old_ + "\\README.TXT", "old readme"));
        // BeginRollback's arguments are the target, the outermost directory the run made (none
        // here) and the previous installation's directory.
        ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
        // The delete is done through the run, so README.TXT is saved in the folder as "2" and the
        // journal records it.
        ASSERT_TRUE(DeleteFileForced((old_ + "\\README.TXT").c_str())) << c.what;
        AbandonRollback();
        RollbackRecord record = {};
        record.Kind = c.kind;
        record.Flags = c.flags;
        lstrcpynA(record.Path, c.path.c_str(), ARRAYSIZE(record.Path));
        ForgeRecord(folder_, record);

        // The answerer clicks OK on every box and keeps its text.
        BoxAnswerer boxes(0, IDOK);
        EXPECT_TRUE(FinishLeftoverRollback()) << c.what;
        std::string aside = folder_ + ".1";
        EXPECT_EQ(
            boxes.Texts(),
            std::vector<std::string>{"The record of an unfinished KLOVA setup names\n\"" + c.path +
                                     "\",\nwhich is not a file of the KLOVA installation. "
                                     "Setup did not use the record; its folder is kept as\n\"" +
                                     aside + "\"."})
            << c.what;
        // Nothing was changed: not even the file that the whole records would put back.
        EXPECT_FALSE(PathExists(old_ + "\\README.TXT")) << c.what;
        EXPECT_EQ(FileText(aside + "\\2"), "old readme") << c.what;
        EXPECT_EQ(FileText(decoy), kDecoy) << c.what;
        EXPECT_EQ(FileText(previousFile), kDecoy) << c.what;
        for (const std::string& module : {marker, markerInTarget, serverInTarget})
            EXPECT_FALSE(PathExists(module + ".LOADED")) << c.what << ": " << module;
        EXPECT_FALSE(PathExists(folder_)) << c.what;
        EXPECT_TRUE(RollbackValues().empty()) << c.what;
        RemoveTree(aside);
    }
}

// Once the limit is set for every record, the first failed append shows the disk-full box once and
// sets ERROR_ROLLBACK_REPORTED. After that, preparing files, recording registrations and
// committing all fail without another box.
TEST_F(RollbackLeftover, JournalThatCannotBeWrittenEndsTheRunWithOneMessage) {
    ASSERT_TRUE(WriteWholeFile(old_ + "\\README.TXT", "old readme"));
    ASSERT_TRUE(WriteWholeFile(target_ + "\\ORDER.TXT", "old order"));
    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
    ASSERT_TRUE(DeleteFileForced((old_ + "\\README.TXT").c_str()));
    RollbackJournalWriteLimit = [](const RollbackRecord*) { return DWORD(10); };
    {
        BoxAnswerer boxes(0, IDOK);
        // The file that was to be replaced stays where it is, unrecorded and untouched.
        EXPECT_FALSE(PrepareTargetFile((target_ + "\\ORDER.TXT").c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ROLLBACK_REPORTED);
        EXPECT_TRUE(HasRollbackFailed());
        EXPECT_FALSE(PrepareTargetFile((target_ + "\\KLOVAW32.EXE").c_str()));
        EXPECT_FALSE(RecordComponentRegistration(target_.c_str(), "KLOVAS32.DLL", IFF_REGISTER));
        EXPECT_FALSE(CommitRollback());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Cannot write to file\n\"" + folder_ +
                                                          "\\J\".\nProbably disk is full."});
    }
    // With the limit lifted, finishing the run puts back the README that was journalled before the
    // failure. ORDER.TXT was never touched, and the folder and registry values are removed.
    RollbackJournalWriteLimit = nullptr;
    EXPECT_TRUE(FinishRollback(TRUE));
    EXPECT_EQ(FileText(old_ + "\\README.TXT"), "old readme");
    EXPECT_EQ(FileText(target_ + "\\ORDER.TXT"), "old order");
    EXPECT_FALSE(PathExists(folder_));
    EXPECT_TRUE(RollbackValues().empty());
}

// Two runs are abandoned: one on Q:, a test drive over a scratch folder whose previous
// installation is old_, and one on target_. Q: is then removed, so only the second leftover can be
// finished until the drive returns.
TEST_F(RollbackLeftover, UnreachableLeftoverIsKeptApartUntilItCanBeFinished) {
    // The first run's target is on drive Q:, which goes away after its kill.
    std::string drive = root_.Join("drive-q");
    ASSERT_TRUE(CreateDirectoryA(drive.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((drive + "\\Klova").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(drive + "\\Klova\\ORDER.TXT", "old order on Q:"));
    ASSERT_TRUE(WriteWholeFile(target_ + "\\ORDER.TXT", "old order"));
    ASSERT_TRUE(DefineTestDrive('Q', DRIVE_FIXED, drive, nullptr));
    struct {
        std::string target;
        const char* previous;
    } runs[] = {{"Q:\\Klova", old_.c_str()}, {target_, nullptr}};
    for (const auto& run : runs) {
        ASSERT_TRUE(BeginRollback(run.target.c_str(), nullptr, run.previous)) << run.target;
        std::string order = run.target + "\\ORDER.TXT";
        ASSERT_TRUE(PrepareTargetFile(order.c_str()));
        ASSERT_TRUE(WriteWholeFile(order, "new order"));
        AbandonRollback();
    }
    EXPECT_EQ(RollbackValues().size(), 3u); // "Rollback" and one value per run
    // After this, the path Q: no longer resolves, so the leftover on it cannot be reached.
    ASSERT_TRUE(RemoveTestDrive('Q'));
    const std::string onQ = "Q:\\Klova\\~KLOVA";

    // Unattended: the reachable one is finished, the other kept without a word.
    {
        BoxAnswerer boxes(0, IDOK);
        // Returns FALSE because one leftover remains. Unattended, that is said by no box.
        EXPECT_FALSE(FinishLeftoverRollback());
        EXPECT_TRUE(boxes.Texts().empty());
    }
    EXPECT_EQ(FileText(target_ + "\\ORDER.TXT"), "old order");
    std::string named;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "Rollback", &named));
    EXPECT_EQ(named, onQ);
    // The bare "Rollback" value now names the folder on Q:, and only that run's value remains
    // beside it.
    EXPECT_EQ(RollbackValues().size(), 2u);
    // With the user there: said at start.
    SetupState.AutoInstall = FALSE;
    {
        BoxAnswerer boxes(0, IDOK);
        EXPECT_FALSE(FinishLeftoverRollback());
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{
                      "The last KLOVA setup into\n\"Q:\\Klova\"\ndid not finish, and that "
                      "directory cannot be reached now. The previous installation stays in\n\"" +
                      onQ +
                      "\"\nuntil a KLOVA setup can finish it there. Setup can install into "
                      "another directory now."});
    }
    // Not into its previous installation's directory, which finishing it would change.
    const std::string inTheWay = "The last KLOVA setup into\n\"Q:\\Klova\"\ncould not be "
                                 "finished: its folder\n\"" +
                                 onQ +
                                 "\"\nstill holds files of the previous installation. Setup "
                                 "cannot install into this directory until that is finished.";
    {
        BoxAnswerer boxes(0, IDOK);
        // old_ is the previous installation of the unreachable run, so installing there is refused
        // with the in-the-way message.
        EXPECT_FALSE(BeginRollback(old_.c_str(), nullptr, nullptr));
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{inTheWay});
    }
    // An installation elsewhere runs and ends beside it; the leftover keeps its entry.
    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, nullptr));
    // The new run adds its own value beside the leftover's, and finishing it removes only its own.
    EXPECT_EQ(RollbackValues().size(), 3u);
    ASSERT_TRUE(CommitRollback());
    EXPECT_TRUE(FinishRollback(TRUE));
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "Rollback", &named));
    EXPECT_EQ(named, onQ);
    EXPECT_EQ(RollbackValues().size(), 2u);

    // Back again: finished, and nothing of the rollback is left in the registry.
    ASSERT_TRUE(DefineTestDrive('Q', DRIVE_FIXED, drive, nullptr));
    {
        BoxAnswerer boxes(0, IDOK);
        EXPECT_TRUE(FinishLeftoverRollback());
    }
    EXPECT_EQ(FileText(drive + "\\Klova\\ORDER.TXT"), "old order on Q:");
    EXPECT_FALSE(PathExists(drive + "\\Klova\\~KLOVA"));
    EXPECT_TRUE(RollbackValues().empty());
}

// A journal that another handle holds open, even with full sharing, is not replayed. The run's
// target keeps the new file, and installing into the same directory is refused. Once the handle is
// closed, the replay restores the old file and clears the folder and values.
TEST_F(RollbackLeftover, JournalHeldOpenIsNeverReplayed) {
    std::string order = target_ + "\\ORDER.TXT";
    ASSERT_TRUE(WriteWholeFile(order, "old order"));
    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, nullptr));
    ASSERT_TRUE(PrepareTargetFile(order.c_str()));
    ASSERT_TRUE(WriteWholeFile(order, "new order"));
    AbandonRollback();
    // Another program reads it, sharing it with everybody.
    HANDLE holder = CreateFileA((folder_ + "\\J").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    {
        BoxAnswerer boxes(0, IDOK);
        EXPECT_FALSE(FinishLeftoverRollback());
        EXPECT_EQ(FileText(order), "new order");
        // In the way of an installation into the same directory, which says so.
        EXPECT_FALSE(BeginRollback(target_.c_str(), nullptr, nullptr));
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{
                      "The last KLOVA setup into\n\"" + target_ +
                      "\"\ncould not be finished: its folder\n\"" + folder_ +
                      "\"\nstill holds files of the previous installation. Setup cannot "
                      "install into this directory until that is finished."});
    }
    EXPECT_EQ(RollbackValues().size(), 2u);
    CloseHandle(holder);
    EXPECT_TRUE(FinishLeftoverRollback());
    EXPECT_EQ(FileText(order), "old order");
    EXPECT_FALSE(PathExists(folder_));
    EXPECT_TRUE(RollbackValues().empty());
}

// Only the outermost directory the run reports as made is removed, with everything below it. A
// target that existed, or the directories above what the run made, stay. With no made directory,
// root_ itself is checked.
TEST_F(RollbackLeftover, FailedRunRemovesOnlyTheDirectoriesItMade) {
    struct {
        const char* what;
        const char* target;  // below the scratch folder; "Before" is there and empty
        const char* created; // the outermost directory the run made, or null
        const char* kept;    // what stays afterwards
        const char* gone;
    } cases[] = {
        {"target there before", "Before", nullptr, "Before", nullptr},
        {"target made in a directory that was there", "Before\\Klova", "Before\\Klova", "Before",
         "Before\\Klova"},
        {"target and its parents made", "Made\\Deeper\\Klova", "Made", nullptr, "Made"},
    };
    for (const auto& c : cases) {
        // "Before" survives each round, so later rounds accept that it already exists.
        ASSERT_TRUE(CreateDirectoryA(root_.Join("Before").c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        std::string target = root_.Join(c.target);
        ASSERT_TRUE(CreateDirectoryTree(target.c_str())) << c.what;
        std::string created = c.created ? root_.Join(c.created) : "";
        ASSERT_TRUE(BeginRollback(target.c_str(), c.created ? created.c_str() : nullptr, nullptr))
            << c.what;
        EXPECT_TRUE(FinishRollback(FALSE)) << c.what;
        EXPECT_TRUE(PathExists(c.kept ? root_.Join(c.kept) : root_.Path())) << c.what;
        if (c.gone) {
            EXPECT_FALSE(PathExists(root_.Join(c.gone))) << c.what;
        } else {
            EXPECT_TRUE(PathExists(target)) << c.what;
        }
        EXPECT_TRUE(RollbackValues().empty()) << c.what;
    }
}

} // namespace
