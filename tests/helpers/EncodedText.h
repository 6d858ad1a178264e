// Builds the bytes of a text file in one of the text stream's encodings.
#pragma once

#include <windows.h>

#include <string>

// The byte-order mark of encoding (TEXT_ANSI, TEXT_UTF8, TEXT_UTF16LE, TEXT_UTF16BE) followed
// by text in that encoding; ANSI uses the system code page.
std::string EncodeText(const std::wstring& text, UINT encoding, bool withMark = true);
// text converted to the ANSI code page, as the stream hands it to its callers.
std::string ToAnsi(const std::wstring& text);
