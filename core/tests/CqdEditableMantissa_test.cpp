/*
 * Checks that the precision of a mantissa becomes the number of decimals in its printf format,
 * three by default, and that a negative precision is ignored.
 */
#include "core/CqdEditableMantissa.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(CqdEditableMantissaTest, FormatHasThePrecisionsDecimals) {
    CqdEditableMantissa mantissa;
    EXPECT_STREQ(mantissa.GetFormat().GetMultiByte(), "%.3lf");
    mantissa.SetPrecision(-1);
    EXPECT_EQ(mantissa.GetPrecision(), 3);
    mantissa.SetPrecision(0);
    const CqdString format = mantissa.GetFormat();
    char printed[32];
    std::snprintf(printed, sizeof printed, format.GetMultiByte(), 12.75);
    // With no decimals 12.75 is rounded, not cut off.
    EXPECT_STREQ(printed, "13");
    mantissa.SetPrecision(5);
    std::snprintf(printed, sizeof printed, mantissa.GetFormat().GetMultiByte(), 0.5);
    EXPECT_STREQ(printed, "0.50000");
}

}  // namespace
