/*
 * Tests the registry file import. The import reads a text stream in any of four encodings and
 * finds section headers whose names match a wildcard pattern. It writes each quoted name=value
 * entry below a given root key, after dropping the header's root key name. Each import goes into a
 * fresh key under HKEY_CURRENT_USER that ImportRoot deletes afterwards, so the exact set of values
 * can be compared. The matching, unquoting, section-search and key-value helpers are also tested
 * alone. Random and binary input check that a well-formed last section still imports.
 */
#include <gtest/gtest.h>

#include "EncodedText.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "support/RegistryImport.h"

#include <random>
#include <string>
#include <vector>

// Tests that loop feed the same text in each of these encodings, as produced by EncodeText.
static const UINT AllEncodings[] = {TEXT_ANSI, TEXT_UTF8, TEXT_UTF16LE, TEXT_UTF16BE};

// A private key below HKEY_CURRENT_USER that serves as the import's root, removed with
// everything below it afterwards.
class ImportRoot {
  public:
    // The key name carries the process id, so separate test processes do not share a key. A
    // leftover tree with the same name is deleted first. If creation fails, key_ stays null, which
    // the tests check.
    ImportRoot() {
        path_ = "Software\\KlovaImportTest-" + std::to_string(GetCurrentProcessId());
        DeleteRegTree(HKEY_CURRENT_USER, path_);
        RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
    }
    ~ImportRoot() {
        RegCloseKey(key_);
        DeleteRegTree(HKEY_CURRENT_USER, path_);
    }
    // Copying is disabled because each copy would close the same key and delete the same tree.
    ImportRoot(const ImportRoot&) = delete;
    ImportRoot& operator=(const ImportRoot&) = delete;
    HKEY Key() const { return key_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    HKEY key_ = nullptr;
};

// Imports file bytes through a stream, as a caller of the import would.
static int ImportBytes(const std::string& bytes, HKEY root, const char* sectionPattern,
                       const char* valuePattern) {
    // The scratch directory and the file are removed when the function returns, after the stream
    // is closed. -1 reports a failure to write or open the file.
    ScratchDir dir("imp");
    std::string path = dir.Join("import.reg");
    if (!WriteWholeFile(path, bytes))
        return -1;
    TextStream* stream = TextOpen(path.c_str(), nullptr, OF_READ, 0);
    if (!stream)
        return -1;
    int count = ImportRegistrySections(stream, root, sectionPattern, valuePattern);
    TextClose(stream);
    return count;
}

// Only ASCII letters fold case, so '{' and '[', '`' and '@', and the two accented letters all
// differ. The pattern only needs to match a prefix of the text, so 'abcd' matches 'ABC'. After a
// '*' nothing more is checked, which is why 'A*Z' matches 'abc'.
TEST(RegistryImport, MatchWildcard) {
    struct Case {
        const char* text;
        const char* pattern;
        BOOL match;
    };
    const Case cases[] = {
        {"abc", "A?C", TRUE},
        {"ab", "A?C", FALSE},
        {"abcd", "ABC", TRUE},
        {"anything", "*", TRUE},
        {"", "*", TRUE},
        {"", "", TRUE},
        {"", "?", FALSE},
        {"", "A", FALSE},
        {"HKEY_CURRENT_USER\\Software", "hkey_current_user\\*", TRUE},
        {"HKEY_LOCAL_MACHINE\\Software", "HKEY_CURRENT_USER\\*", FALSE},
        {"abc", "A*Z", TRUE}, // '*' takes the whole rest
        {"xbc", "A*", FALSE},
        {"{", "[", FALSE}, // only letters fold
        {"`", "@", FALSE},
        {"\xE4", "\xE4", TRUE},
        {"\xE4", "\xC4", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

// UnquoteString requires a quote as the first character and returns the text after it up to the
// next quote, or to the end if no quote follows. Backslashes are kept as written. Null, empty, and
// text starting with anything else give null. SkipRootKeyName returns the text after the first
// backslash, or the text itself when there is none.
TEST(RegistryImport, UnquoteAndSkipRootKeyName) {
    struct Case {
        const char* text;
        const char* unquoted; // null: not quoted
    };
    const Case cases[] = {
        {"\"abc\"", "abc"},         {"\"abc", "abc"},   {"\"a\"b\"", "a"}, {"\"\"", ""},
        {"\"C:\\\\x\"", "C:\\\\x"}, {"abc\"", nullptr}, {"", nullptr},     {" \"a\"", nullptr},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        char* result = UnquoteString(&text[0]);
        if (!c.unquoted)
            EXPECT_EQ(result, nullptr) << c.text;
        else
            EXPECT_STREQ(result, c.unquoted) << c.text;
    }
    EXPECT_EQ(UnquoteString(nullptr), nullptr);

    char full[] = "HKEY_CURRENT_USER\\Software\\Test";
    EXPECT_STREQ(SkipRootKeyName(full), "Software\\Test");
    char bare[] = "Software";
    EXPECT_EQ(SkipRootKeyName(bare), bare);
    char trailing[] = "HKEY_CURRENT_USER\\";
    EXPECT_STREQ(SkipRootKeyName(trailing), "");
}

// Covers an entry before any section, unquoted names and values, the default value '@', a comment,
// and lines without '=' or without a name. It also has blanks around names and values, a
// lower-case header with blanks and trailing text, and headers under another root or with no root
// at all.
static const std::wstring SampleFile = L"\"Before\"=\"never\"\r\n"
                                       L"[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                                       L"\"Path\"=\"C:\\\\Program Files\\\\Klova\"\r\n"
                                       L"\"Quote\"=\"abc\"def\"\r\n"
                                       L"Unquoted=\"x\"\r\n"
                                       L"\"Name\"=unquoted\r\n"
                                       L"@=\"default\"\r\n"
                                       L"; \"Comment\"=\"no\"\r\n"
                                       L"NoEquals\r\n"
                                       L"=\"noname\"\r\n"
                                       L"  \"Spaced\"  =   \"  inner  \"   \r\n"
                                       L"\r\n"
                                       L"  [ hkey_current_user\\Software\\Lower ]  trailing\r\n"
                                       L"\"L\"=\"l\"\r\n"
                                       L"[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                                       L"\"M\"=\"m\"\r\n"
                                       L"[Software\\NoRoot]\r\n"
                                       L"\"N\"=\"n\"\r\n";

// The count includes entries that write nothing: of the six in Software\\Test, only the three with
// both name and value quoted become values. The indented, lower-case header with trailing text
// still opens Software\\Lower. Neither the HKEY_LOCAL_MACHINE header nor the root-less one matches
// the pattern.
TEST(RegistryImport, ImportsQuotedEntriesOfMatchingSections) {
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(encoding);
        ImportRoot root;
        ASSERT_NE(root.Key(), nullptr);
        int count = ImportBytes(EncodeText(SampleFile, encoding), root.Key(),
                                "HKEY_CURRENT_USER\\*", nullptr);
        // Path, Quote, Unquoted, Name, @ and Spaced; then L.
        EXPECT_EQ(count, 7);
        const std::string test = "Software\\Test";
        EXPECT_EQ(RegText(root.Key(), test, "Path"), "C:\\\\Program Files\\\\Klova");
        EXPECT_EQ(RegText(root.Key(), test, "Quote"), "abc");
        EXPECT_EQ(RegText(root.Key(), test, "Spaced"), "  inner  ");
        EXPECT_EQ(RegValueCount(root.Key(), test), 3u); // nothing unquoted, no default value
        EXPECT_EQ(RegText(root.Key(), "Software\\Lower", "L"), "l");
        EXPECT_FALSE(RegKeyExists(root.Key(), "Software\\Other"));
        EXPECT_FALSE(RegKeyExists(root.Key(), "Software\\NoRoot"));
        EXPECT_FALSE(RegKeyExists(root.Key(), "NoRoot"));
        EXPECT_EQ(RegValueCount(root.Key(), ""), 0u); // "Before" is in no section
    }
}

// With pattern '*', a header without a root key name is used as it stands, and one with a root has
// the root removed. Both therefore land directly below the import root.
TEST(RegistryImport, NameWithoutBackslashIsTheWholeSubkeyPath) {
    ImportRoot root;
    int count =
        ImportBytes("[Plain]\r\n\"A\"=\"1\"\r\n[HKEY_CURRENT_USER\\Deep\\er]\r\n\"B\"=\"2\"",
                    root.Key(), "*", nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(RegText(root.Key(), "Plain", "A"), "1");
    EXPECT_EQ(RegText(root.Key(), "Deep\\er", "B"), "2");
}

TEST(RegistryImport, SectionWithoutAWritableKeyIsPassedOver) {
    ImportRoot root;
    // A volatile key cannot have a lasting subkey, so the import cannot create one below it.
    HKEY volatileKey;
    ASSERT_EQ(RegCreateKeyExA(root.Key(), "Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);
    int count = ImportBytes("[HKEY_CURRENT_USER\\Volatile\\Child]\r\n"
                            "\"A\"=\"1\"\r\n"
                            "\"B\"=\"2\"\r\n"
                            "[HKEY_CURRENT_USER\\Next]\r\n"
                            "\"C\"=\"3\"\r\n",
                            root.Key(), "HKEY_CURRENT_USER\\*", nullptr);
    // The two entries below the key that cannot be created are not counted. The import carries on
    // with the next section, which supplies the single counted entry.
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(RegKeyExists(root.Key(), "Volatile\\Child"));
    EXPECT_EQ(RegText(root.Key(), "Next", "C"), "3");
}

// The value pattern is matched against the name with its opening quote, hence the quote at the
// start of '\"KEEP*'. Drop fails the pattern, and so does the unquoted KeepBare. The Skipped
// section's only entry is filtered out, and its key is not created.
TEST(RegistryImport, ValuePatternSelectsByTheNameAsWritten) {
    ImportRoot root;
    int count = ImportBytes("[R\\Skipped]\r\n"
                            "\"Other\"=\"x\"\r\n"
                            "[R\\Kept]\r\n"
                            "\"KeepMe\"=\"y\"\r\n"
                            "\"Drop\"=\"z\"\r\n"
                            "KeepBare=\"w\"\r\n",
                            root.Key(), "*", "\"KEEP*");
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(RegKeyExists(root.Key(), "Skipped"));
    EXPECT_EQ(RegText(root.Key(), "Kept", "KeepMe"), "y");
    EXPECT_EQ(RegValueCount(root.Key(), "Kept"), 1u);
}

// ImportUserRegistryFile fails for a missing file. For a UTF-16 file, it imports the
// HKEY_CURRENT_USER section into that hive, converting the accented character to the ANSI code
// page, and leaves HKEY_LOCAL_MACHINE untouched.
TEST(RegistryImport, UserFileGoesToTheCurrentUser) {
    ScratchDir dir;
    std::string missing = dir.Join("missing.reg");
    EXPECT_FALSE(ImportUserRegistryFile(missing.c_str()));

    ImportRoot root; // only for its name and clean-up
    // Widening each char on its own is exact because the key name is ASCII.
    std::wstring wideRoot(root.Path().begin(), root.Path().end());
    std::wstring text = L"[HKEY_CURRENT_USER\\" + wideRoot + L"\\Sub]\r\n\"V\"=\"\x00E4\"\r\n" +
                        L"[HKEY_LOCAL_MACHINE\\" + wideRoot + L"]\r\n\"W\"=\"no\"\r\n";
    std::string path = dir.Join("user.reg");
    ASSERT_TRUE(WriteWholeFile(path, EncodeText(text, TEXT_UTF16LE)));
    EXPECT_TRUE(ImportUserRegistryFile(path.c_str()));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, root.Path() + "\\Sub", "V"), ToAnsi(L"\x00E4"));
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, root.Path(), "W"), "(missing)");
    // Deleting the file succeeds only once no handle to it is still open.
    EXPECT_TRUE(DeleteFileA(path.c_str())); // the file was closed
}

TEST(RegistryImport, SectionSearchAndEntries) {
    ScratchDir dir;
    std::string path = dir.Join("sections.ini");
    // The header may carry blanks around its brackets and a trailing comment. The ';' line, the
    // nameless line and the line without '=' are passed over. 'd=' gives an empty value, and 'a =
    // b c ' is trimmed to 'a' and 'b c'.
    ASSERT_TRUE(WriteWholeFile(path, "x=1\r\n"
                                     "[broken\r\n"
                                     "  [ My Section ] ; note\r\n"
                                     "; a=b\r\n"
                                     "a = b c \r\n"
                                     "= no name\r\n"
                                     "no equals\r\n"
                                     "d=\r\n"
                                     "[Second]\r\n"
                                     "e=f\r\n"));
    TextStream* stream = TextOpen(path.c_str(), nullptr, OF_READ, 0);
    ASSERT_NE(stream, nullptr);

    // Exact form: whitespace and letter case do not count.
    EXPECT_TRUE(FindNextSection(stream, " mysec tion", TRUE, nullptr, 0));
    char line[IMPORT_LINE_BYTES];
    char* name = nullptr;
    char* value = nullptr;
    ASSERT_TRUE(ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value));
    EXPECT_STREQ(name, "a");
    EXPECT_STREQ(value, "b c");
    ASSERT_TRUE(ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value));
    EXPECT_STREQ(name, "d");
    EXPECT_STREQ(value, "");
    EXPECT_FALSE(ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value));
    // The header that ended the section is read again.
    ASSERT_NE(TextReadLine(stream, line, ARRAYSIZE(line), nullptr), nullptr);
    EXPECT_STREQ(line, "[Second]");
    EXPECT_FALSE(FindNextSection(stream, "Second", FALSE, nullptr, 0));
    EXPECT_TRUE(FindNextSection(stream, "SECOND", TRUE, nullptr, 0));
    ASSERT_TRUE(ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value));
    EXPECT_STREQ(name, "e");
    EXPECT_FALSE(ReadSectionEntry(stream, line, ARRAYSIZE(line), &name, &value));
    EXPECT_FALSE(FindNextSection(stream, "*", FALSE, line, ARRAYSIZE(line)));

    // Wildcard form: the name keeps its inner blanks and is cut to the buffer.
    char section[5] = "";
    EXPECT_TRUE(FindNextSection(stream, "my*", TRUE, section, ARRAYSIZE(section)));
    // The 5-byte buffer holds the first four characters of 'My Section' and the terminator.
    EXPECT_STREQ(section, "My S");
    EXPECT_TRUE(FindNextSection(stream, "?", FALSE, line, ARRAYSIZE(line)));
    EXPECT_STREQ(line, "Second");
    // A '[' line without ']' is no header, and an exact pattern is no wildcard.
    EXPECT_FALSE(FindNextSection(stream, "broken", TRUE, nullptr, 0));
    EXPECT_FALSE(FindNextSection(stream, "S*", TRUE, nullptr, 0));
    EXPECT_TRUE(TextClose(stream));

    // Each function rejects a null stream, and the import then counts 0.
    EXPECT_FALSE(FindNextSection(nullptr, "*", TRUE, line, ARRAYSIZE(line)));
    EXPECT_FALSE(ReadSectionEntry(nullptr, line, ARRAYSIZE(line), &name, &value));
    EXPECT_EQ(ImportRegistrySections(nullptr, HKEY_CURRENT_USER, "*", nullptr), 0);
}

