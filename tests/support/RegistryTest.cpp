/*
 * Exercises the registry helpers against a real scratch key under HKEY_LOCAL_MACHINE. It covers
 * boolean text parsing and formatting, string and default-value reads and writes with their buffer
 * and type rules, subkey opening and enumeration, and tree deletion. The Registry fixture wipes
 * and recreates the scratch key before each test and deletes it afterwards, so no test sees
 * another's values. SetRaw writes bytes through the plain API, which lets tests set up types and
 * lengths that the helpers themselves would not write. The pure text tests need no key and use
 * plain TEST.
 */
#include <gtest/gtest.h>

#include <string>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "support/Registry.h"

namespace {

// Scratch key: each fixture test starts from a fresh empty copy and TearDown removes it with
// everything below it, so the name must not be shared with data that matters.
const char TestKeyPath[] = "SOFTWARE\\KlovaRegistryTest";

class Registry : public testing::Test {
  protected:
    // Deleting first clears a tree left behind by an interrupted run, so each test begins with no
    // values or subkeys.
    void SetUp() override {
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestKeyPath);
        // key_ holds the parent on the way into RegCreateSubKey and the created key on the way
        // out, which is why TearDown only closes it when it no longer equals HKEY_LOCAL_MACHINE.
        key_ = HKEY_LOCAL_MACHINE;
        ASSERT_EQ(RegCreateSubKey(TestKeyPath, &key_, 0), ERROR_SUCCESS);
    }
    void TearDown() override {
        // If SetUp stopped before the key was created, key_ still holds the predefined root
        // handle, which is left alone.
        if (key_ != HKEY_LOCAL_MACHINE)
            RegCloseKey(key_);
        DeleteRegTree(HKEY_LOCAL_MACHINE, TestKeyPath);
    }
    // Writes any type and byte count through RegSetValueExA directly, so tests can store data the
    // helpers would refuse or never produce, such as a REG_SZ without its terminator.
    void SetRaw(const char* name, DWORD type, const void* data, DWORD bytes) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, type, (const BYTE*)data, bytes), ERROR_SUCCESS);
    }
    // Creates a key by its full path from HKEY_LOCAL_MACHINE and prints the path when that fails.
    void CreateKey(const std::string& path) {
        ASSERT_TRUE(CreateRegKey(HKEY_LOCAL_MACHINE, path)) << path;
    }
    HKEY key_ = nullptr;
};

// One ParseBoolText case: the text, the default passed in and the BOOL the parse must return.
struct BoolTextCase {
    const char* text;
    BOOL defaultValue;
    BOOL expected;
};

// Leading white space is skipped, a known word or a leading run of digits is read, and any
// non-zero number is true even past 32 bits ("4294967296" gives 1). Anything else gives the
// default normalised to 0 or 1. So "0x1" reads the digit 0 and gives 0 even with default TRUE,
// "Yes " with its trailing space and "-1" fall back to the default, "None" is not taken as "No",
// and "" with default 7 gives 1.
const BoolTextCase BoolTextCases[] = {
    {" yes", FALSE, 1},
    {"TRUE", FALSE, 1},
    {"on", FALSE, 1},
    {"1", FALSE, 1},
    {"007", FALSE, 1},
    {"\t\nOn", FALSE, 1},
    {"12abc", FALSE, 1},
    {"No", TRUE, 0},
    {"off", TRUE, 0},
    {"false", TRUE, 0},
    {"0", TRUE, 0},
    {"000", TRUE, 0},
    {"0x1", TRUE, 0},
    {"y", FALSE, 0},
    {"y", TRUE, 1},
    {"-1", FALSE, 0},
    {"-1", TRUE, 1},
    {"+1", FALSE, 0},
    {"Yes ", FALSE, 0},
    {"Yes ", TRUE, 1},
    {"", FALSE, 0},
    {"", 7, 1},
    {"Yess", FALSE, 0},
    {"None", TRUE, 1},
    {"99999999999999999999", FALSE, 1},
    {"4294967296", FALSE, 1},
};

// All cases run in one test, so each failure prints its text and default.
TEST(RegistryText, ParseBoolTextReadsWordsNumbersAndFallsBackToDefault) {
    for (const auto& c : BoolTextCases)
        EXPECT_EQ(ParseBoolText(c.text, c.defaultValue), c.expected)
            << "\"" << c.text << "\" default " << c.defaultValue;
}

// Any non-zero BOOL, here 5, is written as "Yes"; REG_BOOL_FORMAT_CHARS is the buffer size the
// formatter is given.
TEST(RegistryText, FormatBoolTextWritesYesOrNo) {
    char text[REG_BOOL_FORMAT_CHARS];
    EXPECT_STREQ(FormatBoolText(text, 5), "Yes");
    EXPECT_STREQ(FormatBoolText(text, 0), "No");
}

