/*
 * Tests how setup deals with a previous installation. HandlePreviousInstallation reads the IPath
 * and IPath2 values under the product key, may ask through a message box, and removes the old
 * files through RemovePreviousFiles. Each test starts from a cleared product key and setup state,
 * an old\Klova directory filled with the eight known files in mixed attributes, and an empty new
 * target. BoxAnswerer stands in for the user: it answers boxes and records how many appeared and
 * their texts. The tests cover which recorded values are trusted at all, which answers remove
 * files, and which files and directories must survive.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "TestState.h"
#include "BoxAnswerer.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/Cleanup.h"
#include "install/InstallPath.h"
#include "setup/SetupState.h"

namespace {

// Files the setup knows (table rows and the three patterns), in various attribute states.
const char* const KnownFiles[] = {"KLOVAW32.DLL", "README.TXT", "HPGL2.DRV", "HPGL2.HLP",
                                  "ASCII.PLT",    "OWN.INI",    "MY.PEN",    "KLOVAEN.GID"};

// The directories a previous installation recorded (a null one is left unset).
void SetRecordedPaths(const char* iPath, const char* iPath2) {
    // ASSERT in a void helper only returns from the helper; the calling test carries on after a
    // failed write.
    if (iPath) {
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "IPath", iPath));
    }
    if (iPath2) {
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, "IPath2", iPath2));
    }
}

void FillOldInstallation(const std::string& dir) {
    for (const char* name : KnownFiles)
        ASSERT_TRUE(WriteWholeFile(dir + "\\" + name, name));
    // Read-only and hidden files are included so that removing all eight known files proves the
    // cleanup clears these attributes first.
    SetFileAttributesA((dir + "\\README.TXT").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((dir + "\\HPGL2.DRV").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((dir + "\\OWN.INI").c_str(), FILE_ATTRIBUTE_HIDDEN);
}

int CountKnownFiles(const std::string& dir) {
    int count = 0;
    for (const char* name : KnownFiles)
        count += PathExists(dir + "\\" + name) ? 1 : 0;
    return count;
}

// Eight, the number of entries in KnownFiles.
const int AllKnown = static_cast<int>(sizeof(KnownFiles) / sizeof(KnownFiles[0]));

class Cleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        // Any value left by a previous test or a real installation would change what
        // HandlePreviousInstallation finds, so the product key goes first.
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        // The installation sits one level below old_, so tests can check whether an emptied parent
        // is removed too.
        old_ = root_.Join("old");
        oldDir_ = old_ + "\\Klova";
        newDir_ = root_.Join("new");
        CreateDirectoryA(old_.c_str(), nullptr);
        CreateDirectoryA(oldDir_.c_str(), nullptr);
        CreateDirectoryA(newDir_.c_str(), nullptr);
        FillOldInstallation(oldDir_);
    }
    void TearDown() override {
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        ResetSetupStateForTest();
    }
    ScratchDir root_{"cleanup"};
    std::string old_, oldDir_, newDir_;
};

TEST_F(Cleanup, NothingToCleanAsksNothing) {
    std::string vanished = root_.Join("vanished");
    std::string otherCase = newDir_;
    // Flips the case of every letter, so the recorded path differs from the target only in case.
    for (char& c : otherCase)
        c = isupper(static_cast<unsigned char>(c)) ? static_cast<char>(tolower(c))
                                                   : static_cast<char>(toupper(c));
    struct {
        const char* what;
        const char* iPath;
        const char* iPath2;
        const char* target;
    } cases[] = {
        {"no values", nullptr, nullptr, newDir_.c_str()},
        {"vanished IPath2", nullptr, vanished.c_str(), newDir_.c_str()},
        {"vanished IPath", vanished.c_str(), nullptr, newDir_.c_str()},
        {"same directory, other case", nullptr, otherCase.c_str(), newDir_.c_str()},
        {"same directory, trailing backslash", oldDir_.c_str(), nullptr, (oldDir_ + "\\").c_str()},
    };
    std::string trailing = oldDir_ + "\\";
    // The temporary built in the initializer lives only until the end of that statement, so target
    // is repointed at trailing, which lives through the loop.
    cases[4].target = trailing.c_str();
    for (auto& c : cases) {
        // Each case starts with no recorded values; SetRecordedPaths writes only the values that
        // are not null.
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        SetRecordedPaths(c.iPath, c.iPath2);
        BoxAnswerer boxes(0, IDYES);
        EXPECT_TRUE(HandlePreviousInstallation(c.target)) << c.what;
        EXPECT_EQ(boxes.Count(), 0u) << c.what;
        // None of these cases may ask a question or remove a known file.
        EXPECT_EQ(CountKnownFiles(oldDir_), AllKnown) << c.what;
    }
}

TEST_F(Cleanup, AnswerDecidesWhatHappens) {
    struct {
        int answer;
        BOOL result;
        bool removed;
    } cases[] = {{IDNO, TRUE, false}, {IDCANCEL, FALSE, false}, {IDYES, TRUE, true}};
    for (auto& c : cases) {
        // Both values name the old directory, so one question is expected, naming the old and new
        // directories.
        SetRecordedPaths(oldDir_.c_str(), oldDir_.c_str());
        BoxAnswerer boxes;
        boxes.Queue(c.answer);
        EXPECT_EQ(HandlePreviousInstallation(newDir_.c_str()), c.result) << c.answer;
        ASSERT_EQ(boxes.Count(), 1u);
        std::string text = boxes.Texts()[0];
        EXPECT_NE(text.find("previous KLOVA installation has placed to the\n" + oldDir_ +
                            "\ndirectory.\nNow you want to place KLOVA to the\n" + newDir_ +
                            "\ndirectory.\n\nWould you like to remove the files"),
                  std::string::npos)
            << text;
        // Only IDYES removes files, while IDNO still lets setup go on (TRUE) and IDCANCEL stops it
        // (FALSE).
        EXPECT_EQ(CountKnownFiles(oldDir_), c.removed ? 0 : AllKnown) << c.answer;
    }
    // The emptied directory went, and so did its emptied parent.
    EXPECT_FALSE(PathExists(oldDir_));
    EXPECT_FALSE(PathExists(old_));
    EXPECT_TRUE(PathExists(newDir_));
}

TEST_F(Cleanup, RemovedWithoutQuestion) {
    // Only the default directory recorded, or an unattended run.
    ASSERT_FALSE(PathExists(DefaultTargetDir)) << "a default installation is in the way";
    ASSERT_TRUE(CreateDirectoryA(DefaultTargetDir, nullptr));
    FillOldInstallation(DefaultTargetDir);
    SetRecordedPaths(DefaultTargetDir, nullptr);
    {
        // IDCANCEL as the default answer means any box that did appear would also stop setup.
        BoxAnswerer boxes(0, IDCANCEL);
        EXPECT_TRUE(HandlePreviousInstallation(newDir_.c_str()));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_FALSE(PathExists(DefaultTargetDir));
    RemoveTree(DefaultTargetDir);
    // Removing emptied parent directories must stop before C:\Program Files.
    EXPECT_TRUE(PathExists("C:\\Program Files"));

    SetRecordedPaths(oldDir_.c_str(), oldDir_.c_str());
    // With AutoInstall set, even a non-default recorded directory is cleaned without asking.
    SetupState.AutoInstall = TRUE;
    {
        BoxAnswerer boxes(0, IDCANCEL);
        EXPECT_TRUE(HandlePreviousInstallation(newDir_.c_str()));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_FALSE(PathExists(oldDir_));
}

// These names are close to known ones: a .PLT file that is not ASCII.PLT, an extension that only
// begins with .ini, and two directories, one named like an .INI file. All of them must stay while
// the eight known files go.
TEST_F(Cleanup, UserFilesAndSubdirectoriesStayWithTheirDirectory) {
    ASSERT_TRUE(WriteWholeFile(oldDir_ + "\\MYPLOT.PLT", "user"));
    ASSERT_TRUE(WriteWholeFile(oldDir_ + "\\notes.ini-old", "user"));
    ASSERT_TRUE(CreateDirectoryA((oldDir_ + "\\Plots").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((oldDir_ + "\\SUB.INI").c_str(), nullptr));
    RemovePreviousFiles(oldDir_.c_str());
    EXPECT_EQ(CountKnownFiles(oldDir_), 0);
    EXPECT_TRUE(PathExists(oldDir_ + "\\MYPLOT.PLT"));
    EXPECT_TRUE(PathExists(oldDir_ + "\\notes.ini-old"));
    EXPECT_TRUE(PathExists(oldDir_ + "\\Plots"));
    EXPECT_TRUE(PathExists(oldDir_ + "\\SUB.INI"));
}

TEST_F(Cleanup, NewTargetInsideTheOldTreeSurvives) {
    // The old directory's parent is the new target: emptying the old one must not take the
    // (still empty) target with it.
    SetRecordedPaths(oldDir_.c_str(), oldDir_.c_str());
    SetupState.AutoInstall = TRUE;
    // Here the target is old_, the parent of the recorded oldDir_.
    EXPECT_TRUE(HandlePreviousInstallation(old_.c_str()));
    EXPECT_EQ(CountKnownFiles(oldDir_), 0);
    EXPECT_TRUE(PathExists(old_));
}

// Recorded values that name no installation of ours: relative to the current directory (put on
// drive C: here, or "C:" would only name the root of C: and prove nothing), a root in another
// spelling, a drive root, a pattern, the medium the setup runs from. None is proposed, none is
// cleaned.
TEST_F(Cleanup, RecordsThatAreNoInstallationAreNeverCleaned) {
    // Installations are filled in the current directory, in its Klova subdirectory and on the
    // medium, so each wrongly trusted record would show as missing files.
    std::string current = root_.Join("current");
    std::string medium = root_.Join("medium");
    for (const std::string& dir : {current, current + "\\Klova", medium}) {
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        FillOldInstallation(dir);
    }
    // A file in the root of C: catches any case that ends up cleaning the drive root.
    const char probe[] = "C:\\KLOVA-CLEANUP-PROBE.INI";
    ASSERT_TRUE(WriteWholeFile(probe, "keep"));
    char source[MAX_PATH];
    // SourceDirOverride is set to point into this buffer, which lives until the end of the test.
    lstrcpynA(source, medium.c_str(), ARRAYSIZE(source));
    char saved[MAX_PATH];
    GetCurrentDirectoryA(ARRAYSIZE(saved), saved);
    // Relative and drive-relative records resolve against this directory, so they would reach the
    // filled Klova subdirectory.
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));

    // Dropping the first two characters removes "C:", leaving a path rooted at the current drive.
    std::string rooted = current.substr(2) + "\\Klova"; // "\\users\\...": on the current drive
    std::string pattern = current + "\\Klov*";
    struct {
        const char* what;
        std::string recorded;
        std::string dir; // where its files are
    } cases[] = {
        {"drive root", "C:\\", ""},
        {"bare drive", "C:", current},
        {"drive-relative", "C:Klova", current + "\\Klova"},
        {"relative", "Klova", current + "\\Klova"},
        {"rooted without drive", rooted, current + "\\Klova"},
        {"pattern", pattern, current + "\\Klova"},
        {"root, dotted", "C:\\.", ""},
        {"root, through a parent", "C:\\windows\\..", ""},
        {"the medium", medium + "\\", medium},
    };
    for (const auto& c : cases) {
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        SetRecordedPaths(c.recorded.c_str(), c.recorded.c_str());
        SetupState.SourceDirOverride = source;
        SetupState.AutoInstall = TRUE;
        char found[MAX_PATH];
        // LoadInstallPath must reject every one of these records, both with TRUE and with FALSE as
        // its last argument.
        EXPECT_EQ(LoadInstallPath(found, ARRAYSIZE(found), TRUE), nullptr) << c.what;
        EXPECT_EQ(LoadInstallPath(found, ARRAYSIZE(found), FALSE), nullptr) << c.what;
        BoxAnswerer boxes(0, IDYES);
        EXPECT_TRUE(HandlePreviousInstallation(newDir_.c_str())) << c.what;
        EXPECT_EQ(boxes.Count(), 0u) << c.what;
        // An empty dir marks a root case; there the probe file is the check.
        if (!c.dir.empty()) {
            EXPECT_EQ(CountKnownFiles(c.dir), AllKnown) << c.what;
        }
        EXPECT_TRUE(PathExists(probe)) << c.what;
        // The reset clears SourceDirOverride and AutoInstall, which is why both are set again at
        // the top of each case.
        ResetSetupStateForTest();
    }

    // The same directory recorded by its full path is an installation, and is cleaned.
    SetRecordedPaths(nullptr, (current + "\\Klova").c_str());
    SetupState.AutoInstall = TRUE;
    EXPECT_TRUE(HandlePreviousInstallation(newDir_.c_str()));
    EXPECT_EQ(CountKnownFiles(current + "\\Klova"), 0);

    // The working directory and the probe are restored only here, after the last check.
    SetCurrentDirectoryA(saved);
    DeleteFileA(probe);
}

TEST_F(Cleanup, DeleteFileForcedCases) {
    std::string file = root_.Join("RO.TXT");
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    SetFileAttributesA(file.c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(ClearReadOnlyHidden(file.c_str()));
    // Only the read-only and hidden bits are cleared, and archive is left as it was.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(DeleteFileForced(file.c_str()));
    EXPECT_FALSE(PathExists(file));
    // A file that is already missing counts as deleted.
    EXPECT_TRUE(DeleteFileForced(file.c_str())); // nothing there
    // A directory path is reported as success but left in place.
    EXPECT_TRUE(DeleteFileForced(old_.c_str())); // a directory is not a file
    EXPECT_TRUE(PathExists(old_));
}

TEST_F(Cleanup, OverlongPathsNeitherCrashNorCut) {
    std::string longValue(300, 'x');
    // A 303-character record is longer than MAX_PATH; it must be dropped without a box rather than
    // cut to fit.
    SetRecordedPaths(nullptr, ("C:\\" + longValue).c_str());
    {
        BoxAnswerer boxes(0, IDYES);
        EXPECT_TRUE(HandlePreviousInstallation(newDir_.c_str()));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    // A directory whose joined names no longer fit 260 characters: those files are skipped.
    std::string deep = root_.Path() + "\\" + std::string(246 - root_.Path().size(), 'd');
    ASSERT_EQ(deep.size(), 247u);
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(deep + "\\A.INI", "x"));
    RemovePreviousFiles(deep.c_str());
    EXPECT_FALSE(PathExists(deep + "\\A.INI"));
    // The test expects the file and the emptied directory to be gone.
    EXPECT_FALSE(PathExists(deep));
}

} // namespace
