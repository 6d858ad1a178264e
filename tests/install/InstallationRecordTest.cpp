// The installation record in the registry: what a run collects, when it is written, how it
// accumulates over runs into one directory, and which entries a reader refuses to act on.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "PreviousInstallation.h"
#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/InstallPath.h"
#include "install/InstallationRecord.h"
#include "support/Sha256.h"

namespace {

// 64 hex digits, the length of a SHA-256 digest in hex; the record code accepts it as a
// well-formed hash.
const char kHash[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

typedef std::map<std::string, std::string> ValueMap;

// The values of one kind's subkey (Files, Shortcuts ...), name to text.
ValueMap ReadKind(const char* kind) {
    // Reads a kind's subkey straight from the registry, bypassing the record reader's checks.
    return ReadRegTexts(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\" + kind);
}

std::string RecordedDirectory() {
    std::string text;
    ReadRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", &text);
    return text;
}

// Writes one value straight into a kind's subkey, skipping the writer's checks, to imitate a
// record changed by hand. type lets a case store something other than REG_SZ.
void WriteRecordValue(const char* kind, const std::string& name, const std::string& data,
                      DWORD type = REG_SZ) {
    ASSERT_TRUE(WriteRegValue(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\" + kind,
                              name.c_str(), TextValue(type, data)));
}

// Each test gets an empty record and a fresh target dir_ under the scratch folder. It also gets
// the programs, desktop and user-copy folders that the record's rules refer to.
class InstallationRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        // Any record left from earlier tests is deleted, so each test starts without one.
        DeleteRegTree(HKEY_LOCAL_MACHINE, kRecordKey);
        dir_ = scratch_.Join("Klova Plotter");
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        programs_ = SpecialFolder(CSIDL_PROGRAMS);
        desktop_ = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
        // Folder for per-user copies, the place user-copy entries must lie in.
        userFolder_ = UserCopyFolder();
        ASSERT_FALSE(programs_.empty());
        ASSERT_FALSE(desktop_.empty());
    }
    void TearDown() override {
        // Ends any run still open first, so no entry of this test can be written into the next
        // test's record.
        EndInstallationRecord();
        DeleteRegTree(HKEY_LOCAL_MACHINE, kRecordKey);
    }

    // For example, FileData(5) is "5," followed by kHash, the "size,hash" form of a file entry.
    std::string FileData(int size) { return std::to_string(size) + "," + kHash; }

    // Declared before the strings, so it exists when SetUp builds dir_ from it.
    ScratchDir scratch_{"record"};
    std::string dir_, programs_, desktop_, userFolder_;
};

// Before CommitInstallationRecord, entries are only collected. The commit writes them all, and
// each later entry is written as it is added, until EndInstallationRecord.
TEST_F(InstallationRecord, ARunIsWrittenOnlyOnceItIsKeptThenWrittenThrough) {
    BeginInstallationRecord(dir_.c_str());
    EXPECT_TRUE(AddRecordEntry(RECORD_FILE, (dir_ + "\\README.TXT").c_str(), FileData(5).c_str()));
    EXPECT_TRUE(AddRecordEntry(RECORD_DIRECTORY, dir_.c_str(), ""));
    EXPECT_TRUE(AddRecordEntry(RECORD_COMPONENT, (dir_ + "\\KLOVAS32.DLL").c_str(), "4"));
    EXPECT_TRUE(AddRecordEntry(RECORD_USER_COPY, (userFolder_ + "\\PAPERS.INI").c_str(), ""));
    EXPECT_TRUE(AddRecordEntry(RECORD_DIRECTORY, userFolder_.c_str(), ""));
    // Five entries have been accepted, yet the record key does not exist.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kRecordKey)) << "written before it was kept";

    // The Directory value is the run's target, and both directories land under Directories, the
    // user folder among them.
    ASSERT_TRUE(CommitInstallationRecord());
    EXPECT_EQ(RecordedDirectory(), dir_);
    EXPECT_EQ(ReadKind("Files"), (ValueMap{{dir_ + "\\README.TXT", FileData(5)}}));
    EXPECT_EQ(ReadKind("Directories"), (ValueMap{{dir_, ""}, {userFolder_, ""}}));
    EXPECT_EQ(ReadKind("Components"), (ValueMap{{dir_ + "\\KLOVAS32.DLL", "4"}}));
    EXPECT_EQ(ReadKind("UserCopy"), (ValueMap{{userFolder_ + "\\PAPERS.INI", ""}}));

    // After the commit each entry lands at once; associations by their upper-case name.
    std::string link = programs_ + "\\Klova32\\KLOVA - Plotter Simulator.lnk";
    EXPECT_TRUE(AddRecordEntry(RECORD_SHORTCUT, link.c_str(), (dir_ + "\\KLOVAW32.EXE").c_str()));
    EXPECT_TRUE(AddRecordEntry(RECORD_DIRECTORY, (programs_ + "\\Klova32").c_str(), ""));
    // The name is stored upper-cased, so "plt" is found as "PLT" and reads back as PLT.
    EXPECT_TRUE(AddRecordEntry(RECORD_ASSOCIATION, "plt", "Yes"));
    EXPECT_TRUE(IsRecordedInThisRun(RECORD_ASSOCIATION, "PLT"));
    EXPECT_FALSE(IsRecordedInThisRun(RECORD_ASSOCIATION, "HPG"));
    EXPECT_EQ(ReadKind("Shortcuts"), (ValueMap{{link, dir_ + "\\KLOVAW32.EXE"}}));
    EXPECT_EQ(ReadKind("Associations"), (ValueMap{{"PLT", "Yes"}}));
    EXPECT_EQ(ReadKind("Directories").count(programs_ + "\\Klova32"), 1u);

    // Deleting works through the lower-case name too.
    DeleteRecordEntry(RECORD_ASSOCIATION, "plt");
    EXPECT_TRUE(ReadKind("Associations").empty());
    EndInstallationRecord();
    // With no open run the add fails and writes nothing.
    EXPECT_FALSE(AddRecordEntry(RECORD_ASSOCIATION, "HPG", "No")) << "no run, no record";
    EXPECT_TRUE(ReadKind("Associations").empty());
}

// A run ended without a commit leaves the earlier record untouched: README.TXT keeps size 1, and
// NEW.TXT is never written.
TEST_F(InstallationRecord, AFailedRunLeavesTheRecordAsItWas) {
    WriteRecordValue("Files", dir_ + "\\README.TXT", FileData(1));
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", dir_));
    BeginInstallationRecord(dir_.c_str());
    EXPECT_TRUE(AddRecordEntry(RECORD_FILE, (dir_ + "\\README.TXT").c_str(), FileData(2).c_str()));
    EXPECT_TRUE(AddRecordEntry(RECORD_FILE, (dir_ + "\\NEW.TXT").c_str(), FileData(3).c_str()));
    EndInstallationRecord();
    EXPECT_EQ(ReadKind("Files"), (ValueMap{{dir_ + "\\README.TXT", FileData(1)}}));
}

// Runs into one directory, by any spelling of it, add to its record and replace what they
// write again; a run into another
// directory starts a record of its own.
TEST_F(InstallationRecord, RunsIntoOneDirectoryAccumulate) {
    std::string other = scratch_.Join("Elsewhere");
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    struct Run {
        std::string target;
        // File names relative to the run's target, each with the size put into its entry's data.
        std::vector<std::pair<std::string, int>> files;
        ValueMap expected;
        std::string directory;
    } runs[] = {
        {dir_,
         {{"A.TXT", 1}, {"B.TXT", 2}},
         {{dir_ + "\\A.TXT", FileData(1)}, {dir_ + "\\B.TXT", FileData(2)}},
         dir_},
        {ShortPathOf(dir_) + "\\",
         {{"B.TXT", 20}, {"C.TXT", 3}},
         {{dir_ + "\\A.TXT", FileData(1)},
          {dir_ + "\\B.TXT", FileData(20)},
          {dir_ + "\\C.TXT", FileData(3)}},
         dir_},
        {other, {{"D.TXT", 4}}, {{other + "\\D.TXT", FileData(4)}}, other},
    };
    // The second run must really use another spelling of dir_, so the short form has to differ
    // from the long one.
    ASSERT_NE(ShortPathOf(dir_), dir_);
    // Worked through: the second run keeps A.TXT, replaces B.TXT's size 2 with 20 and adds C.TXT,
    // all under the long spelling. The third run's directory replaces the whole record with D.TXT.
    for (const Run& run : runs) {
        BeginInstallationRecord(run.target.c_str());
        // Strips the second run's trailing backslash, so names are joined with a single separator.
        std::string base = run.target;
        if (base.back() == '\\')
            base.pop_back();
        for (const auto& file : run.files) {
            EXPECT_TRUE(AddRecordEntry(RECORD_FILE, (base + "\\" + file.first).c_str(),
                                       FileData(file.second).c_str()))
                << run.target;
        }
        // Each run commits and ends before the record is read.
        ASSERT_TRUE(CommitInstallationRecord());
        EndInstallationRecord();
        // Recorded in one spelling, whatever the run's.
        EXPECT_EQ(ReadKind("Files"), run.expected) << run.target;
        EXPECT_EQ(RecordedDirectory(), run.directory);
        // Holds for dir_ while the record is for it, and stops once the third run records other.
        EXPECT_TRUE(HasInstallationRecord(dir_.c_str()) == (run.directory != other));
    }
}

// The writer keeps to the places a reader accepts: what lies elsewhere is never recorded.
TEST_F(InstallationRecord, EntriesOutsideTheProductsPlacesAreNeverWritten) {
    std::string windows = WindowsFolder();
    std::string parent = scratch_.Path();
    // kept says whether AddRecordEntry should accept the entry.
    struct {
        RecordKind kind;
        std::string name;
        std::string data;
        bool kept;
    } cases[] = {
        {RECORD_FILE, dir_ + "\\README.TXT", FileData(1), true},
        {RECORD_FILE, std::string(windows) + "\\win.ini", FileData(1), false},
        {RECORD_FILE, dir_ + "\\..\\README.TXT", FileData(1), false},
        {RECORD_FILE, dir_ + "\\README.TXT", "1,nohash", false},
        {RECORD_FILE, dir_, FileData(1), false},
        {RECORD_COMPONENT, desktop_ + "\\KLOVAS32.DLL", "4", false},
        {RECORD_SHORTCUT, desktop_ + "\\Klova.lnk", dir_ + "\\KLOVAW32.EXE", true},
        {RECORD_SHORTCUT, desktop_ + "\\Klova.txt", dir_ + "\\KLOVAW32.EXE", false},
        {RECORD_SHORTCUT, dir_ + "\\Klova.lnk", dir_ + "\\KLOVAW32.EXE", false},
        {RECORD_DIRECTORY, parent, "", true},
        {RECORD_DIRECTORY, SpecialFolder(CSIDL_PROFILE), "", false},
        {RECORD_DIRECTORY, programs_, "", false},
        {RECORD_DIRECTORY, desktop_ + "\\Klova", "", false},
        {RECORD_USER_COPY, dir_ + "\\PAPERS.INI", "", false},
        {RECORD_ASSOCIATION, "KLOVA", "No", true},
        {RECORD_ASSOCIATION, "..\\CLSID", "No", false},
        {RECORD_ASSOCIATION, "PDF", "Maybe", false},
    };
    BeginInstallationRecord(dir_.c_str());
    int kept = 0;
    // The refused entries are: a file in the Windows folder, a file reached through "..", file
    // data with no valid hash, and the directory itself as a file. Also refused are a component on
    // the desktop, and a shortcut that is not a .lnk or lies in the program directory. So are the
    // profile, the programs folder itself or a desktop subfolder as directories, a user copy
    // outside the user folder, and an association whose name holds a path or whose data is Maybe.
    for (const auto& c : cases) {
        EXPECT_EQ(AddRecordEntry(c.kind, c.name.c_str(), c.data.c_str()) != FALSE, c.kept)
            << c.kind << " " << c.name;
        kept += c.kept ? 1 : 0;
    }
    ASSERT_TRUE(CommitInstallationRecord());
    int count = 0;
    int refused = -1;
    // Reading the same directory back returns exactly the kept entries and refuses none. refused
    // starts at -1 to prove the call set it.
    RecordEntry* entries = ReadInstallationRecord(dir_.c_str(), &count, &refused);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(count, kept);
    EXPECT_EQ(refused, 0);
    // The caller owns the returned array and releases it with free.
    free(entries);
}

// A record changed by hand: each entry that points elsewhere is left out and counted.
TEST_F(InstallationRecord, TheReaderRefusesWhatLiesElsewhere) {
    std::string windows = WindowsFolder();
    std::string winIni = std::string(windows) + "\\win.ini";
    // The Directory value carries a trailing backslash and still matches dir_.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", dir_ + "\\"));
    WriteRecordValue("Files", dir_ + "\\README.TXT", FileData(4));
    // The short spelling of dir_ is accepted as lying inside it.
    WriteRecordValue("Files", ShortPathOf(dir_) + "\\ORDER.TXT", FileData(4));
    WriteRecordValue("Files", winIni, FileData(4));
    WriteRecordValue("Files", dir_ + "\\..\\..\\x.ini", FileData(4));
    WriteRecordValue("Files", dir_ + "\\" + std::string(300, 'n'), FileData(4));
    WriteRecordValue("Files", dir_ + "\\LICENCE.TXT", FileData(4), REG_EXPAND_SZ);
    WriteRecordValue("Files", dir_ + "\\NEW.TXT", "4");
    WriteRecordValue("Directories", dir_, "");
    WriteRecordValue("Directories", windows, "");
    WriteRecordValue("Shortcuts", desktop_ + "\\Klova.lnk", dir_ + "\\KLOVAW32.EXE");
    WriteRecordValue("Shortcuts", winIni, dir_ + "\\KLOVAW32.EXE");
    WriteRecordValue("Associations", "PLT", "No");
    WriteRecordValue("Associations", "PLT\\..\\..\\CLSID", "No");
    WriteRecordValue("Components", dir_ + "\\KLOVAS32.DLL", "4");
    WriteRecordValue("Components", winIni, "4");
    WriteRecordValue("UserCopy", userFolder_ + "\\PAPERS.INI", "");
    WriteRecordValue("UserCopy", winIni, "");

    // Of the seventeen values seven pass: README.TXT, ORDER.TXT, dir_, the desktop shortcut, PLT,
    // the component in dir_ and the user copy. The ten refused are five file values, the Windows
    // folder, and the win.ini shortcut, component and user copy plus the association holding a
    // path.
    int count = 0;
    int refused = 0;
    RecordEntry* entries = ReadInstallationRecord(dir_.c_str(), &count, &refused);
    ASSERT_NE(entries, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(entries[i].Name);
        // Each returned entry passes the same check on its own, and none of them is win.ini.
        EXPECT_NE(lstrcmpiA(entries[i].Name, winIni.c_str()), 0) << entries[i].Kind;
        EXPECT_EQ(IsRecordPathAllowed(entries[i].Kind, entries[i].Name, dir_.c_str()), TRUE)
            << entries[i].Name;
    }
    free(entries);
    EXPECT_EQ(count, 7) << testing::PrintToString(names);
    EXPECT_EQ(refused, 10);
    EXPECT_FALSE(IsRecordPathAllowed(RECORD_FILE, winIni.c_str(), dir_.c_str()));

    // Recorded for another directory, or for one that is no place for an installation.
    EXPECT_EQ(ReadInstallationRecord(scratch_.Path().c_str(), &count, &refused), nullptr);
    EXPECT_EQ(count, 0);
    // Now the record claims the Windows folder. The read still succeeds but yields no file or
    // component entry, not even the README.TXT written there.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", windows));
    WriteRecordValue("Files", std::string(windows) + "\\README.TXT", FileData(4));
    entries = ReadInstallationRecord(windows.c_str(), &count, &refused);
    ASSERT_NE(entries, nullptr);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(entries[i].Kind, RECORD_FILE) << entries[i].Name;
        EXPECT_NE(entries[i].Kind, RECORD_COMPONENT) << entries[i].Name;
    }
    free(entries);
}

