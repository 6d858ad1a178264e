/*
 * Reads, checks, looks up and writes the MANIFEST.SHA of a medium directory. ReadMediumManifest
 * loads the whole file and checks the SHA-256 on its end line against every byte before that line.
 * It then cuts the body into CR LF lines in place and parses the header and one ManifestEntry per
 * line into a calloc'd array, which FreeMediumManifest releases. WriteMediumManifest builds the
 * same text in a MANIFEST_MAX_BYTES buffer, hashes it, appends the end line and replaces the file.
 * A read that fails after the file opens gives MANIFEST_DAMAGED and leaves the manifest empty.
 */
#include "install/MediumManifest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char ManifestFileName[] = "MANIFEST.SHA";

static const char ManifestTitle[] = "KLOVA medium manifest 1";
static const char DiskCountField[] = "disks ";
static const char EndField[] = "end ";
static const char LineEnd[] = "\r\n";
constexpr int LINE_END_CHARS = 2;
// The end line's length: "end " (4 bytes), the digest's hex digits and CR LF. CheckSelfHash looks
// for that line exactly this many bytes before the end of the file.
constexpr int END_LINE_CHARS = 4 + SHA256_HEX_CHARS - 1 + LINE_END_CHARS;
// Room for a name up to PATH_CHARS long, plus the disk, size and digest fields and the blanks
// between them.
constexpr int MANIFEST_LINE_CHARS = PATH_CHARS + 64 + SHA256_HEX_CHARS;
// Nineteen nines are 9999999999999999999, below ULONGLONG's 18446744073709551615, so ParseNumber
// cannot overflow. Any 20-digit number is refused, even one that would fit.
constexpr int MAX_DIGITS = 19; // below ULONGLONG's limit whatever the digits

static BOOL ReadWholeManifest(const char* path, char** text, DWORD* length, BOOL* missing);
static BOOL CheckSelfHash(const char* text, DWORD length, DWORD* bodyLength);
static BOOL ParseManifest(char* text, DWORD length, MediumManifest* manifest);
static BOOL ParseEntry(char* line, int diskCount, ManifestEntry* entry);
static BOOL ParseNumber(const char* text, ULONGLONG* value);
static char* CutLine(char** at, char* end);
static BOOL AppendText(char* text, DWORD size, DWORD* length, const char* part);

ManifestRead ReadMediumManifest(const char* dir, MediumManifest* manifest) {
    // Emptied first, so that FreeMediumManifest is harmless on every failure path and the caller
    // sees an empty manifest unless the result is MANIFEST_READ.
    manifest->DiskCount = 0;
    manifest->Count = 0;
    manifest->Entries = nullptr;
    char path[PATH_CHARS];
    // A joined path that does not fit is treated as no manifest, not as damage.
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, ManifestFileName))
        return MANIFEST_MISSING;
    char* text = nullptr;
    DWORD length = 0;
    BOOL missing = FALSE;
    if (!ReadWholeManifest(path, &text, &length, &missing))
        return missing ? MANIFEST_MISSING : MANIFEST_DAMAGED;
    DWORD bodyLength = 0;
    BOOL read =
        CheckSelfHash(text, length, &bodyLength) && ParseManifest(text, bodyLength, manifest);
    free(text);
    if (!read)
        FreeMediumManifest(manifest);
    return read ? MANIFEST_READ : MANIFEST_DAMAGED;
}

void FreeMediumManifest(MediumManifest* manifest) {
    free(manifest->Entries);
    manifest->Entries = nullptr;
    manifest->Count = 0;
    manifest->DiskCount = 0;
}

const ManifestEntry* FindManifestEntry(const MediumManifest* manifest, const char* name) {
    for (int i = 0; i < manifest->Count; ++i) {
        // A linear, case-insensitive search; with duplicate names, the first line wins.
        if (lstrcmpiA(manifest->Entries[i].Name, name) == 0)
            return &manifest->Entries[i];
    }
    return nullptr;
}

