// The copy keeps the interface answering, and its progress bar runs over the bytes of the
// whole installation.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BoxAnswerer.h"
#include "MediumFixtures.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "MediaShelf.h"
#include "TestFiles.h"
#include "TestState.h"
#include "install/FileCopy.h"
#include "install/FileTableCopy.h"
#include "install/InstallFile.h"
#include "install/ProgressWindow.h"
#include "install/SourceMedia.h"
#include "resources/resource.h"
#include "setup/SetupState.h"

namespace {

constexpr UINT WM_TEST_PROBE = WM_APP + 3;
// Large enough that its copy outlasts several pump intervals on any machine this runs on.
constexpr size_t kLargeFileBytes = 32u * 1024 * 1024;

std::atomic<bool> copyRunning{false};
std::atomic<bool> answeredDuringCopy{false};
std::atomic<bool> answeredAtAll{false};

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TEST_PROBE) {
        answeredAtAll = true;
        answeredDuringCopy = copyRunning.load();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string LargeText() {
    std::string text;
    text.reserve(kLargeFileBytes);
    for (unsigned i = 0; text.size() < kLargeFileBytes; ++i)
        text += "PA" + std::to_string(i * 7919u % 100000u) + "," + std::to_string(i % 977) + ";";
    text.resize(kLargeFileBytes);
    return text;
}

ULONGLONG FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST(CopyAnswering, MessagePostedDuringTheCopyIsAnsweredBeforeItEnds) {
    ScratchDir work("pump");
    std::string plain = work.Join("large.txt");
    ASSERT_TRUE(WriteWholeFile(plain, LargeText()));
    ASSERT_TRUE(CompressFixture(plain, work.Join("LARGE.TX_")));
    std::string target = work.Join("target");
    CreateDirectoryA(target.c_str(), nullptr);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProbeWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KlovaProbeTest";
    RegisterClassA(&windowClass);
    HWND mainWindow = CreateWindowA("KlovaProbeTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    SetupState.hMainDlg = mainWindow;
    answeredDuringCopy = false;
    answeredAtAll = false;

    // The message goes out as soon as the copy has begun to write its target.
    std::atomic<bool> posted{false};
    std::string targetFile = target + "\\LARGE.TXT";
    std::thread poster([&] {
        for (int i = 0; i < 30000 && !PathExists(targetFile); ++i)
            Sleep(1);
        posted = copyRunning.load();
        PostMessageA(mainWindow, WM_TEST_PROBE, 0, 0);
    });
    copyRunning = true;
    int copied = CopyInstallFile("LARGE.TX_", work.Path().c_str(), "LARGE.TXT", target.c_str(), 0);
    copyRunning = false;
    poster.join();

    EXPECT_EQ(copied, 1);
    ASSERT_TRUE(posted) << "the copy ended before the message could be posted";
    EXPECT_TRUE(answeredDuringCopy);
    EXPECT_EQ(FileSize(targetFile), kLargeFileBytes);

    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    SetupState.hMainDlg = nullptr;
    DestroyWindow(mainWindow);
    UnregisterClassA("KlovaProbeTest", windowClass.hInstance);
}

// A whole installation's files from a medium made by the medium builder.
class CopyProgress : public testing::Test {
  protected:
    void SetUp() override {
        ResetSetupStateForTest();
        RemoveInstallTraces();
        // A copy: one test takes a file off its medium.
        ASSERT_TRUE(CopyMedium(ShelfMedium(), Medium()));
        medium_ = Medium();
        SetupState.SourceDirOverride = &medium_[0];
        CreateDirectoryA(Target().c_str(), nullptr);
    }
    void TearDown() override {
        RemoveTestDrive('A');
        if (SetupState.hProgressDlg)
            DestroyWindow(SetupState.hProgressDlg);
        ResetSetupStateForTest();
        ClearInstalledMarks();
        RemoveInstallTraces();
    }

    std::string Product() const { return ShelfProduct(); }
    std::string Medium() const { return scratch_.Join("medium"); }
    std::string Target() const { return scratch_.Join("target"); }

    // The bytes the rows of the tables become: the product's own files, beta rows left out
    // for a release build.
    ULONGLONG ProductBytes() const {
        ULONGLONG total = 0;
        for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable})
            for (const InstallFileEntry* row = table; row->InstalledName; ++row)
                if (!(row->Flags & IFF_BETA_ONLY))
                    total += FileSize(Product() + "\\" + row->InstalledName);
        return total;
    }

    ScratchDir scratch_{"prog"};
    std::string medium_;
};

