// Unattended runs as a deployment tool starts them: SETUP.EXE /S /Q /SUPPRESSMSGBOXES and
// UNINSTKL.EXE /S /SUPPRESSMSGBOXES end by themselves with their exit code, whatever goes wrong,
// and no box waits for a click; the log says why they ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "RegistryRead.h"
#include "RemovableDrive.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "UninstallFixtures.h"
#include "install/InstallFile.h"

namespace {

const char kLeftOut[] = "KLOVAC32.DL_"; // a required file of the main table
const char kMissingText[] = "Setup cannot open some source component (KLOVAC32.DL_). It seems "
                            "that the KLOVA installation package is incomplete.";
const char kSuppressed[] = "Message box not shown (/SUPPRESSMSGBOXES), answered ";
const char kLogIndent[] = "\r\n              ";
// Far beyond what any of these runs needs; a run that hits it waits for something.
constexpr DWORD kRunLimitMs = 30000;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A run whose boxes nobody answers: every box stays open, so one that appears keeps the
// process from ending, and its text is kept for the report.
struct UnansweredRun {
    SetupProcessResult result;
    std::vector<std::string> boxes;
    bool Ended() const { return result.started && result.exitCode != STILL_ACTIVE; }
};

UnansweredRun RunWithoutAnswers(const std::string& program, const std::string& arguments) {
    UnansweredRun run;
    run.result = RunSetupProcess(
        program, arguments,
        [&run](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([&run](const std::string& text) {
                if (run.boxes.empty() || run.boxes.back() != text)
                    run.boxes.push_back(text);
                return 0;
            });
        },
        IDCANCEL, kRunLimitMs);
    return run;
}

std::string Join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += "[" + text + "] ";
    return joined;
}

using UnattendedRun = MediaSuite;

// A copy of the test medium in dir without a required file, and without its manifest: a file
// that the manifest lists and the disk lacks would be named as damage instead. Returns the
// copy's SETUP.EXE, or "" when it could not be made.
std::string MakeIncompleteMedium(const std::string& dir) {
    return CopyMedium(ShelfMedium(), dir) && DeleteFileA((dir + "\\" + kLeftOut).c_str()) &&
                   RemoveManifest(dir)
               ? dir + "\\SETUP.EXE"
               : std::string();
}

struct FailureCase {
    const char* name;
    // Prepares the run in work; returns the setup program to start, or "" when it could not.
    std::string (*prepare)(const ScratchDir& work);
    const char* switches;
    const char* target; // the /DT argument, or null for a new folder of the test's own
    std::vector<std::string> logParts;
};

const char kInvisible[] = "/S /Q /SUPPRESSMSGBOXES";

const FailureCase kFailureCases[] = {
    {"IncompleteMedium",
     [](const ScratchDir& work) { return MakeIncompleteMedium(work.Join("incomplete")); },
     kInvisible,
     nullptr,
     {std::string(kSuppressed) + "OK:" + kLogIndent + kMissingText, "Copy of the files: failed"}},
    {"RefusedTarget",
     [](const ScratchDir&) { return ShelfMedium() + "\\SETUP.EXE"; },
     kInvisible,
     "C:Klova",
     {std::string(kSuppressed) + "OK:" + kLogIndent + "Cannot create Klova directory" + kLogIndent +
      "\"C:Klova\""}},
    // Nobody was told what to correct, so the visible dialog does not wait for it either.
    {"RefusedTargetWithTheDialogShown",
     [](const ScratchDir&) { return ShelfMedium() + "\\SETUP.EXE"; },
     "/S /SUPPRESSMSGBOXES",
     "C:Klova",
     {std::string(kSuppressed) + "OK:" + kLogIndent + "Cannot create Klova directory"}},
    {"SecondDiskNeverComes",
     [](const ScratchDir&) {
         std::string disk = ShelfDiskSet() + "\\DISK1";
         return DefineTestDrive('A', DRIVE_REMOVABLE, disk, ReadLabel(disk).c_str())
                    ? std::string("A:\\SETUP.EXE")
                    : std::string();
     },
     kInvisible,
     nullptr,
     {std::string(kSuppressed) + "Cancel:" + kLogIndent + "Insert disk number 2",
      "Disk 2 did not come: drive A:\\ should hold the volume labelled KLOVA2 (KLOVA2E as the "
      "last disk), it holds \"KLOVA1\"",
      "Copy of the files: failed"}},
};

