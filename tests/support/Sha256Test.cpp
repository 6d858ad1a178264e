/*
 * Checks the SHA-256 helpers: incremental Begin/Add/End hashing against published vectors fed
 * whole and in pieces, hex parsing and formatting, hashing a whole file together with its size,
 * and the background worker that hashes a stream block by block. HashText is the reference the
 * other tests compare against. When a step fails it returns a message in place of a digest, so the
 * failing step shows up in the mismatch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestFiles.h"
#include "support/HashWorker.h"
#include "support/Sha256.h"

// Feeds the bytes in pieces of piece bytes, with a shorter last piece: 10 bytes with piece 4 go as
// 4, 4 and 2; empty input makes no Add call.
static std::string HashText(const std::string& bytes, size_t piece) {
    Sha256Hash hash;
    if (!BeginSha256(&hash))
        return "no provider";
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t count = bytes.size() - at < piece ? bytes.size() - at : piece;
        if (!AddSha256(&hash, bytes.data() + at, static_cast<DWORD>(count)))
            return "add failed";
    }
    BYTE digest[SHA256_DIGEST_BYTES];
    if (!EndSha256(&hash, digest))
        return "end failed";
    char text[SHA256_HEX_CHARS];
    return FormatSha256(digest, text, ARRAYSIZE(text));
}

// The published test vectors, fed whole and in pieces.
TEST(Sha256, KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // A piece of size + 1 sends each input in a single Add, while 7-byte pieces straddle the
        // 64-byte SHA-256 blocks, so both paths must agree.
        EXPECT_EQ(HashText(c.input, c.input.size() + 1), c.digest) << c.input.size() << " bytes";
        EXPECT_EQ(HashText(c.input, 7), c.digest) << c.input.size() << " bytes in pieces";
    }
}

TEST(Sha256, TextRoundTripAndRefusals) {
    BYTE digest[SHA256_DIGEST_BYTES];
    // Upper-case hex parses, and formatting gives lower case. Refused inputs: empty, 63 digits, 65
    // digits, and a 'g' at position 10.
    const char* good = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    ASSERT_TRUE(ParseSha256(good, digest));
    char text[SHA256_HEX_CHARS];
    EXPECT_STREQ(FormatSha256(digest, text, ARRAYSIZE(text)),
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string bad[] = {"", std::string(good).substr(0, 63), std::string(good) + "0",
                               std::string(good).replace(10, 1, "g")};
    for (const auto& b : bad)
        EXPECT_FALSE(ParseSha256(b.c_str(), digest)) << b;
}

// A short buffer gets whole digit pairs only, and its terminator.
TEST(Sha256, FormatIntoShortBuffers) {
    // Only the first three bytes are set and the rest are zero. A size of 1 or 2 has room for no
    // pair, 3 for one pair, and 6 for two pairs with one byte of room unused.
    BYTE digest[SHA256_DIGEST_BYTES] = {0xAB, 0xCD, 0xEF};
    const struct {
        int size;
        const char* text;
    } cases[] = {{1, ""}, {2, ""}, {3, "ab"}, {6, "abcd"}};
    for (const auto& c : cases) {
        char text[8] = "xxxxxxx";
        EXPECT_STREQ(FormatSha256(digest, text, c.size), c.text) << c.size;
    }
}

TEST(Sha256, FileHashAndSize) {
    ScratchDir dir;
    std::string bytes(200000, '\0');
    // The byte at i is i*31+7 truncated to char, so the 200000-byte file is not one repeated byte.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    ASSERT_TRUE(WriteWholeFile(dir.Join("f.bin"), bytes));
    BYTE digest[SHA256_DIGEST_BYTES];
    ULONGLONG size = 0;
    ASSERT_TRUE(HashFileSha256(dir.Join("f.bin").c_str(), digest, &size));
    EXPECT_EQ(size, bytes.size());
    char text[SHA256_HEX_CHARS];
    EXPECT_EQ(FormatSha256(digest, text, ARRAYSIZE(text)), HashText(bytes, 4096));
    // A missing file must make HashFileSha256 return FALSE.
    EXPECT_FALSE(HashFileSha256(dir.Join("missing.bin").c_str(), digest, &size));
}

// The worker's hash of a stream matches the published digest, block after block handed over
// from the same reused buffer; a cancelled stream leaves nothing behind for the next one.
TEST(BackgroundSha256, StreamsInTurnGiveTheirOwnDigests) {
    const std::string million(1000000, 'a');
    const char* millionDigest = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    BYTE digest[SHA256_DIGEST_BYTES];
    char text[SHA256_HEX_CHARS];
    // Three streams run in turn on the same worker. Round 1 cancels after "abc" and begins again,
    // so its digest covers only the million 'a's, while rounds 0 and 2 cover "abc" plus the
    // million.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(BeginBackgroundSha256());
        ASSERT_TRUE(AddBackgroundSha256("abc", 3));
        if (round == 1) {
            CancelBackgroundSha256();
            EXPECT_FALSE(EndBackgroundSha256(digest));
            ASSERT_TRUE(BeginBackgroundSha256());
        }
        char buffer[32768];
        for (size_t at = 0; at < million.size(); at += sizeof(buffer)) {
            size_t count =
                million.size() - at < sizeof(buffer) ? million.size() - at : sizeof(buffer);
            memcpy(buffer, million.data() + at, count);
            ASSERT_TRUE(AddBackgroundSha256(buffer, static_cast<DWORD>(count)));
            memset(buffer, 'x', sizeof(buffer)); // the block was copied: the buffer is free
        }
        ASSERT_TRUE(EndBackgroundSha256(digest));
        // Round 1 dropped its "abc" with the cancelled stream.
        std::string expected = round == 1 ? millionDigest : HashText("abc" + million, 4096);
        EXPECT_EQ(FormatSha256(digest, text, ARRAYSIZE(text)), expected) << round;
    }
    // After the last End there is no open stream, so Add and End both fail.
    EXPECT_FALSE(AddBackgroundSha256("abc", 3));
    EXPECT_FALSE(EndBackgroundSha256(digest));
}
