// The SHA-256 compression function on the processor's SHA extensions, where it has them.
#pragma once

#include <windows.h>

// TRUE when this processor offers the SHA extensions (with SSSE3 and SSE4.1).
BOOL HasSha256Instructions();
// Runs the compression function over count 64-byte blocks at data, updating state (the eight
// working words, a first). Only where HasSha256Instructions() is TRUE.
void CompressSha256Blocks(UINT32* state, const BYTE* data, size_t count);
