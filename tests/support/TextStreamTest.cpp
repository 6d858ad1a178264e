/*
 * Tests TextStream, which reads and writes text files as ANSI lines whatever their stored
 * encoding. A byte order mark picks UTF-8, UTF-16LE or UTF-16BE when an existing file is opened,
 * and new files get the mark of their encoding. Only CR LF ends a line, text is converted to and
 * from the ANSI code page, and Seek positions count from the first byte after the mark. The tests
 * build files with WriteWholeFile and EncodeText, open them through the class or the flat Text*
 * functions, and compare lines, positions and raw bytes read back with ReadWholeFile.
 */
#include <gtest/gtest.h>

#include "EncodedText.h"
#include "TestFiles.h"
#include "support/TextStream.h"

#include <random>
#include <string>
#include <vector>

// The four encodings as the mode bits Open takes; they are combined and tested with & below, so
// each is its own bit.
static const UINT AllEncodings[] = {TEXT_ANSI, TEXT_UTF8, TEXT_UTF16LE, TEXT_UTF16BE};

// Label for traces only; any value not listed, TEXT_ANSI included, shows as ANSI.
static std::string EncodingName(UINT encoding) {
    switch (encoding) {
    case TEXT_UTF8:
        return "UTF-8";
    case TEXT_UTF16LE:
        return "UTF-16LE";
    case TEXT_UTF16BE:
        return "UTF-16BE";
    default:
        return "ANSI";
    }
}

// Reads every line with a buffer of size bytes.
static std::vector<std::string> ReadAllLines(TextStream& stream, int size) {
    std::vector<std::string> lines;
    // Stops at the first ReadLine that returns null, at end of file or on a failed call; each line
    // is copied out before the buffer is reused.
    std::vector<char> buffer((size_t)size);
    while (stream.ReadLine(buffer.data(), size, nullptr))
        lines.push_back(buffer.data());
    return lines;
}

// Builds a string that keeps embedded zero bytes, which converting a plain literal would cut at
// the first zero.
static std::string Bytes(const char* text, size_t length) {
    return std::string(text, length);
}

TEST(TextStream, RecognisesTheByteOrderMark) {
    struct Case {
        std::string bytes;
        int encoding;
        LONG textLength; // Seek(0, FILE_END): the bytes after the mark
    };
    // Open is given TEXT_UTF16BE in the mode, yet an existing file's own mark decides the
    // encoding. A file without a complete mark is ANSI, and its partial mark bytes, such as two
    // bytes of the UTF-8 mark or one byte of a UTF-16 mark, count as text.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "ab",
         (int)TEXT_UTF8, 2},
        {"\xEF\xBB\xBF", (int)TEXT_UTF8, 0},
        {"\xEF\xBBx", (int)TEXT_ANSI, 3},
        {"\xEF\xBB", (int)TEXT_ANSI, 2},
        {Bytes("\xFE\xFF\0a", 4), (int)TEXT_UTF16BE, 2},
        {Bytes("\xFF\xFE"
               "a\0",
               4),
         (int)TEXT_UTF16LE, 2},
        {"\xFF\xFE", (int)TEXT_UTF16LE, 0},
        {"\xFF", (int)TEXT_ANSI, 1},
        {"x", (int)TEXT_ANSI, 1},
        {"", (int)TEXT_ANSI, 0},
        {"plain", (int)TEXT_ANSI, 5},
    };
    ScratchDir dir;
    std::string path = dir.Join("mark.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READ | TEXT_UTF16BE, nullptr, 0));
        EXPECT_EQ(stream.GetEncoding(), c.encoding);
        // Position 0 is the first byte after the mark, so Seek(0, FILE_END) gives the text length
        // without the mark.
        EXPECT_EQ(stream.Seek(0, FILE_CURRENT), 0);
        EXPECT_EQ(stream.Seek(0, FILE_END), c.textLength);
        EXPECT_TRUE(stream.Close());
    }
}

