/*
 * Loads dialog templates and runs them modally with visibility forced, centres windows on their
 * owner or the work area, finds the popup that a disabled window is waiting on, and wraps common
 * show, enable and style calls. DialogBoxFromTemplate takes templates from the resource module in
 * PlatformState and uses GetWritableResource to get a changeable copy when the loaded data is
 * read-only. CenterWindow and the popup search both go through GetOwnerOrParent, and the search
 * passes over the progress dialog that PlatformState records for the main dialog.
 */
#include "support/DialogUtils.h"

#include "support/FilePath.h"
#include "support/PlatformState.h"

#include <cstdlib>
#include <cstring>

// State passed through EnumThreadWindows: the owner to match, and the first popup found.
struct OwnedWindowSearch {
    HWND owner;
    HWND found;
};

static BOOL CALLBACK FindOwnedPopup(HWND window, LPARAM param);

void* LoadResourceData(HMODULE module, HRSRC resourceInfo) {
    if (!resourceInfo)
        return nullptr;
    HGLOBAL data = LoadResource(module, resourceInfo);
    return data ? LockResource(data) : nullptr;
}

// Writability is probed with IsBadWritePtr over the whole resource. If the copy cannot be
// allocated, the read-only data is returned with *writable FALSE so callers leave it unchanged.
void* GetWritableResource(HMODULE module, HRSRC resourceInfo, void** copy, BOOL* writable) {
    *copy = nullptr;
    *writable = FALSE;
    void* data = LoadResourceData(module, resourceInfo);
    if (!data)
        return nullptr;
    DWORD size = SizeofResource(module, resourceInfo);
    if (!IsBadWritePtr(data, size)) {
        *writable = TRUE;
        return data;
    }
    void* duplicate = malloc(size);
    if (!duplicate)
        return data;
    memcpy(duplicate, data, size);
    *copy = duplicate;
    *writable = TRUE;
    return duplicate;
}

INT_PTR DialogBoxFromTemplate(UINT templateId, HWND owner, DLGPROC dialogProc, LPARAM initParam,
                              BOOL visible) {
    // The resource module is used when set, else the program itself; the same module is passed as
    // the dialog's instance.
    HMODULE module = PlatformState.hResources ? PlatformState.hResources : PlatformState.hInstance;
    // Resource type 5 is RT_DIALOG.
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5));
    if (!info)
        return 0;
    void* copy = nullptr;
    BOOL writable = FALSE;
    DLGTEMPLATE* dialog =
        static_cast<DLGTEMPLATE*>(GetWritableResource(module, info, &copy, &writable));
    if (!dialog) {
        free(copy);
        return 0;
    }
    // A read-only template cannot be changed, so its stored WS_VISIBLE setting decides.
    if (writable) {
        if (visible)
            dialog->style |= WS_VISIBLE;
        else
            dialog->style &= ~WS_VISIBLE;
    }
    INT_PTR result = DialogBoxIndirectParamA(module, dialog, owner, dialogProc, initParam);
    // copy is null unless a heap duplicate was made, and free of null does nothing.
    free(copy);
    return result;
}

// Child windows are placed against their parent; top-level windows have an owner instead, which is
// null when there is none.
HWND GetOwnerOrParent(HWND window) {
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
        return GetParent(window);
    return GetWindow(window, GW_OWNER);
}

BOOL CenterWindow(HWND window) {
    LONG style = GetWindowLongA(window, GWL_STYLE);
    HWND owner = GetOwnerOrParent(window);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;

    RECT area;
    RECT centre;
    if (style & WS_CHILD) {
        // Children centre within the parent's client area.
        GetClientRect(owner, &area); // child positions are relative to this area
        centre = area;
    } else {
        LONG ownerStyle = owner ? GetWindowLongA(owner, GWL_STYLE) : 0;
        // A hidden or minimized owner is ignored, so the window centres on the work area instead.
        BOOL ownerCounts = owner && (ownerStyle & WS_VISIBLE) && !(ownerStyle & WS_MINIMIZE);
        // On major version 4 and later the work area leaves out the taskbar; earlier systems use
        // the full screen.
        if (PlatformState.OsVersion.dwMajorVersion >= 4) {
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        } else {
            area.left = 0;
            area.top = 0;
            area.right = GetSystemMetrics(SM_CXSCREEN);
            area.bottom = GetSystemMetrics(SM_CYSCREEN);
        }
        if (ownerCounts)
            GetWindowRect(owner, &centre);
        else
            centre = area;
    }
    // Example: a 400 by 300 window on a work area 0..1920 by 0..1040 gives x = 960 - 200 = 760 and
    // y = 520 - 150 = 370.
    int x = (centre.left + centre.right) / 2 - width / 2;
    int y = (centre.top + centre.bottom) / 2 - height / 2;
    // Clamps the window into the area, testing the left and top edges first.
    if (x < area.left)
        x = area.left;
    else if (x + width > area.right)
        x = area.right - width;
    if (y < area.top)
        y = area.top;
    else if (y + height > area.bottom)
        y = area.bottom - height;
    return MoveWindowTo(window, x, y);
}

