// The mosaic kernel's ids, data and commands as the data server serves them.
#include <gtest/gtest.h>

#include "kernels/tests/MosaicKernelTestSupport.h"

namespace {

TEST_F(MosaicKernelTest, ServesItsIdBlock) {
    for (int32_t id : {5000004, 5000027, 5000031, 5000035, 5000054}) EXPECT_EQ(server.GetHandler(id), &kernel) << id;
    EXPECT_EQ(server.GetGroupHandler(5000001), &kernel);
    for (int32_t id : {5000032, 5000033, 5000055}) EXPECT_EQ(server.GetHandler(id), nullptr) << id;
}

}  // namespace
