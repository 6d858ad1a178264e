#include <gtest/gtest.h>

#include <map>
#include <cstring>
#include <sstream>
#include <string>

#include "BoxAnswerer.h"
#include "MediumFixtures.h"
#include "RegistryRead.h"
#include "RemovableDrive.h"
#include "TestFiles.h"
#include "TestState.h"
#include "ViewerStandins.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/ProgressWindow.h"
#include "install/PdfViewer.h"
#include "install/ViewerControlQuery.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "standins/pdfviewer/ViewerIds.h"
#include "support/TextConversion.h"

#include <shellapi.h>

namespace {

const char LanguageFileText[] = "<language name=\"Deutsch\"/>\r\n";
const char FailedText[] =
    "Installation of PDF viewer failed. The KLOVA internal PDF viewer may not work.";
const char MissingText[] = "Setup cannot open some source component (PDFXV.EX_). It seems that "
                           "the KLOVA installation package is incomplete.";
// Four 16-bit parts 2, 0, 0x32 (50) and 0, one step older than the package's 2.0.52.0.
constexpr ULONGLONG V2_0_50_0 = 0x0002000000320000ull;

// What the stand-in installer wrote: one block of key=value lines per run.
struct InstallerRuns {
    // Each cmdline line starts a new run.
    int count = 0;
    std::map<std::string, std::string> last; // the last run's values
};

// A medium with the 2.0.52.0 installer and the compressed language file, a target directory
// with blanks in its name, and the installer's log; no viewer control registered.
class ViewerRun : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        // SourceDirOverride keeps a char pointer, so the path is copied into a buffer that lives
        // as long as the fixture.
        lstrcpynA(sourceDir_, medium_.Path().c_str(), ARRAYSIZE(sourceDir_));
        SetupState.SourceDirOverride = sourceDir_;
        // The command lines expected below run it as PDFXV.EX_ from the medium.
        ASSERT_TRUE(PlaceViewerInstaller("PDFXV-2.0.52.0.exe", medium_.Path()));
        ASSERT_TRUE(WriteWholeFile(work_.Join("PDFXVW_De.xml"), LanguageFileText));
        ASSERT_TRUE(CompressFixture(work_.Join("PDFXVW_De.xml"), medium_.Join("PDFXVDe.xm_")));
        target_ = work_.Join("Target Dir");
        ASSERT_TRUE(CreateDirectoryA(target_.c_str(), nullptr));
        languageFile_ = target_ + "\\PDF Viewer\\Languages\\PDFXVW_De.xml";
        logPath_ = work_.Join("installer.log");
        // The exit and control variables are cleared, so a test sets them only when it wants a
        // failing exit code or a registered control.
        SetEnvironmentVariableA(VIEWER_SETUP_LOG_VAR, logPath_.c_str());
        SetEnvironmentVariableA(VIEWER_SETUP_EXIT_VAR, nullptr);
        SetEnvironmentVariableA(VIEWER_SETUP_CONTROL_VAR, nullptr);
        // No control and no remembered value, so UpdatePdfViewer's answers depend only on each
        // test's arguments.
        UnregisterViewerControl();
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);

        BoxAnswerer answerer;
        ASSERT_TRUE(CheckViewerInstaller(&installerVersion_));
        ASSERT_EQ(answerer.Count(), 0u);
    }
    void TearDown() override {
        SetEnvironmentVariableA(VIEWER_SETUP_LOG_VAR, nullptr);
        SetEnvironmentVariableA(VIEWER_SETUP_EXIT_VAR, nullptr);
        SetEnvironmentVariableA(VIEWER_SETUP_CONTROL_VAR, nullptr);
        UnregisterViewerControl();
        DeleteRegTree(HKEY_LOCAL_MACHINE, ProductKeyPath);
        // A test may leave a progress window in SetupState; it is destroyed before the state is
        // reset.
        if (SetupState.hProgressDlg)
            DestroyWindow(SetupState.hProgressDlg);
        free(SetupState.PdfInstallerPath);
        ResetSetupStateForTest();
    }

    // A missing log gives count 0. Lines without '=' are skipped. A cmdline line clears the map,
    // so last holds only the final run's values.
    InstallerRuns ReadRuns() {
        InstallerRuns runs;
        std::string text;
        if (!ReadWholeFile(logPath_, &text))
            return runs;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            std::string key = line.substr(0, equals);
            if (key == "cmdline") {
                ++runs.count;
                runs.last.clear();
            }
            runs.last[key] = line.substr(equals + 1);
        }
        return runs;
    }
    std::string QuietCommand() const {
        return "\"" + medium_.Join("PDFXV.EX_") + "\" /SILENT /NODESKICON /NOICONS";
    }
    // True only if the value exists; it then also gives the value's type and size.
    bool WasViewerValue(DWORD* type, DWORD* size) {
        return ReadRegValueType(HKEY_LOCAL_MACHINE, ProductKeyPath, WasViewerInstalledValue, type,
                                size);
    }

    ScratchDir medium_{"viewer-medium"};
    ScratchDir work_{"viewer-work"};
    char sourceDir_[MAX_PATH];
    std::string target_;
    std::string languageFile_;
    std::string logPath_;
    ULONGLONG installerVersion_ = 0;
};

} // namespace

