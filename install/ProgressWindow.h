// The modeless progress window and the message pump that keeps the interface answering
// while long work runs.
#pragma once

#include <windows.h>

constexpr int PROGRESS_TEXT_BYTES = 260;  // formatted progress line
constexpr int PROGRESS_FORMAT_BYTES = 80; // progress message template

// Puts message messageId, formatted with name, into the progress window, when there is one.
void SetProgressText(const char* name, UINT messageId);
// "Now copying ... file..." for name.
void ShowCopyingFile(const char* name);

// Handles every message waiting in the thread's queue, offering each first to the main
// and the progress dialog; returns when the queue is empty.
void PumpMessages();

// Creates the modeless progress window (dialog IDD_PROGRESS) owned by owner; null when it
// cannot be created.
HWND CreateProgressWindow(HWND owner);

// Dialog procedure of the modeless progress window (dialog IDD_PROGRESS).
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
