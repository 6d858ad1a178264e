// Dialog and window utilities shared by the setup's dialogs and message boxes.
#pragma once

#include <windows.h>

// Runs dialog templateId modally, shown or hidden as asked whatever the stored style says.
// Returns the dialog's result, or 0 when the template does not exist.
INT_PTR DialogBoxFromTemplate(UINT templateId, HWND owner, DLGPROC dialogProc, LPARAM initParam,
                              BOOL visible);
void* LoadResourceData(HMODULE module, HRSRC resourceInfo);
// Resource data that may be changed (a heap copy when the original is read-only; the caller
// frees *copy with free, also when it is null), else the read-only data, or null.
void* GetWritableResource(HMODULE module, HRSRC resourceInfo, void** copy, BOOL* writable);
BOOL CenterWindow(HWND window);
HWND FindEnabledOwnedWindow(HWND window);
HWND GetOwnerOrParent(HWND window);
BOOL MoveWindowTo(HWND window, int x, int y);
BOOL ResizeWindow(HWND window, int width, int height);
LRESULT SetWindowIcon(HWND window, UINT iconId, BOOL big);
BOOL ShowDlgItem(HWND dialog, int controlId, BOOL show);
BOOL HideDlgItem(HWND dialog, int controlId);
BOOL EnableWindowSafe(HWND window, BOOL enable);
BOOL EnableDlgItem(HWND dialog, int controlId, BOOL enable);
BOOL IsDlgItemEnabled(HWND dialog, int controlId);
LONG AddDlgItemStyle(HWND dialog, int controlId, LONG styleBits);
// buffer holds PATH_CHARS characters.
BOOL SetDlgItemPath(HWND dialog, int controlId, char* buffer, const char* path);
