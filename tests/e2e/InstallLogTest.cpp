// The install log of /LOG, read back after real runs of SETUP.EXE.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "MediaSuite.h"
#include "SetupProcess.h"
#include "TestFiles.h"
#include "install/InstallFile.h"

namespace {

// The refusal text is expected verbatim in the log, on the line after the record of the message
// box.
const char kRefusedText[] =
    "Sorry, this version of KLOVA cannot be installed under your Windows version.";

// The names of the logs of earlier runs in the temporary folder.
std::set<std::string> TempLogs() {
    // Holds bare file names, not paths. It stays empty when no log matches.
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((TempFolder() + "\\KLOVA Setup Log *.txt").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.insert(found.cFileName);
    } while (FindNextFileA(search, &found));
    // Only reached when FindFirstFileA succeeded, so only a valid search handle is closed.
    FindClose(search);
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using InstallLog = MediaSuite;

TEST_F(InstallLog, UnattendedRunLogsEveryFileTheStepsAndTheExitCode) {
    ScratchDir work("logrun");
    std::string target = work.Join("Klova");
    std::string logPath = work.Join("setup log.txt");
    SetupProcessResult run =
        RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(target) + " /LOG=" + Quote(logPath));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);

    std::string log;
    ASSERT_TRUE(ReadWholeFile(logPath, &log));
    EXPECT_TRUE(Contains(log, "KLOVA Setup 6.4.0.0\r\n")) << log;
    EXPECT_TRUE(Contains(log, "  Windows ")) << log;
    EXPECT_TRUE(Contains(log, "Command line: \"" + SetupProgram() + "\" /S /Q /DT")) << log;
    // Each table ends with a row whose InstalledName is null.
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            std::string installed = target + "\\" + row->InstalledName;
            // A release build skips beta-only rows and writes a line saying so, with no Copied
            // line for them.
            if (row->Flags & IFF_BETA_ONLY) {
                EXPECT_TRUE(Contains(log, std::string("Skipped ") + row->InstalledName +
                                              ": it belongs to beta builds only"))
                    << row->InstalledName;
                continue;
            }
            // Only the part up to ": " is checked. Whatever setup writes after it is left
            // unchecked.
            std::string copied = "Copied " + ShelfMedium() + "\\" + GetRowSourceName(row) + " to " +
                                 installed + ": ";
            EXPECT_TRUE(Contains(log, copied)) << copied;
        }
    }
    EXPECT_TRUE(Contains(log, "Check of the viewer installer: done (version 2.1.0.0)")) << log;
    EXPECT_TRUE(Contains(log, "Copy of the files: done")) << log;
    EXPECT_TRUE(Contains(log, "[IPath] = \"" + target + "\"")) << log;
    // The uninstall command holds the program's path in quotes of its own.
    EXPECT_TRUE(Contains(log, "\\Uninstall\\Klovaw32 [UninstallString] = \"\"" + target +
                                  "\\UNINSTKL.EXE\"\""))
        << log;
    EXPECT_TRUE(Contains(log, "PDF viewer update: done")) << log;
    // Confirms the exit line is the very last one. "Exit code 0\r\n" is 13 characters: 11 of text
    // plus CR and LF.
    EXPECT_EQ(log.substr(log.size() - 13), "Exit code 0\r\n");
}

TEST_F(InstallLog, RefusedRunLogsItsMessageAndAnswer) {
    ScratchDir work("logrefused");
    std::string logPath = work.Join("refused.txt");
    SetupProcessResult run;
    {
        // The braces limit this object's lifetime, so the faked version applies only to this one
        // run.
        SetupWindowsVersion nt40("nt40");
        ASSERT_TRUE(nt40.Applied());
        run = RunSetupProcess(SetupProgram(), "/S /Q /LOG=" + logPath, {}, IDOK, 30000);
    }

    ASSERT_TRUE(run.started);
    // Setup exits with 2 when it refuses, not with 0.
    EXPECT_EQ(run.exitCode, 2u);
    std::string log;
    ASSERT_TRUE(ReadWholeFile(logPath, &log));
    EXPECT_TRUE(Contains(log, "Windows 4.0 ")) << log;
    EXPECT_TRUE(Contains(log, "Refused: this Windows version is not supported (")) << log;
    // The box's text is logged on its own line, indented under the "answered OK" line.
    EXPECT_TRUE(Contains(log, std::string("Message box, answered OK:\r\n              ") +
                                  kRefusedText + "\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "Exit code 2\r\n")) << log;
}

TEST_F(InstallLog, PlainSwitchWritesANewNumberedLogInTheTemporaryFolder) {
    // Taken before the run, so logs left by earlier runs are not counted as new.
    std::set<std::string> before = TempLogs();
    ScratchDir work("logtemp");
    SetupProcessResult run =
        RunSetupProcess(SetupProgram(), "/S /Q /LOG /DT " + Quote(work.Join("Klova")));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);

    std::vector<std::string> added;
    for (const std::string& name : TempLogs())
        if (!before.count(name))
            added.push_back(name);
    // A plain /LOG must create exactly one new log.
    ASSERT_EQ(added.size(), 1u);
    SYSTEMTIME today;
    GetLocalTime(&today);
    char prefix[64];
    // Builds the year-month-day prefix with zero padding. The run number follows the "#".
    snprintf(prefix, sizeof(prefix), "KLOVA Setup Log %04u-%02u-%02u #", today.wYear, today.wMonth,
             today.wDay);
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(added[0].rfind(prefix, 0), 0u) << added[0];
    std::string log;
    EXPECT_TRUE(ReadWholeFile(TempFolder() + "\\" + added[0], &log));
    EXPECT_TRUE(Contains(log, "Exit code 0\r\n"));
    // The temporary folder lies outside the scratch directory, so the log is deleted here.
    DeleteFileA((TempFolder() + "\\" + added[0]).c_str());
}

TEST_F(InstallLog, LogThatCannotBeWrittenChangesNothing) {
    ScratchDir work("lognowrite");
    // A folder that does not exist, and a folder in the place of the file.
    const std::string places[] = {work.Join("no such folder") + "\\setup.txt", work.Path()};
    for (const std::string& place : places) {
        // Cleared before each place, so the second run does not find the first run's installation.
        RemoveInstallTraces();
        std::string target = work.Join("Klova");
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q /DT " + Quote(target) + " /LOG=" + Quote(place));
        ASSERT_TRUE(run.started) << place;
        EXPECT_EQ(run.exitCode, 0u) << place;
        // The streamed text is only evaluated on failure, and then boxes is non-empty, so boxes[0]
        // is never read on an empty vector.
        EXPECT_TRUE(run.boxes.empty()) << place << ": " << run.boxes[0].text;
        SCOPED_TRACE(place);
        ExpectRequiredFiles(target);
        // Setup must not create the missing folder just to hold the log.
        EXPECT_FALSE(PathExists(work.Join("no such folder")));
    }
}

} // namespace
