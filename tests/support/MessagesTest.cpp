#include <gtest/gtest.h>

#include "BoxAnswerer.h"
#include "resources/resource.h"
#include "setup/SetupState.h"
#include "support/Messages.h"

TEST(Messages, LoadLongStringJoinsContinuedTexts) {
    char text[MESSAGE_TEMPLATE_BYTES];
    int length = LoadMessageString(IDS_PREVIOUS_INSTALL, text, ARRAYSIZE(text));
    EXPECT_EQ(length, lstrlenA(text));
    EXPECT_NE(strstr(text, "directory.\n\nWould you like to remove"), nullptr) << text;
    EXPECT_EQ(strchr(text, '^'), nullptr);
}

TEST(Messages, ShowMessageShowsFormattedTextWithCaption) {
    BoxAnswerer answerer;
    answerer.Queue(IDOK);
    int result = ShowMessage(nullptr, MB_ICONEXCLAMATION, IDS_CANNOT_CREATE_DIR, "C:\\X");
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0], "Cannot create Klova directory\n\"C:\\X\"");
}