// Reads a UTF-16BE file. The comment line and the nameless '=x' line are skipped, and blanks and
// tabs around the key and value are dropped. start receives the byte offset of the line the result
// came from.
TEST(RegistryImport, TextReadKeyValueStopsAtAHeader) {
    ScratchDir dir;
    std::string path = dir.Join("kv.ini");
    ASSERT_TRUE(WriteWholeFile(path, EncodeText(L"; c\r\n"
                                                L" key\t=\tvalue \r\n"
                                                L"=x\r\n"
                                                L"[Next]\r\n"
                                                L"k=v\r\n",
                                                TEXT_UTF16BE)));
    TextStream* stream = TextOpen(path.c_str(), nullptr, OF_READ, 0);
    ASSERT_NE(stream, nullptr);
    char line[IMPORT_LINE_BYTES];
    char* value = nullptr;
    LONG start = -1;
    EXPECT_STREQ(TextReadKeyValue(stream, line, ARRAYSIZE(line), &value, &start), "key");
    EXPECT_STREQ(value, "value");
    // '; c\\r\\n' is 5 UTF-16 characters, or 10 bytes, so the key line starts at 10.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(TextReadKeyValue(stream, line, ARRAYSIZE(line), &value, &start), nullptr);
    // The key line is 15 characters (30 bytes) and '=x\\r\\n' is 4 characters (8 bytes), so the
    // header that ends the search starts at 10 + 30 + 8 = 48.
    EXPECT_EQ(start, 48); // the header's line, in bytes after the mark
    // start may be null. This call continues past the header and returns its entry.
    EXPECT_STREQ(TextReadKeyValue(stream, line, ARRAYSIZE(line), &value, nullptr), "k");
    EXPECT_EQ(TextReadKeyValue(stream, line, ARRAYSIZE(line), &value, &start), nullptr);
    EXPECT_EQ(TextReadKeyValue(nullptr, line, ARRAYSIZE(line), &value, &start), nullptr);
    TextClose(stream);
}

