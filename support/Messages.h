// Message boxes built from string-table texts.
#pragma once

#include <windows.h>

#include <cstdarg>

constexpr int MESSAGE_TEMPLATE_BYTES = 640;
constexpr int MESSAGE_TEXT_BYTES = 1412;
constexpr int ASK_TEMPLATE_BYTES = 512;
constexpr int ASK_TEXT_BYTES = 1284;
constexpr int SHARED_MESSAGE_BYTES = 512;
constexpr int BUTTON_LABEL_BYTES = 80;
constexpr int ID_YES_TO_ALL = 4;
constexpr int SYSTEM_ERROR_TEXT_CHARS = 512;

extern const char MessageCaption[]; // "KLOVA Setup"

// Loads string id, continuing with the next id while a piece ends in '^'. size is in
// characters (terminator included). Returns the characters stored, carets not counted.
int LoadLongString(HMODULE module, UINT id, char* buffer, int size);
int LoadMessageString(UINT id, char* buffer, int size);
char* LoadMessageText(UINT id, char* buffer, int size);
// One shared 512-byte buffer, overwritten by each call.
char* GetMessageString(UINT id);
// The system's text for Win32 error code error, without its final line break; an empty text
// for 0 and for a code the system has no text for. size in characters. Returns buffer.
char* GetSystemErrorText(DWORD error, char* buffer, int size);

typedef int (*StringLoader)(UINT id, char* buffer, int size);

// Shows message id, formatted with the arguments, in a box captioned "KLOVA Setup".
// Returns the MessageBoxA result. MB_SETFOREGROUND is always added. The text goes to the
// install log before the box is shown, and the answer after it. With
// PlatformState.SuppressMessageBoxes no box is shown: the text is logged and the result is
// GetUnattendedAnswer(style).
int ShowMessage(HWND owner, UINT style, UINT id, ...);
// prelude, when set, is called right before every message box is shown (to bring the windows
// behind the box up to date). Null removes it.
typedef void (*MessageBoxPrelude)();
void SetMessageBoxPrelude(MessageBoxPrelude prelude);
int ShowMessageV(HWND owner, UINT style, UINT id, va_list args, StringLoader loader);
int ShowOutOfMemory(HWND owner);
// Yes / Yes to all / No / Cancel: returns IDYES, ID_YES_TO_ALL, IDNO or IDCANCEL (IDCANCEL,
// without a box, with PlatformState.SuppressMessageBoxes).
int AskYesAllNoCancel(HWND owner, UINT id, ...);
// The answer a box of style gets when nobody may be asked: OK where it is the only button,
// otherwise the one that changes nothing (Cancel where the box has it, else No, else Abort).
int GetUnattendedAnswer(UINT style);
// The system's own boxes (no disk in a drive, a file that cannot be opened, a crash) would
// wait for a click as well; after this call they fail the call that caused them instead.
void SuppressSystemErrorBoxes();