// On an empty file ReadLine returns null but still reports the start offset 0.
TEST(TextStream, EmptyFileHasNoLine) {
    ScratchDir dir;
    std::string path = dir.Join("empty.txt");
    ASSERT_TRUE(WriteWholeFile(path, ""));
    TextStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
    char line[16] = "untouched";
    LONG start = -1;
    EXPECT_EQ(stream.ReadLine(line, ARRAYSIZE(line), &start), nullptr);
    EXPECT_EQ(start, 0);
}

// Opened with OF_WRITE the mark is not read, so the stream is ANSI with its text starting at byte
// 0: the 2-byte mark and 4 bytes of text give a length of 6. A write-only stream yields no line.
TEST(TextStream, FileOpenedWriteOnlyIsAnsiFromByteZero) {
    ScratchDir dir;
    std::string path = dir.Join("wo.txt");
    ASSERT_TRUE(WriteWholeFile(path, EncodeText(L"ab", TEXT_UTF16LE)));
    TextStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), OF_WRITE, nullptr, 0));
    EXPECT_EQ(stream.GetEncoding(), (int)TEXT_ANSI);
    EXPECT_EQ(stream.Seek(0, FILE_END), 6);
    char line[16];
    stream.Seek(0, FILE_BEGIN);
    EXPECT_EQ(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
}

TEST(TextStream, OnlyCarriageReturnLineFeedEndsALine) {
    ScratchDir dir;
    std::string path = dir.Join("lines.txt");
    // Lone LF and lone CR stay inside a line, and an empty line between two CR LFs comes back as
    // "". Starts are counted in characters: "ghi" begins after the 9 characters of "abc\ndef\r\n".
    const std::wstring text = L"abc\ndef\r\nghi\rjkl\r\n\r\nlast";
    const std::vector<std::string> expected = {"abc\ndef", "ghi\rjkl", "", "last"};
    const LONG starts[] = {0, 9, 18, 20};
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(EncodingName(encoding));
        ASSERT_TRUE(WriteWholeFile(path, EncodeText(text, encoding)));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
        ASSERT_EQ(stream.GetEncoding(), (int)encoding);
        // UTF-16 stores two bytes per character, so the expected byte offsets double.
        LONG unit = (encoding & (TEXT_UTF16LE | TEXT_UTF16BE)) ? 2 : 1;
        char line[64];
        for (size_t i = 0; i < expected.size(); ++i) {
            LONG start = -1;
            ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), &start), nullptr) << i;
            EXPECT_EQ(line, expected[i]);
            EXPECT_EQ(start, starts[i] * unit);
        }
        LONG start = -1;
        EXPECT_EQ(stream.ReadLine(line, ARRAYSIZE(line), &start), nullptr);
        // At end of file, start reports where a further line would begin, which is the whole text
        // length.
        EXPECT_EQ(start, (LONG)text.size() * unit);
    }
}

// A 300-character line read into 10 bytes gives its first 9 characters. The rest of that line is
// skipped, not returned as the next line.
TEST(TextStream, LongLineIsCutAndTheNextLineFollows) {
    ScratchDir dir;
    std::string path = dir.Join("long.txt");
    std::wstring longLine;
    for (int i = 0; i < 300; ++i)
        longLine += (wchar_t)(L'a' + i % 26);
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(EncodingName(encoding));
        ASSERT_TRUE(WriteWholeFile(path, EncodeText(longLine + L"\r\nnext\r\n", encoding)));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
        char line[10];
        ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
        EXPECT_EQ(std::string(line), "abcdefghi");
        ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
        EXPECT_EQ(std::string(line), "next");
    }
}

