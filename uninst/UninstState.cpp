#include "uninst/UninstState.h"

#include "support/Platform.h"

UninstStateRecord UninstState;
PlatformStateRecord& PlatformState = UninstState;
InstallStateRecord& InstallState = UninstState;

namespace {
// Runs before WinMain, as in the setup: the WOW64 answer is asked once.
struct UninstStateInit {
    UninstStateInit() {
        UninstState.OsVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
        UninstState.OnWow64 = IsWow64();
        lstrcpynA(UninstState.SourceDriveRoot, "?:\\", ARRAYSIZE(UninstState.SourceDriveRoot));
    }
} uninstStateInit;
} // namespace
