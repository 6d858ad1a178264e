/*
 * Removes an installation by walking the entries of its installation record, keeping each entry's
 * outcome in a byte array parallel to the entries. BeginRecordRemoval must run first: it loads the
 * entries and turns their paths into long form so they compare with lstrcmpiA. It also finds the
 * running uninstaller's own entry. RemoveRecordedItems then handles shortcuts, associations,
 * component registration, files and directories, in that order. IsSelfRemovable and
 * FinishRecordedDirectories deal with the uninstaller's file and the directories that hold it, and
 * EndRecordRemoval frees both arrays. Items that stay go to the RemovalReport through NoteOutcome
 * or AddKeptItem.
 */
#include "uninst/RecordRemoval.h"

#include "install/Cleanup.h"
#include "install/InstallFile.h"
#include "install/InstallPath.h"
#include "install/InstallRemovalRecord.h"
#include "install/ProgressWindow.h"
#include "install/Registration.h"
#include "resources/resource.h"
#include "shell/AssociationRestore.h"
#include "shell/ShortcutRemoval.h"
#include "support/InstallLog.h"
#include "uninst/InstallRecord.h"

#include <cstdlib>

// Outcome byte of an entry not yet acted on; RemoveDirectories picks only directory entries that
// still hold it, and FinishRecordedDirectories acts on the uninstaller's file only while it holds
// it.
constexpr BYTE NOT_ACTED_ON = 0xFF;
constexpr int VIEWER_FOLDER_CHARS = 64;

// Compared without case to what FindExtension returns, which points past the dot.
static const char HelpFileExtension[] = "HLP";
static const char HelpIndexExtension[] = "GID";

// What keeps a directory that could not be removed.
struct DirectoryContent {
    int Pending;  // items that go at the next restart
    int Blocking; // items that stay: already reported, the user's copy, the viewer, ...
    int Others;   // things the setup did not install
};

static void RemoveShortcuts(RecordRemoval* removal, RemovalReport* report);
static void NoteOutcome(RecordRemoval* removal, RemovalReport* report, int index,
                        RemovalOutcome outcome, ReportItemKind kind, const char* doneFormat,
                        const char* goneFormat);
static void RestoreAssociations(RecordRemoval* removal);
static void UnregisterComponents(RecordRemoval* removal, RemovalReport* report);
static void RemoveFiles(RecordRemoval* removal, RemovalReport* report);
static void RemoveDirectories(RecordRemoval* removal, RemovalReport* report, BOOL holdingSelf,
                              BOOL selfGone);
static void ResolveKeptDirectory(RecordRemoval* removal, RemovalReport* report, int index,
                                 BOOL selfGone);
static void ListDirectoryContent(RecordRemoval* removal, RemovalReport* report, int index,
                                 BOOL selfGone, BOOL reportOthers, DirectoryContent* content);
static void RemoveHelpIndex(const char* helpFile);
static int FindEntry(const RecordRemoval* removal, RecordKind kind, const char* path);
static const char* FindFileData(const RecordRemoval* removal, const char* path);
static void SetStep(const char* name, UINT messageId);

BOOL BeginRecordRemoval(RecordRemoval* removal, const char* installDir, const char* selfPath) {
    // Zeroing leaves Entries and Outcomes null, so EndRecordRemoval can run on any failure path.
    ZeroMemory(removal, sizeof(*removal));
    removal->SelfIndex = -1;
    GetLongFormPath(installDir, removal->InstallDir, ARRAYSIZE(removal->InstallDir));
    GetLongFormPath(selfPath, removal->SelfPath, ARRAYSIZE(removal->SelfPath));
    int refused = 0;
    // refused counts entries that the reader dropped; they are only logged.
    removal->Entries = ReadInstallationRecord(installDir, &removal->Count, &refused);
    if (!removal->Entries)
        return FALSE;
    WriteLog("Installation record of %s: %d entries", removal->InstallDir, removal->Count);
    if (refused > 0)
        WriteLog("Ignored %d entries of the record that lie outside the installation's places",
                 refused);
    // At least one byte is asked for, so an empty record still gets an array and is not taken for
    // a lack of memory.
    removal->Outcomes = static_cast<BYTE*>(malloc(removal->Count ? removal->Count : 1));
    if (!removal->Outcomes) {
        // Frees the entries read above.
        EndRecordRemoval(removal);
        return FALSE;
    }
    for (int i = 0; i < removal->Count; ++i) {
        RecordEntry& entry = removal->Entries[i];
        removal->Outcomes[i] = NOT_ACTED_ON;
        // Association entries name an extension, not a path, so their text stays as it is.
        if (entry.Kind == RECORD_ASSOCIATION)
            continue;
        char longForm[PATH_CHARS];
        GetLongFormPath(entry.Name, longForm, ARRAYSIZE(longForm));
        // Replaced in place so that FindEntry, FindFileData and the directory checks compare long
        // forms with long forms; a recorded short name such as C:\PROGRA~1\App\UN.EXE still
        // matches SelfPath.
        lstrcpynA(entry.Name, longForm, ARRAYSIZE(entry.Name));
        // With duplicate entries, the last match becomes SelfIndex.
        if (entry.Kind == RECORD_FILE && lstrcmpiA(entry.Name, removal->SelfPath) == 0)
            removal->SelfIndex = i;
    }
    return TRUE;
}