// Sizes 0 and 1, and a null buffer, read nothing and leave the stream where it was, so the size-2
// call still gets "a". It also skips the rest of that line, so the next call gives "c".
TEST(TextStream, BufferBelowTwoBytesReadsNothing) {
    ScratchDir dir;
    std::string path = dir.Join("small.txt");
    ASSERT_TRUE(WriteWholeFile(path, "ab\r\ncd"));
    TextStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
    char line[4] = "xyz";
    EXPECT_EQ(stream.ReadLine(line, 0, nullptr), nullptr);
    EXPECT_EQ(stream.ReadLine(line, 1, nullptr), nullptr);
    EXPECT_EQ(stream.ReadLine(nullptr, 4, nullptr), nullptr);
    ASSERT_NE(stream.ReadLine(line, 2, nullptr), nullptr);
    EXPECT_EQ(std::string(line), "a");
    ASSERT_NE(stream.ReadLine(line, 2, nullptr), nullptr);
    EXPECT_EQ(std::string(line), "c");
}

// The reader fetches 42 units at a time: a line end whose CR is the last unit of a chunk is
// found by reading one unit ahead.
TEST(TextStream, LineEndAcrossChunkBoundary) {
    struct Case {
        std::wstring text;
        std::vector<std::string> lines;
    };
    // 41 characters fill all but the last unit of the first 42-unit chunk, so the character after
    // them is the chunk's last unit. In order, the cases show that CR LF split across chunks ends
    // the line, a lone CR does not, a CR at end of file stays in the line, one more character
    // moves CR LF into the next chunk, and in CR CR LF the first CR is kept.
    const std::string head(41, 'x');
    const std::wstring wideHead(41, L'x');
    const Case cases[] = {
        {wideHead + L"\r\nnext", {head, "next"}},
        {wideHead + L"\rnext", {head + "\rnext"}},
        {wideHead + L"\r", {head + "\r"}},
        {wideHead + L"y\r\nnext", {head + "y", "next"}},
        {wideHead + L"\r\r\nnext", {head + "\r", "next"}},
    };
    ScratchDir dir;
    std::string path = dir.Join("chunk.txt");
    for (UINT encoding : AllEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(EncodingName(encoding) + " " + testing::PrintToString(c.lines));
            ASSERT_TRUE(WriteWholeFile(path, EncodeText(c.text, encoding)));
            TextStream stream;
            ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
            EXPECT_EQ(ReadAllLines(stream, 128), c.lines);
        }
    }
}

// Characters outside ASCII in every encoding must come back exactly as ToAnsi converts them.
TEST(TextStream, TextOutsideAsciiIsConvertedToTheAnsiCodePage) {
    const std::wstring line1 = L"Gr\x00FC\x00DF Stra\x00DF"
                               L"e";
    const std::wstring line2 = L"caf\x00E9 \x00C5ngstr\x00F6m";
    ScratchDir dir;
    std::string path = dir.Join("intl.txt");
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(EncodingName(encoding));
        ASSERT_TRUE(WriteWholeFile(path, EncodeText(line1 + L"\r\n" + line2, encoding)));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
        std::vector<std::string> expected = {ToAnsi(line1), ToAnsi(line2)};
        EXPECT_EQ(ReadAllLines(stream, 64), expected);
    }
}

TEST(TextStream, ConvertedLineIsCutToTheBuffer) {
    // Two-byte UTF-8 characters: the raw line is longer than the buffer, the ANSI one is cut.
    const std::wstring text = std::wstring(30, L'\x00E4') + L"\r\nnext";
    ScratchDir dir;
    std::string path = dir.Join("cut.txt");
    for (UINT encoding : {TEXT_UTF8, TEXT_UTF16LE, TEXT_UTF16BE}) {
        SCOPED_TRACE(EncodingName(encoding));
        ASSERT_TRUE(WriteWholeFile(path, EncodeText(text, encoding)));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READ, nullptr, 0));
        // An 8-byte buffer holds the ANSI form of 7 characters and the terminator; the rest of the
        // line is dropped and "next" follows.
        char line[8];
        ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
        EXPECT_EQ(std::string(line), ToAnsi(std::wstring(7, L'\x00E4')));
        ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
        EXPECT_EQ(std::string(line), "next");
    }
}