TEST_F(ViewerRun, InstalledControlAsNewAsThePackageRunsNothing) {
    // The installed version equals the package's, is one newer, or is the largest possible value.
    // In each case nothing runs, nothing is remembered, and no folder or box appears.
    for (ULONGLONG installed : {installerVersion_, installerVersion_ + 1, ~0ull}) {
        BoxAnswerer answerer;
        EXPECT_FALSE(UpdatePdfViewer(TRUE, installed, installerVersion_, target_.c_str()));
        EXPECT_EQ(ReadRuns().count, 0);
        DWORD type, size;
        EXPECT_FALSE(WasViewerValue(&type, &size));
        EXPECT_FALSE(PathExists(target_ + "\\PDF Viewer"));
        EXPECT_EQ(answerer.Count(), 0u);
    }
}

TEST_F(ViewerRun, OlderControlIsUpdatedInPlaceAndRemembered) {
    // Even an existing language folder gets nothing: the viewer keeps its own place.
    std::string folder = target_ + "\\PDF Viewer";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\Languages").c_str(), nullptr));

    BoxAnswerer answerer;
    EXPECT_TRUE(UpdatePdfViewer(TRUE, V2_0_50_0, installerVersion_, target_.c_str()));
    InstallerRuns runs = ReadRuns();
    ASSERT_EQ(runs.count, 1);
    EXPECT_EQ(runs.last["cmdline"], QuietCommand());
    EXPECT_EQ(runs.last["dir"], "");
    EXPECT_FALSE(PathExists(languageFile_));
    DWORD type = 0, size = 0;
    ASSERT_TRUE(WasViewerValue(&type, &size));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // One byte: an empty ANSI string is just its terminating NUL.
    EXPECT_EQ(size, 1u); // the empty text with its terminator
    EXPECT_EQ(answerer.Count(), 0u);
}

TEST_F(ViewerRun, NoControlInstallsIntoTheTargetWithTheLanguageFile) {
    std::string control = BinDirectory() + "PDFXVCtl.dll";
    SetEnvironmentVariableA(VIEWER_SETUP_CONTROL_VAR, control.c_str());

    BoxAnswerer answerer;
    EXPECT_TRUE(UpdatePdfViewer(FALSE, 0, installerVersion_, target_.c_str()));
    InstallerRuns runs = ReadRuns();
    ASSERT_EQ(runs.count, 1);
    // The command line exactly as the installer received it, quotes around the blanks.
    EXPECT_EQ(runs.last["cmdline"], QuietCommand() + " /DIR=\"" + target_ + "\"");
    EXPECT_EQ(runs.last["dir"], target_);
    std::string copied;
    ASSERT_TRUE(ReadWholeFile(languageFile_, &copied));
    EXPECT_EQ(copied, LanguageFileText);
    DWORD type, size;
    // Unlike the in-place update, a fresh install remembers nothing in the registry.
    EXPECT_FALSE(WasViewerValue(&type, &size));
    EXPECT_EQ(answerer.Count(), 0u);

    // The next setup finds the control the installer registered.
    BOOL found = FALSE;
    EXPECT_EQ(QueryViewerControlVersion(&found), installerVersion_);
    EXPECT_TRUE(found);
}

