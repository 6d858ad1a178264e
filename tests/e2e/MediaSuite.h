// The frame of the end-to-end suites: installation media built once per suite, in a scratch
// folder of its own, and every test started and ended without the product's traces.
//
//   class MySuite : public MediaSuite<MySuite> {
//     public:
//       static constexpr char kScratchName[] = "my";
//       static bool BuildMedia(); // builds below scratch_, which exists by then
//   };
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupProcess.h"
#include "TestFiles.h"

// Every extension an end-to-end run may associate: what each test clears before and after.
inline const std::vector<std::string> kTraceExtensions = {"PLT", "HPG", "HGL", "KLOVA", "DXF"};

template <typename Suite, typename Base = testing::Test> class MediaSuite : public Base {
  public:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir(Suite::kScratchName);
        ok_ = Suite::BuildMedia();
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }

  protected:
    void SetUp() override {
        ASSERT_TRUE(ok_) << "the media of this suite could not be built";
        RemoveInstallTraces(kTraceExtensions);
    }
    void TearDown() override { RemoveInstallTraces(kTraceExtensions); }

    inline static ScratchDir* scratch_ = nullptr;
    inline static bool ok_ = false;
};
