// An installation over a previous one killed at points spread over its copy: at every point
// each previous file is in its place or kept in the rollback folder, and the next start ends
// with one complete installation, the new one, never a mix.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "InstallSnapshot.h"
#include "MediaSuite.h"
#include "PreviousInstallation.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

const char kRollbackFolder[] = "~KLOVA";
const char kLeftoverMessage[] = "The last KLOVA setup did not finish. Setup now puts the previous "
                                "installation back as it was.";

// Fingerprints (content and last-write time) of the files directly in dir, by name.
std::map<std::string, std::string> Fingerprints(const std::string& dir) {
    std::map<std::string, std::string> prints;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return prints;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            prints[found.cFileName] = FileFingerprint(dir + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return prints;
}

int CountFiles(const std::string& dir) {
    return static_cast<int>(Fingerprints(dir).size());
}

class RollbackKillTest : public MediaSuite {
  protected:
    static std::string NewSetup() { return ShelfReleases().newMedium + "\\SETUP.EXE"; }

    // Every file of the new release in place, with its content and time, and recorded.
    void ExpectNewInstallation(const std::string& target, const std::string& point) {
        ExpectInstalledAsInProduct(ShelfReleases().newProduct, target, "at " + point);
        EXPECT_FALSE(PathExists(target + "\\" + kRollbackFolder)) << point;
        std::string text;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &text));
        EXPECT_EQ(text, target) << point;
        EXPECT_FALSE(ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "Rollback", &text)) << point;
        EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\KlovaStandIns\\KLOVAS32",
                                "Registered", &text));
        EXPECT_EQ(text, target + "\\KLOVAS32.DLL") << point;
    }
};

TEST_F(RollbackKillTest, NextStartFinishesTheRollbackAndTheInstallation) {
    ScratchDir work("rbk");
    std::string target = work.Join("Klova");
    std::string folder = target + "\\" + kRollbackFolder;
    const int replaced = static_cast<int>(ReleaseRows().size());

    // Points by the number of files moved aside (the journal is one more file), the last two
    // after the copy, in the registration and registry steps.
    struct KillPoint {
        int movedFiles;
        DWORD extraDelayMs;
    };
    std::vector<KillPoint> points;
    for (int moved = 1; moved < replaced; moved += 3)
        points.push_back({moved, 0});
    points.push_back({replaced, 30});
    points.push_back({replaced, 300});

    size_t interrupted = 0;
    for (size_t index = 0; index < points.size(); ++index) {
        const KillPoint& point = points[index];
        std::string name =
            "point " + std::to_string(index) + " (" + std::to_string(point.movedFiles) + " moved)";
        RemoveInstallTraces();
        RemoveTree(target);
        ASSERT_TRUE(InstallPreviousRelease(ShelfReleases(), target, true)) << name;
        std::map<std::string, std::string> previous = Fingerprints(target);

        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(StartProgram("\"" + NewSetup() + "\" /S /Q /G- /DT \"" + target + "\"", &info));
        bool finished = false;
        while (!finished && CountFiles(folder) < point.movedFiles + 1)
            finished = WaitForSingleObject(info.hProcess, 1) == WAIT_OBJECT_0;
        if (!finished && point.extraDelayMs)
            finished = WaitForSingleObject(info.hProcess, point.extraDelayMs) == WAIT_OBJECT_0;
        TerminateProcess(info.hProcess, 99);
        WaitForSingleObject(info.hProcess, 10000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);

        // Nothing of the previous installation is missing: each file is in its place or kept
        // aside, unless the new installation was already recorded as complete.
        std::string recorded;
        ReadRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", &recorded);
        bool leftover = PathExists(folder);
        std::set<std::string> present;
        for (const auto& entry : Fingerprints(target))
            present.insert(entry.second);
        for (const auto& entry : Fingerprints(folder))
            present.insert(entry.second);
        if (leftover) {
            ++interrupted;
            for (const auto& entry : previous)
                EXPECT_TRUE(present.count(entry.second)) << entry.first << " lost at " << name;
        }

        // Every fifth point the next start is a visible one: it says what it does first, and
        // cancelling its dialog leaves the previous installation (or the complete new one).
        if (leftover && index % 5 == 2) {
            SetupProcessResult run = RunSetupProcess(
                NewSetup(), "/G- /DT \"" + target + "\"",
                [](DWORD processId, BoxAnswerer& answerer) {
                    HWND dialog = WaitForMainDialog(processId);
                    ASSERT_NE(dialog, nullptr);
                    answerer.Queue(IDYES);
                    PressButton(dialog, IDCANCEL);
                },
                IDOK);
            EXPECT_EQ(run.exitCode, 1u) << name;
            std::vector<std::string> texts = BoxTexts(run);
            if (texts.size() == 2) {
                EXPECT_EQ(texts[0], kLeftoverMessage) << name;
                EXPECT_EQ(Fingerprints(target), previous) << name;
            } else {
                // Killed after the new installation was recorded: it is kept without a word.
                EXPECT_EQ(texts, std::vector<std::string>{kAbortQuestion}) << name;
            }
            EXPECT_FALSE(PathExists(folder)) << name;
        }

        SetupProcessResult run = RunSetupProcess(NewSetup(), "/S /Q /G- /DT \"" + target + "\"");
        EXPECT_EQ(run.exitCode, 0u) << name;
        EXPECT_TRUE(run.boxes.empty()) << name << ": " << run.boxes[0].text;
        ExpectNewInstallation(target, name);
        EXPECT_EQ(Fingerprints(target)["MYPLOT.PLT"], previous["MYPLOT.PLT"]) << name;
    }
    // Most points fall into the copy, where there is something to roll back.
    EXPECT_GE(interrupted, points.size() / 2);
}

} // namespace
