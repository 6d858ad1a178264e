// Heap copies of strings and conversions between ANSI (or UTF-8) and UTF-16 text.
#pragma once

#include <windows.h>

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
