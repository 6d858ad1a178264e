// The record that whole installations leave: exactly what each wrote and made, a reinstall
// that claims fewer file types giving the others back at once, and the cleanup of a previous
// installation taking only what its record lists.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PreviousInstallation.h"
#include "RecordFixtures.h"
#include "RegistryRead.h"
#include "MediaSuite.h"
#include "SetupRunFixture.h"
#include "ViewerStandins.h"
#include "support/Sha256.h"

namespace {

const char kChoiceBase[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

typedef std::map<std::string, std::string> ValueMap;

// A path in one spelling: long names, upper case.
std::string Canonical(const std::string& path) {
    char longPath[MAX_PATH];
    DWORD length = GetLongPathNameA(path.c_str(), longPath, ARRAYSIZE(longPath));
    std::string text = length > 0 && length < ARRAYSIZE(longPath) ? longPath : path;
    CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// The values of one kind's subkey of the record, by canonical name.
ValueMap ReadKind(const char* kind) {
    ValueMap values;
    for (const auto& value :
         ReadRegTexts(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\" + kind))
        values[kind == std::string("Associations") ? value.first : Canonical(value.first)] =
            value.second;
    return values;
}

std::set<std::string> Names(const ValueMap& values) {
    std::set<std::string> names;
    for (const auto& value : values)
        names.insert(value.first);
    return names;
}

// Every file below dir, canonical.
void ListFiles(const std::string& dir, std::set<std::string>* files) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(dir + "\\" + name, files);
        else
            files->insert(Canonical(dir + "\\" + name));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Every link in the folders of links whose target lies in dir: link to its canonical target.
ValueMap LinksInto(const std::string& dir) {
    std::set<std::string> files;
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU,
                      CSIDL_COMMON_STARTMENU})
        ListFiles(SpecialFolder(csidl), &files);
    for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA})
        ListFiles(SpecialFolder(csidl) + "\\Microsoft\\Internet Explorer\\Quick Launch", &files);
    ValueMap links;
    std::string prefix = Canonical(dir) + "\\";
    for (const std::string& file : files) {
        ShellLinkInfo info;
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".LNK") == 0 &&
            ReadShellLink(file, &info) &&
            Canonical(info.target).compare(0, prefix.size(), prefix) == 0)
            links[file] = Canonical(info.target);
    }
    return links;
}

// "<size>,<sha256>" of the file as it is now.
std::string FileFacts(const std::string& path) {
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG bytes = 0;
    if (!HashFileSha256(path.c_str(), digest, &bytes))
        return "(unreadable)";
    char hex[SHA256_HEX_CHARS];
    return std::to_string(bytes) + "," + FormatSha256(digest, hex, ARRAYSIZE(hex));
}

class InstallationRecordRun : public MediaSuite {};

// Into a new directory, then again into it by another spelling with another program's files
// there, one named like a beta-only row that a release build skips.
TEST_F(InstallationRecordRun, TheRecordListsExactlyWhatTheInstallationsWroteAndMade) {
    ScratchDir work("recordrun");
    std::string parent = work.Join("Tools");
    std::string target = parent + "\\Klova";
    std::string group = CommonProgramsFolder() + "\\Klova32";
    std::string userFolder = UserCopyFolder();
    ASSERT_FALSE(PathExists(group));
    ASSERT_FALSE(PathExists(userFolder));
    for (const char* value : {"LinkDesktop", "LinkQuick", "LinkStartmenu", "LinkPrograms"})
        ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, value, "Yes"));
    // The Quick Launch folders that the first run makes where the shell has none yet.
    std::set<std::string> quickLaunchMade;
    for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA}) {
        std::string folder = SpecialFolder(csidl);
        for (const char* part : {"\\Microsoft", "\\Internet Explorer", "\\Quick Launch"}) {
            folder += part;
            if (!PathExists(folder))
                quickLaunchMade.insert(Canonical(folder));
        }
    }

    struct Run {
        const char* what;
        std::string target; // the /DT value
    } runs[] = {{"first", target}, {"again, short name", ""}};
    for (Run& run : runs) {
        SCOPED_TRACE(run.what);
        if (run.target.empty()) {
            ASSERT_TRUE(WriteWholeFile(target + "\\FOREIGN.DAT", "another program's"));
            ASSERT_TRUE(WriteWholeFile(target + "\\BETA.TXT", "another program's beta notes"));
            char shortTarget[MAX_PATH] = "";
            GetShortPathNameA(target.c_str(), shortTarget, ARRAYSIZE(shortTarget));
            run.target = std::string(shortTarget) + "\\";
            ASSERT_NE(Canonical(run.target), run.target);
        }
        SetupProcessResult result = RunSetupProcess(
            SetupProgram(), "/S /Q /G* /EXT \"PLT, HPG\" /DT " + Quote(run.target), {}, IDOK);
        ASSERT_EQ(result.exitCode, 0u);
        EXPECT_TRUE(result.boxes.empty()) << result.boxes[0].text;

        EXPECT_EQ(Canonical(RegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory")),
                  Canonical(target));
        std::set<std::string> written;
        ListFiles(target, &written);
        written.erase(Canonical(target + "\\FOREIGN.DAT"));
        written.erase(Canonical(target + "\\BETA.TXT"));
        ValueMap files = ReadKind("Files");
        EXPECT_EQ(Names(files), written);
        for (const auto& file : files) {
            EXPECT_EQ(file.second, FileFacts(file.first)) << file.first;
        }

        ValueMap links = LinksInto(target);
        EXPECT_GT(links.size(), 10u) << "the group, the plotters and the extra places";
        ValueMap shortcuts = ReadKind("Shortcuts");
        for (auto& shortcut : shortcuts)
            shortcut.second = Canonical(shortcut.second);
        EXPECT_EQ(shortcuts, links);

        // Made by the first run: its parent, itself, the group, its subfolder, the user's folder
        // and the Quick Launch folders.
        std::set<std::string> made = {Canonical(parent), Canonical(target), Canonical(group),
                                      Canonical(group + "\\Plotters"), Canonical(userFolder)};
        made.insert(quickLaunchMade.begin(), quickLaunchMade.end());
        EXPECT_EQ(Names(ReadKind("Directories")), made);
        EXPECT_EQ(ReadKind("Associations"),
                  (ValueMap{{"PLT", "No"}, {"HPG", "No"}, {"KLOVA", "No"}}));
        EXPECT_EQ(Names(ReadKind("Components")),
                  (std::set<std::string>{Canonical(target + "\\KLOVAS32.DLL"),
                                         Canonical(target + "\\KLOVAS64.DLL")}));
        EXPECT_EQ(Names(ReadKind("UserCopy")),
                  (std::set<std::string>{Canonical(userFolder + "\\PAPERS.INI")}));
    }
}

