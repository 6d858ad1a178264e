/*
 * Reads and writes lines in files encoded as ANSI, UTF-8 or UTF-16 in either byte order, always
 * exchanging ANSI text with callers. Open detects the encoding from a byte-order mark, or writes
 * one on create, and stores the mark's length in textStart_. Seek and ReadLine then report
 * positions relative to the text after the mark, and Seek never moves into it. ReadLine reads raw
 * units up to CR LF through ReadRawLine, then converts them to the ANSI code page; WriteLine
 * converts the other way before writing. The Text* functions wrap a heap-allocated stream and
 * accept a null one.
 */
#include "support/TextStream.h"

#include "support/TextConversion.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

// Encoding flags kept by an open stream; 0 is ANSI.
constexpr DWORD TEXT_FLAG_UTF8 = 0x1;
constexpr DWORD TEXT_FLAG_UTF16LE = 0x2;
constexpr DWORD TEXT_FLAG_UTF16BE = 0x4;
constexpr DWORD TEXT_FLAGS_UTF16 = TEXT_FLAG_UTF16LE | TEXT_FLAG_UTF16BE;

constexpr UINT UTF8_CODE_PAGE = 65001;
constexpr int BOM_PROBE_BYTES = 3;
constexpr int SWAP_BLOCK_UNITS = 64;
constexpr int CHUNK_UNITS = 42; // per read: 42 bytes of ANSI or UTF-8, 42 units of UTF-16
static_assert(CHUNK_UNITS == TEXT_ANSI_CHUNK_BYTES, "ANSI chunk");
static_assert(CHUNK_UNITS * sizeof(wchar_t) == TEXT_UTF16_CHUNK_BYTES, "UTF-16 chunk");
// Keeps the temporary buffers of the UTF-8 (4 x size) and UTF-16 (2 x size units) readers
// within a 32-bit size_t.
constexpr int MAX_LINE_BUFFER = 0x0FFFFFFF;

static const unsigned char Utf8Mark[] = {0xEF, 0xBB, 0xBF};
static const unsigned char Utf16LeMark[] = {0xFF, 0xFE};
static const unsigned char Utf16BeMark[] = {0xFE, 0xFF};

static DWORD EncodingFlagsFromMode(UINT mode);
static wchar_t SwapUnit(wchar_t unit);
template <typename Unit>
static int ReadRawLine(HANDLE file, Unit* buffer, int size, LONG* lineStart, BOOL swapBytes);
static void SwapChunk(char* units, int count);
static void SwapChunk(wchar_t* units, int count);
static BOOL WideLineToAnsi(const wchar_t* wide, int units, char* buffer, int size);
static char* Utf8LineToAnsi(const char* raw, int length, char* buffer, int size);
static void WriteWideUnits(HANDLE file, const wchar_t* text, BOOL swapBytes);

TextStream::TextStream()
    : handle_(INVALID_HANDLE_VALUE), encodingFlags_(0), name_(nullptr), textStart_(0) {}

TextStream::~TextStream() {
    Close();
}

