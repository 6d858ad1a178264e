// SETUP.EXE as its own process: a test product, a medium made by the medium builder, a run
// with its message boxes answered, and the clean-up of what an installation leaves behind.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "BoxAnswerer.h"
#include "RegistryRead.h"
#include "install/InstallFile.h"

// Writes a file for every row of the install tables into dir under its installed name: the
// stand-in of bin/ where there is one, a small text file otherwise.
bool WriteTestProduct(const std::string& dir);
// Makes a medium of productDir in mediumDir with SETUP.EXE of bin/ and the newest viewer
// installer stand-in there; extraArguments go to the builder (for example "/DISK:100K").
bool BuildTestMedium(const std::string& productDir, const std::string& mediumDir,
                     const std::string& extraArguments = "");

struct SetupProcessResult {
    bool started = false;
    DWORD exitCode = STILL_ACTIVE; // STILL_ACTIVE: killed after the time-out
    std::vector<SeenBox> boxes;
};

// The texts of the run's message boxes, in the order they appeared.
std::vector<std::string> BoxTexts(const SetupProcessResult& run);

// Runs setupPath with arguments. drive, when given, runs while the process runs, with its id
// and the answerer of its boxes (fallbackButton answers what nothing queued or ruled).
SetupProcessResult RunSetupProcess(const std::string& setupPath, const std::string& arguments,
                                   const std::function<void(DWORD, BoxAnswerer&)>& drive = {},
                                   int fallbackButton = IDCANCEL, DWORD timeoutMs = 90000);

// The visible main dialog of processId (the "KLOVA Setup" dialog with the directory box).
HWND WaitForMainDialog(DWORD processId, DWORD timeoutMs = 20000);
// The control that has the keyboard focus in the thread of window, or null.
HWND GetFocusOfThread(HWND window);

// The rows of the install tables that a release build installs: all but the beta-only ones.
std::vector<const InstallFileEntry*> ReleaseRows();
// Every required row of the install tables is a file in target; each one that is not fails
// the running test.
void ExpectRequiredFiles(const std::string& target);

// Every extension that an installation of the tests may associate: the product's default list
// and DXF, which tests give with /EXT.
const std::vector<std::string>& RunExtensions();

// Removes what an installation leaves outside its target directory: the product keys of the
// machine and of the user, the uninstall key, the association keys of extensions (not PDF:
// see PdfAssociationKeeper), the program group and the extra shortcuts, the per-user folder
// and the stand-ins' registration marks.
void RemoveInstallTraces(const std::vector<std::string>& extensions = RunExtensions());

// While it lives, Wine tells SETUP.EXE that it runs on the given Windows version ("nt40",
// "winxp"); the setting goes with it.
class SetupWindowsVersion {
  public:
    explicit SetupWindowsVersion(const char* version);
    ~SetupWindowsVersion();
    SetupWindowsVersion(const SetupWindowsVersion&) = delete;
    SetupWindowsVersion& operator=(const SetupWindowsVersion&) = delete;
    bool Applied() const { return applied_; }

  private:
    bool applied_ = false;
};

// Wine's own association of .pdf, kept while the object lives: the default value of
// HKEY_CLASSES_ROOT\.pdf and the user's Explorer choice for .pdf are put back as they were
// when it goes, and the product's PDF ProgID is removed.
class PdfAssociationKeeper {
  public:
    PdfAssociationKeeper();
    ~PdfAssociationKeeper();
    PdfAssociationKeeper(const PdfAssociationKeeper&) = delete;
    PdfAssociationKeeper& operator=(const PdfAssociationKeeper&) = delete;
    // The ProgID that .pdf had (empty when none).
    const std::string& OwnerProgId() const { return progId_; }

  private:
    bool hadDefault_;
    RegValue default_;
    std::string progId_;
    bool hadChoice_;
    bool hadChoiceValue_[2];
    RegValue choiceValue_[2];
};