// Each value is checked both as stored text, "Yes" or "No", and through RegQueryBool with both
// defaults, which must not change what is read back; result starts at 99 so a call that never
// writes it is caught.
TEST_F(Registry, SetBoolThenQueryBoolGivesTheValueBack) {
    for (BOOL value : {FALSE, TRUE}) {
        ASSERT_EQ(RegSetBool(key_, "Flag", value), ERROR_SUCCESS);
        char text[8];
        ASSERT_EQ(RegQueryString(key_, "Flag", text, ARRAYSIZE(text)), ERROR_SUCCESS);
        EXPECT_STREQ(text, value ? "Yes" : "No");
        for (BOOL defaultValue : {FALSE, TRUE}) {
            BOOL result = 99;
            EXPECT_EQ(RegQueryBool(key_, "Flag", &result, defaultValue), ERROR_SUCCESS);
            EXPECT_EQ(result, value);
        }
    }
}

// A null key must give ERROR_INVALID_HANDLE.
TEST_F(Registry, SetBoolOnNullKeyFailsWithoutWriting) {
    EXPECT_EQ(RegSetBool(nullptr, "Flag", TRUE), ERROR_INVALID_HANDLE);
}

// The terminator is stored too, so "Yes" takes 4 bytes of REG_SZ; RegQueryString with a null
// buffer and size 0 returns that byte count instead of a status.
TEST_F(Registry, SetStringCountsTheTerminator) {
    ASSERT_EQ(RegSetString(key_, "Text", "Yes"), ERROR_SUCCESS);
    DWORD type = 0, bytes = 0;
    ASSERT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(RegQueryString(key_, "Text", nullptr, 0), 4);
}

// Each of these must leave the default in result: a REG_DWORD, a REG_EXPAND_SZ even though its
// text is "Yes", "Yes" followed by 100 spaces, a missing value and an unknown word. Only the
// result is checked, not the status.
TEST_F(Registry, QueryBoolKeepsDefaultWhenValueIsUnusable) {
    DWORD number = 1;
    SetRaw("Dword", REG_DWORD, &number, sizeof(number));
    SetRaw("Expand", REG_EXPAND_SZ, "Yes", 4);
    std::string longYes = "Yes" + std::string(100, ' ');
    SetRaw("Long", REG_SZ, longYes.c_str(), (DWORD)longYes.size() + 1);
    SetRaw("Garbage", REG_SZ, "maybe", 6);
    for (const char* name : {"Dword", "Expand", "Long", "Missing", "Garbage"}) {
        for (BOOL defaultValue : {FALSE, TRUE}) {
            BOOL result = 99;
            RegQueryBool(key_, name, &result, defaultValue);
            EXPECT_EQ(result, defaultValue) << name;
        }
    }
}

// Every type other than REG_SZ gives REG_STATUS_NOT_TEXT, whatever the buffer size and even for
// REG_EXPAND_SZ, and the null-buffer size query returns 0 for these types.
TEST_F(Registry, QueryStringRefusesValuesThatAreNotText) {
    DWORD number = 42;
    SetRaw("Dword", REG_DWORD, &number, sizeof(number));
    SetRaw("Expand", REG_EXPAND_SZ, "%TEMP%", 7);
    SetRaw("Binary", REG_BINARY, "abc", 3);
    SetRaw("Multi", REG_MULTI_SZ, "a\0b\0", 5);
    for (const char* name : {"Dword", "Expand", "Binary", "Multi"}) {
        char text[64] = "untouched";
        EXPECT_EQ(RegQueryString(key_, name, text, ARRAYSIZE(text)), REG_STATUS_NOT_TEXT) << name;
        char tiny[2];
        EXPECT_EQ(RegQueryString(key_, name, tiny, ARRAYSIZE(tiny)), REG_STATUS_NOT_TEXT) << name;
        EXPECT_EQ(RegQueryString(key_, name, nullptr, 0), 0) << name;
    }
}

