/*
 * Collects what an uninstall could not remove and turns it into the final message. Callers start a
 * RemovalReport with StartRemovalReport, then add items through AddKeptItem, AddDirectoryItem,
 * AddKeptKey and ListDirectoryLeftovers. Each of these logs the item, raises a counter and appends
 * a formatted line to one of two bounded lists; lines that do not fit only raise UnlistedCount.
 * ShowRemovalResult then joins the lists, the count of unlisted items and the notes into one
 * message, whose text and icon depend on the counters.
 */
#include "uninst/RemovalReport.h"

#include "install/InstallRemoval.h"
#include "install/PdfViewer.h"
#include "resources/resource.h"
#include "support/InstallLog.h"
#include "support/Messages.h"

#include <cstdio>
#include <cstring>

constexpr int VIEWER_FOLDER_CHARS = 64;
constexpr int MESSAGE_LIST_CHARS = 2 * REPORT_LIST_CHARS + 4 * REPORT_LINE_CHARS;

static void AddLine(RemovalReport* report, char* list, UINT formatId, const char* name);
static void AppendText(char* buffer, int size, const char* text);
static void AppendFormatted(char* buffer, int size, UINT formatId, const char* argument);
static const char* ShownPath(const RemovalReport* report, const char* path);
static UINT GetKeptFormat(ReportItemKind kind, RemovalOutcome outcome);
static void LogKeptItem(ReportItemKind kind, RemovalOutcome outcome, const char* path);
static void AppendNotes(const RemovalReport* report, char* text, int size, BOOL withViewer);

void StartRemovalReport(RemovalReport* report, const char* dir, BOOL removedByNames) {
    // Zeroing empties both lists and all counters and flags before any item is added.
    ZeroMemory(report, sizeof(*report));
    lstrcpynA(report->Directory, dir, ARRAYSIZE(report->Directory));
    report->RemovedByNames = removedByNames;
}

void AddKeptItem(RemovalReport* report, ReportItemKind kind, RemovalOutcome outcome,
                 const char* path) {
    LogKeptItem(kind, outcome, path);
    // Restart items are counted apart, so ShowRemovalResult can choose the restart message when
    // nothing else stays.
    if (outcome == REMOVAL_AT_RESTART)
        ++report->RestartCount;
    else
        ++report->KeptCount;
    // ShownPath shortens paths that lie inside the report's directory.
    AddLine(report, report->Items, GetKeptFormat(kind, outcome), ShownPath(report, path));
}

