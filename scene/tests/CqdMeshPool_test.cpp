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
    EXPECT_EQ(VertexPool::GetBlockCount(), 2u);
    EXPECT_EQ(VertexPool::GetRecordsInUse(), 1001u);
    // Records of one block are distinct and hold their own values.
    EXPECT_EQ(std::count_if(vertices.begin(), vertices.end() - 1, [](CqdVertex* v) { return v->x == 999; }), 1);

    // A freed record is handed out again from the lowest block that has one.
    CqdVertex* inFirst = vertices[10];
    CqdVertex* inSecond = vertices[1000];
    delete inFirst;
    delete inSecond;
    CqdVertex* again = new CqdVertex;
    EXPECT_EQ(again, std::min(inFirst, inSecond));
    if (again == inFirst) {
        vertices[10] = again;
        vertices[1000] = new CqdVertex;
    } else {
        vertices[1000] = again;
        vertices[10] = new CqdVertex;
    }

    for (CqdVertex* v : vertices) delete v;
    EXPECT_EQ(VertexPool::GetRecordsInUse(), 0u);
    EXPECT_EQ(VertexPool::GetBlockCount(), 0u);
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