// Creating a file writes the mark of the requested encoding, none for TEXT_ANSI or mode 0, and
// each WriteLine converts its ANSI text into that encoding. The stream stands at position 0 just
// after the mark, and reading back through the same stream after Seek gives both lines.
TEST(TextStream, NewFileGetsTheMarkAndLineEndsOfItsEncoding) {
    const std::wstring text = L"A\x00E4";
    const std::string ansi = ToAnsi(text);
    struct Case {
        UINT mode;
        int encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {0, (int)TEXT_ANSI, ansi + "\r\n" + ansi},
        {TEXT_ANSI, (int)TEXT_ANSI, ansi + "\r\n" + ansi},
        {TEXT_UTF8, (int)TEXT_UTF8, "\xEF\xBB\xBF" + std::string("A\xC3\xA4\r\nA\xC3\xA4")},
        {TEXT_UTF16LE, (int)TEXT_UTF16LE,
         Bytes("\xFF\xFE"
               "A\0\xE4\0\r\0\n\0A\0\xE4\0",
               14)},
        {TEXT_UTF16BE, (int)TEXT_UTF16BE, Bytes("\xFE\xFF\0A\0\xE4\0\r\0\n\0A\0\xE4", 14)},
        // Several encoding bits: UTF-16LE wins over UTF-16BE, which wins over UTF-8.
        {TEXT_UTF16LE | TEXT_UTF16BE | TEXT_UTF8, (int)TEXT_UTF16LE,
         Bytes("\xFF\xFE"
               "A\0\xE4\0\r\0\n\0A\0\xE4\0",
               14)},
        {TEXT_UTF16BE | TEXT_UTF8, (int)TEXT_UTF16BE,
         Bytes("\xFE\xFF\0A\0\xE4\0\r\0\n\0A\0\xE4", 14)},
    };
    ScratchDir dir;
    std::string path = dir.Join("new.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READWRITE | OF_CREATE | c.mode, nullptr, 0));
        EXPECT_EQ(stream.GetEncoding(), c.encoding);
        EXPECT_EQ(stream.Seek(0, FILE_CURRENT), 0);
        // TRUE appends CR LF and FALSE does not, so each expected file holds exactly one line end,
        // between the two texts.
        stream.WriteLine(ansi.c_str(), TRUE);
        stream.WriteLine(ansi.c_str(), FALSE);
        // Read back through the stream, as a caller would.
        stream.Seek(0, FILE_BEGIN);
        EXPECT_EQ(ReadAllLines(stream, 32), std::vector<std::string>({ansi, ansi}));
        ASSERT_TRUE(stream.Close());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(TextStream, BigEndianFileStartsWithMarkAndWritesSwappedUnits) {
    ScratchDir dir;
    std::string path = dir.Join("be.txt");
    // TextWriteLine adds CR LF after "A", while TextWrite with null or empty text adds nothing.
    // The file is therefore the big-endian mark followed by "A", CR and LF as big-endian units.
    TextStream* stream = TextOpen(path.c_str(), nullptr, OF_WRITE | OF_CREATE | 0x80000, 0);
    ASSERT_NE(stream, nullptr);
    TextWriteLine(stream, "A");
    TextWrite(stream, nullptr);
    TextWrite(stream, "");
    EXPECT_TRUE(TextClose(stream));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    EXPECT_EQ(bytes, Bytes("\xFE\xFF\0A\0\r\0\n", 8));
}

TEST(TextStream, MarkThatCannotBeWrittenLeavesAnAnsiStream) {
    ScratchDir dir;
    std::string path = dir.Join("readonly.txt");
    TextStream stream;
    // OF_READ with OF_CREATE creates the file without the right to write the mark.
    ASSERT_TRUE(stream.Open(path.c_str(), OF_READ | OF_CREATE | TEXT_UTF8, nullptr, 0));
    // The mark could not be written, so the stream falls back to ANSI and the file stays empty.
    EXPECT_EQ(stream.GetEncoding(), (int)TEXT_ANSI);
    EXPECT_EQ(stream.Seek(0, FILE_END), 0);
    ASSERT_TRUE(stream.Close());
    std::string bytes = "?";
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    EXPECT_EQ(bytes, "");
}

// Null text writes nothing of its own: TRUE still adds the line end in the stream's encoding and
// FALSE adds nothing. EncodeText(L"\r\n") gives the mark plus one CR LF.
TEST(TextStream, NullTextWritesOnlyTheLineEnd) {
    ScratchDir dir;
    std::string path = dir.Join("null.txt");
    for (UINT encoding : AllEncodings) {
        SCOPED_TRACE(EncodingName(encoding));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_WRITE | OF_CREATE | encoding, nullptr, 0));
        stream.WriteLine(nullptr, TRUE);
        stream.WriteLine(nullptr, FALSE);
        ASSERT_TRUE(stream.Close());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        EXPECT_EQ(bytes, EncodeText(L"\r\n", encoding));
    }
}