struct ForeignChoice {
    const char* extension;
    const char* machineProgId; // null: .E holds nothing before
    const char* userProgId;
    const char* userApplication;
};

// Install with PDF and the default list over other programs' associations, then again without
// PDF and with a shorter list: what the second run no longer claims is as it was before the
// first, at once.
TEST_F(InstallationRecordRun, AReinstallGivesBackAtOnceWhatItNoLongerClaims) {
    const ForeignChoice foreign[] = {
        {"PLT", "Foreign.Plot", "Foreign.UserPlot", "PLOTVIEW.EXE"},
        {"HGL", "Foreign.Hgl", nullptr, nullptr},
        {"KLOVA", nullptr, "Foreign.UserKlova", nullptr},
        {"pdf", nullptr, "Foreign.UserPdf", "PDFVIEW.EXE"},
    };
    // The product always claims its own archive type; HPG had no program before.
    ASSERT_FALSE(pdf_.OwnerProgId().empty()) << "Wine gives .pdf a ProgID of its own";
    for (const ForeignChoice& f : foreign) {
        if (f.machineProgId) {
            ASSERT_TRUE(WriteRegText(HKEY_CLASSES_ROOT, std::string(".") + f.extension, nullptr,
                                     f.machineProgId));
        }
        std::string choice = kChoiceBase + std::string(f.extension);
        if (f.userProgId) {
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, choice, "Progid", f.userProgId));
        }
        if (f.userApplication) {
            ASSERT_TRUE(WriteRegText(HKEY_CURRENT_USER, choice, "Application", f.userApplication));
        }
    }
    // Everything of the dropped types as it is now, to be found again exactly.
    struct Kept {
        HKEY root;
        std::string key;
        const char* value;
        bool present;
        RegValue was;
    };
    std::vector<Kept> kept;
    for (const char* extension : {"HPG", "HGL", "pdf"}) {
        std::string choice = kChoiceBase + std::string(extension);
        kept.push_back({HKEY_CLASSES_ROOT, std::string(".") + extension, nullptr, false, {}});
        kept.push_back({HKEY_CURRENT_USER, choice, "Progid", false, {}});
        kept.push_back({HKEY_CURRENT_USER, choice, "Application", false, {}});
    }
    for (Kept& k : kept)
        k.present = ReadRegValue(k.root, k.key, k.value, &k.was);
    ScratchDir work("claims");
    std::string target = work.Join("Klova");

    SetupProcessResult first =
        RunSetupProcess(SetupProgram(), "/S /Q /G- /PDF /DT " + Quote(target), {}, IDOK);
    ASSERT_EQ(first.exitCode, 0u);
    EXPECT_EQ(
        ReadKind("Associations"),
        (ValueMap{
            {"PLT", "Yes"}, {"HPG", "No"}, {"HGL", "Yes"}, {"KLOVA", "Yes"}, {"PDF", "Yes"}}));
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".HGL"), "KLOVA_HGL");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".pdf"), "KLOVA_PDF");

    SetupProcessResult second =
        RunSetupProcess(SetupProgram(), "/S /Q /G- /PDF- /EXT PLT /DT " + Quote(target), {}, IDOK);
    ASSERT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(second.boxes.empty()) << second.boxes[0].text;

    EXPECT_EQ(ReadKind("Associations"), (ValueMap{{"PLT", "Yes"}, {"KLOVA", "Yes"}}));
    for (const Kept& k : kept) {
        RegValue now;
        bool present = ReadRegValue(k.root, k.key, k.value, &now);
        EXPECT_EQ(present, k.present) << k.key << " " << (k.value ? k.value : "(default)");
        if (present && k.present) {
            EXPECT_EQ(now, k.was) << k.key << " " << (k.value ? k.value : "(default)");
        }
    }
    for (const char* extension : {"HPG", "HGL", "PDF"}) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, std::string("KLOVA_") + extension));
        std::string backup = std::string(kProductKey) + "\\OldExts\\" + extension;
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, backup));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, backup));
        std::string openWith = kChoiceBase + std::string(extension) + "\\OpenWithProgids";
        RegValue entry;
        EXPECT_FALSE(ReadRegValue(HKEY_CURRENT_USER, openWith,
                                  (std::string("KLOVA_") + extension).c_str(), &entry));
    }
    // What it still claims stays the product's.
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".PLT"), "KLOVA_PLT");
    EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, ".KLOVA"), "KLOVA_KLOVA");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\OldExts\\PLT", "Progid"),
              "Foreign.Plot");
    DeleteRegTree(HKEY_CURRENT_USER, kChoiceBase + std::string("pdf"));
    DeleteRegTree(HKEY_CLASSES_ROOT, "KLOVA_PDF");
}