// The first header is cut before its ']', so it opens no section and Lost is dropped. The
// long-name line is cut before its '=', so it is no entry. An unclosed quote in a name or value
// runs to the end of the line. deepPath is 219 characters, so its header of 239 characters still
// fits within the cut.
TEST(RegistryImport, BadInputImportsWhatTheRulesAllow) {
    ImportRoot root;
    std::string longText(5000, 'x');
    std::string deepPath;
    for (int i = 0; i < 110; ++i)
        deepPath += i ? "\\d" : "d";
    std::string bytes = "[HKEY_CURRENT_USER\\" + longText +
                        "]\r\n" // cut: no ']'
                        "\"Lost\"=\"1\"\r\n"
                        "[HKEY_CURRENT_USER\\Long]\r\n"
                        "\"LongValue\"=\"" +
                        longText +
                        "\"\r\n"
                        "\"" +
                        longText +
                        "\"=\"name too long\"\r\n"
                        "\"After\"=\"ok\"\r\n"
                        "\"Open=\"value\r\n"
                        "\"OpenValue\"=\"abc\r\n"
                        "[HKEY_CURRENT_USER\\Long\r\n" // no ']': ends the section
                        "\"Orphan\"=\"1\"\r\n"
                        "[HKEY_CURRENT_USER\\" +
                        deepPath +
                        "]\r\n"
                        "\"Deep\"=\"yes\"\r\n";
    int count = ImportBytes(bytes, root.Key(), "HKEY_CURRENT_USER\\*", nullptr);
    EXPECT_EQ(count, 5);
    // A line is cut to 255 characters: the value runs to the cut.
    std::string cutValue = RegText(root.Key(), "Long", "LongValue");
    // The 13 characters '\"LongValue\"=\"' come before the value, which leaves 242 x's.
    EXPECT_EQ(cutValue, std::string(255 - 13, 'x'));
    EXPECT_EQ(RegText(root.Key(), "Long", "After"), "ok");
    EXPECT_EQ(RegText(root.Key(), "Long", "Open"), "value");
    EXPECT_EQ(RegText(root.Key(), "Long", "OpenValue"), "abc");
    EXPECT_EQ(RegText(root.Key(), "Long", "Orphan"), "(missing)");
    EXPECT_EQ(RegText(root.Key(), deepPath, "Deep"), "yes");
    // The cut first header created no key under its leading characters.
    EXPECT_FALSE(RegKeyExists(root.Key(), longText.substr(0, 200)));
}