BOOL WriteMediumManifest(const char* dir, const MediumManifest* manifest) {
    char path[PATH_CHARS];
    if (!JoinPathChecked(path, ARRAYSIZE(path), dir, ManifestFileName)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // The whole file is built in memory before anything is written, so a failure leaves any
    // existing file as it was.
    char* text = static_cast<char*>(malloc(MANIFEST_MAX_BYTES));
    if (!text) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    DWORD length = 0;
    char line[MANIFEST_LINE_CHARS];
    snprintf(line, ARRAYSIZE(line), "%s%s%s%d%s", ManifestTitle, LineEnd, DiskCountField,
             manifest->DiskCount, LineEnd);
    BOOL fits = AppendText(text, MANIFEST_MAX_BYTES, &length, line);
    for (int i = 0; fits && i < manifest->Count; ++i) {
        const ManifestEntry* entry = &manifest->Entries[i];
        char digest[SHA256_HEX_CHARS];
        FormatSha256(entry->Sha256, digest, ARRAYSIZE(digest));
        // snprintf returns the length it would have written, so a value at or above the buffer
        // size means the line was cut.
        int written = snprintf(line, ARRAYSIZE(line), "%s %d %llu %s%s", entry->Name, entry->Disk,
                               entry->Bytes, digest, LineEnd);
        // A line break inside a name would start a line of its own when read back.
        fits = written > 0 && written < (int)ARRAYSIZE(line) && entry->Name[0] &&
               !strpbrk(entry->Name, "\r\n") && AppendText(text, MANIFEST_MAX_BYTES, &length, line);
    }
    BYTE selfHash[SHA256_DIGEST_BYTES];
    Sha256Hash hash;
    // The digest covers exactly the bytes appended so far: the same span CheckSelfHash hashes, up
    // to the end line.
    BOOL hashed = fits && BeginSha256(&hash);
    if (hashed && !(AddSha256(&hash, text, length) && EndSha256(&hash, selfHash)))
        hashed = FALSE;
    if (hashed) {
        char digest[SHA256_HEX_CHARS];
        snprintf(line, ARRAYSIZE(line), "%s%s%s", EndField,
                 FormatSha256(selfHash, digest, ARRAYSIZE(digest)), LineEnd);
        fits = AppendText(text, MANIFEST_MAX_BYTES, &length, line);
    }
    BOOL written = FALSE;
    // The file is opened only when every line fit and was hashed, so an existing manifest is never
    // replaced by a partial one.
    if (!fits || !hashed) {
        SetLastError(ERROR_INVALID_DATA);
    } else {
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD done = 0;
            written = WriteFile(file, text, length, &done, nullptr) && done == length;
            // CloseHandle may change the last error, so WriteFile's error is saved and restored
            // for the caller.
            DWORD error = GetLastError();
            CloseHandle(file);
            SetLastError(error);
        }
    }
    free(text);
    return written;
}

// The whole file in a block from malloc, with a terminator after its length bytes. *missing
// tells a file that is not there from one that cannot be read.
static BOOL ReadWholeManifest(const char* path, char** text, DWORD* length, BOOL* missing) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *missing = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
                   GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
        return FALSE;
    }
    LARGE_INTEGER size;
    // A size of MANIFEST_MAX_BYTES or more is refused before allocating, so the DWORD cast in the
    // read below loses nothing.
    BOOL read = GetFileSizeEx(file, &size) && size.QuadPart < MANIFEST_MAX_BYTES;
    char* buffer =
        read ? static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart) + 1)) : nullptr;
    DWORD done = 0;
    read = buffer && ReadFile(file, buffer, static_cast<DWORD>(size.QuadPart), &done, nullptr) &&
           done == size.QuadPart;
    CloseHandle(file);
    if (!read) {
        free(buffer);
        return FALSE;
    }
    buffer[done] = '\0';
    *text = buffer;
    *length = done;
    return TRUE;
}

// The last line must be "end " and the SHA-256 of every byte before it.
static BOOL CheckSelfHash(const char* text, DWORD length, DWORD* bodyLength) {
    if (length < (DWORD)END_LINE_CHARS)
        return FALSE;
    // For example, a 500-byte file gives endAt = 500 - END_LINE_CHARS, the offset where "end "
    // must begin.
    DWORD endAt = length - END_LINE_CHARS;
    if (strncmp(text + endAt, EndField, lstrlenA(EndField)) != 0 ||
        strcmp(text + length - LINE_END_CHARS, LineEnd) != 0 ||
        (endAt > 0 && text[endAt - 1] != '\n'))
        return FALSE;
    char stored[SHA256_HEX_CHARS];
    // Copies at most ARRAYSIZE(stored) - 1 characters, which the fixed end-line length leaves as
    // the digest's digits.
    lstrcpynA(stored, text + endAt + lstrlenA(EndField), ARRAYSIZE(stored));
    BYTE expected[SHA256_DIGEST_BYTES];
    BYTE actual[SHA256_DIGEST_BYTES];
    Sha256Hash hash;
    if (!ParseSha256(stored, expected) || !BeginSha256(&hash))
        return FALSE;
    if (!AddSha256(&hash, text, endAt)) {
        // A hash that was begun is cancelled when adding the bytes fails.
        CancelSha256(&hash);
        return FALSE;
    }
    if (!EndSha256(&hash, actual) || memcmp(expected, actual, sizeof(actual)) != 0)
        return FALSE;
    *bodyLength = endAt;
    return TRUE;
}

