// MKMEDIUM /VERIFY: checks a built medium against the manifests on its disks.
#pragma once

#include <string>

constexpr int MKMEDIUM_EXIT_DAMAGED = 3; // the medium is damaged or incomplete

// Checks mediumDir: one directory with a manifest (a medium, or one disk of a set), or a disk
// set (DISK1, DISK2 ...: every disk its manifests count must be there). Every file a manifest
// lists is read (expanded where the setup expands it) and compared with its entry. Prints each
// fault and a closing line to stdout. Returns MKMEDIUM_EXIT_OK when whole,
// MKMEDIUM_EXIT_DAMAGED when anything is damaged or missing, MKMEDIUM_EXIT_FAILED when
// mediumDir holds no manifest at all.
int VerifyMedium(const std::string& mediumDir);
