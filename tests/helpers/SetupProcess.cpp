/*
 * Prepares and runs SETUP.EXE end to end for tests. WriteTestProduct fills a product directory
 * from the three install tables, BuildTestMedium turns it into a medium through the medium
 * builder, and RunSetupProcess starts the setup while a BoxAnswerer answers its message boxes and
 * an optional driver acts on its windows. ReleaseRows and ExpectRequiredFiles check an
 * installation against the same tables, walked in the same order. RemoveInstallTraces,
 * PdfAssociationKeeper and SetupWindowsVersion undo, or set only for the life of an object, what a
 * run changes in the registry and shell folders, so tests can follow one another in one prefix.
 */
#include "PreviousInstallation.h"
#include "ProductNames.h"
#include "SetupProcess.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>

#include "MediumFixtures.h"
#include "TestFiles.h"
#include "install/InstallFile.h"
#include "resources/resource.h"

namespace {

const char* const kViewerInstallers[] = {"PDFXV-2.1.0.0.exe", "PDFXV-2.0.52.0.exe"};
// Prefix of the user's Explorer choice key; the extension is appended after the dot, e.g. + "pdf"
// gives ...\FileExts\.pdf.
const char kFileExtsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
// Value names of the choice key, indexed in step with hadChoiceValue_ and choiceValue_ of
// PdfAssociationKeeper.
const char* const kChoiceValues[] = {"Progid", "Application"};

// A table ends at its first row with a null InstalledName; the first copy or write that fails
// stops the walk and returns false, leaving the files already written in place.
bool CopyRow(const InstallFileEntry* table, const std::string& dir) {
    for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
        std::string standIn = BinDirectory() + row->InstalledName;
        std::string target = dir + "\\" + row->InstalledName;
        if (PathExists(standIn)) {
            if (!CopyFileA(standIn.c_str(), target.c_str(), FALSE))
                return false;
        } else if (!WriteWholeFile(target,
                                   std::string("KLOVA test file ") + row->InstalledName + "\r\n")) {
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteTestProduct(const std::string& dir) {
    // The result is ignored because the directory may already exist; a real failure makes the
    // first file write fail.
    CreateDirectoryA(dir.c_str(), nullptr);
    // The tables are written in order, and && stops at the first that fails.
    return CopyRow(MainFileTable, dir) && CopyRow(DriverFileTable, dir) &&
           CopyRow(DocumentFileTable, dir);
}

bool BuildTestMedium(const std::string& productDir, const std::string& mediumDir,
                     const std::string& extraArguments) {
    std::string arguments = "/IN:" + Quote(productDir) +
                            " /SETUP:" + Quote(BinDirectory() + "SETUP.EXE") +
                            " /OUT:" + Quote(mediumDir);
    // Names are tried in list order and only the first one present is passed, so with both in bin/
    // only PDFXV-2.1.0.0.exe goes to the builder.
    for (const char* viewer : kViewerInstallers) {
        if (PathExists(BinDirectory() + viewer)) {
            arguments += " /VIEWER:" + Quote(BinDirectory() + viewer);
            break;
        }
    }
    if (!extraArguments.empty())
        arguments += " " + extraArguments;
    // Only the builder's exit code 0 counts as success.
    return RunMediumBuilder(arguments) == 0;
}

std::vector<std::string> BoxTexts(const SetupProcessResult& run) {
    std::vector<std::string> texts;
    for (const SeenBox& box : run.boxes)
        texts.push_back(box.text);
    return texts;
}

SetupProcessResult RunSetupProcess(const std::string& setupPath, const std::string& arguments,
                                   const std::function<void(DWORD, BoxAnswerer&)>& drive,
                                   int fallbackButton, DWORD timeoutMs) {
    SetupProcessResult result;
    PROCESS_INFORMATION info = {};
    if (!StartProgram(Quote(setupPath) + (arguments.empty() ? "" : " " + arguments), &info))
        return result;
    result.started = true;
    {
        BoxAnswerer answerer(info.dwProcessId, fallbackButton);
        if (drive)
            drive(info.dwProcessId, answerer);
        // A run still going after timeoutMs is killed with STILL_ACTIVE as its exit code, which is
        // how SetupProcessResult marks a time-out; the second wait lets the kill finish before the
        // code is read.
        if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0)
            TerminateProcess(info.hProcess, STILL_ACTIVE);
        WaitForSingleObject(info.hProcess, 5000);
        GetExitCodeProcess(info.hProcess, &result.exitCode);
        // The boxes are copied out while the answerer still exists; its scope ends before the
        // process handles are closed.
        result.boxes = answerer.Boxes();
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return result;
}

HWND WaitForMainDialog(DWORD processId, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    do {
        // A message box is also of class #32770 and may carry the same title, so only a dialog
        // with the directory control counts; each try waits up to 100 ms, and the unsigned tick
        // difference stays right across a GetTickCount wrap.
        HWND dialog = WaitForProcessWindow(processId, "#32770", "KLOVA Setup", 100);
        if (dialog && GetDlgItem(dialog, IDC_TARGET_DIR))
            return dialog;
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

HWND GetFocusOfThread(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    // GetFocus only sees the calling thread, so the focus is read through GetGUIThreadInfo for the
    // thread that owns window.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

std::vector<const InstallFileEntry*> ReleaseRows() {
    std::vector<const InstallFileEntry*> rows;
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            // Rows come in table order: main, driver, then document.
            if (!(row->Flags & IFF_BETA_ONLY))
                rows.push_back(row);
        }
    }
    return rows;
}

void ExpectRequiredFiles(const std::string& target) {
    for (const InstallFileEntry* table : {MainFileTable, DriverFileTable, DocumentFileTable}) {
        for (const InstallFileEntry* row = table; row->InstalledName; ++row) {
            // Optional rows may be missing; the streamed name tells which required file is absent.
            if (!(row->Flags & IFF_OPTIONAL)) {
                EXPECT_TRUE(IsFile(target + "\\" + row->InstalledName)) << row->InstalledName;
            }
        }
    }
}

const std::vector<std::string>& RunExtensions() {
    static const std::vector<std::string> extensions = {"PLT", "HPG", "HGL", "KLOVA", "DXF"};
    return extensions;
}

void RemoveInstallTraces(const std::vector<std::string>& extensions) {
    DeleteRegTree(HKEY_LOCAL_MACHINE, kProductKey);
    DeleteRegTree(HKEY_CURRENT_USER, kProductKey);
    DeleteRegTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    DeleteRegTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\KlovaStandIns");
    DeleteRegTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\KlovaStandIns", KEY_WOW64_64KEY);
    for (const std::string& extension : extensions) {
        // PDF is left to PdfAssociationKeeper, which puts the earlier .pdf association back; the
        // comparison ignores case, so "pdf" is skipped too.
        if (lstrcmpiA(extension.c_str(), "PDF") == 0)
            continue;
        // Each extension loses three keys, e.g. DXF gives .DXF, KLOVA_DXF and the user's
        // FileExts\.DXF.
        DeleteRegTree(HKEY_CLASSES_ROOT, "." + extension);
        DeleteRegTree(HKEY_CLASSES_ROOT, "KLOVA_" + extension);
        DeleteRegTree(HKEY_CURRENT_USER, kFileExtsKey + extension);
    }
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        std::string folder = SpecialFolder(csidl);
        if (!folder.empty())
            RemoveTree(folder + "\\Klova32");
    }
    const int linkPlaces[] = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY,
                              CSIDL_COMMON_STARTMENU,        CSIDL_STARTMENU,
                              CSIDL_COMMON_PROGRAMS,         CSIDL_PROGRAMS};
    for (int csidl : linkPlaces) {
        std::string folder = SpecialFolder(csidl);
        if (!folder.empty())
            DeleteFileA((folder + "\\KLOVA - Plotter Simulator.lnk").c_str());
    }
    for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA}) {
        std::string folder = SpecialFolder(csidl);
        if (!folder.empty())
            DeleteFileA((folder + "\\Microsoft\\Internet Explorer\\Quick Launch\\KLOVA - Plotter "
                                  "Simulator.lnk")
                            .c_str());
    }
    // The per-user folder is removed only when the shell reports an application-data folder.
    if (!SpecialFolder(CSIDL_APPDATA).empty())
        RemoveTree(UserCopyFolder());
}

