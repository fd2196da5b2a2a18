/*
 * Copies a Delaunay tree into flat arrays and answers point queries on them. The constructor
 * replaces pointers by positions in the node list and works out the terms of each node's conflict
 * and containment tests. Locate then takes a fresh mark, descends through dead nodes to a live one
 * in conflict with the point, and walks from there over neighbours until a triangle contains it.
 * Both steps write only to the caller's scratch, and the walk relies on the marks that the descent
 * left.
 */
#include "geometry/CqdDelaunayLocator.h"

#include <unordered_map>

namespace {

// Bounds a cross product, not a distance: the slack beside an edge is this value divided by the
// edge's length. It has to equal the tree's own tolerance, or the two would disagree near edges.
constexpr double kEdgeTolerance = 4.76837158203125e-7;  // 2^-21, as PointSideOfEdge

}  // namespace

CqdDelaunayLocator::CqdDelaunayLocator(const CqdDelaunayTree& tree) {
    const auto& nodes = tree.GetNodes();
    std::unordered_map<const CqdDelaunayNode*, int32_t> index;
    index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].get(), int32_t(i));
    auto indexOf = [&](const CqdDelaunayNode* n) {
        auto it = n ? index.find(n) : index.end();
        // A null neighbour becomes -1, which the walk checks before using it as a position.
        return it == index.end() ? -1 : it->second;
    };
    m_nodes.reserve(nodes.size());
    for (const auto& n : nodes) {
        Node out{};
        out.node = n.get();
        for (int k = 0; k < 3; ++k) out.neighbours[k] = indexOf(n->neighbours[k]);
        // The sons of a node fill the range [sonsBegin, sonsEnd) of one shared array, in the
        // tree's order of oldest first; the search order depends on it.
        out.sonsBegin = int32_t(m_sons.size());
        for (const CqdDelaunayNode* s : n->sons) m_sons.push_back(indexOf(s));
        out.sonsEnd = int32_t(m_sons.size());
        out.dead = n->IsDead();

        const CqdTriangulationPoint& v0 = *n->vertices[0];
        const CqdTriangulationPoint& v1 = *n->vertices[1];
        const CqdTriangulationPoint& v2 = *n->vertices[2];
        const int infinite = n->flags & CqdDelaunayNode::kInfiniteMask;
        // The masked value can reach 7; 5 to 7 have no precomputed form and go to the node's own
        // Conflict.
        out.kind = infinite <= 4 ? int8_t(infinite) : int8_t(-1);
        if (out.kind == 0) {
            const double ax = v1.x - v0.x, ay = v1.y - v0.y;
            const double bx = v2.x - v0.x, by = v2.y - v0.y;
            const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
            // Coordinates are taken relative to V0, so the circle test has no constant term.
            // Regrouping these products could change their rounding and so the answer for nearly
            // cocircular points.
            out.ox = v0.x, out.oy = v0.y;
            out.a = by * ax - bx * ay;
            out.b = b2 * ay - a2 * by;
            out.c = a2 * bx - b2 * ax;
        } else if (out.kind == 1) {
            const bool last = (n->flags & CqdDelaunayNode::kLastFinite) != 0;
            const CqdTriangulationPoint& a = last ? v2 : v0;
            const CqdTriangulationPoint& b = last ? v0 : v1;
            out.ox = last ? v2.x : v0.x, out.oy = last ? v2.y : v0.y;
            out.a = last ? v2.y - v0.y : v0.y - v1.y;
            out.b = last ? v2.x - v0.x : v0.x - v1.x;
            out.tx0 = a.x, out.ty0 = a.y, out.tx1 = b.x, out.ty1 = b.y;
        } else if (out.kind == 2) {
            // V1 and V2 are directions here, so their sum is the normal of a line through V0.
            out.ox = v0.x, out.oy = v0.y;
            out.a = v1.x + v2.x;
            out.b = v1.y + v2.y;
        }
        // Edges V0->V2, V1->V0, V2->V1, as Contains walks them.
        static constexpr int kEdges[3][2] = {{0, 2}, {1, 0}, {2, 1}};
        for (int e = 0; e < 3; ++e) {
            const CqdTriangulationPoint& a = *n->vertices[kEdges[e][0]];
            const CqdTriangulationPoint& b = *n->vertices[kEdges[e][1]];
            out.edges[e] = {a.x, a.y, b.x, b.y, b.x - a.x, b.y - a.y, a.x == b.x && a.y == b.y};
        }
        m_nodes.push_back(out);
    }
    m_root = indexOf(tree.GetRoot());
}

