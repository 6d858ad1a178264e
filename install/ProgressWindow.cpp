#include "install/ProgressWindow.h"

#include <commctrl.h>

#include <cstdio>

#include "resources/resource.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/PlatformState.h"
#include "support/SystemLibrary.h"

static_assert(PROGRESS_TEXT_BYTES == PATH_CHARS, "a progress line holds one path");

constexpr ULONGLONG PROGRESS_BAR_LIMIT = 0x7FFFFFFF; // PBM_SETRANGE32 takes an int

static SystemProc<decltype(&InitCommonControlsEx)> InitCommonControlsProc("comctl32.dll",
                                                                          "InitCommonControlsEx");

static DWORD lastPump;
static ULONGLONG progressTotal;
static ULONGLONG progressDone;

void SetProgressText(const char* name, UINT messageId) {
    if (!PlatformState.hProgressDlg)
        return;
    char format[PROGRESS_FORMAT_BYTES];
    LoadMessageString(messageId, format, ARRAYSIZE(format));
    char text[PROGRESS_TEXT_BYTES];
    snprintf(text, ARRAYSIZE(text), format, name);
    SetDlgItemTextA(PlatformState.hProgressDlg, IDC_PROGRESS_TEXT, text);
}

void ShowCopyingFile(const char* name) {
    SetProgressText(name, IDS_NOW_COPYING);
}

void PumpMessages() {
    lastPump = GetTickCount();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Put it back for the dialog's own loop, which must end on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (PlatformState.hMainDlg && IsDialogMessageA(PlatformState.hMainDlg, &message))
            continue;
        if (PlatformState.hProgressDlg && IsDialogMessageA(PlatformState.hProgressDlg, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void PumpMessagesWhenDue() {
    // Unsigned difference: right across the tick count's wrap after 49 days.
    if (GetTickCount() - lastPump < PUMP_INTERVAL_MS)
        return;
    UpdateProgressBar();
    PumpMessages();
}

void SetProgressTotal(ULONGLONG totalBytes) {
    progressTotal = totalBytes;
    progressDone = 0;
    UpdateProgressBar();
}

void AddProgressTotal(ULONGLONG bytes) {
    progressTotal += bytes;
    UpdateProgressBar();
}

void AddProgressDone(ULONGLONG bytes) {
    progressDone += bytes;
}

ULONGLONG GetProgressTotal() {
    return progressTotal;
}

ULONGLONG GetProgressDone() {
    return progressDone;
}

void UpdateProgressBar() {
    if (!PlatformState.hProgressDlg)
        return;
    HWND bar = GetDlgItem(PlatformState.hProgressDlg, IDC_PROGRESS_BAR);
    if (!bar)
        return;
    // The bar counts in an int: larger installations are shown in coarser units.
    int shift = 0;
    while ((progressTotal >> shift) > PROGRESS_BAR_LIMIT)
        ++shift;
    ULONGLONG done = progressDone < progressTotal ? progressDone : progressTotal;
    SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(progressTotal >> shift));
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(done >> shift), 0);
}

void RefreshProgressWindow() {
    UpdateProgressBar();
    if (PlatformState.hProgressDlg)
        RedrawWindow(PlatformState.hProgressDlg, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

HWND CreateProgressWindow(HWND owner) {
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    // Without the progress bar's class the template cannot be built at all.
    if (!InitCommonControlsProc.CallOr(FALSE, &classes))
        return nullptr;
    // The bar moves only when messages are pumped: before a box takes the user's eyes (the
    // prompt for the next disk, a failure), it must show every byte written so far.
    SetMessageBoxPrelude(RefreshProgressWindow);
    HWND window = CreateDialogParamA(PlatformState.hResources, MAKEINTRESOURCEA(IDD_PROGRESS),
                                     owner, ProgressDlgProc, 0);
    return window;
}

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_INITDIALOG) {
        AddDlgItemStyle(dialog, IDC_PROGRESS_TEXT, SS_PATHELLIPSIS);
        return TRUE;
    }
    return FALSE;
}
