// One installation at a time: keys that reach the disabled main dialog while the files are
// being copied neither start a second installation nor end the dialog under the first.
#include <gtest/gtest.h>

#include <string>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "SetupProcess.h"
#include "MediumFixtures.h"
#include "TestFiles.h"
#include "resources/resource.h"

namespace {

const char kInstalled[] = "Your copy of Klova program has been installed.";

// A key pressed and let go in window, as the keyboard would send it.
void PostKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

using OneInstallation = MediaSuite;

TEST_F(OneInstallation, EnterAndEscapeDuringTheCopyAreIgnored) {
    ScratchDir own("busy");
    // A large document, so that the copy takes many blocks.
    std::string medium = ShelfLargeMedium();
    std::string target = own.Join("Klova");

    bool posted = false;
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(
        medium + "\\SETUP.EXE", "/G* /DT " + Quote(target),
        [&](DWORD processId, BoxAnswerer& answerer) {
            // What a second installation or the abort question would have asked for.
            answerer.SetRule(
                [](const std::string& text) { return text == kAbortQuestion ? IDYES : IDOK; });
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            PressButton(dialog, IDOK);
            HWND progress = WaitForProcessWindow(processId, "#32770", "Klova Setup");
            ASSERT_NE(progress, nullptr);
            PostKey(dialog, VK_RETURN);
            PostKey(GetDlgItem(dialog, IDC_TARGET_DIR), VK_RETURN);
            PostKey(dialog, VK_ESCAPE);
            posted = IsWindow(progress) != FALSE; // still copying when the keys arrived
        });
    EXPECT_TRUE(posted);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u) << (run.boxes.empty() ? "no box" : run.boxes.back().text);
    EXPECT_EQ(run.boxes[0].text, kInstalled);
    std::string copied;
    EXPECT_TRUE(ReadWholeFile(target + "\\NEW.TXT", &copied));
    EXPECT_EQ(copied.size(), kShelfBigDocumentBytes);
}

} // namespace