TEST(TextStream, EnsureFinalNewline) {
    struct Case {
        UINT encoding;
        std::string before; // bytes after the mark
        BOOL result;
        std::string after;
    };
    // TRUE means the text is empty or already ends with LF, with or without CR; otherwise CR LF is
    // appended and the result is FALSE. In UTF-16 only a whole unit counts, so the bytes "\n\x01"
    // are not an LF, and an odd trailing byte is first padded with a zero byte. A single "\n" byte
    // in UTF-16LE becomes "\n\0" and then gets CR LF.
    const Case cases[] = {
        {TEXT_ANSI, "", TRUE, ""},
        {TEXT_ANSI, "ab\n", TRUE, "ab\n"},
        {TEXT_ANSI, "ab\r\n", TRUE, "ab\r\n"},
        {TEXT_ANSI, "ab", FALSE, "ab\r\n"},
        {TEXT_ANSI, "ab\r", FALSE, "ab\r\r\n"},
        {TEXT_UTF8, "", TRUE, ""},
        {TEXT_UTF8, "a\n", TRUE, "a\n"},
        {TEXT_UTF8, "a", FALSE, "a\r\n"},
        {TEXT_UTF16LE, Bytes("a\0\n\0", 4), TRUE, Bytes("a\0\n\0", 4)},
        {TEXT_UTF16LE, Bytes("a\0", 2), FALSE, Bytes("a\0\r\0\n\0", 6)},
        {TEXT_UTF16LE, Bytes("\n\x01", 2), FALSE, Bytes("\n\x01\r\0\n\0", 6)},
        {TEXT_UTF16LE, Bytes("a\0b", 3), FALSE, Bytes("a\0b\0\r\0\n\0", 8)},
        {TEXT_UTF16LE, Bytes("\n", 1), FALSE, Bytes("\n\0\r\0\n\0", 6)},
        {TEXT_UTF16BE, Bytes("\0a\0\n", 4), TRUE, Bytes("\0a\0\n", 4)},
        {TEXT_UTF16BE, Bytes("\0a", 2), FALSE, Bytes("\0a\0\r\0\n", 6)},
        {TEXT_UTF16BE, Bytes("\0a\0", 3), FALSE, Bytes("\0a\0\0\0\r\0\n", 8)},
    };
    ScratchDir dir;
    std::string path = dir.Join("final.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodingName(c.encoding) + " " + testing::PrintToString(c.before));
        std::string mark = EncodeText(L"", c.encoding);
        ASSERT_TRUE(WriteWholeFile(path, mark + c.before));
        TextStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), OF_READWRITE, nullptr, 0));
        ASSERT_EQ(stream.GetEncoding(), (int)c.encoding);
        EXPECT_EQ(stream.EnsureFinalNewline(), c.result);
        // The stream is left at the end of the text, after any line end that was appended.
        EXPECT_EQ(stream.Seek(0, FILE_CURRENT), (LONG)c.after.size());
        ASSERT_TRUE(stream.Close());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(path, &bytes));
        EXPECT_EQ(bytes, mark + c.after);
    }
}