void RemoveRecordedItems(RecordRemoval* removal, RemovalReport* report) {
    RemoveShortcuts(removal, report);
    RestoreAssociations(removal);
    // The companion program and the libraries must still be there to unregister.
    UnregisterComponents(removal, report);
    RemoveFiles(removal, report);
    // FALSE, FALSE: only directories that do not hold the uninstaller, whose file still exists;
    // the others wait for FinishRecordedDirectories.
    RemoveDirectories(removal, report, FALSE, FALSE);
    // An existing installation directory without a directory entry was not made by the setup, so
    // it is left and only noted.
    if (FindEntry(removal, RECORD_DIRECTORY, removal->InstallDir) < 0 &&
        IsDirectory(removal->InstallDir)) {
        report->DirectoryFound = TRUE;
        WriteLog("Kept the directory %s: it was there before the installation",
                 removal->InstallDir);
    }
}

BOOL IsSelfRemovable(RecordRemoval* removal, RemovalReport* report) {
    // An unrecorded uninstaller file must not be taken by the removal copy.
    if (removal->SelfIndex < 0) {
        WriteLog("Kept %s: the installation record does not list it", removal->SelfPath);
        return FALSE;
    }
    const RecordEntry& entry = removal->Entries[removal->SelfIndex];
    RemovalOutcome outcome = REMOVAL_FAILED;
    // A valid handle is taken as the file still matching its recorded data; it is closed at once,
    // the check being all that is needed.
    HANDLE file = OpenRecordedFile(entry.Name, entry.Data, 0, &outcome);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return TRUE;
    }
    // Storing the outcome makes FinishRecordedDirectories skip the file and ListDirectoryContent
    // count it as blocking its directory.
    removal->Outcomes[removal->SelfIndex] = (BYTE)outcome;
    AddKeptItem(report, REPORT_FILE, outcome, entry.Name);
    return FALSE;
}

void FinishRecordedDirectories(RecordRemoval* removal, RemovalReport* report, BOOL handedOver) {
    int self = removal->SelfIndex;
    // Only an untouched entry is handled; a file already reported as changed keeps its outcome.
    if (self >= 0 && removal->Outcomes[self] == NOT_ACTED_ON) {
        if (handedOver) {
            // The copy takes the file, so it counts as done here and is not reported.
            removal->Outcomes[self] = REMOVAL_DONE;
        } else {
            RemovalOutcome outcome =
                MarkForRemovalAtRestart(removal->SelfPath) ? REMOVAL_AT_RESTART : REMOVAL_FAILED;
            removal->Outcomes[self] = (BYTE)outcome;
            AddKeptItem(report, REPORT_FILE, outcome, removal->SelfPath);
        }
    }
    // TRUE: now only the directories that hold the uninstaller; handedOver tells
    // ListDirectoryContent whether to ignore its file.
    RemoveDirectories(removal, report, TRUE, handedOver);
}

void EndRecordRemoval(RecordRemoval* removal) {
    free(removal->Entries);
    free(removal->Outcomes);
    // Nulling after freeing lets a second call free nothing, since free(nullptr) does nothing.
    removal->Entries = nullptr;
    removal->Outcomes = nullptr;
    removal->Count = 0;
}

