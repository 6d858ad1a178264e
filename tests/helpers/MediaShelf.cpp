/*
 * Builds each shared medium on demand through Serve, which records whether a build was tried and
 * whether it succeeded, and hands out paths below one scratch folder. The plain product and medium
 * share one item, so asking for either builds both. The disk set and the large medium call
 * ShelfDiskProduct first, so their product is built before them. CopyMedium gives tests a private
 * copy to change.
 */
#include "MediaShelf.h"

#include <gtest/gtest.h>

#include "MediumFixtures.h"
#include "SetupProcess.h"
#include "TestFiles.h"

namespace {

// One medium of the shelf: built on the first request; a failed build is not tried again.
struct ShelfItem {
    bool tried = false;
    bool built = false;
};

// The shelf's folder, made on first use and removed with the test program's statics.
const ScratchDir& ShelfFolder() {
    static ScratchDir folder("shelf");
    return folder;
}

// Builds item with build on the first call; reports what could not be built to the asking test.
const std::string& Serve(ShelfItem* item, const std::string& path, bool (*build)(),
                         const char* what) {
    if (!item->tried) {
        item->tried = true;
        item->built = build();
    }
    // The failure is reported on every request, not only the first, so each test that relies on
    // the item fails.
    if (!item->built)
        ADD_FAILURE() << what << " of the shelf could not be built in " << path;
    return path;
}

bool BuildPlain() {
    return WriteTestProduct(ShelfFolder().Join("product")) &&
           BuildTestMedium(ShelfFolder().Join("product"), ShelfFolder().Join("medium"));
}

// The test product and its medium come together.
ShelfItem plainItem;

bool WriteDiskProduct() {
    std::string product = ShelfFolder().Join("disk-product");
    return WriteTestProduct(product) &&
           WriteWholeFile(product + "\\NEW.TXT", FillerText(kShelfBigDocumentBytes, 1)) &&
           WriteWholeFile(product + "\\BETA.TXT", FillerText(kShelfBigDocumentBytes * 5 / 6, 2));
}

bool BuildDiskSet() {
    std::string disks = ShelfFolder().Join("disk-set");
    // Confirms that the split produced exactly three disks: the third has the expected label and
    // there is no fourth.
    return BuildTestMedium(ShelfDiskProduct(), disks, "/DISK:3300K") &&
           ReadLabel(disks + "\\DISK3") == "KLOVA3E" && !PathExists(disks + "\\DISK4");
}

bool BuildLarge() {
    return BuildTestMedium(ShelfDiskProduct(), ShelfFolder().Join("large-medium"));
}

bool BuildOld() {
    std::string product = ShelfFolder().Join("old-product");
    return WriteOldRelease(product) && BuildTestMedium(product, ShelfFolder().Join("old-medium"));
}

} // namespace

const std::string& ShelfProduct() {
    // Serve returns its path argument, so the path must be static for the returned reference to
    // stay valid.
    static const std::string path = ShelfFolder().Join("product");
    return Serve(&plainItem, path, BuildPlain, "the test product");
}

const std::string& ShelfMedium() {
    static const std::string path = ShelfFolder().Join("medium");
    return Serve(&plainItem, path, BuildPlain, "the test medium");
}

const std::string& ShelfDiskProduct() {
    static ShelfItem item;
    static const std::string path = ShelfFolder().Join("disk-product");
    return Serve(&item, path, WriteDiskProduct, "the product of the disk set");
}

const std::string& ShelfDiskSet() {
    static ShelfItem item;
    static const std::string path = ShelfFolder().Join("disk-set");
    return Serve(&item, path, BuildDiskSet, "the disk set");
}

const std::string& ShelfLargeMedium() {
    static ShelfItem item;
    static const std::string path = ShelfFolder().Join("large-medium");
    return Serve(&item, path, BuildLarge, "the large medium");
}

const ReleaseMedia& ShelfReleases() {
    static ShelfItem item;
    // Initialising media calls ShelfProduct and ShelfMedium, so the newer release is built before
    // the older one is tried.
    static ReleaseMedia media = {ShelfFolder().Join("old-product"),
                                 ShelfFolder().Join("old-medium"), ShelfProduct(), ShelfMedium()};
    // The result is ignored because Serve already reports a failure, and media is returned either
    // way.
    Serve(&item, media.oldMedium, BuildOld, "the older release");
    return media;
}

bool CopyMedium(const std::string& medium, const std::string& dir) {
    // The result is ignored so that an existing dir is reused. CopyFileA with FALSE then
    // overwrites files of the same name.
    CreateDirectoryA(dir.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((medium + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string from = medium + "\\" + name;
        std::string to = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyMedium(from, to) && ok;
        else
            ok = CopyFileA(from.c_str(), to.c_str(), FALSE) && ok;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}
