// The uninstaller's command line: /S, /LOG with or without a file, and the removal copy's switch.
#include <gtest/gtest.h>

#include <string>

#include "uninst/UninstState.h"
#include "uninst/UninstSwitches.h"

namespace {

// Sets every switch the parser writes back to its default so each case starts from the same state.
void ResetSwitches() {
    UninstState.Quiet = FALSE;
    UninstState.AutoInstall = FALSE;
    UninstState.LogRequested = FALSE;
    UninstState.LogFile[0] = '\0';
}

TEST(UninstSwitches, QuietAndLogSwitches) {
    // A path of more than 300 characters, longer than the log file buffer can hold.
    const std::string longFile = "C:\\" + std::string(300, 'l') + ".txt";
    const struct {
        std::string commandLine;
        bool quiet;
        bool log;
        const char* logFile;
    } cases[] = {
        {"", false, false, ""},
        {"/S", true, false, ""},
        {"  /s  ", true, false, ""},
        {"/LOG", false, true, ""},
        {"/log /S", true, true, ""},
        {"/LOG=C:\\Logs\\removal.txt", false, true, "C:\\Logs\\removal.txt"},
        {"/S /LOG=\"C:\\Log Files\\removal 1.txt\"", true, true, "C:\\Log Files\\removal 1.txt"},
        {"/LOG= \"C:\\Log Files\\next.txt\" /S", true, true, "C:\\Log Files\\next.txt"},
        {"\"/LOG=C:\\Quoted Whole\\x.txt\"", false, true, "C:\\Quoted Whole\\x.txt"},
        {"/LOG=" + longFile, false, false, ""}, // cut, it would name another file
        {"/LOGGING /SILENT /S-", false, false, ""},
    };
    for (const auto& c : cases) {
        ResetSwitches();
        const char* removal = nullptr;
        // Ordinary command lines make the parser return TRUE.
        EXPECT_TRUE(ParseUninstSwitches(c.commandLine.c_str(), &removal)) << c.commandLine;
        EXPECT_EQ(UninstState.Quiet != FALSE, c.quiet) << c.commandLine;
        // AutoInstall follows Quiet in every case.
        EXPECT_EQ(UninstState.AutoInstall != FALSE, c.quiet) << c.commandLine;
        EXPECT_EQ(UninstState.LogRequested != FALSE, c.log) << c.commandLine;
        EXPECT_STREQ(UninstState.LogFile, c.logFile) << c.commandLine;
        // No case here carries the removal switch, so removal stays null.
        EXPECT_EQ(removal, nullptr) << c.commandLine;
    }
    ResetSwitches();
}

TEST(UninstSwitches, TheRemovalCopyGetsTheRestAsWritten) {
    ResetSwitches();
    const char commandLine[] = "/_REMOVE=124,88 \"C:\\Program Files\\Klova32\\UNINSTKL.EXE\"";
    const char* removal = nullptr;
    // With the removal switch the parser returns FALSE and points removal at the text after the
    // equals sign, quotes left in place.
    EXPECT_FALSE(ParseUninstSwitches(commandLine, &removal));
    ASSERT_NE(removal, nullptr);
    EXPECT_STREQ(removal, "124,88 \"C:\\Program Files\\Klova32\\UNINSTKL.EXE\"");
    // The rest of that line is not parsed as switches, so Quiet stays off.
    EXPECT_FALSE(UninstState.Quiet);
}

} // namespace
