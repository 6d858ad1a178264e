// UNINSTKL.EXE as its own process after SETUP.EXE installed with its record: only what the
// installation wrote goes, and only this installation's own uninstaller removes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "ProductNames.h"
#include "MediaSuite.h"
#include "MediumFixtures.h"
#include "PrefixSnapshot.h"
#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "SetupProcess.h"
#include "ShellLinkRead.h"
#include "TestFiles.h"
#include "UninstallFixtures.h"
#include "install/InstallFile.h"
#include "shell/Shortcuts.h"

namespace {

// Opening sentence of the uninstaller's final box when nothing was kept; each test appends the
// sentences it expects about the directory and the record.
const char kRemoved[] = "KLOVA32 Plotter Simulator has been removed from your computer.\n\n";
// Tail appended after "The directory \"" plus the target: the directory stays because the PDF
// viewer is still in it.
const char kViewerKept[] =
    "\" was kept: it holds the PDF viewer, which has an uninstaller of its own.\n";
// Desktop shortcuts made by the shared-folder test; TearDown deletes both .lnk files after every
// test, whether or not that test made them.
const char* const kDesktopLinks[] = {"Other Network Setup", "Tools Folder"};

// Creates in folder a shortcut called name that points at file inside dir, turning the nonzero
// result of CreateShellLink into true.
bool MakeLink(const std::string& folder, const char* name, const std::string& dir,
              const char* file) {
    return CreateShellLink(folder.c_str(), file, nullptr, name, nullptr, 0, dir.c_str(), nullptr,
                           nullptr) != 0;
}

// Every installed name of the install tables.
std::vector<std::string> TableNames() {
    // Walks each of the three tables up to its row with a null InstalledName. It includes rows the
    // test medium lacks, so callers filter out the names they expect to survive.
    std::vector<std::string> names;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable})
        for (const InstallFileEntry* row = table; row->InstalledName; ++row)
            names.push_back(row->InstalledName);
    return names;
}

// While it lives, nobody may list the subkeys of a key (so it cannot be deleted with them).
class KeyListingGuard {
  public:
    // If the key cannot be opened with WRITE_DAC, applied_ stays false and the key's security is
    // untouched. Tests assert Applied() before relying on the guard.
    explicit KeyListingGuard(const std::string& keyPath) : keyPath_(keyPath) {
        PSECURITY_DESCRIPTOR denying = nullptr;
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
            return;
        // The deny entry comes ahead of the allow-all entry so that it takes precedence. Only the
        // DACL is replaced; a failed conversion leaves applied_ false.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                "D:(D;;0x8;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &denying, nullptr)) {
            applied_ = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, denying) == ERROR_SUCCESS;
            LocalFree(denying);
        }
        RegCloseKey(key);
    }
    // Only a guard that applied its DACL sets a new one. The key then allows all access to
    // everyone, so the uninstaller and later cleanup can delete it.
    ~KeyListingGuard() {
        HKEY key;
        PSECURITY_DESCRIPTOR open = nullptr;
        if (applied_ && RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath_.c_str(), 0, WRITE_DAC, &key) ==
                            ERROR_SUCCESS) {
            if (ConvertStringSecurityDescriptorToSecurityDescriptorA(
                    "D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr))
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
            LocalFree(open);
            RegCloseKey(key);
        }
    }
    bool Applied() const { return applied_; }

  private:
    std::string keyPath_;
    bool applied_ = false;
};

// A medium without the optional NETSETUP.EXE; its main library is a release build, so the
// beta-only BETA.TXT is not installed either.
class UninstallRecordTest : public MediaSuite {
  protected:
    // Pending renames and existing uninstaller copies are captured before anything runs, so
    // TearDown can put them back and remove only copies the test created.
    void SetUp() override {
        MediaSuite::SetUp();
        pending_ = ReadPendingRenames();
        copies_ = ListUninstallerCopies();
        desktop_ = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
        // Without its manifest, as a medium made without the file: one that the manifest
        // lists and the medium lacks would be named as damage.
        ASSERT_TRUE(CopyMedium(ShelfMedium(), medium_.Path()));
        // The medium now lacks NETSETUP.EX_, so NETSETUP.EXE is never installed. A file of that
        // name in the target therefore belongs to someone else.
        ASSERT_TRUE(DeleteFileA(medium_.Join("NETSETUP.EX_").c_str()));
        ASSERT_TRUE(RemoveManifest(medium_.Path()));
    }
    void TearDown() override {
        for (const char* link : kDesktopLinks)
            DeleteFileA((desktop_ + "\\" + link + ".lnk").c_str());
        RemoveNewUninstallerCopies(copies_);
        WritePendingRenames(pending_);
        MediaSuite::TearDown();
    }

