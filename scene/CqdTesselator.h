// Splits one planar polygon, given as a ring of 3D corners, into triangles by ear clipping in
// the polygon's own plane. The base class owns the corners and runs the clipping; it hands
// every triangle (three corner indices, in the ring's orientation) to AddTriangle and, once the
// rest of the polygon is convex, offers that rest whole to AddPolygon, which a drawer may accept.
// CqdTesselator2 collects the triangles:
//
//     CqdTesselator2 t;
//     for (const auto& p : ring) t.AddCorner(p);
//     if (t.Triangulate()) for (const auto& tri : t.GetTriangles()) Use(tri[0], tri[1], tri[2]);
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/CqdVect3.h"

class CqdTesselator {
public:
    // Corner classes and ear ranks written by the classification.
    static constexpr std::uint32_t kDegenerate = 0x40000000;
    static constexpr std::uint32_t kReflex = 0x80000000;
    static constexpr std::uint32_t kRejected = 0x20000000;
    static constexpr std::uint32_t kLargeEar = 0x08000000;

    struct CornerRecord {
        double position[3] = {0, 0, 0};
        double normal[3] = {0, 0, 0};
        double texture[4] = {0, 0, 0, 0};
        // The caller's object behind the corner (a mesh vertex, say), so triangles map back.
        void* user = nullptr;
        double projectedX = 0.0;
        double projectedY = 0.0;
        std::uint32_t rank = 0;
        double doubledArea = 0.0;

        CqdVect3<double> Position() const { return {position[0], position[1], position[2]}; }
    };

    CqdTesselator() = default;
    virtual ~CqdTesselator() = default;
    CqdTesselator(const CqdTesselator&) = delete;
    CqdTesselator& operator=(const CqdTesselator&) = delete;

    // Empties the corner list (its storage is kept for the next polygon).
    virtual void Reset();
    // Room for n corners.
    virtual void Reserve(std::int32_t n);
    // One triangle of corner indices.
    virtual void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    // The convex rest of the polygon, in ring order; true when taken whole. The base declines.
    virtual bool AddPolygon(const std::int32_t* indices, std::int32_t count);

    void AddCorner(const CornerRecord& corner) { m_corners.push_back(corner); }
    void AddCorner(const CqdVect3<double>& position, void* user = nullptr);
    std::int32_t GetCornerCount() const { return static_cast<std::int32_t>(m_corners.size()); }
    const CornerRecord& GetCorner(std::int32_t index) const { return m_corners[static_cast<std::size_t>(index)]; }
    CornerRecord& GetCorner(std::int32_t index) { return m_corners[static_cast<std::size_t>(index)]; }

    // True when the polygon was split completely (or its rest taken by AddPolygon); false for
    // fewer than three corners, a polygon without area, or when no ear can be found. Triangles
    // handed out before a failure stay handed out.
    bool Triangulate();

protected:
    // Classifies count consecutive positions of the index list from start (cyclic) and answers
    // how many of them are degenerate or reflex.
    std::int32_t ClassifyCorners(std::int32_t start, std::int32_t count, double area);

private:
    bool EarHoldsAnotherCorner(std::size_t position) const;

    std::vector<CornerRecord> m_corners;
    std::vector<std::int32_t> m_indices;
};

class CqdTesselator2 : public CqdTesselator {
public:
    void Reset() override;
    // Room for n triangles.
    void Reserve(std::int32_t n) override;
    void AddTriangle(std::int32_t a, std::int32_t b, std::int32_t c) override;

    const std::vector<std::array<std::int32_t, 3>>& GetTriangles() const { return m_triangles; }

private:
    std::vector<std::array<std::int32_t, 3>> m_triangles;
};