// The target's parent dir_ exists already, so the tree call makes One and Two and records just
// those two.
TEST_F(InstallationRecord, MadeDirectoriesAreRecordedExactly) {
    std::string target = dir_ + "\\One\\Two";
    BeginInstallationRecord(target.c_str());
    // The trailing backslash changes neither the entries nor the spelling recorded.
    ASSERT_TRUE(CreateRecordedDirectoryTree((target + "\\").c_str()));
    EXPECT_TRUE(PathExists(target));
    ASSERT_TRUE(CommitInstallationRecord());
    EXPECT_EQ(ReadKind("Directories"), (ValueMap{{dir_ + "\\One", ""}, {target, ""}}));
    // Already there: nothing more.
    ASSERT_TRUE(CreateRecordedDirectoryTree(target.c_str()));
    EXPECT_EQ(ReadKind("Directories").size(), 2u);
}

TEST_F(InstallationRecord, AFileIsUnchangedOnlyWithItsSizeAndHash) {
    std::string path = dir_ + "\\README.TXT";
    ASSERT_TRUE(WriteWholeFile(path, "as the setup wrote it"));
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG bytes = 0;
    // bytes is 21 for this text, so the entry's data reads "21," followed by the hex digest.
    ASSERT_TRUE(HashFileSha256(path.c_str(), digest, &bytes));
    RecordEntry entry = {RECORD_FILE, "", ""};
    lstrcpynA(entry.Name, path.c_str(), ARRAYSIZE(entry.Name));
    // The buffer FormatSha256 writes into; its return value goes straight into the entry's data.
    char hex[SHA256_HEX_CHARS];
    snprintf(entry.Data, ARRAYSIZE(entry.Data), "%llu,%s", bytes,
             FormatSha256(digest, hex, ARRAYSIZE(hex)));
    EXPECT_TRUE(IsRecordedFileUnchanged(&entry));

    struct {
        const char* what;
        const char* content; // null: no file
    } cases[] = {
        {"same size, other bytes", "AS THE SETUP WROTE IT"},
        {"shorter", "as the setup"},
        {"gone", nullptr},
    };
    for (const auto& c : cases) {
        // Deleting first gives each case a fresh file or, for gone, no file at all.
        DeleteFileA(path.c_str());
        if (c.content) {
            ASSERT_TRUE(WriteWholeFile(path, c.content));
        }
        EXPECT_FALSE(IsRecordedFileUnchanged(&entry)) << c.what;
    }

    // The data made above parses back to the same size.
    ULONGLONG parsed = 0;
    EXPECT_TRUE(ParseFileRecordData(entry.Data, &parsed, digest));
    EXPECT_EQ(parsed, bytes);
    // Refused: empty text, a hash with no size, an empty size, a size with a letter, a size of
    // twenty nines (above the largest ULONGLONG), and a hash one digit too long.
    for (const std::string& bad :
         {std::string(""), std::string(kHash), "," + std::string(kHash), "1x," + std::string(kHash),
          "99999999999999999999," + std::string(kHash), "1," + std::string(kHash) + "0"}) {
        EXPECT_FALSE(ParseFileRecordData(bad.c_str(), &parsed, digest)) << bad;
    }
}

} // namespace
