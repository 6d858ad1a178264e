// The setup's hidden window: what a second start finds on this desktop to bring the running
// setup's dialogs to the front (class SetupWindowClass, message WM_SETUP_ACTIVATE).
#pragma once

#include <windows.h>

#include "install/RunLock.h"

// Registers the class and creates the window into SetupState.hSetupWnd; without a class no
// window is made, and the setup goes on without one.
void CreateSetupWindow();
LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys the window if there is one and unregisters the class.
void DestroySetupWindow();
