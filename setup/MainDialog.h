// The main setup dialog: target directory, program group, shortcuts and associations.
#pragma once

#include <windows.h>

// Runs dialog 1000 modally (invisible with Quiet). Returns the dialog's result: 1 after an
// installation that finished or stopped, 0 after a confirmed Cancel, -1 when the dialog
// could not be created (GetLastError then tells why).
// whenShown, if given, runs once the dialog has been shown and painted, before any command
// (also the Install that /S posts): the start-up work the first paint does not need.
INT_PTR RunMainDialog(void (*whenShown)() = nullptr);
INT_PTR CALLBACK MainDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void InitMainDialog(HWND dialog);
// Enables the shortcut boxes by the state of 400; returns that state.
BOOL UpdateGroupControls(HWND dialog);
// Enables 502 exactly when 500 or 501 is checked.
void UpdateDdeControl(HWND dialog);
// Asks message 4220; TRUE when the user answers Yes.
BOOL ConfirmAbort(HWND dialog);
void BrowseTargetDir(HWND dialog);
// Lets the user pick a folder for edit editId, starting at the edit's text; the last
// component of defaultDir is appended unless the chosen folder already ends in it.
// TRUE when the edit was changed.
BOOL BrowseForDirectory(HWND dialog, const char* defaultDir, int editId, UINT titleId);
// Shows the shell's folder browser at startDir (or its nearest existing parent). TRUE when a
// folder was chosen; output (outputSize characters) then holds its path.
BOOL ShellBrowseForFolder(HWND owner, const char* title, const char* startDir, char* output,
                          int outputSize);
int CALLBACK BrowseCallbackProc(HWND browser, UINT message, LPARAM lParam, LPARAM data);
// Cuts path, in place, back to its nearest existing directory, a drive root, or the last
// text without a backslash or colon. Returns path.
char* TrimToExistingDirectory(char* path);
