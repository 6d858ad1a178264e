// The message boxes of an unattended run: with SuppressMessageBoxes none is shown, each gets
// the answer that changes nothing, and the log holds its text; without it, the log holds the
// text while the box still waits.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "TestFiles.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "support/InstallLog.h"
#include "support/Messages.h"

namespace {

// Joins the header of each expected log entry to each line of the message text: a CRLF followed by
// a run of spaces, as the log writes them.
const char kLogIndent[] = "\r\n              ";

// The expected entries are searched for anywhere in the log, because earlier calls in the same
// test have already appended their own entries.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class UnattendedMessages : public testing::Test {
  protected:
    // A log that fails to open stops the test here. Suppression is switched on for every test, and
    // the second test turns it off again itself.
    void SetUp() override {
        ASSERT_TRUE(OpenInstallLog(logPath_.c_str()));
        SetupState.SuppressMessageBoxes = TRUE;
    }
    // The global flag is reset before the log is closed, so the switch cannot carry over into
    // other tests that share SetupState.
    void TearDown() override {
        SetupState.SuppressMessageBoxes = FALSE;
        CloseInstallLog();
    }
    // Reads the whole file on each call, so it sees what has been written so far while the log is
    // still open. EXPECT rather than ASSERT lets a failed read return an empty string, which then
    // fails the Contains checks.
    std::string ReadLog() {
        std::string log;
        EXPECT_TRUE(ReadWholeFile(logPath_, &log));
        return log;
    }

    // Declared before logPath_ because members are built in declaration order, and logPath_'s
    // initializer calls dir_.Join.
    ScratchDir dir_{"unattmsg"};
    std::string logPath_ = dir_.Join("run.txt");
};

// Each style maps to the answer that changes nothing, whatever the default button is. For example,
// MB_YESNO with MB_DEFBUTTON1 still gets IDNO, and MB_ABORTRETRYIGNORE gets IDABORT.
TEST_F(UnattendedMessages, EachBoxGetsTheAnswerThatChangesNothingWithoutBeingShown) {
    struct {
        UINT style;
        int answer;
        const char* answerName;
    } cases[] = {
        {MB_ICONHAND, IDOK, "OK"},
        {MB_ICONINFORMATION, IDOK, "OK"},
        {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL, "Cancel"},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO, "No"},
        {MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON1, IDNO, "No"},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL, "Cancel"},
        {MB_RETRYCANCEL | MB_ICONHAND, IDCANCEL, "Cancel"},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, IDABORT, "Abort"},
    };
    // An invisible owner, as the main dialog under /Q: a box would first show it.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    // Built before any call, so that Count at the end covers every message in this test; it must
    // stay zero because no box may appear.
    BoxAnswerer answerer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerName);
        // The style number in the path makes each iteration's log entry distinct from those
        // already in the log.
        std::string path = "C:\\Klova " + std::to_string(c.style);
        EXPECT_EQ(ShowMessage(owner, c.style, IDS_CANNOT_CREATE_DIR, path.c_str()), c.answer);
        // The helper must agree with what ShowMessage returned for the same style.
        EXPECT_EQ(GetUnattendedAnswer(c.style), c.answer);
        EXPECT_TRUE(Contains(ReadLog(), std::string("Message box not shown (/SUPPRESSMSGBOXES), "
                                                    "answered ") +
                                            c.answerName + ":" + kLogIndent +
                                            "Cannot create Klova directory" + kLogIndent + "\"" +
                                            path + "\"\r\n"))
            << ReadLog();
    }
    // The yes/all/no/cancel prompt goes through the same suppression and is answered Cancel.
    EXPECT_EQ(AskYesAllNoCancel(owner, IDS_FILE_CORRUPT, "KLOVAW32.DLL"), IDCANCEL);
    EXPECT_TRUE(
        Contains(ReadLog(), std::string("answered Cancel:") + kLogIndent +
                                "The file KLOVAW32.DLL is corrupt and cannot be installed!"))
        << ReadLog();
    EXPECT_EQ(answerer.Count(), 0u);
    // Showing a box would first have made the owner visible.
    EXPECT_FALSE(IsWindowVisible(owner));
    EXPECT_FALSE(Contains(ReadLog(), "Message box shown")) << ReadLog();
    DestroyWindow(owner);
}

TEST_F(UnattendedMessages, WithoutTheSwitchTheTextIsLoggedBeforeTheAnswer) {
    SetupState.SuppressMessageBoxes = FALSE;
    std::string logWhileShown;
    BoxAnswerer answerer;
    // The rule runs while the box is up. It copies the log at that moment and then answers No, so
    // the test can compare the log before and after the answer.
    answerer.SetRule([&](const std::string&) {
        logWhileShown = ReadLog();
        return IDNO;
    });
    EXPECT_EQ(ShowMessage(nullptr, MB_YESNO | MB_ICONQUESTION, IDS_CANNOT_CREATE_DIR, "C:\\K"),
              IDNO);
    ASSERT_EQ(answerer.Count(), 1u);
    const std::string text =
        std::string("Cannot create Klova directory") + kLogIndent + "\"C:\\K\"\r\n";
    EXPECT_TRUE(Contains(logWhileShown, std::string("Message box shown, waiting for an answer:") +
                                            kLogIndent + text))
        << logWhileShown;
    // While the box waits, only the "shown" entry exists; the "answered" entry is written after
    // the call returns.
    EXPECT_FALSE(Contains(logWhileShown, "answered")) << logWhileShown;
    EXPECT_TRUE(Contains(ReadLog(), std::string("Message box, answered No:") + kLogIndent + text))
        << ReadLog();
}

} // namespace
