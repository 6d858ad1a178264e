/*
 * Tests the setup options kept in the product's registry key: the recorded install path in its
 * strict and non-strict reading, the proposed default target directory, the Yes/No link flags, and
 * appending the KLOVA extension to a list. The fixture deletes the product key and resets
 * SetupState before and after each test, so every test reads only what it wrote itself. ProductKey
 * opens the key lazily and caches the handle in key_, which TearDown closes before the key is
 * deleted. SetValue and GetValue address the key by path and need no open handle.
 */
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "RegistryRead.h"
#include "TestState.h"
#include "TestFiles.h"
#include "setup/Options.h"
#include "setup/SetupState.h"
#include "shell/ShellFolders.h"

namespace {

// Each test starts on a machine without the product key and leaves none behind.
class Options : public testing::Test {
  protected:
    void SetUp() override {
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        ResetSetupStateForTest();
    }
    void TearDown() override {
        // The cached handle is closed before the key it refers to is deleted; each test gets a new
        // fixture object, so key_ needs no reset here.
        if (key_)
            RegCloseKey(key_);
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        ResetSetupStateForTest();
    }
    // EXPECT_EQ is used because a gtest fatal assertion cannot appear in a function that returns a
    // value.
    HKEY ProductKey() {
        if (!key_) {
            EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKeyPath, 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                      ERROR_SUCCESS);
        }
        return key_;
    }
    // The type parameter lets a test store the same text as REG_EXPAND_SZ or REG_DWORD to check
    // that values of the wrong type are rejected; ASSERT_TRUE here only leaves this helper, not
    // the calling test.
    void SetValue(const char* name, const std::string& text, DWORD type = REG_SZ) {
        ASSERT_TRUE(WriteRegValue(HKEY_LOCAL_MACHINE, ProductKeyPath, name, TextValue(type, text)));
    }
    // A missing value comes back as "(missing)", which SaveLinkFlagsWithoutKeyWritesNothing relies
    // on.
    std::string GetValue(const char* name) {
        return RegText(HKEY_LOCAL_MACHINE, ProductKeyPath, name);
    }
    HKEY key_ = nullptr;
};

TEST_F(Options, FreshMachineProposesTheDefaults) {
    // SETUP_PATH_CHARS + 1 leaves room for a path of SETUP_PATH_CHARS characters and its
    // terminator; only the null return is checked, not the contents.
    char path[SETUP_PATH_CHARS + 1] = "stale";
    EXPECT_EQ(LoadInstallPath(path, SETUP_PATH_CHARS + 1, FALSE), nullptr);
    EXPECT_EQ(LoadInstallPath(path, SETUP_PATH_CHARS + 1, TRUE), nullptr);
    EXPECT_EQ(LoadLinkFlags(), 0u);
    char group[SETUP_PATH_CHARS];
    EXPECT_STREQ(ReadProgramGroupName(group, ARRAYSIZE(group), DefaultGroupName, ProductKeyPath),
                 "Klova32");
    char target[SETUP_PATH_CHARS];
    // A 32-bit setup running under WOW64 is given the "Program Files (x86)" folder, so the
    // expected path follows SetupState.OnWow64.
    EXPECT_STREQ(GetDefaultTargetDir(nullptr, target, ARRAYSIZE(target)),
                 SetupState.OnWow64 ? "C:\\Program Files (x86)\\Klova32"
                                    : "C:\\Program Files\\Klova32");
}

// The registry's Program Files folder is taken as it is; the shell answers only when the
// registry has none.
TEST_F(Options, DefaultTargetDirComesFromTheRegistryElseTheShell) {
    const char versionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    RegValue saved;
    // The machine's own ProgramFilesDir is saved first and written back in every pass, so the loop
    // can change or delete it freely.
    ASSERT_TRUE(ReadRegValue(HKEY_LOCAL_MACHINE, versionKey, "ProgramFilesDir", &saved));
    // Two cases: a stored folder used verbatim with "Klova32" appended, and no value at all, where
    // the shell decides.
    const struct {
        const char* stored;   // null: no value
        const char* expected; // null: the shell's folder with "Klova32"
    } cases[] = {{"D:\\Programme", "D:\\Programme\\Klova32"}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, versionKey, "ProgramFilesDir", c.stored));
        } else {
            HKEY key;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, versionKey, 0, KEY_SET_VALUE, &key),
                      ERROR_SUCCESS);
            RegDeleteValueA(key, "ProgramFilesDir");
            RegCloseKey(key);
        }
        char target[SETUP_PATH_CHARS];
        std::string proposed = GetDefaultTargetDir(nullptr, target, ARRAYSIZE(target));
        char shellFolder[SPECIAL_FOLDER_CHARS] = "";
        // Queried while the value is still changed, so in the null case it yields the folder the
        // shell reports without ProgramFilesDir, the one GetDefaultTargetDir has to fall back to.
        BOOL shellAnswered = GetSpecialFolderPath(nullptr, CSIDL_PROGRAM_FILES, shellFolder);
        // Restored before any expectation runs, so a failing EXPECT cannot leave the machine's
        // value changed.
        ASSERT_TRUE(WriteRegValue(HKEY_LOCAL_MACHINE, versionKey, "ProgramFilesDir", saved));
        const char* name = c.stored ? c.stored : "(none)";
        if (c.expected) {
            EXPECT_EQ(proposed, c.expected) << name;
        } else {
            ASSERT_TRUE(shellAnswered) << name;
            EXPECT_EQ(proposed, std::string(shellFolder) + "\\Klova32") << name;
        }
    }
}

