#include "kernels/CmvkKernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdCacheManager.h"
#include "core/CqdPreferencesKernel.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

class CompositeKernelTest : public ::testing::Test {
protected:
    CompositeKernelTest() { CmvRegisterDefaultMessages(); }

    CqdPreferencesKernel preferences;
    CmvkKernel kernel{&preferences};
};

// The part of the composite that registered an id, as the data server sees it.
struct Block {
    const char* name;
    int32_t groupLow, groupHigh, dataLow, dataHigh, commandLow, commandHigh;
    CqdDataServerPart* part;
};

TEST_F(CompositeKernelTest, EveryIdBlockIsServedByExactlyOnePart) {
    const Block blocks[] = {
        {"main", 1000000, 1000001, 1000002, 1000008, 1000009, 1000013, static_cast<CqdKernel*>(&kernel)},
        {"progress", 0, 0, 3000002, 3000012, 0, 0, static_cast<CqdProgressKernel*>(&kernel)},
        {"shot", 4000000, 4000007, 4000008, 4000064, 4000065, 4000076, static_cast<CshotKernel*>(&kernel)},
        {"mosaic", 5000000, 5000002, 5000003, 5000032, 5000033, 5000055, static_cast<CmosKernel*>(&kernel)},
        {"application", 6000000, 6000003, 6000004, 6000056, 6000057, 6000060,
         static_cast<CmvkMerivaneKernel*>(&kernel)},
        {"QuickTime settings", 9000000, 9000003, 9000004, 9000046, 0, 0, static_cast<CqtPrefsKernel*>(&kernel)},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        for (int32_t id = block.dataLow + 1; id < block.dataHigh; ++id) {
            CqdDataServer::IdKind kind;
            EXPECT_EQ(kernel.GetHandler(id, &kind), block.part) << id;
            EXPECT_EQ(kind, CqdDataServer::kDataId) << id;
        }
        for (int32_t id = block.commandLow + 1; id < block.commandHigh; ++id) {
            CqdDataServer::IdKind kind;
            EXPECT_EQ(kernel.GetHandler(id, &kind), block.part) << id;
            EXPECT_EQ(kind, CqdDataServer::kCommandId) << id;
        }
        for (int32_t id = block.groupLow + 1; id < block.groupHigh; ++id)
            EXPECT_EQ(kernel.GetGroupHandler(id), block.part) << id;
        // Nothing beyond the block's bounds.
        EXPECT_EQ(kernel.GetHandler(block.dataLow), nullptr);
    }
    // The global preferences kernel is attached first, with this composite as its data server.
    EXPECT_EQ(kernel.GetHandler(2000009), &preferences);
    EXPECT_EQ(preferences.GetDataServer(), static_cast<CqdDataServer*>(&kernel));
    EXPECT_EQ(preferences.GetOwner(), static_cast<CqdSubKernel*>(static_cast<CqdKernel*>(&kernel)));
}

TEST_F(CompositeKernelTest, EveryPartSharesTheOneDatabaseHistoryAndActionHandler) {
    CqdDatabase* database = kernel.GetDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(static_cast<CshotKernel&>(kernel).GetDatabase(), database);
    EXPECT_EQ(static_cast<CmosKernel&>(kernel).GetDatabase(), database);
    EXPECT_EQ(static_cast<CmvkMerivaneKernel&>(kernel).GetDatabase(), database);
    EXPECT_EQ(static_cast<CmosKernel&>(kernel).GetQtPrefsKernel(), static_cast<CqtPrefsKernel*>(&kernel));
    EXPECT_EQ(kernel.GetActionManager()->GetOwner(), static_cast<CqdActionHandler*>(&kernel));
    EXPECT_EQ(database->GetCurrentFrame(), 0);
    // A command sent by id reaches the kernel of its block without other routing.
    EXPECT_EQ(kernel.GetHandler(CmosKernel::kStitchShotsCommand), static_cast<CmosKernel*>(&kernel));
}

TEST(CompositeKernelLifeTest, ThePreferencesKernelOutlivesItsCompositeUnattached) {
    CqdPreferencesKernel preferences;
    {
        CmvkKernel first(&preferences);
        EXPECT_TRUE(preferences.IsAttached());
    }
    EXPECT_FALSE(preferences.IsAttached());
    EXPECT_FALSE(preferences.HasDataServer());
    // A second composite takes it over again.
    CmvkKernel second(&preferences);
    EXPECT_EQ(second.GetHandler(2000009), &preferences);
}

}  // namespace
