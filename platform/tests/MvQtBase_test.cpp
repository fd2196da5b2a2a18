/*
 * Pins down the edge cases of the basic helpers: 16.16 fixed-point ratios and rounding, rectangle
 * offsets, and what the handle and pointer calls return and report when a request cannot be met.
 */
#include "platform/MvQtBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace MvQt;

TEST(FixedPoint, RatiosAndRounding) {
    struct Case {
        int32_t numerator;
        int32_t denominator;
        Fixed expected;
    };
    // One is 0x10000, so 1/3 is 21845.33 and becomes 0x5555. A zero denominator gives the largest
    // value with the numerator's sign.
    const Case cases[] = {
        {1, 2, 0x8000},     {3, 1, 0x30000},      {-1, 4, -0x4000},         {1, 3, 0x5555},
        {1, 0, 0x7FFFFFFF}, {-1, 0, -0x7FFFFFFF}, {1 << 20, 1, 0x7FFFFFFF},  // past the range of 16.16: the largest
                                                                             // value, not a wrapped one
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixRatio(c.numerator, c.denominator), c.expected) << c.numerator << "/" << c.denominator;
    EXPECT_EQ(FixedFromInt(640), 640 << 16);
    EXPECT_EQ(FixedFromInt(-2), -0x20000);
    EXPECT_EQ(FixedToInt(FixedFromInt(333)), 333);
    EXPECT_EQ(FixedToInt(0x18000), 2);  // 1.5 rounds up
    EXPECT_EQ(FixedToInt(0x17FFF), 1);
    EXPECT_EQ(FourCCText(FourCC("qtvr")), "qtvr");
    // The byte 0xA9 is outside ASCII and is shown as a question mark.
    EXPECT_EQ(FourCCText(FourCC("\xA9nam")), "?nam");
}

TEST(FixedPoint, RectanglesMove) {
    Rect r;
    SetRect(&r, 10, 20, 110, 70);
    OffsetRect(&r, -10, 5);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 75);
}

// Handles and blocks report a failed allocation through MemError and never throw.
TEST(Memory, FailuresAreReportedNotThrown) {
    Handle h = NewHandleClear(5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), kNoErr);
    EXPECT_EQ(GetHandleSize(h), 5);
    EXPECT_EQ(HandleData(h)[4], 0);
    SetHandleSize(h, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(MemError(), kErrMemFull);
    // A failed resize leaves the old block in place with its size of 5.
    EXPECT_EQ(GetHandleSize(h), 5);
    SetHandleSize(h, -1);
    EXPECT_EQ(MemError(), kErrMemFull);
    SetHandleSize(nullptr, 4);
    EXPECT_EQ(MemError(), kErrParam);
    DisposeHandle(h);

    EXPECT_EQ(NewHandle(-3), nullptr);
    EXPECT_EQ(MemError(), kErrMemFull);
    OSErr error = kNoErr;
    // The error is read from the out parameter here, not from MemError.
    EXPECT_EQ(TempNewHandle(std::numeric_limits<int64_t>::max(), &error), nullptr);
    EXPECT_EQ(error, kErrMemFull);
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(MemError(), kErrMemFull);
    // A zero-byte block still has a non-null address, so a null result can be taken as failure.
    void* p = NewPtrClear(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(MemError(), kNoErr);
    DisposePtr(p);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
}

}  // namespace
