// A start whose main dialog cannot be created ends with a word, not silently.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "TestState.h"
#include "setup/SetupState.h"
#include "setup/Startup.h"
#include "support/Messages.h"

namespace {

HHOOK refuseHook;
int refusedDialogs;

// Refuses the creation of the first dialog window of this thread, as the system does when it
// runs out of what a window needs; message boxes after it are let through.
LRESULT CALLBACK RefuseFirstDialog(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && refusedDialogs == 0) {
        char className[16] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, ARRAYSIZE(className));
        if (strcmp(className, "#32770") == 0) {
            ++refusedDialogs;
            return 1;
        }
    }
    return CallNextHookEx(refuseHook, code, wParam, lParam);
}

} // namespace

TEST(StartupFailure, MainDialogThatCannotBeCreatedIsReportedWithTheSystemsReason) {
    ResetSetupStateForTest();
    refusedDialogs = 0;
    refuseHook = SetWindowsHookExA(WH_CBT, RefuseFirstDialog, nullptr, GetCurrentThreadId());
    ASSERT_NE(refuseHook, nullptr);
    int exitCode;
    std::vector<SeenBox> boxes;
    {
        BoxAnswerer answerer(0, IDOK);
        exitCode = RunSetup(GetModuleHandleA(nullptr), "/G*");
        boxes = answerer.Boxes();
    }
    UnhookWindowsHookEx(refuseHook);
    DWORD error = SetupState.MainDialogError;
    ResetSetupStateForTest();

    EXPECT_EQ(refusedDialogs, 1);
    EXPECT_EQ(exitCode, 2);
    EXPECT_NE(error, 0u);
    ASSERT_EQ(boxes.size(), 1u);
    char reason[SYSTEM_ERROR_TEXT_CHARS];
    GetSystemErrorText(error, reason, ARRAYSIZE(reason));
    EXPECT_NE(reason[0], '\0');
    EXPECT_EQ(boxes[0].text,
              "Setup cannot open its window (error " + std::to_string(error) + ").\n" + reason);
    EXPECT_EQ(boxes[0].owner, nullptr);
}
