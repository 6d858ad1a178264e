// SETUP.EXE started as its own process: the Windows version gate and the single-instance
// hand-over.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

// Waits for the process to end while handling this thread's messages; returns its exit code,
// or STILL_ACTIVE after the time-out.
DWORD WaitPumping(const PROCESS_INFORMATION& info, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    DWORD waited;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        waited = WaitForSingleObject(info.hProcess, 20);
    } while (waited == WAIT_TIMEOUT && GetTickCount() - start < timeoutMs);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(info.hProcess, &exitCode);
    if (exitCode == STILL_ACTIVE)
        TerminateProcess(info.hProcess, 255);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return exitCode;
}

UINT activations;

LRESULT CALLBACK FakeSetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 0x8000) {
        ++activations;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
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
    std::vector<std::string> texts;
    for (const SeenBox& box : run.boxes)
        texts.push_back(box.text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Sorry, this version of KLOVA cannot be installed under your Windows version.");
}

TEST(StartupProcess, SecondInstanceHandsOverAndShowsNothing) {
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
    DWORD exitCode = WaitPumping(info, 30000);
    DestroyWindow(running);
    UnregisterClassA("Klovaw32SetupClass", windowClass.hInstance);

    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(activations, 1u);
    EXPECT_EQ(answerer.Count(), 0u);
}
