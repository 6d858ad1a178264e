/*
 * Loads message strings from resources, formats them and shows them in message boxes, logging each
 * question and its answer. With /SUPPRESSMSGBOXES no box appears, and a fixed answer for each
 * button set is returned. AskYesAllNoCancel asks through an Abort/Retry/Ignore box. A thread hook
 * catches that box's WM_INITDIALOG, adds a fourth button with the id IDCANCEL, relabels all four
 * from strings 3028 on and spreads them out. The answer is then mapped back to Yes, Yes to all, No
 * or Cancel. askHook and askOwner hold the hook's state only while that box is up.
 */
#include "support/Messages.h"

#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/InstallLog.h"
#include "support/PlatformState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char MessageCaption[] = "KLOVA Setup";

constexpr int ASK_BUTTON_COUNT = 4;
constexpr int BUTTON_CLASS_CHARS = 80;
constexpr int BUTTON_SPACING = 8;

static HHOOK askHook;
static HWND askOwner;
static MessageBoxPrelude boxPrelude;

static LRESULT CALLBACK ButtonHookProc(int code, WPARAM wParam, LPARAM lParam);
static void AddCancelButton(HWND box);
static void LayoutButtons(HWND box, HWND* buttons, int count, UINT firstId);
static void FormatMessageText(char* text, int size, UINT id, va_list args, StringLoader loader,
                              int templateSize);
static const char* AnswerName(int answer);

int LoadLongString(HMODULE module, UINT id, char* buffer, int size) {
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    int total = 0;
    char* at = buffer;
    int room = size;
    while (room > 0) {
        // A string ending in '^' continues in the resource with the next id, with the '^'
        // overwritten: "Hello ^" (id 100) and "world" (id 101) give "Hello world" and 11. A
        // missing string or a full buffer ends the loop, keeping what was joined.
        int count = LoadStringA(module, id, at, room);
        if (count <= 0)
            break;
        total += count;
        if (at[count - 1] != '^')
            break;
        at[count - 1] = '\0';
        --total;
        at += count - 1;
        room -= count - 1;
        ++id;
        if (room <= 1)
            break;
    }
    return total;
}

int LoadMessageString(UINT id, char* buffer, int size) {
    return LoadLongString(PlatformState.hResources, id, buffer, size);
}

char* LoadMessageText(UINT id, char* buffer, int size) {
    LoadMessageString(id, buffer, size);
    return buffer;
}

char* GetMessageString(UINT id) {
    // One static buffer: each call overwrites the text the previous call returned.
    static char shared[SHARED_MESSAGE_BYTES];
    LoadMessageString(id, shared, ARRAYSIZE(shared));
    return shared;
}

char* GetSystemErrorText(DWORD error, char* buffer, int size) {
    if (size <= 0)
        return buffer;
    buffer[0] = '\0';
    if (error == 0)
        return buffer; // "completed successfully" would explain nothing
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, buffer, (DWORD)size, nullptr);
    // Unlike FormatSystemError, an unknown code or a cut text gives an empty string, not "error
    // N".
    if (length == 0 || length >= (DWORD)size)
        buffer[0] = '\0';
    *FindTrailingSpaces(buffer) = '\0';
    return buffer;
}

// Loads and formats message id; a missing string shows its number, so a box never appears
// empty.
static void FormatMessageText(char* text, int size, UINT id, va_list args, StringLoader loader,
                              int templateSize) {
    char form[MESSAGE_TEMPLATE_BYTES];
    // The template never exceeds form, whatever templateSize the caller passes.
    if (templateSize > (int)ARRAYSIZE(form))
        templateSize = ARRAYSIZE(form);
    if (loader(id, form, templateSize) <= 0)
        snprintf(form, ARRAYSIZE(form), "Setup message %u", id);
    vsnprintf(text, size, form, args);
    text[size - 1] = '\0';
}

void SetMessageBoxPrelude(MessageBoxPrelude prelude) {
    boxPrelude = prelude;
}

