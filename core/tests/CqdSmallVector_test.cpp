// The short list that keeps its first elements inside itself: every operation gives what
// std::vector gives, on both sides of the inside room, and a copy or move leaves both lists whole.
#include "core/CqdSmallVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Small = CqdSmallVector<std::int32_t, 4>;

std::vector<std::int32_t> Values(const Small& list) { return {list.begin(), list.end()}; }

// Random operations applied to the list and to a std::vector alike; the two must agree after
// each one. Lists stay short so that they cross the inside room (4) back and forth, and values
// are often taken from the list itself, which a growth must not lose.
TEST(CqdSmallVector, AgreesWithAVectorThroughRandomOperations) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        Small list;
        std::vector<std::int32_t> model;
        std::int32_t next = 1;
        for (int step = 0; step < 400; ++step) {
            const std::int32_t fresh = next++;
            const std::size_t own = model.empty() ? 0 : below(model.size());
            switch (below(9)) {
                case 0:
                case 1:
                    list.push_back(fresh);
                    model.push_back(fresh);
                    break;
                case 2:
                    if (model.empty()) break;
                    list.push_back(list[own]);
                    model.push_back(model[own]);
                    break;
                case 3: {
                    const std::size_t at = below(model.size() + 1);
                    const std::int32_t value = model.empty() ? fresh : model[own];
                    const std::int32_t* inserted = list.insert(list.begin() + at, model.empty() ? fresh : list[own]);
                    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), value);
                    EXPECT_EQ(inserted - list.begin(), static_cast<std::ptrdiff_t>(at));
                    break;
                }
                case 4:
                    if (model.empty()) break;
                    list.erase(list.begin() + own);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(own));
                    break;
                case 5: {
                    const std::size_t size = below(12);
                    list.resize(size);
                    model.resize(size);
                    break;
                }
                case 6:
                    if (below(4) == 0) {
                        list.clear();
                        model.clear();
                    } else {
                        const std::size_t room = below(16);
                        list.reserve(room);
                        EXPECT_GE(list.capacity(), room);
                    }
                    break;
                case 7: {
                    // A copy each way: into a fresh list, and over a list of another length.
                    Small copy(list);
                    Small other;
                    for (std::size_t i = 0; i < below(10); ++i) other.push_back(-1);
                    other = copy;
                    EXPECT_EQ(Values(copy), model);
                    EXPECT_EQ(Values(other), model);
                    list = other;
                    break;
                }
                case 8: {
                    // Moves leave the source empty and usable.
                    Small moved(std::move(list));
                    EXPECT_TRUE(list.empty());
                    list.push_back(-2);
                    Small back;
                    back.push_back(-3);
                    back = std::move(moved);
                    EXPECT_TRUE(moved.empty());
                    list = std::move(back);
                    break;
                }
            }
            ASSERT_EQ(Values(list), model) << "after step " << step;
            ASSERT_EQ(list.size(), model.size());
            ASSERT_EQ(list.empty(), model.empty());
            ASSERT_GE(list.capacity(), list.size());
        }
    }
}

TEST(CqdSmallVector, ClearKeepsTheRoomAndSelfAssignmentKeepsTheValues) {
    Small list;
    for (std::int32_t v = 0; v < 9; ++v) list.push_back(v);
    const std::size_t room = list.capacity();
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), room);
    for (std::int32_t v = 0; v < 9; ++v) list.push_back(v);
    Small& self = list;
    list = self;
    list = std::move(self);
    EXPECT_EQ(Values(list), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