TEST(TextStream, SeekStaysAtOrAfterTheTextStart) {
    ScratchDir dir;
    std::string path = dir.Join("seek.txt");
    // Three mark bytes precede the 11 characters of text, and Seek never goes below the text
    // start: negative targets are clamped to 0.
    ASSERT_TRUE(WriteWholeFile(path, EncodeText(L"abcdef\r\nxyz", TEXT_UTF8)));
    TextStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), OF_READWRITE, nullptr, 0));
    EXPECT_EQ(stream.Seek(2, FILE_BEGIN), 2);
    EXPECT_EQ(stream.Seek(-5, FILE_CURRENT), 0);
    char line[16];
    ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
    EXPECT_EQ(std::string(line), "abcdef");
    EXPECT_EQ(stream.Seek(-3, FILE_BEGIN), 0);
    EXPECT_EQ(stream.Seek(0, FILE_END), 11);
    // From the end at 11, moving back 2 gives 9.
    EXPECT_EQ(stream.Seek(-2, FILE_CURRENT), 9);
    EXPECT_EQ(stream.Seek(-100, FILE_END), 0);
    ASSERT_NE(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
    EXPECT_EQ(std::string(line), "abcdef");
    // Writing at position 0 must leave the mark alone.
    stream.Seek(-100, FILE_END);
    // Overwrites the first three characters in place, after the mark, without a line end.
    stream.WriteLine("ABC", FALSE);
    ASSERT_TRUE(stream.Close());
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes));
    EXPECT_EQ(bytes, EncodeText(L"ABCdef\r\nxyz", TEXT_UTF8));
}

