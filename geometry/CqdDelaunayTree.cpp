/*
 * Builds a Delaunay triangulation point by point and locates points through its history. Insert
 * finds one live node in conflict with the new point, turns through the connected nodes that also
 * conflict, marks them dead and closes a ring of new nodes around the point with CreateSon. Dead
 * nodes stay and list their sons, which is how FindConflict gets from the root to a live node.
 * Three fixed directions serve as vertices at infinity, and a node's flags count them and choose
 * its conflict test. Searches write stamps into the nodes, so WalkLocate must follow directly on
 * the FindConflict that gave its start.
 */
#include "geometry/CqdDelaunayTree.h"

#include <sstream>
#include <utility>

#include "core/CqdDiagnostics.h"

namespace {

constexpr double kDelaunayTreeEdgeTolerance = 4.76837158203125e-7;  // 2^-21

// The index of the neighbour across the edge that runs from vertex v to the next vertex.
int TurningIndex(const CqdDelaunayNode* n, const CqdTriangulationPoint* v) {
    // neighbours[k] lies across the edge opposite vertices[k], so the edge from V0 to V1 belongs
    // to neighbour 2. The vertex must be a corner of the node: any other pointer falls through to
    // 1.
    if (n->vertices[0] == v) return 2;
    if (n->vertices[1] == v) return 0;
    return 1;
}

}  // namespace

