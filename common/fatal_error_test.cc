/*
 * Runs fatal_error in the child process of a death test and matches its exit status and its whole
 * message on standard error.
 */
#include "common/fatal_error.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(FatalErrorDeathTest, WritesTextWithSystemErrorAndEndsWithOne)
{
    // Setting errno inside the statement, right before the call, keeps the test framework's own
    // calls from changing it.
    EXPECT_EXIT(
        {
            errno = ENOENT;
            fatal_error("cannot open COMMON.INC");
        },
        testing::ExitedWithCode(1),
        "^Error: cannot open COMMON.INC \\(2; No such file or directory\\)\n$");
}

TEST(FatalErrorDeathTest, UnknownNumbersGetNoText)
{
    EXPECT_EXIT(
        {
            errno = 0;
            fatal_error("Not enough memory");
        },
        testing::ExitedWithCode(1), "^Error: Not enough memory \\(0\\)\n$");
    EXPECT_EXIT(
        {
            errno = 9999;
            fatal_error("x");
        },
        testing::ExitedWithCode(1), "^Error: x \\(9999\\)\n$");
}
