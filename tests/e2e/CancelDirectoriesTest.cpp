// Cancel at the question about a previous installation takes back the directories that this
// run made for its target, and only those: an empty directory that was there before stays.
#include "SetupRunFixture.h"

namespace {

TEST_F(SetupRunTest, CancelRemovesOnlyTheDirectoriesThisRunMade) {
    ScratchDir targets("tgc");
    std::string first = targets.Join("Old");
    ASSERT_EQ(RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(first)).exitCode, 0u);
    ASSERT_TRUE(CreateDirectoryA(targets.Join("Empty").c_str(), nullptr));

    struct {
        const char* target; // below the scratch folder
        const char* gone;   // made by the run, removed again
        const char* kept;   // there before, stays
    } cases[] = {
        {"New\\Deeper", "New", nullptr},
        {"Empty\\Deeper", "Empty\\Deeper", "Empty"},
        {"Empty", nullptr, "Empty"},
    };
    for (const auto& c : cases) {
        std::string target = targets.Join(c.target);
        SetupProcessResult run = RunSetupProcess(
            SetupProgram(), "/DT " + Quote(target), [&](DWORD processId, BoxAnswerer& answerer) {
                HWND dialog = WaitForMainDialog(processId);
                ASSERT_NE(dialog, nullptr);
                answerer.Queue(IDCANCEL);
                PressButton(dialog, IDOK);
                ASSERT_TRUE(answerer.WaitForBoxes(1));
                EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
                answerer.Queue(IDYES);
                PressButton(dialog, IDCANCEL);
            });
        EXPECT_EQ(run.exitCode, 1u) << c.target;
        ASSERT_EQ(run.boxes.size(), 2u) << c.target;
        EXPECT_EQ(run.boxes[0].text.rfind("Warning, your previous KLOVA installation", 0), 0u);
        if (c.gone) {
            EXPECT_FALSE(PathExists(targets.Join(c.gone))) << c.target;
        }
        if (c.kept) {
            EXPECT_TRUE(PathExists(targets.Join(c.kept))) << c.target;
        }
        EXPECT_TRUE(IsFile(first + "\\KLOVAW32.EXE")) << c.target;
    }
}

} // namespace
