// The component checksum: the stamp a module carries at file offset 32 is this checksum of
// every other byte of the file. Shared by the setup and the medium builder.
#pragma once

#include <windows.h>

constexpr DWORD COMPONENT_STAMP_OFFSET = 32; // file offset of the little-endian stamp
constexpr DWORD COMPONENT_STAMP_BYTES = 4;

// Running state; start from all zero. Feeding data in pieces gives the same value as
// feeding it at once.
struct ChecksumState {
    DWORD Index; // always 0..3
    BYTE Sums[4];
};

// Feeds length bytes of data; returns the checksum so far (Sums read little-endian).
DWORD ComponentChecksum(const BYTE* data, DWORD length, ChecksumState* state);

// Checksum of a whole file image, skipping the stamp bytes (size in bytes).
DWORD ComputeComponentStamp(const BYTE* image, DWORD size);
// Writes that checksum into the image's stamp bytes. FALSE when size (bytes) is too small
// to hold the stamp.
BOOL StampComponentImage(BYTE* image, DWORD size);
