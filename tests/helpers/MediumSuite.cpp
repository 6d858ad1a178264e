/*
 * Gives each test suite one test product and one medium, built in a scratch directory by
 * SetUpTestSuite and shared by every test through the static scratch_ and built_. Each test starts
 * and ends by removing the install traces of the extensions it tracks, so no test sees another's
 * leftovers.
 */
#include "MediumSuite.h"

#include <windows.h>

#include "SetupProcess.h"

namespace {

const std::vector<std::string> kDefaultExtensions = {"PLT", "HPG", "HGL", "KLOVA", "PDF"};

} // namespace

// Created in SetUpTestSuite and deleted in TearDownTestSuite, so Product(), Medium() and
// SetupProgram() are valid only between those two calls.
ScratchDir* MediumSuite::scratch_ = nullptr;
bool MediumSuite::built_ = false;

void MediumSuite::SetUpTestSuite() {
    scratch_ = new ScratchDir("suite");
    built_ = WriteTestProduct(Product()) && BuildTestMedium(Product(), Medium());
}

void MediumSuite::TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
}

void MediumSuite::SetUp() {
    // A failed build stops each test of the suite here, before any setup runs against a missing
    // medium.
    ASSERT_TRUE(built_) << "the test medium could not be built";
    extensions_ = kDefaultExtensions;
    RemoveInstallTraces(extensions_);
}

void MediumSuite::TearDown() {
    RemoveInstallTraces(extensions_);
}

void MediumSuite::AddTracedExtensions(const std::vector<std::string>& extensions) {
    // The whole list is cleared again, so extensions added in the middle of a test also start
    // without traces.
    extensions_.insert(extensions_.end(), extensions.begin(), extensions.end());
    RemoveInstallTraces(extensions_);
}

std::string MediumSuite::Product() {
    return scratch_->Join("product");
}

std::string MediumSuite::Medium() {
    return scratch_->Join("medium");
}

std::string MediumSuite::SetupProgram() {
    return Medium() + "\\SETUP.EXE";
}

std::string MediumSuite::BuildOwnMedium(const ScratchDir& dir) {
    std::string medium = dir.Join("medium");
    EXPECT_TRUE(BuildTestMedium(Product(), medium));
    return medium;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
