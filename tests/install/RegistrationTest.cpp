#include <gtest/gtest.h>

#include <string>

#include "BoxAnswerer.h"
#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "install/Registration.h"

namespace {

const char ResultVariable[] = "KLOVA_STANDIN_HRESULT";

// The file is copied from the build's bin directory under the same name, and an existing copy is
// overwritten.
bool CopyFromBin(const char* name, const ScratchDir& dir) {
    return CopyFileA((BinDirectory() + name).c_str(), dir.Join(name).c_str(), FALSE) != 0;
}

class Registration : public ::testing::Test {
  protected:
    void SetUp() override { Clean(); }
    void TearDown() override {
        SetEnvironmentVariableA(ResultVariable, nullptr);
        Clean();
    }
    // Markers are deleted both before and after each test so that a failed test cannot leak a
    // marker into the next one.
    static void Clean() { DeleteStandInMarkers(); }
};

struct EntryCase {
    const char* forcedResult; // null: the server's own S_OK
    BOOL expected;
};

// Only the sign of the result decides. S_FALSE (1) counts as success, while E_FAIL fails and
// leaves no marker. The marker holds the server's full path in the 32-bit view.
TEST_F(Registration, InProcessResultFollowsTheHresultSign) {
    const EntryCase cases[] = {
        {nullptr, TRUE},
        {"1", TRUE},           // S_FALSE
        {"0x80004005", FALSE}, // E_FAIL
    };
    ScratchDir dir("reg");
    ASSERT_TRUE(CopyFromBin("KLOVAS32.DLL", dir));
    for (const EntryCase& c : cases) {
        SetEnvironmentVariableA(ResultVariable, c.forcedResult);
        EXPECT_EQ(RegisterComponent("KLOVAS32.DLL", dir.Path().c_str(), IFF_REGISTER, TRUE),
                  c.expected)
            << (c.forcedResult ? c.forcedResult : "S_OK");
        EXPECT_EQ(StandInMarker("KLOVAS32", KEY_WOW64_32KEY),
                  c.expected ? dir.Join("KLOVAS32.DLL") : "");
        Clean();
    }
}

// Asked with TRUE as the last argument, unregistering fails and keeps the marker, because the
// server lacks that entry. With FALSE, it succeeds and removes the marker.
TEST_F(Registration, UnregisterCallsTheEntryItIsAskedFor) {
    ScratchDir dir("unreg");
    ASSERT_TRUE(CopyFromBin("KLOVAS32.DLL", dir));
    std::string path = dir.Join("KLOVAS32.DLL");
    ASSERT_TRUE(CallRegistrationEntry(path.c_str(), TRUE, TRUE));
    ASSERT_NE(StandInMarker("KLOVAS32", KEY_WOW64_32KEY), "");
    // The server has no DllUnregisterServerA.
    EXPECT_FALSE(CallRegistrationEntry(path.c_str(), FALSE, TRUE));
    EXPECT_NE(StandInMarker("KLOVAS32", KEY_WOW64_32KEY), "");
    EXPECT_TRUE(CallRegistrationEntry(path.c_str(), FALSE, FALSE));
    EXPECT_EQ(StandInMarker("KLOVAS32", KEY_WOW64_32KEY), "");
}

// A library without the entry and a file that does not exist both fail, without any message box.
TEST_F(Registration, LibraryWithoutEntryOrMissingFails) {
    ScratchDir dir("noentry");
    ASSERT_TRUE(CopyFromBin("KLOVAW32.DLL", dir));
    BoxAnswerer boxes;
    EXPECT_FALSE(RegisterComponent("KLOVAW32.DLL", dir.Path().c_str(), IFF_REGISTER, TRUE));
    EXPECT_FALSE(RegisterComponent("ABSENT.DLL", dir.Path().c_str(), IFF_REGISTER, TRUE));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The directory name has spaces to prove that the companion gets the path quoted and whole. The
// marker lands only in the 64-bit view. Unregistering clears it, and a forced E_FAIL in the server
// makes RegisterComponent return FALSE.
TEST_F(Registration, CompanionRegistersTheOtherBitnessInItsOwnView) {
    ScratchDir parent("wow");
    std::string dir = parent.Join("Program Files with spaces");
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    for (const char* name : {"KLOVAS64.DLL", "KLOVAWOW.EXE"})
        ASSERT_TRUE(CopyFileA((BinDirectory() + name).c_str(), (dir + "\\" + name).c_str(), FALSE));

    EXPECT_TRUE(RegisterComponent("KLOVAS64.DLL", dir.c_str(), IFF_REGISTER_OTHER_BITNESS, TRUE));
    // The whole path, spaces and all, reached the 64-bit process.
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_64KEY), dir + "\\KLOVAS64.DLL");
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_32KEY), "");

    EXPECT_TRUE(RegisterComponent("KLOVAS64.DLL", dir.c_str(), IFF_REGISTER_OTHER_BITNESS, FALSE));
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_64KEY), "");

    SetEnvironmentVariableA(ResultVariable, "0x80004005");
    EXPECT_FALSE(RegisterComponent("KLOVAS64.DLL", dir.c_str(), IFF_REGISTER_OTHER_BITNESS, TRUE));
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_64KEY), "");
}

