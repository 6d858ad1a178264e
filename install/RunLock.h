// One run at a time: SETUP.EXE and UNINSTKL.EXE hold one machine-wide lock from their first
// step to their end, so that neither installs or removes beside another run of either, in
// whatever session or desktop that one runs.
#pragma once

#include <windows.h>

extern const char RunLockName[];      // "Global\KLOVA Setup Run": a mutex in the global namespace
extern const char SetupWindowClass[]; // "Klovaw32SetupClass": a running setup's hidden window
constexpr UINT WM_SETUP_ACTIVATE = 0x8000; // brings a running setup's dialogs to the front

// Takes the lock without waiting. Returns the held lock, or null when another run holds it
// (or the lock exists but this account may not open it: a run of another user).
HANDLE TakeRunLock();
// Waits as long as it takes for the lock. Returns it held, or null when it cannot be opened.
HANDLE WaitForRunLock();
// Releases and closes a lock taken above; null is ignored.
void ReleaseRunLock(HANDLE lock);
// Tells the user of a second start that another run is going on: a running setup's dialogs
// come to the front when its hidden window is on this desktop, otherwise message
// IDS_ANOTHER_RUN says so. With quiet (/S) nothing is shown.
void ReportAnotherRun(BOOL quiet);