// The previous installation in another directory: left as it was, everything it wrote and made
// goes; after its user changed a sample document and added files of the product's names, and
// with its record changed by hand to name the Windows directory and a file there, only the
// files it wrote, unchanged, go.
TEST_F(InstallationRecordRun, TheCleanupOfAPreviousInstallationTakesOnlyWhatItsRecordLists) {
    ScratchDir work("recordclean");
    std::string old = work.Join("Old");
    std::string previous = old + "\\Klova";
    std::string target = work.Join("New");
    auto install = [&](const std::string& dir) {
        SetupProcessResult run =
            RunSetupProcess(SetupProgram(), "/S /Q /G- /DT " + Quote(dir), {}, IDOK);
        EXPECT_EQ(run.exitCode, 0u) << dir;
        EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    };

    // A viewer newer than the medium's: its installer would leave a folder of its own.
    struct ViewerControl {
        ~ViewerControl() { UnregisterViewerControl(); }
    } registered;
    ASSERT_TRUE(RegisterViewerControl("3.0.0.0", "3.0.0.0"));
    install(previous);
    install(target);
    EXPECT_FALSE(PathExists(previous));
    EXPECT_FALSE(PathExists(old)) << "the parent the old installation made";

    install(previous);
    ASSERT_FALSE(ReadKind("Files").empty());
    ASSERT_TRUE(WriteWholeFile(previous + "\\README.TXT", "the user's notes on the product"));
    const char* const added[] = {"BETA.TXT", "MY.INI", "HP7475.PEN"};
    for (const char* name : added)
        ASSERT_TRUE(WriteWholeFile(previous + "\\" + name, "the user's"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, ARRAYSIZE(windows));
    std::string winIni = std::string(windows) + "\\win.ini";
    std::string winIniBefore;
    ASSERT_TRUE(ReadWholeFile(winIni, &winIniBefore));
    ASSERT_TRUE(WriteRegText(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\Files",
                             winIni.c_str(), FileFacts(winIni)));
    ASSERT_TRUE(
        WriteRegText(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\Directories", windows, ""));

    install(target);
    std::string winIniAfter;
    EXPECT_TRUE(ReadWholeFile(winIni, &winIniAfter) && winIniAfter == winIniBefore);
    std::set<std::string> left;
    ListFiles(previous, &left);
    std::set<std::string> expected = {Canonical(previous + "\\README.TXT")};
    for (const char* name : added)
        expected.insert(Canonical(previous + "\\" + name));
    EXPECT_EQ(left, expected);
    // The record now belongs to the new installation alone.
    EXPECT_EQ(Canonical(RegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory")), Canonical(target));
    for (const auto& file : ReadKind("Files")) {
        EXPECT_EQ(file.first.compare(0, Canonical(target).size() + 1, Canonical(target) + "\\"), 0)
            << file.first;
    }
}

} // namespace
