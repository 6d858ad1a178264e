// The installation media of the end-to-end tests, on one shelf for the whole test program:
// each medium is built when a test first asks for it, at most once per program, below one
// scratch folder that goes when the program ends.
//
// Every test shares what the shelf hands out, so no test may change it: a test that needs a
// medium damaged, cut down or run twice at once copies it first (CopyMedium) and changes the
// copy. A medium that could not be built fails each test that asks for it.
#pragma once

#include <cstddef>
#include <string>

#include "PreviousInstallation.h"

// The test product as WriteTestProduct writes it, and its medium.
const std::string& ShelfProduct();
const std::string& ShelfMedium();

// The size of NEW.TXT in the product of the disk set: a document too large to share a disk.
constexpr size_t kShelfBigDocumentBytes = 3 * 1024 * 1024;
// The test product with two large documents, NEW.TXT and BETA.TXT (beta-only), of text that
// compresses poorly.
const std::string& ShelfDiskProduct();
// That product as a set of three disks, DISK1 to DISK3 ("KLOVA1", "KLOVA2", "KLOVA3E"): the
// programs and drivers on the first, NEW.TXT alone on the second, the rest on the last.
const std::string& ShelfDiskSet();
// The same product on one medium: an installation whose copy takes a while.
const std::string& ShelfLargeMedium();

// The two releases: the older one (see BuildOldRelease) on a medium of its own; the newer one
// is ShelfProduct() on ShelfMedium().
const ReleaseMedia& ShelfReleases();

// Copies medium (a medium, or a disk set with its disk folders) into dir, which is made when
// missing. False when a file could not be copied.
bool CopyMedium(const std::string& medium, const std::string& dir);
