#include <windows.h>

#include "install/RunLock.h"
#include "uninst/SelfRemoval.h"
#include "uninst/UninstState.h"
#include "uninst/UninstSwitches.h"
#include "uninst/Uninstaller.h"

static_assert(UNINST_EXIT_ANOTHER_RUN == ERROR_INSTALL_ALREADY_RUNNING,
              "the code deployment tools know");

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    UninstState.hInstance = instance;
    UninstState.hResources = instance;
    const char* removalArguments = nullptr;
    // The removal copy starts while its uninstaller still holds the lock; it waits for the
    // lock itself before it touches anything.
    if (!ParseUninstSwitches(commandLine, &removalArguments))
        return FinishSelfRemoval(removalArguments);

    // Before any file or key is read: a removal beside a running setup would take its files
    // away.
    HANDLE runLock = TakeRunLock();
    if (!runLock) {
        ReportAnotherRun(UninstState.Quiet);
        return UNINST_EXIT_ANOTHER_RUN;
    }
    int exitCode = RunUninstaller(commandLine);
    ReleaseRunLock(runLock);
    return exitCode;
}
