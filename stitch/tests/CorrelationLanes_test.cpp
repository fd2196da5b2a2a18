#include "stitch/CorrelationLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using stitch::CorrelationLaneTotals;
using stitch::kCellOutside;
using stitch::kCorrelationLanes;

// One window position of all four lanes: its cells and the first window's value there.
struct Step {
    float cells[kCorrelationLanes];
    double first;
};

struct LanesCase {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const LanesCase& c, std::ostream* os) { *os << c.name; }

// A window of side x side positions whose cells run along a row of the warped picture, as the
// search reads them (lane l sees the cell l places to the right), from a fixed pseudo-random
// sequence of grey values with fractions and first-window values of either sign.
std::vector<Step> Window(int side, uint32_t seed, bool withOutside) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<Step> steps;
    for (int y = 0; y < side; ++y) {
        std::vector<float> row(size_t(side + kCorrelationLanes - 1));
        for (float& cell : row) cell = float(next() % 65536) / 257.0f;
        if (withOutside && y == side / 2) row[size_t(side)] = kCellOutside;
        for (int x = 0; x < side; ++x) {
            Step step;
            for (int l = 0; l < kCorrelationLanes; ++l) step.cells[l] = row[size_t(x + l)];
            step.first = double(int(next() % 2001) - 1000) / 7.0;
            steps.push_back(step);
        }
    }
    return steps;
}

std::vector<LanesCase> Cases() {
    return {
        {"SmallWholeNumbers", {{{1, 2, 3, 4}, 1}, {{5, 6, 7, 8}, -2}, {{0, 0, 0, 0}, 3}}},
        {"MagnitudesThatRoundDifferentlyInAnotherOrder",
         {{{1e7f, 1e-3f, 255.5f, 3e-8f}, 1e-9}, {{-1e7f, 1.0f, -255.5f, 1e8f}, 1e9}, {{0.1f, 0.2f, 0.3f, -1e8f}, 0.3}}},
        {"OutsideCellsInTheMiddleLanes", {{{1, kCellOutside, 3, 4}, 1}, {{5, 6, kCellOutside, 8}, 2}}},
        {"OneStep", {{{12.25f, -3.5f, 0.125f, 1e-20f}, -0.75}}},
        {"Window21", Window(21, 7, false)},
        {"Window21WithAnOutsideCellInTheLastLanes", Window(21, 11, true)},
    };
}

template <typename Lanes, bool checkOutside>
CorrelationLaneTotals AddUp(const std::vector<Step>& steps) {
    Lanes lanes;
    for (const Step& step : steps) lanes.template Add<checkOutside>(step.cells, step.first);
    return lanes.Totals();
}

// Lane l added up on its own, in the order of the steps.
CorrelationLaneTotals OneLaneAtATime(const std::vector<Step>& steps) {
    CorrelationLaneTotals totals{};
    for (int l = 0; l < kCorrelationLanes; ++l) {
        for (const Step& step : steps) {
            const double c = step.cells[l];
            totals.sums[l] += c;
            totals.squares[l] += c * c;
            totals.crosses[l] += step.first * c;
            totals.outside[l] = totals.outside[l] || step.cells[l] == kCellOutside;
        }
    }
    return totals;
}

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ExpectSameBits(const CorrelationLaneTotals& expected, const CorrelationLaneTotals& actual, bool outside) {
    for (int l = 0; l < kCorrelationLanes; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(Bits(expected.sums[l]), Bits(actual.sums[l]));
        EXPECT_EQ(Bits(expected.squares[l]), Bits(actual.squares[l]));
        EXPECT_EQ(Bits(expected.crosses[l]), Bits(actual.crosses[l]));
        EXPECT_EQ(outside && expected.outside[l], actual.outside[l]);
    }
}

class CorrelationLanesTest : public testing::TestWithParam<LanesCase> {};

// Both forms, with and without the outside check, give every lane the sums of its window added
// up on its own, to the last bit, and flag exactly the lanes that met an outside cell.
TEST_P(CorrelationLanesTest, VectorAndScalarLanesAddUpAsOneLaneAtATime) {
    const std::vector<Step>& steps = GetParam().steps;
    const CorrelationLaneTotals truth = OneLaneAtATime(steps);
    {
        SCOPED_TRACE("scalar");
        ExpectSameBits(truth, AddUp<stitch::ScalarCorrelationLanes, true>(steps), true);
        ExpectSameBits(truth, AddUp<stitch::ScalarCorrelationLanes, false>(steps), false);
    }
#if defined(__GNUC__)
    {
        SCOPED_TRACE("vector");
        ExpectSameBits(truth, AddUp<stitch::VectorCorrelationLanes, true>(steps), true);
        ExpectSameBits(truth, AddUp<stitch::VectorCorrelationLanes, false>(steps), false);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Inputs, CorrelationLanesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LanesCase>& info) { return std::string(info.param.name); });

}  // namespace