static BOOL CALLBACK FindOwnedPopup(HWND window, LPARAM param) {
    OwnedWindowSearch* search = reinterpret_cast<OwnedWindowSearch*>(param);
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_POPUP))
        return TRUE;
    if (GetOwnerOrParent(window) != search->owner)
        return TRUE;
    // The progress dialog owned by the main dialog is passed over, so it is not taken as the
    // window the main dialog waits on.
    if (search->owner == PlatformState.hMainDlg && window == PlatformState.hProgressDlg)
        return TRUE;
    search->found = window;
    return FALSE;
}

// Follows owned popups down from a disabled window until one is enabled or owns no popup; that
// last window is returned even when disabled. Only windows of the calling thread are searched.
HWND FindEnabledOwnedWindow(HWND window) {
    if (!window || IsWindowEnabled(window))
        return window;
    OwnedWindowSearch search = {window, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindOwnedPopup, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return window;
    return FindEnabledOwnedWindow(search.found);
}

BOOL MoveWindowTo(HWND window, int x, int y) {
    // Position only: size, z-order and activation stay as they are.
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ResizeWindow(HWND window, int width, int height) {
    return SetWindowPos(window, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SetWindowIcon(HWND window, UINT iconId, BOOL big) {
    HICON icon = LoadIconA(PlatformState.hInstance, MAKEINTRESOURCEA(iconId));
    if (!icon)
        return 0;
    return SendMessageA(window, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                        reinterpret_cast<LPARAM>(icon));
}

// Returns the requested state, not whether the control exists; SW_SHOWNA shows the control without
// activating it.
BOOL ShowDlgItem(HWND dialog, int controlId, BOOL show) {
    HWND control = GetDlgItem(dialog, controlId);
    if (control)
        ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    return show;
}

BOOL HideDlgItem(HWND dialog, int controlId) {
    return ShowDlgItem(dialog, controlId, FALSE);
}

// Returns the requested state whatever happened; a null window is skipped.
BOOL EnableWindowSafe(HWND window, BOOL enable) {
    if (window)
        EnableWindow(window, enable != 0);
    return enable;
}

BOOL EnableDlgItem(HWND dialog, int controlId, BOOL enable) {
    return EnableWindowSafe(GetDlgItem(dialog, controlId), enable);
}

BOOL IsDlgItemEnabled(HWND dialog, int controlId) {
    return IsWindowEnabled(GetDlgItem(dialog, controlId));
}

LONG AddDlgItemStyle(HWND dialog, int controlId, LONG styleBits) {
    HWND control = GetDlgItem(dialog, controlId);
    LONG previous = GetWindowLongA(control, GWL_STYLE);
    SetWindowLongA(control, GWL_STYLE, previous | styleBits);
    // The previous style is returned so the caller can restore it.
    return previous;
}

// With path null, the text already in buffer is shown. A drive root such as "C:\" keeps its
// backslash; other paths lose one trailing backslash, so "C:\Temp\" shows as "C:\Temp".
// SS_PATHELLIPSIS shortens long paths in the middle.
BOOL SetDlgItemPath(HWND dialog, int controlId, char* buffer, const char* path) {
    if (path)
        lstrcpynA(buffer, path, PATH_CHARS);
    int length = lstrlenA(buffer);
    BOOL driveRoot = length == 3 && buffer[1] == ':' && buffer[2] == '\\';
    if (!driveRoot)
        RemoveTrailingBackslash(buffer);
    AddDlgItemStyle(dialog, controlId, SS_PATHELLIPSIS);
    return SetDlgItemTextA(dialog, controlId, buffer);
}