TEST_F(Options, TargetDirOverrideIsTakenAsItIs) {
    char overrideDir[] = "D:\\Plotting\\Klova";
    // An override is returned as given, without "Klova32", and cut to the buffer: a size of 8
    // keeps the 7 characters "D:\Plot" plus the terminator.
    SetupState.TargetDirOverride = overrideDir;
    char target[SETUP_PATH_CHARS];
    EXPECT_STREQ(GetDefaultTargetDir(nullptr, target, ARRAYSIZE(target)), overrideDir);
    char small[8];
    EXPECT_STREQ(GetDefaultTargetDir(nullptr, small, ARRAYSIZE(small)), "D:\\Plot");
}

TEST_F(Options, DefaultTargetDirNeverOverrunsTheBuffer) {
    // One character larger than any size tested, so target[c.size] always lies inside the array
    // and can be checked for the '#' fill.
    char target[SETUP_PATH_CHARS + 1];
    char folder[SPECIAL_FOLDER_CHARS];
    ASSERT_TRUE(GetSpecialFolderPath(nullptr, CSIDL_PROGRAM_FILES, folder));
    // Folder, the 8 characters of "\Klova32" and the terminator; with "C:\Program Files" (16
    // characters) fit is 25.
    const int fit = lstrlenA(folder) + lstrlenA("\\Klova32") + 1;
    // Size 1 leaves only the terminator, size 5 keeps four characters, fit - 1 drops the last one
    // (24 gives 23 characters ending "Klova3"), fit holds the whole path; the fit - 1 case expects
    // DefaultTargetDir to equal the shell folder with "\Klova32".
    const struct {
        int size;
        std::string expected;
    } cases[] = {{1, ""},
                 {5, "C:\\P"},
                 {fit - 1, std::string(DefaultTargetDir).substr(0, fit - 2)},
                 {fit, std::string(folder) + "\\Klova32"}};
    for (const auto& c : cases) {
        // Refilled each pass so the sentinel check sees only this call's writes: target[c.size]
        // must still be '#', so nothing was written at or past the given size.
        memset(target, '#', sizeof(target));
        GetDefaultTargetDir(nullptr, target, c.size);
        EXPECT_EQ(std::string(target), c.expected) << c.size;
        EXPECT_EQ(target[c.size], '#') << c.size;
    }
}

TEST_F(Options, SavedPathIsLoadedBack) {
    // A real directory is used because a recorded path that does not exist is never loaded, as
    // UnusableRecordedPathsAreNotFound shows with "gone".
    ScratchDir dir("ipath");
    // SaveInstallPath records the path under both IPath and IPath2; both loading modes then return
    // the buffer itself holding that path.
    ASSERT_TRUE(SaveInstallPath(dir.Path().c_str()));
    EXPECT_EQ(GetValue("IPath"), dir.Path());
    EXPECT_EQ(GetValue("IPath2"), dir.Path());
    char path[SETUP_PATH_CHARS + 1];
    for (BOOL strict : {FALSE, TRUE}) {
        ASSERT_EQ(LoadInstallPath(path, ARRAYSIZE(path), strict), path);
        EXPECT_EQ(std::string(path), dir.Path());
    }
}

