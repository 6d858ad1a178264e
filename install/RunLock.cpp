#include "install/RunLock.h"

#include "resources/resource.h"
#include "support/Messages.h"

const char RunLockName[] = "Global\\KLOVA Setup Run";
const char SetupWindowClass[] = "Klovaw32SetupClass";

static HANDLE OpenRunLock();

HANDLE TakeRunLock() {
    HANDLE lock = OpenRunLock();
    if (!lock)
        return nullptr;
    // An abandoned lock is one whose run was killed: it is ours now, and the rollback of
    // that run is ours to finish.
    DWORD waited = WaitForSingleObject(lock, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return lock;
    CloseHandle(lock);
    return nullptr;
}

HANDLE WaitForRunLock() {
    HANDLE lock = OpenRunLock();
    if (!lock)
        return nullptr;
    DWORD waited = WaitForSingleObject(lock, INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return lock;
    CloseHandle(lock);
    return nullptr;
}

void ReleaseRunLock(HANDLE lock) {
    if (!lock)
        return;
    ReleaseMutex(lock);
    CloseHandle(lock);
}

void ReportAnotherRun(BOOL quiet) {
    if (quiet)
        return;
    HWND running = FindWindowA(SetupWindowClass, nullptr);
    if (running) {
        // The user just started us, so we may hand the right to come to the front on.
        DWORD processId = 0;
        GetWindowThreadProcessId(running, &processId);
        AllowSetForegroundWindow(processId);
        PostMessageA(running, WM_SETUP_ACTIVATE, 0, 0);
        return;
    }
    ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_ANOTHER_RUN);
}

// A lock made by another account's run may be closed to this one (access denied); a name
// taken by an object of another kind cannot be waited for either. Both count as held.
static HANDLE OpenRunLock() {
    return CreateMutexA(nullptr, FALSE, RunLockName);
}