// Keeps what became of entry index: the log names what is done or was gone already, the
// report what is kept. doneFormat and goneFormat take the entry's name.
static void NoteOutcome(RecordRemoval* removal, RemovalReport* report, int index,
                        RemovalOutcome outcome, ReportItemKind kind, const char* doneFormat,
                        const char* goneFormat) {
    const char* name = removal->Entries[index].Name;
    // Stored before the log or report, so later passes see the entry as acted on.
    removal->Outcomes[index] = (BYTE)outcome;
    if (outcome == REMOVAL_DONE)
        WriteLog(doneFormat, name);
    else if (outcome == REMOVAL_GONE)
        WriteLog(goneFormat, name);
    else
        AddKeptItem(report, kind, outcome, name);
}

static void RemoveShortcuts(RecordRemoval* removal, RemovalReport* report) {
    // An empty name shows the message alone.
    SetStep("", IDS_NOW_REMOVING_SHORTCUTS);
    // Every shortcut removal happens between BeginShortcutRemoval and EndShortcutRemoval.
    BeginShortcutRemoval();
    for (int i = 0; i < removal->Count; ++i) {
        const RecordEntry& entry = removal->Entries[i];
        if (entry.Kind != RECORD_SHORTCUT)
            continue;
        NoteOutcome(removal, report, i, RemoveRecordedShortcut(entry.Name, entry.Data),
                    REPORT_SHORTCUT, "Removed the shortcut %s", "The shortcut %s is gone already");
    }
    EndShortcutRemoval();
}

static void RestoreAssociations(RecordRemoval* removal) {
    SetStep("", IDS_NOW_RESTORING_ASSOCIATIONS);
    BOOL any = FALSE;
    for (int i = 0; i < removal->Count; ++i) {
        const RecordEntry& entry = removal->Entries[i];
        if (entry.Kind != RECORD_ASSOCIATION)
            continue;
        // The result is a set of bit flags; only the three non-zero combinations get their own
        // text, e.g. RESTORED_MACHINE alone gives "given back machine-wide", and 0 keeps the
        // default text.
        DWORD restored = RestoreAssociation(ProductKeyPath, entry.Name, MAIN_PROGRAM_NAME);
        // Marked done whatever the result, so an association is never reported as kept.
        removal->Outcomes[i] = REMOVAL_DONE;
        any = TRUE;
        const char* result = "left to the program that has it now";
        if (restored == (RESTORED_MACHINE | RESTORED_USER))
            result = "given back machine-wide and for the user";
        else if (restored == RESTORED_MACHINE)
            result = "given back machine-wide";
        else if (restored == RESTORED_USER)
            result = "given back for the user";
        WriteLog("Association of .%s: %s", entry.Name, result);
    }
    // Told once after the loop rather than once per extension.
    if (any)
        NotifyAssociationsChanged();
}

static void UnregisterComponents(RecordRemoval* removal, RemovalReport* report) {
    char companion[PATH_CHARS];
    // When the joined path does not fit, the companion path is empty.
    if (!JoinPathChecked(companion, ARRAYSIZE(companion), removal->InstallDir,
                         CompanionProgramName))
        companion[0] = '\0';
    for (int i = 0; i < removal->Count; ++i) {
        const RecordEntry& entry = removal->Entries[i];
        if (entry.Kind != RECORD_COMPONENT)
            continue;
        SetStep(FindFileName(entry.Name), IDS_NOW_UNREGISTERING);
        // A component entry's data holds its flags as decimal text; text that is not a number
        // gives 0.
        DWORD flags = strtoul(entry.Data, nullptr, 10);
        RemovalOutcome outcome =
            UnregisterRecordedComponent(entry.Name, flags, FindFileData(removal, entry.Name),
                                        removal->InstallDir, FindFileData(removal, companion));
        NoteOutcome(removal, report, i, outcome, REPORT_COMPONENT, "Unregistered %s",
                    "%s is gone already: nothing to unregister");
    }
}