BOOL TextStream::Open(const char* path, UINT mode, FileOpenInfo* info, DWORD attributes) {
    Close();
    if (!path || (mode & OF_EXIST)) {
        // OpenFileHandle only probes for OF_EXIST; its result is no handle to read or close.
        if (info) {
            info->lastError = ERROR_INVALID_PARAMETER;
            lstrcpynA(info->fullPath, path ? path : "", ARRAYSIZE(info->fullPath));
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    FileOpenInfo privateInfo;
    if (!info)
        info = &privateInfo;
    // The encoding bits are stripped before the mode reaches OpenFileHandle.
    HANDLE file = OpenFileHandle(path, info, mode & ~TEXT_ENCODING_MASK, attributes);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    handle_ = file;
    name_ = DuplicateString(info->fullPath, 0);

    if (mode & OF_CREATE) {
        DWORD flags = EncodingFlagsFromMode(mode);
        const unsigned char* mark = nullptr;
        DWORD markBytes = 0;
        if (flags == TEXT_FLAG_UTF8) {
            mark = Utf8Mark;
            markBytes = sizeof(Utf8Mark);
        } else if (flags == TEXT_FLAG_UTF16LE) {
            mark = Utf16LeMark;
            markBytes = sizeof(Utf16LeMark);
        } else if (flags == TEXT_FLAG_UTF16BE) {
            mark = Utf16BeMark;
            markBytes = sizeof(Utf16BeMark);
        }
        // If writing the mark fails, the stream stays ANSI with textStart_ 0, so later text is
        // written without a mark.
        if (mark && WriteFileBytes(handle_, mark, markBytes) == markBytes) {
            encodingFlags_ = flags;
            textStart_ = (LONG)markBytes;
        }
    } else {
        // Reads up to three bytes: UTF-8 needs all three mark bytes, while each UTF-16 mark needs
        // only the first two, so a two-byte file holding just a UTF-16 mark is still detected.
        unsigned char head[BOM_PROBE_BYTES] = {0, 0, 0};
        DWORD count = ReadFileBytes(handle_, head, sizeof(head));
        if (count >= 2) {
            if (count == 3 && memcmp(head, Utf8Mark, sizeof(Utf8Mark)) == 0) {
                encodingFlags_ = TEXT_FLAG_UTF8;
                textStart_ = sizeof(Utf8Mark);
            } else if (memcmp(head, Utf16BeMark, sizeof(Utf16BeMark)) == 0) {
                encodingFlags_ = TEXT_FLAG_UTF16BE;
                textStart_ = sizeof(Utf16BeMark);
            } else if (memcmp(head, Utf16LeMark, sizeof(Utf16LeMark)) == 0) {
                encodingFlags_ = TEXT_FLAG_UTF16LE;
                textStart_ = sizeof(Utf16LeMark);
            }
        }
    }
    // Positions at the first byte after any mark, both after the probe read and after writing a
    // mark.
    Seek(0, FILE_BEGIN);
    return TRUE;
}

BOOL TextStream::Close() {
    BOOL closed = FALSE;
    if (handle_ != INVALID_HANDLE_VALUE)
        closed = CloseHandle(handle_) ? TRUE : FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    encodingFlags_ = 0;
    free(name_);
    name_ = nullptr;
    textStart_ = 0;
    return closed;
}

LONG TextStream::Seek(LONG offset, DWORD origin) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return 0;
    DWORD position = INVALID_SET_FILE_POINTER;
    if (origin == FILE_BEGIN) {
        if (offset < 0)
            offset = 0;
        // FILE_BEGIN offsets count from the text start: on a UTF-8 file with a mark, Seek(0,
        // FILE_BEGIN) moves to byte 3 and returns 0.
        LONGLONG target = (LONGLONG)textStart_ + offset;
        position = SetFilePointer(handle_, target > LONG_MAX ? LONG_MAX : (LONG)target, nullptr,
                                  FILE_BEGIN);
    } else {
        // For the other origins the target is computed here and then set as an absolute position,
        // so the clamp to textStart_ can apply.
        position = SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
        if (position == INVALID_SET_FILE_POINTER)
            return -1;
        // Never move into the byte-order mark: reading there gives garbage, writing there
        // destroys the mark. FILE_END is clamped the same way.
        LONGLONG base = position;
        if (origin == FILE_END) {
            DWORD high = 0;
            DWORD low = GetFileSize(handle_, &high);
            if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
                return -1;
            base = ((LONGLONG)high << 32) | low;
        } else if (origin != FILE_CURRENT) {
            return -1;
        }
        LONGLONG target = base + offset;
        if (target < textStart_)
            target = textStart_;
        // Only the low 32-bit file pointer is used, so targets past LONG_MAX are clamped to it.
        if (target > LONG_MAX)
            target = LONG_MAX;
        position = SetFilePointer(handle_, (LONG)target, nullptr, FILE_BEGIN);
    }
    if (position == INVALID_SET_FILE_POINTER)
        return -1;
    // Returns the position relative to the text start; -1 reports failure, and 0 also comes back
    // when no file is open.
    return (LONG)position - textStart_;
}

char* TextStream::ReadLine(char* buffer, int size, LONG* lineStart) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return nullptr;
    // A buffer too small for one character plus terminator reads nothing, but lineStart still
    // receives the current text-relative position.
    if (!buffer || size < 2) {
        if (lineStart)
            *lineStart = Seek(0, FILE_CURRENT);
        return nullptr;
    }
    if (size > MAX_LINE_BUFFER)
        size = MAX_LINE_BUFFER;

    char* result = nullptr;
    LONG start = 0;
    if (encodingFlags_ & TEXT_FLAGS_UTF16) {
        // Room for 2 x size + 1 units, 513 for size 256; WideLineToAnsi then cuts the converted
        // line to size - 1 bytes.
        int units = 2 * size + 1;
        wchar_t* wide = (wchar_t*)malloc((size_t)units * sizeof(wchar_t));
        if (wide) {
            BOOL swapBytes = (encodingFlags_ & TEXT_FLAG_UTF16BE) ? TRUE : FALSE;
            int length = ReadRawLine(handle_, wide, units, &start, swapBytes);
            if (length >= 0 && WideLineToAnsi(wide, length, buffer, size))
                result = buffer;
            free(wide);
        } else {
            // Without the temporary buffer nothing is read; lineStart reports where the line would
            // start and the result is null.
            start = (LONG)SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
        }
    } else if (encodingFlags_ & TEXT_FLAG_UTF8) {
        // Up to four raw bytes per output byte: size 256 lets the line be read as up to 1024 UTF-8
        // bytes.
        int bytes = 4 * size + 1;
        char* raw = (char*)malloc((size_t)bytes);
        if (raw) {
            int length = ReadRawLine(handle_, raw, bytes, &start, FALSE);
            if (length >= 0)
                result = Utf8LineToAnsi(raw, length, buffer, size);
            free(raw);
        } else {
            start = (LONG)SetFilePointer(handle_, 0, nullptr, FILE_CURRENT);
        }
    } else if (ReadRawLine(handle_, buffer, size, &start, FALSE) >= 0) {
        result = buffer;
    }
    // start is a raw file offset from ReadRawLine, made relative to the text here.
    if (lineStart)
        *lineStart = start - textStart_;
    return result;
}

