// Entry point of every test program: the setup's code loads its strings and dialogs from
// the running module, as SETUP.EXE does.
#include <gtest/gtest.h>
#include <windows.h>

#include "setup/SetupState.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ResetSetupState();
    SetupState.hInstance = GetModuleHandleA(nullptr);
    SetupState.hResources = SetupState.hInstance;
    return RUN_ALL_TESTS();
}
