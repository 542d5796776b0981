#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <stdlib.h>
#include "tests/support/toolrun.h"

// A program that a sanitizer stopped has the sanitizers' own status, not the
// one it would have ended with, and a test that runs it fails even when it
// expected that program's failing status.
TEST(SanitizerStatus, AReportIsToldFromTheProgramsOwnFailure)
{
    const char* code = getenv("AV_SANITIZER_EXITCODE");
    ASSERT_TRUE(code && *code) << "the tests run without the sanitizer options of cmake/sanitizerEnv.cmake";

    ToolRun plain = runTool(AV_SANITIZER_PROBE, {"exit1"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_FALSE(sanitizerReported(plain.status, plain.err));

    ToolRun faulty{};
    EXPECT_NONFATAL_FAILURE(faulty = runTool(AV_SANITIZER_PROBE, {"fault"}), "stopped by a sanitizer");
    EXPECT_EQ(faulty.status, atoi(code));
    EXPECT_TRUE(sanitizerReported(faulty.status, faulty.err));
}
