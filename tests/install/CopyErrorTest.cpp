// Copy failures that only a device or a handle can bring about: a disk that takes no more
// bytes, and a source that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "MediumFixtures.h"
#include "TestFiles.h"
#include "install/FileCopy.h"
#include "install/InstallFile.h"
#include "setup/SetupState.h"

namespace {

// Wine maps Z: to the Unix root: every write to /dev/full fails with "disk full".
const char FullDiskDir[] = "Z:\\dev";
const char FullDiskName[] = "full";

std::string SomeText() {
    std::string text;
    // The loop stops once the text reaches three times COPY_BLOCK_BYTES, so any copy of it needs
    // several block writes; the first line appended is "PU0,0;PD0,40;\n".
    for (int i = 0; text.size() < 3 * COPY_BLOCK_BYTES; ++i)
        text += "PU" + std::to_string(i) + ",0;PD" + std::to_string(i * 7) + ",40;\n";
    return text;
}

// The device really refuses a write (else the cases below would prove nothing).
bool DeviceRefusesWrites(const std::string& path) {
    // OPEN_EXISTING opens the device without creating anything, and the share flags let the handle
    // coexist with other openers of the same device.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
    // True only when the open succeeded and the single one-byte write failed; a failed open
    // returns false, so the test stops rather than passing vacuously.
    return !ok;
}

struct WriteFailureCase {
    const char* label;
    bool compressed;
    DWORD flags;
    // Number of message boxes the copy is expected to raise: 1 for a reported failure, 0 when
    // IFF_SILENT hides it.
    size_t boxes;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.label;
}

class CopyWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(CopyWriteFailure, ReportsAProbablyFullDiskAndFails) {
    const WriteFailureCase& c = GetParam();
    // The same path that the box text quotes, so it must match how CopyInstallFile joins the
    // directory and name.
    std::string target = std::string(FullDiskDir) + "\\" + FullDiskName;
    ASSERT_TRUE(DeviceRefusesWrites(target));
    ScratchDir source("src");
    // The compressed case writes plain text and packs it into PLOTS.TX_, so the failure is met on
    // the expanding path instead of the plain one.
    const char* sourceName = c.compressed ? "PLOTS.TX_" : "PLOTS.TXT";
    if (c.compressed) {
        std::string plain = source.Join("plain.txt");
        ASSERT_TRUE(WriteWholeFile(plain, SomeText()));
        ASSERT_TRUE(CompressFixture(plain, source.Join(sourceName)));
    } else {
        ASSERT_TRUE(WriteWholeFile(source.Join(sourceName), SomeText()));
    }
    BoxAnswerer answerer(0, IDOK);

    EXPECT_EQ(
        CopyInstallFile(sourceName, source.Path().c_str(), FullDiskName, FullDiskDir, c.flags), 0);

    // ASSERT rather than EXPECT, since Texts()[0] below is read only when a box is known to exist.
    ASSERT_EQ(answerer.Count(), c.boxes);
    if (c.boxes) {
        EXPECT_EQ(answerer.Texts()[0],
                  "Cannot write to file\n\"" + target + "\".\nProbably disk is full.");
    }
}

// Every case expects CopyInstallFile to return 0; IFF_OPTIONAL still shows the box, and only
// IFF_SILENT suppresses it.
const WriteFailureCase WRITE_FAILURE_CASES[] = {
    {"Plain", false, 0, 1},
    {"Compressed", true, 0, 1},
    {"OptionalIsStillReported", true, IFF_OPTIONAL, 1},
    {"SilentPlain", false, IFF_SILENT, 0},
    {"SilentCompressed", true, IFF_SILENT, 0},
};

// Each label becomes the test's name, so labels must stay plain identifiers.
INSTANTIATE_TEST_SUITE_P(Targets, CopyWriteFailure, testing::ValuesIn(WRITE_FAILURE_CASES),
                         [](const testing::TestParamInfo<WriteFailureCase>& info) {
                             return std::string(info.param.label);
                         });

// A source handle that may only be written: every read of it fails.
TEST(CopyReadFailure, ReportsTheSourceAndFails) {
    const struct {
        DWORD flags;
        size_t boxes;
    } cases[] = {{0, 1}, {IFF_OPTIONAL, 1}, {IFF_SILENT, 0}};
    ScratchDir dir("rd");
    std::string sourcePath = dir.Join("ORDER.TXT");
    ASSERT_TRUE(WriteWholeFile(sourcePath, SomeText()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A write-only handle: every ReadFile through it fails, while FILE_SHARE_READ leaves the
        // file readable by others.
        HANDLE source = CreateFileA(sourcePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(source, INVALID_HANDLE_VALUE);
        std::string targetPath = dir.Join("COPY.TXT");
        FILETIME time = {};
        // One copy block, the size CopyPlainFile is given as its working buffer.
        char buffer[COPY_BLOCK_BYTES];
        BoxAnswerer answerer(0, IDOK);

        EXPECT_EQ(CopyPlainFile(source, &time, sourcePath.c_str(), targetPath.c_str(), buffer,
                                ARRAYSIZE(buffer), c.flags),
                  0);

        ASSERT_EQ(answerer.Count(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(answerer.Texts()[0], "Cannot read from file\n\"" + sourcePath +
                                               "\"!\nFile is probably opened by another process.");
        }
        // The source was closed: nothing holds it open any more.
        HANDLE reopened = CreateFileA(sourcePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        // The test never closes the source handle itself; this exclusive reopen succeeds only if
        // CopyPlainFile closed it.
        EXPECT_NE(reopened, INVALID_HANDLE_VALUE);
        if (reopened != INVALID_HANDLE_VALUE)
            CloseHandle(reopened);
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(sourcePath, &bytes));
        // The failed read must leave the source bytes untouched.
        EXPECT_EQ(bytes, SomeText());
    }
}

} // namespace
