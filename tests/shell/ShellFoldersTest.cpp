/*
 * Tests special-folder lookups and the record of the program group name kept under a test product
 * key. The fixture deletes that key before and after each record test, so each one starts with no
 * record. RecordProgramGroup stores the full name as the unnamed value of Groups, with one key per
 * level. ReadProgramGroupName returns that value when it is usable text that fits, and otherwise
 * the default name, cut to the buffer.
 */
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "setup/SetupState.h"
#include "shell/ShellFolders.h"

namespace {

// A test-only key under HKEY_LOCAL_MACHINE, deleted around each record test.
const char TestProductKey[] = "SOFTWARE\\KlovaGroupsTest";

class ProgramGroupRecord : public testing::Test {
  protected:
    void SetUp() override { DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey); }
    void TearDown() override { DeleteRegTree(HKEY_LOCAL_MACHINE, TestProductKey); }
    std::string Groups() const { return std::string(TestProductKey) + "\\Groups"; }
};

// Under WOW64 a 32-bit process is given the x86 Program Files folder. The expected paths assume
// Windows is on drive C.
TEST(SpecialFolders, ProgramFilesIsTheViewOfThisProcess) {
    char folder[SPECIAL_FOLDER_CHARS];
    ASSERT_TRUE(GetSpecialFolderPath(nullptr, CSIDL_PROGRAM_FILES, folder));
    EXPECT_STREQ(folder, SetupState.OnWow64 ? "C:\\Program Files (x86)" : "C:\\Program Files");
}

// Both lookup routes must give the same path for each folder, and that folder must exist.
TEST(SpecialFolders, LookupsAgreeAndFindExistingFolders) {
    for (int csidl : {CSIDL_APPDATA, CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU}) {
        char byList[SPECIAL_FOLDER_CHARS] = "";
        char byName[SPECIAL_FOLDER_CHARS] = "";
        ASSERT_TRUE(GetSpecialFolderPath(nullptr, csidl, byList)) << csidl;
        ASSERT_TRUE(GetSpecialFolderPathDynamic(nullptr, byName, csidl, TRUE)) << csidl;
        EXPECT_STREQ(byList, byName);
        EXPECT_NE(GetFileAttributesA(byList), INVALID_FILE_ATTRIBUTES) << byList;
    }
}

TEST(SpecialFolders, UnknownFolderFails) {
    char folder[SPECIAL_FOLDER_CHARS] = "";
    // Neither lookup accepts this folder value, so both report failure.
    EXPECT_FALSE(GetSpecialFolderPath(nullptr, 0x7E, folder));
    EXPECT_FALSE(GetSpecialFolderPathDynamic(nullptr, folder, 0x7E, FALSE));
}

TEST_F(ProgramGroupRecord, NoRecordGivesTheDefaultName) {
    // The buffer starts with other text, so the default must overwrite it.
    char name[SETUP_PATH_CHARS] = "stale";
    EXPECT_STREQ(ReadProgramGroupName(name, ARRAYSIZE(name), DefaultGroupName, TestProductKey),
                 "Klova32");
}

TEST_F(ProgramGroupRecord, NestedNameIsRecordedWholeAndAsNestedKeys) {
    EXPECT_EQ(RecordProgramGroup("Tools\\Klova32", TestProductKey), ERROR_SUCCESS);
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, Groups()), "Tools\\Klova32");
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Groups() + "\\Tools"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Groups() + "\\Tools\\Klova32"));
    char name[SETUP_PATH_CHARS];
    EXPECT_STREQ(ReadProgramGroupName(name, ARRAYSIZE(name), DefaultGroupName, TestProductKey),
                 "Tools\\Klova32");

    // The latest group wins; the older one keeps its key.
    EXPECT_EQ(RecordProgramGroup("Plotters", TestProductKey), ERROR_SUCCESS);
    EXPECT_STREQ(ReadProgramGroupName(name, ARRAYSIZE(name), DefaultGroupName, TestProductKey),
                 "Plotters");
    // Recording a new group does not delete the older group's key.
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Groups() + "\\Tools\\Klova32"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Groups() + "\\Plotters"));
}

// Empty, longer than the buffer, or not text: none of them is a usable group name.
TEST_F(ProgramGroupRecord, UnusableRecordsGiveTheDefaultName) {
    // The rows are an empty string, a string one character longer than the buffer holds with its
    // terminator, a DWORD, and an expandable string.
    const struct {
        DWORD type;
        std::string data;
    } records[] = {{REG_SZ, std::string(1, '\0')},
                   {REG_SZ, std::string(SETUP_PATH_CHARS, 'G') + '\0'},
                   {REG_DWORD, std::string(4, 'D')},
                   {REG_EXPAND_SZ, std::string("%TEMP%") + '\0'}};
    for (const auto& record : records) {
        RegValue value;
        value.type = record.type;
        value.bytes = record.data;
        ASSERT_TRUE(WriteRegValue(HKEY_LOCAL_MACHINE, Groups(), nullptr, value));
        char name[SETUP_PATH_CHARS + 1];
        // A guard byte one past the size passed shows the read never writes beyond that size.
        name[SETUP_PATH_CHARS] = '#';
        ReadProgramGroupName(name, SETUP_PATH_CHARS, DefaultGroupName, TestProductKey);
        EXPECT_EQ(name[SETUP_PATH_CHARS], '#');
        EXPECT_STREQ(name, "Klova32") << record.type << " " << record.data.size();
    }
}

// Size counts the terminator: 7 holds the six characters "Klova3", and 1 holds only the
// terminator. The byte at size must stay '#'.
TEST_F(ProgramGroupRecord, DefaultNameIsCutToTheBuffer) {
    const struct {
        int size;
        const char* expected;
    } cases[] = {{1, ""}, {2, "K"}, {7, "Klova3"}, {8, "Klova32"}};
    for (const auto& c : cases) {
        char name[16];
        memset(name, '#', sizeof(name));
        ReadProgramGroupName(name, c.size, DefaultGroupName, TestProductKey);
        EXPECT_STREQ(name, c.expected) << c.size;
        EXPECT_EQ(name[c.size], '#') << c.size;
    }
}

// A 700-character name is refused with ERROR_FILENAME_EXCED_RANGE, and no key is made under a
// 200-character cut of it.
TEST_F(ProgramGroupRecord, OverlongNameIsRefusedNotCut) {
    const std::string longName(700, 'N');
    EXPECT_EQ(RecordProgramGroup(longName.c_str(), TestProductKey), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, Groups() + "\\" + longName.substr(0, 200)));
}

} // namespace