int ShowMessageV(HWND owner, UINT style, UINT id, va_list args, StringLoader loader) {
    char text[MESSAGE_TEXT_BYTES];
    FormatMessageText(text, ARRAYSIZE(text), id, args, loader, MESSAGE_TEMPLATE_BYTES);
    // Unattended there is no box, no prelude and no beep; the answer follows the style's button
    // set.
    if (PlatformState.SuppressMessageBoxes) {
        int answer = GetUnattendedAnswer(style);
        WriteLog("Message box not shown (/SUPPRESSMSGBOXES), answered %s:\n%s", AnswerName(answer),
                 text);
        return answer;
    }
    // Written before the box, so that a run killed while the box waits still says why.
    WriteLog("Message box shown, waiting for an answer:\n%s", text);
    if (boxPrelude)
        boxPrelude();
    if (owner) {
        if (!IsWindowVisible(owner))
            ShowWindow(owner, SW_SHOWNORMAL);
        BringWindowToTop(owner);
        owner = FindEnabledOwnedWindow(owner);
    }
    // Any style without the MB_ICONINFORMATION bit, such as MB_ICONHAND or MB_ICONQUESTION, beeps.
    if (!(style & MB_ICONINFORMATION))
        BeepError();
    int answer = MessageBoxA(owner, text, MessageCaption, style | MB_SETFOREGROUND);
    // MessageBoxA returns 0 when no box could be shown; AnswerName logs that case by name.
    WriteLog("Message box, answered %s:\n%s", AnswerName(answer), text);
    return answer;
}

int ShowMessage(HWND owner, UINT style, UINT id, ...) {
    va_list args;
    va_start(args, id);
    int result = ShowMessageV(owner, style, id, args, LoadMessageString);
    va_end(args);
    return result;
}

int ShowOutOfMemory(HWND owner) {
    return ShowMessage(owner, MB_ICONHAND, 3002);
}

int AskYesAllNoCancel(HWND owner, UINT id, ...) {
    // Below major version 4 nothing is asked or logged, and Yes to all is returned.
    if (PlatformState.OsVersion.dwMajorVersion < 4)
        return ID_YES_TO_ALL;
    char text[ASK_TEXT_BYTES];
    va_list args;
    va_start(args, id);
    FormatMessageText(text, ARRAYSIZE(text), id, args, LoadMessageString, ASK_TEMPLATE_BYTES);
    va_end(args);
    if (PlatformState.SuppressMessageBoxes) {
        WriteLog("Message box not shown (/SUPPRESSMSGBOXES), answered %s:\n%s",
                 AnswerName(IDCANCEL), text);
        // Unattended, the answer is always Cancel.
        return IDCANCEL;
    }
    WriteLog("Message box shown, waiting for an answer:\n%s", text);

    if (boxPrelude)
        boxPrelude();
    // askOwner is set before the hook goes in, so the first WM_INITDIALOG already sees it; with a
    // null owner the hook changes nothing, and the box keeps only its three buttons.
    askOwner = owner;
    askHook = SetWindowsHookExA(WH_CALLWNDPROCRET, ButtonHookProc, nullptr, GetCurrentThreadId());
    int answer = MessageBoxA(owner, text, MessageCaption, MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
    int result;
    // Abort, Retry and Ignore stand for Yes, Yes to all and No; the added IDCANCEL button and a
    // box that failed (0) both give Cancel.
    switch (answer) {
    case IDABORT:
        result = IDYES;
        break;
    case IDRETRY:
        result = ID_YES_TO_ALL;
        break;
    case IDIGNORE:
        result = IDNO;
        break;
    default:
        result = IDCANCEL;
        break;
    }
    // The hook goes and askOwner is cleared even when the box failed, so no later dialog is
    // changed.
    if (askHook)
        UnhookWindowsHookEx(askHook);
    askHook = nullptr;
    askOwner = nullptr;
    WriteLog("Message box, answered %s:\n%s", AnswerName(result), text);
    return result;
}

int GetUnattendedAnswer(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default: // every other set of buttons has Cancel
        return IDCANCEL;
    }
}

void SuppressSystemErrorBoxes() {
    // SetErrorMode returns the previous mode, so setting 0 first reads it; the flags are then
    // added to that mode, not put in its place.
    UINT mode = SetErrorMode(0);
    SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

static const char* AnswerName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case ID_YES_TO_ALL:
        return "Yes to all";
    case IDABORT:
        return "Abort";
    case 0:
        return "nothing (the box could not be shown)";
    default:
        return "another button";
    }
}

