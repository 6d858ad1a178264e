/*
 * Gives every whole-installation test one shared medium built from the test product, and clears
 * the installation traces for the fixture's extensions before and after each test.
 */
#include "InstallRunFixture.h"

#include "TestFiles.h"

namespace {

struct SharedMedium {
    ScratchDir dir{"e2em"};
    bool ok;
    SharedMedium() {
        ok = WriteTestProduct(dir.Join("product")) &&
             BuildTestMedium(dir.Join("product"), dir.Join("medium"));
    }
};

// Built on first use, removed when the test program ends.
SharedMedium& GetSharedMedium() {
    static SharedMedium medium;
    return medium;
}

} // namespace

void InstallRunFixture::SetUp() {
    // A failed build stops each test here instead of running setup from an incomplete medium; the
    // build is not retried because the static already exists.
    ASSERT_TRUE(GetSharedMedium().ok) << "the test medium could not be built";
    RemoveInstallTraces(Extensions());
}

void InstallRunFixture::TearDown() {
    RemoveInstallTraces(Extensions());
}

std::string InstallRunFixture::SetupProgram() {
    return GetSharedMedium().dir.Join("medium") + "\\SETUP.EXE";
}

const std::vector<std::string>& InstallRunFixture::Extensions() {
    static const std::vector<std::string> extensions = {"PLT", "HPG", "HGL", "KLOVA"};
    return extensions;
}