bool CqdDelaunayLocator::Conflict(const Node& n, double x, double y) {
    switch (n.kind) {
        case 0: {
            const double qx = x - n.ox, qy = y - n.oy;
            return n.a * (qx * qx + qy * qy) + qx * n.b + qy * n.c < 0;
        }
        case 1: {
            const double c = n.a * (x - n.ox) - n.b * (y - n.oy);
            // Off the line the sign decides; on it, a negative dot product means that the point
            // lies strictly between the two ends.
            if (c != 0) return c > 0;
            return (x - n.tx0) * (x - n.tx1) + (y - n.ty0) * (y - n.ty1) < 0;
        }
        case 2:
            return n.a * (x - n.ox) + n.b * (y - n.oy) >= 0;
        case 3:
            return true;
        case 4:
            return false;
        default:
            return n.node->Conflict({x, y, 0});
    }
}

bool CqdDelaunayLocator::Contains(const Node& n, double x, double y) {
    for (const Edge& e : n.edges) {
        // Comes before the corner test, as in PointSideOfEdge: an edge of zero length neither
        // accepts nor rejects a point.
        if (e.degenerate) continue;
        if ((x == e.ax && y == e.ay) || (x == e.bx && y == e.by)) return false;
        const double c = (x - e.ax) * e.dy - (y - e.ay) * e.dx;
        if (c < -kEdgeTolerance) return false;
    }
    return true;
}

int32_t CqdDelaunayLocator::Locate(double x, double y, Scratch& scratch) const {
    if (m_root < 0) return -1;
    // Stamps belong to one node count. With an equal count they may stay, even from another
    // locator, because the old values are below the next mark.
    if (scratch.stamps.size() != m_nodes.size()) {
        scratch.stamps.assign(m_nodes.size(), 0);
        scratch.mark = 0;
    }
    // A fresh mark per search, as the tree's own stamp counter gives; on wrapping, every node
    // is unmarked first so that a stale mark cannot look current.
    if (scratch.mark == INT32_MAX) {
        scratch.stamps.assign(m_nodes.size(), 0);
        scratch.mark = 0;
    }
    ++scratch.mark;
    const int32_t n = FindConflict(x, y, scratch);
    return n < 0 ? -1 : WalkLocate(n, x, y, scratch);
}

// The search of CqdDelaunayTree::FindConflict, step for step.
int32_t CqdDelaunayLocator::FindConflict(double x, double y, Scratch& scratch) const {
    const int32_t mark = scratch.mark;
    int32_t* stamps = scratch.stamps.data();
    stamps[m_root] = mark;
    auto& stack = scratch.stack;
    stack.clear();
    stack.push_back(m_root);
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        if (i != m_root) {
            // Nodes are marked when popped, not when pushed, so one can be on the stack twice; the
            // second copy is dropped here. Marking on push would change the visiting order.
            if (stamps[i] == mark) continue;
            stamps[i] = mark;
        }
        const Node& n = m_nodes[size_t(i)];
        if (!Conflict(n, x, y)) continue;
        if (!n.dead) return i;
        // Pushed oldest first, so that the newest son is tested first.
        for (int32_t s = n.sonsBegin; s < n.sonsEnd; ++s)
            if (stamps[m_sons[size_t(s)]] != mark) stack.push_back(m_sons[size_t(s)]);
    }
    return -1;
}

// The walk of CqdDelaunayNode::WalkLocate under the mark of the search that found `start`.
int32_t CqdDelaunayLocator::WalkLocate(int32_t start, double x, double y, Scratch& scratch) const {
    const int32_t mark = scratch.mark;
    int32_t* stamps = scratch.stamps.data();
    auto& frames = scratch.frames;
    frames.clear();
    // The second number is the frame's progress: -1 before the node is tested, 0 to 2 for the
    // neighbour to enter next, 3 when it is exhausted.
    frames.push_back({start, -1});
    while (!frames.empty()) {
        auto& [i, next] = frames.back();
        const Node& n = m_nodes[size_t(i)];
        if (next < 0) {
            if (Contains(n, x, y)) return i;
            for (int32_t nb : n.neighbours)
                if (nb >= 0 && Contains(m_nodes[size_t(nb)], x, y)) return nb;
            next = 0;
        }
        if (next >= 3) {
            frames.pop_back();
            continue;
        }
        // Advanced before the push below, which may move the frames and leave `i` and `next`
        // dangling.
        const int32_t nb = n.neighbours[next++];
        if (nb >= 0 && stamps[nb] != mark) {
            stamps[nb] = mark;
            frames.push_back({nb, -1});
        }
    }
    return -1;
}
