/*
 * Tests the copy engine. CopyInstallFile copies one plain or compressed source from the medium to
 * the target, gives the target the source's times, and records what it wrote and its SHA-256 in
 * GetLastCopiedFile. CopyFileTable walks rows of InstallFileEntry, marks copied rows IFF_INSTALLED
 * and stops at a required row that fails. The fixture gives each test scratch source, target and
 * work directories, and points SetupState.SourceDirOverride at the source directory. Parameterized
 * suites cover content sizes around COPY_BLOCK_BYTES, missing sources and broken compressed
 * sources. Further tests cover the row flags, compressed-name detection, the progress window text
 * and PumpMessages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "MediumFixtures.h"
#include "TestFiles.h"
#include "TestState.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "resources/resource.h"
#include "setup/SetupState.h"

namespace {

// Ten o'clock on the given day, with every other field zero. If the conversion fails, the zeroed
// time is returned.
FILETIME MakeTime(WORD year, WORD month, WORD day) {
    SYSTEMTIME system = {};
    system.wYear = year;
    system.wMonth = month;
    system.wDay = day;
    system.wHour = 10;
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

struct FileTimes {
    FILETIME created, accessed, written;
};

bool ReadTimes(const std::string& path, FileTimes* times) {
    // Opening with FILE_READ_ATTRIBUTES only is enough to read the three times.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = GetFileTime(file, &times->created, &times->accessed, &times->written);
    CloseHandle(file);
    return ok != 0;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return CompareFileTime(&a, &b) == 0;
}

std::string TextOfSize(size_t size) {
    std::string text;
    // Appends whole lines until the text is long enough, then cuts it to exactly size bytes. Size
    // 0 gives an empty text. The first line is "Pen 0 moves to 0;\n", 18 bytes.
    for (size_t i = 0; text.size() < size; ++i)
        text += "Pen " + std::to_string(i % 8) + " moves to " + std::to_string(i * 37) + ";\n";
    text.resize(size);
    return text;
}

class CopyEngine : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        sourceDirText_ = source_.Path();
        // The override points into a member string, so it stays valid for the whole test as long
        // as sourceDirText_ is not changed.
        SetupState.SourceDirOverride = &sourceDirText_[0];
        // Called at both ends so that each test starts and leaves with the rows' installed marks
        // cleared, whatever a previous test left.
        ClearInstalledMarks();
    }
    void TearDown() override {
        // Only tests that called OpenProgressWindow have a dialog to destroy.
        if (SetupState.hProgressDlg)
            DestroyWindow(SetupState.hProgressDlg);
        ClearInstalledMarks();
        ResetSetupStateForTest();
    }

    // A plain source file with a known last-write time.
    std::string AddSource(const std::string& name, const std::string& bytes) {
        std::string path = source_.Join(name);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        EXPECT_TRUE(SetWriteTime(path, sourceTime_));
        return path;
    }
    // A source compressed by the medium builder, from bytes.
    std::string AddCompressedSource(const std::string& name, const std::string& bytes) {
        // The plain bytes go to the work directory so that only the compressed file lands in the
        // source directory.
        std::string plain = work_.Join("plain.bin");
        EXPECT_TRUE(WriteWholeFile(plain, bytes));
        std::string path = source_.Join(name);
        EXPECT_TRUE(CompressFixture(plain, path));
        // The time is set on the compressed file, so the target's times must match the medium
        // file's time, not the work file's.
        EXPECT_TRUE(SetWriteTime(path, sourceTime_));
        return path;
    }
    int Copy(const char* sourceName, const char* installedName, DWORD flags) {
        // Returns CopyInstallFile's result, which the tests expect to be 1 on success and 0 on
        // failure.
        return CopyInstallFile(sourceName, source_.Path().c_str(), installedName,
                               target_.Path().c_str(), flags);
    }
    std::string Target(const std::string& name) const { return target_.Join(name); }
    std::string ReadTarget(const std::string& name) const {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(target_.Join(name), &bytes)) << name;
        return bytes;
    }
    void ExpectSourceTimes(const std::string& name) const {
        FileTimes times = {};
        // All three target times, including creation and last access, must equal the source's
        // last-write time.
        ASSERT_TRUE(ReadTimes(Target(name), &times));
        EXPECT_TRUE(SameTime(times.created, sourceTime_)) << name;
        EXPECT_TRUE(SameTime(times.accessed, sourceTime_)) << name;
        EXPECT_TRUE(SameTime(times.written, sourceTime_)) << name;
    }
    HWND OpenProgressWindow() {
        SetupState.hProgressDlg = CreateProgressWindow(nullptr);
        return SetupState.hProgressDlg;
    }

    ScratchDir source_{"src"};
    ScratchDir target_{"dst"};
    ScratchDir work_{"wrk"};
    std::string sourceDirText_;
    FILETIME sourceTime_ = MakeTime(2003, 4, 5);
};

struct ContentCase {
    const char* label;
    const char* sourceName;
    const char* installedName;
    size_t size;
    bool compressed;
};

class CopyEngineContent : public CopyEngine, public testing::WithParamInterface<ContentCase> {};

TEST_P(CopyEngineContent, CopiesBytesAndCarriesTheSourceTime) {
    const ContentCase& c = GetParam();
    // For compressed cases, bytes is the expanded content, so comparing the target with it checks
    // the expansion as well as the copy.
    std::string bytes = TextOfSize(c.size);
    if (c.compressed)
        AddCompressedSource(c.sourceName, bytes);
    else
        AddSource(c.sourceName, bytes);
    BoxAnswerer answerer;

    EXPECT_EQ(Copy(c.sourceName, c.installedName, 0), 1);

    ExpectSourceTimes(c.installedName); // before reading the target moves its access time
    EXPECT_EQ(ReadTarget(c.installedName), bytes);
    EXPECT_EQ(answerer.Count(), 0u);
    // What was written, hashed on the way out: the expanded bytes, not the medium's.
    const CopiedFileFacts* facts = GetLastCopiedFile();
    // Bytes and the hash must describe the file on disk, checked here against a fresh hash of the
    // target.
    ASSERT_TRUE(facts->Written);
    EXPECT_STRCASEEQ(facts->Path, Target(c.installedName).c_str());
    EXPECT_EQ(facts->Bytes, bytes.size());
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG size = 0;
    ASSERT_TRUE(HashFileSha256(Target(c.installedName).c_str(), digest, &size));
    ASSERT_TRUE(facts->Hashed);
    EXPECT_EQ(memcmp(facts->Sha256, digest, sizeof(digest)), 0);
}

const ContentCase CONTENT_CASES[] = {
    {"PlainUrl", "KLOVA.URL", "KLOVA.URL", 700, false},
    {"PlainEmpty", "NEW.TXT", "NEW.TXT", 0, false},
    {"PlainBlockMultiple", "ABOUT.TXT", "ABOUT.TXT", 3 * COPY_BLOCK_BYTES, false},
    {"CompressedArchive", "ARCHIVE.KL_", "ARCHIVE.KLOVA", 20000, true},
    {"CompressedEmpty", "HPRTL.TX_", "HPRTL.TXT", 0, true},
    {"CompressedOneByte", "ASCII.PL_", "ASCII.PLT", 1, true},
    {"CompressedBlockMultiple", "COLORS.PL_", "COLORS.PLT", 2 * COPY_BLOCK_BYTES, true},
    {"CompressedPartBlock", "MOREPG.PL_", "MOREPG.PLT", 3 * COPY_BLOCK_BYTES + 17, true},
    {"PlainPartBlock", "ORDER.TXT", "ORDER.TXT", 2 * COPY_BLOCK_BYTES + 1, false},
};

INSTANTIATE_TEST_SUITE_P(Files, CopyEngineContent, testing::ValuesIn(CONTENT_CASES),
                         [](const testing::TestParamInfo<ContentCase>& info) {
                             return std::string(info.param.label);
                         });

struct MissingCase {
    const char* label;
    const char* sourceName;
    const char* installedName;
    DWORD flags;
    const char* message; // null: no box
};

class CopyEngineMissingSource : public CopyEngine,
                                public testing::WithParamInterface<MissingCase> {};

TEST_P(CopyEngineMissingSource, NamesTheFileUnlessOptional) {
    const MissingCase& c = GetParam();
    BoxAnswerer answerer(0, IDOK);
    // A missing source fails in both rows; only IFF_OPTIONAL keeps the box away, and neither
    // creates a target.
    EXPECT_EQ(Copy(c.sourceName, c.installedName, c.flags), 0);
    ASSERT_EQ(answerer.Count(), c.message ? 1u : 0u);
    if (c.message) {
        EXPECT_EQ(answerer.Texts()[0], c.message);
    }
    EXPECT_FALSE(PathExists(Target(c.installedName)));
}

const MissingCase MISSING_CASES[] = {
    {"Required", "KLOVAEX.DL_", "KLOVAEX.DLL", 0,
     "Setup cannot open some source component (KLOVAEX.DL_). It seems that the KLOVA "
     "installation package is incomplete."},
    {"Optional", "KLOVAPDF.DL_", "KLOVAPDF.DLL", IFF_OPTIONAL, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rows, CopyEngineMissingSource, testing::ValuesIn(MISSING_CASES),
                         [](const testing::TestParamInfo<MissingCase>& info) {
                             return std::string(info.param.label);
                         });

struct BrokenCase {
    const char* label;
    const char* installedName;
    DWORD flags;
    int boxes;
};

class CopyEngineBrokenSource : public CopyEngine, public testing::WithParamInterface<BrokenCase> {
  protected:
    // A good compressed file cut short, one whose header no longer says SZDD, and one whose
    // header declares fewer bytes than its stream expands to.
    void MakeBroken(const std::string& truncatedName, const std::string& damagedName,
                    const std::string& longerName) {
        std::string bytes = TextOfSize(50000);
        // The compressed file is read back whole before it is cut, so packed keeps the full stream
        // for the other two variants.
        std::string path = AddCompressedSource(truncatedName, bytes);
        std::string packed;
        ASSERT_TRUE(ReadWholeFile(path, &packed));
        ASSERT_TRUE(WriteWholeFile(path, packed.substr(0, packed.size() / 2)));
        // Longer is copied before packed[1] is changed, so it keeps a valid magic and differs only
        // in the declared length.
        std::string longer = packed;
        const size_t lengthOffset = 10; // the expanded length, little-endian, after the magic
        // Bytes 0x10 and 0x27, read lowest first, make 0x2710.
        longer[lengthOffset] = '\x10';
        longer[lengthOffset + 1] = '\x27'; // 10000 bytes declared of 50000
        longer[lengthOffset + 2] = longer[lengthOffset + 3] = '\0';
        ASSERT_TRUE(WriteWholeFile(source_.Join(longerName), longer));
        // Changing the second magic byte is enough to make the header no longer read as SZDD.
        packed[1] = 'Y';
        ASSERT_TRUE(WriteWholeFile(source_.Join(damagedName), packed));
    }
};

TEST_P(CopyEngineBrokenSource, ReportsCannotCreateAndFails) {
    const BrokenCase& c = GetParam();
    MakeBroken("CUT.DL_", "BAD.DL_", "LONG.DL_");
    const char* sources[] = {"CUT.DL_", "BAD.DL_", "LONG.DL_"};
    for (const char* sourceName : sources) {
        BoxAnswerer answerer(0, IDOK);
        // All three damaged sources must fail with the same "Cannot create file" box. IFF_OPTIONAL
        // does not hide it, unlike for a missing source; only IFF_SILENT does.
        EXPECT_EQ(Copy(sourceName, c.installedName, c.flags), 0) << sourceName;
        ASSERT_EQ(static_cast<int>(answerer.Count()), c.boxes) << sourceName;
        if (c.boxes) {
            EXPECT_EQ(answerer.Texts()[0],
                      "Cannot create file\n\"" + Target(c.installedName) + "\"");
        }
    }
}

const BrokenCase BROKEN_CASES[] = {
    {"Reported", "CUT.DLL", 0, 1},
    {"Optional", "CUT.DLL", IFF_OPTIONAL, 1},
    {"Silent", "CUT.DLL", IFF_SILENT, 0},
};

INSTANTIATE_TEST_SUITE_P(Sources, CopyEngineBrokenSource, testing::ValuesIn(BROKEN_CASES),
                         [](const testing::TestParamInfo<BrokenCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(CopyEngine, TargetHeldOpenWithoutSharingIsLocked) {
    AddSource("README.TXT", "read me");
    AddSource("LICENCE.TXT", "licence");
    // A successful copy first leaves Written set, so the check below shows that a failed copy
    // resets it.
    ASSERT_EQ(Copy("LICENCE.TXT", "LICENCE.TXT", 0), 1);
    ASSERT_TRUE(WriteWholeFile(Target("README.TXT"), "old"));
    // A share mode of 0 keeps the engine from opening the target at all while this handle is held.
    HANDLE holder = CreateFileA(Target("README.TXT").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    BoxAnswerer answerer(0, IDOK);

    EXPECT_EQ(Copy("README.TXT", "README.TXT", 0), 0);
    // The copy before it wrote a file; this one wrote nothing.
    EXPECT_FALSE(GetLastCopiedFile()->Written);

    CloseHandle(holder);
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "Cannot write to file\n\"" + Target("README.TXT") +
                                       "\"!\nFile is probably read-only or opened by another "
                                       "process.");
    // The failed copy must leave the old content untouched.
    EXPECT_EQ(ReadTarget("README.TXT"), "old");
}

TEST_F(CopyEngine, OnlyIfNewerKeepsATargetOfTheSameTime) {
    AddSource("ORDER.TXT", "new order");
    ASSERT_TRUE(WriteWholeFile(Target("ORDER.TXT"), "own order"));
    ASSERT_TRUE(SetWriteTime(Target("ORDER.TXT"), sourceTime_));

    // A target with the same write time as the source counts as not older: it is kept, and the
    // call still reports success.
    EXPECT_EQ(Copy("ORDER.TXT", "ORDER.TXT", IFF_ONLY_IF_NEWER), 1);
    EXPECT_EQ(ReadTarget("ORDER.TXT"), "own order");

    // Once the target is older than the source, it is replaced.
    ASSERT_TRUE(SetWriteTime(Target("ORDER.TXT"), MakeTime(2002, 1, 1)));
    EXPECT_EQ(Copy("ORDER.TXT", "ORDER.TXT", IFF_ONLY_IF_NEWER), 1);
    EXPECT_EQ(ReadTarget("ORDER.TXT"), "new order");
}

TEST_F(CopyEngine, OnlyIfAbsentKeepsAnExistingTargetAndFails) {
    AddSource("PAPERS.INI", "[Papers]\nA4=210,297\n");
    ASSERT_TRUE(WriteWholeFile(Target("PAPERS.INI"), "[Papers]\nMine=1,1\n"));
    // With IFF_ONLY_IF_ABSENT, an existing target makes the copy fail and stay unwritten, unlike
    // IFF_ONLY_IF_NEWER.
    EXPECT_EQ(Copy("PAPERS.INI", "PAPERS.INI", IFF_ONLY_IF_ABSENT), 0);
    EXPECT_EQ(ReadTarget("PAPERS.INI"), "[Papers]\nMine=1,1\n");

    RemoveTree(Target("PAPERS.INI"));
    EXPECT_EQ(Copy("PAPERS.INI", "PAPERS.INI", IFF_ONLY_IF_ABSENT), 1);
    EXPECT_EQ(ReadTarget("PAPERS.INI"), "[Papers]\nA4=210,297\n");
}

TEST_F(CopyEngine, SilentHidesTargetErrorsButNotAMissingSource) {
    AddSource("KLOVAEN.HLP", "help");
    ASSERT_TRUE(WriteWholeFile(Target("KLOVAEN.HLP"), "old help"));
    // A read-only target makes the write fail, and IFF_SILENT must keep that failure from showing
    // a box.
    SetFileAttributesA(Target("KLOVAEN.HLP").c_str(), FILE_ATTRIBUTE_READONLY);
    BoxAnswerer answerer(0, IDOK);

    EXPECT_EQ(Copy("KLOVAEN.HLP", "KLOVAEN.HLP", IFF_SILENT), 0);
    EXPECT_EQ(answerer.Count(), 0u);
    SetFileAttributesA(Target("KLOVAEN.HLP").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadTarget("KLOVAEN.HLP"), "old help");

    EXPECT_EQ(Copy("KLOVAEN.CH_", "KLOVAEN.CHM", IFF_SILENT), 0);
    // A missing source is still reported under IFF_SILENT; the test waits for that box before
    // reading its text.
    ASSERT_TRUE(answerer.WaitForBoxes(1));
    EXPECT_EQ(answerer.Texts()[0].rfind("Setup cannot open some source component (KLOVAEN.CH_)", 0),
              0u);
}

// Two-row tables: the first row's target is read-only, the second row is a plain file.
TEST_F(CopyEngine, ReadOnlyTargetStopsARequiredRowOnly) {
    AddSource("KLOVAEN.DRV", "driver");
    AddSource("ABOUT.TXT", "about");
    const DWORD firstRowFlags[] = {0, IFF_OPTIONAL};
    for (DWORD flags : firstRowFlags) {
        // Removed at the start of each pass so that the second row's file, left by the optional
        // pass, cannot decide the check.
        RemoveTree(Target("ABOUT.TXT"));
        ASSERT_TRUE(WriteWholeFile(Target("KLOVAEN.DRV"), "old driver"));
        SetFileAttributesA(Target("KLOVAEN.DRV").c_str(), FILE_ATTRIBUTE_READONLY);
        InstallFileEntry table[] = {
            {nullptr, "KLOVAEN.DRV", flags},
            {nullptr, "ABOUT.TXT", IFF_GROUP_SHORTCUT},
            {nullptr, nullptr, 0},
        };
        BoxAnswerer answerer(0, IDOK);

        BOOL finished = CopyFileTable(table, target_.Path().c_str());

        bool optional = flags & IFF_OPTIONAL;
        // A required first row stops the table (FALSE), and an optional one lets the table go on.
        // The write error is reported in both cases.
        EXPECT_EQ(finished, optional ? TRUE : FALSE);
        ASSERT_EQ(answerer.Count(), 1u);
        EXPECT_EQ(answerer.Texts()[0].rfind("Cannot write to file\n", 0), 0u);
        EXPECT_EQ(table[0].Flags & IFF_INSTALLED, 0u);
        EXPECT_EQ((table[1].Flags & IFF_INSTALLED) != 0, optional);
        EXPECT_EQ(PathExists(Target("ABOUT.TXT")), optional);
        // The read-only bit is cleared so the next pass can rewrite the file.
        SetFileAttributesA(Target("KLOVAEN.DRV").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(CopyEngine, SkippedBetaRowStillShowsItsName) {
    AddSource("NEW.TXT", "news");
    AddSource("BETA.TXT", "beta notes");
    ASSERT_NE(OpenProgressWindow(), nullptr);

    ASSERT_TRUE(CopyFileTable(DocumentFileTable, target_.Path().c_str()));

    // BETA.TXT is not the last row: read the text as the row is passed.
    InstallFileEntry betaOnly[] = {DocumentFileTable[1], {nullptr, nullptr, 0}};
    ASSERT_TRUE(CopyFileTable(betaOnly, target_.Path().c_str()));
    char text[PROGRESS_TEXT_BYTES] = "";
    GetDlgItemTextA(SetupState.hProgressDlg, IDC_PROGRESS_TEXT, text, ARRAYSIZE(text));
    EXPECT_STREQ(text, "Now copying BETA.TXT file...");
    // Without BetaBuild, the row is passed over: nothing is written and it is not marked, though
    // its name was still shown.
    EXPECT_FALSE(PathExists(Target("BETA.TXT")));
    EXPECT_EQ(DocumentFileTable[1].Flags & IFF_INSTALLED, 0u);
    EXPECT_NE(DocumentFileTable[0].Flags & IFF_INSTALLED, 0u);

    // With BetaBuild set, the same row is copied.
    SetupState.BetaBuild = TRUE;
    ASSERT_TRUE(CopyFileTable(betaOnly, target_.Path().c_str()));
    EXPECT_EQ(ReadTarget("BETA.TXT"), "beta notes");
}

TEST_F(CopyEngine, MarksCopiedRowsAndRemembersTheUninstaller) {
    AddCompressedSource("UNINSTKL.EX_", "MZ uninstaller");
    AddSource("README.TXT", "read me");
    InstallFileEntry table[] = {
        {nullptr, "README.TXT", IFF_GROUP_SHORTCUT},
        {"NETSETUP.EX_", "NETSETUP.EXE", IFF_OPTIONAL},
        {"UNINSTKL.EX_", "UNINSTKL.EXE", IFF_UNINSTALLER},
        {nullptr, nullptr, 0},
    };

    ASSERT_TRUE(CopyFileTable(table, target_.Path().c_str()));

    EXPECT_EQ(table[0].Flags, IFF_GROUP_SHORTCUT | IFF_INSTALLED);
    EXPECT_EQ(table[1].Flags, IFF_OPTIONAL);
    EXPECT_EQ(table[2].Flags, IFF_UNINSTALLER | IFF_INSTALLED);
    // The IFF_UNINSTALLER row records its installed name in SetupState.UninstallerName.
    EXPECT_STREQ(SetupState.UninstallerName, "UNINSTKL.EXE");
    EXPECT_EQ(ReadTarget("UNINSTKL.EXE"), "MZ uninstaller");
}

TEST_F(CopyEngine, MissingRequiredRowStopsTheTable) {
    AddSource("ABOUT.TXT", "about");
    InstallFileEntry table[] = {
        {"KLOVAW32.EX_", "KLOVAW32.EXE", 0},
        {nullptr, "ABOUT.TXT", IFF_GROUP_SHORTCUT},
        {nullptr, nullptr, 0},
    };
    BoxAnswerer answerer(0, IDOK);

    // The first, required row has no source, so the table fails there and the later row is never
    // copied or marked.
    EXPECT_FALSE(CopyFileTable(table, target_.Path().c_str()));

    EXPECT_EQ(answerer.Count(), 1u);
    EXPECT_FALSE(PathExists(Target("ABOUT.TXT")));
    EXPECT_EQ(table[1].Flags & IFF_INSTALLED, 0u);
}

TEST(CompressedName, IsDecidedByTheLastCharacterOfTheExtension) {
    struct {
        const char* path;
        BOOL compressed;
    } cases[] = {
        {"KLOVAW32.DL_", TRUE},
        {"C:\\Medium\\ARCHIVE.KL_", TRUE},
        {"PDFXVDe.xm_", TRUE},
        {"NAME._", TRUE},
        {"KLOVA.URL", FALSE},
        {"README", FALSE},
        {"NAME.", FALSE},
        {"C:\\DIR.X_\\README", FALSE},
        {"C:\\DIR_\\NAME.TXT", FALSE},
        {"", FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCompressedName(c.path), c.compressed) << c.path;
}

TEST_F(CopyEngine, FileWriteTimeOfPresentAndMissingFiles) {
    std::string path = AddSource("ABOUT.TXT", "about");
    FILETIME time = {};
    ASSERT_TRUE(GetFileWriteTime(path.c_str(), &time));
    EXPECT_TRUE(SameTime(time, sourceTime_));
    // A missing file reports false.
    EXPECT_FALSE(GetFileWriteTime(source_.Join("NONE.TXT").c_str(), &time));
}

TEST_F(CopyEngine, ProgressWindowCutsLongPathsWithAnEllipsis) {
    HWND dialog = OpenProgressWindow();
    ASSERT_NE(dialog, nullptr);
    LONG style = GetWindowLongA(GetDlgItem(dialog, IDC_PROGRESS_TEXT), GWL_STYLE);
    // SS_PATHELLIPSIS lets the static control shorten a long path when it draws it.
    EXPECT_EQ(style & SS_PATHELLIPSIS, SS_PATHELLIPSIS);

    SetProgressText("KLOVAS32.DLL", IDS_NOW_REGISTERING);
    char text[PROGRESS_TEXT_BYTES] = "";
    GetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, text, ARRAYSIZE(text));
    EXPECT_STREQ(text, "Now registering KLOVAS32.DLL file...");

    std::string longName(400, 'n');
    SetProgressText(longName.c_str(), IDS_NOW_COPYING);
    GetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, text, ARRAYSIZE(text));
    // The stored text itself is cut to fit PROGRESS_TEXT_BYTES with its terminating null, so a
    // 400-character name leaves PROGRESS_TEXT_BYTES - 1 characters.
    EXPECT_EQ(lstrlenA(text), PROGRESS_TEXT_BYTES - 1);
}

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // GWLP_USERDATA holds a pointer to the test's counter, set before any WM_APP is posted.
    if (message == WM_APP)
        ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(PumpMessages, DispatchesWaitingMessagesAndKeepsQuit) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KlovaPumpTest";
    RegisterClassA(&windowClass);
    // HWND_MESSAGE makes a message-only window, which receives posted messages without anything
    // being shown.
    HWND window = CreateWindowA("KlovaPumpTest", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    int count = 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count));

    for (int i = 0; i < 3; ++i)
        PostMessageA(window, WM_APP, 0, 0);
    PumpMessages();
    // All three posted messages must be dispatched in one call, and the queue left empty.
    EXPECT_EQ(count, 3);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));

    PostQuitMessage(7);
    // PumpMessages must leave WM_QUIT in the queue with its exit code, 7 here, so an outer loop
    // can still see it.
    PumpMessages();
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);

    // The class is unregistered so that a later registration under the same name starts fresh.
    DestroyWindow(window);
    UnregisterClassA("KlovaPumpTest", windowClass.hInstance);
}

} // namespace
