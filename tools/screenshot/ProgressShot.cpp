// PROGSHOT: the setup's main dialog as it is during an installation (disabled, with its
// choices), and in front of it the progress window halfway through the copy, so that a
// picture can be taken of a state that a real copy passes too quickly to catch. The windows,
// their code and their resources are the setup's own. Prints "ready" once both are painted;
// ends after a minute or when the main dialog is closed.
#include <windows.h>

#include <cstdio>

#include "install/ProgressWindow.h"
#include "resources/resource.h"
#include "setup/MainDialog.h"
#include "setup/SetupState.h"
#include "setup/Startup.h"
#include "support/DialogUtils.h"

namespace {

constexpr DWORD PAINT_SETTLE_MS = 1000;
constexpr DWORD SHOW_MS = 60000;
constexpr ULONGLONG SHOWN_TOTAL_BYTES = 40u * 1024 * 1024;
const char ShownFile[] = "HP7475.DRV";

INT_PTR CALLBACK ShotDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetupState.hMainDlg = dialog;
        InitMainDialog(dialog);
        return TRUE;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

void PumpFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        PumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    SetupState.hInstance = instance;
    SetupState.hResources = instance;
    QueryOsVersion();
    HWND dialog =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, ShotDialogProc, 0);
    if (!dialog)
        return 2;
    // As during an installation: the dialog disabled, the progress window its owned window.
    EnableWindowSafe(dialog, FALSE);
    SetupState.hProgressDlg = CreateProgressWindow(dialog);
    if (!SetupState.hProgressDlg)
        return 2;
    SetProgressTotal(SHOWN_TOTAL_BYTES);
    AddProgressDone(SHOWN_TOTAL_BYTES / 2);
    UpdateProgressBar();
    ShowCopyingFile(ShownFile);
    PumpFor(PAINT_SETTLE_MS);
    printf("ready\n");
    fflush(stdout);
    PumpFor(SHOW_MS);
    DestroyWindow(SetupState.hProgressDlg);
    DestroyWindow(dialog);
    return 0;
}
