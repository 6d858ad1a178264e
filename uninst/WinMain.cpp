#include <windows.h>

#include "install/RunLock.h"
#include "support/FilePath.h"
#include "uninst/SelfRemoval.h"
#include "uninst/UninstState.h"
#include "uninst/Uninstaller.h"

static_assert(UNINST_EXIT_ANOTHER_RUN == ERROR_INSTALL_ALREADY_RUNNING,
              "the code deployment tools know");

static BOOL HasSwitch(const char* commandLine, const char* name, BOOL prefixOnly);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // The removal copy starts while its uninstaller still holds the lock; it waits for the
    // lock itself before it touches anything.
    if (HasSwitch(commandLine, SelfRemovalSwitch, TRUE))
        return RunUninstaller(instance, commandLine);

    // Before anything is read: a removal beside a running setup would take its files away.
    HANDLE runLock = TakeRunLock();
    if (!runLock) {
        UninstState.hInstance = instance;
        UninstState.hResources = instance;
        ReportAnotherRun(HasSwitch(commandLine, "/S", FALSE));
        return UNINST_EXIT_ANOTHER_RUN;
    }
    int exitCode = RunUninstaller(instance, commandLine);
    ReleaseRunLock(runLock);
    return exitCode;
}

// Is name one of the blank-separated words of commandLine (any case), or, with prefixOnly,
// the start of one?
static BOOL HasSwitch(const char* commandLine, const char* name, BOOL prefixOnly) {
    const char* p = commandLine ? commandLine : "";
    int nameLength = lstrlenA(name);
    while (*p) {
        while (IsSpaceChar(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSpaceChar(*p))
            ++p;
        int length = (int)(p - start);
        if ((length == nameLength || (prefixOnly && length > nameLength)) &&
            _strnicmp(start, name, nameLength) == 0)
            return TRUE;
    }
    return FALSE;
}
