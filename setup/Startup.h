// Start-up: the run lock, version record, command line, source drive.
#pragma once

#include <windows.h>

// Runs the whole setup; returns the process exit code (SETUP_EXIT_).
int RunSetup(HINSTANCE instance, const char* commandLine);

BOOL QueryOsVersion();
// Splits commandLine into SetupState.ArgCount / ArgVector (one heap block, kept for the run).
void BuildArgVector(const char* commandLine);
void ParseCommandLine();
void InitSourceDrive();
// Is the Windows version in SetupState.OsVersion one the setup runs on?
BOOL IsSupportedWindows();
