/*
 * Tests start-up. BuildArgVector splits the raw command line into SetupState's argument vector,
 * and ParseCommandLine turns those arguments into flags, overrides and GIVEN_* bits. The tests
 * also cover the source-drive root, the Windows version gate and the hidden setup window. Each
 * case resets the shared SetupState first, because every call here writes into it and a leftover
 * value would decide the next case. The tables give worked lines with the arguments or options
 * each one must yield.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "TestState.h"
#include "setup/SetupState.h"
#include "setup/SetupWindow.h"
#include "setup/Startup.h"

namespace {

void ResetForTest() {
    ResetSetupStateForTest();
}

// Resets first because BuildArgVector fills the shared SetupState. Only the arguments after
// argument zero are returned, and the vector must end with a null entry at ArgCount.
std::vector<std::string> Split(const char* commandLine) {
    ResetForTest();
    BuildArgVector(commandLine);
    std::vector<std::string> args;
    for (int i = 1; i < SetupState.ArgCount; ++i)
        args.push_back(SetupState.ArgVector[i]);
    EXPECT_EQ(SetupState.ArgVector[SetupState.ArgCount], nullptr);
    return args;
}

struct SplitCase {
    const char* commandLine;
    std::vector<std::string> expected;
};

// Every quote starts or ends an argument, so ab"cd ef"gh splits into ab, cd ef and gh. A carriage
// return ends the whole line, even inside quotes.
const SplitCase kSplitCases[] = {
    {"", {}},
    {"   ", {}},
    {"/S /Q", {"/S", "/Q"}},
    {"  /S    /Q  ", {"/S", "/Q"}},
    {"/DT \"C:\\Program Files\\Klova 32\"", {"/DT", "C:\\Program Files\\Klova 32"}},
    {"\"\" /S", {"/S"}}, // empty quotes are dropped
    {"\"unbalanced rest of line", {"unbalanced rest of line"}},
    {"ab\"cd ef\"gh", {"ab", "cd ef", "gh"}}, // a quote inside an argument splits it
    {"\"a b\"c", {"a b", "c"}},
    {"a\tb c", {"a\tb", "c"}}, // tabs are ordinary characters
    {"/S\r/Q", {"/S"}},        // a carriage return ends the line
    {"\"x\r y\" z", {"x"}},
    {"/", {"/"}},
};

} // namespace

TEST(CommandLine, SplitsByTheParserRules) {
    for (const SplitCase& c : kSplitCases)
        EXPECT_EQ(Split(c.commandLine), c.expected) << "command line: " << c.commandLine;
}

TEST(CommandLine, ArgumentZeroIsTheProgramPath) {
    // ArgCount is 2: the program path plus /S.
    Split("/S");
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, ARRAYSIZE(path));
    EXPECT_STREQ(SetupState.ArgVector[0], path);
    EXPECT_EQ(SetupState.ArgCount, 2);
}

TEST(CommandLine, VeryLongArgumentsAreKeptWhole) {
    std::string huge(20000, 'x');
    // Splits into four arguments: /DT, the 20000 x's, /S, and the 5000 spaces, which are kept
    // because they are quoted.
    std::string line = "/DT " + huge + " /S \"" + std::string(5000, ' ') + "\"";
    std::vector<std::string> args = Split(line.c_str());
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], huge);
    EXPECT_EQ(args[3], std::string(5000, ' '));
    // The argument after /DT is taken whole as the target override, with no length cut.
    ParseCommandLine();
    EXPECT_EQ(std::string(SetupState.TargetDirOverride), huge);
    EXPECT_TRUE(SetupState.AutoInstall);
}

namespace {

// Expected SetupState after parsing. The defaults match a reset with no switches: group, group
// folder, DDE and extension association on; the rest off; no overrides.
struct Options {
    BOOL autoInstall = FALSE;
    BOOL quiet = FALSE;
    BOOL suppressBoxes = FALSE;
    BOOL createGroup = TRUE;
    BOOL openGroupFolder = TRUE;
    BOOL openViaDde = TRUE;
    BOOL assocPdf = FALSE;
    BOOL assocExtensions = TRUE;
    // GIVEN_DDE, GIVEN_PDF and GIVEN_EXT bits for the switches seen. A bit is set even when the
    // flag stays at its default, as with /dde.
    DWORD given = 0;
    const char* source = nullptr;
    const char* target = nullptr;
    const char* exts = nullptr;
};

struct ParseCase {
    const char* commandLine;
    Options expected;
};

// Starts from the defaults and applies only the given change, so each case lists just what differs
// from an empty line.
Options With(void (*change)(Options&)) {
    Options o;
    change(o);
    return o;
}

// Worked examples: /DDE- clears OpenViaDde and sets GIVEN_DDE. /SX, /DDEX and /EXTRA match
// nothing, because a switch must be the whole argument. /DT followed by /S takes no value.
// /SUPPRESSMSGBOXES counts only alongside /S.
const ParseCase kParseCases[] = {
    {"", Options()},
    {"/S", With([](Options& o) { o.autoInstall = TRUE; })},
    {"/Q", Options()}, // /Q alone has no effect
    {"/s /q", With([](Options& o) { o.autoInstall = o.quiet = TRUE; })},
    {"/Q /S", With([](Options& o) { o.autoInstall = o.quiet = TRUE; })},
    {"/SX /QX", Options()},
    {"/S\tx", With([](Options& o) { o.autoInstall = TRUE; })}, // a tab ends the switch
    {"/G-", With([](Options& o) { o.createGroup = FALSE; })},
    {"/g*", With([](Options& o) { o.openGroupFolder = FALSE; })},
    {"/G", Options()},
    {"/DDE-", With([](Options& o) {
         o.openViaDde = FALSE;
         o.given = GIVEN_DDE;
     })},
    {"/dde", With([](Options& o) { o.given = GIVEN_DDE; })},
    {"/DDEX", Options()},
    {"/PDF", With([](Options& o) {
         o.assocPdf = TRUE;
         o.given = GIVEN_PDF;
     })},
    {"/PDF /pdf-", With([](Options& o) { o.given = GIVEN_PDF; })}, // the later one wins
    {"/PDFX /PD /P", Options()},
    {"/Ext", With([](Options& o) { o.given = GIVEN_EXT; })},
    {"/EXT- PLT", With([](Options& o) {
         o.assocExtensions = FALSE;
         o.given = GIVEN_EXT;
         o.exts = "PLT";
     })},
    {"/EXT \"plt, hpg\" /S", With([](Options& o) {
         o.given = GIVEN_EXT;
         o.exts = "plt, hpg";
         o.autoInstall = TRUE;
     })},
    {"/EXT /S", With([](Options& o) {
         o.given = GIVEN_EXT;
         o.autoInstall = TRUE;
     })},
    {"/EXTRA PLT", Options()}, // not the switch: the list is an ignored plain argument
    {"/DS D:\\Medium", With([](Options& o) { o.source = "D:\\Medium"; })},
    {"/DT \"C:\\My Apps\\Klova\"", With([](Options& o) { o.target = "C:\\My Apps\\Klova"; })},
    {"/DT /S", With([](Options& o) { o.autoInstall = TRUE; })},
    {"/DSX D:\\Medium", Options()},
    {"/DT", Options()},
    {"/DT C:\\A /DT C:\\B", With([](Options& o) { o.target = "C:\\B"; })},
    {"/X /Z plain /", Options()},
    {"/S /SUPPRESSMSGBOXES", With([](Options& o) { o.autoInstall = o.suppressBoxes = TRUE; })},
    {"/suppressMsgBoxes /Q /s",
     With([](Options& o) { o.autoInstall = o.quiet = o.suppressBoxes = TRUE; })},
    {"/SUPPRESSMSGBOXES", Options()},    // only with /S
    {"/SUPPRESSMSGBOXES /Q", Options()}, // /Q does not stand for /S
    {"/S /SUPPRESSMSGBOXESX /SUPPRESSMSGBOX /SUPPRESS",
     With([](Options& o) { o.autoInstall = TRUE; })}, // the whole word or nothing
    {"/SUPPRESSMSGBOXES\t/S", Options()}, // one argument: the /S behind the tab is no switch
    {"/S /SUPPRESSMSGBOXES\tx", With([](Options& o) { o.autoInstall = o.suppressBoxes = TRUE; })},
};

} // namespace

// Split resets the state before every case, so one case's switches cannot reach the next. The
// final reset leaves a clean state for later tests.
TEST(CommandLine, SwitchesSetTheOptions) {
    for (const ParseCase& c : kParseCases) {
        Split(c.commandLine);
        ParseCommandLine();
        const Options& e = c.expected;
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(SetupState.AutoInstall, e.autoInstall);
        EXPECT_EQ(SetupState.Quiet, e.quiet);
        EXPECT_EQ(SetupState.SuppressMessageBoxes, e.suppressBoxes);
        EXPECT_EQ(SetupState.CreateGroup, e.createGroup);
        EXPECT_EQ(SetupState.OpenGroupFolder, e.openGroupFolder);
        EXPECT_EQ(SetupState.OpenViaDde, e.openViaDde);
        EXPECT_EQ(SetupState.AssocPdf, e.assocPdf);
        EXPECT_EQ(SetupState.AssocExtensions, e.assocExtensions);
        EXPECT_EQ(SetupState.CmdLineGiven, e.given);
        EXPECT_STREQ(SetupState.SourceDirOverride, e.source);
        EXPECT_STREQ(SetupState.TargetDirOverride, e.target);
        EXPECT_STREQ(SetupState.AssocExtsOverride, e.exts);
    }
    ResetForTest();
}

TEST(CommandLine, ExtensionListKeepsRoomForTheArchiveExtension) {
    Split("/EXT PLT");
    ParseCommandLine();
    ASSERT_NE(SetupState.AssocExtsOverride, nullptr);
    // The dialog appends ", KLOVA" in place: the block must really hold the promised room,
    // which a write into it alone would not show.
    ASSERT_GE(_msize(SetupState.AssocExtsOverride), sizeof("PLT") + EXT_OVERRIDE_EXTRA);
    // Offset 3 is the terminator after PLT, so writing the suffix there joins it into the single
    // string PLT, KLOVA.
    lstrcpynA(SetupState.AssocExtsOverride + 3, ", KLOVA", EXT_OVERRIDE_EXTRA);
    EXPECT_STREQ(SetupState.AssocExtsOverride, "PLT, KLOVA");
    ResetForTest();
}

// The root is the source's first character upper-cased, followed by a colon and a backslash. So
// d:\medium gives D:\, while a UNC path keeps its leading backslash and gives \:\.
TEST(Startup, SourceDriveIsTheUpperCaseLetterOfTheSetupDirectory) {
    struct {
        const char* source;
        const char* root;
    } cases[] = {{"d:\\medium", "D:\\"}, {"\\\\server\\share\\kit", "\\:\\"}};
    for (const auto& c : cases) {
        ResetForTest();
        char source[MAX_PATH];
        lstrcpynA(source, c.source, ARRAYSIZE(source));
        SetupState.SourceDirOverride = source;
        InitSourceDrive();
        EXPECT_STREQ(SetupState.SourceDriveRoot, c.root) << c.source;
    }
    // With no override, the module's own path is used, so its first letter, upper-cased, must
    // start the root.
    ResetForTest();
    InitSourceDrive();
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, ARRAYSIZE(module));
    EXPECT_EQ(SetupState.SourceDriveRoot[0], (char)toupper(module[0]));
    ResetForTest();
}

// Only the NT platform with a major version of 5 or above passes. Win32s with 5, Windows 4, NT 4
// and an all-zero version are refused.
TEST(Startup, VersionGateAcceptsOnlyNtFiveAndLater) {
    struct {
        DWORD platform;
        DWORD major;
        BOOL accepted;
    } cases[] = {
        {VER_PLATFORM_WIN32s, 5, FALSE},   {VER_PLATFORM_WIN32_WINDOWS, 4, FALSE},
        {VER_PLATFORM_WIN32_NT, 4, FALSE}, {VER_PLATFORM_WIN32_NT, 5, TRUE},
        {VER_PLATFORM_WIN32_NT, 10, TRUE}, {0, 0, FALSE},
    };
    for (const auto& c : cases) {
        SetupState.OsVersion.dwPlatformId = c.platform;
        SetupState.OsVersion.dwMajorVersion = c.major;
        EXPECT_EQ(IsSupportedWindows(), c.accepted) << c.platform << "." << c.major;
    }
    // On the running system the query fills the extended structure, including its size field, and
    // the real version must pass the gate.
    EXPECT_TRUE(QueryOsVersion());
    EXPECT_EQ(SetupState.OsVersion.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXA));
    EXPECT_TRUE(IsSupportedWindows());
}

// The setup window is hidden, disabled and of class SetupWindowClass. WM_SETUP_ACTIVATE returns 0
// and brings the progress dialog to the front when one is set, and the main dialog otherwise.
TEST(Startup, HiddenWindowBringsTheDialogsToTheFront) {
    ResetForTest();
    CreateSetupWindow();
    ASSERT_NE(SetupState.hSetupWnd, nullptr);
    EXPECT_EQ(FindWindowA(SetupWindowClass, nullptr), SetupState.hSetupWnd);
    EXPECT_FALSE(IsWindowVisible(SetupState.hSetupWnd));
    EXPECT_FALSE(IsWindowEnabled(SetupState.hSetupWnd));

    HWND main = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                nullptr, nullptr, nullptr);
    HWND progress = CreateWindowExA(0, "STATIC", "progress", WS_POPUP | WS_VISIBLE, 60, 0, 50, 50,
                                    nullptr, nullptr, nullptr, nullptr);
    SetupState.hMainDlg = main;
    SetupState.hProgressDlg = progress;
    EXPECT_EQ(SendMessageA(SetupState.hSetupWnd, WM_SETUP_ACTIVATE, 0, 0), 0);
    EXPECT_EQ(GetForegroundWindow(), progress);
    // Clearing the progress handle makes the main dialog the target of the next activation.
    SetupState.hProgressDlg = nullptr;
    SendMessageA(SetupState.hSetupWnd, WM_SETUP_ACTIVATE, 0, 0);
    EXPECT_EQ(GetForegroundWindow(), main);

    DestroyWindow(main);
    DestroyWindow(progress);
    DestroySetupWindow();
    // Destroying the window clears the stored handle and leaves no window of that class to find.
    EXPECT_EQ(SetupState.hSetupWnd, nullptr);
    EXPECT_EQ(FindWindowA(SetupWindowClass, nullptr), nullptr);
    ResetForTest();
}
