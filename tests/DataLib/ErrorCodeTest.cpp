/*
 * Checks that errorMessage gives each listed code a text other than the "Unknown error" fallback,
 * and returns exactly that fallback for 3, which the list leaves out, and for -7.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Common/DataLib/ErrorCode.h"

TEST(ErrorCode, EveryCodeOfTheTableHasItsOwnMeaning)
{
    const int codes[] = {1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17, 19, 20,
                         21, 22, 26, 27, 28, 29, 60, 61, 30, 31, 32, 33, 34, 35, 36, 37, 39,
                         40, 41, 42, 43, 45, 46, 47, 48, 49, 52, 53, 54, 55, 56, 57, 58, 59};
    for (int code : codes)
        EXPECT_STRNE(errorMessage(code), "Unknown error") << code;
    EXPECT_STREQ(errorMessage(3), "Unknown error");
    EXPECT_STREQ(errorMessage(-7), "Unknown error");
}
