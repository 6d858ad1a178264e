#include "install/ProgressWindow.h"

#include <cstdio>

#include "resources/resource.h"
#include "support/DialogUtils.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/PlatformState.h"

static_assert(PROGRESS_TEXT_BYTES == PATH_CHARS, "a progress line holds one path");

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

HWND CreateProgressWindow(HWND owner) {
    return CreateDialogParamA(PlatformState.hResources, MAKEINTRESOURCEA(IDD_PROGRESS), owner,
                              ProgressDlgProc, 0);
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
