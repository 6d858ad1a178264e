/*
 * Heap-allocating string copies and code-page conversions; the two holder classes free their
 * converted text when destroyed.
 */
#include "support/TextConversion.h"

#include <cstdlib>
#include <cstring>

char* DuplicateString(const char* text, int extra) {
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    // The extra bytes are allocated past the terminator but left uninitialised, giving room to
    // append up to extra characters.
    size_t room = length + 1 + (extra > 0 ? (size_t)extra : 0);
    char* copy = static_cast<char*>(malloc(room));
    if (!copy)
        return nullptr;
    memcpy(copy, text, length + 1);
    return copy;
}

wchar_t* DuplicateWideString(const wchar_t* text) {
    if (!text)
        return nullptr;
    size_t length = wcslen(text);
    wchar_t* copy = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
    if (!copy)
        return nullptr;
    memcpy(copy, text, (length + 1) * sizeof(wchar_t));
    return copy;
}

char* WideToAnsi(const wchar_t* text, UINT codePage) {
    if (!text)
        return nullptr;
    int bytes = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed size query yields an empty heap string, so null is returned only for null input or
    // a failed allocation.
    if (bytes <= 0)
        return static_cast<char*>(calloc(1, 1));
    char* result = static_cast<char*>(malloc(bytes));
    if (!result)
        return nullptr;
    if (WideCharToMultiByte(codePage, 0, text, -1, result, bytes, nullptr, nullptr) <= 0)
        result[0] = '\0';
    // Forces a terminator at the last byte even if the second conversion stored fewer characters
    // or none.
    result[bytes - 1] = '\0';
    return result;
}

wchar_t* AnsiToWide(const char* text, UINT codePage) {
    if (!text)
        return nullptr;
    int chars = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (chars <= 0)
        return static_cast<wchar_t*>(calloc(1, sizeof(wchar_t)));
    wchar_t* result = static_cast<wchar_t*>(malloc(chars * sizeof(wchar_t)));
    if (!result)
        return nullptr;
    if (MultiByteToWideChar(codePage, 0, text, -1, result, chars) <= 0)
        result[0] = L'\0';
    result[chars - 1] = L'\0';
    return result;
}

WideFromAnsi::~WideFromAnsi() {
    free(text_);
}

AnsiFromWide::~AnsiFromWide() {
    free(text_);
}