TEST(RegistryImport, OddLengthUtf16File) {
    ImportRoot root;
    // The extra byte leaves half a UTF-16 character after B's line, which has no line break. B
    // must still import.
    std::string bytes = EncodeText(L"[R\\Odd]\r\n\"A\"=\"1\"\r\n\"B\"=\"2\"", TEXT_UTF16LE) + "\"";
    EXPECT_EQ(ImportBytes(bytes, root.Key(), "*", nullptr), 2);
    EXPECT_EQ(RegText(root.Key(), "Odd", "A"), "1");
    EXPECT_EQ(RegText(root.Key(), "Odd", "B"), "2");
}

// Whatever the garbage did to the reading, a well-formed section after it still arrives.
TEST(RegistryImport, BinaryGarbageDoesNoHarm) {
    // A fixed seed feeds the same 64 KiB on every run.
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 64 * 1024; ++i)
        bytes += (char)(random() & 0xFF);
    // The leading line break ends whatever line the garbage left open, so the header starts a line
    // of its own.
    const std::wstring last = L"\r\n[HKEY_CURRENT_USER\\Last]\r\n\"S\"=\"after the garbage\"\r\n";
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(encoding);
        // EncodeText of an empty string yields just the encoding's mark. Placed first, the mark
        // decides how the whole file, garbage included, is read.
        std::string mark = EncodeText(L"", encoding);
        ImportRoot root;
        int count =
            ImportBytes(mark + bytes + EncodeText(last, encoding, false), root.Key(), "*", nullptr);
        EXPECT_GE(count, 1);
        EXPECT_EQ(RegText(root.Key(), "Last", "S"), "after the garbage");
    }
}

