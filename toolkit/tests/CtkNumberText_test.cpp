/*
 * Checks the conversion of text to numbers: both functions take the number at the start of the
 * text, ignore what follows it, and return false for a value they can't represent.
 */
#include "toolkit/CtkNumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberText, IntegersReadTheLeadingNumberAndRefuseWhatDoesNotFit) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"640", true, 640},
        {"640px", true, 640},
        {"  -12", true, -12},
        {"+7", true, 7},
        {"abc", true, 0},
        {"", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 99},
        {"-2147483649", false, 99},
        {"99999999999999999999", false, 99},
        {"1e3", true, 1},
    };
    for (const Case& c : cases) {
        // The 99 shows whether the output was written: a refused text leaves it alone, while "abc"
        // and the empty text succeed and store 0.
        int32_t value = 99;
        EXPECT_EQ(CtkTextToInt(CqdString(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(NumberText, RealsReadTheLeadingNumberAndRefuseWhatIsNotFinite) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5},  {"1e3", true, 1000.0},     {"2.5mm", true, 2.5},  {"abc", true, 0.0},
        {"", true, 0.0},     {"-0.25", true, -0.25},    {"nan", false, 7.0},   {"NAN", false, 7.0},
        {"inf", false, 7.0}, {"-Infinity", false, 7.0}, {"1e999", false, 7.0}, {"1e-999", true, 0.0},
    };
    for (const Case& c : cases) {
        // As above, 7.0 survives only a refusal. Overflow (1e999) is refused, but underflow
        // (1e-999) is accepted as 0.
        double value = 7.0;
        EXPECT_EQ(CtkTextToDouble(CqdString(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

}  // namespace
