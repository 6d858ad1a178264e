/*
 * Computes a four-byte running checksum of a module image and writes it into the image's own stamp
 * bytes. The checksum leaves those four bytes out: ComputeComponentStamp feeds the bytes before
 * offset 32, skips four, then feeds the rest with the same state. StampComponentImage then stores
 * the result low byte first.
 */
#include "install/Checksum.h"

DWORD ComponentChecksum(const BYTE* data, DWORD length, ChecksumState* state) {
    for (DWORD i = 0; i < length; ++i) {
        BYTE b = data[i];
        // The slot advances by one. Only when it lands off zero does the byte move it further, so
        // slot 0 is reached every fourth step at most.
        state->Index = (state->Index + 1) % 4;
        if (state->Index != 0)
            state->Index = (state->Index + b) % 4;
        state->Sums[state->Index] =
            static_cast<BYTE>(state->Sums[state->Index] + (b ^ state->Index));
    }
    return static_cast<DWORD>(state->Sums[0]) | static_cast<DWORD>(state->Sums[1]) << 8 |
           static_cast<DWORD>(state->Sums[2]) << 16 | static_cast<DWORD>(state->Sums[3]) << 24;
}

DWORD ComputeComponentStamp(const BYTE* image, DWORD size) {
    ChecksumState state = {};
    DWORD value = ComponentChecksum(
        image, size < COMPONENT_STAMP_OFFSET ? size : COMPONENT_STAMP_OFFSET, &state);
    // Checksumming resumes at byte 36. A 36-byte image gets no second call and keeps the first
    // call's value.
    DWORD rest = COMPONENT_STAMP_OFFSET + COMPONENT_STAMP_BYTES;
    if (size > rest)
        value = ComponentChecksum(image + rest, size - rest, &state);
    return value;
}

BOOL StampComponentImage(BYTE* image, DWORD size) {
    if (size < COMPONENT_STAMP_OFFSET + COMPONENT_STAMP_BYTES)
        return FALSE;
    DWORD value = ComputeComponentStamp(image, size);
    for (DWORD i = 0; i < COMPONENT_STAMP_BYTES; ++i)
        image[COMPONENT_STAMP_OFFSET + i] = static_cast<BYTE>(value >> (8 * i));
    return TRUE;
}
