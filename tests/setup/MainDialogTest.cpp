/*
 * Drives the main setup dialog through RunMainDialogWith, which runs it with a callback that
 * inspects and clicks its controls. BoxAnswerer answers the message boxes the dialog raises and
 * records them. The tests check the proposed defaults and how stored values under ProductKeyPath
 * and command-line results in SetupState combine into the checks and texts. They also check which
 * controls each box enables or disables, the Cancel question, trimming a path to an existing
 * folder, and the folder browser. Each run must end through CancelDialog, so the dialog returns
 * and the test can continue.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "TestState.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "resources/resource.h"
#include "setup/MainDialog.h"
#include "setup/Options.h"
#include "setup/SetupState.h"
#include "setup/Startup.h"
#include "support/FilePath.h"
#include "support/Messages.h"
#include "support/TextConversion.h"

namespace {

// Controls that follow the Create group box: enabled with it, disabled without it, with their
// checks kept either way.
const int kGroupDependents[] = {IDC_SHORTCUTS_LABEL, IDC_LINK_DESKTOP,  IDC_LINK_QUICKLAUNCH,
                                IDC_LINK_STARTMENU,  IDC_LINK_PROGRAMS, IDC_LINK_ALL_USERS};

// Writes a stored choice as text under ProductKeyPath in HKEY_LOCAL_MACHINE, ahead of the dialog
// run that shows it.
void WriteProductValue(const char* name, const std::string& text) {
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, ProductKeyPath, name, text));
}

class MainDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
    }
    // Some tests set the overrides to heap strings from DuplicateString, so they are freed here
    // before the reset drops the pointers.
    void TearDown() override {
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        free(SetupState.TargetDirOverride);
        free(SetupState.AssocExtsOverride);
        ResetSetupStateForTest();
    }

    // Ends the dialog through Cancel, answering the question with Yes.
    static void CancelDialog(HWND dialog, BoxAnswerer& answerer) {
        // The count is taken first so the wait ends on the box raised by this Cancel, not on one
        // answered earlier in the same test.
        size_t seen = answerer.Count();
        answerer.Queue(IDYES);
        PressButton(dialog, IDCANCEL);
        answerer.WaitForBoxes(seen + 1);
    }
};

TEST_F(MainDialogTest, FreshMachineProposesTheDefaults) {
    char expectedTarget[PATH_CHARS];
    // Computed with a null first argument, this is the target proposed when no product values are
    // stored.
    GetDefaultTargetDir(nullptr, expectedTarget, ARRAYSIZE(expectedTarget));

    BoxAnswerer answerer;
    bool ran = false;
    INT_PTR result = RunMainDialogWith(
        [&](HWND dialog) {
            EXPECT_EQ(ReadWindowText(dialog), "KLOVA Setup");
            EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), expectedTarget);
            EXPECT_TRUE(IsItemChecked(dialog, IDC_CREATE_GROUP));
            EXPECT_EQ(ReadItemText(dialog, IDC_GROUP_NAME), "Klova32");
            EXPECT_TRUE(IsItemEnabled(dialog, IDC_GROUP_NAME));
            for (int id :
                 {IDC_LINK_DESKTOP, IDC_LINK_QUICKLAUNCH, IDC_LINK_STARTMENU, IDC_LINK_PROGRAMS})
                EXPECT_FALSE(IsItemChecked(dialog, id)) << id;
            EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_ALL_USERS));
            for (int id : kGroupDependents)
                EXPECT_TRUE(IsItemEnabled(dialog, id)) << id;
            EXPECT_TRUE(IsItemChecked(dialog, IDC_ASSOC_EXTS));
            EXPECT_FALSE(IsItemChecked(dialog, IDC_ASSOC_PDF));
            EXPECT_TRUE(IsItemChecked(dialog, IDC_OPEN_VIA_DDE));
            EXPECT_TRUE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));
            // KLOVA is part of the default extension list, alongside PLT, HPG and HGL.
            EXPECT_EQ(ReadItemText(dialog, IDC_EXT_LIST), "PLT, HPG, HGL, KLOVA");
            EXPECT_TRUE(IsItemEnabled(dialog, IDC_EXT_LIST));
            EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), 0);

            // No keeps the dialog; Yes ends it.
            answerer.Queue(IDNO);
            PressButton(dialog, IDCANCEL);
            ASSERT_TRUE(answerer.WaitForBoxes(1));
            // A short pause gives a dialog that wrongly closed on No time to go before the checks
            // run.
            Sleep(100);
            EXPECT_TRUE(IsWindow(dialog));
            EXPECT_TRUE(IsWindowEnabled(dialog));
            CancelDialog(dialog, answerer);
        },
        &ran);
    ASSERT_TRUE(ran);
    // Ending through Cancel returns 0 from the dialog and records SETUP_EXIT_CANCELLED as the exit
    // code.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SetupState.ExitCode, SETUP_EXIT_CANCELLED);
    // Exactly two boxes, both asking kAbortQuestion: the first answered No, the second Yes.
    std::vector<SeenBox> boxes = answerer.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const SeenBox& box : boxes)
        EXPECT_EQ(box.text, kAbortQuestion);
    EXPECT_EQ(boxes[0].pressed, IDNO);
    EXPECT_EQ(boxes[1].pressed, IDYES);
}

TEST_F(MainDialogTest, EscapeAsksTheSameQuestion) {
    BoxAnswerer answerer(0, IDYES);
    INT_PTR result = RunMainDialogWith([&](HWND dialog) {
        SendMessageA(dialog, WM_CLOSE, 0, 0); // what the system menu and Escape send
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{kAbortQuestion});
}

TEST_F(MainDialogTest, GroupBoxEnablesItsDependentsAndKeepsTheirChecks) {
    WriteProductValue("LinkDesktop", "Yes");
    BoxAnswerer answerer(0, IDYES);
    RunMainDialogWith([&](HWND dialog) {
        ASSERT_TRUE(IsItemChecked(dialog, IDC_LINK_DESKTOP));
        // Unchecking the group box disables the dependents but keeps the stored desktop check and
        // the all-users check.
        ClickItem(dialog, IDC_CREATE_GROUP);
        EXPECT_FALSE(IsItemChecked(dialog, IDC_CREATE_GROUP));
        EXPECT_FALSE(IsItemEnabled(dialog, IDC_GROUP_NAME));
        for (int id : kGroupDependents)
            EXPECT_FALSE(IsItemEnabled(dialog, id)) << id;
        EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_DESKTOP));
        EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_ALL_USERS));

        ClickItem(dialog, IDC_CREATE_GROUP);
        EXPECT_TRUE(IsItemEnabled(dialog, IDC_GROUP_NAME));
        for (int id : kGroupDependents)
            EXPECT_TRUE(IsItemEnabled(dialog, id)) << id;
        EXPECT_TRUE(IsItemChecked(dialog, IDC_LINK_DESKTOP));
        CancelDialog(dialog, answerer);
    });
}

// The DDE box stays enabled while either association box is checked, and keeps its check while
// disabled. The extension list follows only the extensions box.
TEST_F(MainDialogTest, DdeBoxFollowsBothAssociationBoxes) {
    BoxAnswerer answerer(0, IDYES);
    RunMainDialogWith([&](HWND dialog) {
        ASSERT_TRUE(IsItemChecked(dialog, IDC_ASSOC_EXTS));
        ASSERT_FALSE(IsItemChecked(dialog, IDC_ASSOC_PDF));

        ClickItem(dialog, IDC_ASSOC_EXTS); // both off
        EXPECT_FALSE(IsItemEnabled(dialog, IDC_EXT_LIST));
        EXPECT_FALSE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));
        EXPECT_TRUE(IsItemChecked(dialog, IDC_OPEN_VIA_DDE));

        ClickItem(dialog, IDC_ASSOC_PDF); // PDF only
        EXPECT_TRUE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));
        EXPECT_FALSE(IsItemEnabled(dialog, IDC_EXT_LIST));

        ClickItem(dialog, IDC_ASSOC_EXTS); // both on
        EXPECT_TRUE(IsItemEnabled(dialog, IDC_EXT_LIST));
        ClickItem(dialog, IDC_ASSOC_PDF); // extensions only
        EXPECT_TRUE(IsItemEnabled(dialog, IDC_OPEN_VIA_DDE));
        CancelDialog(dialog, answerer);
    });
}

// What a stored earlier choice and the switches of this run make of the dialog's controls.
struct StoredChoiceCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> stored; // values under the product key
    void (*switches)();                                      // command-line results, or null
    int control;
    int expectChecked; // -1: not looked at
    const char* expectText;
};

// Lets the test framework print a case by its name in failure messages.
void PrintTo(const StoredChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

void NoSwitch() {}
// Each helper sets a result as ParseCommandLine would, including the GIVEN_* bit, so the control
// shows the switch rather than the stored value.
void ExtOff() {
    SetupState.AssocExtensions = FALSE;
    SetupState.CmdLineGiven |= GIVEN_EXT;
}
void ExtOffWithList() {
    ExtOff();
    // EXT_OVERRIDE_EXTRA bytes of room are reserved because the dialog appends to this string in
    // place; HPG becomes HPG, KLOVA.
    SetupState.AssocExtsOverride = DuplicateString("HPG", EXT_OVERRIDE_EXTRA);
}
void DdeOn() {
    SetupState.OpenViaDde = TRUE;
    SetupState.CmdLineGiven |= GIVEN_DDE;
}
void PdfOff() {
    SetupState.AssocPdf = FALSE;
    SetupState.CmdLineGiven |= GIVEN_PDF;
}
// Sets no GIVEN bit. Without a group, the link boxes appear unchecked even when a link was stored.
void NoGroup() {
    SetupState.CreateGroup = FALSE;
}

class StoredChoiceTest : public MainDialogTest,
                         public testing::WithParamInterface<StoredChoiceCase> {};

TEST_P(StoredChoiceTest, ControlShowsTheWinningChoice) {
    const StoredChoiceCase& c = GetParam();
    // Stored values are written and switches applied before the dialog starts, because it reads
    // them when it opens.
    for (const auto& value : c.stored)
        WriteProductValue(value.first, value.second);
    if (c.switches)
        c.switches();
    BoxAnswerer answerer(0, IDYES);
    bool ran = false;
    RunMainDialogWith(
        [&](HWND dialog) {
            // A value of -1 skips the check test and a null text skips the text test, so a case
            // can test either or both.
            if (c.expectChecked >= 0) {
                EXPECT_EQ(IsItemChecked(dialog, c.control), c.expectChecked != 0);
            }
            if (c.expectText) {
                EXPECT_EQ(ReadItemText(dialog, c.control), c.expectText);
            }
            CancelDialog(dialog, answerer);
        },
        &ran);
    EXPECT_TRUE(ran);
}

// Examples: ExtOff beats a stored UseAssoc of Yes. An unreadable maybe keeps the default check.
// The stored list DXF, PLT gets KLOVA appended, while one that already holds klova, in any case,
// is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredChoiceTest,
    testing::Values(
        StoredChoiceCase{
            "StoredUseAssocNo", {{"UseAssoc", "No"}}, NoSwitch, IDC_ASSOC_EXTS, 0, nullptr},
        StoredChoiceCase{
            "ExtOffBeatsStoredYes", {{"UseAssoc", "Yes"}}, ExtOff, IDC_ASSOC_EXTS, 0, nullptr},
        StoredChoiceCase{
            "StoredPdfYes", {{"UseAssocPDF", "Yes"}}, NoSwitch, IDC_ASSOC_PDF, 1, nullptr},
        StoredChoiceCase{
            "PdfOffBeatsStoredYes", {{"UseAssocPDF", "Yes"}}, PdfOff, IDC_ASSOC_PDF, 0, nullptr},
        StoredChoiceCase{"StoredDdeNo", {{"UseDDE", "No"}}, NoSwitch, IDC_OPEN_VIA_DDE, 0, nullptr},
        StoredChoiceCase{
            "DdeOnBeatsStoredNo", {{"UseDDE", "No"}}, DdeOn, IDC_OPEN_VIA_DDE, 1, nullptr},
        StoredChoiceCase{"UnreadableUseAssocKeepsDefault",
                         {{"UseAssoc", "maybe"}},
                         NoSwitch,
                         IDC_ASSOC_EXTS,
                         1,
                         nullptr},
        StoredChoiceCase{"StoredListGetsKlova",
                         {{"AssocExts", "DXF, PLT"}},
                         NoSwitch,
                         IDC_EXT_LIST,
                         -1,
                         "DXF, PLT, KLOVA"},
        StoredChoiceCase{"StoredListWithKlovaUnchanged",
                         {{"AssocExts", "klova, PLT"}},
                         NoSwitch,
                         IDC_EXT_LIST,
                         -1,
                         "klova, PLT"},
        StoredChoiceCase{"SwitchListBeatsStoredList",
                         {{"AssocExts", "DXF"}},
                         ExtOffWithList,
                         IDC_EXT_LIST,
                         -1,
                         "HPG, KLOVA"},
        StoredChoiceCase{"LinkCommonNoClearsAllUsers",
                         {{"LinkCommon", "No"}},
                         NoSwitch,
                         IDC_LINK_ALL_USERS,
                         0,
                         nullptr},
        StoredChoiceCase{
            "StoredDesktopLink", {{"LinkDesktop", "Yes"}}, NoSwitch, IDC_LINK_DESKTOP, 1, nullptr},
        StoredChoiceCase{"NoGroupLeavesLinksUnchecked",
                         {{"LinkDesktop", "Yes"}},
                         NoGroup,
                         IDC_LINK_DESKTOP,
                         0,
                         nullptr},
        StoredChoiceCase{
            "NoGroupLeavesAllUsersUnchecked", {}, NoGroup, IDC_LINK_ALL_USERS, 0, nullptr}),
    [](const testing::TestParamInfo<StoredChoiceCase>& info) { return info.param.name; });

TEST_F(MainDialogTest, StoredInstallPathAndTargetSwitch) {
    // Both stored path values point at an existing scratch folder, which the field shows. A target
    // override, set afterwards, wins over them.
    ScratchDir previous("prev");
    WriteProductValue("IPath", previous.Path().c_str());
    WriteProductValue("IPath2", previous.Path().c_str());
    BoxAnswerer answerer(0, IDYES);
    RunMainDialogWith([&](HWND dialog) {
        EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), previous.Path());
        CancelDialog(dialog, answerer);
    });

    SetupState.TargetDirOverride = DuplicateString("D:\\Tools\\Plot", 0);
    RunMainDialogWith([&](HWND dialog) {
        EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), "D:\\Tools\\Plot");
        CancelDialog(dialog, answerer);
    });
}

// Trims trailing components until an existing directory remains. A file or a wildcard name trims
// to its folder, a missing drive to its root, and relative or empty text is returned unchanged.
TEST_F(MainDialogTest, TrimToExistingDirectoryStopsAtTheNearestExistingFolder) {
    ScratchDir scratch("trim");
    CreateDirectoryA(scratch.Join("Apps").c_str(), nullptr);
    WriteWholeFile(scratch.Join("Apps\\file.txt"), "x");
    struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {scratch.Join("Apps"), scratch.Join("Apps")},
        {scratch.Join("Apps\\Klova32"), scratch.Join("Apps")},
        {scratch.Join("Apps\\a\\b\\c"), scratch.Join("Apps")},
        {scratch.Join("Apps\\file.txt"), scratch.Join("Apps")},
        {scratch.Join("Apps\\*"), scratch.Join("Apps")},
        {"Q:\\No\\Such\\Dir", "Q:\\"},
        {"C:\\", "C:\\"},
        {"relative", "relative"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[PATH_CHARS];
        lstrcpynA(buffer, c.path.c_str(), ARRAYSIZE(buffer));
        EXPECT_EQ(std::string(TrimToExistingDirectory(buffer)), c.expected) << c.path;
    }
}

BOOL CALLBACK FindFolderBrowser(HWND window, LPARAM param) {
    HWND* result = reinterpret_cast<HWND*>(param);
    char name[64];
    // #32770 is the class of standard dialogs, so the main dialog and setup's own message boxes
    // are excluded, leaving the folder browser. Returning FALSE stops the enumeration at the first
    // match.
    if (IsWindowVisible(window) && GetClassNameA(window, name, ARRAYSIZE(name)) &&
        lstrcmpA(name, "#32770") == 0 && window != SetupState.hMainDlg &&
        !IsSetupMessageBox(window)) {
        *result = window;
        return FALSE;
    }
    return TRUE;
}

// The shell's folder browser on the main dialog's thread.
HWND WaitForFolderBrowser(HWND mainDialog) {
    HWND found = nullptr;
    WaitUntil([&] {
        // Cleared on each poll because the callback writes found only on a match.
        found = nullptr;
        EnumThreadWindows(GetWindowThreadProcessId(mainDialog, nullptr), FindFolderBrowser,
                          reinterpret_cast<LPARAM>(&found));
        return found != nullptr;
    });
    return found;
}

// Text of the folder selected in the browser's tree.
std::string SelectedFolderName(HWND browser) {
    HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    char text[MAX_PATH] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    // TVGN_CARET yields the selected item, or null when nothing is selected, in which case an
    // empty name is returned.
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = ARRAYSIZE(text);
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return std::string();
    return text;
}

TEST_F(MainDialogTest, BrowsingAppendsTheDefaultFolderName) {
    ScratchDir scratch("browse");
    std::string apps = scratch.Join("Apps");
    CreateDirectoryA(apps.c_str(), nullptr);
    CreateDirectoryA(scratch.Join("Apps\\Plot").c_str(), nullptr);
    // In every expected result the name appended is Plot, the last component of this override.
    SetupState.TargetDirOverride = DuplicateString("D:\\Tools\\Plot", 0);

    struct {
        std::string start;
        std::string opensAt; // what the browser is told to show first
        std::string choose;  // the folder the user picks; empty: Cancel
        std::string expected;
    } cases[] = {
        // A start folder that does not exist opens its nearest existing parent.
        {scratch.Join("Apps\\Missing\\Deeper"), apps, apps, scratch.Join("Apps\\Plot")},
        {scratch.Join("Apps\\Plot"), scratch.Join("Apps\\Plot"), scratch.Join("Apps\\Plot"),
         scratch.Join("Apps\\Plot")},
        {apps, apps, scratch.Join("Apps\\Plot"), scratch.Join("Apps\\Plot")},
        {scratch.Join("Apps\\Missing"), apps, "", scratch.Join("Apps\\Missing")},
    };
    BoxAnswerer answerer(0, IDYES);
    for (const auto& c : cases) {
        RunMainDialogWith([&](HWND dialog) {
            WriteItemText(dialog, IDC_TARGET_DIR, c.start.c_str());
            PressButton(dialog, IDC_BROWSE);
            HWND browser = WaitForFolderBrowser(dialog);
            ASSERT_NE(browser, nullptr);
            // BrowseInitialDir records the folder the browser was told to open, and is compared
            // with opensAt.
            const char* initial = SetupState.BrowseInitialDir;
            EXPECT_EQ(std::string(initial ? initial : ""), c.opensAt);
            int button = IDCANCEL;
            if (!c.choose.empty()) {
                // The user's pick. Wine's browser fills its tree lazily and may drop an early
                // selection, so it is repeated until the tree shows it.
                std::string name = c.choose.substr(c.choose.rfind('\\') + 1);
                for (int attempt = 0; attempt < 5 && SelectedFolderName(browser) != name;
                     ++attempt) {
                    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE,
                                 reinterpret_cast<LPARAM>(c.choose.c_str()));
                    WaitUntil([&] { return SelectedFolderName(browser) == name; }, 2000);
                }
                EXPECT_EQ(SelectedFolderName(browser), name);
                button = IDOK;
            }
            // Posted rather than sent, so this thread does not wait inside the browser's handling;
            // the next line polls until the browser has closed.
            PostMessageA(browser, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            WaitUntil([&] { return !IsWindow(browser); });
            // Picking Apps gives Apps\Plot, picking Apps\Plot keeps it without doubling, and
            // Cancel leaves the start text that was typed.
            EXPECT_EQ(ReadItemText(dialog, IDC_TARGET_DIR), c.expected) << c.start;
            CancelDialog(dialog, answerer);
        });
    }
}

} // namespace
