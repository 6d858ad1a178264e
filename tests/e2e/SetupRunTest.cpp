// SETUP.EXE run as its own process from media made by the medium builder: unattended, and
// through its real dialog driven as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediumFixtures.h"
#include "RemovableDrive.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "resources/resource.h"

#include <shlobj.h>

#include "SetupRunFixture.h"

namespace {

// Two runs share this test: the first installs with /S /Q into a fresh directory, with no callback
// and default box answers, and the expectations then cover files, the product and uninstall keys,
// the file associations and the shortcuts; the second run moves the installation to another
// directory.
TEST_F(SetupRunTest, UnattendedQuietInstallPutsEverythingInPlace) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova One");
    SetupProcessResult run = RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(target));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    // The text after << is built only when the expectation fails, that is when boxes is not empty,
    // so reading element 0 there stays in range.
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;

    ExpectRequiredFiles(target);
    EXPECT_TRUE(PathExists(target + "\\PDF Viewer\\Languages")); // the viewer installer ran
    std::string text;
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", &text));
    EXPECT_EQ(text, target);
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &text));
    EXPECT_EQ(text, target);
    // Without /EXT the associations are on for the four default extensions, and the PDF
    // association stays off.
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssoc", &text));
    EXPECT_EQ(text, "Yes");
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssocPDF", &text));
    EXPECT_EQ(text, "No");
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "AssocExts", &text));
    EXPECT_EQ(text, "PLT, HPG, HGL, KLOVA");
    // LinkCommon is Yes, so the shortcut group is looked up below under the all-users programs
    // folder.
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "LinkCommon", &text));
    EXPECT_EQ(text, "Yes");
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", &text));
    EXPECT_EQ(text, "KLOVA32 Plotter Simulator");
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &text));
    EXPECT_EQ(text, "\"" + target + "\\UNINSTKL.EXE\"");

    // For each extension, the class key's default value (value name nullptr) must name KLOVA_
    // followed by the extension, e.g. ".PLT" gives "KLOVA_PLT". Only containment of the installed
    // KLOVAW32.EXE path is checked in the open command, so quotes or arguments around it do not
    // matter.
    for (const char* extension : {"PLT", "HPG", "HGL", "KLOVA"}) {
        std::string progId;
        EXPECT_TRUE(ReadRegText(HKEY_CLASSES_ROOT, std::string(".") + extension, nullptr, &progId))
            << extension;
        EXPECT_EQ(progId, std::string("KLOVA_") + extension);
        std::string command;
        EXPECT_TRUE(
            ReadRegText(HKEY_CLASSES_ROOT, progId + "\\shell\\open\\command", nullptr, &command));
        EXPECT_NE(command.find(target + "\\KLOVAW32.EXE"), std::string::npos) << command;
    }

    ShellLinkInfo link;
    std::string group = CommonProgramsFolder() + "\\Klova32";
    ASSERT_TRUE(ReadShellLink(group + "\\KLOVA - Plotter Simulator.lnk", &link));
    EXPECT_EQ(link.target, target + "\\KLOVAW32.EXE");
    ASSERT_TRUE(ReadShellLink(group + "\\Uninstall Klova32.lnk", &link));
    EXPECT_EQ(link.target, target + "\\UNINSTKL.EXE");
    // This per-plotter shortcut starts the same executable as the main one and differs from it
    // only in its /HPGL2 argument.
    ASSERT_TRUE(ReadShellLink(group + "\\Plotters\\HPGL2 Pen Plotter.lnk", &link));
    EXPECT_EQ(link.target, target + "\\KLOVAW32.EXE");
    EXPECT_EQ(link.arguments, "/HPGL2");

    // Into another directory: the old installation's files go, a file of the user's stays.
    ASSERT_TRUE(WriteWholeFile(target + "\\MYPLOT.PLT", "IN;"));
    std::string second = targets.Join("Klova Two");
    // Every box in this run is answered IDYES. The expectations after it show the program files
    // gone from the first directory while the user's MYPLOT.PLT, written there just before,
    // survives.
    run = RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(second), {}, IDYES);
    EXPECT_EQ(run.exitCode, 0u);
    ExpectRequiredFiles(second);
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));
    EXPECT_FALSE(PathExists(target + "\\PAPERS.INI"));
    EXPECT_TRUE(IsFile(target + "\\MYPLOT.PLT"));
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &text));
    EXPECT_EQ(text, second);
    EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &text));
    EXPECT_EQ(text, "\"" + second + "\\UNINSTKL.EXE\"");
}

