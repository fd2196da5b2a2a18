#include "geometry/CqdDelaunayLocator.h"

#include <unordered_map>

CqdDelaunayLocator::CqdDelaunayLocator(const CqdDelaunayTree& tree) {
    const auto& nodes = tree.GetNodes();
    std::unordered_map<const CqdDelaunayNode*, int32_t> index;
    index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].get(), int32_t(i));
    auto indexOf = [&](const CqdDelaunayNode* n) {
        auto it = n ? index.find(n) : index.end();
        return it == index.end() ? -1 : it->second;
    };
    m_nodes.reserve(nodes.size());
    for (const auto& n : nodes) {
        Node out;
        out.node = n.get();
        for (int k = 0; k < 3; ++k) out.neighbours[k] = indexOf(n->neighbours[k]);
        out.sonsBegin = int32_t(m_sons.size());
        for (const CqdDelaunayNode* s : n->sons) m_sons.push_back(indexOf(s));
        out.sonsEnd = int32_t(m_sons.size());
        out.dead = n->IsDead();
        m_nodes.push_back(out);
    }
    m_root = indexOf(tree.GetRoot());
}

int32_t CqdDelaunayLocator::Locate(double x, double y, Scratch& scratch) const {
    if (m_root < 0) return -1;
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
    const CqdTriangulationPoint p{x, y, 0};
    const int32_t n = FindConflict(p, scratch);
    return n < 0 ? -1 : WalkLocate(n, p, scratch);
}

// The search of CqdDelaunayTree::FindConflict, step for step.
int32_t CqdDelaunayLocator::FindConflict(const CqdTriangulationPoint& p, Scratch& scratch) const {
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
            if (stamps[i] == mark) continue;
            stamps[i] = mark;
        }
        const Node& n = m_nodes[size_t(i)];
        if (!n.node->Conflict(p)) continue;
        if (!n.dead) return i;
        for (int32_t s = n.sonsBegin; s < n.sonsEnd; ++s)
            if (stamps[m_sons[size_t(s)]] != mark) stack.push_back(m_sons[size_t(s)]);
    }
    return -1;
}

// The walk of CqdDelaunayNode::WalkLocate under the mark of the search that found `start`.
int32_t CqdDelaunayLocator::WalkLocate(int32_t start, const CqdTriangulationPoint& p, Scratch& scratch) const {
    const int32_t mark = scratch.mark;
    int32_t* stamps = scratch.stamps.data();
    auto& frames = scratch.frames;
    frames.clear();
    frames.push_back({start, -1});
    while (!frames.empty()) {
        auto& [i, next] = frames.back();
        const Node& n = m_nodes[size_t(i)];
        if (next < 0) {
            if (n.node->Contains(p)) return i;
            for (int32_t nb : n.neighbours)
                if (nb >= 0 && m_nodes[size_t(nb)].node->Contains(p)) return nb;
            next = 0;
        }
        if (next >= 3) {
            frames.pop_back();
            continue;
        }
        const int32_t nb = n.neighbours[next++];
        if (nb >= 0 && stamps[nb] != mark) {
            stamps[nb] = mark;
            frames.push_back({nb, -1});
        }
    }
    return -1;
}
