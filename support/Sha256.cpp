/*
 * Computes SHA-256 digests either with the processor's SHA instructions or through a CryptoAPI
 * hash object. BeginSha256 picks the path, testing the processor once per process. On the direct
 * path, Pending buffers partial 64-byte blocks and EndDirect adds the padding. On the other path,
 * Hash holds a handle created from one provider shared by the whole process. Calls go Begin, any
 * number of Add, then End or Cancel. The file helpers stream a file through that sequence in 64
 * KiB reads, and the hex helpers convert digests to and from text.
 */
#include "support/Sha256.h"

#include <wincrypt.h>

#include <cstring>

#include "support/Sha256Blocks.h"

constexpr DWORD HASH_READ_BYTES = 65536;

// The initial hash values of the SHA-256 standard, copied into State at each start on the direct
// path.
static const UINT32 InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

static void AddDirect(Sha256Hash* hash, const BYTE* bytes, DWORD count);
static void EndDirect(Sha256Hash* hash, BYTE* digest);

BOOL BeginSha256(Sha256Hash* hash) {
    static const BOOL direct = HasSha256Instructions();
    hash->Provider = 0;
    hash->Hash = 0;
    hash->Direct = direct;
    if (direct) {
        memcpy(hash->State, InitialState, sizeof(hash->State));
        hash->PendingCount = 0;
        hash->Length = 0;
        return TRUE;
    }
    return BeginSystemSha256(hash);
}

// Acquiring the provider costs milliseconds (it is looked up anew each time), more than hashing
// a small file: one is acquired for the process and kept.
static HCRYPTPROV GetSha256Provider() {
    // Holds the provider handle as a pointer so it can be published with an interlocked
    // compare-exchange; it is null until the first successful acquire and is never released
    // afterwards.
    static void* volatile shared = nullptr;
    void* known = shared;
    if (known)
        return reinterpret_cast<HCRYPTPROV>(known);
    HCRYPTPROV provider = 0;
    // The AES provider is the one that offers SHA-256 (from Windows XP SP3 on).
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return 0;
    // Stores provider only if shared is still null; known receives the previous value, so a
    // non-null result means another thread's handle was published first and this one must go.
    known = InterlockedCompareExchangePointer(&shared, reinterpret_cast<void*>(provider), nullptr);
    if (!known)
        return provider;
    // Another thread was first.
    CryptReleaseContext(provider, 0);
    return reinterpret_cast<HCRYPTPROV>(known);
}

BOOL BeginSystemSha256(Sha256Hash* hash) {
    hash->Provider = 0;
    hash->Hash = 0;
    hash->Direct = FALSE;
    HCRYPTPROV provider = GetSha256Provider();
    HCRYPTHASH handle = 0;
    if (!provider || !CryptCreateHash(provider, CALG_SHA_256, 0, 0, &handle))
        return FALSE;
    hash->Hash = handle;
    return TRUE;
}

BOOL AddSha256(Sha256Hash* hash, const void* bytes, DWORD count) {
    if (hash->Direct) {
        AddDirect(hash, static_cast<const BYTE*>(bytes), count);
        return TRUE;
    }
    // Fails for a hash whose start failed or that was already ended or cancelled, since those
    // leave Hash at 0.
    if (!hash->Hash)
        return FALSE;
    if (count == 0)
        return TRUE;
    return CryptHashData(hash->Hash, static_cast<const BYTE*>(bytes), count, 0);
}

BOOL EndSha256(Sha256Hash* hash, BYTE* digest) {
    if (hash->Direct) {
        EndDirect(hash, digest);
        hash->Direct = FALSE;
        return TRUE;
    }
    BOOL done = FALSE;
    if (hash->Hash) {
        DWORD size = SHA256_DIGEST_BYTES;
        done = CryptGetHashParam(hash->Hash, HP_HASHVAL, digest, &size, 0) &&
               size == SHA256_DIGEST_BYTES;
    }
    CancelSha256(hash);
    return done;
}

void CancelSha256(Sha256Hash* hash) {
    hash->Direct = FALSE;
    if (hash->Hash)
        CryptDestroyHash(hash->Hash);
    if (hash->Provider)
        CryptReleaseContext(hash->Provider, 0);
    hash->Hash = 0;
    hash->Provider = 0;
}

