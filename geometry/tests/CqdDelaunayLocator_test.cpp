#include "geometry/CqdDelaunayLocator.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

int32_t IndexOf(const CqdDelaunayTree& tree, const CqdDelaunayNode* node) {
    const auto& nodes = tree.GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].get() == node) return int32_t(i);
    return -1;
}

// A shot's morph triangulation as the renderers build it: marker targets, then border points
// every 50 pixels (collinear along each edge, cocircular in fours at the corners).
void BuildShotLike(CqdDelaunayTree& tree, std::mt19937& rng, int w, int h, int markers) {
    std::uniform_real_distribution<double> x(0, w), y(0, h);
    int32_t index = 1;
    for (int i = 0; i < markers; ++i) tree.Insert(x(rng), y(rng), index++);
    for (int bx = 0; bx <= w; bx += 50) {
        tree.Insert(bx, 0, index++);
        tree.Insert(bx, h, index++);
    }
    for (int by = 50; by < h; by += 50) {
        tree.Insert(0, by, index++);
        tree.Insert(w, by, index++);
    }
}

// The locator answers what the tree's own search answers, on random points and on the points
// where the search order decides: vertices (no triangle), edges (two triangles within the
// tolerance), points outside the hull and next to the directions at infinity.
TEST(CqdDelaunayLocator, AnswersWhatTheTreeAnswers) {
    std::mt19937 rng(77);
    CqdDelaunayTree tree;
    BuildShotLike(tree, rng, 640, 480, 40);
    const CqdDelaunayLocator locator(tree);
    CqdDelaunayLocator::Scratch scratch;

    std::vector<CqdTriangulationPoint> probes;
    std::uniform_real_distribution<double> x(-50, 690), y(-50, 530), unit(-1.5, 1.5);
    for (int i = 0; i < 3000; ++i) probes.push_back({x(rng), y(rng), 0});
    for (int i = 0; i < 200; ++i) probes.push_back({unit(rng), unit(rng), 0});
    for (const auto& p : tree.GetPoints()) {
        probes.push_back({p->x, p->y, 0});
        probes.push_back({p->x + 1e-9, p->y, 0});
    }
    for (const CqdDelaunayNode* t : tree.GetLiveTriangles())
        for (int k = 0; k < 3; ++k) {
            const auto &a = *t->vertices[k], &b = *t->vertices[(k + 1) % 3];
            probes.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
            probes.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3 + 1e-10, 0});
        }
    int found = 0;
    for (const CqdTriangulationPoint& p : probes) {
        const int32_t expected = IndexOf(tree, tree.Locate(p));
        ASSERT_EQ(locator.Locate(p.x, p.y, scratch), expected) << p.x << " " << p.y;
        found += expected >= 0 ? 1 : 0;
    }
    EXPECT_GT(found, 3000);
}

// Threads that share one locator, each with its own scratch, agree with one another.
TEST(CqdDelaunayLocator, ThreadsShareOneLocator) {
    std::mt19937 rng(5);
    CqdDelaunayTree tree;
    BuildShotLike(tree, rng, 300, 200, 15);
    const CqdDelaunayLocator locator(tree);
    std::vector<CqdTriangulationPoint> probes;
    std::uniform_real_distribution<double> x(0, 300), y(0, 200);
    for (int i = 0; i < 2000; ++i) probes.push_back({x(rng), y(rng), 0});
    std::vector<int32_t> expected;
    for (const auto& p : probes) expected.push_back(IndexOf(tree, tree.Locate(p)));

    std::vector<std::vector<int32_t>> answers(4);
    std::vector<std::thread> threads;
    for (auto& out : answers)
        threads.emplace_back([&] {
            CqdDelaunayLocator::Scratch scratch;
            for (const auto& p : probes) out.push_back(locator.Locate(p.x, p.y, scratch));
        });
    for (auto& t : threads) t.join();
    for (const auto& out : answers) EXPECT_EQ(out, expected);
}

TEST(CqdDelaunayLocator, EmptyTreeAnswersTheRoot) {
    CqdDelaunayTree tree;
    const CqdDelaunayLocator locator(tree);
    CqdDelaunayLocator::Scratch scratch;
    EXPECT_EQ(locator.Locate(3, 4, scratch), IndexOf(tree, tree.Locate({3, 4, 0})));
}

}  // namespace
