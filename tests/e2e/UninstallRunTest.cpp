// UNINSTKL.EXE run as its own process from the directory that SETUP.EXE installed into.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PreviousInstallation.h"
#include "ProductNames.h"
#include "BoxAnswerer.h"
#include "DialogDriver.h"
#include "MediaSuite.h"
#include "PrefixSnapshot.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "UninstallFixtures.h"

#include <shlobj.h>

namespace {

const char kFileExts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
const char kQuestion[] =
    "Do you want to remove KLOVA32 Plotter Simulator and all of its components?";
const char kMainLink[] = "KLOVA - Plotter Simulator.lnk";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           lstrcmpiA(text.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0;
}

// Associations of another program that are there before the installation (for PDF, Wine's
// own when it has one, and a per-user choice).
void WriteForeignAssociations(bool havePdf) {
    WriteRegText(HKEY_CLASSES_ROOT, ".PLT", nullptr, "ForeignPlot.Document");
    WriteRegText(HKEY_CLASSES_ROOT, ".PLT", "Content Type", "application/vnd.hp-hpgl");
    WriteRegText(HKEY_CLASSES_ROOT, ".PLT\\ShellNew", "NullFile", "");
    WriteRegText(HKEY_CLASSES_ROOT, "ForeignPlot.Document", nullptr, "Foreign plot");
    WriteRegText(HKEY_CURRENT_USER, std::string(kFileExts) + "PLT", "Progid", "ForeignPlot.User");
    WriteRegText(HKEY_CURRENT_USER, std::string(kFileExts) + "PLT", "Application", "FOREIGN.EXE");
    // Not REG_SZ: it must come back with its type.
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ".HGL", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const char progId[] = "Foreign.%HGLKIND%";
        RegSetValueExA(key, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(progId),
                       sizeof(progId));
        RegCloseKey(key);
    }
    if (!havePdf) {
        WriteRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, "ForeignPdf.Document");
        WriteRegText(HKEY_CLASSES_ROOT, "ForeignPdf.Document", nullptr, "Foreign PDF");
    }
    WriteRegText(HKEY_CURRENT_USER, std::string(kFileExts) + "pdf", "Progid", "ForeignPdf.User");
}

void RemoveForeignAssociations() {
    DeleteRegTree(HKEY_CLASSES_ROOT, "ForeignPlot.Document");
    DeleteRegTree(HKEY_CLASSES_ROOT, "ForeignPdf.Document");
}

// Choices of an earlier run, read by the dialog: every extra place, for all users, and a
// nested group name.
void WriteEarlierChoices() {
    for (const char* value :
         {"LinkDesktop", "LinkQuick", "LinkStartmenu", "LinkPrograms", "LinkCommon"})
        WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, value, "Yes");
    WriteRegText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Groups", nullptr,
                 "KLOVA Tools\\Klova32");
}

class UninstallRunTest : public MediaSuite {
  protected:
    void SetUp() override {
        MediaSuite::SetUp();
        Clean();
        pending_ = ReadPendingRenames();
        copies_ = ListUninstallerCopies();
    }
    void TearDown() override {
        Clean();
        RemoveNewUninstallerCopies(copies_);
        WritePendingRenames(pending_);
        MediaSuite::TearDown();
    }
    static void Clean() {
        RemoveForeignAssociations();
        RemoveTree(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\KLOVA Tools");
    }

    static std::string Install(const std::string& target, const std::string& switches = "") {
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q " + switches + " /DT " + Quote(target));
        return run.exitCode == 0 ? "" : "setup ended with " + std::to_string(run.exitCode);
    }
    static SetupProcessResult Uninstall(const std::string& target, const std::string& arguments,
                                        int button = IDCANCEL) {
        return RunSetupProcess(target + "\\UNINSTKL.EXE", arguments, {}, button);
    }

    std::string pending_;
    std::string copies_;
};

TEST_F(UninstallRunTest, InstallThenUninstallLeavesThePrefixAsItWas) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova Un");
    WriteForeignAssociations(!pdf_.OwnerProgId().empty());
    // Made before the snapshot: the shelf's medium is no trace of the installation.
    ASSERT_TRUE(PathExists(SetupProgram()));
    PrefixSnapshot before = TakePrefixSnapshot();