// A missing value passes the registry's own status through, empties the caller's buffer and
// reports a size of 0.
TEST_F(Registry, QueryStringOfMissingValueReturnsTheRegistryStatus) {
    char text[16] = "untouched";
    EXPECT_EQ(RegQueryString(key_, "Missing", text, ARRAYSIZE(text)), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(RegQueryString(key_, "Missing", nullptr, 0), 0);
}

// Capacities around the text's size: none, one, one short, exact fit, plenty.
TEST_F(Registry, QueryStringNeverWritesPastTheBuffer) {
    // The value needs 301 bytes with its terminator, so every capacity below 301 must give
    // ERROR_MORE_DATA and 301 is the exact fit.
    const std::string value(300, 'x');
    SetRaw("Long", REG_SZ, value.c_str(), (DWORD)value.size() + 1);
    EXPECT_EQ(RegQueryString(key_, "Long", nullptr, 0), 301);
    const struct {
        DWORD size;
        LONG status;
    } cases[] = {{0, ERROR_MORE_DATA},   {1, ERROR_MORE_DATA}, {260, ERROR_MORE_DATA},
                 {300, ERROR_MORE_DATA}, {301, ERROR_SUCCESS}, {400, ERROR_SUCCESS}};
    for (const auto& c : cases) {
        // Sixteen '#' guard bytes after the stated capacity must survive every call. On failure
        // the buffer must begin with a terminator, so a half-copied string is never left behind.
        std::string buffer(c.size + 16, '#');
        LONG status = RegQueryString(key_, "Long", &buffer[0], c.size);
        EXPECT_EQ(status, c.status) << c.size;
        EXPECT_EQ(buffer.substr(c.size), std::string(16, '#')) << c.size;
        if (status == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(buffer.c_str()), value);
        } else if (c.size > 0) {
            EXPECT_EQ(buffer[0], '\0') << c.size;
        }
    }
}

// A value stored without its terminator must still come back as a terminated string.
TEST_F(Registry, QueryStringTerminatesTextStoredWithoutTerminator) {
    // Six bytes with no terminator: a 6-byte buffer has no room for the terminator the reader
    // adds, so it gives ERROR_MORE_DATA, while a 16-byte buffer gets "abcdef" properly ended.
    SetRaw("Bare", REG_SZ, "abcdef", 6);
    char exact[6];
    memset(exact, '#', sizeof(exact));
    EXPECT_EQ(RegQueryString(key_, "Bare", exact, ARRAYSIZE(exact)), ERROR_MORE_DATA);
    EXPECT_EQ(exact[0], '\0');
    char roomy[16];
    memset(roomy, '#', sizeof(roomy));
    ASSERT_EQ(RegQueryString(key_, "Bare", roomy, ARRAYSIZE(roomy)), ERROR_SUCCESS);
    EXPECT_STREQ(roomy, "abcdef");
    // A zero-byte REG_SZ reads back as an empty string.
    SetRaw("Empty", REG_SZ, "", 0);
    ASSERT_EQ(RegQueryString(key_, "Empty", roomy, ARRAYSIZE(roomy)), ERROR_SUCCESS);
    EXPECT_STREQ(roomy, "");
}

// Names with spaces, backslashes, semicolons, a wildcard and bytes above 0x7F are used both as
// value name and as text, and must come back unchanged.
TEST_F(Registry, ValueNamesWithOddCharactersRoundTrip) {
    const char* names[] = {"With space", "Back\\slash", "Semi;colon", "\xE4\xF6\xFC", "*"};
    for (const char* name : names) {
        ASSERT_EQ(RegSetString(key_, name, name), ERROR_SUCCESS) << name;
        char text[32];
        ASSERT_EQ(RegQueryString(key_, name, text, ARRAYSIZE(text)), ERROR_SUCCESS) << name;
        EXPECT_STREQ(text, name);
    }
}

