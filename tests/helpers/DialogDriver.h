// Drives the setup's main dialog of this process from a second thread, as a user would.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "TestFiles.h" // WaitUntil

// Runs RunMainDialog on this thread; once the dialog is up, script runs on another thread
// with its window. The script must end the dialog (Cancel answered Yes, or an install).
// Returns the dialog's result; *scriptRan tells whether the dialog appeared in time.
INT_PTR RunMainDialogWith(const std::function<void(HWND dialog)>& script,
                          bool* scriptRan = nullptr);

bool IsItemChecked(HWND dialog, int controlId);
bool IsItemEnabled(HWND dialog, int controlId);
// BM_CLICK through the dialog's own thread, so the dialog sees the click as from the user.
void ClickItem(HWND dialog, int controlId);
// WM_COMMAND for a push button, posted so that a message box it opens does not block.
void PressButton(HWND dialog, int controlId);
std::string ReadItemText(HWND dialog, int controlId);
void WriteItemText(HWND dialog, int controlId, const char* text);