static void RemoveFiles(RecordRemoval* removal, RemovalReport* report) {
    for (int i = 0; i < removal->Count; ++i) {
        const RecordEntry& entry = removal->Entries[i];
        // User copies are only logged; ListDirectoryContent later counts them as blocking their
        // directory.
        if (entry.Kind == RECORD_USER_COPY) {
            WriteLog("Kept %s: the user's own copy", entry.Name);
            continue;
        }
        // The uninstaller's own file is left to IsSelfRemovable and FinishRecordedDirectories.
        if (entry.Kind != RECORD_FILE || i == removal->SelfIndex)
            continue;
        SetStep(FindFileName(entry.Name), IDS_NOW_REMOVING);
        RemovalOutcome outcome = RemoveRecordedFile(entry.Name, entry.Data);
        NoteOutcome(removal, report, i, outcome, REPORT_FILE, "Removed %s", "%s is gone already");
        // A help file that could not be removed or marked keeps its index.
        if (outcome == REMOVAL_DONE || outcome == REMOVAL_AT_RESTART)
            RemoveHelpIndex(entry.Name);
    }
}

// The recorded directories, deepest first: those that hold the running uninstaller
// (holdingSelf), or all the others.
static void RemoveDirectories(RecordRemoval* removal, RemovalReport* report, BOOL holdingSelf,
                              BOOL selfGone) {
    // Each pass picks the longest name still to do, so a subdirectory comes before its parent,
    // e.g. C:\App\Data before C:\App; the loop ends when no entry is left.
    for (;;) {
        int next = -1;
        for (int i = 0; i < removal->Count; ++i) {
            const RecordEntry& entry = removal->Entries[i];
            if (entry.Kind != RECORD_DIRECTORY || removal->Outcomes[i] != NOT_ACTED_ON)
                continue;
            // Whether the directory contains the uninstaller; with SelfIndex -1 none does.
            BOOL holds =
                removal->SelfIndex >= 0 && IsPathInsideDirectory(removal->SelfPath, entry.Name);
            if (holds == holdingSelf &&
                (next < 0 || lstrlenA(entry.Name) > lstrlenA(removal->Entries[next].Name)))
                next = i;
        }
        if (next < 0)
            return;
        const char* path = removal->Entries[next].Name;
        if (holdingSelf) {
            // The copy removes it once it is empty; what else keeps it is told now.
            removal->Outcomes[next] = REMOVAL_NOT_EMPTY;
            ResolveKeptDirectory(removal, report, next, selfGone);
            continue;
        }
        RemovalOutcome outcome = RemoveRecordedDirectory(path);
        removal->Outcomes[next] = (BYTE)outcome;
        if (outcome == REMOVAL_DONE)
            WriteLog("Removed the directory %s", path);
        else if (outcome == REMOVAL_NOT_EMPTY)
            ResolveKeptDirectory(removal, report, next, selfGone);
        else if (outcome == REMOVAL_FAILED)
            AddKeptItem(report, REPORT_FILE, outcome, path);
    }
}

// A recorded directory that is not empty: gone at the restart when only items marked for it
// are left, else kept with what keeps it.
static void ResolveKeptDirectory(RecordRemoval* removal, RemovalReport* report, int index,
                                 BOOL selfGone) {
    const char* path = removal->Entries[index].Name;
    DirectoryContent content = {};
    // The first look only counts, and tells of the viewer folder; the second look, made only for
    // the installation directory, lists what others put there.
    ListDirectoryContent(removal, report, index, selfGone, FALSE, &content);
    // Anything the setup did not install keeps the directory: a subdirectory is reported as a
    // whole, the installation directory item by item.
    if (content.Others > 0) {
        removal->Outcomes[index] = REMOVAL_NOT_EMPTY;
        if (lstrcmpiA(path, removal->InstallDir) == 0)
            ListDirectoryContent(removal, report, index, selfGone, TRUE, &content);
        else
            AddKeptItem(report, REPORT_FILE, REMOVAL_NOT_EMPTY, path);
        return;
    }
    // When only items pending for the restart are left, the directory follows them; if marking
    // fails, the outcome stays REMOVAL_NOT_EMPTY and nothing is reported.
    if (content.Blocking == 0 && content.Pending > 0) {
        if (MarkForRemovalAtRestart(path)) {
            removal->Outcomes[index] = REMOVAL_AT_RESTART;
            WriteLog("The directory %s goes at the next restart", path);
        }
        return;
    }
    // With nothing blocking or pending and the uninstaller inside, only the copy's file is left in
    // it.
    if (content.Blocking == 0 && IsPathInsideDirectory(removal->SelfPath, path)) {
        // Only the removal copy's file is left in it.
        removal->Outcomes[index] = REMOVAL_DONE;
        WriteLog("The directory %s goes with the removal copy", path);
        return;
    }
    // Its blocking items were reported on their own, so only the log names the directory.
    WriteLog("Kept the directory %s for what it still holds", path);
}