// text holds length bytes of lines, each ending in CR LF; it is cut into its lines.
static BOOL ParseManifest(char* text, DWORD length, MediumManifest* manifest) {
    char* end = text + length;
    char* at = text;
    char* title = CutLine(&at, end);
    char* disks = CutLine(&at, end);
    ULONGLONG diskCount = 0;
    // The header must be exactly the title line, then "disks " followed by a number from 1 to
    // MANIFEST_MAX_DISKS.
    if (!title || strcmp(title, ManifestTitle) != 0 || !disks ||
        strncmp(disks, DiskCountField, lstrlenA(DiskCountField)) != 0 ||
        !ParseNumber(disks + lstrlenA(DiskCountField), &diskCount) || diskCount == 0 ||
        diskCount > MANIFEST_MAX_DISKS)
        return FALSE;
    manifest->DiskCount = static_cast<int>(diskCount);

    // Each entry line ends in LF, so counting LFs bounds the entry count. With none, calloc is
    // skipped, leaving Entries null and Count 0 for a disk that lists no files.
    int lines = 0;
    for (const char* p = at; p < end; ++p)
        lines += *p == '\n';
    if (lines > 0) {
        manifest->Entries = static_cast<ManifestEntry*>(calloc(lines, sizeof(ManifestEntry)));
        if (!manifest->Entries)
            return FALSE;
    }
    while (at < end) {
        char* line = CutLine(&at, end);
        // The Count >= lines guard keeps the writes inside the calloc'd array. A stray LF counted
        // above, not preceded by CR, is refused by CutLine's control-character check.
        if (!line || manifest->Count >= lines ||
            !ParseEntry(line, manifest->DiskCount, &manifest->Entries[manifest->Count]))
            return FALSE;
        ++manifest->Count;
    }
    return TRUE;
}

// "<name> <disk> <bytes> <sha256>", the fields after the name taken from the end.
static BOOL ParseEntry(char* line, int diskCount, ManifestEntry* entry) {
    char* fields[3];
    // Fields are split from the right. For example, "My File.txt 2 1000 <hex>" gives the digest,
    // bytes "1000", disk "2" and the name "My File.txt". A doubled blank leaves an empty field
    // that ParseNumber or ParseSha256 refuses.
    for (int i = 2; i >= 0; --i) {
        char* blank = strrchr(line, ' ');
        if (!blank)
            return FALSE;
        *blank = '\0';
        fields[i] = blank + 1;
    }
    ULONGLONG disk = 0;
    // The name must be non-empty and fit Name with its terminator. The disk must lie from 1 to the
    // header's count.
    if (!line[0] || lstrlenA(line) >= (int)ARRAYSIZE(entry->Name) ||
        !ParseNumber(fields[0], &disk) || disk == 0 || disk > (ULONGLONG)diskCount ||
        !ParseNumber(fields[1], &entry->Bytes) || !ParseSha256(fields[2], entry->Sha256))
        return FALSE;
    lstrcpynA(entry->Name, line, ARRAYSIZE(entry->Name));
    entry->Disk = static_cast<int>(disk);
    return TRUE;
}

// Decimal digits only, at least one.
static BOOL ParseNumber(const char* text, ULONGLONG* value) {
    int digits = lstrlenA(text);
    if (digits == 0 || digits > MAX_DIGITS)
        return FALSE;
    *value = 0;
    // Any non-digit, a sign or blank included, fails the whole number.
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return FALSE;
        *value = *value * 10 + static_cast<ULONGLONG>(*p - '0');
    }
    return TRUE;
}

// The line at *at without its CR LF (terminated in place), and *at moved past it; null when
// no complete line is left or the line holds another control character.
static char* CutLine(char** at, char* end) {
    char* line = *at;
    // p + 1 < end keeps p[1] inside the body. A last line without CR LF yields null.
    for (char* p = line; p + 1 < end; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            *p = '\0';
            *at = p + 2;
            // Tabs, and any other byte below a blank such as a lone CR or LF, are refused.
            for (const char* c = line; *c; ++c) {
                if (static_cast<unsigned char>(*c) < ' ')
                    return nullptr;
            }
            return line;
        }
    }
    return nullptr;
}

static BOOL AppendText(char* text, DWORD size, DWORD* length, const char* part) {
    DWORD partLength = lstrlenA(part);
    // Using >= keeps a byte for the terminator. With a size of 65536, the text reaches at most
    // 65535 bytes, under the reader's size limit.
    if (*length + partLength >= size)
        return FALSE;
    memcpy(text + *length, part, partLength);
    *length += partLength;
    text[*length] = '\0';
    return TRUE;
}
