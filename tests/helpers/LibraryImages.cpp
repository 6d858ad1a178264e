/*
 * Builds in-memory copies of bin/ modules with a fresh component stamp. For the main library it
 * also rewrites the version word after its marker and, optionally, the pre-release flag.
 */
#include "LibraryImages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "TestFiles.h"
#include "install/Checksum.h"

static void StampImage(std::string* image) {
    StampComponentImage(reinterpret_cast<BYTE*>(&(*image)[0]), static_cast<DWORD>(image->size()));
}

std::string MainLibraryImage(DWORD version, bool beta, bool stamp) {
    std::string image;
    EXPECT_TRUE(ReadWholeFile(BinDirectory() + "KLOVAW32.DLL", &image));
    size_t tag = image.find("KLOVA-VN");
    EXPECT_NE(tag, std::string::npos);
    if (tag == std::string::npos)
        return image;
    // The version word sits right after the eight-byte "KLOVA-VN" marker and is written in the
    // machine's byte order.
    memcpy(&image[tag + 8], &version, sizeof(version));
    if (beta) {
        const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'}; // VS_FIXEDFILEINFO
        size_t fixed = image.find(std::string(signature, 4));
        EXPECT_NE(fixed, std::string::npos);
        if (fixed == std::string::npos)
            return image;
        DWORD flags = VS_FF_PRERELEASE;
        // The whole dwFileFlags word is replaced, so any other fixed-info flag is cleared when
        // beta is set.
        memcpy(&image[fixed + offsetof(VS_FIXEDFILEINFO, dwFileFlags)], &flags, sizeof(flags));
    }
    if (stamp)
        StampImage(&image);
    return image;
}

std::string StampedCopyOf(const char* binName) {
    std::string image;
    EXPECT_TRUE(ReadWholeFile(BinDirectory() + binName, &image));
    StampImage(&image);
    return image;
}
