/*
 * Registers and creates the hidden window that a second start looks for. It answers
 * WM_SETUP_ACTIVATE by bringing the running setup's main dialog, then its progress dialog, to the
 * front. CreateSetupWindow and DestroySetupWindow pair up around the dialog; DestroySetupWindow
 * also unregisters the class.
 */
#include "setup/SetupWindow.h"

#include "setup/SetupState.h"

LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETUP_ACTIVATE) {
        if (SetupState.hMainDlg)
            SetForegroundWindow(SetupState.hMainDlg);
        // The progress dialog is brought forward last, so it ends on top when both dialogs exist.
        if (SetupState.hProgressDlg)
            SetForegroundWindow(SetupState.hProgressDlg);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CreateSetupWindow() {
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = SetupWndProc;
    windowClass.hInstance = SetupState.hInstance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = SetupWindowClass;
    if (!RegisterClassA(&windowClass))
        return;
    // The window is created disabled and without WS_VISIBLE, so it stays hidden. It only needs to
    // exist to be found and to receive the message.
    SetupState.hSetupWnd = CreateWindowExA(0, SetupWindowClass, nullptr, WS_DISABLED, CW_USEDEFAULT,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                           nullptr, SetupState.hInstance, nullptr);
}

void DestroySetupWindow() {
    if (SetupState.hSetupWnd)
        DestroyWindow(SetupState.hSetupWnd);
    SetupState.hSetupWnd = nullptr;
    UnregisterClassA(SetupWindowClass, SetupState.hInstance);
}
