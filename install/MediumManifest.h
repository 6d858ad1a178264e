// The manifest of a disk of the installation medium: what each file the disk carries must
// give when it is installed, so that a damaged disk is found before its files are.
//
// "MANIFEST.SHA" in the disk's directory, plain ASCII text, each line ending in CR LF:
//
//   KLOVA medium manifest 1
//   disks <count>                              the number of disks of the medium (1: no set)
//   <name> <disk> <bytes> <sha256>             one line per file the disk carries
//   end <sha256>
//
// <name> is the file's name on the medium (the last three fields are separated by single
// blanks and read from the end of the line, so a name may hold blanks). <disk> is the disk that
// carries it, <bytes> and <sha256> are the size and the SHA-256 (64 lower-case hex digits) of
// the bytes it gives: the expanded bytes for a file in lz32's compressed form, the file as
// stored for the others. The last line holds the SHA-256 of every byte before it, so a
// damaged manifest is told from a damaged file.
#pragma once

#include <windows.h>

#include "support/FilePath.h"
#include "support/Sha256.h"

extern const char ManifestFileName[]; // "MANIFEST.SHA"

constexpr int MANIFEST_MAX_BYTES = 65536; // a larger file is no manifest of ours
constexpr int MANIFEST_MAX_DISKS = 999;   // as many as a disk label can number

struct ManifestEntry {
    char Name[PATH_CHARS];
    int Disk;
    ULONGLONG Bytes;
    BYTE Sha256[SHA256_DIGEST_BYTES];
};

struct MediumManifest {
    int DiskCount;
    int Count;
    ManifestEntry* Entries; // Count entries, from malloc
};

enum ManifestRead {
    MANIFEST_MISSING, // the directory has no manifest
    MANIFEST_READ,    // *manifest holds it; free it with FreeMediumManifest
    MANIFEST_DAMAGED, // there is one, but it cannot be read or fails its own check
};

// Reads the manifest in dir. *manifest is empty unless MANIFEST_READ.
ManifestRead ReadMediumManifest(const char* dir, MediumManifest* manifest);
void FreeMediumManifest(MediumManifest* manifest);
// The entry for name (any case), or null.
const ManifestEntry* FindManifestEntry(const MediumManifest* manifest, const char* name);
// Writes manifest as dir\MANIFEST.SHA, replacing a file there. FALSE (GetLastError set) when
// it cannot be written or an entry cannot be written as a line of it.
BOOL WriteMediumManifest(const char* dir, const MediumManifest* manifest);
