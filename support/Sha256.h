// SHA-256 of a stream of bytes: on the processor's SHA extensions where it has them (several
// times as fast), else from the system's cryptographic provider.
#pragma once

#include <windows.h>

constexpr int SHA256_DIGEST_BYTES = 32;
constexpr int SHA256_HEX_CHARS = 2 * SHA256_DIGEST_BYTES + 1; // terminator included

struct Sha256Hash {
    ULONG_PTR Provider; // HCRYPTPROV of its own to release, 0 when it uses the process's one
    ULONG_PTR Hash;     // HCRYPTHASH, 0 when none
    // On the processor's instructions instead (Provider and Hash stay 0).
    BOOL Direct;
    UINT32 State[8];
    BYTE Pending[64]; // the bytes of a block not yet complete
    DWORD PendingCount;
    ULONGLONG Length; // bytes added so far
};

// Starts a hash. FALSE when the system has no SHA-256 provider (then *hash is empty and the
// other calls fail).
BOOL BeginSha256(Sha256Hash* hash);
// As BeginSha256, always on the system's provider.
BOOL BeginSystemSha256(Sha256Hash* hash);
// Adds count bytes. FALSE when the hash was not started or the provider failed.
BOOL AddSha256(Sha256Hash* hash, const void* bytes, DWORD count);
// Ends the hash: digest receives SHA256_DIGEST_BYTES bytes. Releases the hash either way;
// FALSE when no digest could be made.
BOOL EndSha256(Sha256Hash* hash, BYTE* digest);
// Releases a hash that is not ended (a failed copy).
void CancelSha256(Sha256Hash* hash);
// The digest as lower-case hex digits; size in characters (SHA256_HEX_CHARS for the whole
// text). Returns text.
char* FormatSha256(const BYTE* digest, char* text, int size);
// Reads SHA256_HEX_CHARS - 1 hex digits (either case) into digest; FALSE when text is not
// exactly that.
BOOL ParseSha256(const char* text, BYTE* digest);
// The SHA-256 of the file at path in *digest and its size in *bytes. FALSE when it cannot be
// read.
BOOL HashFileSha256(const char* path, BYTE* digest, ULONGLONG* bytes);
// The same for a file already open for reading, from its current position to its end.
BOOL HashOpenFileSha256(HANDLE file, BYTE* digest, ULONGLONG* bytes);
