// The modeless progress window and the message pump that keeps the interface answering
// while long work runs.
#pragma once

#include <windows.h>

constexpr int PROGRESS_TEXT_BYTES = 260;  // formatted progress line
constexpr int PROGRESS_FORMAT_BYTES = 80; // progress message template
constexpr DWORD PUMP_INTERVAL_MS = 20;    // longest stretch of work between two pumps

// Puts message messageId, formatted with name, into the progress window, when there is one.
void SetProgressText(const char* name, UINT messageId);
// "Now copying ... file..." for name.
void ShowCopyingFile(const char* name);

// Handles every message waiting in the thread's queue, offering each first to the main
// and the progress dialog; returns when the queue is empty.
void PumpMessages();
// PumpMessages, and the progress bar brought up to date, once PUMP_INTERVAL_MS have passed
// since the last pump; otherwise nothing. Under Wine every look at the queue is a round trip
// to the server, so work done in small steps calls this rather than PumpMessages.
void PumpMessagesWhenDue();

// The bytes of the installation: the total the progress bar runs to and the bytes written
// so far. SetProgressTotal starts a new count; AddProgressTotal adds the rows of a further
// disk; AddProgressDone counts bytes written (shown at the next due pump or update).
void SetProgressTotal(ULONGLONG totalBytes);
void AddProgressTotal(ULONGLONG bytes);
void AddProgressDone(ULONGLONG bytes);
ULONGLONG GetProgressTotal();
ULONGLONG GetProgressDone();
// Shows the count in the progress bar now (when there is a progress window).
void UpdateProgressBar();
// UpdateProgressBar, and the whole window painted at once: what it shows is up to date even
// when no message is pumped next (a message box comes, or the window goes). Every message box
// calls it once a progress window has been created.
void RefreshProgressWindow();

// Creates the modeless progress window (dialog IDD_PROGRESS) owned by owner; null when it
// cannot be created. Loads the common controls for its progress bar first.
HWND CreateProgressWindow(HWND owner);

// Dialog procedure of the modeless progress window (dialog IDD_PROGRESS).
INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
