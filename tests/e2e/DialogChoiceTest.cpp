// The user's choices in SETUP.EXE's real dialog, carried into the installation.
#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "SetupRunFixture.h"
#include "ShellLinkRead.h"
#include "resources/resource.h"

namespace {

// What the user's choices in the dialog make of an installation started with Install.
struct DialogChoiceCase {
    // Shown as the case's label by PrintTo and used as the test's name by the name generator, so
    // it must be a valid gtest name: letters, digits and underscores only.
    const char* name;
    // Runs on the live dialog before OK is pressed, so whatever it ticks, unticks or types is what
    // setup reads on OK.
    void (*choose)(HWND dialog);
    // Runs after setup has exited and gets the /DT directory, for cases whose links must point
    // into it.
    void (*check)(const std::string& target);
};

// Without this overload gtest would print a failing case as the raw bytes of the struct.
void PrintTo(const DialogChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterized over SetupRunTest, so each case gets that fixture's setup and teardown.
class DialogChoiceTest : public SetupRunTest,
                         public testing::WithParamInterface<DialogChoiceCase> {};

TEST_P(DialogChoiceTest, InstallFollowsTheChoices) {
    const DialogChoiceCase& c = GetParam();
    // An earlier setup's records, which the choices may or may not replace.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "LinkDesktop", "Yes"));
    // The stored group name, written as the key's default value. The blank-name case expects its
    // link under this folder, and the no-group case expects no folder of this name.
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Groups", nullptr,
                             "Klova Stored"));
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(SetupProgram(), "/G* /DT " + Quote(target),
                                             [&](DWORD processId, BoxAnswerer& answerer) {
                                                 // Everything in this lambda runs while setup is
                                                 // still running. A fatal assertion in it returns
                                                 // only from the lambda, not from the test.
                                                 HWND dialog = WaitForMainDialog(processId);
                                                 ASSERT_NE(dialog, nullptr);
                                                 c.choose(dialog);
                                                 // Queued before OK is pressed, so an answer is
                                                 // waiting when the completion box appears.
                                                 answerer.Queue(IDOK);
                                                 PressButton(dialog, IDOK);
                                             });
    EXPECT_EQ(run.exitCode, 0u);
    // Exactly one box is allowed: the completion message. Any error or question box fails the case
    // here.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Your copy of Klova program has been installed.");
    // The required files must be there whatever the dialog choices were.
    ExpectRequiredFiles(target);
    c.check(target);
    // The links case makes this folder under the common Programs folder, outside the scratch
    // directory, so nothing else would remove it.
    RemoveTree(CommonProgramsFolder() + "\\Klova Stored");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogChoiceTest,
    testing::Values(
        DialogChoiceCase{
            "NoAssociations", [](HWND dialog) { ClickItem(dialog, IDC_ASSOC_EXTS); },
            [](const std::string&) {
                // Clicking IDC_ASSOC_EXTS in this case must record both association choices as No
                // and register no .PLT class.
                std::string text;
                EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssoc", &text));
                EXPECT_EQ(text, "No");
                EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssocPDF", &text));
                EXPECT_EQ(text, "No");
                // The DDE box was disabled, so its choice is not recorded.
                EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "UseDDE", &text));
                EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".PLT"));
            }},
        DialogChoiceCase{"NoGroup", [](HWND dialog) { ClickItem(dialog, IDC_CREATE_GROUP); },
                         [](const std::string&) {
                             // Neither the stored group name nor Klova32 may appear as a folder
                             // once group creation is turned off.
                             EXPECT_FALSE(PathExists(CommonProgramsFolder() + "\\Klova Stored"));
                             EXPECT_FALSE(PathExists(CommonProgramsFolder() + "\\Klova32"));
                             std::string text;
                             // The seeded LinkDesktop value must survive untouched when no group
                             // is made.
                             EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "LinkDesktop",
                                                     &text));
                             EXPECT_EQ(text, "Yes"); // the earlier choice stays
                         }},
        DialogChoiceCase{"BlankGroupNameTakesTheStoredOne",
                         [](HWND dialog) {
                             // A name of spaces only. The check below expects the link under the
                             // stored name "Klova Stored" instead of under this text.
                             WriteItemText(dialog, IDC_GROUP_NAME, "   ");
                             // This click is what turns the seeded LinkDesktop Yes into the No
                             // that the check expects.
                             ClickItem(dialog, IDC_LINK_DESKTOP);
                         },
                         [](const std::string& target) {
                             ShellLinkInfo link;
                             EXPECT_TRUE(ReadShellLink(CommonProgramsFolder() +
                                                           "\\Klova Stored\\KLOVA - Plotter "
                                                           "Simulator.lnk",
                                                       &link));
                             // The link must point at the 32-bit program inside the /DT directory,
                             // not at any other copy.
                             EXPECT_EQ(link.target, target + "\\KLOVAW32.EXE");
                             std::string text;
                             EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "LinkDesktop",
                                                     &text));
                             EXPECT_EQ(text, "No"); // unticked in the dialog
                         }}),
    [](const testing::TestParamInfo<DialogChoiceCase>& info) { return info.param.name; });

} // namespace