    // Returns "" on success, so that ASSERT_EQ(Install(...), "") shows the setup's exit code when
    // it fails.
    std::string Install(const std::string& target) const {
        SetupProcessResult run =
            RunSetupProcess(medium_.Join("SETUP.EXE"), "/S /Q /PDF- /DT " + Quote(target));
        return run.exitCode == 0 ? "" : "setup ended with " + std::to_string(run.exitCode);
    }
    // Runs the uninstaller with the question answered Yes and the final message OK.
    static SetupProcessResult Uninstall(const std::string& program, const std::string& args = "") {
        // The queued answers are used in order: the first box (the question) gets Yes and the
        // second (the final message) gets OK. That is why the tests expect two boxes and read
        // boxes[1].
        return RunSetupProcess(program, args, [](DWORD, BoxAnswerer& answerer) {
            answerer.Queue(IDYES);
            answerer.Queue(IDOK);
        });
    }

    // Scratch directory holding the trimmed copy of the medium, shared by SetUp and Install.
    ScratchDir medium_{"unrec"};
    std::string pending_;
    std::string copies_;
    std::string desktop_;
};

// A folder of other programs: one file named like an optional row the medium lacks, one like
// a beta-only row of a release build, a file of the user's, a Desktop link to one of them and
// one to the folder itself.
TEST_F(UninstallRecordTest, InAFolderOfOtherProgramsEverythingElseStays) {
    ScratchDir work("unshared");
    std::string tools = work.Join("Tools");
    ASSERT_TRUE(CreateDirectoryA(tools.c_str(), nullptr));
    const char* foreign[] = {"NETSETUP.EXE", "BETA.TXT", "MYNOTES.TXT"};
    for (const char* name : foreign)
        ASSERT_TRUE(WriteWholeFile(tools + "\\" + name, std::string("not KLOVA's ") + name));
    // Both links exist before installation, so the uninstaller must leave shortcuts it did not
    // create, including one to the whole folder.
    ASSERT_TRUE(MakeLink(desktop_, kDesktopLinks[0], tools, "NETSETUP.EXE"));
    ASSERT_TRUE(MakeLink(desktop_, kDesktopLinks[1], work.Path(), "Tools"));
    // Tools already exists with foreign files, so the setup installs into a directory it did not
    // make.
    ASSERT_EQ(Install(tools), "");
    ASSERT_TRUE(PathExists(tools + "\\KLOVAW32.EXE"));

    SetupProcessResult run = Uninstall(tools + "\\UNINSTKL.EXE");
    EXPECT_EQ(run.exitCode, 0u);
    // boxes[0] is the confirmation question; boxes[1] is the final report checked below.
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].text, std::string(kRemoved) + "The directory \"" + tools +
                                     "\" was there before KLOVA was installed: it stays, with "
                                     "the files that KLOVA setup did not install.\n");
    // The checks below run only after WaitForSelfRemoval returns for the directory, not right when
    // the process exits.
    EXPECT_TRUE(WaitForSelfRemoval(tools));

    for (const char* name : foreign) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(tools + "\\" + name, &text)) << name;
        EXPECT_EQ(text, std::string("not KLOVA's ") + name);
    }
    ShellLinkInfo link;
    ASSERT_TRUE(ReadShellLink(desktop_ + "\\" + kDesktopLinks[0] + ".lnk", &link));
    EXPECT_EQ(link.target, tools + "\\NETSETUP.EXE");
    ASSERT_TRUE(ReadShellLink(desktop_ + "\\" + kDesktopLinks[1] + ".lnk", &link));
    EXPECT_EQ(link.target, tools);
    // The two skipped names are exactly the foreign files that reuse table names. Every other
    // table name must be gone from Tools.
    for (const std::string& name : TableNames()) {
        if (name != "NETSETUP.EXE" && name != "BETA.TXT") {
            EXPECT_FALSE(PathExists(tools + "\\" + name)) << name;
        }
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_FALSE(PathExists(SpecialFolder(CSIDL_COMMON_PROGRAMS) + "\\Klova32"));
}

