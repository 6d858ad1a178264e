/*
 * Tests the dialog and window helpers with throwaway popup STATIC windows: a dialog run from a
 * template, centering on an owner, the work area or a parent's client area, the show and enable
 * helpers for controls, path text in a static control, the search for an enabled owned window,
 * icons and moves, and the kernel export lookup with the WOW64 check. Each test makes its own
 * windows and destroys them at its end; the owned-window test also sets SetupState's main and
 * progress dialog handles and clears them afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/Platform.h"

namespace {

struct DialogSeen {
    BOOL visibleAtStart;
    LONG style;
};

// WM_INITDIALOG records the style and posts WM_APP with the same pointer, so visibility is read
// only once the dialog loop runs, after any showing the helper does; the dialog then ends with 42,
// which DialogBoxFromTemplate must return.
INT_PTR CALLBACK RecordAndEnd(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        DialogSeen* seen = reinterpret_cast<DialogSeen*>(lParam);
        seen->style = GetWindowLongA(dialog, GWL_STYLE);
        PostMessageA(dialog, WM_APP, 0, lParam);
        return TRUE;
    }
    if (message == WM_APP) {
        reinterpret_cast<DialogSeen*>(lParam)->visibleAtStart = IsWindowVisible(dialog);
        EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

HWND CreatePopup(int x, int y, int width, int height, HWND owner, DWORD style) {
    return CreateWindowExA(0, "STATIC", "w", WS_POPUP | style, x, y, width, height, owner, nullptr,
                           nullptr, nullptr);
}

RECT WindowRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
}

} // namespace

TEST(DialogUtils, DialogRunsShownOrHiddenWhateverTheTemplateSays) {
    for (BOOL visible : {TRUE, FALSE}) {
        DialogSeen seen = {};
        // The last argument alone decides whether the dialog is shown, whatever the template's
        // style says.
        EXPECT_EQ(DialogBoxFromTemplate(IDD_MAIN, nullptr, RecordAndEnd,
                                        reinterpret_cast<LPARAM>(&seen), visible),
                  42);
        EXPECT_EQ(seen.visibleAtStart, visible);
    }
    // Template id 4321 is expected to give 0 instead of running a dialog.
    EXPECT_EQ(DialogBoxFromTemplate(4321, nullptr, RecordAndEnd, 0, TRUE), 0);
}

TEST(DialogUtils, CenterWindowOnAVisibleOwner) {
    HWND owner = CreatePopup(100, 100, 400, 300, nullptr, WS_VISIBLE);
    HWND window = CreatePopup(0, 0, 100, 50, owner, 0);
    CenterWindow(window);
    RECT rect = WindowRect(window);
    // Centered on the owner: left = 100 + 400 / 2 - 100 / 2 = 250 and top = 100 + 300 / 2 - 50 / 2
    // = 225.
    EXPECT_EQ(rect.left, 100 + 200 - 50);
    EXPECT_EQ(rect.top, 100 + 150 - 25);
    DestroyWindow(window);
    DestroyWindow(owner);
}

TEST(DialogUtils, CenterWindowOnTheWorkAreaAndClamps) {
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    HWND hiddenOwner = CreatePopup(0, 0, 50, 50, nullptr, 0);
    HWND window = CreatePopup(0, 0, 100, 60, hiddenOwner, 0);
    // The owner is hidden, so the window centers on the work area instead.
    CenterWindow(window);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, (area.left + area.right) / 2 - 50);
    EXPECT_EQ(rect.top, (area.top + area.bottom) / 2 - 30);

    HWND huge =
        CreatePopup(0, 0, area.right - area.left + 300, area.bottom - area.top + 300, nullptr, 0);
    CenterWindow(huge);
    rect = WindowRect(huge);
    // A window larger than the work area is pinned to its top-left corner instead of going off it.
    EXPECT_EQ(rect.left, area.left);
    EXPECT_EQ(rect.top, area.top);
    DestroyWindow(huge);
    DestroyWindow(window);
    DestroyWindow(hiddenOwner);
}

TEST(DialogUtils, CenterChildInItsParentsClientArea) {
    HWND parent = CreatePopup(0, 0, 300, 200, nullptr, WS_VISIBLE);
    HWND child = CreateWindowExA(0, "STATIC", "c", WS_CHILD | WS_VISIBLE, 0, 0, 100, 40, parent,
                                 nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(parent, &client);
    CenterWindow(child);
    RECT rect = WindowRect(child);
    // The screen rectangle is mapped into the parent's client coordinates before it is compared
    // with the client's center.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, client.right / 2 - 50);
    EXPECT_EQ(rect.top, client.bottom / 2 - 20);
    DestroyWindow(parent);
}

// What a user sees of a control on a shown window after each call; calls on an id the window
// does not have change nothing and do not fail.
TEST(DialogUtils, ControlsAreShownHiddenEnabledAndDisabled) {
    HWND parent = CreatePopup(0, 0, 300, 200, nullptr, WS_VISIBLE);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(IsWindowVisible(edit));

    EnableDlgItem(parent, 7, FALSE);
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_FALSE(IsDlgItemEnabled(parent, 7));
    EnableDlgItem(parent, 7, TRUE);
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_TRUE(IsDlgItemEnabled(parent, 7));

    HideDlgItem(parent, 7);
    EXPECT_FALSE(IsWindowVisible(edit));
    ShowDlgItem(parent, 7, TRUE);
    EXPECT_TRUE(IsWindowVisible(edit));
    ShowDlgItem(parent, 7, FALSE);
    EXPECT_FALSE(IsWindowVisible(edit));
    ShowDlgItem(parent, 7, TRUE);

    // Id 99 names no control; IsDlgItemEnabled reports FALSE for it.
    EnableDlgItem(parent, 99, FALSE);
    ShowDlgItem(parent, 99, FALSE);
    HideDlgItem(parent, 99);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_FALSE(IsDlgItemEnabled(parent, 99));

    EnableWindowSafe(parent, FALSE);
    EXPECT_FALSE(IsWindowEnabled(parent));
    // A null window must be taken without failing.
    EnableWindowSafe(nullptr, FALSE);
    EnableWindowSafe(parent, TRUE);
    EXPECT_TRUE(IsWindowEnabled(parent));
    DestroyWindow(parent);
}

// A trailing backslash is dropped except on a drive root, where "C:\" stays so it still names the
// root; the control also gets SS_PATHELLIPSIS so long paths are shortened on screen.
TEST(DialogUtils, SetDlgItemPathShortensButKeepsADriveRoot) {
    HWND parent = CreatePopup(0, 0, 300, 200, nullptr, 0);
    CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, parent, reinterpret_cast<HMENU>(5),
                    nullptr, nullptr);
    struct {
        const char* path;
        const char* shown;
    } cases[] = {{"C:\\", "C:\\"}, {"C:\\Dir\\", "C:\\Dir"}, {"C:\\Dir", "C:\\Dir"}};
    for (const auto& c : cases) {
        char buffer[PATH_CHARS];
        SetDlgItemPath(parent, 5, buffer, c.path);
        char text[PATH_CHARS];
        GetDlgItemTextA(parent, 5, text, ARRAYSIZE(text));
        EXPECT_STREQ(text, c.shown) << c.path;
    }
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(parent, 5), GWL_STYLE) & SS_PATHELLIPSIS);
    std::string longPath(600, 'x');
    char buffer[PATH_CHARS];
    SetDlgItemPath(parent, 5, buffer, longPath.c_str());
    // A 600-character path is cut to PATH_CHARS - 1 characters in the buffer.
    EXPECT_EQ(lstrlenA(buffer), PATH_CHARS - 1);
    DestroyWindow(parent);
}

TEST(DialogUtils, FindEnabledOwnedWindowFollowsPopups) {
    HWND main = CreatePopup(0, 0, 100, 100, nullptr, WS_VISIBLE);
    HWND progress = CreatePopup(0, 0, 50, 50, main, WS_VISIBLE);
    SetupState.hMainDlg = main;
    SetupState.hProgressDlg = progress;
    // A null window gives null, and an enabled window is its own answer.
    EXPECT_EQ(FindEnabledOwnedWindow(nullptr), nullptr);
    EXPECT_EQ(FindEnabledOwnedWindow(main), main); // enabled
    EnableWindow(main, FALSE);
    EXPECT_EQ(FindEnabledOwnedWindow(main), main); // only the progress dialog over it
    HWND first = CreatePopup(0, 0, 50, 50, main, WS_VISIBLE);
    HWND second = CreatePopup(0, 0, 50, 50, first, WS_VISIBLE);
    EnableWindow(first, FALSE);
    // With main and first disabled, the search follows the owned popups down to the enabled window
    // second.
    EXPECT_EQ(FindEnabledOwnedWindow(main), second);
    EXPECT_EQ(GetOwnerOrParent(second), first);
    SetupState.hMainDlg = SetupState.hProgressDlg = nullptr;
    DestroyWindow(second);
    DestroyWindow(first);
    DestroyWindow(progress);
    DestroyWindow(main);
}

TEST(DialogUtils, WindowIconAndMoves) {
    HWND window = CreatePopup(0, 0, 100, 100, nullptr, 0);
    SetWindowIcon(window, IDI_SETUP, TRUE);
    EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
    // SetWindowIcon returns 0 for 999, an id it finds no icon for.
    EXPECT_EQ(SetWindowIcon(window, 999, TRUE), 0);
    MoveWindowTo(window, 30, 40);
    ResizeWindow(window, 70, 80);
    RECT rect = WindowRect(window);
    // MoveWindowTo sets only the position and ResizeWindow only the size, so neither undoes the
    // other.
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right - rect.left, 70);
    EXPECT_EQ(rect.bottom - rect.top, 80);
    DestroyWindow(window);
}

TEST(Platform, KernelExportsAndWow64) {
    // With the flag TRUE the name GetVersionEx resolves and with FALSE it does not, while
    // IsWow64Process resolves with FALSE; unknown names and a 300-character name give null.
    EXPECT_NE(GetKernelProc("GetVersionEx", TRUE), nullptr);
    EXPECT_EQ(GetKernelProc("GetVersionEx", FALSE), nullptr);
    EXPECT_NE(GetKernelProc("IsWow64Process", FALSE), nullptr);
    EXPECT_EQ(GetKernelProc("NoSuchExportAtAll", FALSE), nullptr);
    std::string longName(300, 'A');
    EXPECT_EQ(GetKernelProc(longName.c_str(), TRUE), nullptr);
    // The test prefix is a 64-bit Windows: this 32-bit program runs under WOW64.
    EXPECT_TRUE(IsWow64());
    EXPECT_TRUE(SetupState.OnWow64);
    // ShellExecuteItem fails when given no item at all.
    EXPECT_FALSE(ShellExecuteItem(nullptr, nullptr, nullptr, 0));
}