void ListDirectoryLeftovers(RemovalReport* report, const char* dir, const char* keepName) {
    char viewerFolder[VIEWER_FOLDER_CHARS];
    GetViewerFolderName(viewerFolder, ARRAYSIZE(viewerFolder));
    char pattern[PATH_CHARS];
    if (!JoinPathChecked(pattern, ARRAYSIZE(pattern), dir, "*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const char* name = found.cFileName;
        BOOL isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (lstrcmpA(name, ".") == 0 || lstrcmpA(name, "..") == 0)
            continue;
        // keepName, when given, is left out of the list.
        if (keepName && lstrcmpiA(name, keepName) == 0)
            continue;
        // The viewer folder only sets ViewerKept through AddDirectoryItem; it is not counted.
        if (isFolder && lstrcmpiA(name, viewerFolder) == 0) {
            AddDirectoryItem(report, name, TRUE);
            continue;
        }
        // A file with an installed name is counted with the in-use wording rather than as the
        // user's item.
        if (!isFolder && IsInstalledFileName(name)) {
            ++report->DirectoryItemCount;
            AddLine(report, report->DirectoryItems, IDS_KEPT_IN_USE, name);
            continue;
        }
        AddDirectoryItem(report, name, FALSE);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void AddDirectoryItem(RemovalReport* report, const char* name, BOOL isViewer) {
    // The viewer is neither counted nor listed, so it alone never makes the result partial; a note
    // tells of it instead.
    if (isViewer) {
        WriteLog("Kept %s\\%s: the PDF viewer, which has an uninstaller of its own",
                 report->Directory, name);
        report->ViewerKept = TRUE;
        return;
    }
    WriteLog("Kept %s\\%s: not installed by KLOVA setup", report->Directory, name);
    ++report->DirectoryItemCount;
    AddLine(report, report->DirectoryItems, IDS_KEPT_USER_ITEM, name);
}

void AddKeptKey(RemovalReport* report, const char* rootName, const char* keyPath) {
    char key[REPORT_LINE_CHARS];
    // snprintf cuts a key path too long for one line.
    snprintf(key, ARRAYSIZE(key), "%s\\%s", rootName, keyPath);
    WriteLog("Could not remove the registry key %s", key);
    ++report->KeptCount;
    AddLine(report, report->Items, IDS_KEPT_KEY, key);
}

int CountKeptItems(const RemovalReport* report) {
    // Restart items count too, so any of them switches ShowRemovalResult to the warning.
    return report->KeptCount + report->RestartCount + report->DirectoryItemCount;
}

void ShowRemovalResult(const RemovalReport* report) {
    char text[MESSAGE_LIST_CHARS] = "";
    // Nothing kept: an information message, plain when there are no notes; the viewer text is used
    // when the viewer note is the only note, and otherwise all notes are shown.
    if (CountKeptItems(report) == 0) {
        AppendNotes(report, text, ARRAYSIZE(text), TRUE);
        if (!text[0])
            ShowMessage(nullptr, MB_ICONINFORMATION, IDS_UNINSTALLED);
        else if (report->ViewerKept && !report->DirectoryFound && !report->RemovedByNames)
            ShowMessage(nullptr, MB_ICONINFORMATION, IDS_UNINSTALLED_VIEWER_KEPT,
                        report->Directory);
        else
            ShowMessage(nullptr, MB_ICONINFORMATION, IDS_UNINSTALLED_NOTES, text);
        return;
    }
    AppendText(text, ARRAYSIZE(text), report->Items);
    if (report->DirectoryItems[0]) {
        if (text[0])
            AppendText(text, ARRAYSIZE(text), "\n");
        AppendFormatted(text, ARRAYSIZE(text), IDS_KEPT_DIRECTORY, report->Directory);
        AppendText(text, ARRAYSIZE(text), "\n");
        AppendText(text, ARRAYSIZE(text), report->DirectoryItems);
        // The viewer line is given here, so AppendNotes below leaves out its viewer note whenever
        // the directory list is shown.
        if (report->ViewerKept) {
            char viewerFolder[VIEWER_FOLDER_CHARS];
            GetViewerFolderName(viewerFolder, ARRAYSIZE(viewerFolder));
            AppendFormatted(text, ARRAYSIZE(text), IDS_KEPT_VIEWER, viewerFolder);
            AppendText(text, ARRAYSIZE(text), "\n");
        }
    }
    if (report->UnlistedCount > 0) {
        char form[REPORT_LINE_CHARS];
        char line[REPORT_LINE_CHARS];
        LoadMessageString(IDS_KEPT_MORE, form, ARRAYSIZE(form));
        snprintf(line, ARRAYSIZE(line), form, report->UnlistedCount);
        AppendText(text, ARRAYSIZE(text), line);
        AppendText(text, ARRAYSIZE(text), "\n");
    }
    // The restart note is added only when other items stay too; with restart items alone,
    // IDS_UNINSTALLED_RESTART says it.
    if (report->KeptCount + report->DirectoryItemCount > 0 && report->RestartCount > 0) {
        AppendText(text, ARRAYSIZE(text), "\n");
        AppendFormatted(text, ARRAYSIZE(text), IDS_NOTE_RESTART, "");
        AppendText(text, ARRAYSIZE(text), "\n");
    }
    char notes[MESSAGE_LIST_CHARS] = "";
    AppendNotes(report, notes, ARRAYSIZE(notes), !report->DirectoryItems[0]);
    if (notes[0]) {
        AppendText(text, ARRAYSIZE(text), "\n");
        AppendText(text, ARRAYSIZE(text), notes);
    }
    // Any kept or directory item makes the result partial; otherwise only restart items are left.
    UINT id = report->KeptCount + report->DirectoryItemCount > 0 ? IDS_UNINSTALLED_PARTLY
                                                                 : IDS_UNINSTALLED_RESTART;
    ShowMessage(nullptr, MB_ICONWARNING, id, text);
}

void GetViewerFolderName(char* buffer, int size) {
    // The first component of the viewer's language folder: the folder the viewer installs into.
    lstrcpynA(buffer, ViewerLanguageFolder, size);
    // For a language folder A\B the result is A; a name without a backslash stays whole.
    char* separator = strchr(buffer, '\\');
    if (separator)
        *separator = '\0';
}

// The notes that explain a directory that stays and how the files were found, one per line.
static void AppendNotes(const RemovalReport* report, char* text, int size, BOOL withViewer) {
    // The viewer note is given only when the directory was not there before the installation.
    if (withViewer && report->ViewerKept && !report->DirectoryFound) {
        AppendFormatted(text, size, IDS_NOTE_VIEWER, report->Directory);
        AppendText(text, size, "\n");
    }
    if (report->DirectoryFound) {
        AppendFormatted(text, size, IDS_NOTE_DIRECTORY_FOUND, report->Directory);
        AppendText(text, size, "\n");
    }
    if (report->RemovedByNames) {
        AppendFormatted(text, size, IDS_NOTE_REMOVED_BY_NAMES, "");
        AppendText(text, size, "\n");
    }
}

static UINT GetKeptFormat(ReportItemKind kind, RemovalOutcome outcome) {
    // Restart wins over any kind, and a component that is not pending always gets the unregister
    // wording; only then are changed and not-empty told apart, e.g. a changed shortcut gives
    // IDS_KEPT_SHORTCUT_CHANGED.
    if (outcome == REMOVAL_AT_RESTART)
        return IDS_KEPT_AT_RESTART;
    if (kind == REPORT_COMPONENT)
        return IDS_KEPT_NOT_UNREGISTERED;
    if (outcome == REMOVAL_CHANGED)
        return kind == REPORT_SHORTCUT ? IDS_KEPT_SHORTCUT_CHANGED : IDS_KEPT_CHANGED;
    if (outcome == REMOVAL_NOT_EMPTY)
        return IDS_KEPT_FOLDER;
    return IDS_KEPT_IN_USE;
}

// Checks in the same order as GetKeptFormat, so log and report agree.
static void LogKeptItem(ReportItemKind kind, RemovalOutcome outcome, const char* path) {
    if (outcome == REMOVAL_AT_RESTART)
        WriteLog("%s is in use: marked for removal at the next restart", path);
    else if (kind == REPORT_COMPONENT)
        WriteLog("Could not unregister %s", path);
    else if (outcome == REMOVAL_CHANGED && kind == REPORT_SHORTCUT)
        WriteLog("Kept the shortcut %s: it no longer points where the setup pointed it", path);
    else if (outcome == REMOVAL_CHANGED)
        WriteLog("Kept %s: changed since the installation", path);
    else if (outcome == REMOVAL_NOT_EMPTY)
        WriteLog("Kept the folder %s: it holds files that KLOVA setup did not install", path);
    else
        WriteLog("Could not remove %s", path);
}

// path without the installation directory and its backslash when it lies inside.
static const char* ShownPath(const RemovalReport* report, const char* path) {
    int length = lstrlenA(report->Directory);
    while (length > 0 && report->Directory[length - 1] == '\\')
        --length;
    if (length > 0 && _strnicmp(path, report->Directory, length) == 0 && path[length] == '\\' &&
        path[length + 1])
        return path + length + 1;
    return path;
}

// Appends text to buffer (size in characters), cut when it does not fit.
static void AppendText(char* buffer, int size, const char* text) {
    int used = lstrlenA(buffer);
    // A full buffer takes nothing more; lstrcpynA cuts the text and always terminates it.
    if (used < size - 1)
        lstrcpynA(buffer + used, text, size - used);
}

static void AppendFormatted(char* buffer, int size, UINT formatId, const char* argument) {
    char form[REPORT_LINE_CHARS];
    char line[2 * REPORT_LINE_CHARS];
    LoadMessageString(formatId, form, ARRAYSIZE(form));
    // Each format gets one string argument; formats without a specifier are given an empty one.
    snprintf(line, ARRAYSIZE(line), form, argument);
    AppendText(buffer, size, line);
}

// Appends one line made of formatId and name; an item that does not fit is counted instead.
static void AddLine(RemovalReport* report, char* list, UINT formatId, const char* name) {
    char form[REPORT_LINE_CHARS];
    char line[2 * REPORT_LINE_CHARS];
    LoadMessageString(formatId, form, ARRAYSIZE(form));
    // line has room for two line lengths, so a long name is cut there.
    snprintf(line, ARRAYSIZE(line), form, name);
    int used = lstrlenA(list);
    int length = lstrlenA(line);
    // Room is kept for the line that counts the rest.
    if (used + length + 2 >= REPORT_LIST_CHARS - REPORT_LINE_CHARS / 4) {
        ++report->UnlistedCount;
        return;
    }
    // Each line ends in a newline, so a list is joined into the message as lines.
    snprintf(list + used, REPORT_LIST_CHARS - used, "%s\n", line);
}
