// What may be an installation directory, decided against the folders of this prefix as the
// system and the shell report them, in the spellings a user or a damaged record could give.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cctype>
#include <string>
#include <vector>

#include "ProtectedFolders.h"
#include "TestFiles.h"
#include "install/InstallPath.h"

namespace {

// Upper case made lower and lower case upper (the prefix's paths are ASCII).
std::string Swapped(std::string text) {
    // Each char goes through unsigned char because passing a negative char to isupper or toupper
    // is undefined; digits and backslashes come back unchanged.
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(isupper(u) ? tolower(u) : toupper(u));
    }
    return text;
}

// Text before the last backslash, so "C:\\Users\\x" gives "C:\\Users"; a path without a backslash
// comes back whole, since rfind gives npos.
std::string Parent(const std::string& path) {
    return path.substr(0, path.rfind('\\'));
}

// The label printed when a case fails, and the directory given to the check.
struct DirCase {
    std::string what;
    std::string dir;
};

// Every case must be refused, including folders that do not exist yet, that lie inside a protected
// folder, or that hold one.
TEST(SafeInstallDirectory, RefusesRootsSystemAndUserFoldersInEverySpelling) {
    std::string profile = SpecialFolder(CSIDL_PROFILE);
    std::string users = Parent(profile);
    std::string programFiles = SpecialFolder(CSIDL_PROGRAM_FILES);
    // The buffer starts empty, so an unset variable gives an empty case, which the loop reports
    // instead of testing.
    char w6432[MAX_PATH] = "";
    GetEnvironmentVariableA("ProgramW6432", w6432, ARRAYSIZE(w6432));
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(programFiles.empty());
    // The short-name cases only test a second spelling when the 8.3 name differs from the long
    // one.
    ASSERT_NE(ShortPathOf(programFiles), programFiles) << "no short name to test with";

    // Other spellings and places first; then each protected folder as the shell names it.
    std::vector<DirCase> cases = {
        {"bare drive", "C:"},
        {"root through a parent", WindowsFolder() + "\\.."},
        {"share root", "\\\\server\\share"},
        {"share root with backslash", "\\\\server\\share\\"},
        {"relative", "Klova"},
        {"pattern", TempFolder() + "\\Klo*"},
        {"Windows, other case, backslash", Swapped(WindowsFolder()) + "\\"},
        {"inside Windows, not there yet", WindowsFolder() + "\\Klova\\Plot"},
        {"inside Windows, short name", ShortPathOf(SystemFolder()) + "\\Klova"},
        {"Program Files, short name", ShortPathOf(programFiles)},
        {"Program Files, backslash", programFiles + "\\"},
        {"Program Files of the other view", w6432},
        {"another profile, not there", users + "\\Somebody"},
        {"Documents, other case", Swapped(SpecialFolder(CSIDL_PERSONAL))},
        {"temporary folder, backslash", TempFolder() + "\\"},
        {"a folder holding the temporary folder", Parent(TempFolder())},
        {"a folder holding the Start Menu", Parent(SpecialFolder(CSIDL_STARTMENU))},
    };
    // The shell's own list is added after the hand-written spellings, each under its own label.
    for (const ProtectedFolder& folder : ProtectedFolders())
        cases.push_back({folder.what, folder.dir});
    for (const DirCase& c : cases) {
        // An empty directory is reported as a failure instead of checked, because the empty string
        // is refused anyway and would pass without testing the folder.
        if (c.dir.empty()) {
            ADD_FAILURE() << c.what << ": the prefix has no such folder";
            continue;
        }
        EXPECT_FALSE(IsSafeInstallDirectory(c.dir.c_str())) << c.what << ": " << c.dir;
    }
    // Null and empty input are refused as well.
    EXPECT_FALSE(IsSafeInstallDirectory(nullptr));
    EXPECT_FALSE(IsSafeInstallDirectory(""));
}