void TextStream::WriteLine(const char* text, BOOL addLineEnd) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    // Text arrives in the ANSI code page and is widened before writing, then byte-swapped for
    // big-endian files.
    if (encodingFlags_ & TEXT_FLAGS_UTF16) {
        BOOL swapBytes = (encodingFlags_ & TEXT_FLAG_UTF16BE) ? TRUE : FALSE;
        if (text) {
            WideFromAnsi wide(text, CP_ACP);
            if (wide.Get())
                WriteWideUnits(handle_, wide.Get(), swapBytes);
        }
        if (addLineEnd)
            WriteWideUnits(handle_, L"\r\n", swapBytes);
        return;
    }
    if (text) {
        if (encodingFlags_ & TEXT_FLAG_UTF8) {
            // UTF-8 output goes from ANSI to UTF-16 to UTF-8; if either step gives null, the text
            // is dropped and only the line end is written.
            WideFromAnsi wide(text, CP_ACP);
            AnsiFromWide utf8(wide.Get(), UTF8_CODE_PAGE);
            if (utf8.Get())
                WriteFileBytes(handle_, utf8.Get(), lstrlenA(utf8.Get()));
        } else {
            WriteFileBytes(handle_, text, lstrlenA(text));
        }
    }
    if (addLineEnd)
        WriteFileBytes(handle_, "\r\n", 2);
}

int TextStream::GetEncoding() const {
    // Open only ever sets a single flag, so the order of these tests matters only to the value
    // names.
    if (encodingFlags_ & TEXT_FLAG_UTF16LE)
        return TEXT_UTF16LE;
    if (encodingFlags_ & TEXT_FLAG_UTF16BE)
        return TEXT_UTF16BE;
    if (encodingFlags_ & TEXT_FLAG_UTF8)
        return TEXT_UTF8;
    return TEXT_ANSI;
}

BOOL TextStream::EnsureFinalNewline() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL wide = (encodingFlags_ & TEXT_FLAGS_UTF16) ? TRUE : FALSE;
    LONG unit = wide ? 2 : 1;
    // Length of the text after the mark; an empty text, including a file holding only the mark,
    // counts as already ending correctly, and a failed seek returns FALSE.
    LONG length = Seek(0, FILE_END);
    if (length <= 0)
        return length == 0 ? TRUE : FALSE;

    // With an odd UTF-16 length, a zero byte pads out the last unit and a line end is always
    // added.
    if (wide && (length & 1)) {
        // Completes the last code unit, so the line end starts on a unit boundary.
        const char zero = 0;
        WriteFileBytes(handle_, &zero, 1);
    } else {
        unsigned char last[2] = {0, 0};
        // Seek clamps at textStart_, so the last unit read never belongs to the mark.
        Seek(-unit, FILE_END);
        DWORD count = ReadFileBytes(handle_, last, (DWORD)unit);
        BOOL endsInLineFeed = FALSE;
        if (count == (DWORD)unit) {
            if (!wide)
                endsInLineFeed = last[0] == 0x0A;
            else if (encodingFlags_ & TEXT_FLAG_UTF16BE)
                endsInLineFeed = last[0] == 0x00 && last[1] == 0x0A;
            else
                endsInLineFeed = last[0] == 0x0A && last[1] == 0x00;
        }
        Seek(0, FILE_END);
        if (endsInLineFeed)
            return TRUE;
    }
    // FALSE tells the caller that a line end had to be appended.
    WriteLine(nullptr, TRUE);
    return FALSE;
}

