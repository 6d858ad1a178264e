// Process and platform queries.
#pragma once

#include <windows.h>

// Address of a KERNEL32 export, or null; with appendAnsiSuffix the name gets an "A".
FARPROC GetKernelProc(const char* name, BOOL appendAnsiSuffix);
// Nonzero when this process runs under WOW64.
BOOL IsWow64();
// Opens item with its default verb through the shell; 0 without a call for a null item.
BOOL ShellExecuteItem(HWND owner, const void* item, HINSTANCE instance, ULONG mask);