TEST_F(ViewerRun, LanguageFileOnlyOverAnOlderCopyAndOnlyIntoAnExistingFolder) {
    std::string folder = target_ + "\\PDF Viewer\\Languages";
    std::string newer = "newer copy";
    // A target already newer than the medium's file stays; the viewer installer made the
    // folder beforehand.
    ASSERT_TRUE(CreateDirectoryA((target_ + "\\PDF Viewer").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(languageFile_, newer));
    HANDLE file = CreateFileA(languageFile_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    ULARGE_INTEGER time = {{later.dwLowDateTime, later.dwHighDateTime}};
    // FILETIME counts 100 ns units: 24 × 3600 × 10,000,000 = 864,000,000,000 for one day.
    time.QuadPart += 24ull * 3600 * 10000000; // a day ahead
    later.dwLowDateTime = time.LowPart;
    later.dwHighDateTime = time.HighPart;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
    CloseHandle(file);

    BoxAnswerer answerer;
    // The target copy is a day newer than the medium's file, so it is kept.
    CopyViewerLanguageFiles(nullptr, target_.c_str());
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(languageFile_, &kept));
    EXPECT_EQ(kept, newer);

    // Without the folder the copy fails silently and makes no folder.
    ScratchDir bare("viewer-bare");
    // This target has no PDF Viewer\Languages folder. The copy does nothing and shows no box.
    CopyViewerLanguageFiles(nullptr, bare.Path().c_str());
    EXPECT_FALSE(PathExists(bare.Join("PDF Viewer")));
    // No directory: nothing at all.
    CopyViewerLanguageFiles(nullptr, nullptr);
    EXPECT_EQ(answerer.Count(), 0u);
}

TEST_F(ViewerRun, InstallerExitingWithAnErrorIsReported) {
    // Exit code 3: RunViewerInstaller still returns TRUE because the installer ran, and it reports
    // the failure in one box.
    SetEnvironmentVariableA(VIEWER_SETUP_EXIT_VAR, "3");
    BoxAnswerer answerer;
    EXPECT_TRUE(RunViewerInstaller(nullptr, nullptr));
    EXPECT_EQ(ReadRuns().count, 1);
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], FailedText);
}

TEST_F(ViewerRun, InstallerThatCannotStartIsReportedAndNothingIsRemembered) {
    // A path to a file that does not exist: the start fails, the missing-component box appears,
    // and nothing is remembered.
    free(SetupState.PdfInstallerPath);
    SetupState.PdfInstallerPath = _strdup(medium_.Join("GONE.EX_").c_str());
    BoxAnswerer answerer;
    EXPECT_FALSE(UpdatePdfViewer(TRUE, V2_0_50_0, installerVersion_, target_.c_str()));
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], MissingText);
    DWORD type, size;
    EXPECT_FALSE(WasViewerValue(&type, &size));

    // Without a checked installer there is nothing to run and nothing to say.
    free(SetupState.PdfInstallerPath);
    SetupState.PdfInstallerPath = nullptr;
    // With no installer path, there is no run and no new box; the count stays at 1 from the
    // earlier case.
    EXPECT_FALSE(RunViewerInstaller(nullptr, target_.c_str()));
    EXPECT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(ReadRuns().count, 0);
}

TEST_F(ViewerRun, CommandLineThatWouldBeCutIsNotRun) {
    // Cut short, the installer would put the viewer somewhere else.
    std::string longDir = target_ + "\\" + std::string(VIEWER_COMMAND_CHARS, 'x');
    BoxAnswerer answerer;
    EXPECT_FALSE(RunViewerInstaller(nullptr, longDir.c_str()));
    EXPECT_EQ(ReadRuns().count, 0);
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], MissingText);
}

