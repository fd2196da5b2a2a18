// Pools of mesh records: blocks of 1000, given back with their last record; the regions they are
// cut from, given back with their last block.
#include "core/CqdMeshPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scene/CqdVertex.h"

namespace {

using VertexPool = CqdMeshPool<CqdVertex>;

TEST(CqdMeshPool, ThousandRecordsABlockAndABlockGoesBackWithItsLastRecord) {
    // Every earlier test has destroyed its meshes, so nothing of the pool is in use.
    ASSERT_EQ(VertexPool::GetRecordsInUse(), 0u);
    ASSERT_EQ(VertexPool::GetBlockCount(), 0u);

    std::vector<CqdVertex*> vertices;
    for (int i = 0; i < 1000; ++i) vertices.push_back(new CqdVertex(i, 0, 0));
    EXPECT_EQ(VertexPool::GetBlockCount(), 1u);
    vertices.push_back(new CqdVertex);
    vertices.push_back(new CqdVertex);
    EXPECT_EQ(VertexPool::GetBlockCount(), 2u);
    EXPECT_EQ(VertexPool::GetRecordsInUse(), 1002u);
    // Records of one block are distinct and hold their own values.
    EXPECT_EQ(std::count_if(vertices.begin(), vertices.begin() + 1000, [](CqdVertex* v) { return v->x == 999; }), 1);

    // A freed record is handed out again from the block that comes first in the pool's order
    // among those with a free record, whichever of the two that is: the full block with one
    // record freed, or the block with 998 that were never handed out.
    delete vertices[10];
    delete vertices[1000];
    vertices[10] = vertices[1000] = nullptr;
    const std::vector<std::size_t> before = VertexPool::GetFreeRecordsPerBlock();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(std::min(before[0], before[1]), 1u);
    EXPECT_EQ(std::max(before[0], before[1]), 999u);
    CqdVertex* again = new CqdVertex(7, 7, 7);
    EXPECT_EQ(VertexPool::GetFreeRecordsPerBlock(), (std::vector<std::size_t>{before[0] - 1, before[1]}));
    EXPECT_EQ(VertexPool::GetBlockCount(), 2u) << "no block is made while one has a free record";
    vertices[10] = again;

    for (CqdVertex* v : vertices) delete v;
    EXPECT_EQ(VertexPool::GetRecordsInUse(), 0u);
    EXPECT_EQ(VertexPool::GetBlockCount(), 0u) << "each block went back with its last record";
    EXPECT_EQ(VertexPool::GetRegionBytes(), 0u) << "and each region with its last block";
    CqdVertex* fresh = new CqdVertex;
    EXPECT_EQ(VertexPool::GetBlockCount(), 1u);
    delete fresh;
}

TEST(CqdMeshPool, ForeignRecordsAreFreedOnTheirOwnAndNullIsIgnored) {
    const std::size_t blocks = VertexPool::GetBlockCount();
    VertexPool::Release(::operator new(sizeof(CqdVertex)));
    VertexPool::Release(nullptr);
    EXPECT_EQ(VertexPool::GetBlockCount(), blocks);
}

// Records so large that a block is 4,096,000 bytes and a region holds at most 8 blocks.
struct PageRecord {
    std::uint32_t number = 0;
    unsigned char rest[4092] = {};
    static void* operator new(std::size_t) { return CqdMeshPool<PageRecord>::Allocate(); }
    static void operator delete(void* record) { CqdMeshPool<PageRecord>::Release(record); }
};

TEST(CqdMeshPool, RegionsGrowWithThePoolAndGoBackWithTheirLastBlock) {
    using Pool = CqdMeshPool<PageRecord>;
    constexpr std::size_t kBlock = CqdMeshPoolCore::kBlockRecords;
    constexpr std::size_t kBlockBytes = sizeof(PageRecord) * kBlock;
    ASSERT_EQ(CqdMeshPoolCore::kMaxRegionBytes / kBlockBytes, 8u);
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const auto make = [](std::size_t number) {
        auto* record = new PageRecord;
        record->number = static_cast<std::uint32_t>(number);
        record->rest[sizeof PageRecord::rest - 1] = static_cast<unsigned char>(number);
        return record;
    };
    const auto holdsItsOwn = [](const std::vector<PageRecord*>& records) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i] && (records[i]->number != i ||
                               records[i]->rest[sizeof PageRecord::rest - 1] != static_cast<unsigned char>(i)))
                return false;
        return true;
    };

    // 24 blocks: regions of 1, 1, 2, 4, 8 and 8 blocks (as many as are in use, at most 8), each
    // rounded up to whole huge pages: 2, 2, 4, 8, 16 and 16 of them.
    const std::size_t count = 24 * kBlock;
    std::vector<PageRecord*> records;
    for (std::size_t i = 0; i < count; ++i) records.push_back(make(i));
    EXPECT_EQ(Pool::GetBlockCount(), 24u);
    EXPECT_EQ(Pool::GetRegionBytes(), 48 * kHugePage);
    EXPECT_TRUE(holdsItsOwn(records));

    // The first four regions (8 blocks) go back whole; of the rest every other block, which
    // leaves places that new blocks take before any new region.
    for (std::size_t i = 0; i < count; ++i)
        if (i < 8 * kBlock || (i / kBlock) % 2 == 1) {
            delete records[i];
            records[i] = nullptr;
        }
    EXPECT_EQ(Pool::GetBlockCount(), 8u);
    EXPECT_EQ(Pool::GetRegionBytes(), 32 * kHugePage);
    for (std::size_t i = 8 * kBlock; i < count; ++i)
        if (!records[i]) records[i] = make(i);
    EXPECT_EQ(Pool::GetBlockCount(), 16u);
    EXPECT_EQ(Pool::GetRegionBytes(), 32 * kHugePage) << "the places given back were taken";
    EXPECT_TRUE(holdsItsOwn(records));

    for (PageRecord*& record : records) {
        delete record;
        record = nullptr;
    }
    EXPECT_EQ(Pool::GetBlockCount(), 0u);
    EXPECT_EQ(Pool::GetRecordsInUse(), 0u);
    EXPECT_EQ(Pool::GetRegionBytes(), 0u) << "a pool that holds no records holds no memory";
}

}  // namespace