TextStream* TextOpen(const char* path, FileOpenInfo* info, UINT mode, DWORD attributes) {
    TextStream* stream = new (std::nothrow) TextStream;
    if (!stream) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!stream->Open(path, mode, info, attributes)) {
        // Keeps Open's error across the delete, so the caller's GetLastError still reports why the
        // open failed.
        DWORD error = GetLastError();
        delete stream;
        SetLastError(error);
        return nullptr;
    }
    return stream;
}

BOOL TextClose(TextStream* stream) {
    if (!stream)
        return FALSE;
    BOOL closed = stream->Close();
    delete stream;
    return closed;
}

// Each wrapper returns a neutral result for a null stream: an invalid handle, 0, null, -1 or
// FALSE.
HANDLE TextGetHandle(TextStream* stream) {
    return stream ? stream->handle_ : INVALID_HANDLE_VALUE;
}

LONG TextSeek(TextStream* stream, LONG offset, DWORD origin) {
    return stream ? stream->Seek(offset, origin) : 0;
}

char* TextReadLine(TextStream* stream, char* buffer, int size, LONG* lineStart) {
    return stream ? stream->ReadLine(buffer, size, lineStart) : nullptr;
}

void TextWriteLine(TextStream* stream, const char* text) {
    if (stream)
        stream->WriteLine(text, TRUE);
}

void TextWrite(TextStream* stream, const char* text) {
    if (stream)
        stream->WriteLine(text, FALSE);
}

int TextGetEncoding(TextStream* stream) {
    return stream ? stream->GetEncoding() : -1;
}

BOOL TextEnsureFinalNewline(TextStream* stream) {
    return stream ? stream->EnsureFinalNewline() : FALSE;
}

static DWORD EncodingFlagsFromMode(UINT mode) {
    // When several encoding bits are set, UTF-16LE wins, then UTF-16BE, then UTF-8.
    if (mode & TEXT_UTF16LE)
        return TEXT_FLAG_UTF16LE;
    if (mode & TEXT_UTF16BE)
        return TEXT_FLAG_UTF16BE;
    if (mode & TEXT_UTF8)
        return TEXT_FLAG_UTF8;
    return 0;
}

static wchar_t SwapUnit(wchar_t unit) {
    return (wchar_t)(((unit & 0xFF) << 8) | ((unit >> 8) & 0xFF));
}

// A no-op overload so ReadRawLine compiles for byte units, which are never swapped.
static void SwapChunk(char*, int) {}

static void SwapChunk(wchar_t* units, int count) {
    for (int i = 0; i < count; ++i)
        units[i] = SwapUnit(units[i]);
}

