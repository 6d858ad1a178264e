// SHA-256 of one stream of blocks at a time, hashed on a thread of its own while the caller
// goes on with the next block. The copy engine's work (expanding, writing) and the hash then
// share the time of two processors instead of adding up on one.
#pragma once

#include <windows.h>

// Starts the hash of a new stream; a stream still open is cancelled first. FALSE when no
// hash could be started (then the stream has no digest).
BOOL BeginBackgroundSha256();
// Hands count bytes to the hash (they are copied: the caller may reuse its buffer at once).
// FALSE when the stream has no hash any more (not started, or the provider failed).
BOOL AddBackgroundSha256(const void* bytes, DWORD count);
// Waits for the blocks handed over and puts the digest (SHA256_DIGEST_BYTES) into digest.
// FALSE when the stream has no digest. The stream is closed either way.
BOOL EndBackgroundSha256(BYTE* digest);
// Closes the stream without a digest.
void CancelBackgroundSha256();
