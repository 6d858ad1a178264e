// The rollback in process: its journal, files moved aside and put back, the file that cannot
// be put back, and the folder that a run leaves for the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "RollbackFixture.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/Cleanup.h"
#include "install/InstallPath.h"
#include "install/Rollback.h"
#include "install/RollbackJournal.h"
#include "install/RollbackReplay.h"
#include "setup/SetupState.h"

namespace {

const BYTE kRunId[ROLLBACK_RUN_ID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

FILETIME OldTime() {
    SYSTEMTIME system = {};
    system.wYear = 2001;
    system.wMonth = 2;
    system.wDay = 3;
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

// Bytes, last-write time and attributes of a file, as one text to compare.
std::string Describe(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "(missing)";
    std::string bytes;
    ReadWholeFile(path, &bytes);
    return bytes + " | " + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
           std::to_string(data.ftLastWriteTime.dwLowDateTime) + " | " +
           std::to_string(data.dwFileAttributes);
}

class Rollback : public RollbackFixture {
  protected:
    Rollback() : RollbackFixture("rollback") {}
    // A previous file with its own time and attributes; returns its description.
    std::string AddOldFile(const std::string& path, const std::string& bytes, DWORD attributes) {
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        EXPECT_TRUE(SetWriteTime(path, OldTime())) << path;
        SetFileAttributesA(path.c_str(), attributes);
        return Describe(path);
    }
    // What the copy does for a file of the new installation.
    void WriteNewFile(const std::string& path) {
        ASSERT_TRUE(PrepareTargetFile(path.c_str()));
        ASSERT_TRUE(WriteWholeFile(path, "new " + path));
    }
};

TEST_F(Rollback, JournalEndsAtTheFirstRecordThatIsNotWhole) {
    struct {
        const char* what;
        void (*spoil)(const std::string& path);
        int whole;
    } cases[] = {
        {"untouched", [](const std::string&) {}, 3},
        {"last record cut short",
         [](const std::string& path) {
             std::string bytes;
             ReadWholeFile(path, &bytes);
             WriteWholeFile(path, bytes.substr(0, bytes.size() - sizeof(RollbackRecord) / 2));
         },
         2},
        {"a byte of the second record changed",
         [](const std::string& path) {
             std::string bytes;
             ReadWholeFile(path, &bytes);
             bytes[sizeof(RollbackRecord) + 40] ^= 1;
             WriteWholeFile(path, bytes);
         },
         1},
        {"empty", [](const std::string& path) { WriteWholeFile(path, ""); }, 0},
        // A record of another run, checksum and all, spliced in as the third.
        {"a record of another run",
         [](const std::string& path) {
             std::string bytes;
             ReadWholeFile(path, &bytes);
             RollbackRecord record;
             memcpy(&record, bytes.data() + 2 * sizeof(RollbackRecord), sizeof(record));
             RollbackJournal other = {};
             other.File = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
             other.LastNumber = 2;
             memset(other.RunId, 0x5A, sizeof(other.RunId));
             SetFilePointer(other.File, 2 * sizeof(RollbackRecord), nullptr, FILE_BEGIN);
             AppendRollbackRecord(&other, &record);
             CloseRollbackJournal(&other);
         },
         2},
    };
    for (const auto& c : cases) {
        std::string path = root_.Join("journal");
        DeleteFileA(path.c_str());
        RollbackJournal journal;
        ASSERT_TRUE(CreateRollbackJournal(&journal, path.c_str(), kRunId));
        for (const char* name : {"A", "B", "C"}) {
            RollbackRecord record = {};
            record.Kind = ROLLBACK_CREATED;
            lstrcpynA(record.Path, name, ARRAYSIZE(record.Path));
            ASSERT_TRUE(AppendRollbackRecord(&journal, &record));
        }
        CloseRollbackJournal(&journal);
        c.spoil(path);
        int count = -1;
        HANDLE file = OpenRollbackJournal(path.c_str());
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
        RollbackRecord* records = ReadRollbackJournal(file, &count);
        CloseHandle(file);
        EXPECT_EQ(count, c.whole) << c.what;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].Number, static_cast<DWORD>(i + 1)) << c.what;
            EXPECT_EQ(std::string(records[i].Path), std::string(1, static_cast<char>('A' + i)));
        }
        free(records);
    }
}

// The bytes of the record named "C" that reach the file before its write fails.
DWORD gFailingBytes = 0;

