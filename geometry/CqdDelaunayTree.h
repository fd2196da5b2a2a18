// Incremental Delaunay triangulation of the points of one shot, kept as a history graph: every
// triangle ever made stays as a node, and a dead node leads to the triangles that replaced it,
// so the triangles in conflict with a new point are found by descending from the root. The
// renderers insert a shot's marker targets and border points; the morph step then finds the
// triangle under a shot position with FindConflict followed by WalkLocate on the node found.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct CqdTriangulationPoint {
    double x = 0;
    double y = 0;
    int32_t index = 0;
};

class CqdDelaunayTree;

class CqdDelaunayNode {
public:
    // Bits 0-2 of the flags: vertices at infinity (0-3) or 4 for a sentinel.
    static constexpr uint8_t kInfiniteMask = 7;
    static constexpr uint8_t kSentinel = 4;
    // With one vertex at infinity: set when the infinite vertex is V1 (finite V0 and V2), clear
    // when it is V2.
    static constexpr uint8_t kLastFinite = 8;
    static constexpr uint8_t kDead = 16;

    int InfiniteCount() const { return flags & kInfiniteMask; }
    bool IsDead() const { return (flags & kDead) != 0; }
    bool IsFinite() const { return InfiniteCount() == 0; }

    // True when p lies inside the circumcircle (or, with vertices at infinity, the half-plane).
    bool Conflict(const CqdTriangulationPoint& p) const;
    // Inside or on an edge within 2^-21; a point on a vertex is not contained.
    bool Contains(const CqdTriangulationPoint& p) const;
    // The triangle containing p, reached from this node over neighbours, or null. Runs under the
    // stamp of the FindConflict that found this node.
    CqdDelaunayNode* WalkLocate(const CqdTriangulationPoint& p);
    // Every node reached through the sons lists (stamp-guarded) is put at the front of `out`.
    void CollectSons(std::vector<CqdDelaunayNode*>& out, int32_t stamp);
    CqdTriangulationPoint Circumcentre() const;
    CqdTriangulationPoint Centroid() const;

    uint8_t flags = 0;
    int32_t stamp = 0;
    CqdDelaunayNode* neighbours[3] = {nullptr, nullptr, nullptr};
    // Newest last; walked newest first.
    std::vector<CqdDelaunayNode*> sons;
    CqdTriangulationPoint* vertices[3] = {nullptr, nullptr, nullptr};
};

// 1 when p lies to the left of A->B beyond 2^-21, -1 to the right, 0 on the line within the
// tolerance or when A equals B; 2 when p equals A, 3 when p equals B.
int PointSideOfEdge(const CqdTriangulationPoint& p, const CqdTriangulationPoint& a, const CqdTriangulationPoint& b);

class CqdDelaunayTree {
public:
    CqdDelaunayTree();
    ~CqdDelaunayTree();
    CqdDelaunayTree(const CqdDelaunayTree&) = delete;
    CqdDelaunayTree& operator=(const CqdDelaunayTree&) = delete;

    // Adds the point; a point already in the triangulation, or one that no live triangle is in
    // conflict with, is released and changes nothing.
    void Insert(std::unique_ptr<CqdTriangulationPoint> point);
    void Insert(double x, double y, int32_t index);
    // A live node in conflict with p (the root before any insertion), or null.
    CqdDelaunayNode* FindConflict(const CqdTriangulationPoint& p);
    // FindConflict then WalkLocate: the triangle containing p, or null.
    CqdDelaunayNode* Locate(const CqdTriangulationPoint& p);
    // The containing triangle within seven neighbour steps of the root; otherwise a line to the
    // diagnostic sink and null.
    CqdDelaunayNode* LocateNear(const CqdTriangulationPoint& p);
    // Three lines "index x y" per triangle of the history whose vertices are all finite, to the
    // diagnostic sink.
    void Dump();

    CqdDelaunayNode* GetRoot() const { return m_root; }
    size_t GetPointCount() const { return m_points.size(); }
    const std::vector<std::unique_ptr<CqdTriangulationPoint>>& GetPoints() const { return m_points; }
    // Every node of the history, in the order they were made (sentinels and root first).
    const std::vector<std::unique_ptr<CqdDelaunayNode>>& GetNodes() const { return m_nodes; }
    // Every live triangle whose three vertices are finite points.
    std::vector<CqdDelaunayNode*> GetLiveTriangles();

private:
    int32_t NewStamp();
    CqdDelaunayNode* NewNode();
    CqdDelaunayNode* CreateSon(CqdDelaunayNode* father, int edge, CqdTriangulationPoint* p);
    bool IsInfinite(const CqdTriangulationPoint* v) const;

    int32_t m_stamp = 0;
    CqdDelaunayNode* m_root = nullptr;
    CqdDelaunayNode* m_sentinels[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<CqdTriangulationPoint> m_infinite[3];
    std::vector<std::unique_ptr<CqdTriangulationPoint>> m_points;
    // Every node of the history, sentinels and root included; freed with the tree.
    std::vector<std::unique_ptr<CqdDelaunayNode>> m_nodes;
};
