// Message boxes built from string-table texts, and string conversions.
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

extern const char MessageCaption[]; // "KLOVA Setup"

// Loads string id, continuing with the next id while a piece ends in '^'. size is in
// characters (terminator included). Returns the characters stored, carets not counted.
int LoadLongString(HMODULE module, UINT id, char* buffer, int size);
int LoadMessageString(UINT id, char* buffer, int size);
char* LoadMessageText(UINT id, char* buffer, int size);
// One shared 512-byte buffer, overwritten by each call.
char* GetMessageString(UINT id);

typedef int (*StringLoader)(UINT id, char* buffer, int size);

// Shows message id, formatted with the arguments, in a box captioned "KLOVA Setup".
// Returns the MessageBoxA result. MB_SETFOREGROUND is always added.
int ShowMessage(HWND owner, UINT style, UINT id, ...);
int ShowMessageV(HWND owner, UINT style, UINT id, va_list args, StringLoader loader);
int ShowOutOfMemory(HWND owner);
// Yes / Yes to all / No / Cancel: returns IDYES, ID_YES_TO_ALL, IDNO or IDCANCEL.
int AskYesAllNoCancel(HWND owner, UINT id, ...);

// Heap copies (free with free()); null when memory is short.
char* DuplicateString(const char* text, int extra);
wchar_t* DuplicateWideString(const wchar_t* text);
char* WideToAnsi(const wchar_t* text, UINT codePage);
wchar_t* AnsiToWide(const char* text, UINT codePage);

// Owning holders of the two conversions.
class WideFromAnsi {
  public:
    WideFromAnsi(const char* text, UINT codePage) : text_(AnsiToWide(text, codePage)) {}
    ~WideFromAnsi();
    WideFromAnsi(const WideFromAnsi&) = delete;
    WideFromAnsi& operator=(const WideFromAnsi&) = delete;
    const wchar_t* Get() const { return text_; }

  private:
    wchar_t* text_;
};

class AnsiFromWide {
  public:
    AnsiFromWide(const wchar_t* text, UINT codePage) : text_(WideToAnsi(text, codePage)) {}
    ~AnsiFromWide();
    AnsiFromWide(const AnsiFromWide&) = delete;
    AnsiFromWide& operator=(const AnsiFromWide&) = delete;
    const char* Get() const { return text_; }

  private:
    char* text_;
};
