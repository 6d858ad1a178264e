// Entry point of every test program: the setup's code loads its strings and dialogs from
// the running module, as SETUP.EXE does.
#include <gtest/gtest.h>
#include <windows.h>

#include "TestState.h"
#include "setup/SetupState.h"
#include "setup/Startup.h"

void ResetSetupStateForTest() {
    ResetSetupState();
    SetupState.hInstance = GetModuleHandleA(nullptr);
    SetupState.hResources = SetupState.hInstance;
    QueryOsVersion();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ResetSetupStateForTest();
    return RUN_ALL_TESTS();
}
