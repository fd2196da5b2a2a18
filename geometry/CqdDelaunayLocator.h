// Point location in a finished Delaunay tree from several threads at once. CqdDelaunayTree::Locate
// marks the nodes it visits in the nodes themselves, so two threads cannot share it, and it
// allocates its search stacks on every call. The locator runs the very same search (the same
// nodes tested in the same order, so it answers the same triangle for every point, even one on
// an edge that two triangles claim), keeping its marks and stacks in a scratch record that each
// thread owns. The tree must not change while a locator made from it is in use.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CqdDelaunayTree.h"

class CqdDelaunayLocator {
public:
    // One thread's marks and stacks; reused from one call to the next without allocating.
    struct Scratch {
        std::vector<int32_t> stamps;
        int32_t mark = 0;
        std::vector<int32_t> stack;
        std::vector<std::pair<int32_t, int32_t>> frames;
    };

    explicit CqdDelaunayLocator(const CqdDelaunayTree& tree);

    // The node that CqdDelaunayTree::Locate would answer for (x, y), as its position in the tree's
    // node list (the key of per-node tables), or -1 for none.
    int32_t Locate(double x, double y, Scratch& scratch) const;
    const CqdDelaunayNode& GetNode(int32_t index) const { return *m_nodes[size_t(index)].node; }
    int32_t GetNodeCount() const { return int32_t(m_nodes.size()); }

private:
    // A node's tests with their terms computed once: the very operations of
    // CqdDelaunayNode::Conflict and Contains, on the same values in the same order.
    struct Edge {
        double ax, ay, bx, by, dx, dy;  // from a to b
        bool degenerate;
    };
    struct Node {
        const CqdDelaunayNode* node;
        int32_t neighbours[3];
        int32_t sonsBegin, sonsEnd;
        bool dead;
        int8_t kind;                // 0 finite, 1 to 3 vertices at infinity, 4 sentinel, -1 other
        double ox, oy, a, b, c;     // the circle or line test
        double tx0, ty0, tx1, ty1;  // the ends of a hull edge, for a point on its line
        Edge edges[3];
    };

    static bool Conflict(const Node& n, double x, double y);
    static bool Contains(const Node& n, double x, double y);
    int32_t FindConflict(double x, double y, Scratch& scratch) const;
    int32_t WalkLocate(int32_t start, double x, double y, Scratch& scratch) const;

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_sons;
    int32_t m_root = -1;
};
