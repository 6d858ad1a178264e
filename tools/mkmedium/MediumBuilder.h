// Builds the installation medium that the setup reads: the product's files stored under
// their source names, compressed where the name ends in an underscore.
#pragma once

#include <cstdint>
#include <string>

constexpr int MKMEDIUM_EXIT_OK = 0;
constexpr int MKMEDIUM_EXIT_USAGE = 1;  // bad command line
constexpr int MKMEDIUM_EXIT_FAILED = 2; // missing required file, no room, write error
constexpr uint64_t DISK_CLUSTER_BYTES = 512;

struct MediumOptions {
    std::string inputDir;        // product files under their installed names
    std::string setupProgram;    // SETUP.EXE to put on the medium (disk 1)
    std::string viewerInstaller; // stored as PDFXV.EX_; empty: none
    std::string outputDir;       // replaced as a whole once the medium is complete
    uint64_t diskSize = 0;       // bytes per disk; 0: one directory, no disk set
};

// Writes the medium; messages go to stdout (progress, warnings) and stderr (errors).
// Returns an MKMEDIUM_EXIT_ code. On failure nothing is left at outputDir that was not
// there before.
int BuildMedium(const MediumOptions& options);

// Compresses one file into the form lz32 expands; with stamp, first writes the component
// checksum stamp into the data (as for the main library). Keeps the source's last-write
// time. false with *error set on failure.
bool CompressFile(const std::string& source, const std::string& target, bool stamp,
                  std::string* error);