int PointSideOfEdge(const CqdTriangulationPoint& p, const CqdTriangulationPoint& a, const CqdTriangulationPoint& b) {
    if (a.x == b.x && a.y == b.y) return 0;
    if (p.x == a.x && p.y == a.y) return 2;
    if (p.x == b.x && p.y == b.y) return 3;
    // Twice the signed area of the triangle a, b, p. The tolerance applies to this area, so an
    // edge 1000 long accepts points within about 4.8e-10 of its line, and an edge of length 1
    // within 4.8e-7.
    const double c = (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
    if (c > kDelaunayTreeEdgeTolerance) return 1;
    if (c < -kDelaunayTreeEdgeTolerance) return -1;
    return 0;
}

bool CqdDelaunayNode::Conflict(const CqdTriangulationPoint& p) const {
    const CqdTriangulationPoint& v0 = *vertices[0];
    const CqdTriangulationPoint& v1 = *vertices[1];
    const CqdTriangulationPoint& v2 = *vertices[2];
    switch (InfiniteCount()) {
        case 0: {
            const double ax = v1.x - v0.x, ay = v1.y - v0.y;
            const double bx = v2.x - v0.x, by = v2.y - v0.y;
            const double qx = p.x - v0.x, qy = p.y - v0.y;
            const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
            // The sign holds for vertices ordered so that by * ax - bx * ay is positive. With
            // (0,0), (1,0), (0,1) the sum is qx² + qy² - qx - qy: (0.5,0.5) gives -0.5 and
            // conflicts, while (1,1) lies on the circle, gives 0 and does not.
            const double d =
                (by * ax - bx * ay) * (qx * qx + qy * qy) + qx * (b2 * ay - a2 * by) + qy * (a2 * bx - b2 * ax);
            // Strictly inside only: counting cocircular points as conflicts lets a point on a
            // grid (border points every 50 pixels) carve flat triangles out of the cavity.
            return d < 0;
        }
        case 1: {
            // The half-plane beyond the hull edge. A point on the edge's line conflicts only when
            // it lies between the edge's ends; beyond them the neighbouring hull edges take it, as
            // a flat triangle would result otherwise.
            const CqdTriangulationPoint& a = (flags & kLastFinite) ? v2 : v0;
            const CqdTriangulationPoint& b = (flags & kLastFinite) ? v0 : v1;
            const double c = (flags & kLastFinite) ? (v2.y - v0.y) * (p.x - v2.x) - (v2.x - v0.x) * (p.y - v2.y)
                                                   : (v0.y - v1.y) * (p.x - v0.x) - (v0.x - v1.x) * (p.y - v0.y);
            // For V0 = (0,0), V1 = (10,0) and V2 at infinity, c is 10 * p.y. On the line, (5,0)
            // gives 5 * -5 = -25 and conflicts; (15,0) gives 15 * 5 = 75 and does not.
            if (c != 0) return c > 0;
            return (p.x - a.x) * (p.x - b.x) + (p.y - a.y) * (p.y - b.y) < 0;
        }
        case 2:
            // The half-plane through V0 along the sum of the two directions, its border included.
            // The three sums around a first point add up to zero, so the three half-planes
            // together cover the plane.
            return (v1.x + v2.x) * (p.x - v0.x) + (v1.y + v2.y) * (p.y - v0.y) >= 0;
        case 3:
            return true;
        case kSentinel:
            return false;
        default:
            CqdDiagnosticText("conflict() problems\n");
            return true;
    }
}

bool CqdDelaunayNode::Contains(const CqdTriangulationPoint& p) const {
    // Edges V0->V2, V1->V0, V2->V1: the interior lies to the left of each.
    static constexpr int kEdges[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    // Corners count as plain coordinates whatever the flags say, so a node with vertices at
    // infinity can also contain a point: the root of an empty tree contains (0,0). Callers that
    // need a finite triangle have to check IsFinite. Results 2 and 3, a point on a corner, are
    // refused.
    for (const auto& e : kEdges) {
        const int side = PointSideOfEdge(p, *vertices[e[0]], *vertices[e[1]]);
        if (side != 1 && side != 0) return false;
    }
    return true;
}

CqdDelaunayNode* CqdDelaunayNode::WalkLocate(const CqdTriangulationPoint& p) {
    // Depth-first over neighbours with an explicit stack: a walk across a large triangulation
    // would otherwise recurse once per triangle visited.
    struct Frame {
        CqdDelaunayNode* node;
        int next;
    };
    // The mark is read from the start node, not passed in. On a node still at stamp 0, unvisited
    // nodes would look visited and the walk would end after the direct neighbours.
    const int32_t mark = stamp;
    std::vector<Frame> stack;
    stack.push_back({this, -1});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < 0) {
            if (f.node->Contains(p)) return f.node;
            // Neighbours are tested whether stamped or not; the stamp below only stops the walk
            // from entering a node again.
            for (CqdDelaunayNode* nb : f.node->neighbours)
                if (nb && nb->Contains(p)) return nb;
            f.next = 0;
        }
        if (f.next >= 3) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push, since push_back may reallocate the stack and
        // invalidate `f`.
        CqdDelaunayNode* nb = f.node->neighbours[f.next++];
        if (nb && nb->stamp != mark) {
            nb->stamp = mark;
            stack.push_back({nb, -1});
        }
    }
    return nullptr;
}

void CqdDelaunayNode::CollectSons(std::vector<CqdDelaunayNode*>& out, int32_t mark) {
    std::vector<CqdDelaunayNode*> todo{this};
    while (!todo.empty()) {
        CqdDelaunayNode* n = todo.back();
        todo.pop_back();
        // Newest first combined with insertion at the front leaves the sons of one node oldest
        // first: A, B, C come out as A, B, C, with their own descendants ahead of them. `mark`
        // must be a value that no unvisited node carries.
        for (auto it = n->sons.rbegin(); it != n->sons.rend(); ++it) {
            if ((*it)->stamp == mark) continue;
            (*it)->stamp = mark;
            out.insert(out.begin(), *it);
            todo.push_back(*it);
        }
    }
}

CqdTriangulationPoint CqdDelaunayNode::Circumcentre() const {
    const CqdTriangulationPoint& a = *vertices[0];
    const CqdTriangulationPoint& b = *vertices[1];
    const CqdTriangulationPoint& c = *vertices[2];
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    // Twice the cross product of the two sides, so collinear corners divide by zero and give a
    // non-finite centre. For (0,0), (4,0), (0,2), d is 16 and the result is (32/16, 16/16) =
    // (2,1).
    const double d = 2 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    return {a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d, 0};
}

