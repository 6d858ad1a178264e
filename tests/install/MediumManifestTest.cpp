// The manifest of a disk, written and read back; a damaged one is told from a missing one.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "install/MediumManifest.h"
#include "support/Sha256.h"

namespace {

// Every hash byte is set to fill, so the written hex is fill's two digits repeated once per digest
// byte.
ManifestEntry Entry(const char* name, int disk, ULONGLONG bytes, BYTE fill) {
    ManifestEntry entry = {};
    lstrcpynA(entry.Name, name, ARRAYSIZE(entry.Name));
    entry.Disk = disk;
    entry.Bytes = bytes;
    memset(entry.Sha256, fill, sizeof(entry.Sha256));
    return entry;
}

// FormatSha256 writes into the local text buffer. The result is copied into the returned
// std::string before that buffer goes out of scope.
std::string Sha256Hex(const std::string& bytes) {
    Sha256Hash hash;
    BYTE digest[SHA256_DIGEST_BYTES] = {};
    EXPECT_TRUE(BeginSha256(&hash));
    EXPECT_TRUE(AddSha256(&hash, bytes.data(), static_cast<DWORD>(bytes.size())));
    EXPECT_TRUE(EndSha256(&hash, digest));
    char text[SHA256_HEX_CHARS];
    return FormatSha256(digest, text, ARRAYSIZE(text));
}

// body with a correct closing line: a manifest that passes its own check.
std::string Sealed(const std::string& body) {
    return body + "end " + Sha256Hex(body) + "\r\n";
}

class MediumManifestTest : public testing::Test {
  protected:
    std::string ManifestPath() const { return dir_.Join("MANIFEST.SHA"); }

    ManifestRead Read(MediumManifest* manifest) {
        return ReadMediumManifest(dir_.Path().c_str(), manifest);
    }