static LRESULT CALLBACK ButtonHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // Only a WM_INITDIALOG whose window has askOwner as owner or parent is changed. askOwner is
    // then cleared, so no other dialog on this thread is touched while the box stays up.
    if (askOwner && call && call->message == WM_INITDIALOG &&
        GetOwnerOrParent(call->hwnd) == askOwner) {
        AddCancelButton(call->hwnd);
        CenterWindow(call->hwnd);
        askOwner = nullptr;
    }
    return CallNextHookEx(askHook, code, wParam, lParam);
}

static void AddCancelButton(HWND box) {
    HWND abortButton = GetDlgItem(box, IDABORT);
    HWND retryButton = GetDlgItem(box, IDRETRY);
    HWND ignoreButton = GetDlgItem(box, IDIGNORE);
    // A box without all three buttons is left as it is.
    if (!abortButton || !retryButton || !ignoreButton)
        return;
    char className[BUTTON_CLASS_CHARS];
    if (!GetClassNameA(ignoreButton, className, ARRAYSIZE(className)))
        return;
    RECT rect;
    GetWindowRect(ignoreButton, &rect);
    // The new button copies Ignore's class, styles and size; its place and its label come from
    // LayoutButtons.
    HWND cancelButton =
        CreateWindowExA(GetWindowLongA(ignoreButton, GWL_EXSTYLE), className, "",
                        GetWindowLongA(ignoreButton, GWL_STYLE), 0, 0, rect.right - rect.left,
                        rect.bottom - rect.top, box, reinterpret_cast<HMENU>(IDCANCEL),
                        PlatformState.hInstance, nullptr);
    if (!cancelButton)
        return;
    SendMessageA(cancelButton, WM_SETFONT, SendMessageA(ignoreButton, WM_GETFONT, 0, 0), FALSE);
    HWND buttons[ASK_BUTTON_COUNT] = {abortButton, retryButton, ignoreButton, cancelButton};
    LayoutButtons(box, buttons, ASK_BUTTON_COUNT, 3028);
}

static void LayoutButtons(HWND box, HWND* buttons, int count, UINT firstId) {
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        char label[BUTTON_LABEL_BYTES];
        // Labels come from strings firstId to firstId + count - 1 in button order, each measured
        // in its own button's font.
        LoadMessageString(firstId + i, label, ARRAYSIZE(label));
        SetWindowTextA(buttons[i], label);
        HDC dc = GetDC(box);
        SIZE extent = {0, 0};
        HGDIOBJ oldFont = SelectObject(dc, (HFONT)SendMessageA(buttons[i], WM_GETFONT, 0, 0));
        GetTextExtentPoint32A(dc, label, lstrlenA(label), &extent);
        SelectObject(dc, oldFont);
        ReleaseDC(box, dc);
        if (extent.cx > widest)
            widest = extent.cx;
    }
    RECT first;
    GetWindowRect(buttons[0], &first);
    // Screen coordinates become the box's client coordinates, so first.top is the row every button
    // is put on.
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&first), 2);
    int width = widest + BUTTON_SPACING;
    if (width < first.right - first.left)
        width = first.right - first.left;
    int height = first.bottom - first.top;

    RECT client;
    GetClientRect(box, &client);
    // E.g. four buttons 75 wide need 4 * 83 + 8 = 340 pixels; a 300-pixel client area asks
    // ResizeWindow for a box 40 wider, and a 340-pixel client area then gives gap (340 - 300) / 5
    // = 8.
    int needed = count * (width + BUTTON_SPACING) + BUTTON_SPACING;
    if (client.right < needed) {
        RECT outer;
        GetWindowRect(box, &outer);
        ResizeWindow(box, outer.right - outer.left + needed - client.right,
                     outer.bottom - outer.top);
        GetClientRect(box, &client);
    }
    int gap = (client.right - count * width) / (count + 1);
    int x = gap;
    for (int i = 0; i < count; ++i) {
        SetWindowPos(buttons[i], nullptr, x, first.top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        x += width + gap;
    }
}
