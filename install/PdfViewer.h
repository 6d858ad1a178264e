// The outside PDF viewer: its installer on the medium and the silent run of the installer at
// the end of an install. The installed control's version is asked in ViewerControlQuery.h.
#pragma once

#include <windows.h>

constexpr int VIEWER_PATH_CHARS = 260;         // MAX_PATH, terminator included
constexpr int VIEWER_COMMAND_CHARS = 1040;     // installer command line, terminator included
constexpr DWORD VIEWER_WAIT_BEFORE_RUN = 1000; // milliseconds pumped before the installer

extern const char ViewerInstallerName[];     // "PDFXV.EX_"
extern const char ViewerInstallerEnvVar[];   // "KLOVA Local Path PDFXV.EX_"
extern const char ViewerMinimumVersion[];    // "2.0.52.0"
extern const char ViewerLanguageFolder[];    // "PDF Viewer\\Languages"
extern const char WasViewerInstalledValue[]; // "WasPDFVXC"

// Finds "PDFXV.EX_" in the setup directory, else in the directory named by the environment
// variable "KLOVA Local Path PDFXV.EX_". path holds VIEWER_PATH_CHARS characters and receives
// the last path tried. TRUE when a file exists there.
BOOL FindViewerInstaller(char* path);

// Finds the installer, stores its path in InstallState.PdfInstallerPath and reads its product
// version into *installerVersion (0 when it is missing). FALSE, after message 3016 (missing)
// or 3007 (older than 2.0.52.0), when the install must not go on.
BOOL CheckViewerInstaller(ULONGLONG* installerVersion);

// Product version of a file's version resource as a.b.c.d in four 16-bit parts, a highest;
// 0 when the file has no readable version resource.
ULONGLONG GetFileProductVersion(const char* path);

// Runs InstallState.PdfInstallerPath silently and waits for it, with owner disabled and the
// progress window (created here when there is none, also in quiet mode) showing 3021. dir,
// when given, becomes the installer's /DIR. Shows 3016 when it cannot start and 3019 when it
// exits non-zero, and sets InstallState.ViewerFailed after either. TRUE when the installer
// process was started.
BOOL RunViewerInstaller(HWND owner, const char* dir);

// Copies the viewer's language files from the setup directory into dir\PDF Viewer\Languages
// (which the viewer installer creates), silently and only over older copies. Nothing happens
// when dir is null.
void CopyViewerLanguageFiles(HWND owner, const char* dir);

// Sleeps in 100 ms steps, pumping messages after each, milliseconds / 100 times.
void WaitPumping(DWORD milliseconds);

// The install's last viewer step: when the installed control (controlFound, installedVersion
// from QueryViewerControlVersion) is older than the installer, runs the installer (into
// targetDir when no control was found, then copying the language files) and, when a control
// was found, writes the empty "WasPDFVXC" value under the product key. TRUE when the
// installer was started.
BOOL UpdatePdfViewer(BOOL controlFound, ULONGLONG installedVersion, ULONGLONG installerVersion,
                     const char* targetDir);
