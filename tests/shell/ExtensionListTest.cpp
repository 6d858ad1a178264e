/*
 * Tests the extension-list helpers: splitting a list into extensions, the character test behind
 * that split, whole-extension lookup that ignores case, and copying only whole extensions into a
 * short buffer. Splitting is checked two ways against one table. NextExtension is driven as a
 * start/end pointer pair, and ForEachExtension calls a callback on the caller's writable text. For
 * the walk, the tests also check the count it returns, that a callback can stop it early, and that
 * the text reads as before once it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ExtensionList.h"

namespace {

// Each NextExtension call returns the start of the next extension and sets end just past it. That
// end is then passed back as the place to search from, and a null start ends the loop. For "PLT,
// HPG", the first call gives "PLT" with end at the comma, and the second skips ", " and gives
// "HPG".
std::vector<std::string> SplitWithNextExtension(const char* list) {
    std::vector<std::string> found;
    const char* end = nullptr;
    for (const char* start = NextExtension(list, &end); start; start = NextExtension(end, &end))
        found.emplace_back(start, end);
    return found;
}

// The callback for ForEachExtension copies the extension, cut at its end for this call, into the
// vector passed as argument. Returning TRUE lets the walk go on to the last extension.
BOOL Collect(char* extension, void* argument) {
    static_cast<std::vector<std::string>*>(argument)->emplace_back(extension);
    return TRUE;
}

struct SplitCase {
    const char* list;
    std::vector<std::string> extensions;
};

// Expected extensions are listed in order of appearance. The rows cover runs of mixed separators,
// an empty list, a list of only separators and control characters, bytes at or above 0x80 kept
// inside extensions, and padding spaces.
const SplitCase SplitCases[] = {
    {"PLT, HPG, HGL, KLOVA", {"PLT", "HPG", "HGL", "KLOVA"}},
    {"*.plt;*.hpg", {"plt", "hpg"}},
    {"", {}},
    {" ,;*.?/\\|\t\r\n\v\f\x01\x1F\x7F", {}},
    {"a-b_c d", {"a-b_c", "d"}},
    {"\xE4xt, \x80\xFF;\xA0", {"\xE4xt", "\x80\xFF", "\xA0"}},
    {"  PLT  ", {"PLT"}},
    {"dxf|plt\\hpg/hgl?x", {"dxf", "plt", "hpg", "hgl", "x"}},
};

TEST(ExtensionList, SplitsListsIntoExtensionsInOrder) {
    for (const auto& c : SplitCases) {
        EXPECT_EQ(SplitWithNextExtension(c.list), c.extensions) << c.list;

        // ForEachExtension takes writable text, so a copy is walked; the check on the next lines
        // shows the walk returns the number visited and leaves the copy equal to the list.
        std::string copy = c.list;
        std::vector<std::string> walked;
        EXPECT_EQ(ForEachExtension(&copy[0], Collect, &walked), (int)c.extensions.size());
        EXPECT_EQ(walked, c.extensions) << c.list;
        EXPECT_EQ(copy, c.list);
    }
}

// The separators of a list, the control characters at either end of their range, and the
// characters next to them that belong to an extension.
TEST(ExtensionList, IsExtensionCharSeparatesOnlyTheListedCharacters) {
    // '\0' is among the separators, so a scan for the end of an extension also stops at the end of
    // the string.
    const char separators[] = {'*',  ',',  '.',  '/',  ';',  '?',    '\\',   '|',    ' ',
                               '\t', '\n', '\v', '\f', '\r', '\x01', '\x1F', '\x7F', '\0'};
    for (char c : separators)
        EXPECT_FALSE(IsExtensionChar(c)) << (int)(unsigned char)c;
    // Everything not listed as a separator belongs to an extension, including punctuation and
    // bytes 0x80 to 0xFF; the failure message prints the byte as unsigned so those show as 128 to
    // 255.
    const char extensionChars[] = {'a', 'Z', '0', '9',    '-',    '_',    '!',    '+', ':', '<',
                                   '>', '"', '~', '\x80', '\xA0', '\xE4', '\xFF', '#', '$', '\''};
    for (char c : extensionChars)
        EXPECT_TRUE(IsExtensionChar(c)) << (int)(unsigned char)c;
}

struct ContainsCase {
    const char* list;
    const char* extension;
    int position; // -1: not found
};

// The position is the offset of the matching extension in the list. In "HPGL, HPG" with "hpg",
// HPGL only begins with HPG, so the match is the whole HPG at offset 6. In "plt, plt" the first
// match, at 0, is returned. An empty extension matches nothing.
const ContainsCase ContainsCases[] = {
    {"plt, klova", "KLOVA", 5},    {"KLOVAX", "KLOVA", -1},   {"xKLOVA, KLOVAx", "KLOVA", -1},
    {"*.Klova;*.plt", "KLOVA", 2}, {"PLT, HPG", "KLOVA", -1}, {"", "KLOVA", -1},
    {"PLT, HPG", "", -1},          {"plt, plt", "PLT", 0},    {"HPGL, HPG", "hpg", 6},
};

TEST(ExtensionList, ContainsComparesWholeExtensionsWithoutCase) {
    for (const auto& c : ContainsCases) {
        const char* found = ExtensionListContains(c.list, c.extension);
        // The result is compared as a pointer into the caller's list, so a match must point at the
        // list text itself.
        const char* expected = c.position < 0 ? nullptr : c.list + c.position;
        EXPECT_EQ(found, expected) << c.list << " / " << c.extension;
    }
}

TEST(ExtensionList, WalkTerminatesEachExtensionInPlaceAndCanStop) {
    // A writable array, since the walk cuts the text in place during each call.
    char list[] = "PLT, HPG, HGL";
    struct Visit {
        char* list;
        std::vector<std::string> seen;
    } visit = {list, {}};
    // The callback returns FALSE on its second visit; the count of 2 below shows the visit that
    // stops the walk is counted.
    auto firstTwo = [](char* extension, void* argument) -> BOOL {
        auto* v = static_cast<Visit*>(argument);
        // The caller's own text, cut after the extension for the call.
        EXPECT_TRUE(extension >= v->list && extension < v->list + sizeof("PLT, HPG, HGL"));
        v->seen.emplace_back(extension);
        return v->seen.size() < 2;
    };
    EXPECT_EQ(ForEachExtension(list, firstTwo, &visit), 2);
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"PLT", "HPG"}));
    // Even after an early stop, the text reads as before.
    EXPECT_STREQ(list, "PLT, HPG, HGL");
}

// Longer than any buffer the setup reads a list into.
TEST(ExtensionList, LongListsAreWalkedWhole) {
    // Entries alternate ", " and ";" separators, giving "E0, E1;E2, ..." and then "klova", which
    // is 2001 extensions in all.
    std::string list;
    for (int i = 0; i < 2000; ++i)
        list += "E" + std::to_string(i) + (i % 2 ? ";" : ", ");
    list += "klova";
    const std::string original = list;
    std::vector<std::string> walked;
    EXPECT_EQ(ForEachExtension(&list[0], Collect, &walked), 2001);
    EXPECT_EQ(walked.back(), "klova");
    EXPECT_EQ(list, original);
    // klova is the last 5 characters, so a case-free match must point at size minus 5.
    EXPECT_EQ(ExtensionListContains(list.c_str(), "KLOVA"), list.c_str() + list.size() - 5);
    EXPECT_EQ(ExtensionListContains(list.c_str(), "E1999"), list.c_str() + list.find("E1999"));
}

} // namespace

// A list that does not fit keeps only whole extensions: "HG" of "HGL" would be associated.
TEST(ExtensionList, CopyWholeExtensionsNeverKeepsAFragment) {
    // Size counts the terminator. At 13, twelve characters would end in "HG", so the copy falls
    // back to "PLT, HPG" without the trailing separator. At 9 the eight characters of "PLT, HPG"
    // fit exactly. At 3 no whole extension fits, and the result is empty.
    const char list[] = "PLT, HPG, HGL"; // 13 characters
    struct {
        int size;
        const char* expected;
    } cases[] = {
        {14, "PLT, HPG, HGL"}, // exact fit
        {13, "PLT, HPG"},      // one short: HGL would lose its L
        {12, "PLT, HPG"},
        {9, "PLT, HPG"}, // HPG just fits
        {8, "PLT"},
        {4, "PLT"},
        {3, ""},
        {1, ""},
    };
    for (const auto& c : cases) {
        char buffer[32] = "unchanged";
        EXPECT_STREQ(CopyWholeExtensions(buffer, c.size, list), c.expected) << c.size;
    }
    char untouched[4] = "abc";
    // A size of 0 leaves the buffer as it was.
    EXPECT_STREQ(CopyWholeExtensions(untouched, 0, list), "abc");
    char separators[8];
    // A list holding only separators copies to an empty string even when there is room.
    EXPECT_STREQ(CopyWholeExtensions(separators, ARRAYSIZE(separators), ", ;  , ;  ,"), "");
}
