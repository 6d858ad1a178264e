// An installation whose only failure is the PDF viewer's installer: the product is in place,
// the setup says so, and the exit code tells a deployment that the viewer was not updated.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

const char kViewerFailed[] =
    "Installation of PDF viewer failed. The KLOVA internal PDF viewer may not work.";
const char kInstalled[] = "Your copy of Klova program has been installed.";

class ViewerFailure : public MediaSuite {
  protected:
    void SetUp() override {
        MediaSuite::SetUp();
        // The viewer installer stand-in ends with this code; the setup's child inherits it.
        SetEnvironmentVariableA("PDFXV_STANDIN_EXIT", "1");
    }
    void TearDown() override {
        SetEnvironmentVariableA("PDFXV_STANDIN_EXIT", nullptr);
        MediaSuite::TearDown();
    }

    std::string Target() const { return work_.Join("Klova"); }

    ScratchDir work_{"viewerfail"};
};

TEST_F(ViewerFailure, UnattendedRunEndsWithThree) {
    SetupProcessResult run =
        RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(Target()), {}, IDOK);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 3u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kViewerFailed);
    ExpectRequiredFiles(Target());
}

TEST_F(ViewerFailure, DialogRunStillShowsTheFinalMessageAndEndsWithThree) {
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(
        SetupProgram(), "/G* /DT " + Quote(Target()),
        [](DWORD processId, BoxAnswerer&) {
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            PressButton(dialog, IDOK);
        },
        IDOK);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 3u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, kViewerFailed);
    EXPECT_EQ(run.boxes[1].text, kInstalled);
    ExpectRequiredFiles(Target());
}

} // namespace