// The callback runs while the setup process is alive and drives its real dialog. It checks the
// proposed values and the default checkbox states, then the enabling rules between controls, and
// finally cancels twice.
TEST_F(SetupRunTest, DialogShowsTheProposalsKeepsItsRulesAndCancelEndsWithOne) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    SetupProcessResult run = RunSetupProcess(
        SetupProgram(), "/DT " + Quote(target), [&](DWORD processId, BoxAnswerer& answerer) {
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), target);
            EXPECT_EQ(ReadItemText(dialog, IDC_GROUP_NAME), "Klova32");
            EXPECT_EQ(ReadItemText(dialog, IDC_EXT_LIST), "PLT, HPG, HGL, KLOVA");
            EXPECT_TRUE(IsItemChecked(dialog, IDC_CREATE_GROUP));
            EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_ALL_USERS));
            EXPECT_FALSE(IsItemChecked(dialog, IDC_LINK_DESKTOP));
            EXPECT_TRUE(IsItemChecked(dialog, IDC_ASSOC_EXTS));
            EXPECT_FALSE(IsItemChecked(dialog, IDC_ASSOC_PDF));
            EXPECT_TRUE(IsItemChecked(dialog, IDC_OPEN_VIA_DDE));

            // Unchecking the group disables both the group name and the all-users box, but the
            // all-users box keeps its check mark. Checking the group again enables it once more.
            ClickItem(dialog, IDC_CREATE_GROUP);
            EXPECT_FALSE(IsItemEnabled(dialog, IDC_GROUP_NAME));
            EXPECT_FALSE(IsItemEnabled(dialog, IDC_LINK_ALL_USERS));
            EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_ALL_USERS));
            ClickItem(dialog, IDC_CREATE_GROUP);
            EXPECT_TRUE(IsItemEnabled(dialog, IDC_LINK_ALL_USERS));
            // With the extension association off, both the extension list and the DDE option are
            // disabled. Turning on the PDF association alone enables DDE again.
            ClickItem(dialog, IDC_ASSOC_EXTS);
            EXPECT_FALSE(IsItemEnabled(dialog, IDC_EXT_LIST));
            EXPECT_FALSE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));
            ClickItem(dialog, IDC_ASSOC_PDF);
            EXPECT_TRUE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));

            // The first Cancel gets No to the abort question, so the dialog must stay. The second
            // Cancel gets Yes, which gives exit code 1, two identical questions and nothing
            // created.
            answerer.Queue(IDNO);
            PressButton(dialog, IDCANCEL);
            ASSERT_TRUE(answerer.WaitForBoxes(1));
            // The pause gives a dialog that would close time to do so, so that the IsWindow check
            // is meaningful.
            Sleep(200);
            EXPECT_TRUE(IsWindow(dialog));
            answerer.Queue(IDYES);
            PressButton(dialog, IDCANCEL);
        });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, kAbortQuestion);
    EXPECT_EQ(run.boxes[1].text, kAbortQuestion);
    EXPECT_FALSE(PathExists(target));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
}

// /S without /Q shows the dialog but works on its own. sawDisabled is captured by reference and
// read after the process ends.
TEST_F(SetupRunTest, AutoInstallShowsTheDialogDisabledAndInstallsWithoutAClick) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    bool sawDisabled = false;
    // /G*: the group folder window that a visible install opens would outlive the test.
    SetupProcessResult run = RunSetupProcess(SetupProgram(), "/S /G* /DT " + Quote(target),
                                             [&](DWORD processId, BoxAnswerer&) {
                                                 HWND dialog = WaitForMainDialog(processId);
                                                 ASSERT_NE(dialog, nullptr);
                                                 // It is read once, right after the dialog is found,
                                                 // so the dialog must already be disabled at that
                                                 // moment.
                                                 sawDisabled = IsWindowEnabled(dialog) == FALSE;
                                             });
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text; // no final message with /S
    ExpectRequiredFiles(target);
}