// An uninstaller left in an earlier installation's directory is not this installation's.
TEST_F(UninstallRecordTest, AnUninstallerOfAnotherDirectoryRemovesNothing) {
    ScratchDir work("unother");
    std::string target = work.Join("Klova");
    std::string old = work.Join("Old Klova");
    ASSERT_EQ(Install(target), "");
    ASSERT_TRUE(CreateDirectoryA(old.c_str(), nullptr));
    ASSERT_TRUE(
        CopyFileA((target + "\\UNINSTKL.EXE").c_str(), (old + "\\UNINSTKL.EXE").c_str(), FALSE));
    // Taken after both directories exist, so any difference later is a change made by the foreign
    // uninstaller.
    PrefixSnapshot before = TakePrefixSnapshot();

    // The interactive run shows one refusal box, answered OK. The /S run below must end with the
    // same exit code 2 and show no box.
    SetupProcessResult run = RunSetupProcess(old + "\\UNINSTKL.EXE", "", {}, IDOK);
    EXPECT_EQ(run.exitCode, 2u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text,
              "This uninstaller in\n\"" + old +
                  "\"\ndoes not belong to the installation of KLOVA32 Plotter Simulator that "
                  "this computer records in\n\"" +
                  target + "\".\nTo remove that installation, run its own uninstaller:\n\"" +
                  target + "\\UNINSTKL.EXE\"\nNothing was removed.");
    run = RunSetupProcess(old + "\\UNINSTKL.EXE", "/S");
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(run.boxes.empty());

    std::string list;
    for (const std::string& change : DiffSnapshots(before, TakePrefixSnapshot())) {
        // Changes that mention the Wine key under HKCU are left out of the list. Any other
        // difference fails the test and is printed.
        if (change.find("REG HKCU\\Software\\Wine\\") == std::string::npos &&
            change.find("HKCU\\Software\\Wine\\") == std::string::npos)
            list += change + "\n";
    }
    EXPECT_TRUE(list.empty()) << list;
}