// The default directory is the one any earlier setup proposed: only the install sequence
// (strict) takes it as the previous installation.
TEST_F(Options, DefaultDirectoryCountsOnlyWhenStrict) {
    // The default directory has to exist, since a missing directory is never loaded; "made"
    // records whether this test created it and so must remove it.
    bool made = CreateDirectoryA(DefaultTargetDir, nullptr) != 0;
    ASSERT_TRUE(made || GetLastError() == ERROR_ALREADY_EXISTS);
    // Spellings differing only in letter case and surrounding blanks all count as the default
    // directory.
    for (const char* text : {"C:\\Program Files\\Klova32", "c:\\program files\\KLOVA32",
                             " C:\\PROGRAM FILES\\klova32 "}) {
        SetValue("IPath", text);
        char path[SETUP_PATH_CHARS + 1];
        // Non-strict loading rejects each spelling as the default; strict loading accepts it, and
        // the comparison below ignores case, so the test holds for either casing of the result.
        EXPECT_EQ(LoadInstallPath(path, ARRAYSIZE(path), FALSE), nullptr) << text;
        ASSERT_EQ(LoadInstallPath(path, ARRAYSIZE(path), TRUE), path) << text;
        EXPECT_EQ(lstrcmpiA(path, DefaultTargetDir), 0) << path;
    }
    // As IPath2 it is an ordinary previous directory.
    SetValue("IPath2", DefaultTargetDir);
    char path[SETUP_PATH_CHARS + 1];
    // IPath still holds the last padded spelling; with IPath2 now set to the default, non-strict
    // loading succeeds.
    EXPECT_EQ(LoadInstallPath(path, ARRAYSIZE(path), FALSE), path);
    // Removed only when this test created it, so an existing directory of that name stays.
    if (made)
        RemoveDirectoryA(DefaultTargetDir);
}

// Registry values are outside input: too long, the wrong type or no directory at all. "C:"
// names the current directory of drive C:, and its root to the cleanup: no installation of
// ours, though the directory exists.
TEST_F(Options, UnusableRecordedPathsAreNotFound) {
    ScratchDir dir("ipath");
    // The directory path, a backslash and SETUP_PATH_CHARS more characters: more than the
    // SETUP_PATH_CHARS + 1 buffer can hold.
    const std::string longPath = dir.Path() + "\\" + std::string(SETUP_PATH_CHARS, 'x');
    // Eight unusable values: too long, REG_EXPAND_SZ instead of REG_SZ, empty, blanks only, an
    // existing file, characters invalid in a path, the drive-relative " C: ", and a directory that
    // does not exist.
    const struct {
        std::string text;
        DWORD type;
    } values[] = {{longPath, REG_SZ}, {dir.Path(), REG_EXPAND_SZ},    {"", REG_SZ},
                  {"   ", REG_SZ},    {dir.Join("file.txt"), REG_SZ}, {"\x01\x02?*", REG_SZ},
                  {" C: ", REG_SZ},   {dir.Join("gone"), REG_SZ}};
    // Created so the "file.txt" case names something that exists but is not a directory.
    ASSERT_TRUE(WriteWholeFile(dir.Join("file.txt"), "x"));
    for (const auto& value : values) {
        // Both entries hold the same bad value, so neither can rescue the load.
        SetValue("IPath2", value.text, value.type);
        SetValue("IPath", value.text, value.type);
        char path[SETUP_PATH_CHARS + 2];
        // The buffer is two characters beyond SETUP_PATH_CHARS while LoadInstallPath is told
        // SETUP_PATH_CHARS + 1, so this last byte is a sentinel that must survive even the
        // too-long value.
        path[SETUP_PATH_CHARS + 1] = '#';
        for (BOOL strict : {FALSE, TRUE})
            EXPECT_EQ(LoadInstallPath(path, SETUP_PATH_CHARS + 1, strict), nullptr) << value.text;
        EXPECT_EQ(path[SETUP_PATH_CHARS + 1], '#');
    }
    // An unusable IPath2 still lets a good IPath through, without the blanks around it.
    for (const auto& value : values) {
        SetValue("IPath2", value.text, value.type);
        // The good path is padded with spaces and a tab; the load returns it with the blanks
        // stripped, whatever IPath2 holds.
        SetValue("IPath", "  " + dir.Path() + "\t ");
        char path[SETUP_PATH_CHARS + 1];
        ASSERT_EQ(LoadInstallPath(path, ARRAYSIZE(path), FALSE), path) << value.text;
        EXPECT_EQ(std::string(path), dir.Path());
    }
}

struct LinkCommonCase {
    const char* text; // null: value missing
    DWORD type;
    LinkFlags expected;
};

// Only REG_SZ "No" or "0" select per-user links; a missing value, "Yes", an unknown word, empty
// text or the wrong type all leave LINK_PER_USER clear.
const LinkCommonCase LinkCommonCases[] = {
    {nullptr, REG_SZ, 0},         {"No", REG_SZ, LINK_PER_USER},
    {"0", REG_SZ, LINK_PER_USER}, {"Yes", REG_SZ, 0},
    {"perhaps", REG_SZ, 0},       {"No", REG_EXPAND_SZ, 0},
    {"xxx", REG_DWORD, 0},        {"", REG_SZ, 0},
};