TEST(TextStream, OpenFailsAndCloseReports) {
    ScratchDir dir;
    std::string missing = dir.Join("missing.txt");
    FileOpenInfo info = {};
    TextStream stream;
    // A failed Open fills FileOpenInfo with the error and the full path. The unopened stream then
    // refuses everything: Close and EnsureFinalNewline give FALSE, ReadLine null, Seek 0, and
    // WriteLine creates no file.
    EXPECT_FALSE(stream.Open(missing.c_str(), OF_READ, &info, 0));
    EXPECT_EQ(info.lastError, (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(info.fullPath), missing);
    EXPECT_FALSE(stream.Close());
    char line[8];
    EXPECT_EQ(stream.ReadLine(line, ARRAYSIZE(line), nullptr), nullptr);
    EXPECT_EQ(stream.Seek(0, FILE_END), 0);
    EXPECT_FALSE(stream.EnsureFinalNewline());
    stream.WriteLine("x", TRUE);
    EXPECT_FALSE(PathExists(missing));

    // Clearing the error first shows that the error seen after a null result comes from TextOpen's
    // failed open.
    SetLastError(0);
    EXPECT_EQ(TextOpen(missing.c_str(), nullptr, OF_READ, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    // OF_EXIST opens nothing, so there is no file to read.
    std::string present = dir.Join("present.txt");
    ASSERT_TRUE(WriteWholeFile(present, "abc"));
    EXPECT_FALSE(stream.Open(present.c_str(), OF_EXIST, &info, 0));
    // A null path is refused, and TextGetHandle of a null stream gives INVALID_HANDLE_VALUE.
    EXPECT_FALSE(stream.Open(nullptr, OF_READ, nullptr, 0));
    EXPECT_EQ(TextGetHandle(nullptr), INVALID_HANDLE_VALUE);
}

TEST(TextStream, OpeningAgainReleasesTheFirstFile) {
    ScratchDir dir;
    std::string first = dir.Join("first.txt");
    std::string second = dir.Join("second.txt");
    ASSERT_TRUE(WriteWholeFile(first, "1"));
    ASSERT_TRUE(WriteWholeFile(second, EncodeText(L"2", TEXT_UTF16LE)));
    TextStream* stream = TextOpen(first.c_str(), nullptr, OF_READ, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(DeleteFileA(first.c_str())); // open files cannot be deleted
    // Opening a second file on an open stream releases the first, which can then be deleted, and
    // takes the new file's own mark.
    EXPECT_TRUE(stream->Open(second.c_str(), OF_READ, nullptr, 0));
    EXPECT_EQ(TextGetEncoding(stream), (int)TEXT_UTF16LE);
    EXPECT_TRUE(DeleteFileA(first.c_str()));
    EXPECT_NE(TextGetHandle(stream), INVALID_HANDLE_VALUE);
    char line[8];
    ASSERT_NE(TextReadLine(stream, line, ARRAYSIZE(line), nullptr), nullptr);
    EXPECT_EQ(std::string(line), "2");
    EXPECT_TRUE(TextClose(stream));
}

TEST(TextStream, FlatFunctionsAcceptANullStream) {
    char line[8] = "x";
    LONG start = 7;
    // Each flat function given a null stream returns its failure value and leaves outputs
    // untouched: start keeps 7 and TextGetEncoding gives -1.
    EXPECT_EQ(TextReadLine(nullptr, line, ARRAYSIZE(line), &start), nullptr);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(TextGetEncoding(nullptr), -1);
    EXPECT_EQ(TextSeek(nullptr, 5, FILE_BEGIN), 0);
    EXPECT_EQ(TextGetHandle(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(TextEnsureFinalNewline(nullptr));
    EXPECT_FALSE(TextClose(nullptr));
    TextWriteLine(nullptr, "x");
    TextWrite(nullptr, "x");
}

// Random lines (with lone CRs, LFs and tabs inside) written through the stream in each
// encoding come back as the same lines, whatever the chunk boundaries they cross.
TEST(TextStream, RandomLinesRoundTripThroughWriteAndRead) {
    // A fixed seed lets a failing round be replayed; the trace prints it together with the round
    // number.
    const unsigned seed = 20261213;
    std::mt19937 random(seed);
    const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\t', 'z'};
    ScratchDir dir;
    std::string path = dir.Join("random.txt");
    for (int round = 0; round < 120; ++round) {
        // Up to 7 lines of up to 119 characters each, drawn from letters, space, CR, LF and tab.
        std::vector<std::string> lines((size_t)(random() % 8));
        for (auto& line : lines) {
            int length = (int)(random() % 120);
            for (int i = 0; i < length; ++i)
                line += alphabet[random() % sizeof(alphabet)];
            // A CR right before the line end would make CR CR LF: a line of its own there.
            if (!line.empty() && line.back() == '\r')
                line.back() = 'r';
            size_t crlf;
            // Each CR LF inside a line becomes R LF, since CR LF would end the line on reading.
            while ((crlf = line.find("\r\n")) != std::string::npos)
                line[crlf] = 'R';
        }
        // One of the four encodings, picked at random.
        UINT encoding = AllEncodings[random() % 4];
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " " +
                     EncodingName(encoding));
        // Deleted so that nothing from the previous round remains in the file.
        DeleteFileA(path.c_str());
        {
            // The writer's scope ends before the reader opens the file, without an explicit Close.
            TextStream writer;
            ASSERT_TRUE(writer.Open(path.c_str(), OF_WRITE | OF_CREATE | encoding, nullptr, 0));
            for (const auto& line : lines)
                writer.WriteLine(line.c_str(), TRUE);
        }
        TextStream reader;
        ASSERT_TRUE(reader.Open(path.c_str(), OF_READ, nullptr, 0));
        EXPECT_EQ(reader.GetEncoding(), (int)encoding);
        // A 200-byte buffer holds any generated line, so no line is cut.
        ASSERT_EQ(ReadAllLines(reader, 200), lines);
    }
}
