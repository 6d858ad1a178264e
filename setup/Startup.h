// Start-up: version record, command line, hidden single-instance window, source drive.
#pragma once

#include <windows.h>

constexpr UINT WM_SETUP_ACTIVATE = 0x8000; // brings a running setup's dialogs to the front
extern const char SetupWindowClass[];      // "Klovaw32SetupClass"

// Runs the whole setup; returns the process exit code (SETUP_EXIT_).
int RunSetup(HINSTANCE instance, const char* commandLine);

BOOL QueryOsVersion();
// Splits commandLine into SetupState.ArgCount / ArgVector (one heap block, kept for the run).
void BuildArgVector(const char* commandLine);
void ParseCommandLine();
void CreateSetupWindow();
LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DestroySetupWindow();
void InitSourceDrive();
// Is the Windows version in SetupState.OsVersion one the setup runs on?
BOOL IsSupportedWindows();