CqdTriangulationPoint CqdDelaunayNode::Centroid() const {
    constexpr double kThird = 0.3333333333333333;
    return {(vertices[0]->x + vertices[1]->x + vertices[2]->x) * kThird,
            (vertices[0]->y + vertices[1]->y + vertices[2]->y) * kThird, 0};
}

// Starts with a root whose three corners are directions 120 degrees apart, in conflict with every
// point, and a sentinel across each of its edges. Sentinels conflict with nothing, so they bound
// every cavity and Insert needs no null test on neighbours.
CqdDelaunayTree::CqdDelaunayTree() {
    m_infinite[0] = std::make_unique<CqdTriangulationPoint>(CqdTriangulationPoint{1, 0, 0});
    m_infinite[1] = std::make_unique<CqdTriangulationPoint>(CqdTriangulationPoint{-0.5, 0.8660254, 0});
    m_infinite[2] = std::make_unique<CqdTriangulationPoint>(CqdTriangulationPoint{-0.5, -0.8660254, 0});
    m_root = NewNode();
    m_root->flags = 3;
    for (int i = 0; i < 3; ++i) m_root->vertices[i] = m_infinite[i].get();
    for (int i = 0; i < 3; ++i) {
        CqdDelaunayNode* s = NewNode();
        s->flags = CqdDelaunayNode::kSentinel;
        for (int k = 0; k < 3; ++k) s->vertices[k] = m_infinite[k].get();
        s->neighbours[i] = m_root;
        m_root->neighbours[i] = s;
        m_sentinels[i] = s;
    }
    // A second loop, because each sentinel points to the other two and they must exist first.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (k != i) m_sentinels[i]->neighbours[k] = m_sentinels[k];
}

CqdDelaunayTree::~CqdDelaunayTree() = default;

int32_t CqdDelaunayTree::NewStamp() {
    // Wrapping would make a stale mark look current; nodes start at 0, so skip it.
    m_stamp = m_stamp == INT32_MAX ? 1 : m_stamp + 1;
    if (m_stamp == 1) {
        for (auto& n : m_nodes) n->stamp = 0;
    }
    // The searches do not check the root's stamp on entry; marking it here keeps a walk from
    // entering it again through a neighbour.
    m_root->stamp = m_stamp;
    return m_stamp;
}

CqdDelaunayNode* CqdDelaunayTree::NewNode() {
    // Each node is allocated on its own, so pointers between nodes stay valid when the list grows.
    m_nodes.push_back(std::make_unique<CqdDelaunayNode>());
    return m_nodes.back().get();
}

bool CqdDelaunayTree::IsInfinite(const CqdTriangulationPoint* v) const {
    // Compared by address, because a real point may have the same coordinates as a direction, such
    // as (1,0).
    return v == m_infinite[0].get() || v == m_infinite[1].get() || v == m_infinite[2].get();
}

CqdDelaunayNode* CqdDelaunayTree::FindConflict(const CqdTriangulationPoint& p) {
    const int32_t mark = NewStamp();
    // Newest son first, depth first; marking on visit gives the same order as the recursive
    // search without its depth limit (a history built from sorted points is deep).
    std::vector<CqdDelaunayNode*> stack{m_root};
    while (!stack.empty()) {
        CqdDelaunayNode* n = stack.back();
        stack.pop_back();
        if (n != m_root) {
            if (n->stamp == mark) continue;
            n->stamp = mark;
        }
        // A node without conflict closes this way down. Its sons stay reachable through their
        // other parent, as CreateSon lists each son under two nodes.
        if (!n->Conflict(p)) continue;
        if (!n->IsDead()) return n;
        for (CqdDelaunayNode* s : n->sons)  // pushed oldest first, so the newest pops first
            if (s->stamp != mark) stack.push_back(s);
    }
    return nullptr;
}

CqdDelaunayNode* CqdDelaunayTree::Locate(const CqdTriangulationPoint& p) {
    CqdDelaunayNode* n = FindConflict(p);
    return n ? n->WalkLocate(p) : nullptr;
}

