// Undoing the file work of an installation: which directories may be emptied, which files go,
// the components' unregistration and the removal of the emptied directories.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "RegistryRead.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "install/InstallRemoval.h"
#include "install/Registration.h"

namespace {

// Refused are directories that are relative, lack a drive, are a root of a drive or share, or are
// a system folder or Program Files itself. So are those with wildcards, dot components, a stream
// colon or a quote, or that exceed MAX_PATH.
TEST(InstallRemoval, OnlyAProgramDirectoryOfItsOwnMayBeRemoved) {
    std::string programFiles = SpecialFolder(CSIDL_PROGRAM_FILES);
    ASSERT_FALSE(programFiles.empty());
    // Where no short name exists the buffer stays empty or receives the long name; both are in the
    // refused list anyway.
    char shortForm[MAX_PATH] = "";
    GetShortPathNameA(programFiles.c_str(), shortForm, ARRAYSIZE(shortForm));
    const std::string refused[] = {
        "",
        "Klova32",   // relative
        "\\Klova32", // no drive
        "C:Klova32", // relative to the drive's current directory
        "C:\\",      // drive roots
        "C:\\\\",
        "C:",
        "\\\\server\\share",
        "\\\\server\\share\\",
        WindowsFolder(),
        WindowsFolder() + "\\",
        SystemFolder(),
        programFiles,
        programFiles + "\\",
        shortForm,    // the same folder by its short name
        "C:\\Klova*", // wildcards
        "C:\\Kl?va32",
        "C:\\Program Files\\..", // dot components
        "C:\\Program Files\\Klova32\\..",
        "C:\\Klova\\.\\x",
        "C:\\Klova\\ . \\x",
        "C:\\Klova:Stream",
        "C:\\Klo\"va",
        std::string("C:\\") + std::string(300, 'k'), // too long
    };
    for (const std::string& dir : refused)
        EXPECT_FALSE(IsRemovableInstallDir(dir.c_str())) << dir;

    // A trailing backslash, a folder on a share, and a space or a dot inside a name are all
    // accepted.
    const std::string accepted[] = {
        programFiles + "\\Klova32",
        "C:\\Program Files\\Klova32\\",
        "D:\\Tools\\Klova",
        "\\\\server\\share\\Klova",
        "C:\\Klova 2.0",
    };
    for (const std::string& dir : accepted)
        EXPECT_TRUE(IsRemovableInstallDir(dir.c_str())) << dir;
}

// Matching ignores case and includes the help index names. A compressed name ending in an
// underscore, or a bare extension, is not an installed name.
TEST(InstallRemoval, InstalledNamesAreTheTableRowsAndHelpIndexes) {
    for (const char* name : {"KLOVAW32.DLL", "klovaw32.exe", "HP7475.DRV", "ARCHIV.KLOVA",
                             "UNINSTKL.EXE", "KLOVAEN.GID", "hpgl2.gid"})
        EXPECT_TRUE(IsInstalledFileName(name)) << name;
    for (const char* name : {"MYPLOT.PLT", "PAPERS.BAK", "KLOVAW32.DL_", "GID", "PDF Viewer"})
        EXPECT_FALSE(IsInstalledFileName(name)) << name;
}

TEST(InstallRemoval, DeletesTheTableFilesAndHelpIndexesAndNothingElse) {
    ScratchDir dir("rm");
    std::vector<std::string> installed;
    // Each table ends at the row whose InstalledName is null.
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable})
        for (const InstallFileEntry* row = table; row->InstalledName; ++row)
            installed.push_back(row->InstalledName);
    for (const std::string& name : installed)
        ASSERT_TRUE(WriteWholeFile(dir.Join(name), name));
    // A read-only attribute must not keep a table file from deletion.
    SetFileAttributesA(dir.Join("README.TXT").c_str(), FILE_ATTRIBUTE_READONLY);
    // Names that only extend installed names, plus a plain user file; all of them must stay.
    const char* kept[] = {"MYPLOT.PLT", "PAPERS.INI.BAK", "KLOVAEN.GID.OLD", "NOTES.TXT"};
    for (const char* name : kept)
        ASSERT_TRUE(WriteWholeFile(dir.Join(name), "mine"));
    ASSERT_TRUE(WriteWholeFile(dir.Join("KLOVAEN.GID"), "index"));
    ASSERT_TRUE(CreateDirectoryA(dir.Join("Plots").c_str(), nullptr));
    // A table name inside a subdirectory stays, since only the top level is cleared.
    ASSERT_TRUE(WriteWholeFile(dir.Join("Plots\\KLOVAW32.DLL"), "a user's copy"));

    // The excluded name is given in lower case and still protects the upper-case file, so the
    // comparison ignores case.
    DeleteInstalledFiles(dir.Path().c_str(), "uninstkl.exe");

    for (const std::string& name : installed)
        EXPECT_EQ(PathExists(dir.Join(name)), name == "UNINSTKL.EXE") << name;
    EXPECT_FALSE(PathExists(dir.Join("KLOVAEN.GID")));
    for (const char* name : kept)
        EXPECT_TRUE(PathExists(dir.Join(name))) << name;
    EXPECT_TRUE(PathExists(dir.Join("Plots\\KLOVAW32.DLL")));
}