TEST_F(Options, LinkCommonMissingOrUnreadableMeansAllUsers) {
    for (const auto& c : LinkCommonCases) {
        // Each case starts from an empty key; the cached handle is closed and cleared because it
        // would refer to the deleted key.
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        if (key_) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
        // Set in every case so the result also shows that the other flags are still read while
        // LinkCommon is odd.
        SetValue("LinkDesktop", "Yes");
        if (c.text)
            SetValue("LinkCommon", c.text, c.type);
        EXPECT_EQ(LoadLinkFlags(), c.expected | LINK_DESKTOP) << (c.text ? c.text : "missing");
    }
}

TEST_F(Options, SavedLinkFlagsAreLoadedBack) {
    // 0x7F sets bits outside the five known flags; loading returns only flags & kept, so unknown
    // bits are lost in the round trip.
    const LinkFlags saved[] = {0, LINK_DESKTOP, LINK_QUICKLAUNCH | LINK_PER_USER,
                               LINK_STARTMENU | LINK_PROGRAMS, 0x7F};
    const LinkFlags kept =
        LINK_DESKTOP | LINK_STARTMENU | LINK_PROGRAMS | LINK_PER_USER | LINK_QUICKLAUNCH;
    for (LinkFlags flags : saved) {
        SaveLinkFlags(ProductKey(), flags);
        EXPECT_EQ(LoadLinkFlags(), flags & kept) << flags;
    }
    // Each flag is stored as "Yes" or "No"; LinkCommon is inverted, "Yes" here because
    // LINK_PER_USER is clear, matching LinkCommonCases where "No" yields LINK_PER_USER.
    SaveLinkFlags(ProductKey(), LINK_DESKTOP | LINK_PROGRAMS);
    EXPECT_EQ(GetValue("LinkDesktop"), "Yes");
    EXPECT_EQ(GetValue("LinkQuick"), "No");
    EXPECT_EQ(GetValue("LinkStartmenu"), "No");
    EXPECT_EQ(GetValue("LinkPrograms"), "Yes");
    EXPECT_EQ(GetValue("LinkCommon"), "Yes");
}

// The install sequence passes no key when the product key could not be made: the values
// of an earlier run, and the key itself, stay as they are.
TEST_F(Options, SaveLinkFlagsWithoutKeyWritesNothing) {
    SetValue("LinkDesktop", "No");
    SetValue("LinkPrograms", "Yes");
    // With a null key nothing is written: the two earlier values keep their text and the other
    // link values are not created.
    SaveLinkFlags(nullptr, LINK_DESKTOP);
    EXPECT_EQ(GetValue("LinkDesktop"), "No");
    EXPECT_EQ(GetValue("LinkPrograms"), "Yes");
    for (const char* name : {"LinkQuick", "LinkStartmenu", "LinkCommon"})
        EXPECT_EQ(GetValue(name), "(missing)") << name;
}

struct AddCase {
    const char* list;
    int extraRoom; // characters beyond the list and its terminator
    const char* expected;
};

// Appending takes ", KLOVA", 7 characters: room 7 fits, room 6 or 0 leaves the list as it is. An
// entry matching ignoring case ("klova") or in wildcard form ("*.Klova") counts as present, while
// "KLOVAX" does not, so only a whole entry matches.
const AddCase AddCases[] = {
    {"DXF, PLT", 20, "DXF, PLT, KLOVA"},
    {"plt, klova", 20, "plt, klova"},
    {"*.Klova;*.plt", 0, "*.Klova;*.plt"},
    {"KLOVAX", 20, "KLOVAX, KLOVA"},
    {"PLT", 7, "PLT, KLOVA"},
    {"PLT", 6, "PLT"},
    {"PLT", 0, "PLT"},
};

TEST_F(Options, AddKlovaExtensionAppendsOnlyWhenMissingAndRoomy) {
    for (const auto& c : AddCases) {
        // The list, its terminator and extraRoom; lstrcpynA copies at most size - 1 characters, so
        // the whole list always fits, and the 8 '#' characters past size must be untouched
        // afterwards.
        const int size = lstrlenA(c.list) + 1 + c.extraRoom;
        std::string buffer(size + 8, '#');
        lstrcpynA(&buffer[0], c.list, size);
        EXPECT_EQ(AddKlovaExtension(&buffer[0], size), &buffer[0]);
        EXPECT_STREQ(buffer.c_str(), c.expected) << c.list << " +" << c.extraRoom;
        EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << c.list << " +" << c.extraRoom;
    }
}

} // namespace
