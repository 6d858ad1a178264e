// Compressed fixtures and media, made by the medium builder (MKMEDIUM.EXE in bin/).
#pragma once

#include <string>

// Runs MKMEDIUM.EXE with arguments (quote paths with spaces yourself). Returns its exit
// code, or -1 when it could not be started or did not finish in time.
int RunMediumBuilder(const std::string& arguments);
// The same, with what the builder printed to its standard output in *output.
int RunMediumBuilder(const std::string& arguments, std::string* output);

// Compresses source into target in the form lz32 expands; stamp writes the component
// checksum stamp first (for a main-library fixture). The target keeps the source's
// last-write time.
bool CompressFixture(const std::string& source, const std::string& target, bool stamp = false);

// bytes of letters from a generator started at seed: text that the builder's compression
// cannot shrink much, so it fills a disk.
std::string FillerText(size_t bytes, unsigned seed);
// Takes the manifest off a medium directory (or a disk of a set): a medium as it was made
// before the builder wrote one, which the setup installs unchecked. False when there was none.
bool RemoveManifest(const std::string& dir);

// The volume label the builder wrote for a disk directory (its .windows-label), without the
// line end.
std::string ReadLabel(const std::string& diskDir);