char* FormatSha256(const BYTE* digest, char* text, int size) {
    static const char Digits[] = "0123456789abcdef";
    if (size <= 0)
        return text;
    int at = 0;
    // at + 2 < size keeps room for two digits plus the terminator: size 65 gives all 64 digits,
    // while size 10 gives the first four bytes as eight digits.
    for (int i = 0; i < SHA256_DIGEST_BYTES && at + 2 < size; ++i) {
        text[at++] = Digits[digest[i] >> 4];
        text[at++] = Digits[digest[i] & 0x0F];
    }
    text[at] = '\0';
    return text;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

BOOL ParseSha256(const char* text, BYTE* digest) {
    for (int i = 0; i < SHA256_DIGEST_BYTES; ++i) {
        int high = HexValue(text[2 * i]);
        // Skipping the low digit when the high one is bad means a terminator at an even offset
        // stops the scan without reading past it.
        int low = high < 0 ? -1 : HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        digest[i] = static_cast<BYTE>(high << 4 | low);
    }
    return text[2 * SHA256_DIGEST_BYTES] == '\0';
}

BOOL HashFileSha256(const char* path, BYTE* digest, ULONGLONG* bytes) {
    *bytes = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL done = HashOpenFileSha256(file, digest, bytes);
    CloseHandle(file);
    return done;
}

BOOL HashOpenFileSha256(HANDLE file, BYTE* digest, ULONGLONG* bytes) {
    *bytes = 0;
    Sha256Hash hash;
    BYTE* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, HASH_READ_BYTES));
    // Begin is only attempted when the buffer exists; the later cancel and free are guarded on
    // buffer for the same reason.
    BOOL done = buffer && BeginSha256(&hash);
    while (done) {
        DWORD count = 0;
        if (!ReadFile(file, buffer, HASH_READ_BYTES, &count, nullptr)) {
            done = FALSE;
            break;
        }
        if (count == 0)
            break;
        done = AddSha256(&hash, buffer, count);
        *bytes += count;
    }
    if (done)
        done = EndSha256(&hash, digest);
    else if (buffer)
        CancelSha256(&hash);
    if (buffer)
        HeapFree(GetProcessHeap(), 0, buffer);
    return done;
}

static void AddDirect(Sha256Hash* hash, const BYTE* bytes, DWORD count) {
    hash->Length += count;
    // Tops up a partial block first: with 10 bytes pending and 100 added, 54 complete the block
    // and 46 go on to the block loop.
    if (hash->PendingCount) {
        DWORD take = 64 - hash->PendingCount < count ? 64 - hash->PendingCount : count;
        memcpy(hash->Pending + hash->PendingCount, bytes, take);
        hash->PendingCount += take;
        bytes += take;
        count -= take;
        if (hash->PendingCount < 64)
            return;
        CompressSha256Blocks(hash->State, hash->Pending, 1);
        hash->PendingCount = 0;
    }
    // Whole blocks are compressed straight from the caller's bytes; the remainder, count % 64 (46
    // in the example), waits in Pending for the next call.
    CompressSha256Blocks(hash->State, bytes, count / 64);
    memcpy(hash->Pending, bytes + (count & ~63u), count % 64);
    hash->PendingCount = count % 64;
}

// The padding: a one bit, zeros, and the length in bits, big-endian, closing a block.
static void EndDirect(Sha256Hash* hash, BYTE* digest) {
    // Taken before the padding is added, because AddDirect counts the tail in Length as well.
    ULONGLONG bits = hash->Length * 8;
    BYTE tail[128] = {0x80};
    // Sizes the zero fill so the 8 length bytes end a block: 10 pending bytes give 46 tail bytes
    // plus 8, making 64, and 60 pending give 60 plus 8, making 128, two blocks.
    DWORD tailCount = (hash->PendingCount < 56 ? 56 : 120) - hash->PendingCount;
    for (int i = 0; i < 8; ++i)
        tail[tailCount + i] = static_cast<BYTE>(bits >> (56 - 8 * i));
    AddDirect(hash, tail, tailCount + 8);
    // Writes each state word out big-endian to form the digest.
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<BYTE>(hash->State[i] >> 24);
        digest[4 * i + 1] = static_cast<BYTE>(hash->State[i] >> 16);
        digest[4 * i + 2] = static_cast<BYTE>(hash->State[i] >> 8);
        digest[4 * i + 3] = static_cast<BYTE>(hash->State[i]);
    }
}
