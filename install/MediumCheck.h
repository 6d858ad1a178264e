// The check of each file copied from the installation medium against the manifest of the
// disk it comes from (install/MediumManifest.h), and the message that names a damaged medium.
//
// Only copies from the setup's source directory are checked. The manifest of the disk in the
// drive is read at the first such copy and kept until the disk changes. A disk without a
// manifest is installed unchecked ("medium not verified" in the log); a file the manifest
// does not list is copied unchecked too, and one it lists but the disk lacks is damage.
#pragma once

#include <windows.h>

#include "install/MediumManifest.h"

// What a copy of sourceDir\sourceName must give. *expected: its manifest entry, or null when
// the copy is not checked. FALSE when the disk's manifest is itself damaged: then the copy must
// not be made (the damage is reported, without a box under IFF_SILENT).
BOOL FindExpectedSourceFile(const char* sourceDir, const char* sourceName, DWORD flags,
                            const ManifestEntry** expected);
// A complete copy of expected's file wrote bytes with the SHA-256 sha256 (null when the system
// could not hash). FALSE, after reporting the damage, when either differs from the entry.
BOOL CheckCopiedSourceFile(const ManifestEntry* expected, ULONGLONG bytes, const BYTE* sha256,
                           DWORD flags);
// Reports expected's file as damaged: missing (readBytes 0 and missing TRUE), or unreadable
// or not expandable after readBytes bytes. No box under IFF_SILENT.
void ReportDamagedSourceFile(const ManifestEntry* expected, BOOL missing, ULONGLONG readBytes,
                             DWORD flags);
// The disk in the drive is now disk diskNumber of a set (0: the medium is no set; -1: as the
// start-up found it): its manifest is read at the next copy from it.
void ChangeMediumDisk(int diskNumber);