// Makes the triangle joining p to one edge of a dying node. Slots 1 and 2 of its neighbours stay
// null until Insert links the ring, and the father's own neighbours are left alone because Insert
// still turns through them.
CqdDelaunayNode* CqdDelaunayTree::CreateSon(CqdDelaunayNode* father, int edge, CqdTriangulationPoint* p) {
    CqdDelaunayNode* s = NewNode();
    const int k = father->InfiniteCount();
    const bool marker = (father->flags & CqdDelaunayNode::kLastFinite) != 0;
    uint8_t flags = 0;
    switch (k) {
        case 0:
            flags = 0;
            break;
        case 3:
            flags = 2;
            break;
        case 2:
            if (edge == 0) {
                flags = 2;
            } else {
                // Edge 1 gives the corners p, V2, V0, so the infinite V2 lands in slot 1 and the
                // marker is set. Edge 2 gives p, V0, V1, with the infinite corner in slot 2 and no
                // marker.
                flags = 1;
                if (edge == 1) flags |= CqdDelaunayNode::kLastFinite;
            }
            break;
        case 1:
            if (marker) {
                // Edge 1 joins p to the two finite corners V2 and V0, which makes a finite
                // triangle; the other two edges keep the infinite V1.
                flags = edge == 1 ? 0 : 1;
                if (flags == 1 && edge == 0) flags |= CqdDelaunayNode::kLastFinite;
            } else {
                flags = edge == 2 ? 0 : 1;
                if (flags == 1 && edge == 1) flags |= CqdDelaunayNode::kLastFinite;
            }
            break;
        default:
            break;
    }
    s->flags = flags;
    CqdDelaunayNode* across = father->neighbours[edge];
    father->sons.push_back(s);
    // The son's conflict region lies within those of the father and the node across, so a search
    // must be able to reach it from either once that node is dead.
    across->sons.push_back(s);
    for (CqdDelaunayNode*& slot : across->neighbours)
        if (slot == father) {
            slot = s;
            break;
        }
    s->vertices[0] = p;
    s->neighbours[0] = across;
    s->vertices[1] = father->vertices[(edge + 1) % 3];
    s->vertices[2] = father->vertices[(edge + 2) % 3];
    return s;
}

void CqdDelaunayTree::Insert(double x, double y, int32_t index) {
    Insert(std::make_unique<CqdTriangulationPoint>(CqdTriangulationPoint{x, y, index}));
}

void CqdDelaunayTree::Insert(std::unique_ptr<CqdTriangulationPoint> point) {
    CqdTriangulationPoint* p = point.get();
    CqdDelaunayNode* n = FindConflict(*p);
    // Returning here or at the corner check frees the point before any node refers to it. A
    // repeated point usually ends here, as circle and hull-edge tests give 0 at their own corners;
    // the half-plane test includes its corner, so such a node needs the check that follows.
    if (!n) return;
    // Only finite corners can coincide with a point (the infinite ones are directions).
    for (CqdTriangulationPoint* v : n->vertices)
        if (!IsInfinite(v) && v->x == p->x && v->y == p->y) return;

    // The ring starts and ends at this corner; meeting it again is what closes the loop below.
    CqdTriangulationPoint* q = n->vertices[0];
    n->flags |= CqdDelaunayNode::kDead;
    // Turning around q to the first edge of the cavity's boundary. Bounded by the node count,
    // so that inconsistent predicates on cocircular points cannot spin forever.
    for (size_t guard = m_nodes.size(); guard > 0; --guard) {
        CqdDelaunayNode* m = n->neighbours[TurningIndex(n, q)];
        // A dead neighbour ends the turn as well, so it does not go back into nodes it has already
        // taken.
        if (!m->Conflict(*p) || m->IsDead()) break;
        n = m;
        n->flags |= CqdDelaunayNode::kDead;
    }
    int i = TurningIndex(n, q);
    CqdDelaunayNode* first = CreateSon(n, i, p);
    CqdDelaunayNode* last = first;

    // Turns around r, crossing dead nodes and killing conflicting ones, until the neighbour ahead
    // is outside the cavity. It leaves its answer in `n` and `i`, which the next CreateSon uses.
    auto nextBoundaryEdge = [&](CqdTriangulationPoint* r) {
        for (size_t guard = m_nodes.size(); guard > 0; --guard) {
            i = TurningIndex(n, r);
            CqdDelaunayNode* m = n->neighbours[i];
            if (m->IsDead()) {
                n = m;
            } else if (m->Conflict(*p)) {
                n = m;
                n->flags |= CqdDelaunayNode::kDead;
            } else {
                return;
            }
        }
    };

    // Edge i runs from corner i + 1 to corner i + 2, so this is its end and the pivot for the next
    // edge. For the first point, the root is the whole cavity, i goes 2, 0, 1, and three sons
    // result.
    CqdTriangulationPoint* r = n->vertices[(i + 2) % 3];
    nextBoundaryEdge(r);
    for (size_t guard = m_nodes.size(); guard > 0; --guard) {
        CqdDelaunayNode* g = CreateSon(n, i, p);
        // The new triangle starts at the corner where the previous one ended; the side they share
        // with p faces corner 2 of the new one and corner 1 of the previous one.
        g->neighbours[2] = last;
        last->neighbours[1] = g;
        last = g;
        r = n->vertices[(i + 2) % 3];
        if (r == q) break;
        nextBoundaryEdge(r);
    }
    first->neighbours[2] = last;
    last->neighbours[1] = first;
    // The nodes already hold the raw pointer. Moving the owner keeps the point at its address for
    // as long as the tree lives.
    m_points.push_back(std::move(point));
}