TEST_F(CopyProgress, BarRunsOverTheExpandedBytesAndEndsFull) {
    SetupState.hProgressDlg = CreateProgressWindow(nullptr);
    ASSERT_NE(SetupState.hProgressDlg, nullptr);
    HWND bar = GetDlgItem(SetupState.hProgressDlg, IDC_PROGRESS_BAR);
    ASSERT_NE(bar, nullptr);
    char className[64] = "";
    GetClassNameA(bar, className, ARRAYSIZE(className));
    EXPECT_STREQ(className, "msctls_progress32");

    BoxAnswerer answerer(0, IDOK);
    EXPECT_EQ(CopyInstallationFiles(Target().c_str()), COPY_DONE);
    EXPECT_EQ(answerer.Count(), 0u);

    ULONGLONG expected = ProductBytes();
    ASSERT_GT(expected, 0u);
    ASSERT_LT(expected, 0x7FFFFFFFu); // shown in bytes, not in coarser units
    EXPECT_EQ(GetProgressTotal(), expected);
    EXPECT_EQ(GetProgressDone(), expected);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(static_cast<ULONGLONG>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0)), expected);
    EXPECT_EQ(static_cast<ULONGLONG>(SendMessageA(bar, PBM_GETPOS, 0, 0)), expected);
    // The file-name line is still the copy's own.
    char text[PROGRESS_TEXT_BYTES] = "";
    GetDlgItemTextA(SetupState.hProgressDlg, IDC_PROGRESS_TEXT, text, ARRAYSIZE(text));
    EXPECT_STREQ(text, "Now copying ARCHIV.KLOVA file...");
}

TEST_F(CopyProgress, MissingRowsAndOtherCopiesDoNotCount) {
    // An optional row whose source is gone counts nothing; the main library's trial copy to
    // the temporary folder and the per-user copy are not part of the count either. (A medium
    // with a manifest would name the missing file as damage.)
    ASSERT_TRUE(DeleteFileA((Medium() + "\\HP7475.DR_").c_str()));
    ASSERT_TRUE(RemoveManifest(Medium()));
    ULONGLONG expected = ProductBytes() - FileSize(Product() + "\\HP7475.DRV");
    SetupState.hProgressDlg = CreateProgressWindow(nullptr);
    BoxAnswerer answerer(0, IDOK);
    EXPECT_EQ(CopyInstallationFiles(Target().c_str()), COPY_DONE);
    EXPECT_EQ(GetProgressTotal(), expected);
    EXPECT_EQ(GetProgressDone(), expected);
}

} // namespace

namespace {

// What the bar showed while a box was up, beside the engine's own count.
struct BarAtBox {
    ULONGLONG position;
    ULONGLONG range;
    ULONGLONG done;
    ULONGLONG total;
};

TEST_F(CopyProgress, BarShowsEveryByteOfADiskBeforeThePromptForTheNext) {
    // A document too large to share a disk with the programs makes a set of disks.
    ASSERT_TRUE(WriteWholeFile(Product() + "\\NEW.TXT", FillerText(3 * 1024 * 1024, 5)));
    std::string disks = scratch_.Join("disks");
    ASSERT_TRUE(BuildTestMedium(Product(), disks, "/DISK:3300K"));
    ASSERT_TRUE(PathExists(disks + "\\DISK2"));
    ASSERT_TRUE(DefineTestDrive('A', DRIVE_REMOVABLE, disks + "\\DISK1",
                                ReadLabel(disks + "\\DISK1").c_str()));
    char drive[] = "A:\\";
    SetupState.SourceDirOverride = drive;
    lstrcpynA(SetupState.SourceDriveRoot, drive, ARRAYSIZE(SetupState.SourceDriveRoot));
    SetupState.SourceDiskNumber = GetSourceDiskNumber(nullptr);
    ASSERT_EQ(SetupState.SourceDiskNumber, 1);
    SetupState.hProgressDlg = CreateProgressWindow(nullptr);
    HWND bar = GetDlgItem(SetupState.hProgressDlg, IDC_PROGRESS_BAR);
    ASSERT_NE(bar, nullptr);

    std::vector<BarAtBox> seen;
    BoxAnswerer answerer(0, IDCANCEL);
    answerer.SetRule([&](const std::string& text) {
        const std::string insert = "Insert disk number ";
        if (text.compare(0, insert.size(), insert) != 0)
            return IDCANCEL;
        seen.push_back({static_cast<ULONGLONG>(SendMessageA(bar, PBM_GETPOS, 0, 0)),
                        static_cast<ULONGLONG>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0)),
                        GetProgressDone(), GetProgressTotal()});
        std::string disk = disks + "\\DISK" + text.substr(insert.size());
        return DefineTestDrive('A', DRIVE_REMOVABLE, disk, ReadLabel(disk).c_str()) ? IDOK
                                                                                    : IDCANCEL;
    });
    EXPECT_EQ(CopyInstallationFiles(Target().c_str()), COPY_DONE);

    ASSERT_FALSE(seen.empty());
    ULONGLONG before = 0;
    for (const BarAtBox& at : seen) {
        // Every file of the disks so far is written and shown.
        EXPECT_GT(at.done, before);
        EXPECT_EQ(at.done, at.total);
        EXPECT_EQ(at.position, at.done);
        EXPECT_EQ(at.range, at.total);
        before = at.done;
    }
    EXPECT_EQ(GetProgressDone(), GetProgressTotal());
    EXPECT_EQ(static_cast<ULONGLONG>(SendMessageA(bar, PBM_GETPOS, 0, 0)), GetProgressTotal());
}

} // namespace