// A target below a file cannot be created.
TEST_F(SetupRunTest, UncreatableTargetReturnsToTheDialogWithFocusOnTheDirectory) {
    ScratchDir targets("tgt");
    ASSERT_TRUE(WriteWholeFile(targets.Join("file"), "x"));
    std::string target = targets.Join("file\\Klova");
    SetupProcessResult run = RunSetupProcess(
        SetupProgram(), "/DT " + Quote(target), [&](DWORD processId, BoxAnswerer& answerer) {
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            // The create error is answered OK. The dialog must then come back enabled, with focus
            // on the directory field so the user can correct it. Both are polled with WaitUntil
            // because the other process changes them asynchronously.
            answerer.Queue(IDOK);
            PressButton(dialog, IDOK);
            ASSERT_TRUE(answerer.WaitForBoxes(1));
            EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
            // Win32 keeps keyboard focus per thread, so the setup's focus cannot be read with a
            // plain GetFocus from the test's own thread.
            EXPECT_TRUE(WaitUntil(
                [&] { return GetFocusOfThread(dialog) == GetDlgItem(dialog, IDC_TARGET_DIR); }));
            answerer.Queue(IDYES);
            PressButton(dialog, IDCANCEL);
        });
    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.boxes.size(), 2u);
    // Exactly two boxes: the creation error naming the full target, then the abort question for
    // the final Cancel.
    EXPECT_EQ(run.boxes[0].text, "Cannot create Klova directory\n\"" + target + "\"");
    EXPECT_EQ(run.boxes[1].text, kAbortQuestion);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
}

TEST_F(SetupRunTest, CancelAtThePreviousInstallationProposesItAgain) {
    ScratchDir targets("tgt");
    std::string first = targets.Join("Old");
    // The first directory is installed here so that the next run's dialog sees a previous
    // installation.
    ASSERT_EQ(RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(first)).exitCode, 0u);

    std::string second = targets.Join("New\\Deeper");
    SetupProcessResult run = RunSetupProcess(
        SetupProgram(), "/DT " + Quote(second), [&](DWORD processId, BoxAnswerer& answerer) {
            HWND dialog = WaitForMainDialog(processId);
            ASSERT_NE(dialog, nullptr);
            // Pressing OK on a new, nested target raises a box, which is answered Cancel. The
            // dialog must then show the first directory again and accept input.
            answerer.Queue(IDCANCEL);
            PressButton(dialog, IDOK);
            ASSERT_TRUE(answerer.WaitForBoxes(1));
            // On failure the field's current text is shown next to the expected one.
            EXPECT_TRUE(WaitUntil([&] { return ReadItemText(dialog, IDC_TARGET_DIR) == first; }))
                << ReadItemText(dialog, IDC_TARGET_DIR);
            EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
            answerer.Queue(IDYES);
            PressButton(dialog, IDCANCEL);
        });
    // Cancelling afterwards leaves no New folder behind, and the earlier installation stays
    // intact.
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.boxes.size(), 2u);
    EXPECT_FALSE(PathExists(targets.Join("New")));
    EXPECT_TRUE(IsFile(first + "\\KLOVAW32.EXE"));
}

TEST_F(SetupRunTest, SecondRunProposesStoredChoicesAndSwitchesWin) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    // The first run stores DXF as its extension list and DDE off. The dialogs of later runs must
    // propose these stored choices.
    ASSERT_EQ(RunSetupProcess(SetupProgram(), "/S /Q /EXT DXF /DDE- /DT " + Quote(target)).exitCode,
              0u);

    struct {
        const char* switches;
        bool assocChecked;
    } cases[] = {{"", true}, {"/EXT-", false}};
    for (const auto& c : cases) {
        SetupProcessResult run = RunSetupProcess(
            SetupProgram(), c.switches, [&](DWORD processId, BoxAnswerer& answerer) {
                HWND dialog = WaitForMainDialog(processId);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), target) << c.switches;
                EXPECT_EQ(ReadItemText(dialog, IDC_EXT_LIST), "DXF, KLOVA") << c.switches;
                EXPECT_EQ(IsItemChecked(dialog, IDC_ASSOC_EXTS), c.assocChecked) << c.switches;
                EXPECT_FALSE(IsItemChecked(dialog, IDC_OPEN_VIA_DDE)) << c.switches;
                answerer.Queue(IDYES);
                PressButton(dialog, IDCANCEL);
            });
        EXPECT_EQ(run.exitCode, 1u);
    }
}