// A sample document the user saved over stays; a help file open in a viewer goes at the next
// restart. Both are named, in the message and in the log.
TEST_F(UninstallRecordTest, ChangedAndInUseFilesAreNamedAndLogged) {
    ScratchDir work("unkept");
    std::string target = work.Join("Klova");
    std::string log = work.Join("removal log.txt");
    ASSERT_EQ(Install(target), "");
    // Overwriting the sample makes its contents differ from what the installation recorded, so the
    // uninstaller keeps it.
    ASSERT_TRUE(WriteWholeFile(target + "\\COLORS.PLT", "IN;SP2;PA0,0;PD500,500;"));
    // The handle shares only reading, so deleting the help file fails while it is held. It is
    // closed only after the uninstaller has finished, which leaves a removal pending for the next
    // restart.
    HANDLE held = CreateFileA((target + "\\KLOVAEN.HLP").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    SetupProcessResult run = Uninstall(target + "\\UNINSTKL.EXE", "/LOG=" + Quote(log));
    CloseHandle(held);
    // Exit code 3 marks a removal that kept items, as opposed to 0 for a complete one.
    EXPECT_EQ(run.exitCode, 3u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].text,
              "KLOVA32 Plotter Simulator has been removed, but some items were kept:\n\n"
              "    COLORS.PLT (changed since the installation)\n"
              "    KLOVAEN.HLP (in use: removed at the next restart)\n\n"
              "A restart of the computer completes the removal of the items in use.\n\n"
              "The directory \"" +
                  target + kViewerKept);
    EXPECT_TRUE(WaitForSelfRemoval(target));

    std::string kept;
    EXPECT_TRUE(ReadWholeFile(target + "\\COLORS.PLT", &kept));
    EXPECT_EQ(kept, "IN;SP2;PA0,0;PD500,500;");
    EXPECT_TRUE(IsPendingDeletion(ReadPendingRenames(), target + "\\KLOVAEN.HLP"));
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));

    std::string text;
    ASSERT_TRUE(ReadWholeFile(log, &text));
    // Each line only has to appear somewhere in the log, in any order. Both box answers and the
    // final exit code are among them.
    for (const std::string& line :
         {"Removed " + target + "\\README.TXT\r\n",
          "Kept " + target + "\\COLORS.PLT: changed since the installation\r\n",
          target + "\\KLOVAEN.HLP is in use: marked for removal at the next restart\r\n",
          std::string("Message box, answered Yes:"), std::string("Message box, answered OK:"),
          std::string("Exit code 3\r\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A record that names files outside the installation, with their true size and hash: they
// stay, while the installation goes with the directories the setup made for it.
TEST_F(UninstallRecordTest, ATamperedRecordTouchesNothingOutside) {
    ScratchDir work("untamper");
    std::string vendor = work.Join("Vendor");
    std::string target = vendor + "\\Klova";
    std::string outside = work.Join("Outside");
    ASSERT_EQ(Install(target), "");
    // The viewer removed by its own uninstaller: nothing else keeps the directories.
    RemoveTree(target + "\\PDF Viewer");
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(outside + "\\keep.txt", "keep"));
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, ARRAYSIZE(windows));
    std::string winIni = std::string(windows) + "\\win.ini";
    std::string before;
    ASSERT_TRUE(ReadWholeFile(winIni, &before));
    // The record now also names win.ini and keep.txt, both outside the installation, and the Empty
    // directory, which is created after it is recorded. All three must survive.
    ASSERT_TRUE(WriteRecordedFile(winIni));
    ASSERT_TRUE(WriteRecordedFile(outside + "\\keep.txt"));
    ASSERT_TRUE(WriteRecordEntry("Directories", work.Join("Empty"), ""));
    ASSERT_TRUE(CreateDirectoryA(work.Join("Empty").c_str(), nullptr));

    // The silent run asks nothing, so no answers are queued.
    SetupProcessResult run = RunSetupProcess(target + "\\UNINSTKL.EXE", "/S");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(WaitForSelfRemoval(target));

    std::string after;
    EXPECT_TRUE(ReadWholeFile(winIni, &after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(PathExists(outside + "\\keep.txt"));
    EXPECT_TRUE(PathExists(work.Join("Empty")));
    // Vendor was created by the setup as the parent of the target, so it goes; work existed before
    // and stays.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(vendor); }));
    EXPECT_TRUE(PathExists(work.Path()));
}

TEST_F(UninstallRecordTest, ARegistryKeyThatCannotBeDeletedIsNamed) {
    ScratchDir work("unkey");
    std::string target = work.Join("Klova");
    ASSERT_EQ(Install(target), "");
    ASSERT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Groups\\Klova32"));
    SetupProcessResult run;
    {
        // The guard lives only for the uninstall run. Its destructor restores access when the
        // block ends, before the checks and the cleanup.
        KeyListingGuard guard(std::string(kProductKey) + "\\Groups");
        ASSERT_TRUE(guard.Applied());
        run = Uninstall(target + "\\UNINSTKL.EXE");
    }
    // The report names the top product key as kept, not the Groups key the guard sits on, because
    // that key could not be deleted with its subkeys.
    EXPECT_EQ(run.exitCode, 3u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].text,
              "KLOVA32 Plotter Simulator has been removed, but some items were kept:\n\n"
              "Registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\KLOVA (could not be removed)\n\n"
              "The directory \"" +
                  target + kViewerKept);
    EXPECT_TRUE(WaitForSelfRemoval(target));
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));
}

// An installation made before the record: removed by the tables' names, and said so.
TEST_F(UninstallRecordTest, WithoutARecordTheTablesDecideAndTheMessageSaysSo) {
    ScratchDir work("unnames");
    std::string target = work.Join("Klova");
    ASSERT_EQ(Install(target), "");
    // Deleting the record key turns this into an installation without a record. The uninstaller
    // then falls back to the table names, still exits 0, and adds the sentence checked below.
    DeleteRegTree(HKEY_LOCAL_MACHINE, kRecordKey);

    SetupProcessResult run = Uninstall(target + "\\UNINSTKL.EXE");
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].text,
              std::string(kRemoved) + "The directory \"" + target + kViewerKept +
                  "This installation was made by an earlier KLOVA setup, which kept no record of "
                  "what it installed: its files were found by their names.\n");
    EXPECT_TRUE(WaitForSelfRemoval(target));
    EXPECT_FALSE(PathExists(target + "\\KLOVAW32.EXE"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProductKey));
}

} // namespace
