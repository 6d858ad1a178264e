// Base of the tests that run SETUP.EXE as its own process: a test product and a medium made
// from it once per test suite, and a machine without the product's traces around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"

class MediumSuite : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string Product();
    static std::string Medium();
    static std::string SetupProgram();
    // A medium of its own in dir, which a test may change.
    static std::string BuildOwnMedium(const ScratchDir& dir);
    // Extensions whose association keys are removed before and after each test, beside the
    // default list's.
    void AddTracedExtensions(const std::vector<std::string>& extensions);

  private:
    static ScratchDir* scratch_;
    static bool built_;
    std::vector<std::string> extensions_;
};

std::string Quote(const std::string& text);
bool IsFile(const std::string& path);