// Sorts what is in the directory of entry index; with reportOthers, the things the setup did
// not install are added to report (the installation directory's list).
static void ListDirectoryContent(RecordRemoval* removal, RemovalReport* report, int index,
                                 BOOL selfGone, BOOL reportOthers, DirectoryContent* content) {
    const char* dir = removal->Entries[index].Name;
    // The viewer folder is recognised only directly inside the installation directory.
    BOOL isInstallDir = lstrcmpiA(dir, removal->InstallDir) == 0;
    char viewerFolder[VIEWER_FOLDER_CHARS];
    GetViewerFolderName(viewerFolder, ARRAYSIZE(viewerFolder));
    char path[PATH_CHARS];
    // path serves first as the search pattern, then as the full path of each found item.
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, "*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const char* name = found.cFileName;
        BOOL isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (lstrcmpA(name, ".") == 0 || lstrcmpA(name, "..") == 0 ||
            !JoinPathChecked(path, ARRAYSIZE(path), dir, name))
            continue;
        // A folder is looked up only among directory entries; a file among file entries, then user
        // copies. Found names are long names, so they match the long forms stored by
        // BeginRecordRemoval.
        int entry = FindEntry(removal, isFolder ? RECORD_DIRECTORY : RECORD_FILE, path);
        if (entry < 0 && !isFolder)
            entry = FindEntry(removal, RECORD_USER_COPY, path);
        BYTE outcome = entry >= 0 ? removal->Outcomes[entry] : NOT_ACTED_ON;
        // Once the copy holds the uninstaller's file, that file no longer counts.
        if (entry == removal->SelfIndex && entry >= 0 && selfGone)
            continue;
        if (outcome == REMOVAL_AT_RESTART) {
            ++content->Pending;
        } else if (entry >= 0 && outcome == REMOVAL_DONE) {
            // A directory that the copy removes after the uninstaller's file.
        } else if (entry >= 0) {
            ++content->Blocking; // reported on its own, or the user's copy
        } else if (isInstallDir && isFolder && lstrcmpiA(name, viewerFolder) == 0) {
            ++content->Blocking;
            if (!reportOthers) // told once, on the first look
                AddDirectoryItem(report, name, TRUE);
        } else {
            // Counted on both looks but reported only on the second.
            ++content->Others;
            if (reportOthers)
                AddDirectoryItem(report, name, FALSE);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The help index that the help engine builds beside a help file (NAME.GID) goes with it, also
// while the help file itself waits for the restart.
static void RemoveHelpIndex(const char* helpFile) {
    const char* extension = FindExtension(helpFile);
    if (!extension || lstrcmpiA(extension, HelpFileExtension) != 0)
        return;
    char index[PATH_CHARS];
    lstrcpynA(index, helpFile, ARRAYSIZE(index));
    // Writes GID over the extension, keeping name and dot, e.g. C:\App\Help.HLP becomes
    // C:\App\Help.GID; the size left is the buffer minus that offset.
    lstrcpynA(index + (extension - helpFile), HelpIndexExtension,
              ARRAYSIZE(index) - (int)(extension - helpFile));
    // Nothing is logged when there is no index.
    if (FileExists(index) && DeleteFileForced(index))
        WriteLog("Removed the help index %s", index);
}

static int FindEntry(const RecordRemoval* removal, RecordKind kind, const char* path) {
    for (int i = 0; i < removal->Count; ++i) {
        // The first match wins; names compare without case.
        if (removal->Entries[i].Kind == kind && lstrcmpiA(removal->Entries[i].Name, path) == 0)
            return i;
    }
    return -1;
}

// The data of path's file entry, or null when the record has none.
static const char* FindFileData(const RecordRemoval* removal, const char* path) {
    char longForm[PATH_CHARS];
    // Long form, so the lookup matches the long-form names stored in the entries.
    GetLongFormPath(path, longForm, ARRAYSIZE(longForm));
    int entry = FindEntry(removal, RECORD_FILE, longForm);
    return entry >= 0 ? removal->Entries[entry].Data : nullptr;
}

static void SetStep(const char* name, UINT messageId) {
    // Called before each item or group, so the progress text names what is being worked on.
    SetProgressText(name, messageId);
    PumpMessagesWhenDue();
}
