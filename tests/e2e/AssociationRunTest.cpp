// Associations made by a whole installation: what was there before is saved first, the
// extension list and PDF are associated, and the choices are stored.
#include <gtest/gtest.h>

#include <string>

#include "ProductNames.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "resources/resource.h"

namespace {

// Base of the per-user choice key that Explorer keeps for an extension; the extension without its
// dot is appended, so "PLT" gives a key ending in FileExts\.PLT.
const char kChoiceBase[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

// Key below the product key where a run saves an extension's earlier association; Backup("PLT")
// gives kProductKey + "\OldExts\PLT", and the same relative key is read under both
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
std::string Backup(const char* extension) {
    return std::string(kProductKey) + "\\OldExts\\" + extension;
}

using AssociationRunTest = MediaSuite;

TEST_F(AssociationRunTest, ForeignAssociationsAreSavedBeforeTheyAreReplaced) {
    // Without a ProgID of Wine's own for .pdf there would be nothing to back up, so the test stops
    // here rather than comparing the PDF backup with an empty text.
    ASSERT_FALSE(pdf_.OwnerProgId().empty()) << "Wine gives .pdf a ProgID of its own";
    ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, ".PLT", nullptr, "Foreign.Plot"));
    std::string choice = std::string(kChoiceBase) + "PLT";
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, choice, "Progid", "Foreign.UserPlot"));
    ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, choice, "Application", "PLOTVIEW.EXE"));
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");

    // /PDF and /DDE are the switches whose choices show up at the end as UseAssocPDF and UseDDE
    // set to "Yes"; /DT names the target directory.
    SetupProcessResult run =
        RunSetupProcess(SetupProgram(), "/S /Q /PDF /DDE /DT " + Quote(target));

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    // gtest builds the failure message only when the expectation fails, so boxes[0] is read only
    // when at least one box was seen.
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    // The class-root ProgID goes to the machine backup, while both per-user values go to the user
    // backup.
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, Backup("PLT"), "Progid"), "Foreign.Plot");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, Backup("PLT"), "Progid"), "Foreign.UserPlot");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, Backup("PLT"), "Application"), "PLOTVIEW.EXE");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, Backup("PDF"), "Progid"), pdf_.OwnerProgId());

    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".PLT"), "KLOVA_PLT");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), "KLOVA_PDF");
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, choice, "Progid"), "KLOVA_PLT");
    // The user's Application value must not survive in the choice key; it lives on only in the
    // backup checked above.
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, choice, "Application"), "(missing)");
    // Both ProgIDs get the same DDE open verb: the command starts KLOVAW32.EXE from the target
    // with /dde, and DDEExec sends the open request for the file.
    for (const char* progId : {"KLOVA_PLT", "KLOVA_PDF"}) {
        SCOPED_TRACE(progId);
        std::string verb = std::string(progId) + "\\Shell\\Open";
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, verb + "\\Command"),
                  Quote(target + "\\KLOVAW32.EXE") + " /dde");
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, verb + "\\DDEExec"), "[open(\"%1\")]");
    }
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssocPDF"), "Yes");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kProductKey, "UseDDE"), "Yes");
}

// Box 501 ticked or not in the dialog, with a choice of the user's own for .pdf.
TEST_F(AssociationRunTest, PdfBoxDecidesThePdfAssociationAndItsBackup) {
    // The unticked case runs first, so it sees .pdf as the test machine left it, before the ticked
    // case takes it over.
    const struct {
        bool tick;
        const char* stored;
    } cases[] = {{false, "No"}, {true, "Yes"}}; // .pdf is Wine's until a case takes it
    std::string choice = std::string(kChoiceBase) + "pdf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RemoveInstallTraces();
        // The choice key is deleted at the end of each round, so the user's own Progid has to be
        // written again here.
        ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, choice, "Progid", "Foreign.UserPdf"));
        ScratchDir targets("tgt");
        std::string target = targets.Join("Klova");
        // /G*: the group folder window that a visible install opens would outlive the test.
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/G* /DT " + Quote(target),
                            [&](DWORD processId, BoxAnswerer& answerer) {
                                HWND dialog = WaitForMainDialog(processId);
                                ASSERT_NE(dialog, nullptr);
                                ASSERT_FALSE(IsItemChecked(dialog, IDC_ASSOC_PDF));
                                if (c.tick)
                                    ClickItem(dialog, IDC_ASSOC_PDF);
                                // The DDE box is clicked in both rounds, and the ticked round then
                                // expects the plain "%1" command rather than the /dde one.
                                ClickItem(dialog, IDC_OPEN_VIA_DDE);
                                // The answer is queued before OK is pressed, so the message box
                                // that follows is answered as soon as it appears.
                                answerer.Queue(IDOK);
                                PressButton(dialog, IDOK);
                            });

        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kProductKey, "UseAssocPDF"), c.stored);
        if (c.tick) {
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), "KLOVA_PDF");
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PDF"), "PDF File");
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, "KLOVA_PDF\\Shell\\Open\\Command"),
                      Quote(target + "\\KLOVAW32.EXE") + " \"%1\"");
            EXPECT_EQ(RegText(HKEY_CURRENT_USER, choice, "Progid"), "KLOVA_PDF");
            EXPECT_EQ(RegText(HKEY_CURRENT_USER, Backup("PDF"), "Progid"), "Foreign.UserPdf");
            EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, Backup("PDF"), "Progid"), pdf_.OwnerProgId());
        } else {
            // With the box unticked, nothing of .pdf is touched, and no backup key is made in
            // either hive.
            EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), pdf_.OwnerProgId());
            EXPECT_EQ(RegText(HKEY_CURRENT_USER, choice, "Progid"), "Foreign.UserPdf");
            EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, Backup("PDF")));
            EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, Backup("PDF")));
        }
        // Both keys are removed so that the next round starts with only the choice that it writes
        // itself.
        DeleteRegTree(HKEY_CURRENT_USER, choice);
        DeleteRegTree(HKEY_CLASSES_ROOT, "KLOVA_PDF");
    }
}

} // namespace
