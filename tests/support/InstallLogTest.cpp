/*
 * Tests the install log, a single process-wide log that is opened, written and closed through free
 * functions. The fixture closes it in TearDown so each test starts with no log open. The checks
 * cover the time prefix and indented continuation lines, keeping the caller's last error, failed
 * opens, and numbered logs in the temporary folder. They also cover the system-error text helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "support/InstallLog.h"

namespace {

// A read failure counts as a test failure, and the function then returns whatever text holds.
std::string ReadLog(const std::string& path) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, &text));
    return text;
}

class InstallLogWriter : public testing::Test {
  protected:
    void TearDown() override { CloseInstallLog(); }
    ScratchDir dir_{"logw"};
};

TEST_F(InstallLogWriter, LinesCarryTheTimeAndBreaksContinueIndented) {
    std::string path = dir_.Join("run.txt");
    ASSERT_TRUE(OpenInstallLog(path.c_str()));
    EXPECT_STREQ(GetInstallLogPath(), path.c_str());
    WriteLog("Copied %s: %d bytes", "A.TXT", 12);
    WriteLog("Message box, answered %s:\n%s", "OK", "first line\r\nsecond line");
    CloseInstallLog();

    std::string log = ReadLog(path);
    // The fixed offsets show the time layout: a colon at 2, a dot at 8, then two spaces at 12 and
    // 13 before the message. Each break inside a message, LF or CR LF, starts a new line indented
    // by 14 spaces, and every line ends in CR LF.
    ASSERT_GE(log.size(), 14u);
    EXPECT_EQ(log[2], ':');
    EXPECT_EQ(log[8], '.');
    EXPECT_EQ(log.substr(12, 2), "  ");
    EXPECT_NE(log.find("  Copied A.TXT: 12 bytes\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Message box, answered OK:\r\n              first line\r\n"
                       "              second line\r\n"),
              std::string::npos)
        << log;
}

TEST_F(InstallLogWriter, KeepsTheCallersLastError) {
    ASSERT_TRUE(OpenInstallLog(dir_.Join("errors.txt").c_str()));
    SetLastError(ERROR_SHARING_VIOLATION);
    WriteLog("something");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    SetLastError(ERROR_ACCESS_DENIED);
    CloseInstallLog();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Tries a path with a missing parent, a directory, and an over-long name. Each open fails without
// changing the last error, creates no parent, and leaves the path empty. WriteLog afterwards is
// called with no log open.
TEST_F(InstallLogWriter, UnusablePathsOpenNothingAndWritingIsHarmless) {
    const std::string paths[] = {dir_.Join("missing\\run.txt"), dir_.Path(),
                                 dir_.Join(std::string(300, 'x') + ".txt")};
    for (const std::string& path : paths) {
        SetLastError(ERROR_INVALID_DATA);
        EXPECT_FALSE(OpenInstallLog(path.c_str())) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_FALSE(IsInstallLogOpen());
        EXPECT_STREQ(GetInstallLogPath(), "");
        WriteLog("nowhere %s", path.c_str());
    }
    EXPECT_FALSE(PathExists(dir_.Join("missing")));
}

// A null or empty path puts the log in the temporary folder. Opening again gives a new name marked
// with ' #'. Both files stay on disk until they are deleted here.
TEST_F(InstallLogWriter, TemporaryFolderLogsAreNumberedAndNeverReused) {
    ASSERT_TRUE(OpenInstallLog(nullptr));
    std::string first = GetInstallLogPath();
    ASSERT_TRUE(OpenInstallLog(""));
    std::string second = GetInstallLogPath();
    CloseInstallLog();
    EXPECT_NE(first, second);
    EXPECT_NE(first.find("\\KLOVA Setup Log "), std::string::npos) << first;
    EXPECT_NE(second.find(" #"), std::string::npos) << second;
    EXPECT_TRUE(PathExists(first));
    EXPECT_TRUE(PathExists(second));
    DeleteFileA(first.c_str());
    DeleteFileA(second.c_str());
}

TEST(SystemErrorText, GivesTheSystemsTextOrTheNumber) {
    char text[SYSTEM_ERROR_BYTES];
    FormatSystemError(ERROR_FILE_NOT_FOUND, text, ARRAYSIZE(text));
    EXPECT_GT(strlen(text), 5u);
    EXPECT_NE(text[strlen(text) - 1], '\n');
    FormatSystemError(0x2FFFFFFF, text, ARRAYSIZE(text));
    // Codes without system text are written as 'error' followed by the decimal number. A one-byte
    // buffer gets only the terminator.
    EXPECT_STREQ(text, "error 805306367");
    char tiny[4] = "xyz";
    FormatSystemError(ERROR_FILE_NOT_FOUND, tiny, 1);
    EXPECT_STREQ(tiny, "");
}

} // namespace
