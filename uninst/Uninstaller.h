// The uninstaller's run: what it reads, asks, removes and reports, in that order.
#pragma once

#include <windows.h>

// Runs the removal as the command line asks, once ParseUninstSwitches has read it into
// UninstState and the run lock is held; commandLine (without the program name) goes into the
// log. Returns a UNINST_EXIT_ code.
int RunUninstaller(const char* commandLine);
