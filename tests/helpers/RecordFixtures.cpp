/*
 * Writes the uninstaller's installation record under HKEY_LOCAL_MACHINE for tests. The
 * installation directory goes under the product key and the record key, and entries go below the
 * record. File entries carry the file's size and SHA-256 as they are at the time of the call.
 */
#include "ProductNames.h"
#include "RecordFixtures.h"

#include <wincrypt.h>

#include <cstdio>

#include "RegistryRead.h"

// Defined outside the anonymous namespace so that the header's extern declaration reaches it.
const char kRecordKey[] = "SOFTWARE\\KLOVA\\Record";

namespace {

// The SHA-256 of bytes as 64 lower-case hex digits, from the system's provider.
std::string Sha256Hex(const std::string& bytes) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string text;
    // A verify-only context is enough for hashing, since no key container is needed.
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return text;
    BYTE digest[32];
    DWORD size = sizeof(digest);
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), (DWORD)bytes.size(), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
        char hex[3];
        for (DWORD i = 0; i < size; ++i) {
            snprintf(hex, sizeof(hex), "%02x", digest[i]);
            text += hex;
        }
    }
    // A hash is destroyed only when CryptCreateHash made one; the text stays "" when any step
    // fails.
    if (hash)
        CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return text;
}

} // namespace

std::string RecordedFileData(const std::string& path) {
    // Sharing write access lets a file that is still open for writing elsewhere be read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char block[65536];
    DWORD count = 0;
    // Reads 64 KiB blocks until ReadFile fails or returns zero bytes at the end of the file.
    while (ReadFile(file, block, sizeof(block), &count, nullptr) && count > 0)
        bytes.append(block, count);
    CloseHandle(file);
    // A 5-byte file gives "5," and 64 hex digits; an empty file still gives a non-empty "0,"
    // entry.
    return std::to_string(bytes.size()) + "," + Sha256Hex(bytes);
}

bool WriteRecordedInstallation(const std::string& dir) {
    return WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath", dir) &&
           WriteRegText(HKEY_LOCAL_MACHINE, kProductKey, "IPath2", dir) &&
           WriteRegText(HKEY_LOCAL_MACHINE, kRecordKey, "Directory", dir);
}

bool WriteRecordEntry(const char* kindKey, const std::string& name, const std::string& data) {
    // Kind "Files" puts a value named by the path under Record\Files.
    return WriteRegText(HKEY_LOCAL_MACHINE, std::string(kRecordKey) + "\\" + kindKey, name.c_str(),
                        data);
}

bool WriteRecordedFile(const std::string& path) {
    std::string data = RecordedFileData(path);
    // Empty data means the file could not be opened, so no entry is written.
    return !data.empty() && WriteRecordEntry("Files", path, data);
}
