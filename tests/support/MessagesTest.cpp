/*
 * Tests the message helpers. These load string resources that continue into the next resource,
 * format them into message boxes, and choose the box's owner window. They also build a four-button
 * box from a standard three-button one, duplicate strings, convert between code pages and fetch
 * system-error text. BoxAnswerer records each box shown, with its text, owner and buttons, and
 * answers with the queued button ids. Tests that change SetupState fields set them back before
 * returning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "BoxAnswerer.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "support/Messages.h"
#include "support/TextConversion.h"

// The first resource ends in a caret that marks a continuation. LoadMessageString appends the next
// resource, drops the caret, and returns the length of what it wrote.
TEST(Messages, LoadLongStringJoinsContinuedTexts) {
    char text[MESSAGE_TEMPLATE_BYTES];
    int length = LoadMessageString(IDS_PREVIOUS_INSTALL, text, ARRAYSIZE(text));
    EXPECT_EQ(length, lstrlenA(text));
    EXPECT_NE(strstr(text, "directory.\n\nWould you like to remove"), nullptr) << text;
    EXPECT_EQ(strchr(text, '^'), nullptr);
}

TEST(Messages, ShowMessageShowsFormattedTextWithCaption) {
    BoxAnswerer answerer;
    answerer.Queue(IDOK);
    // ShowMessage formats the resource template with the trailing arguments before showing it.
    int result = ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, "C:\\X");
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "Cannot create Klova directory\n\"C:\\X\"");
}

namespace {

// Gives the raw length of one resource, without any joining, as LoadStringA counts it without the
// terminator.
int Length(UINT id) {
    char text[MESSAGE_TEMPLATE_BYTES];
    return LoadStringA(GetModuleHandleA(nullptr), id, text, ARRAYSIZE(text));
}

} // namespace

TEST(Messages, ContinuedTextJoinsThePiecesWithoutTheCaret) {
    const std::string whole = "Warning, your previous KLOVA installation has placed to the\n%s\n"
                              "directory.\nNow you want to place KLOVA to the\n%s\ndirectory.\n\n"
                              "Would you like to remove the files from the previous installation?";
    char text[MESSAGE_TEMPLATE_BYTES];
    EXPECT_EQ(LoadMessageString(IDS_PREVIOUS_INSTALL, text, ARRAYSIZE(text)), (int)whole.size());
    EXPECT_EQ(std::string(text), whole);
}

TEST(Messages, LoadLongStringRespectsTheBuffer) {
    int first = Length(IDS_PREVIOUS_INSTALL); // its last character is the caret
    // The joined length is the first piece without its caret plus the whole second piece.
    int whole = first - 1 + Length(IDS_PREVIOUS_INSTALL_QUESTION);
    struct {
        int size;
        int expectedLength;
    } cases[] = {
        {1, 0},
        {2, 1},
        {first, first - 1}, // the caret is cut off: the message ends there
        {first + 1, first - 1 + 1},
        {whole + 1, whole}, // exact fit
    };
    // Each size is the whole capacity, so the result holds at most size - 1 characters, and
    // buffer[size] must still hold the 'Z' fill. With size equal to the first piece's raw length,
    // the first piece minus its caret fills the buffer, and the continuation never starts.
    for (const auto& c : cases) {
        char buffer[MESSAGE_TEMPLATE_BYTES + 8];
        memset(buffer, 'Z', sizeof(buffer));
        int length = LoadMessageString(IDS_PREVIOUS_INSTALL, buffer, c.size);
        EXPECT_EQ(length, c.expectedLength) << "size " << c.size;
        EXPECT_EQ(lstrlenA(buffer), c.expectedLength) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], 'Z') << "written past the buffer, size " << c.size;
    }
    char untouched[4] = "abc";
    // Size 0 writes nothing and returns 0.
    EXPECT_EQ(LoadMessageString(IDS_INSTALLED, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_STREQ(GetMessageString(IDS_LINK_PRICE), "KLOVA Price");
}

// A 5000-character argument is cut so that the formatted text fills MESSAGE_TEXT_BYTES less the
// terminator, while the template's start survives.
TEST(Messages, LongArgumentsAreCutToTheTextBuffer) {
    BoxAnswerer answerer;
    std::string huge(5000, 'p');
    ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, huge.c_str());
    ASSERT_EQ(answerer.Count(), 1u);
    std::string text = answerer.Texts()[0];
    EXPECT_EQ(text.size(), (size_t)MESSAGE_TEXT_BYTES - 1);
    EXPECT_EQ(text.substr(0, 31), "Cannot create Klova directory\n\"");
}

// ShowMessage makes a hidden owner visible before showing the box over it.
TEST(Messages, HiddenOwnerIsShownFirst) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_FALSE(IsWindowVisible(owner));
    BoxAnswerer answerer;
    ShowMessage(owner, MB_ICONINFORMATION, IDS_INSTALLED);
    EXPECT_TRUE(IsWindowVisible(owner));
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].owner, owner);
    DestroyWindow(owner);
}

// The main dialog is disabled while a visible popup it owns is open. ShowMessage then hands the
// box to that popup rather than to the progress dialog registered in SetupState.
TEST(Messages, DisabledOwnerHandsTheBoxToItsOpenPopup) {
    HWND main = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    HWND progress = CreateWindowExA(0, "STATIC", "progress", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                    main, nullptr, nullptr, nullptr);
    HWND popup = CreateWindowExA(0, "STATIC", "popup", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, main,
                                 nullptr, nullptr, nullptr);
    EnableWindow(main, FALSE);
    SetupState.hMainDlg = main;
    SetupState.hProgressDlg = progress;

    BoxAnswerer answerer;
    ShowMessage(main, MB_ICONEXCLAMATION, IDS_INSTALLED);
    DestroyWindow(popup);
    // With only the progress dialog over it, the main dialog keeps the box.
    ShowMessage(main, MB_ICONEXCLAMATION, IDS_INSTALLED);
    ASSERT_EQ(answerer.Count(), 2u);
    EXPECT_EQ(answerer.Boxes()[0].owner, popup);
    EXPECT_EQ(answerer.Boxes()[1].owner, main);

    // The shared handles are cleared before the windows are destroyed, so no later test sees stale
    // ones.
    SetupState.hMainDlg = SetupState.hProgressDlg = nullptr;
    DestroyWindow(progress);
    DestroyWindow(main);
}

// The least room the four-button box keeps between its buttons and beside them, in pixels.
const int ButtonSpacing = 8;

// AskYesAllNoCancel shows Abort, Retry, Ignore and Cancel buttons relabelled Yes, Yes to all, No
// and Cancel. It maps the pressed id to IDYES, ID_YES_TO_ALL, IDNO or IDCANCEL. For both a long
// and a short text, the four visible buttons must be equally wide, sit on one row, be spaced
// evenly by at least ButtonSpacing, and be centred in the client area within 4 pixels.
TEST(Messages, FourButtonBox) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    // A short text leaves the box too narrow for a fourth button: the box must be widened.
    struct {
        UINT id;
        const char* name;
        const char* text;
    } texts[] = {
        {IDS_FILE_CORRUPT, "KLOVAW32.DLL",
         "The file KLOVAW32.DLL is corrupt and cannot be installed!"},
        {IDS_COMPONENT_CORRUPT, "A", "A is corrupt!"},
    };
    struct {
        int pressed;
        int result;
    } cases[] = {
        {IDABORT, IDYES}, {IDRETRY, ID_YES_TO_ALL}, {IDIGNORE, IDNO}, {IDCANCEL, IDCANCEL}};
    for (const auto& t : texts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(t.text);
            BoxAnswerer answerer;
            answerer.Queue(c.pressed);
            EXPECT_EQ(AskYesAllNoCancel(owner, t.id, t.name), c.result);
            ASSERT_EQ(answerer.Count(), 1u);
            SeenBox box = answerer.Boxes()[0];
            EXPECT_EQ(box.text, t.text);

            const int ids[] = {IDABORT, IDRETRY, IDIGNORE, IDCANCEL};
            const char* labels[] = {"&Yes", "Yes to al&l", "&No", "Cancel"};
            std::vector<SeenButton> shown;
            for (const SeenButton& b : box.buttons) {
                if (b.visible)
                    shown.push_back(b);
            }
            ASSERT_EQ(shown.size(), 4u);
            // Sorted by left edge so the ids and labels can be checked in on-screen order.
            std::sort(shown.begin(), shown.end(), [](const SeenButton& a, const SeenButton& b) {
                return a.rect.left < b.rect.left;
            });
            int width = shown[0].rect.right - shown[0].rect.left;
            // The first button's distance from the client's left edge is the gap that every
            // spacing between buttons, and the margin on the right, must equal.
            int gap = shown[0].rect.left;
            EXPECT_GT(width, 0);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(shown[i].id, ids[i]);
                EXPECT_EQ(shown[i].label, labels[i]);
            }
            // The other three beside the first: as wide, on its line, at the same gaps.
            for (int i = 1; i < 4; ++i) {
                EXPECT_EQ(shown[i].rect.right - shown[i].rect.left, width);
                EXPECT_EQ(shown[i].rect.top, shown[0].rect.top);
                EXPECT_EQ(shown[i].rect.left - shown[i - 1].rect.right, gap);
            }
            EXPECT_GE(gap, ButtonSpacing);
            EXPECT_LE(box.client.right - shown[3].rect.right - gap, 4); // the row is centred
            EXPECT_GE(box.client.right - shown[3].rect.right - gap, 0);
        }
    }
    DestroyWindow(owner);
}

// Without an owner, the box keeps its three standard buttons and no Cancel is added, yet Ignore
// still maps to IDNO. With dwMajorVersion forced to 3, the call returns ID_YES_TO_ALL without
// showing a box at all.
TEST(Messages, FourButtonBoxWithoutOwnerKeepsTheStandardButtons) {
    BoxAnswerer answerer;
    answerer.Queue(IDIGNORE);
    EXPECT_EQ(AskYesAllNoCancel(nullptr, IDS_INSTALLED), IDNO);
    ASSERT_EQ(answerer.Count(), 1u);
    for (const SeenButton& b : answerer.Boxes()[0].buttons)
        EXPECT_NE(b.id, IDCANCEL);

    DWORD major = SetupState.OsVersion.dwMajorVersion;
    SetupState.OsVersion.dwMajorVersion = 3;
    EXPECT_EQ(AskYesAllNoCancel(nullptr, IDS_INSTALLED), ID_YES_TO_ALL);
    SetupState.OsVersion.dwMajorVersion = major;
    EXPECT_EQ(answerer.Count(), 1u); // no second box
}

// DuplicateString's second argument is extra room beyond the copy. 'abc' plus 5 holds 8 characters
// and the terminator, and the copy is released with free. The conversions use the given code page,
// here 1252, and keep null as null and empty as empty.
TEST(Strings, DuplicatesAndConversions) {
    char* copy = DuplicateString("abc", 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    lstrcpynA(copy + 3, "defgh", 6); // the extra room is usable
    EXPECT_STREQ(copy, "abcdefgh");
    free(copy);
    EXPECT_EQ(DuplicateString(nullptr, 0), nullptr);

    WideFromAnsi wide("Gr\xfc\xdf", 1252);
    EXPECT_STREQ(wide.Get(), L"Gr\u00fc\u00df");
    AnsiFromWide ansi(L"Gr\u00fc\u00df", 1252);
    EXPECT_STREQ(ansi.Get(), "Gr\xfc\xdf");
    WideFromAnsi empty("", CP_ACP);
    EXPECT_STREQ(empty.Get(), L"");
    WideFromAnsi none(nullptr, CP_ACP);
    EXPECT_EQ(none.Get(), nullptr);
    wchar_t* wcopy = DuplicateWideString(L"xyz");
    EXPECT_STREQ(wcopy, L"xyz");
    free(wcopy);
}

// GetSystemErrorText strips the line break that system text can carry. It returns an empty string
// for success, for an unknown code, and for a buffer too small for the text.
TEST(Messages, SystemErrorTextHasNoLineBreakAndNothingForSuccess) {
    char text[SYSTEM_ERROR_TEXT_CHARS];
    GetSystemErrorText(ERROR_FILE_NOT_FOUND, text, ARRAYSIZE(text));
    EXPECT_GT(strlen(text), 0u);
    EXPECT_EQ(strpbrk(text, "\r\n"), nullptr) << text;
    EXPECT_STREQ(GetSystemErrorText(0, text, ARRAYSIZE(text)), "");
    EXPECT_STREQ(GetSystemErrorText(0xDEADBEEF, text, ARRAYSIZE(text)), "");
    char tight[4] = "abc";
    EXPECT_STREQ(GetSystemErrorText(ERROR_FILE_NOT_FOUND, tight, ARRAYSIZE(tight)), "");
}
