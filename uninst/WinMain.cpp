#include <windows.h>

#include "uninst/Uninstaller.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return RunUninstaller(instance, commandLine);
}