CqdDelaunayNode* CqdDelaunayTree::LocateNear(const CqdTriangulationPoint& p) {
    NewStamp();
    std::vector<CqdDelaunayNode*> level{m_root};
    // Level by level from the root, whose neighbours remain the sentinels, so triangles come into
    // reach from step 2. Repeated nodes are kept, so a level can hold 3^step entries, up to 2187
    // at step 7.
    for (int step = 0; step <= 7; ++step) {
        for (CqdDelaunayNode* n : level)
            if (n->Contains(p)) return n;
        if (step == 7) break;
        std::vector<CqdDelaunayNode*> next;
        next.reserve(level.size() * 3);
        for (CqdDelaunayNode* n : level)
            for (CqdDelaunayNode* nb : n->neighbours)
                if (nb) next.push_back(nb);
        level = std::move(next);
    }
    std::ostringstream text;
    text << "Out of triangulation : " << p.x << " " << p.y << "\n";
    CqdDiagnosticText(text.str());
    return nullptr;
}

void CqdDelaunayTree::Dump() {
    std::ostringstream text;
    const int32_t mark = NewStamp();
    std::vector<CqdDelaunayNode*> stack{m_root};
    while (!stack.empty()) {
        CqdDelaunayNode* n = stack.back();
        stack.pop_back();
        // Directions have index 0, which is how they are recognised here; a real point must
        // therefore have a non-zero index for its triangles to be printed.
        if (n->vertices[0]->index != 0 && n->vertices[1]->index != 0 && n->vertices[2]->index != 0)
            for (const CqdTriangulationPoint* v : n->vertices) text << v->index << " " << v->x << " " << v->y << "\n";
        // A live node can have sons too, made when a node across one of its edges died; those are
        // reached through that dead node.
        if (!n->IsDead()) continue;
        for (CqdDelaunayNode* s : n->sons)
            if (s->stamp != mark) {
                s->stamp = mark;
                stack.push_back(s);
            }
    }
    CqdDiagnosticText(text.str());
}

// Lists the triangles in the order they were made. Flags equal to 0 rule out dead nodes, sentinels
// and nodes with a vertex at infinity alike.
std::vector<CqdDelaunayNode*> CqdDelaunayTree::GetLiveTriangles() {
    std::vector<CqdDelaunayNode*> out;
    for (auto& n : m_nodes)
        if (!n->IsDead() && n->flags == 0) out.push_back(n.get());
    return out;
}