PdfAssociationKeeper::PdfAssociationKeeper() {
    // A null value name reads the key's default value.
    hadDefault_ = ReadRegValue(HKEY_CLASSES_ROOT, ".pdf", nullptr, &default_);
    if (hadDefault_ && (default_.type == REG_SZ || default_.type == REG_EXPAND_SZ))
        progId_ = default_.bytes.c_str();
    std::string choice = std::string(kFileExtsKey) + "pdf";
    hadChoice_ = RegKeyExists(HKEY_CURRENT_USER, choice);
    for (int i = 0; i < 2; ++i)
        hadChoiceValue_[i] =
            ReadRegValue(HKEY_CURRENT_USER, choice, kChoiceValues[i], &choiceValue_[i]);
}

PdfAssociationKeeper::~PdfAssociationKeeper() {
    // The product's ProgID goes in every case, before anything is put back.
    DeleteRegTree(HKEY_CLASSES_ROOT, "KLOVA_PDF");
    if (hadDefault_) {
        WriteRegValue(HKEY_CLASSES_ROOT, ".pdf", nullptr, default_);
    } else {
        // Without an earlier default only the value is deleted; the .pdf key itself stays.
        HKEY key;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, nullptr);
            RegCloseKey(key);
        }
    }
    std::string choice = std::string(kFileExtsKey) + "pdf";
    // A choice key that did not exist before is removed whole, with whatever the run put under it.
    if (!hadChoice_) {
        DeleteRegTree(HKEY_CURRENT_USER, choice);
        return;
    }
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, choice.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // Each value is written back with its saved type and bytes, or deleted when it was absent
    // before.
    for (int i = 0; i < 2; ++i) {
        if (hadChoiceValue_[i])
            RegSetValueExA(key, kChoiceValues[i], 0, choiceValue_[i].type,
                           reinterpret_cast<const BYTE*>(choiceValue_[i].bytes.data()),
                           (DWORD)choiceValue_[i].bytes.size());
        else
            RegDeleteValueA(key, kChoiceValues[i]);
    }
    HKEY openWith;
    // Only the run's KLOVA_PDF entry is removed from OpenWithProgids; other entries stay.
    if (RegOpenKeyExA(key, "OpenWithProgids", 0, KEY_SET_VALUE, &openWith) == ERROR_SUCCESS) {
        RegDeleteValueA(openWith, "KLOVA_PDF");
        RegCloseKey(openWith);
    }
    RegCloseKey(key);
}

// Wine reads these per-program settings by executable name, so the version applies only to
// processes named SETUP.EXE.
static const char SetupAppDefaultsKey[] = "Software\\Wine\\AppDefaults\\SETUP.EXE";

SetupWindowsVersion::SetupWindowsVersion(const char* version) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SetupAppDefaultsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating NUL; applied_ stays false when the key cannot be created or
    // the value not set.
    applied_ = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                              static_cast<DWORD>(strlen(version) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
}

SetupWindowsVersion::~SetupWindowsVersion() {
    // The whole key goes, with any other setting under it.
    DeleteRegTree(HKEY_CURRENT_USER, SetupAppDefaultsKey);
}