TEST_F(Rollback, FailedAppendIsCutBackToTheWholeRecords) {
    for (DWORD written :
         {DWORD(0), DWORD(sizeof(RollbackRecord) / 2), DWORD(sizeof(RollbackRecord) - 1)}) {
        std::string path = root_.Join("journal");
        DeleteFileA(path.c_str());
        RollbackJournal journal;
        ASSERT_TRUE(CreateRollbackJournal(&journal, path.c_str(), kRunId));
        auto append = [&journal](const char* name) {
            RollbackRecord record = {};
            record.Kind = ROLLBACK_CREATED;
            lstrcpynA(record.Path, name, ARRAYSIZE(record.Path));
            return AppendRollbackRecord(&journal, &record);
        };
        ASSERT_TRUE(append("A"));
        ASSERT_TRUE(append("B"));
        gFailingBytes = written;
        RollbackJournalWriteLimit = [](const RollbackRecord* record) {
            return record->Path[0] == 'C' ? gFailingBytes : DWORD(sizeof(RollbackRecord));
        };
        EXPECT_FALSE(append("C")) << written;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << written;
        EXPECT_EQ(GetFileSize(journal.File, nullptr), 2 * sizeof(RollbackRecord)) << written;
        RollbackJournalWriteLimit = nullptr;
        // The next record follows the whole ones, as the third.
        EXPECT_TRUE(append("D")) << written;
        int count = 0;
        RollbackRecord* records = ReadRollbackJournal(journal.File, &count);
        CloseRollbackJournal(&journal);
        ASSERT_EQ(count, 3) << written;
        EXPECT_EQ(std::string(records[2].Path), "D");
        EXPECT_EQ(records[2].Number, 3u);
        free(records);
    }
}

TEST_F(Rollback, FailurePutsThePreviousFilesBackAndRemovesTheNewOnes) {
    std::string readOnly = AddOldFile(old_ + "\\README.TXT", "old readme",
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    std::string papers = AddOldFile(old_ + "\\PAPERS.INI", "[Mine]", FILE_ATTRIBUTE_ARCHIVE);
    std::string replaced = AddOldFile(target_ + "\\ORDER.TXT", "old order", FILE_ATTRIBUTE_ARCHIVE);

    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
    std::string value;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &value));
    EXPECT_EQ(value, folder_);
    EXPECT_TRUE(GetFileAttributesA(folder_.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    EXPECT_TRUE(DeleteFileForced((old_ + "\\README.TXT").c_str()));
    EXPECT_TRUE(DeleteFileForced((old_ + "\\PAPERS.INI").c_str()));
    EXPECT_FALSE(PathExists(old_ + "\\README.TXT"));
    WriteNewFile(target_ + "\\ORDER.TXT");
    WriteNewFile(target_ + "\\KLOVAW32.EXE");
    // A file this run wrote is not kept aside when a later disk brings it again.
    WriteNewFile(target_ + "\\ORDER.TXT");

    EXPECT_TRUE(FinishRollback(FALSE));
    EXPECT_EQ(Describe(old_ + "\\README.TXT"), readOnly);
    EXPECT_EQ(Describe(old_ + "\\PAPERS.INI"), papers);
    EXPECT_EQ(Describe(target_ + "\\ORDER.TXT"), replaced);
    EXPECT_FALSE(PathExists(target_ + "\\KLOVAW32.EXE"));
    EXPECT_FALSE(PathExists(folder_));
    // The product key was made only for the value: it goes with it.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, ProductKeyPath));
}

TEST_F(Rollback, SuccessDeletesWhatWasMovedAside) {
    AddOldFile(old_ + "\\README.TXT", "old readme", FILE_ATTRIBUTE_READONLY);
    AddOldFile(target_ + "\\ORDER.TXT", "old order", FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "IPath", old_));

    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
    EXPECT_TRUE(DeleteFileForced((old_ + "\\README.TXT").c_str()));
    WriteNewFile(target_ + "\\ORDER.TXT");
    EXPECT_TRUE(FinishRollback(TRUE));

    EXPECT_FALSE(PathExists(old_ + "\\README.TXT"));
    EXPECT_EQ(Describe(target_ + "\\ORDER.TXT").substr(0, 4), "new ");
    EXPECT_FALSE(PathExists(folder_));
    std::string text;
    EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &text));
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "IPath", &text));
}