// Random files built from the pieces an import file is made of, with random damage. Whatever
// they hold, the import must finish, and a well-formed section at the end must arrive.
TEST(RegistryImport, RandomFilesImportTheirLastSection) {
    // The seed appears in each trace so that a failing round can be identified and replayed.
    const unsigned seed = 1213;
    std::mt19937 random(seed);
    // The pieces include unclosed headers, empty and doubled-backslash names, and unbalanced
    // quotes. They also include a lone surrogate, a NUL character, a 300-character run longer than
    // a line may be, and 3000 '[' characters.
    const std::vector<std::wstring> pieces = {
        L"[HKEY_CURRENT_USER\\A]",
        L"[hkey_current_user\\B\\C]",
        L"[HKEY_CURRENT_USER\\",
        L"[]",
        L"[ ]",
        L"[\\]",
        L"[HKEY_CURRENT_USER\\\\X]",
        L"\"N\"=\"V\"",
        L"\"N=\"V",
        L"\"\"=\"default\"",
        L"@=\"x\"",
        L"N=V",
        L"=",
        L";",
        L"[",
        L"]",
        L"\"",
        L"\\",
        L"\\\\",
        L" ",
        L"\t",
        L"\r",
        L"\n",
        L"\r\n",
        L"\x00E4",
        L"\xD800",
        L"\xFFFF",
        std::wstring(1, L'\0'),
        std::wstring(300, L'q'),
        std::wstring(3000, L'['),
    };
    for (int round = 0; round < 40; ++round) {
        std::wstring text;
        // Each round uses 1 to 60 pieces, and each piece is followed by a line break in about one
        // case out of three.
        int count = 1 + (int)(random() % 60);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
            if (random() % 3 == 0)
                text += L"\r\n";
        }
        std::wstring last = L"Last" + std::to_wstring(round);
        text += L"\r\n[HKEY_CURRENT_USER\\" + last + L"]\r\n\"S\"=\"" + last + L"\"\r\n";
        UINT encoding = AllEncodings[random() % 4];
        // Both patterns match the final header, the second through case folding.
        const char* pattern = (random() & 1) ? "*" : "hkey_current_user\\*";
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));

        ImportRoot root;
        int imported = ImportBytes(EncodeText(text, encoding), root.Key(), pattern, nullptr);
        EXPECT_GE(imported, 1);
        // Narrowing each char on its own is exact because the name is ASCII.
        std::string name(last.begin(), last.end());
        EXPECT_EQ(RegText(root.Key(), name, "S"), name);
        // Importing the same file again handles the same entries.
        EXPECT_EQ(ImportBytes(EncodeText(text, encoding), root.Key(), pattern, nullptr), imported);
    }
}