// A spoiled medium or target under /S /Q: nobody can correct anything in the invisible
// dialog, so the setup shows the one message and ends with 2, before anything is recorded.
TEST_F(SetupRunTest, SpoiledMediumOrTargetEndsWithTwoAfterOneMessage) {
    // Each case spoils one thing in its own copy of the medium or in its scratch folder, and gives
    // the one message expected.
    struct Case {
        const char* label;
        // Spoils the medium or the target of own; returns the target to name with /DT.
        std::function<std::string(const std::string& medium, const ScratchDir& own)> spoil;
        // The whole text, or with a leading '~' a part of it.
        std::function<std::string(const std::string& target)> message;
        // When true, the run must leave no target directory behind; the other cases do not check
        // the target.
        bool targetAbsent;
    } cases[] = {
        {"uncreatable target",
         [](const std::string&, const ScratchDir& own) {
             EXPECT_TRUE(WriteWholeFile(own.Join("file"), "x"));
             return own.Join("file\\Klova");
         },
         [](const std::string& target) {
             return "Cannot create Klova directory\n\"" + target + "\"";
         },
         false},
        {"missing required file",
         [](const std::string& medium, const ScratchDir& own) {
             // The compressed library is removed from the medium copy only, never from the shelf
             // medium.
             EXPECT_TRUE(DeleteFileA((medium + "\\KLOVAC32.DL_").c_str()));
             EXPECT_TRUE(RemoveManifest(medium)); // else the missing file is named as damage
             return own.Join("Klova");
         },
         [](const std::string&) { return std::string("~(KLOVAC32.DL_)"); }, false},
        {"damaged main library",
         [](const std::string& medium, const ScratchDir& own) {
             // Compressed without its checksum stamp: the library no longer matches its stamp.
             EXPECT_TRUE(CompressFixture(ShelfProduct() + "\\KLOVAW32.DLL",
                                         medium + "\\KLOVAW32.DL_", false));
             // The library's own check, not the manifest's, is the subject here.
             EXPECT_TRUE(RemoveManifest(medium));
             return own.Join("Klova");
         },
         [](const std::string&) {
             return std::string("The file KLOVAW32.DL_ is corrupt and cannot be installed!");
         },
         true},
        {"missing viewer installer",
         [](const std::string& medium, const ScratchDir& own) {
             // Here the manifest stays, and the message must still name the viewer installer in
             // parentheses.
             EXPECT_TRUE(DeleteFileA((medium + "\\PDFXV.EX_").c_str()));
             return own.Join("Klova");
         },
         [](const std::string&) { return std::string("~(PDFXV.EX_)"); }, true},
    };
    for (const Case& c : cases) {
        // Every failure inside the loop carries the case label.
        SCOPED_TRACE(c.label);
        // A fresh scratch folder and medium copy for each case keep one spoiling from leaking into
        // the next case or into the shelf medium.
        ScratchDir own("own");
        std::string medium = own.Join("medium");
        ASSERT_TRUE(CopyMedium(ShelfMedium(), medium));
        std::string target = c.spoil(medium, own);
        SetupProcessResult run =
            RunSetupProcess(medium + "\\SETUP.EXE", "/S /Q /DT " + Quote(target), {}, IDOK, 60000);
        EXPECT_EQ(run.exitCode, 2u);
        ASSERT_EQ(run.boxes.size(), 1u);
        std::string expected = c.message(target);
        // For example "~(KLOVAC32.DL_)" drops the tilde, and the box text must then contain
        // "(KLOVAC32.DL_)".
        if (expected[0] == '~') {
            EXPECT_NE(run.boxes[0].text.find(expected.substr(1)), std::string::npos)
                << run.boxes[0].text;
        } else {
            EXPECT_EQ(run.boxes[0].text, expected);
        }
        if (c.targetAbsent) {
            EXPECT_FALSE(PathExists(target));
        }
        // Nothing may be recorded: no product key, no uninstall entry, no .PLT association and no
        // shortcut group.
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".PLT"));
        EXPECT_FALSE(PathExists(CommonProgramsFolder() + "\\Klova32"));
    }
}