// Reads one line of Unit into buffer (size in units, terminator included) and terminates it.
// Returns the units stored, or -1 at end of file. Only CR LF ends a line; a pair split between
// two chunks is found by reading one unit ahead. Units beyond the room are dropped, so the
// next call starts at the next line.
template <typename Unit>
static int ReadRawLine(HANDLE file, Unit* buffer, int size, LONG* lineStart, BOOL swapBytes) {
    const LONG unitBytes = (LONG)sizeof(Unit);
    // lineStart receives the raw file offset before any read, mark included.
    DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (lineStart)
        *lineStart = (LONG)position;
    if (size < 2)
        return -1;

    // One unit is kept back for the terminator written after the loop.
    int room = size - 1;
    int stored = 0;
    BOOL anyRead = FALSE;
    Unit chunk[CHUNK_UNITS];
    for (;;) {
        DWORD bytes = ReadFileBytes(file, chunk, sizeof(chunk));
        int count = (int)(bytes / unitBytes);
        if (count == 0)
            break; // end of file; a last odd byte of a UTF-16 file is no unit
        anyRead = TRUE;
        if (swapBytes)
            SwapChunk(chunk, count);

        int keep = count;
        BOOL lineEnds = FALSE;
        // Example for ANSI: 42 bytes read with CR LF at index 10 keeps 10 bytes and moves back 30,
        // so the next read starts right after the LF.
        for (int i = 0; i + 1 < count; ++i) {
            if (chunk[i] == (Unit)'\r' && chunk[i + 1] == (Unit)'\n') {
                keep = i;
                lineEnds = TRUE;
                SetFilePointer(file, -(LONG)(bytes - (DWORD)(i + 2) * unitBytes), nullptr,
                               FILE_CURRENT);
                break;
            }
        }
        // A CR as the chunk's last unit may begin a pair, so one unit is read ahead and put back
        // unless it is an LF.
        if (!lineEnds && chunk[count - 1] == (Unit)'\r') {
            Unit next = 0;
            DWORD extra = ReadFileBytes(file, &next, sizeof(next));
            if (extra == sizeof(next)) {
                if (swapBytes)
                    SwapChunk(&next, 1);
                if (next == (Unit)'\n') {
                    keep = count - 1;
                    lineEnds = TRUE;
                }
            }
            if (!lineEnds && extra > 0)
                SetFilePointer(file, -(LONG)extra, nullptr, FILE_CURRENT);
        }

        // Units past the room are dropped, but the loop still reads on to the line end so the file
        // is left at the next line.
        int copy = keep < room - stored ? keep : room - stored;
        if (copy > 0) {
            memcpy(buffer + stored, chunk, (size_t)copy * sizeof(Unit));
            stored += copy;
        }
        if (lineEnds)
            break;
    }
    buffer[stored] = 0;
    // -1 only when the first read found no unit; an empty line returns 0.
    return anyRead ? stored : -1;
}

// Converts units of UTF-16 into the ANSI code page, cut to size - 1 bytes without splitting
// a double-byte character, and terminated. FALSE only when memory is short.
static BOOL WideLineToAnsi(const wchar_t* wide, int units, char* buffer, int size) {
    buffer[0] = '\0';
    if (units <= 0)
        return TRUE;
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
    // A line that converts to nothing is stored as an empty string.
    if (bytes <= 0)
        return TRUE;
    char* ansi = (char*)malloc((size_t)bytes + 1);
    if (!ansi)
        return FALSE;
    bytes = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, bytes, nullptr, nullptr);
    int keep = 0;
    // Walks whole characters: with size 4 and a lead byte at index 2, the double-byte character
    // would end at byte 4, past the 3 bytes of room, so 2 bytes are kept.
    while (keep < bytes) {
        int step = IsDBCSLeadByte((BYTE)ansi[keep]) ? 2 : 1;
        if (keep + step > size - 1 || keep + step > bytes)
            break;
        keep += step;
    }
    memcpy(buffer, ansi, (size_t)keep);
    buffer[keep] = '\0';
    free(ansi);
    return TRUE;
}

// Converts length bytes of UTF-8 to at most size units of UTF-16 and from there to ANSI in
// buffer (size in bytes). Null when memory is short.
static char* Utf8LineToAnsi(const char* raw, int length, char* buffer, int size) {
    int units = length ? MultiByteToWideChar(UTF8_CODE_PAGE, 0, raw, length, nullptr, 0) : 0;
    if (units < 0)
        units = 0;
    wchar_t* wide = (wchar_t*)malloc(((size_t)units + 1) * sizeof(wchar_t));
    if (!wide)
        return nullptr;
    if (units)
        units = MultiByteToWideChar(UTF8_CODE_PAGE, 0, raw, length, wide, units);
    // Caps the line at size units and drops a trailing high surrogate so a pair is never split.
    if (units > size) {
        units = size;
        if (IS_HIGH_SURROGATE(wide[units - 1]))
            --units;
    }
    char* result = WideLineToAnsi(wide, units, buffer, size) ? buffer : nullptr;
    free(wide);
    return result;
}

static void WriteWideUnits(HANDLE file, const wchar_t* text, BOOL swapBytes) {
    int length = lstrlenW(text);
    // Little-endian text is written as it stands; big-endian text is swapped through a stack block
    // of 64 units, leaving the caller's string unchanged.
    if (!swapBytes) {
        WriteFileBytes(file, text, (DWORD)length * sizeof(wchar_t));
        return;
    }
    wchar_t block[SWAP_BLOCK_UNITS];
    for (int done = 0; done < length;) {
        int count = length - done < SWAP_BLOCK_UNITS ? length - done : SWAP_BLOCK_UNITS;
        for (int i = 0; i < count; ++i)
            block[i] = SwapUnit(text[done + i]);
        WriteFileBytes(file, block, (DWORD)count * sizeof(wchar_t));
        done += count;
    }
}