TEST_F(ViewerRun, QuietModeStillShowsTheProgressWindowWhileTheInstallerRuns) {
    SetupState.AutoInstall = TRUE;
    SetupState.Quiet = TRUE;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetupState.hMainDlg = owner;

    BoxAnswerer answerer;
    EXPECT_TRUE(RunViewerInstaller(owner, nullptr));
    InstallerRuns runs = ReadRuns();
    ASSERT_EQ(runs.count, 1);
    EXPECT_EQ(runs.last["progress"], "Now installing PDF viewer...");
    EXPECT_EQ(runs.last["progressVisible"], "1");
    EXPECT_EQ(runs.last["progressEnabled"], "0");
    // Made for the run, gone after it; the owner is enabled again.
    EXPECT_EQ(SetupState.hProgressDlg, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(answerer.Count(), 0u);
    SetupState.hMainDlg = nullptr;
    DestroyWindow(owner);
}

TEST_F(ViewerRun, AnExistingProgressWindowIsBorrowedAndLeftAsItWas) {
    // A progress window already in SetupState is used as it is: it is neither destroyed nor
    // replaced, and it is enabled again afterwards.
    HWND progress = CreateProgressWindow(nullptr);
    ASSERT_NE(progress, nullptr);
    SetupState.hProgressDlg = progress;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    // The owner was disabled before the run, and the run must leave it disabled.
    EnableWindow(owner, FALSE); // a disabled owner stays disabled

    BoxAnswerer answerer;
    EXPECT_TRUE(RunViewerInstaller(owner, target_.c_str()));
    InstallerRuns runs = ReadRuns();
    ASSERT_EQ(runs.count, 1);
    EXPECT_EQ(runs.last["progress"], "Now installing PDF viewer...");
    EXPECT_EQ(runs.last["progressEnabled"], "0");
    EXPECT_EQ(SetupState.hProgressDlg, progress);
    EXPECT_TRUE(IsWindow(progress));
    EXPECT_TRUE(IsWindowEnabled(progress));
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(answerer.Count(), 0u);
    DestroyWindow(owner);
}

// The /DIR argument as the usual argument rules read it: a backslash before the closing
// quote would escape the quote and take it into the directory.
static std::string ParsedDirArgument(const std::string& commandLine) {
    // Converted to wide text, because CommandLineToArgvW takes only wide strings. The array it
    // returns is freed with LocalFree, and a null array leaves dir empty.
    WideFromAnsi wide(commandLine.c_str(), CP_ACP);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(wide.Get(), &count);
    std::string dir;
    for (int i = 0; arguments && i < count; ++i) {
        AnsiFromWide argument(arguments[i], CP_ACP);
        if (argument.Get() && strncmp(argument.Get(), "/DIR=", 5) == 0)
            dir = argument.Get() + 5;
    }
    LocalFree(arguments);
    return dir;
}

TEST_F(ViewerRun, DirectoryEndingInABackslashKeepsTheClosingQuote) {
    // A drive root of its own, so that the viewer lands in scratch space.
    ScratchDir rootDir("viewer-root");
    // T: maps to a scratch directory, so the root case installs into scratch space.
    ASSERT_TRUE(DefineTestDrive('T', DRIVE_FIXED, rootDir.Path(), nullptr));
    struct {
        std::string dir, passed, parsed;
    } cases[] = {
        {target_ + "\\", target_, target_},
        {target_ + "\\\\", target_, target_},
        {"T:\\", "T:\\\\", "T:\\"},
    };
    for (const auto& c : cases) {
        DeleteFileA(logPath_.c_str());
        BoxAnswerer answerer;
        EXPECT_TRUE(RunViewerInstaller(nullptr, c.dir.c_str())) << c.dir;
        InstallerRuns runs = ReadRuns();
        ASSERT_EQ(runs.count, 1) << c.dir;
        EXPECT_EQ(runs.last["cmdline"], QuietCommand() + " /DIR=\"" + c.passed + "\"") << c.dir;
        EXPECT_EQ(ParsedDirArgument(runs.last["cmdline"]), c.parsed) << c.dir;
        EXPECT_EQ(answerer.Count(), 0u) << c.dir;
    }
    // The root case's run created the viewer's folders inside the mapped directory.
    EXPECT_TRUE(PathExists(rootDir.Join("PDF Viewer\\Languages")));
    RemoveTestDrive('T');
}

// Waits of 0 and 99 ms, below a tenth of a second, return without pumping. A 300 ms wait takes at
// least 290 ms, allowing for tick granularity, and removes the posted message.
TEST(ViewerWait, PumpsInTenthsOfASecond) {
    struct {
        DWORD milliseconds;
        DWORD atLeast;
        bool pumped;
    } cases[] = {
        {0, 0, false},
        {99, 0, false},
        {300, 290, true},
    };
    for (const auto& c : cases) {
        // A message posted to this thread shows whether the wait pumped: it is still queued
        // afterwards only if nothing was pumped.
        PostThreadMessageA(GetCurrentThreadId(), WM_USER + 7, 0, 0);
        DWORD start = GetTickCount();
        WaitPumping(c.milliseconds);
        DWORD elapsed = GetTickCount() - start;
        EXPECT_GE(elapsed, c.atLeast) << c.milliseconds;
        EXPECT_LT(elapsed, c.milliseconds + 1000) << c.milliseconds;
        MSG message;
        // PM_REMOVE also clears the message, so it cannot count for the next case.
        bool left = PeekMessageA(&message, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE) != 0;
        EXPECT_EQ(left, !c.pumped) << c.milliseconds;
    }
}
