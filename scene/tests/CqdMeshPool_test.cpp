// Pools of mesh records: blocks of 1000, given back with their last record.
#include "scene/CqdMeshPool.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
