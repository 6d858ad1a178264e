// A directory and a name that together are one character too long for a path buffer. Cut to
// fit, the path would name another file: a decoy waits there, and must be neither used nor
// deleted.
#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/Cleanup.h"
#include "install/FileCopy.h"
#include "install/InstallFile.h"
#include "install/Registration.h"
#include "support/FilePath.h"

namespace {

// Paths of MAX_PATH characters and more are reached through the "\\?\" form only.
std::wstring LongPath(const std::string& path) {
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

void ExpectOneBoxStartingWith(BoxAnswerer& answerer, const std::string& start) {
    ASSERT_EQ(answerer.Count(), 1u);
    EXPECT_EQ(answerer.Texts()[0].rfind(start, 0), 0u) << answerer.Texts()[0];
}

struct CutPathCase {
    const char* label;
    const char* name;        // joined to the long directory
    const char* decoyModule; // the decoy is a copy of this file of bin/; null: a text file
    // Runs the function on the long directory (other: a directory of ordinary length) and
    // checks its result and messages.
    void (*act)(const std::string& longDir, const std::string& other);
    // Whether the decoy served in the place of the file.
    bool (*decoyUsed)(const std::string& longDir, const std::string& other);
};

void PrintTo(const CutPathCase& c, std::ostream* os) {
    *os << c.label;
}

bool NeverSeen(const std::string&, const std::string&) {
    return false; // a decoy that is written over or deleted shows in its bytes
}

const CutPathCase CUT_PATH_CASES[] = {
    {"CopyTarget", "PLOTTERS.TXT", nullptr,
     [](const std::string& longDir, const std::string& other) {
         ASSERT_TRUE(WriteWholeFile(other + "\\PLOTTERS.TXT", "plotters"));
         BoxAnswerer answerer(0, IDOK);
         EXPECT_EQ(
             CopyInstallFile("PLOTTERS.TXT", other.c_str(), "PLOTTERS.TXT", longDir.c_str(), 0), 0);
         ExpectOneBoxStartingWith(answerer, "Cannot open file\n");
     },
     NeverSeen},
    {"CopySource", "PLOTTERS.TXT", nullptr,
     [](const std::string& longDir, const std::string& other) {
         BoxAnswerer answerer(0, IDOK);
         EXPECT_EQ(
             CopyInstallFile("PLOTTERS.TXT", longDir.c_str(), "PLOTTERS.TXT", other.c_str(), 0), 0);
         ExpectOneBoxStartingWith(answerer,
                                  "Setup cannot open some source component (PLOTTERS.TXT)");
     },
     [](const std::string&, const std::string& other) {
         return PathExists(other + "\\PLOTTERS.TXT");
     }},
    {"RegisterInProcess", "KLOVAS32.DLL", "KLOVAS32.DLL",
     [](const std::string& longDir, const std::string&) {
         EXPECT_FALSE(RegisterComponent("KLOVAS32.DLL", longDir.c_str(), IFF_REGISTER, TRUE));
     },
     [](const std::string&, const std::string&) {
         return StandInMarkerExists(nullptr, KEY_WOW64_32KEY);
     }},
    // The companion's own path still fits: only the library's does not.
    {"RegisterThroughCompanion", "KLOVAS64X.DLL", "KLOVAS64.DLL",
     [](const std::string& longDir, const std::string&) {
         ASSERT_TRUE(CopyFileA((BinDirectory() + CompanionProgramName).c_str(),
                               (longDir + "\\" + CompanionProgramName).c_str(), FALSE));
         EXPECT_FALSE(
             RegisterComponent("KLOVAS64X.DLL", longDir.c_str(), IFF_REGISTER_OTHER_BITNESS, TRUE));
     },
     [](const std::string&, const std::string&) {
         return StandInMarkerExists(nullptr, KEY_WOW64_64KEY);
     }},
    {"CleanupTableRow", "KLOVAW32.DLL", nullptr,
     [](const std::string& longDir, const std::string&) {
         EXPECT_TRUE(DeleteTableFiles(longDir.c_str(), MainFileTable));
     },
     NeverSeen},
    {"CleanupPatternMatch", "KLOVAPAPERS.INI", nullptr,
     [](const std::string& longDir, const std::string&) {
         std::wstring found = LongPath(longDir + "\\KLOVAPAPERS.INI");
         HANDLE file = CreateFileW(found.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(file, INVALID_HANDLE_VALUE);
         CloseHandle(file);
         EXPECT_TRUE(DeleteMatchingFiles(longDir.c_str(), "*.INI"));
         EXPECT_NE(GetFileAttributesW(found.c_str()), INVALID_FILE_ATTRIBUTES); // skipped
         DeleteFileW(found.c_str());
     },
     NeverSeen},
};

class CutPath : public testing::TestWithParam<CutPathCase> {
  protected:
    void SetUp() override { DeleteStandInMarkers(); }
    void TearDown() override { DeleteStandInMarkers(); }
};

TEST_P(CutPath, DecoyAtTheCutNameIsNeitherUsedNorDeleted) {
    const CutPathCase& c = GetParam();
    ScratchDir base("cut");
    ScratchDir other("oth");
    const size_t nameLength = std::string(c.name).size();
    std::string longDir =
        base.Join(std::string(PATH_CHARS - 1 - nameLength - base.Path().size() - 1, 'd'));
    ASSERT_TRUE(CreateDirectoryA(longDir.c_str(), nullptr));
    std::string full = longDir + "\\" + c.name;
    ASSERT_EQ(full.size(), static_cast<size_t>(PATH_CHARS)); // no room left for the terminator
    std::string decoy = full.substr(0, PATH_CHARS - 1);
    std::string decoyBytes = "decoy";
    if (c.decoyModule) {
        ASSERT_TRUE(ReadWholeFile(BinDirectory() + c.decoyModule, &decoyBytes));
    }
    ASSERT_TRUE(WriteWholeFile(decoy, decoyBytes));

    c.act(longDir, other.Path());

    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(decoy, &bytes));
    EXPECT_TRUE(bytes == decoyBytes) << "the decoy was written over";
    EXPECT_FALSE(c.decoyUsed(longDir, other.Path()));
}

INSTANTIATE_TEST_SUITE_P(Functions, CutPath, testing::ValuesIn(CUT_PATH_CASES),
                         [](const testing::TestParamInfo<CutPathCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
