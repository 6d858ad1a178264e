// Entry point of the uninstaller's test program: its code loads its strings from the running
// module, as UNINSTKL.EXE does.
#include <gtest/gtest.h>
#include <windows.h>

#include "uninst/UninstState.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    UninstState.hInstance = GetModuleHandleA(nullptr);
    UninstState.hResources = UninstState.hInstance;
    return RUN_ALL_TESTS();
}
