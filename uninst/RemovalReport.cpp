#include "uninst/RemovalReport.h"

#include "install/InstallRemoval.h"
#include "install/PdfViewer.h"
#include "resources/resource.h"
#include "support/Messages.h"

#include <cstdio>
#include <cstring>

constexpr int VIEWER_FOLDER_CHARS = 64;

static void AddItem(RemovalReport* report, char* list, UINT formatId, const char* name);
static void GetViewerFolderName(char* buffer, int size);
static void AppendText(char* buffer, int size, const char* text);

void ListDirectoryLeftovers(RemovalReport* report, const char* dir, const char* keepName) {
    ZeroMemory(report, sizeof(*report));
    lstrcpynA(report->Directory, dir, ARRAYSIZE(report->Directory));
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
        if (keepName && lstrcmpiA(name, keepName) == 0)
            continue;
        if (isFolder && lstrcmpiA(name, viewerFolder) == 0) {
            report->ViewerKept = TRUE;
            continue;
        }
        ++report->DirectoryItemCount;
        UINT formatId =
            !isFolder && IsInstalledFileName(name) ? IDS_KEPT_IN_USE : IDS_KEPT_USER_ITEM;
        AddItem(report, report->DirectoryItems, formatId, name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void AddKeptKey(RemovalReport* report, const char* rootName, const char* keyPath) {
    char key[REPORT_LINE_CHARS];
    snprintf(key, ARRAYSIZE(key), "%s\\%s", rootName, keyPath);
    ++report->KeyCount;
    AddItem(report, report->OtherItems, IDS_KEPT_KEY, key);
}

int CountKeptItems(const RemovalReport* report) {
    return report->DirectoryItemCount + report->KeyCount;
}

void ShowRemovalResult(const RemovalReport* report) {
    if (CountKeptItems(report) == 0) {
        if (report->ViewerKept)
            ShowMessage(nullptr, MB_ICONINFORMATION, IDS_UNINSTALLED_VIEWER_KEPT,
                        report->Directory);
        else
            ShowMessage(nullptr, MB_ICONINFORMATION, IDS_UNINSTALLED);
        return;
    }
    char list[2 * REPORT_LIST_CHARS + 2 * REPORT_LINE_CHARS] = "";
    char form[REPORT_LINE_CHARS];
    char line[REPORT_LINE_CHARS];
    if (report->DirectoryItems[0]) {
        LoadMessageString(IDS_KEPT_DIRECTORY, form, ARRAYSIZE(form));
        snprintf(line, ARRAYSIZE(line), form, report->Directory);
        AppendText(list, ARRAYSIZE(list), line);
        AppendText(list, ARRAYSIZE(list), "\n");
        AppendText(list, ARRAYSIZE(list), report->DirectoryItems);
        if (report->ViewerKept) {
            char viewerFolder[VIEWER_FOLDER_CHARS];
            GetViewerFolderName(viewerFolder, ARRAYSIZE(viewerFolder));
            LoadMessageString(IDS_KEPT_VIEWER, form, ARRAYSIZE(form));
            snprintf(line, ARRAYSIZE(line), form, viewerFolder);
            AppendText(list, ARRAYSIZE(list), line);
            AppendText(list, ARRAYSIZE(list), "\n");
        }
    }
    if (report->OtherItems[0]) {
        if (list[0])
            AppendText(list, ARRAYSIZE(list), "\n");
        AppendText(list, ARRAYSIZE(list), report->OtherItems);
    }
    if (report->UnlistedCount > 0) {
        LoadMessageString(IDS_KEPT_MORE, form, ARRAYSIZE(form));
        snprintf(line, ARRAYSIZE(line), form, report->UnlistedCount);
        AppendText(list, ARRAYSIZE(list), line);
    }
    ShowMessage(nullptr, MB_ICONWARNING, IDS_UNINSTALLED_PARTLY, list);
}

// Appends text to buffer (size in characters), cut when it does not fit.
static void AppendText(char* buffer, int size, const char* text) {
    int used = lstrlenA(buffer);
    if (used < size - 1)
        lstrcpynA(buffer + used, text, size - used);
}

// Appends one line made of formatId and name; an item that does not fit is counted instead.
static void AddItem(RemovalReport* report, char* list, UINT formatId, const char* name) {
    char form[REPORT_LINE_CHARS];
    char line[REPORT_LINE_CHARS];
    LoadMessageString(formatId, form, ARRAYSIZE(form));
    snprintf(line, ARRAYSIZE(line), form, name);
    int used = lstrlenA(list);
    int length = lstrlenA(line);
    // Room is kept for the line that counts the rest.
    if (used + length + 2 >= REPORT_LIST_CHARS - REPORT_LINE_CHARS / 4) {
        ++report->UnlistedCount;
        return;
    }
    snprintf(list + used, REPORT_LIST_CHARS - used, "%s\n", line);
}

// The first component of the viewer's language folder: the folder the viewer installs into.
static void GetViewerFolderName(char* buffer, int size) {
    lstrcpynA(buffer, ViewerLanguageFolder, size);
    char* separator = strchr(buffer, '\\');
    if (separator)
        *separator = '\0';
}
