/*
 * Tests the path-string helpers, the Win32 file-handle wrappers, the existence checks and the
 * directory-tree helpers. Most of the string tests are tables of cases that pin down where results
 * get cut when a buffer is too small. String tests work on stack buffers whose capacity is passed
 * explicitly. File and directory tests work inside a ScratchDir of their own. Two tests change
 * process-wide state, the '=C:' environment variable and SetupState.SourceDirOverride, and clear
 * it before they return.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "setup/SetupState.h"
#include "support/FilePath.h"

namespace {

// Copies text into a MAX_PATH stack buffer so the in-place editor can change it. The returned
// pointer is turned into a std::string before the buffer goes out of scope. lstrcpynA cuts any
// text longer than MAX_PATH - 1 characters.
std::string Edit(char* (*edit)(char*), const char* text) {
    char buffer[MAX_PATH];
    lstrcpynA(buffer, text, ARRAYSIZE(buffer));
    return edit(buffer);
}

} // namespace

// The cases expect the name to start after the last backslash or drive colon, and the extension to
// start after the last dot within that name. A dot that appears only in a directory gives null. A
// trailing dot gives an empty but non-null extension, as in 'C:name.'.
TEST(PathStrings, FileNameAndExtension) {
    struct {
        const char* path;
        const char* name;
        const char* extension; // null: none
    } cases[] = {
        {"C:\\dir\\name.txt", "name.txt", "txt"},
        {"C:\\dir.x\\name", "name", nullptr},
        {"a.b.c", "a.b.c", "c"},
        {"C:name.", "name.", ""},
        {"C:\\dir\\", "", nullptr},
        {"", "", nullptr},
        {"plain", "plain", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FindFileName(c.path), c.name) << c.path;
        // EXPECT_STREQ treats two null pointers as equal and a null against any string as unequal.
        // So the null rows check that no extension pointer comes back at all.
        EXPECT_STREQ(FindExtension(c.path), c.extension) << c.path;
    }
}

// FindExtension takes the part after the last dot, but ReplaceExtension cuts the name at its first
// dot, so 'a.b.c' becomes 'a.ext'. A dot in the directory part is ignored. With no dot, '.lnk' is
// appended. The result is cut to the buffer: in 8 bytes, 'abc.' leaves room for only 'lon' before
// the terminator.
TEST(PathStrings, ReplaceExtensionCutsAtTheFirstDot) {
    char path[MAX_PATH] = "C:\\dir.d\\a.b.c";
    EXPECT_STREQ(ReplaceExtension(path, ARRAYSIZE(path), "ext"), "C:\\dir.d\\a.ext");
    char bare[MAX_PATH] = "name";
    EXPECT_STREQ(ReplaceExtension(bare, ARRAYSIZE(bare), "lnk"), "name.lnk");
    char tight[8] = "abc.d";
    EXPECT_STREQ(ReplaceExtension(tight, ARRAYSIZE(tight), "long"), "abc.lon");
}

// RemoveTrailingBackslash drops a single backslash. A doubled one therefore leaves one behind, and
// 'C:\\' becomes the bare drive 'C:'.
TEST(PathStrings, TrailingBackslash) {
    EXPECT_EQ(Edit(RemoveTrailingBackslash, "C:\\"), "C:");
    EXPECT_EQ(Edit(RemoveTrailingBackslash, "C:\\a\\\\"), "C:\\a\\");
    EXPECT_EQ(Edit(RemoveTrailingBackslash, ""), "");

    struct {
        const char* text;
        // size is the capacity passed to AddTrailingBackslash, counting the terminator. The real
        // buffer is 8 bytes, so only size decides the limit. An existing trailing backslash is not
        // doubled, and with size 4, 'ab' plus the backslash uses exactly 3 characters and the
        // terminator.
        int size;
        const char* expected;
    } cases[] = {
        {"", 4, "\\"},       {"C:", 4, "C:\\"},
        {"C:\\", 4, "C:\\"}, {"abc", 4, "ab\\"}, // one short: the last character gives way
        {"ab", 4, "ab\\"},                       // exact fit
        {"x", 1, "x"},                           // no room at all: unchanged
    };
    for (const auto& c : cases) {
        char buffer[8];
        lstrcpynA(buffer, c.text, ARRAYSIZE(buffer));
        EXPECT_STREQ(AddTrailingBackslash(buffer, c.size), c.expected) << c.text << "/" << c.size;
    }
}

// JoinPath adds a backslash only when the directory lacks one, and it cuts silently to the buffer.
// In 8 bytes, 'C:\\abc' plus the backslash fills all 7 characters, so the name is dropped
// entirely. A 400-character directory gives a result of exactly MAX_PATH - 1 characters.
TEST(PathStrings, JoinPathAddsOneBackslash) {
    char buffer[MAX_PATH];
    EXPECT_STREQ(JoinPath(buffer, ARRAYSIZE(buffer), "C:\\a", "b.txt"), "C:\\a\\b.txt");
    EXPECT_STREQ(JoinPath(buffer, ARRAYSIZE(buffer), "C:\\a\\", "b.txt"), "C:\\a\\b.txt");
    char small[8];
    EXPECT_STREQ(JoinPath(small, ARRAYSIZE(small), "C:\\abc", "name"), "C:\\abc\\");
    std::string longDir(400, 'd');
    EXPECT_EQ(lstrlenA(JoinPath(buffer, ARRAYSIZE(buffer), longDir.c_str(), "x")), MAX_PATH - 1);
}

// TrimSpaces strips spaces, tabs, CR and LF from both ends and keeps inner blanks. RemoveSpaces
// drops those characters everywhere. FindTrailingSpaces returns where the trailing run begins,
// except that for an all-blank string it returns one past the start, so the first character
// survives. SkipSpaces passes null through.
TEST(PathStrings, Whitespace) {
    EXPECT_EQ(Edit(TrimSpaces, " \t\r\n a b \r\n\t "), "a b");
    EXPECT_EQ(Edit(TrimSpaces, " \t "), "");
    EXPECT_EQ(Edit(TrimSpaces, ""), "");
    EXPECT_EQ(Edit(RemoveSpaces, " a\tb\nc \xA0"), "abc\xA0"); // 0xA0 is not whitespace
    char text[] = "ab  ";
    EXPECT_EQ(FindTrailingSpaces(text), text + 2);
    char blanks[] = "   ";
    EXPECT_EQ(FindTrailingSpaces(blanks), blanks + 1);
    EXPECT_EQ(SkipSpaces(nullptr), nullptr);
}

// Writes five bytes through a write-only handle, where a read returns 0 bytes, then reopens the
// file for reading. Seeking to 1 and asking for 8 bytes returns the 4 remaining bytes, 'ello', and
// leaves the position at 5, where a further read returns 0. CloseFileHandle returns 0 on success
// and -1 for INVALID_HANDLE_VALUE.
TEST(Files, OpenReadWriteSeekClose) {
    ScratchDir dir("fp");
    std::string path = dir.Join("data.bin");
    FileOpenInfo info;
    HANDLE file = OpenFileHandle(path.c_str(), &info, OF_WRITE | OF_CREATE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // When a FileOpenInfo is passed, the opened file's full path is stored in it. The scratch path
    // is already full, so the two match.
    EXPECT_STREQ(info.fullPath, path.c_str());
    EXPECT_EQ(WriteFileBytes(file, "hello", 5), 5u);
    char byte;
    EXPECT_EQ(ReadFileBytes(file, &byte, 1), 0u); // write-only
    EXPECT_EQ(CloseFileHandle(file), 0);
    EXPECT_EQ(CloseFileHandle(INVALID_HANDLE_VALUE), -1);

    file = OpenFileHandle(path.c_str(), nullptr, OF_READ, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SeekFile(file, 1, FILE_BEGIN), 1u);
    // The buffer starts all zero, so the four bytes read are followed by a terminator for
    // EXPECT_STREQ.
    char text[8] = "";
    EXPECT_EQ(ReadFileBytes(file, text, sizeof(text)), 4u);
    EXPECT_STREQ(text, "ello");
    EXPECT_EQ(SeekFile(file, 0, FILE_CURRENT), 5u);
    EXPECT_EQ(ReadFileBytes(file, text, sizeof(text)), 0u); // end of file
    EXPECT_EQ(CloseFileHandle(file), 0);

    FileOpenInfo missing;
    EXPECT_EQ(OpenFileHandle(dir.Join("none.bin").c_str(), &missing, OF_READ, 0),
              INVALID_HANDLE_VALUE);
    // On a failed open, the Win32 error code is kept in the info block's lastError.
    EXPECT_EQ(missing.lastError, (DWORD)ERROR_FILE_NOT_FOUND);
}

// Each case opens the file through OpenFileHandle with OF_ flags. It then probes with a second
// CreateFileA reader and writer that both share everything, so only the first handle's share mode
// decides whether they open. The last row expects OF_SHARE_DENY_NONE to win over
// OF_SHARE_EXCLUSIVE when both are given.
TEST(Files, ShareModes) {
    ScratchDir dir("share");
    std::string path = dir.Join("f.txt");
    ASSERT_TRUE(WriteWholeFile(path, "x"));
    struct {
        UINT mode;
        bool secondReaderAllowed;
        bool secondWriterAllowed;
    } cases[] = {
        {OF_READ, true, true},
        {OF_READ | OF_SHARE_EXCLUSIVE, false, false},
        {OF_READ | OF_SHARE_DENY_WRITE, true, false},
        {OF_READ | OF_SHARE_DENY_READ, false, true},
        {OF_READ | OF_SHARE_DENY_NONE | OF_SHARE_EXCLUSIVE, true, true},
    };
    for (const auto& c : cases) {
        HANDLE file = OpenFileHandle(path.c_str(), nullptr, c.mode, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(reader != INVALID_HANDLE_VALUE, c.secondReaderAllowed) << std::hex << c.mode;
        EXPECT_EQ(writer != INVALID_HANDLE_VALUE, c.secondWriterAllowed) << std::hex << c.mode;
        // Probes that failed hold INVALID_HANDLE_VALUE, for which CloseFileHandle just returns -1.
        CloseFileHandle(reader);
        CloseFileHandle(writer);
        CloseFileHandle(file);
    }
}

// FileExists is true only for files and IsDirectory only for directories. 'C:\\' counts as neither
// kind of directory here. A 300-character path, longer than MAX_PATH, neither exists nor can be
// created through OpenFileHandle.
TEST(Files, ExistenceTests) {
    ScratchDir dir("exist");
    ASSERT_TRUE(WriteWholeFile(dir.Join("file.txt"), "x"));
    EXPECT_TRUE(FileExists(dir.Join("file.txt").c_str()));
    EXPECT_FALSE(FileExists(dir.Path().c_str())); // a directory is no file
    EXPECT_FALSE(FileExists(dir.Join("none").c_str()));
    EXPECT_TRUE(IsDirectory(dir.Path().c_str()));
    EXPECT_FALSE(IsDirectory(dir.Join("file.txt").c_str()));
    EXPECT_TRUE(DirectoryExists(dir.Path().c_str()));
    EXPECT_TRUE(DirectoryExists("Q:")); // a bare drive, not looked at
    EXPECT_FALSE(DirectoryExists("C:\\"));
    EXPECT_FALSE(IsDirectory("C:\\"));
    std::string longPath = "C:\\" + std::string(300, 'a');
    EXPECT_FALSE(FileExists(longPath.c_str()));
    EXPECT_EQ(OpenFileHandle(longPath.c_str(), nullptr, OF_WRITE | OF_CREATE, 0),
              INVALID_HANDLE_VALUE);
}

// A pattern names no file or directory, also when an entry matches it.
TEST(Files, WildcardNamesNameNothing) {
    ScratchDir dir("wild");
    ASSERT_TRUE(CreateDirectoryA(dir.Join("Klova32").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(dir.Join("Klova32\\README.TXT"), "x"));
    // Each pattern would match the directory made above, or with '*' the file inside it. A lookup
    // that expanded wildcards would therefore report a hit.
    for (const char* name : {"Klova*", "Klova3?", "*"}) {
        std::string path = dir.Join(name);
        EXPECT_FALSE(DirectoryExists(path.c_str())) << name;
        EXPECT_FALSE(IsDirectory(path.c_str())) << name;
        EXPECT_FALSE(FileExists((dir.Join("Klova32\\") + name).c_str())) << name;
        EXPECT_EQ(OpenFileHandle(path.c_str(), nullptr, OF_EXIST, 0), INVALID_HANDLE_VALUE);
        // Nothing "exists" there, and nothing of that name can be made.
        EXPECT_FALSE(CreateDirectoryTree(path.c_str())) << name;
    }
}

// Trimming whitespace leaves nothing in any of these paths, so each call must return FALSE.
TEST(Directories, CreateDirectoryTreeRefusesAPathNamingNothing) {
    for (const char* path : {"", "   ", " \t\r\n"})
        EXPECT_FALSE(CreateDirectoryTree(path)) << "[" << path << "]";
}

// "C:" names the drive's current directory, which the walk must not remove.
TEST(Directories, RemoveEmptyDirectoriesStopsBeforeABareDrive) {
    ScratchDir dir("bare");
    std::string current = dir.Join("current");
    ASSERT_TRUE(CreateDirectoryA(current.c_str(), nullptr));
    // The probe directory sits directly under C:\\. After it is removed, the walk's next parent is
    // the bare 'C:'.
    const char top[] = "C:\\KLOVA-WALK-PROBE";
    ASSERT_TRUE(CreateDirectoryA(top, nullptr));
    // How a process whose working directory is on another drive keeps the one of C:.
    ASSERT_TRUE(SetEnvironmentVariableA("=C:", current.c_str()));
    char path[MAX_PATH];
    lstrcpynA(path, top, ARRAYSIZE(path));
    // During the walk, '=C:' points at the scratch 'current' directory, so an attempt to remove
    // 'C:' would resolve to that empty directory and delete it.
    RemoveEmptyDirectories(path);
    SetEnvironmentVariableA("=C:", nullptr);
    EXPECT_FALSE(PathExists(top));
    EXPECT_TRUE(PathExists(current));
    // Removes the probe in case the walk left it in place.
    RemoveDirectoryA(top);
}

// Surrounding whitespace and the trailing backslash are stripped before creating. A doubled
// backslash fails the call after C has already been made, and C is kept. A path through a file
// fails, as do a bare server or share name and a path longer than MAX_PATH.
TEST(Directories, CreateDirectoryTree) {
    ScratchDir dir("tree");
    std::string padded = "  \t" + dir.Join("A\\B\\") + " \r\n";
    EXPECT_TRUE(CreateDirectoryTree(padded.c_str()));
    EXPECT_TRUE(IsDirectory(dir.Join("A\\B").c_str()));

    std::string doubled = dir.Join("C\\\\D");
    EXPECT_FALSE(CreateDirectoryTree(doubled.c_str()));
    EXPECT_TRUE(IsDirectory(dir.Join("C").c_str()));
    EXPECT_FALSE(IsDirectory(dir.Join("D").c_str()));

    ASSERT_TRUE(WriteWholeFile(dir.Join("file"), "x"));
    EXPECT_FALSE(CreateDirectoryTree(dir.Join("file\\sub").c_str()));

    EXPECT_FALSE(CreateDirectoryTree("\\\\server"));
    EXPECT_FALSE(CreateDirectoryTree("\\\\server\\share"));
    std::string tooLong = dir.Join(std::string(300, 'z'));
    EXPECT_FALSE(CreateDirectoryTree(tooLong.c_str()));
}

// Builds A\\B\\C with a file in A. The walk removes C, then B, and stops at A because keep.txt is
// still there, so the call returns FALSE.
TEST(Directories, RemoveEmptyDirectoriesStopsAtTheFirstNonEmptyParent) {
    ScratchDir dir("remove");
    ASSERT_TRUE(CreateDirectoryTree(dir.Join("A\\B\\C").c_str()));
    ASSERT_TRUE(WriteWholeFile(dir.Join("A\\keep.txt"), "x"));
    char path[MAX_PATH];
    lstrcpynA(path, dir.Join("A\\B\\C").c_str(), ARRAYSIZE(path));
    EXPECT_FALSE(RemoveEmptyDirectories(path));
    EXPECT_STREQ(path, dir.Join("A\\B\\C").c_str()); // the caller's string is unchanged
    EXPECT_FALSE(PathExists(dir.Join("A\\B")));
    EXPECT_TRUE(PathExists(dir.Join("A\\keep.txt")));
}

// The callback sees the whole path first, then each shorter prefix cut at a backslash, down to the
// bare drive 'C:' and never 'C:\\'. Afterwards the buffer holds the original path again.
TEST(Directories, ForEachParentPathWalksUpToTheDrive) {
    char path[MAX_PATH] = "C:\\A\\B";
    std::string calls;
    auto record = [](char* prefix, void* argument) -> BOOL {
        *static_cast<std::string*>(argument) += std::string(prefix) + "|";
        return TRUE;
    };
    EXPECT_TRUE(ForEachParentPath(path, record, &calls));
    EXPECT_EQ(calls, "C:\\A\\B|C:\\A|C:|");
    EXPECT_STREQ(path, "C:\\A\\B");
}

// Without an override, the setup directory is the test binary's directory as BinDirectory gives
// it. With SourceDirOverride set, a backslash is appended. In 8 bytes the override is cut to
// 'D:\\Med' so that the backslash still fits: 7 characters plus the terminator.
TEST(Directories, SetupDirectory) {
    char buffer[MAX_PATH];
    GetSetupDirectory(buffer, ARRAYSIZE(buffer));
    EXPECT_EQ(std::string(buffer), BinDirectory());

    char source[] = "D:\\Medium";
    SetupState.SourceDirOverride = source;
    EXPECT_STREQ(GetSetupDirectory(buffer, ARRAYSIZE(buffer)), "D:\\Medium\\");
    char tight[8];
    EXPECT_STREQ(GetSetupDirectory(tight, ARRAYSIZE(tight)), "D:\\Med\\");
    // Reset so that later tests see no override. The pointer refers to a local array that dies
    // with this test.
    SetupState.SourceDirOverride = nullptr;
}

// Unlike JoinPath, the checked join refuses input that does not fit instead of cutting it. 'C:\\a'
// plus '\\' plus 'b' needs 6 characters and the terminator, so size 7 fits and size 6 fails. A
// refusal with a positive size leaves an empty string, and size 0 leaves the buffer untouched.
TEST(PathStrings, JoinPathCheckedRefusesWhatDoesNotFit) {
    struct {
        const char* directory;
        const char* name;
        int size;
        const char* expected; // null: refused
    } cases[] = {
        {"C:\\a", "b", 7, "C:\\a\\b"}, // exact fit
        {"C:\\a", "b", 6, nullptr},    // one short
        {"C:\\a\\", "b", 7, "C:\\a\\b"}, {"C:\\a", "b", 1, nullptr}, {"C:\\a", "b", 0, nullptr},
    };
    for (const auto& c : cases) {
        // Prefilled so the test can see that a size-0 call does not write to the buffer.
        char buffer[16] = "unchanged";
        BOOL joined = JoinPathChecked(buffer, c.size, c.directory, c.name);
        EXPECT_EQ(joined, c.expected != nullptr) << c.directory << " " << c.size;
        if (c.expected)
            EXPECT_STREQ(buffer, c.expected);
        else if (c.size > 0)
            EXPECT_STREQ(buffer, "");
        else
            EXPECT_STREQ(buffer, "unchanged");
    }
}
