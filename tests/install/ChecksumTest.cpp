/*
 * Tests the component checksum. It covers one known value from a zeroed state, showing that the
 * result is the four Sums bytes read little-endian, and that feeding data in two pieces through
 * the same state matches one call over the whole. It also checks that the stamp written into an
 * image at bytes 32 to 35 covers every byte except those four.
 */
#include <gtest/gtest.h>

#include <vector>

#include "install/Checksum.h"

TEST(ComponentChecksum, ThreeBytesFromZeroState) {
    ChecksumState state = {};
    const BYTE abc[] = {'a', 'b', 'c'};
    // 0x0063C500 is the Sums bytes 0x00, 0xC5, 0x63, 0x00 read lowest first, as the checks below
    // confirm.
    EXPECT_EQ(ComponentChecksum(abc, 3, &state), 0x0063C500u);
    EXPECT_EQ(state.Index, 1u);
    EXPECT_EQ(state.Sums[0], 0x00);
    EXPECT_EQ(state.Sums[1], 0xC5);
    EXPECT_EQ(state.Sums[2], 0x63);
    EXPECT_EQ(state.Sums[3], 0x00);
}

TEST(ComponentChecksum, PiecesGiveTheSameValueAsOneCall) {
    std::vector<BYTE> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 37 + 11);
    ChecksumState whole = {};
    DWORD expected = ComponentChecksum(data.data(), static_cast<DWORD>(data.size()), &whole);
    // The cuts include empty first and second pieces (0 and 1000) and ends that fall inside a
    // group of four (1, 3, 5, 999), so state carried across calls must line up mid-group.
    const DWORD cuts[] = {0, 1, 3, 4, 5, 512, 999, 1000};
    for (DWORD cut : cuts) {
        ChecksumState pieces = {};
        ComponentChecksum(data.data(), cut, &pieces);
        DWORD value = ComponentChecksum(data.data() + cut, 1000 - cut, &pieces);
        EXPECT_EQ(value, expected) << "cut at " << cut;
    }
}

TEST(ComponentChecksum, StampCoversEverythingButItself) {
    std::vector<BYTE> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 7);
    ASSERT_TRUE(StampComponentImage(image.data(), static_cast<DWORD>(image.size())));
    // The stored stamp is read little-endian from bytes 32 to 35.
    DWORD stored = image[32] | image[33] << 8 | image[34] << 16 | image[35] << 24;
    EXPECT_EQ(ComputeComponentStamp(image.data(), static_cast<DWORD>(image.size())), stored);

    std::vector<BYTE> changed = image;
    changed[33] ^= 0xFF; // the stamp bytes themselves do not count
    EXPECT_EQ(ComputeComponentStamp(changed.data(), static_cast<DWORD>(changed.size())), stored);
    changed = image;
    // Byte 36 is the first byte after the stamp, and changing it must change the computed value.
    changed[36] ^= 0x01;
    EXPECT_NE(ComputeComponentStamp(changed.data(), static_cast<DWORD>(changed.size())), stored);

    BYTE tiny[35] = {};
    // A 35-byte image cannot hold bytes 32 to 35, so stamping must refuse it.
    EXPECT_FALSE(StampComponentImage(tiny, sizeof(tiny)));
}