// The default-value helpers reach the unnamed value of a subkey given by a relative path, and
// setting it succeeds even though "Sub\\Deeper" did not exist before. A null name in RegSetString
// or RegQueryString means the key's own unnamed value.
TEST_F(Registry, DefaultValuesOfKeyAndSubkey) {
    ASSERT_EQ(RegSetDefaultValue(key_, "Sub\\Deeper", "deep"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key_, nullptr, "own"), ERROR_SUCCESS);
    char text[16];
    ASSERT_EQ(RegQueryDefaultValue(key_, "Sub\\Deeper", text, ARRAYSIZE(text)), ERROR_SUCCESS);
    EXPECT_STREQ(text, "deep");
    // Size query: "deep" plus its terminator is 5 bytes.
    EXPECT_EQ(RegQueryDefaultValue(key_, "Sub\\Deeper", nullptr, 0), 5);
    ASSERT_EQ(RegQueryString(key_, nullptr, text, ARRAYSIZE(text)), ERROR_SUCCESS);
    EXPECT_STREQ(text, "own");
    // A capacity of 3 for 5 bytes fails, empties the buffer and leaves tiny[3], past the capacity,
    // untouched.
    char tiny[4];
    memset(tiny, '#', sizeof(tiny));
    EXPECT_NE(RegQueryDefaultValue(key_, "Sub\\Deeper", tiny, 3), ERROR_SUCCESS);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[3], '#');
    // A subkey that does not exist fails and still empties text.
    EXPECT_NE(RegQueryDefaultValue(key_, "NoSuchKey", text, ARRAYSIZE(text)), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");

    // A key whose unnamed value was never set reads as an empty string with success, unlike a
    // missing named value, which gave ERROR_FILE_NOT_FOUND above.
    CreateKey(std::string(TestKeyPath) + "\\Bare");
    ASSERT_EQ(RegQueryDefaultValue(key_, "Bare", text, ARRAYSIZE(text)), ERROR_SUCCESS);
    EXPECT_STREQ(text, "");
    DWORD number = 7;
    // An unnamed value of type REG_DWORD is refused by both readers, and its size query gives 0.
    SetRaw(nullptr, REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(RegQueryDefaultValue(key_, nullptr, text, ARRAYSIZE(text)), REG_STATUS_NOT_TEXT);
    EXPECT_EQ(RegQueryString(key_, nullptr, text, ARRAYSIZE(text)), REG_STATUS_NOT_TEXT);
    EXPECT_EQ(RegQueryDefaultValue(key_, nullptr, nullptr, 0), 0);
}

// RegOpenSubKey replaces the handle in key only on success. The key it opens allows reading only,
// so a write through it gives ERROR_ACCESS_DENIED.
TEST_F(Registry, OpenLeavesTheParentInPlaceOnFailure) {
    HKEY key = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(RegOpenSubKey("SOFTWARE\\KlovaRegistryTest\\Missing", &key, 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
    ASSERT_EQ(RegOpenSubKey(TestKeyPath, &key, 0), ERROR_SUCCESS);
    EXPECT_NE(key, HKEY_LOCAL_MACHINE);
    // Opened for reading only.
    EXPECT_EQ(RegSetString(key, "Value", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseSubKey(key), ERROR_SUCCESS);
}

// "Alpha" with its terminator needs 6 characters, so a 5-character buffer gives ERROR_MORE_DATA;
// index 1 is past the only subkey.
TEST_F(Registry, EnumSubKeyListsNamesAndReportsShortBuffers) {
    CreateKey(std::string(TestKeyPath) + "\\Alpha");
    char name[16];
    ASSERT_EQ(RegEnumSubKey(key_, 0, name, ARRAYSIZE(name)), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(RegEnumSubKey(key_, 0, name, 5), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumSubKey(key_, 1, name, ARRAYSIZE(name)), ERROR_NO_MORE_ITEMS);
}

// Builds 3 × 2 × 3 = 18 leaf keys three levels below Tree, plus a value on the parent. Deleting
// Tree must remove every level, keep the parent key, and a second delete then finds nothing.
TEST_F(Registry, DeleteKeyTreeRemovesEveryLevel) {
    const std::string root = std::string(TestKeyPath) + "\\Tree";
    for (const char* a : {"A", "B", "C"})
        for (const char* b : {"x", "y"})
            for (const char* c : {"1", "2", "3"})
                CreateKey(root + "\\" + a + "\\" + b + "\\" + c);
    ASSERT_EQ(RegSetString(key_, "Kept", "value"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyTree(key_, "Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, root));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, TestKeyPath));
    EXPECT_EQ(RegDeleteKeyTree(key_, "Tree"), ERROR_FILE_NOT_FOUND);
}

// A null or empty subkey name would mean key_ itself, so both are refused with
// ERROR_INVALID_PARAMETER and the child survives.
TEST_F(Registry, DeleteKeyTreeRefusesToDeleteTheParentItself) {
    CreateKey(std::string(TestKeyPath) + "\\Child");
    for (const char* name : {(const char*)nullptr, ""})
        EXPECT_EQ(RegDeleteKeyTree(key_, name), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, std::string(TestKeyPath) + "\\Child"));
}

// A subkey name of REG_DELETE_NAME_BYTES characters is too long for the deletion walk, which stops
// there with an error status.
TEST_F(Registry, DeleteKeyTreeStopsAtAnOverlongSubkeyNameAndReportsIt) {
    const std::string root = std::string(TestKeyPath) + "\\Tree";
    const std::string longName(REG_DELETE_NAME_BYTES, 'L');
    // Enumeration goes from the last index down, so names sorting after the long one go
    // first and those before it stay.
    CreateKey(root + "\\" + longName + "\\Inner");
    CreateKey(root + "\\A");
    CreateKey(root + "\\Z\\Deep");
    // One character shorter still fits, and 'S' sorts after 'L', so this subkey is deleted before
    // the walk reaches the long one.
    CreateKey(root + "\\" + std::string(REG_DELETE_NAME_BYTES - 1, 'S'));
    EXPECT_NE(RegDeleteKeyTree(key_, "Tree"), ERROR_SUCCESS);
    // The long key with its Inner child, and A before it, remain; Z with its child and the S key
    // are gone.
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, root + "\\" + longName + "\\Inner"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, root + "\\A"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, root + "\\Z"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE,
                              root + "\\" + std::string(REG_DELETE_NAME_BYTES - 1, 'S')));
}

} // namespace
