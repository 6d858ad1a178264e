// The SZDD compressed-file form that lz32 expands: a 14-byte header, then LZSS over a
// 4096-byte window that starts filled with spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t SZDD_HEADER_BYTES = 14;
constexpr size_t SZDD_WINDOW_BYTES = 4096;
constexpr size_t SZDD_MIN_MATCH = 3;
constexpr size_t SZDD_MAX_MATCH = 18;

// Appends the compressed form of size bytes of data to out. lastChar is the character that
// the trailing underscore of the compressed file's name stands for. Files of 4 GB or more
// cannot be described by the header: false, out unchanged.
bool SzddEncode(const uint8_t* data, size_t size, char lastChar, std::vector<uint8_t>* out);