// Nearness to a protected folder alone must not refuse a directory: siblings, children and new
// folders all pass.
TEST(SafeInstallDirectory, AcceptsOrdinaryFoldersAlsoBesideAndBelowProtectedOnes) {
    // The folder is created so that its short name and its spelling with a backslash name a
    // directory that exists.
    ScratchDir scratch("safe");
    std::string existing = scratch.Join("Klova");
    ASSERT_TRUE(CreateDirectoryA(existing.c_str(), nullptr));
    std::string profile = SpecialFolder(CSIDL_PROFILE);
    std::vector<DirCase> cases = {
        {"the default directory", "C:\\Program Files\\Klova32"},
        {"below Program Files, short name",
         ShortPathOf(SpecialFolder(CSIDL_PROGRAM_FILES)) + "\\Klova32"},
        {"a new folder at the root", "C:\\Tools\\Klova"},
        {"a share folder", "\\\\server\\share\\Klova"},
        {"a folder in the temporary folder", existing},
        {"the same with a backslash", existing + "\\"},
        {"the same by its short name", ShortPathOf(existing)},
        {"below Documents", SpecialFolder(CSIDL_PERSONAL) + "\\Klova"},
        {"below the profile", profile + "\\Klova\\Plot"},
        {"the user's own programs", SpecialFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Klova"},
        {"beside Windows", WindowsFolder() + "-Klova"},
    };
    for (const DirCase& c : cases) {
        EXPECT_TRUE(IsSafeInstallDirectory(c.dir.c_str())) << c.what << ": " << c.dir;
    }
}

// Wine's drive Z: holds the whole Unix tree, so the prefix's drive C: shows there again: a
// second drive letter for the Windows directory, which only the file objects reveal.
TEST(SafeInstallDirectory, AnotherDriveForAProtectedFolderIsThatFolder) {
    // GetEnvironmentVariableA returns the size it needs when the buffer is too small, so a length
    // of at least the buffer's size means the prefix did not fit.
    char prefix[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, ARRAYSIZE(prefix));
    if (length == 0 || length >= ARRAYSIZE(prefix) || prefix[0] != '/')
        GTEST_SKIP() << "not a Wine prefix with a Unix path";
    std::string windows = "Z:" + std::string(prefix) + "/drive_c/windows";
    for (char& c : windows)
        c = c == '/' ? '\\' : c;
    // win.ini there confirms that this path reaches the prefix's Windows directory.
    ASSERT_TRUE(PathExists(windows + "\\win.ini")) << windows;
    EXPECT_FALSE(IsSafeInstallDirectory(windows.c_str())) << windows;
    EXPECT_FALSE(IsSafeInstallDirectory((windows + "\\Klova").c_str())) << windows;
    // A name that only begins with the Windows path is accepted, so the match must end at a path
    // component.
    EXPECT_TRUE(IsSafeInstallDirectory((windows + "-Klova").c_str())) << windows;
    // Drive C: itself there: it holds the Windows directory.
    std::string driveC = windows.substr(0, windows.rfind('\\'));
    EXPECT_FALSE(IsSafeInstallDirectory(driveC.c_str())) << driveC;
}

// Trailing backslash, other case and short name all name one directory; the parent and a name with
// a suffix do not.
TEST(SameInstallDirectory, SpellingsOfOneDirectory) {
    ScratchDir scratch("same");
    std::string dir = scratch.Join("Klova Plotter");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    EXPECT_TRUE(IsSameInstallDirectory(dir.c_str(), (dir + "\\").c_str()));
    EXPECT_TRUE(IsSameInstallDirectory(dir.c_str(), Swapped(dir).c_str()));
    EXPECT_TRUE(IsSameInstallDirectory(dir.c_str(), ShortPathOf(dir).c_str()));
    EXPECT_FALSE(IsSameInstallDirectory(dir.c_str(), scratch.Path().c_str()));
    EXPECT_FALSE(IsSameInstallDirectory(dir.c_str(), (dir + "2").c_str()));

    std::string file = dir + "\\README.TXT";
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    // The file exists here, while NEW.TXT below is not created, so a path inside may also be one
    // not yet made.
    EXPECT_TRUE(IsPathInsideDirectory(file.c_str(), ShortPathOf(dir).c_str()));
    EXPECT_TRUE(IsPathInsideDirectory((ShortPathOf(dir) + "\\NEW.TXT").c_str(), dir.c_str()));
    // The ".." leads back to the scratch folder, so the path is outside despite its spelled
    // prefix.
    EXPECT_FALSE(IsPathInsideDirectory((dir + "\\..\\README.TXT").c_str(), dir.c_str()));
    // A directory does not count as inside itself.
    EXPECT_FALSE(IsPathInsideDirectory(dir.c_str(), dir.c_str()));
    EXPECT_FALSE(IsPathInsideDirectory((dir + "2\\README.TXT").c_str(), dir.c_str()));
}

} // namespace
