/*
 * Detects the SHA extensions with CPUID and runs the SHA-256 compression function on them.
 * CompressSha256Blocks rearranges the eight state words into the two-register layout the
 * instructions use. It processes each 64-byte block in sixteen groups of four rounds and adds each
 * block's result to the state it started from. It converts the state back before storing it.
 */
#include "support/Sha256Blocks.h"

#include <cpuid.h>
#include <immintrin.h>

// Round constants, four per group of rounds.
alignas(16) static const UINT32 RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

BOOL HasSha256Instructions() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return FALSE;
    // CPUID leaf 1 reports SSSE3 in ECX bit 9 and SSE4.1 in bit 19; both are required, since the
    // byte shuffle, the alignr and the blend come from them.
    const unsigned ssse3 = 1u << 9, sse41 = 1u << 19;
    if ((ecx & (ssse3 | sse41)) != (ssse3 | sse41))
        return FALSE;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return FALSE;
    // Leaf 7, subleaf 0, reports the SHA extensions in EBX bit 29.
    return (ebx & (1u << 29)) != 0;
}

// The stack of a thread may be aligned to 4 bytes only; the vectors want 16.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer)) void
CompressSha256Blocks(UINT32* state, const BYTE* data, size_t count) {
    // The words arrive big-endian.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, data += 64) {
        __m128i savedAbef = abef;
        __m128i savedCdgh = cdgh;
        // A ring of four vectors holding the last sixteen schedule words; group g overwrites slot
        // g % 4, whose words are no longer needed after this group.
        __m128i words[4];
        for (int group = 0; group < 16; ++group) {
            __m128i w;
            if (group < 4) {
                w = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)),
                    byteOrder);
            } else {
                // W[t] from W[t-16], W[t-15], W[t-7] and W[t-2], four at a time.
                __m128i x0 = words[group % 4];
                __m128i x1 = words[(group + 1) % 4];
                __m128i x2 = words[(group + 2) % 4];
                __m128i x3 = words[(group + 3) % 4];
                // For group g, x0 to x3 hold W[4g-16..4g-13], W[4g-12..4g-9], W[4g-8..4g-5] and
                // W[4g-4..4g-1]; the alignr supplies the W[t-7] terms of the four new words.
                w = _mm_sha256msg1_epu32(x0, x1);
                w = _mm_add_epi32(w, _mm_alignr_epi8(x3, x2, 4));
                w = _mm_sha256msg2_epu32(w, x3);
            }
            words[group % 4] = w;
            // Adds this group's four round constants; the aligned load relies on the alignas(16)
            // of RoundConstants.
            __m128i message = _mm_add_epi32(
                w, _mm_load_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * group])));
            // Each rnds2 runs two rounds on the low two words of message; the shuffle moves words
            // 2 and 3 down for the next two rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        // Adds the block's input state, completing the compression of this block.
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}