TEST_F(UnattendedRun, FailuresEndWithTwoAndTheirMessageInTheLog) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        RemoveInstallTraces();
        ScratchDir work("unattfail");
        std::string target = c.target ? c.target : work.Join("Klova");
        std::string logPath = work.Join("setup.txt");
        std::string setup = c.prepare(work);
        ASSERT_FALSE(setup.empty());

        UnansweredRun run = RunWithoutAnswers(setup, std::string(c.switches) + " /DT " +
                                                         Quote(target) + " /LOG=" + Quote(logPath));
        RemoveTestDrive('A');
        ASSERT_TRUE(run.Ended()) << "waited for: " << Join(run.boxes);
        EXPECT_EQ(run.result.exitCode, 2u);
        EXPECT_TRUE(run.boxes.empty()) << Join(run.boxes);
        std::string log;
        ASSERT_TRUE(ReadWholeFile(logPath, &log));
        for (const std::string& part : c.logParts)
            EXPECT_TRUE(Contains(log, part)) << part << "\n---\n" << log;
        EXPECT_EQ(log.substr(log.size() - 13), "Exit code 2\r\n");
        // Rolled back: the directory this run made went again, and nothing was recorded.
        EXPECT_FALSE(PathExists(work.Join("Klova")));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    }
}

TEST_F(UnattendedRun, GoodMediumInstallsEverythingAndItsUninstallerAsksNothing) {
    std::string pending = ReadPendingRenames();
    std::string copies = ListUninstallerCopies();
    ScratchDir work("unattgood");
    std::string target = work.Join("Klova");
    std::string logPath = work.Join("setup.txt");

    UnansweredRun setup = RunWithoutAnswers(
        SetupProgram(), "/S /Q /SUPPRESSMSGBOXES /DT " + Quote(target) + " /LOG=" + Quote(logPath));
    ASSERT_TRUE(setup.Ended()) << "waited for: " << Join(setup.boxes);
    EXPECT_EQ(setup.result.exitCode, 0u);
    EXPECT_TRUE(setup.boxes.empty()) << Join(setup.boxes);
    for (const InstallFileEntry* row : ReleaseRows())
        EXPECT_TRUE(PathExists(target + "\\" + row->InstalledName)) << row->InstalledName;
    std::string log;
    ASSERT_TRUE(ReadWholeFile(logPath, &log));
    EXPECT_FALSE(Contains(log, "Message box")) << log;
    EXPECT_EQ(log.substr(log.size() - 13), "Exit code 0\r\n");

    UnansweredRun removal = RunWithoutAnswers(target + "\\UNINSTKL.EXE", "/S /SUPPRESSMSGBOXES");
    ASSERT_TRUE(removal.Ended()) << "waited for: " << Join(removal.boxes);
    EXPECT_EQ(removal.result.exitCode, 0u);
    EXPECT_TRUE(removal.boxes.empty()) << Join(removal.boxes);
    EXPECT_TRUE(WaitForSelfRemoval(target));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));

    RemoveNewUninstallerCopies(copies);
    WritePendingRenames(pending);
}

TEST_F(UnattendedRun, UninstallerWithNothingInstalledEndsWithTwo) {
    UnansweredRun run = RunWithoutAnswers(BinDirectory() + "UNINSTKL.EXE", "/S /SUPPRESSMSGBOXES");
    ASSERT_TRUE(run.Ended()) << "waited for: " << Join(run.boxes);
    EXPECT_EQ(run.result.exitCode, 2u);
    EXPECT_TRUE(run.boxes.empty()) << Join(run.boxes);
}

// Without the switch the box is shown as before, and a log read while it waits already says
// what it asks.
TEST_F(UnattendedRun, WithoutTheSwitchTheLogHoldsTheTextWhileTheBoxWaits) {
    ScratchDir work("unattbox");
    std::string setup = MakeIncompleteMedium(work.Join("incomplete"));
    ASSERT_FALSE(setup.empty());
    std::string logPath = work.Join("setup.txt");
    std::string logWhileShown;
    SetupProcessResult run = RunSetupProcess(
        setup, "/S /Q /DT " + Quote(work.Join("Klova")) + " /LOG=" + Quote(logPath),
        [&](DWORD, BoxAnswerer& answerer) {
            answerer.SetRule([&](const std::string&) {
                ReadWholeFile(logPath, &logWhileShown);
                return IDOK;
            });
        },
        IDOK, kRunLimitMs);

    EXPECT_EQ(run.exitCode, 2u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kMissingText);
    EXPECT_TRUE(Contains(logWhileShown, std::string("Message box shown, waiting for an answer:") +
                                            kLogIndent + kMissingText + "\r\n"))
        << logWhileShown;
    EXPECT_FALSE(Contains(logWhileShown, "answered")) << logWhileShown;
    std::string log;
    ASSERT_TRUE(ReadWholeFile(logPath, &log));
    EXPECT_TRUE(Contains(log, std::string("Message box, answered OK:") + kLogIndent + kMissingText))
        << log;
}

} // namespace
