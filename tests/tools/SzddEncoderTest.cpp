/*
 * Checks that SzddEncode output is expanded by the system's lz32 back to the exact input. Each
 * parameterised case builds an input, compresses it with 'L' as the header's stored character and
 * checks the header size and a worst-case length bound. It then writes the result to a scratch
 * file, expands it with LZInit/LZRead and compares both the declared length and the bytes. A
 * separate test requires repetitive text and a long zero run to shrink by fixed ratios.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <lzexpand.h>

#include <random>
#include <string>
#include <vector>

#include "SzddEncoder.h"
#include "TestFiles.h"

namespace {

// Expands a compressed file through the system's lz32, as the setup does.
bool ExpandWithLz32(const std::string& path, std::string* bytes, LONG* declaredLength) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // LZInit takes an INT file handle, so the HANDLE is narrowed; the same value is compared with
    // LZInit's result on the next test.
    INT handle = static_cast<INT>(reinterpret_cast<INT_PTR>(file));
    INT lz = LZInit(handle);
    if (lz < 0 || lz == handle) {
        CloseHandle(file);
        return false; // an error, or lz32 did not recognise the header
    }
    *declaredLength = LZSeek(lz, 0, 2);
    // Seeking with origin 2 reports the expanded length from the header; origin 0 then rewinds so
    // the read loop starts at the first expanded byte.
    LZSeek(lz, 0, 0);
    bytes->clear();
    char buffer[4096];
    INT count;
    // LZRead returns a positive count per block, 0 at the end and a negative code on error; either
    // of the last two ends the loop.
    while ((count = LZRead(lz, buffer, ARRAYSIZE(buffer))) > 0)
        bytes->append(buffer, static_cast<size_t>(count));
    LZClose(lz);
    // Succeeds only when the loop stopped at the end of the data, not on an error code.
    return count == 0;
}

// One round-trip input: label becomes the test's name and make builds the bytes afresh for each
// run.
struct RoundTripCase {
    const char* label;
    std::string (*make)();
};

std::string MakeEmpty() {
    return std::string();
}
std::string MakeOneByte() {
    return std::string(1, '\x7F');
}
std::string MakeRepeatedByte() {
    // A single long run far longer than any one match, so the encoder must chain many references
    // over the same byte.
    return std::string(300000, '\0');
}
std::string MakeRandom() {
    // A fixed seed keeps the input identical on every run; random bytes hardly match, which tests
    // the worst-case size bound.
    std::mt19937 generator(20261213);
    std::string bytes(200000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}
std::string MakeText() {
    std::string text;
    // Lines are appended until the text reaches at least 100000 bytes; the numbers vary with i, so
    // lines repeat only in part.
    for (int i = 0; text.size() < 100000; ++i)
        text += "PU" + std::to_string(i * 7 % 10000) + "," + std::to_string(i * 13 % 7000) +
                ";PD;SP" + std::to_string(i % 8) + ";LBKLOVA plot " + std::to_string(i) + "\x03\n";
    return text;
}
// Several megabytes with long and short repeats, spaces (the decoder's initial window)
// and stretches of noise, crossing the window size many times.
std::string MakeSeveralMegabytes() {
    std::mt19937 generator(8);
    std::string bytes;
    bytes.reserve(5 << 20);
    // The input opens with spaces.
    bytes.append(40, ' ');
    while (bytes.size() < (5u << 20)) {
        unsigned kind = generator() % 4;
        size_t length = 1 + generator() % 600;
        // The back-reference is taken only past 5000 bytes, so a distance of at most 4200 never
        // reaches before the start; when length exceeds distance the copy reads bytes it has just
        // appended and produces a repeat.
        if (kind == 0 && bytes.size() > 5000) {
            size_t distance = 1 + generator() % 4200;
            size_t from = bytes.size() - distance;
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(bytes[from + i]);
        } else if (kind == 1) {
            // A run of one random byte value, 1 to 600 bytes long.
            bytes.append(length, static_cast<char>(generator() & 0xFF));
        } else {
            // Noise of uppercase letters, which matches only by chance.
            for (size_t i = 0; i < length; ++i)
                bytes.push_back(static_cast<char>(generator() % 26 + 'A'));
        }
    }
    return bytes;
}

class SzddRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SzddRoundTrip, Lz32ExpandsWhatWeCompress) {
    std::string original = GetParam().make();
    std::vector<uint8_t> packed;
    ASSERT_TRUE(SzddEncode(reinterpret_cast<const uint8_t*>(original.data()), original.size(), 'L',
                           &packed));
    // Even the empty input must produce a full header.
    ASSERT_GE(packed.size(), SZDD_HEADER_BYTES);
    // Offset 9 of the header holds the character passed to SzddEncode.
    EXPECT_EQ(packed[9], 'L');
    // Worst case: one flag byte per eight literals.
    EXPECT_LE(packed.size(), SZDD_HEADER_BYTES + original.size() + (original.size() + 7) / 8);

    ScratchDir dir("szdd");
    // A medium-style name ending in an underscore.
    std::string path = dir.Join("FILE.DL_");
    ASSERT_TRUE(WriteWholeFile(path, std::string(packed.begin(), packed.end())));
    std::string expanded;
    LONG declared = -1;
    ASSERT_TRUE(ExpandWithLz32(path, &expanded, &declared));
    // The length lz32 reads from the header must equal the input size; for the empty case it must
    // be 0.
    EXPECT_EQ(declared, static_cast<LONG>(original.size()));
    // Sizes are compared first so a mismatch stops before comparing large buffers.
    ASSERT_EQ(expanded.size(), original.size());
    EXPECT_TRUE(expanded == original);
}

const RoundTripCase ROUND_TRIP_CASES[] = {
    {"Empty", MakeEmpty},   {"OneByte", MakeOneByte}, {"RepeatedByte", MakeRepeatedByte},
    {"Random", MakeRandom}, {"Text", MakeText},       {"SeveralMegabytes", MakeSeveralMegabytes},
};

// The fourth argument turns each case's label into its test name, for example
// Data/SzddRoundTrip.Lz32ExpandsWhatWeCompress/Random.
INSTANTIATE_TEST_SUITE_P(Data, SzddRoundTrip, testing::ValuesIn(ROUND_TRIP_CASES),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(SzddEncoder, RepeatsCompressWell) {
    std::string text = MakeText();
    std::vector<uint8_t> packed;
    ASSERT_TRUE(
        SzddEncode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 'T', &packed));
    // The partly repeating text must at least halve.
    EXPECT_LT(packed.size(), text.size() / 2);

    std::vector<uint8_t> run;
    std::string zeros = MakeRepeatedByte();
    ASSERT_TRUE(
        SzddEncode(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size(), 'T', &run));
    // 18 bytes per two-byte reference, plus the flag bytes.
    EXPECT_LT(run.size(), zeros.size() / 8);
}

} // namespace
