// Line-oriented text files in four encodings; callers always see ANSI strings. Lines end with
// CR LF; positions are byte offsets relative to the text start (the byte after the byte-order
// mark).
#pragma once

#include <windows.h>

#include "support/FilePath.h"

// Encoding codes: one of them may be added to the open mode of OpenFileHandle.
constexpr UINT TEXT_ANSI = 0x10000;    // system code page, no byte-order mark
constexpr UINT TEXT_UTF8 = 0x20000;    // EF BB BF
constexpr UINT TEXT_UTF16LE = 0x40000; // FF FE
constexpr UINT TEXT_UTF16BE = 0x80000; // FE FF
constexpr UINT TEXT_ENCODING_MASK = 0xF0000;

constexpr DWORD TEXT_ANSI_CHUNK_BYTES = 42;  // ANSI and UTF-8 lines are read in these chunks
constexpr DWORD TEXT_UTF16_CHUNK_BYTES = 84; // UTF-16 lines: 42 code units per chunk

class TextStream {
  public:
    TextStream();
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // 1 when the file is open, else 0 (the error is in info when one is passed). mode: the
    // OpenFileHandle bits plus at most one encoding code, which counts only with OF_CREATE.
    // An open stream is closed first.
    BOOL Open(const char* path, UINT mode, FileOpenInfo* info, DWORD attributes);
    // 1 when an open file was closed, 0 when nothing was open or CloseHandle failed; the
    // stream is closed afterwards in every case.
    BOOL Close();
    // New position in bytes relative to the text start; never before the text start.
    // Seek(0, FILE_CURRENT) tells, Seek(0, FILE_END) gives the text length. 0 when closed.
    LONG Seek(LONG offset, DWORD origin);
    // The next line in ANSI without its line end, cut to size - 1 bytes and terminated; null
    // at end of file, on a closed stream or when size is below 2. lineStart (may be null)
    // receives the position of the line's first byte.
    char* ReadLine(char* buffer, int size, LONG* lineStart);
    // Writes text (ANSI, may be null) in the stream's encoding, then the line end when
    // addLineEnd is nonzero. Write errors are not reported.
    void WriteLine(const char* text, BOOL addLineEnd);
    // One of the TEXT_ encoding codes.
    int GetEncoding() const;
    // 1 when the file is empty or ends in a line feed; otherwise appends the line end and
    // returns 0. Leaves the file at its end.
    BOOL EnsureFinalNewline();

  private:
    friend HANDLE TextGetHandle(TextStream* stream);

    HANDLE handle_;
    DWORD encodingFlags_;
    char* name_;
    LONG textStart_;
};

// Flat forms over a heap stream; each accepts a null stream and then does nothing.

// New open stream, or null (last error 8 when memory is short, else the open's error).
TextStream* TextOpen(const char* path, FileOpenInfo* info, UINT mode, DWORD attributes);
// As Close, and the stream is destroyed; 0 for a null stream.
BOOL TextClose(TextStream* stream);
HANDLE TextGetHandle(TextStream* stream);
LONG TextSeek(TextStream* stream, LONG offset, DWORD origin);
char* TextReadLine(TextStream* stream, char* buffer, int size, LONG* lineStart);
// WriteLine with the line end.
void TextWriteLine(TextStream* stream, const char* text);
// WriteLine without the line end.
void TextWrite(TextStream* stream, const char* text);
// -1 for a null stream.
int TextGetEncoding(TextStream* stream);
BOOL TextEnsureFinalNewline(TextStream* stream);