    ScratchDir dir_{"mft"};
};

TEST_F(MediumManifestTest, WrittenManifestReadsBackEntryForEntry) {
    // The rows cover a name with a blank, size 0, and 12345678901, a size above the 32-bit limit
    // of 4294967295.
    std::vector<ManifestEntry> entries = {Entry("HP7475.DR_", 2, 4096, 0xA5),
                                          Entry("KLOVA Setup.exe", 2, 0, 0x00),
                                          Entry("PDFXVDe.xm_", 2, 12345678901ull, 0xFF)};
    MediumManifest written = {3, static_cast<int>(entries.size()), entries.data()};
    ASSERT_TRUE(WriteMediumManifest(dir_.Path().c_str(), &written));

    std::string text;
    ASSERT_TRUE(ReadWholeFile(ManifestPath(), &text));
    // 34 is the length of "KLOVA medium manifest 1\r\n" (25) plus "disks 3\r\n" (9).
    EXPECT_EQ(text.substr(0, 34), "KLOVA medium manifest 1\r\ndisks 3\r\n");
    std::string a5;
    for (int i = 0; i < SHA256_DIGEST_BYTES; ++i)
        a5 += "a5";
    // Each entry takes one CRLF line of name, disk, size and lowercase hex, in the given order.
    // The blank inside "KLOVA Setup.exe" stays part of the name.
    EXPECT_NE(text.find("\r\nHP7475.DR_ 2 4096 " + a5 + "\r\nKLOVA Setup.exe 2 0 "),
              std::string::npos);
    size_t endAt = text.rfind("end ");
    ASSERT_NE(endAt, std::string::npos);
    // The seal's hash covers the text up to the last "end ".
    EXPECT_EQ(text.substr(endAt), "end " + Sha256Hex(text.substr(0, endAt)) + "\r\n");

    MediumManifest read;
    ASSERT_EQ(Read(&read), MANIFEST_READ);
    EXPECT_EQ(read.DiskCount, 3);
    ASSERT_EQ(read.Count, 3);
    for (int i = 0; i < read.Count; ++i) {
        EXPECT_STREQ(read.Entries[i].Name, entries[i].Name);
        EXPECT_EQ(read.Entries[i].Disk, 2);
        EXPECT_EQ(read.Entries[i].Bytes, entries[i].Bytes);
        EXPECT_EQ(memcmp(read.Entries[i].Sha256, entries[i].Sha256, SHA256_DIGEST_BYTES), 0);
    }
    // Lookup ignores case and returns a pointer into read.Entries. The expanded name HP7475.DRV
    // does not match the listed HP7475.DR_.
    EXPECT_EQ(FindManifestEntry(&read, "hp7475.dr_"), &read.Entries[0]);
    EXPECT_EQ(FindManifestEntry(&read, "KLOVA Setup.exe"), &read.Entries[1]);
    EXPECT_EQ(FindManifestEntry(&read, "HP7475.DRV"), nullptr);
    // Releases the entries that the read allocated.
    FreeMediumManifest(&read);
}

TEST_F(MediumManifestTest, NoManifestIsMissingNotDamaged) {
    MediumManifest read;
    // An absent file and an absent directory both give MISSING, with Count zeroed.
    EXPECT_EQ(Read(&read), MANIFEST_MISSING);
    EXPECT_EQ(read.Count, 0);
    EXPECT_EQ(ReadMediumManifest(dir_.Join("nowhere").c_str(), &read), MANIFEST_MISSING);
}

TEST_F(MediumManifestTest, DamagedManifestsAreToldApart) {
    // Sixty-four '7's are well-formed hex of the right length. Only the seal and the layout decide
    // these cases.
    const std::string hash(64, '7');
    const std::string body = "KLOVA medium manifest 1\r\ndisks 2\r\nHPGL2.DR_ 1 100 " + hash +
                             "\r\nREADME.TXT 1 20 " + hash + "\r\n";
    const std::string good = Sealed(body);
    std::string flipped = good;
    // Turns "100" into "200" while the seal still hashes the old text, so only the seal check can
    // catch it.
    flipped[body.find("100")] = '2'; // one byte of an entry, the seal as it was
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one byte of an entry changed", flipped},
        {"cut short", good.substr(0, good.size() / 2)},
        {"closing line cut", good.substr(0, good.size() - 3)},
        {"no closing line", body},
        {"bytes after the closing line", good + "x\r\n"},
        {"lines ending in LF only", Sealed("KLOVA medium manifest 1\ndisks 2\n")},
        {"another title", Sealed("KLOVA medium manifest 2\r\ndisks 2\r\n")},
        {"no disk count", Sealed("KLOVA medium manifest 1\r\nHPGL2.DR_ 1 100 " + hash + "\r\n")},
        {"disk 0",
         Sealed("KLOVA medium manifest 1\r\ndisks 2\r\nHPGL2.DR_ 0 100 " + hash + "\r\n")},
        {"disk beyond the count",
         Sealed("KLOVA medium manifest 1\r\ndisks 2\r\nHPGL2.DR_ 3 100 " + hash + "\r\n")},
        {"short hash", Sealed("KLOVA medium manifest 1\r\ndisks 2\r\nHPGL2.DR_ 1 100 " +
                              hash.substr(1) + "\r\n")},
        {"size not a number",
         Sealed("KLOVA medium manifest 1\r\ndisks 2\r\nHPGL2.DR_ 1 1e2 " + hash + "\r\n")},
        {"no name", Sealed("KLOVA medium manifest 1\r\ndisks 2\r\n1 100 " + hash + "\r\n")},
    };
    // The unspoilt text must read first, so each DAMAGED below comes from its one change.
    ASSERT_TRUE(WriteWholeFile(ManifestPath(), good));
    MediumManifest read;
    ASSERT_EQ(Read(&read), MANIFEST_READ) << "the unspoilt text";
    EXPECT_EQ(read.Count, 2);
    FreeMediumManifest(&read);
    // The first six cases break the file or its seal. The rest are correctly sealed but break a
    // layout rule: LF endings, title version 2, no disks line, disk 0 or beyond 2, a 63-digit
    // hash, a size written "1e2", or no name.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteWholeFile(ManifestPath(), c.text));
        EXPECT_EQ(Read(&read), MANIFEST_DAMAGED) << c.name;
        // After a damaged read, Count is 0 and Entries is null, so read is reused without a Free.
        EXPECT_EQ(read.Count, 0) << c.name;
        EXPECT_EQ(read.Entries, nullptr) << c.name;
    }
}

} // namespace