TEST(InstallRemoval, RemovesTheEmptiedDirectoryAndItsEmptyParentsOnly) {
    ScratchDir dir("rmdir");
    // keep.txt stops the climb through parents from reaching past the scratch root.
    ASSERT_TRUE(WriteWholeFile(dir.Join("keep.txt"), "x"));
    std::string target = dir.Join("Vendor\\Suite\\Klova32");
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, target.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(CreateDirectoryA(dir.Join("Vendor\\Other").c_str(), nullptr));

    // Removal climbs from the target through each parent it leaves empty and stops at Vendor,
    // which still holds Other.
    EXPECT_TRUE(RemoveInstallDirectory(target.c_str()));
    EXPECT_FALSE(PathExists(target));
    EXPECT_FALSE(PathExists(dir.Join("Vendor\\Suite")));
    EXPECT_TRUE(PathExists(dir.Join("Vendor\\Other"))); // Vendor is not empty

    ASSERT_TRUE(WriteWholeFile(dir.Join("Vendor\\Other\\file"), "x"));
    // A directory with content is not removed, and the call reports failure.
    EXPECT_FALSE(RemoveInstallDirectory(dir.Join("Vendor\\Other").c_str()));
    EXPECT_TRUE(PathExists(dir.Join("Vendor\\Other\\file")));
    // The Windows folder is refused outright.
    EXPECT_FALSE(RemoveInstallDirectory(WindowsFolder().c_str()));
}

// KLOVAS32.DLL in process and KLOVAS64.DLL through the 64-bit companion, which must still be
// there: the stand-ins' registration markers go.
TEST(InstallRemoval, UnregistersBothServersBeforeTheFilesGo) {
    ScratchDir dir("unreg");
    for (const char* name : {"KLOVAS32.DLL", "KLOVAS64.DLL", "KLOVAWOW.EXE"})
        ASSERT_TRUE(CopyFileA((BinDirectory() + name).c_str(), dir.Join(name).c_str(), FALSE));
    ASSERT_TRUE(RegisterComponent("KLOVAS32.DLL", dir.Path().c_str(), IFF_REGISTER, TRUE));
    ASSERT_TRUE(
        RegisterComponent("KLOVAS64.DLL", dir.Path().c_str(), IFF_REGISTER_OTHER_BITNESS, TRUE));
    ASSERT_TRUE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    ASSERT_TRUE(StandInMarkerExists("KLOVAS64", KEY_WOW64_64KEY));

    // Both markers go, including the 64-bit one reached through the companion copied into dir. The
    // files themselves are not deleted by this call.
    UnregisterInstalledComponents(dir.Path().c_str());

    EXPECT_FALSE(StandInMarkerExists("KLOVAS32", KEY_WOW64_32KEY));
    EXPECT_FALSE(StandInMarkerExists("KLOVAS64", KEY_WOW64_64KEY));
    EXPECT_TRUE(PathExists(dir.Join("KLOVAS32.DLL")));
    // Clears whatever markers remain.
    DeleteStandInMarkers();
}

} // namespace
