/*
 * Hands the instance and raw command line to RunSetup and returns its result as the exit code.
 */
#include <windows.h>

#include "setup/Startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return RunSetup(instance, commandLine);
}