TEST_F(Rollback, FileThatCannotBePutBackIsNamedAndKeptForTheNextStart) {
    std::string readme = AddOldFile(old_ + "\\README.TXT", "old readme", FILE_ATTRIBUTE_ARCHIVE);
    std::string path = old_ + "\\README.TXT";
    ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
    EXPECT_TRUE(DeleteFileForced(path.c_str()));
    // Something else took the file's place in the meantime.
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));

    {
        BoxAnswerer boxes(0, IDOK);
        EXPECT_FALSE(FinishRollback(FALSE));
        ASSERT_EQ(boxes.Count(), 1u);
        // Record 1 tells the run's target; the file moved aside is the second.
        EXPECT_EQ(boxes.Texts()[0], "Setup could not put back the file\n\"" + path +
                                        "\".\nIt is kept as\n\"" + folder_ + "\\2\".");
    }
    std::string kept;
    EXPECT_TRUE(ReadWholeFile(folder_ + "\\2", &kept));
    EXPECT_EQ(kept, "old readme");
    std::string value;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &value));

    // The next start, once the place is free, puts it back (without a word under /S).
    ASSERT_TRUE(RemoveDirectoryA(path.c_str()));
    {
        BoxAnswerer boxes(0, IDOK);
        FinishLeftoverRollback();
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_EQ(Describe(path), readme);
    EXPECT_FALSE(PathExists(folder_));
    EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &value));
}

// Anyone who may write in the target may change the rollback folder: a previous file that is
// not what left its place stays there, and nothing comes back in its stead.
TEST_F(Rollback, FileChangedInTheRollbackFolderDoesNotComeBack) {
    std::string path = old_ + "\\KLOVAW32.DLL";
    AddOldFile(path, "the previous main library", FILE_ATTRIBUTE_ARCHIVE);
    const struct {
        const char* what;
        std::string planted; // what stands aside when the rollback comes
    } cases[] = {
        {"other bytes", "a module of someone else's"},
        {"the same bytes and one more", "the previous main library!"},
        {"the same length", "the previous main librarX"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str())) << c.what;
        ASSERT_TRUE(DeleteFileForced(path.c_str())) << c.what;
        // Record 1 tells the run's target; the file moved aside is the second.
        std::string aside = folder_ + "\\2";
        ASSERT_TRUE(WriteWholeFile(aside, c.planted)) << c.what;
        {
            BoxAnswerer boxes(0, IDOK);
            EXPECT_FALSE(FinishRollback(FALSE)) << c.what;
            EXPECT_EQ(boxes.Texts(),
                      std::vector<std::string>{"Setup could not put back the file\n\"" + path +
                                               "\".\nIt is kept as\n\"" + aside + "\"."})
                << c.what;
        }
        EXPECT_FALSE(PathExists(path)) << c.what;
        std::string kept;
        EXPECT_TRUE(ReadWholeFile(aside, &kept)) << c.what;
        EXPECT_EQ(kept, c.planted) << c.what;
        // What was in the folder is put where the file was, for the next case.
        ASSERT_TRUE(WriteWholeFile(path, "the previous main library")) << c.what;
        RemoveTree(folder_);
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
    }
}

TEST_F(Rollback, LeftoverFolderIsAnnouncedUnlessUnattended) {
    for (BOOL autoInstall : {FALSE, TRUE}) {
        std::string readme =
            AddOldFile(old_ + "\\README.TXT", "old readme", FILE_ATTRIBUTE_ARCHIVE);
        ASSERT_TRUE(BeginRollback(target_.c_str(), nullptr, old_.c_str()));
        EXPECT_TRUE(DeleteFileForced((old_ + "\\README.TXT").c_str()));
        EXPECT_FALSE(PathExists(old_ + "\\README.TXT"));
        // What a kill leaves: the folder, its journal and the run's entry.
        AbandonRollback();
        std::string value;
        ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &value));
        EXPECT_EQ(value, folder_);

        SetupState.AutoInstall = autoInstall;
        BoxAnswerer boxes(0, IDOK);
        EXPECT_TRUE(FinishLeftoverRollback());
        std::vector<std::string> expected;
        if (!autoInstall)
            expected.push_back("The last KLOVA setup did not finish. Setup now puts the previous "
                               "installation back as it was.");
        EXPECT_EQ(boxes.Texts(), expected);
        EXPECT_EQ(Describe(old_ + "\\README.TXT").substr(0, 10), "old readme");
        EXPECT_FALSE(PathExists(folder_));
        EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, RollbackValueName, &value));
        DeleteFileA((old_ + "\\README.TXT").c_str());
    }
}

} // namespace
