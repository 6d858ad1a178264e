// SETUP.EXE started as its own process: the Windows version gate and the hand-over to a
// setup already running.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include <tlhelp32.h>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "RegistryRead.h"
#include "RunLockHolder.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "resources/resource.h"

namespace {

UINT activations;

LRESULT CALLBACK FakeSetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x8000) {
        ++activations;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Is a module of that name loaded in the process?
bool HasModule(DWORD processId, const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32 module = {};
    module.dwSize = sizeof(module);
    bool found = false;
    for (BOOL more = Module32First(snapshot, &module); more && !found;
         more = Module32Next(snapshot, &module))
        found = lstrcmpiA(module.szModule, name) == 0;
    CloseHandle(snapshot);
    return found;
}

} // namespace

TEST(StartupProcess, OldWindowsIsRefusedWithMessageAndFailureCode) {
    SetupProcessResult run;
    {
        SetupWindowsVersion nt40("nt40");
        ASSERT_TRUE(nt40.Applied());
        run = RunSetupProcess(BinDirectory() + "SETUP.EXE", "/S /Q", {}, IDOK, 30000);
    }

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 2u);
    std::vector<std::string> texts = BoxTexts(run);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Sorry, this version of KLOVA cannot be installed under your Windows version.");
}

TEST(StartupProcess, SecondInstanceHandsOverAndShowsNothing) {
    // A running setup: the run lock held and its hidden window on this desktop.
    RunLockHolder lock;
    ASSERT_TRUE(lock.Held());
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FakeSetupWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Klovaw32SetupClass";
    ASSERT_TRUE(RegisterClassA(&windowClass));
    HWND running = CreateWindowExA(0, "Klovaw32SetupClass", nullptr, WS_DISABLED, 0, 0, 10, 10,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(running, nullptr);
    activations = 0;

    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(StartProgram("\"" + BinDirectory() + "SETUP.EXE\"", &info));
    BoxAnswerer answerer(info.dwProcessId, IDCANCEL);
    DWORD exitCode = WaitForExitPumping(&info, 30000);
    DestroyWindow(running);
    UnregisterClassA("Klovaw32SetupClass", windowClass.hInstance);

    EXPECT_EQ(exitCode, 1618u);
    EXPECT_EQ(activations, 1u);
    EXPECT_EQ(answerer.Count(), 0u);
}

// On a first installation the proposed directory comes from the registry's Program Files
// folder; the shell, a library load before the dialog, is not asked.
TEST(StartupProcess, FirstInstallationProposesProgramFilesWithoutTheShell) {
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    std::string programFiles;
    ASSERT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            "ProgramFilesDir", &programFiles));
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(StartProgram(Quote(BinDirectory() + "SETUP.EXE"), &info));
    BoxAnswerer answerer(info.dwProcessId, IDYES); // the abort question at the end
    HWND dialog = WaitForMainDialog(info.dwProcessId);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(HasModule(info.dwProcessId, "user32.dll")); // the snapshot works
    EXPECT_FALSE(HasModule(info.dwProcessId, "shell32.dll"));
    EXPECT_EQ(ReadControlText(GetDlgItem(dialog, IDC_TARGET_DIR)), programFiles + "\\Klova32");

    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(WaitForExitPumping(&info, 30000), 1u);
}