    WriteEarlierChoices();
    ASSERT_EQ(Install(target, "/PDF /DDE"), "");
    std::string group = SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\KLOVA Tools\\Klova32";
    ShellLinkInfo link;
    ASSERT_TRUE(ReadShellLink(group + "\\" + kMainLink, &link));
    ASSERT_TRUE(
        ReadShellLink(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\" + kMainLink, &link));
    ASSERT_TRUE(ReadShellLink(SpecialFolder(CSIDL_APPDATA) +
                                  "\\Microsoft\\Internet Explorer\\Quick Launch\\" + kMainLink,
                              &link));
    std::string text;
    ASSERT_TRUE(ReadRegText(HKEY_CLASSES_ROOT, ".PDF", nullptr, &text));
    ASSERT_EQ(text, "KLOVA_PDF");
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\KlovaStandIns\\KLOVAS32"));

    SetupProcessResult run = Uninstall(target, "/S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    EXPECT_TRUE(WaitForSelfRemoval(target));
    PrefixSnapshot after = TakePrefixSnapshot();

    // What stays: the PDF viewer the setup installed into the directory (another product,
    // with an uninstaller of its own), the user's copy of the paper sizes, and the
    // uninstaller's copy in the temporary folder, which Windows deletes at the next restart.
    std::string userFolder = UserCopyFolder();
    std::string pending = ReadPendingRenames();
    std::vector<std::string> unexpected;
    for (const std::string& change : DiffSnapshots(before, after)) {
        std::string entry = change.substr(2);
        std::string path = entry.substr(entry.find(' ') + 1);
        // Wine keeps window metrics of its own there.
        if (StartsWith(entry, "REG HKCU\\Software\\Wine\\"))
            continue;
        bool meant = change[0] == '+' &&
                     ((entry == "DIR " + target) || StartsWith(path, target + "\\PDF Viewer") ||
                      path == userFolder || path == userFolder + "\\PAPERS.INI" ||
                      (entry.compare(0, 5, "FILE ") == 0 && IsPendingDeletion(pending, path) &&
                       path.find("\\KLU") != std::string::npos));
        if (!meant)
            unexpected.push_back(change);
    }
    std::string list;
    for (const std::string& change : unexpected)
        list += change + "\n";
    EXPECT_TRUE(unexpected.empty()) << list;

    // A second run finds nothing to remove and changes nothing.
    ASSERT_TRUE(CopyFileA((BinDirectory() + "UNINSTKL.EXE").c_str(),
                          (target + "\\UNINSTKL.EXE").c_str(), FALSE));
    run = Uninstall(target, "", IDOK);
    EXPECT_EQ(run.exitCode, 2u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text,
              "KLOVA32 Plotter Simulator is not installed on this computer. Nothing was removed.");
    EXPECT_TRUE(PathExists(target + "\\UNINSTKL.EXE"));
}

// A file of the user's and a file in use: both are named, the rest goes; the file in use and
// the help index built beside it go at the next restart.
TEST_F(UninstallRunTest, KeptAndLockedFilesAreNamedAndTheRestIsRemoved) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    ASSERT_EQ(Install(target, "/PDF-"), "");
    ASSERT_TRUE(WriteWholeFile(target + "\\MYPLOT.PLT", "IN;PA0,0;"));
    ASSERT_TRUE(WriteWholeFile(target + "\\KLOVAEN.GID", "help index"));
    HANDLE locked = CreateFileA((target + "\\KLOVAEN.HLP").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);

    SetupProcessResult run =
        RunSetupProcess(target + "\\UNINSTKL.EXE", "", [](DWORD, BoxAnswerer& answerer) {
            answerer.Queue(IDYES);
            answerer.Queue(IDOK);
        });
    CloseHandle(locked);
    EXPECT_EQ(run.exitCode, 3u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, kQuestion);
    EXPECT_EQ(run.boxes[0].pressed, IDYES);
    EXPECT_EQ(run.boxes[1].text,
              "KLOVA32 Plotter Simulator has been removed, but some items were kept:\n\n"
              "    KLOVAEN.HLP (in use: removed at the next restart)\n\n"
              "The directory \"" +
                  target +
                  "\" was kept. It still holds:\n"
                  "    MYPLOT.PLT (not installed by KLOVA setup)\n"
                  "    PDF Viewer (the PDF viewer, which has an uninstaller of its own)\n\n"
                  "A restart of the computer completes the removal of the items in use.\n");
    EXPECT_TRUE(WaitForSelfRemoval(target));
    EXPECT_TRUE(IsPendingDeletion(ReadPendingRenames(), target + "\\KLOVAEN.HLP"));

    std::string kept;
    EXPECT_TRUE(ReadWholeFile(target + "\\MYPLOT.PLT", &kept));
    EXPECT_EQ(kept, "IN;PA0,0;");
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));
    EXPECT_FALSE(PathExists(target + "\\KLOVAEN.GID"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_PLT"));
    EXPECT_FALSE(PathExists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Klova32"));
}

// The user gave two file types to other programs after the installation.
TEST_F(UninstallRunTest, AssociationsGivenToOtherProgramsLaterAreLeftAlone) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    ASSERT_EQ(Install(target, "/PDF-"), "");
    WriteRegText(HKEY_CLASSES_ROOT, ".HPG", nullptr, "Later.Plot");
    WriteRegText(HKEY_CURRENT_USER, std::string(kFileExts) + "HGL", "Application", "LATER.EXE");
    // The viewer removed by its own uninstaller: nothing is left to keep the directory.
    RemoveTree(target + "\\PDF Viewer");

    SetupProcessResult run = Uninstall(target, "/S");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(WaitForSelfRemoval(target));

    std::string text;
    EXPECT_TRUE(ReadRegText(HKEY_CLASSES_ROOT, ".HPG", nullptr, &text));
    EXPECT_EQ(text, "Later.Plot");
    EXPECT_TRUE(
        ReadRegText(HKEY_CURRENT_USER, std::string(kFileExts) + "HGL", "Application", &text));
    EXPECT_EQ(text, "LATER.EXE");
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".PLT")); // still the product's: removed
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, "KLOVA_HPG"));
    // The uninstaller's copy removes the directory once the uninstaller has ended.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(target); }));
}

TEST_F(UninstallRunTest, NoAtTheQuestionChangesNothing) {
    ScratchDir targets("tgt");
    std::string target = targets.Join("Klova");
    ASSERT_EQ(Install(target), "");
    PrefixSnapshot before = TakePrefixSnapshot();

    SetupProcessResult run = RunSetupProcess(
        target + "\\UNINSTKL.EXE", "", [](DWORD, BoxAnswerer& answerer) { answerer.Queue(IDNO); });
    EXPECT_EQ(run.exitCode, 1u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, kQuestion);

    std::vector<std::string> changes = DiffSnapshots(before, TakePrefixSnapshot());
    std::string list;
    for (const std::string& change : changes)
        list += change + "\n";
    EXPECT_TRUE(changes.empty()) << list;
}

} // namespace