// Without the companion next to the library, registration fails with no marker and no box.
TEST_F(Registration, MissingCompanionFailsQuietly) {
    ScratchDir dir("nowow");
    ASSERT_TRUE(CopyFromBin("KLOVAS64.DLL", dir));
    BoxAnswerer boxes;
    EXPECT_FALSE(
        RegisterComponent("KLOVAS64.DLL", dir.Path().c_str(), IFF_REGISTER_OTHER_BITNESS, TRUE));
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_64KEY), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

// A malformed command line (no /A, a wrong verb or an unclosed quote) exits with 1. A library that
// cannot be loaded exits with 2, and success exits with 0. A leading program name is accepted too.
// RunProcess itself succeeds in each case because the process starts.
TEST_F(Registration, CompanionExitCodesTellTheFailure) {
    ScratchDir dir("codes");
    for (const char* name : {"KLOVAS64.DLL", "KLOVAWOW.EXE", "KLOVAW32.DLL"})
        ASSERT_TRUE(CopyFromBin(name, dir));
    std::string program = dir.Join("KLOVAWOW.EXE");
    struct {
        std::string commandLine;
        DWORD exitCode;
    } cases[] = {
        {"/REGDLL", 1},
        {"/INSTALL /A \"" + dir.Join("KLOVAS64.DLL") + "\"", 1},
        {"/REGDLL /A \"" + dir.Join("KLOVAS64.DLL"), 1},
        {"/REGDLL /A \"" + dir.Join("ABSENT.DLL") + "\"", 2},
        // A 32-bit library cannot be loaded by the 64-bit companion.
        {"/REGDLL /A \"" + dir.Join("KLOVAW32.DLL") + "\"", 2},
        {"/REGDLL /A \"" + dir.Join("KLOVAS64.DLL") + "\"", 0},
        {"\"" + program + "\" /UNREGDLL /A \"" + dir.Join("KLOVAS64.DLL") + "\"", 0},
    };
    for (auto& c : cases) {
        // The command line goes into a writable buffer because process creation may modify it.
        char commandLine[COMPANION_COMMAND_CHARS];
        lstrcpynA(commandLine, c.commandLine.c_str(), ARRAYSIZE(commandLine));
        DWORD exitCode = 12345;
        EXPECT_TRUE(RunProcess(program.c_str(), commandLine, &exitCode, TRUE));
        EXPECT_EQ(exitCode, c.exitCode) << c.commandLine;
    }
    // The last case unregisters, so no marker is left.
    EXPECT_EQ(StandInMarker("KLOVAS64", KEY_WOW64_64KEY), "");
}

// Waiting returns the child's exit code, 7. Not waiting still succeeds but sets the code to 0. A
// program that cannot start makes RunProcess return FALSE and sets the code to 0xFFFFFFFF.
TEST(RunProcess, WaitsForTheExitCodeOrStartsAndGoes) {
    char commandLine[64];
    DWORD exitCode = 0;
    lstrcpynA(commandLine, "cmd.exe /c exit 7", ARRAYSIZE(commandLine));
    EXPECT_TRUE(RunProcess(nullptr, commandLine, &exitCode, TRUE));
    EXPECT_EQ(exitCode, 7u);

    exitCode = 99;
    lstrcpynA(commandLine, "cmd.exe /c exit 7", ARRAYSIZE(commandLine));
    EXPECT_TRUE(RunProcess(nullptr, commandLine, &exitCode, FALSE));
    EXPECT_EQ(exitCode, 0u);

    exitCode = 0;
    lstrcpynA(commandLine, "KLOVA-NO-SUCH-PROGRAM.EXE", ARRAYSIZE(commandLine));
    EXPECT_FALSE(RunProcess(nullptr, commandLine, &exitCode, TRUE));
    EXPECT_EQ(exitCode, 0xFFFFFFFFu);
}

// Paths that do not fit are also refused with a decoy at their cut name: see CutPathTest.
TEST_F(Registration, OverlongCompanionCommandIsRefusedNotCut) {
    // A library name as long as the whole command buffer cannot fit with the verbs and quotes, so
    // the call is refused rather than run with a cut path.
    ScratchDir dir("long");
    std::string hugeLibrary(COMPANION_COMMAND_CHARS, 'x');
    ASSERT_TRUE(CopyFromBin("KLOVAWOW.EXE", dir));
    EXPECT_FALSE(RegisterThroughCompanion(dir.Path().c_str(), hugeLibrary.c_str(), TRUE));
}

} // namespace