TEST_F(SetupRunTest, DiskSetOnDriveAIsInstalledDiskByDisk) {
    ScratchDir own("disks");
    // Two large documents that cannot share a disk with each other or with the programs; the
    // last disk also carries the viewer installer again.
    std::string medium = ShelfDiskSet();
    // The set must have exactly three disks, the third one labelled KLOVA3E.
    ASSERT_TRUE(PathExists(medium + "\\DISK3"));
    ASSERT_FALSE(PathExists(medium + "\\DISK4"));
    ASSERT_EQ(ReadLabel(medium + "\\DISK3"), "KLOVA3E");

    struct {
        const char* name;
        bool quitAtSecondDisk;
        DWORD exitCode;
    } cases[] = {{"all disks", false, 0}, {"quit at disk 2", true, 1}};
    for (const auto& c : cases) {
        RemoveInstallTraces();
        // A: is defined as a removable drive showing disk 1 with label KLOVA1, so the setup starts
        // from it as from a floppy.
        ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, medium + "\\DISK1", "KLOVA1"));
        std::string target = own.Join("Klova");
        // /G*: the group folder window that a visible install opens would outlive the test.
        SetupProcessResult run = RunSetupProcess(
            "A:\\SETUP.EXE", "/S /G* /DT " + Quote(target), [&](DWORD, BoxAnswerer& answerer) {
                // Every disk prompt is either cancelled or handed to InsertPromptedDisk with the
                // set's folder, whose return value answers it. Any other box is taken as the quit
                // question and answered Yes.
                answerer.SetRule([&](const std::string& text) {
                    if (IsDiskPrompt(text))
                        return c.quitAtSecondDisk ? IDCANCEL : InsertPromptedDisk(text, medium);
                    return IDYES; // the question whether to quit
                });
            });
        // The drive is removed before any assertion, so a failing ASSERT, which returns early,
        // cannot leave A: defined.
        RemoveTestDrive('A');
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        std::vector<std::string> texts = BoxTexts(run);
        if (c.quitAtSecondDisk) {
            ASSERT_EQ(texts.size(), 2u) << c.name;
            // Cancelling the disk 2 prompt brings the quit question, and Yes ends the run with
            // exit code 1 and no product key.
            EXPECT_EQ(texts[0], "Insert disk number 2");
            EXPECT_EQ(texts[1], "Are you sure to interrupt and quit KLOVA Setup?");
            EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
            EXPECT_FALSE(PathExists(target + "\\NEW.TXT"));
        } else {
            // A full run prompts for disks 2 and 3 in order, and for nothing else.
            EXPECT_EQ(texts,
                      (std::vector<std::string>{"Insert disk number 2", "Insert disk number 3"}));
            ExpectRequiredFiles(target);
            EXPECT_TRUE(IsFile(target + "\\HPGL2.DRV"));
            std::string copied;
            EXPECT_TRUE(ReadWholeFile(target + "\\NEW.TXT", &copied));
            // Its full size, kShelfBigDocumentBytes, shows the large document arrived whole from
            // the disk set.
            EXPECT_EQ(copied.size(), kShelfBigDocumentBytes);
            EXPECT_FALSE(PathExists(target + "\\BETA.TXT")); // not a beta build
            std::string text;
            EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &text));
            EXPECT_EQ(text, target);
        }
        // The target is cleared so the next case installs into an empty directory.
        // RemoveInstallTraces at the top of the loop clears the rest.
        RemoveTree(target);
    }
}

} // namespace
