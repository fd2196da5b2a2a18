/*
 * Builds a progressive mesh by collapsing vertex pairs, cheapest first, until no pair is left, and
 * writes one update record per removed position. Build copies the input and hands the copy to a
 * Generator, which makes the working model, runs the queue, then reverses the records and
 * renumbers positions, faces, normals and texture coordinates to match. ApplyRecord and
 * SetResolution later replay those records in either direction on the resulting mesh. The working
 * mesh is lowered while records are written, so each step reads the state the earlier ones left.
 */
#include "w3d/CIFXMRMAuthor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <set>

#include "w3d/W3dPointerSet.h"

namespace {

// Costs that order the exceptional pairs: removing a locked vertex comes last of all, a pair whose
// collapse would fold or flatten a face just before that.
constexpr float kLockedCost = 1.7014117e38f;
constexpr float kInvalidCost = 8.5070587e37f;
// The added amount stays below 1e-12, so it only separates costs close to 0; at a cost of 1 it is
// lost in float rounding and the queue order decides.
constexpr float kTieBreakScale = 1e-12f;
// A changed face may turn by just under 90 degrees: 0.001 is the cosine of about 89.94 degrees.
constexpr float kMinNormalDot = 0.001f;
constexpr float kMinArea = 1e-6f;
constexpr float kMinFaceArea = 1.1920929e-5f;  // faces this small are dropped before anything starts
// Proximity pairs reach at least this far, so that coinciding positions always pair.
constexpr float kMinProximity = 1.1920929e-4f;
// Normal grouping takes at most this many faces around one vertex; the corners of further faces
// are not reassigned in that pass.
constexpr uint32_t kMaxGroupFaces = 200;

// Equal costs are told apart by a small fixed sequence, read from the start in every build so the
// same mesh always gives the same order.
struct TieBreakTable {
    float values[2048];
    constexpr TieBreakTable() : values() {
        constexpr float kFirst[8] = {0.366527f, 0.996918f, 0.525498f, 0.758171f,
                                     0.871914f, 0.794183f, 0.640828f, 0.549181f};
        uint32_t state = 0x5EED;
        for (int i = 0; i < 2048; ++i) {
            if (i < 8) {
                values[i] = kFirst[i];
                continue;
            }
            // Unsigned arithmetic wraps at 2^32, which the sequence relies on. The first step
            // gives 908293628, whose upper half is 13859, so values[8] is 13859 / 32768, about
            // 0.4229. The results lie from 0 up to but not including 1.
            state = state * 214013u + 2531011u;
            values[i] = static_cast<float>((state >> 16) & 0x7FFF) / 32768.0f;
        }
    }
};
constexpr TieBreakTable kTieBreak;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector gives NaN components. The callers count on that: NaN fails the comparisons in
// Valid, and ComputeCost replaces a NaN cost by kInvalidCost.
Vec3 Normalize(Vec3 a) {
    const float l = Length(a);
    return {a.x / l, a.y / l, a.z / l};
}
bool IsZero(Vec3 a) { return a.x == 0 && a.y == 0 && a.z == 0; }

using Quadric = float[16];

// Adds scale times the product of p with itself. For a plane with unit normal, Evaluate then
// yields scale times the squared distance: p = (0, 0, 1, 0) and the point (5, 5, 2, 1) give 4.
void AddOuter(Quadric q, const float p[4], float scale) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) q[i * 4 + j] += scale * p[i] * p[j];
}

float Evaluate(const Quadric q, const float p[4]) {
    float sum = 0;
    for (int i = 0; i < 4; ++i) {
        float row = 0;
        for (int j = 0; j < 4; ++j) row += q[i * 4 + j] * p[j];
        sum += p[i] * row;
    }
    // The exact sum of squares cannot be negative, but rounding can push it slightly below 0, and
    // a negative cost would jump the queue.
    return std::fabs(sum);
}

struct Pair;
struct Face;

// These flags are settled while the model is built and a collapse does not merge them: the
// survivor keeps its own. kBoundary marks the ends of edges with one face and also the ends of
// edges between two materials.
enum : uint32_t { kBoundary = 0x1, kLocked = 0x2, kSeam = 0x4 };

// The index is the input position number and stays fixed through all collapses. The quadric grows
// as the vertex absorbs others, while eval, the point put into quadrics, stays where it was set.
struct Vertex {
    uint32_t flags = 0;
    W3dPointerSet<Pair, 9> pairs;
    uint32_t index = 0;
    Vec3 position;
    Quadric quadric = {};
    float eval[4] = {0, 0, 0, 1};
};

// A copy of the cost at the time of queueing, so a later change of the pair's cost cannot disturb
// the ordered set. The order number is different for every queueing, so two keys are never
// equivalent and the set drops none.
struct QueueKey {
    float cost;
    uint64_t order;
    Pair* pair;
    bool operator<(const QueueKey& o) const { return cost < o.cost || (cost == o.cost && order < o.order); }
};

// Two vertices that may be collapsed into one. A pair made from a face edge lists the faces on
// that edge; one made by proximity alone has none. A target of 1 means that b is kept and a is
// removed.
struct Pair {
    bool queued = false;
    QueueKey key{};
    Vertex* a = nullptr;
    Vertex* b = nullptr;
    float target = 0;  // 0: keep a, remove b
    float cost = 0;
    bool materialBoundary = false;
    W3dPointerSet<Face, 2> faces;

    // The vertex passed in must be an end of the pair: for a stranger the answer is a.
    Vertex* Other(const Vertex* v) const { return a == v ? b : a; }
    bool Has(const Vertex* v) const { return a == v || b == v; }
};

// The edges run round the face in input corner order: edge 0 joins corners 0 and 1, edge 1 joins 1
// and 2, edge 2 joins 2 and 0. Plane and quadric describe the input shape and are not taken again
// when corners move; only the area follows the collapses.
struct Face {
    bool planeComputed = false;
    Pair* edges[3] = {};
    uint32_t index = 0;
    Quadric quadric = {};
    float plane[4] = {};
    float area = -1.0f;  // of the present corners; below 0 while not known

    // Corner k is the end edge k shares with the edge before it.
    Vertex* Corner(int k) const {
        const Pair* e = edges[k];
        // (k + 2) % 3 is the previous edge, wrapped: for corner 0 it is edge 2, which shares
        // corner 0 with edge 0. All three edges must be present, so this cannot be asked of a face
        // that has vanished.
        const Pair* before = edges[(k + 2) % 3];
        return before->Has(e->a) ? e->a : e->b;
    }
    // The result also indexes the face's three entries in faceData and in its attributes, because
    // the edges keep the input corner order. It is -1 when the vertex is not on the face.
    int CornerOf(const Vertex* v) const {
        for (int k = 0; k < 3; ++k)
            if (Corner(k) == v) return k;
        return -1;
    }
};

using FaceSet = W3dPointerSet<Face, 10>;
using VertexSet = W3dPointerSet<Vertex, 9>;

// Directions of the listed normals, bucketed by polar band and azimuth sector, so the normal
// nearest a direction is found among a few cells.
class NormalGrid {
public:
    void Build(const std::vector<float>& normals, uint32_t count) {
        m_count = count;
        // About one cell for eight normals: 400 normals give 10 columns and 5 rows.
        m_columns = static_cast<uint32_t>(std::sqrt(static_cast<float>(count)) / 2);
        m_rows = m_columns / 2;
        // Below 144 normals the computed grid would be too coarse, so it is 5 by 3. At least three
        // cells on each axis also keep the three neighbours Nearest visits on that axis distinct.
        if (m_columns < 5 || m_rows < 3) m_columns = 5, m_rows = 3;
        m_cells.assign(size_t{m_rows} * m_columns, {});
        m_angles.resize(size_t{count} * 2);
        for (uint32_t i = 0; i < count; ++i) {
            const Vec3 v{normals[size_t{i} * 3], normals[size_t{i} * 3 + 1], normals[size_t{i} * 3 + 2]};
            // Taken before Angles fills the two values it points to; the array has its full size
            // already, so the pointer stays valid.
            const float* a = &m_angles[size_t{i} * 2];
            Angles(v, &m_angles[size_t{i} * 2]);
            // A normal of the same direction as one listed before it can never be strictly
            // nearer, so it is left out: meshes with many equal normals then search no longer.
            std::vector<uint32_t>& cell = m_cells[Cell(a, nullptr, nullptr)];
            bool repeated = false;
            for (uint32_t j : cell)
                if (m_angles[size_t{j} * 2] == a[0] && m_angles[size_t{j} * 2 + 1] == a[1]) repeated = true;
            if (!repeated) cell.push_back(i), m_distinct.push_back(i);
        }
    }

    // Looks in the cell of the direction and its eight neighbours, comparing squared differences
    // of the two angles. The comparison is strict, so the candidate met first wins a tie, and if
    // every distance is NaN the answer is 0.
    uint32_t Nearest(Vec3 v) const {
        float a[2];
        Angles(v, a);
        uint32_t row, column;
        Cell(a, &row, &column);
        uint32_t best = 0;
        float bestDistance = std::numeric_limits<float>::max();
        bool found = false;
        auto consider = [&](uint32_t i) {
            const float dp = a[0] - m_angles[size_t{i} * 2], da = a[1] - m_angles[size_t{i} * 2 + 1];
            const float d = dp * dp + da * da;
            found = true;
            if (d < bestDistance) bestDistance = d, best = i;
        };
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                // The row or column count is added first so that stepping back from 0 wraps: with
                // 5 columns, column 0 and dc = -1 lead to column 4.
                const uint32_t r = (row + m_rows + dr) % m_rows, c = (column + m_columns + dc) % m_columns;
                for (uint32_t i : m_cells[size_t{r} * m_columns + c]) consider(i);
            }
        // With nothing in the nine cells, every distinct direction is searched, so a non-empty
        // list always supplies a candidate.
        if (!found)
            for (uint32_t i : m_distinct) consider(i);
        return best;
    }

private:
    static void Angles(Vec3 v, float* out) {
        // A mean of unit normals can have z slightly beyond 1 through rounding, where acos would
        // return NaN; such values get angle 0.
        out[0] = (v.z >= -1 && v.z <= 1) ? std::acos(v.z) : 0.0f;
        out[1] = std::atan2(v.x, v.y);
    }
    uint32_t Cell(const float* a, uint32_t* rowOut, uint32_t* columnOut) const {
        constexpr float kPi = 3.14159265f;
        // Sends NaN and negative values to 0 and anything from 1 up to 0.999, so that the scaled
        // value stays below the row or column count: 5 x 0.999 still truncates to 4.
        auto clamp = [](float x) { return !(x >= 0) ? 0.0f : (x >= 1 ? 0.999f : x); };
        // The direction (0, 1, 0) has the angles pi / 2 and 0, so both fractions are 0.5; in a
        // grid of 3 rows and 5 columns that is row 1, column 2, cell 7.
        const float u = clamp(a[0] / kPi), w = clamp((a[1] + kPi) / (2 * kPi));
        const uint32_t row = static_cast<uint32_t>(m_rows * u), column = static_cast<uint32_t>(m_columns * w);
        // Both outputs are written when the first is given, so a caller passes either both
        // pointers or neither.
        if (rowOut) *rowOut = row, *columnOut = column;
        return row * m_columns + column;
    }

    uint32_t m_count = 0, m_rows = 0, m_columns = 0;
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_distinct;  // every listed direction once, first index, ascending
    std::vector<float> m_angles;
};

// One build: the working model of vertices, pairs and faces over a copy of the input mesh, the
// collapse queue and the record writer. Everything lives here, nothing in the process.
class Generator {
public:
    // Keeps references only: the arguments must outlive the generator. The mesh is changed in
    // place, and the abort flag is read through its reference so that a progress callback can stop
    // the build.
    Generator(W3dInterchangeMesh& mesh, W3dMRMUpdateSet& set, std::vector<int32_t>& positionMap,
              std::vector<int32_t>& faceMap, const W3dMRMParams& params, const bool& abort)
        : m_mesh(mesh), m_set(set), m_positionMap(positionMap), m_faceMap(faceMap), m_params(params), m_abort(abort) {}

    // False when aborted or when a record outgrows its 16-bit counts.
    bool Run() {
        Initialize();
        if (m_abort) return false;
        while (Step()) {
        }
        // Step also returns false on an abort and on an overflow, so the end of the loop alone
        // does not mean that the collapses are complete.
        if (m_abort || m_overflow) return false;
        return Finish();
    }

private:
    // ---- working model ----
    void Initialize() {
        const W3dMRMParams& p = m_params;
        m_normalMode = (p.flags & W3D_MRM_NORMAL_MODE) ? p.normalMode : 1;
        float crease = (p.flags & W3D_MRM_CREASE_ANGLE) ? p.creaseAngle : 75.0f;
        // The negated test also turns a NaN angle into 0.
        if (!(crease >= 0)) crease = 0;
        if (crease > 180) crease = 180;
        m_creaseCos = std::cos(crease * 0.017453292f);
        // Angles within about 3 degrees of 90 are treated as exactly 90. NormalGroups rounds its
        // dot products in the same way, so the two compare evenly.
        if (std::fabs(m_creaseCos) < 0.05f) m_creaseCos = 0;
        // At least 1, because the interval is used as a divisor when progress is counted.
        m_interval = (p.flags & W3D_MRM_CALLBACK_INTERVAL) ? std::max(p.callbackInterval, 1) : 1000;
        m_progress = (p.flags & W3D_MRM_PROGRESS) ? p.progress : nullptr;
        m_errors = (p.flags & W3D_MRM_ERRORS) ? p.errors : nullptr;
        // The area cost compares materials, so with fewer than two of them it stays off. A
        // negative value given by the caller also means off.
        m_metricSwitch = (p.flags & W3D_MRM_METRIC_SWITCH) && m_mesh.materials >= 2 ? p.metricSwitch : -1;
        if (m_metricSwitch >= 0) {
            m_before.assign(m_mesh.materials, 0.0f);
            m_keepA.assign(m_mesh.materials, 0.0f);
            m_keepB.assign(m_mesh.materials, 0.0f);
        }
        m_attributes = (m_mesh.flags & W3D_IMESH_FACE_ATTRIBUTES) != 0;
        m_hasTexCoords = m_attributes && m_mesh.texCoords > 0;
        if (m_normalMode == 1 && m_attributes && m_mesh.normals > 0) m_grid.Build(m_mesh.normalData, m_mesh.normals);

        const uint32_t n = m_mesh.positions;
        // Pairs and faces refer to vertices by address, so the array is made once at full size and
        // does not move.
        m_vertices = std::make_unique<Vertex[]>(n);
        m_table.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            Vertex& v = m_vertices[i];
            v.index = i;
            v.position = Position(i);
        }
        if (p.flags & W3D_MRM_LOCKED)
            for (uint32_t i : p.locked) m_vertices[i].flags |= kLocked;

        // -1 stands for a face without a place in the result. Every face starts that way, and
        // RecordCollapse gives it a number when it vanishes.
        m_faceMap.assign(m_mesh.faces, -1);
        for (uint32_t j = 0; j < m_mesh.faces; ++j) {
            const uint32_t* f = &m_mesh.faceData[size_t{j} * 3];
            // The negated comparison also drops faces whose area is NaN. Faces with a repeated
            // corner have area 0 and go here too, so FindOrMakePair always gets two different
            // vertices.
            if (!(InputArea(Position(f[0]), Position(f[1]), Position(f[2])) > kMinFaceArea)) continue;
            Vertex *a = &m_vertices[f[0]], *b = &m_vertices[f[1]], *c = &m_vertices[f[2]];
            Pair* e0 = FindOrMakePair(a, b);
            Pair* e1 = FindOrMakePair(b, c);
            Pair* e2 = FindOrMakePair(c, a);
            Face& face = m_faces.emplace_back();
            // This order matters: Face::Corner derives the corners from it.
            face.edges[0] = e0, face.edges[1] = e1, face.edges[2] = e2;
            face.index = j;
            e0->faces.Insert(&face), e1->faces.Insert(&face), e2->faces.Insert(&face);
        }
        // Runs after the faces have made their pairs, because the piece labels follow those edges.
        // A negative or NaN distance switches the pass off, and a missing scope means 0.
        if ((p.flags & W3D_MRM_PROXIMITY_DISTANCE) && p.proximityDistance >= 0)
            ProximityPass(std::max(p.proximityDistance, kMinProximity),
                          (p.flags & W3D_MRM_PROXIMITY_SCOPE) ? p.proximityScope : 0);
        if (m_abort) return;
        // The value -1 tells this call, made once the pairs stand, from the later ones, whose
        // counts are not negative. The callback may abort here; Run checks the flag as soon as
        // Initialize returns.
        if (m_progress) m_progress(-1, m_params.progressUser);

        for (uint32_t i = 0; i < n; ++i) {
            Vertex& v = m_vertices[i];
            v.flags &= ~kBoundary;
            // Exactly one face makes an open border; a proximity pair without faces does not.
            for (Pair* pair : v.pairs)
                if (pair->faces.Size() == 1) v.flags |= kBoundary;
            ComputeQuadric(v);
        }
        if (m_attributes) ForEachPair([&](Pair* pair) { MarkSeams(pair); });
        // Costs come last, since they read the quadrics and flags of both ends. This fixed walk
        // also decides which pair gets which tie-break value and order number.
        ForEachPair([&](Pair* pair) {
            ComputeCost(pair);
            Enqueue(pair);
        });
    }

    template <class F>
    void ForEachPair(F f) {
        // Slots go by the smaller input index and, within a slot, in the order the pairs were
        // added. Memory addresses play no part, so equal input gives an equal sequence.
        for (auto& slot : m_table)
            for (Pair* pair : slot) f(pair);
    }

    Vec3 Position(uint32_t i) const {
        return {m_mesh.positionData[size_t{i} * 3], m_mesh.positionData[size_t{i} * 3 + 1],
                m_mesh.positionData[size_t{i} * 3 + 2]};
    }

    static float InputArea(Vec3 p0, Vec3 p1, Vec3 p2) {
        // Coinciding corners are caught by exact comparison, so such a face has area 0 without any
        // rounding.
        if (IsZero(p2 - p0) || IsZero(p2 - p1) || IsZero(p0 - p1)) return 0;
        return 0.5f * Length(Cross(p2 - p0, p2 - p1));
    }

    // A pair is filed under its smaller index, so the pair of 7 and 3 is found in slot 3 from
    // either direction. The table is used only while the model is built; collapses do not update
    // it.
    Pair* FindOrMakePair(Vertex* a, Vertex* b) {
        auto& slot = m_table[std::min(a->index, b->index)];
        for (Pair* pair : slot)
            if (pair->Has(a) && pair->Has(b)) return pair;
        Pair& pair = m_pairs.emplace_back();
        pair.a = a, pair.b = b;
        a->pairs.Insert(&pair);
        b->pairs.Insert(&pair);
        slot.Append(&pair);
        return &pair;
    }

    // ---- proximity pairs ----
    // Pairs every two positions closer than the distance (in scope 0 only positions of different
    // pieces), so that collapses can join pieces that no edge joins. Close positions are found in
    // a grid of cells the size of the distance whose indices wrap, so that it has about as many
    // cells as positions; two close positions lie in the same or neighbouring cells.
    void ProximityPass(float distance, uint32_t scope) {
        const uint32_t n = m_mesh.positions;
        if (n == 0) return;
        // Compared with squared distances, which saves a square root for each candidate.
        const float squared = distance * distance;
        Vec3 lo = m_vertices[0].position, hi = lo;
        for (uint32_t i = 0; i < n; ++i) {
            const Vec3 q = m_vertices[i].position;
            if (q.x < lo.x) lo.x = q.x;
            if (q.y < lo.y) lo.y = q.y;
            if (q.z < lo.z) lo.z = q.z;
            if (q.x > hi.x) hi.x = q.x;
            if (q.y > hi.y) hi.y = q.y;
            if (q.z > hi.z) hi.z = q.z;
        }
        // Labelled once, before any proximity pair exists, so that a pair added by this pass does
        // not make two pieces count as one.
        const std::vector<uint32_t> pieces = scope == 0 ? PieceLabels() : std::vector<uint32_t>();

        // Cells per axis over the box, at least 1 (and at most what an index can hold); when
        // there are more cells than positions, each axis is divided by the same factor.
        const auto span = [&](float low, float high) {
            // Worked out in double precision. The comparison below sends an axis without extent,
            // and a NaN, to a single cell.
            const double cells = std::ceil((static_cast<double>(high) - low) / distance);
            return cells >= 1 ? std::min(cells, 2147483647.0) : 1.0;
        };
        const double sx = span(lo.x, hi.x), sy = span(lo.y, hi.y), sz = span(lo.z, hi.z);
        double factor = 1;
        if (n < sx * sy * sz) {
            const double ratio = sx * sy * sz / n;
            // For 900 positions in 100 x 100 x 100 cells the ratio is about 1111 and its cube root
            // 10.36, so the factor is 10 and the grid becomes 10 x 10 x 10. When an axis has a
            // single cell the reduction falls on the other axes, hence the square root.
            factor = std::floor(sx > 1 && sy > 1 && sz > 1 ? std::cbrt(ratio) : std::sqrt(ratio));
        }
        const auto cells = [&](double s) { return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(s / factor))); };
        const int64_t nx = cells(sx), ny = cells(sy), nz = cells(sz);
        const auto axis = [&](float value, float low, int64_t count) -> int64_t {
            // The cell number before wrapping: with 10 cells on the axis, cell 37 lands in 7.
            // Positions far apart can therefore share a cell, and the distance test below sorts
            // them out. Values that are not finite go to cell 0.
            const float cell = std::floor((value - low) / distance);
            return cell >= 0 && std::isfinite(cell) ? static_cast<int64_t>(std::fmod(double{cell}, double(count))) : 0;
        };
        const auto index = [&](int64_t i, int64_t j, int64_t k) {
            // Adding the count before the remainder lets the neighbour loops pass -1, which
            // becomes the last cell of the axis.
            return static_cast<size_t>(((i + nx) % nx) * (ny * nz) + ((j + ny) % ny) * nz + (k + nz) % nz);
        };

        // Each cell lists its positions from the highest index down.
        constexpr uint32_t kNone = 0xFFFFFFFFu;
        std::vector<uint32_t> heads(static_cast<size_t>(nx * ny * nz), kNone), next(n, kNone);
        for (uint32_t i = 0; i < n; ++i) {
            const Vec3 q = m_vertices[i].position;
            const size_t c = index(axis(q.x, lo.x, nx), axis(q.y, lo.y, ny), axis(q.z, lo.z, nz));
            // A linked list through two flat arrays: heads holds a cell's newest position, next
            // the one put in before it, so no cell needs storage of its own.
            next[i] = heads[c];
            heads[c] = i;
        }

        // Every meeting of two close positions counts, also one of a pair that exists already, and
        // a pair met from both its cells (or from a wrapped neighbour that repeats) counts each time.
        int32_t met = 0;
        for (int64_t i = 0; i < nx; ++i)
            for (int64_t j = 0; j < ny; ++j)
                for (int64_t k = 0; k < nz; ++k) {
                    if (m_abort) return;
                    const size_t cell = index(i, j, k);
                    if (heads[cell] == kNone) continue;
                    bool stop = false;
                    for (int64_t di = -1; di <= 1 && !stop; ++di)
                        for (int64_t dj = -1; dj <= 1 && !stop; ++dj)
                            for (int64_t dk = -1; dk <= 1 && !stop; ++dk)
                                for (uint32_t q = heads[index(i + di, j + dj, k + dk)]; q != kNone && !stop;
                                     q = next[q])
                                    for (uint32_t r = heads[cell]; r != kNone && !stop; r = next[r]) {
                                        // In scope 0 positions of one piece are left alone, since
                                        // edges already connect them; the label vector is empty in
                                        // other scopes.
                                        if (r == q || (!pieces.empty() && pieces[r] == pieces[q])) continue;
                                        const Vec3 d = m_vertices[r].position - m_vertices[q].position;
                                        // The negated form also rejects a NaN distance.
                                        if (!(d.x * d.x + d.y * d.y + d.z * d.z <= squared)) continue;
                                        FindOrMakePair(&m_vertices[r], &m_vertices[q]);
                                        ++met;
                                        if (m_progress && met % m_interval == 0) {
                                            m_progress(met, m_params.progressUser);
                                            // Ends the six inner loops at once; the abort check at
                                            // the next occupied or empty cell then leaves the
                                            // pass.
                                            stop = m_abort;
                                        }
                                    }
                }
    }

    // The connected piece of every position, through the pairs made so far (the edges of the
    // kept faces); 1 upwards.
    std::vector<uint32_t> PieceLabels() const {
        // A flood fill with its own stack, so that a large piece cannot exhaust the call stack. A
        // position without pairs becomes a piece by itself.
        const uint32_t n = m_mesh.positions;
        std::vector<uint32_t> labels(n, 0);
        std::vector<const Vertex*> stack;
        uint32_t next = 1;
        for (uint32_t v = 0; v < n; ++v) {
            if (labels[v]) continue;
            labels[v] = next;
            stack.push_back(&m_vertices[v]);
            while (!stack.empty()) {
                const Vertex* at = stack.back();
                stack.pop_back();
                for (const Pair* pair : at->pairs) {
                    const Vertex* other = pair->Other(at);
                    // Labelled when pushed rather than when popped, so each position enters the
                    // stack once.
                    if (!labels[other->index]) labels[other->index] = next, stack.push_back(other);
                }
            }
            ++next;
        }
        return labels;
    }

    void FacesAround(const Vertex* v, FaceSet* out) const {
        // A face at v hangs on two of v's pairs and is met through both, so the result has to be a
        // set. The output is cleared first and can be reused by the caller.
        out->Clear();
        for (Pair* pair : v->pairs)
            for (Face* f : pair->faces) out->Insert(f);
    }

    void Plane(Face* f) {
        // Computed on first need and then kept, so the quadrics measure distance from the input
        // surface, not from faces that have already moved.
        if (f->planeComputed) return;
        const Vec3 c0 = f->Corner(0)->position, c1 = f->Corner(1)->position, c2 = f->Corner(2)->position;
        const Vec3 n = Normalize(Cross(c0 - c1, c0 - c2));
        f->plane[0] = n.x, f->plane[1] = n.y, f->plane[2] = n.z, f->plane[3] = -Dot(n, c1);
        std::fill(std::begin(f->quadric), std::end(f->quadric), 0.0f);
        AddOuter(f->quadric, f->plane, 1.0f);
        f->planeComputed = true;
    }

    // The plane through the edge, perpendicular to its first face, weighted so that open borders
    // and material borders hold their shape.
    void AddConstraint(Pair* pair, Quadric q) {
        Face* f = pair->faces[0];
        Plane(f);
        const Vec3 n{f->plane[0], f->plane[1], f->plane[2]};
        // Finds out whether the face runs through this edge from a to b, which only decides the
        // sign of the direction. A plane and its negative have the same outer product, so the
        // quadric is the same either way.
        bool follows = false;
        for (int k = 0; k < 3; ++k)
            if (f->Corner(k) == pair->a && f->Corner((k + 1) % 3) == pair->b) follows = true;
        const Vec3 e = follows ? Normalize(pair->a->position - pair->b->position)
                               : Normalize(pair->b->position - pair->a->position);
        const Vec3 m = Cross(n, e);
        const float plane[4] = {m.x, m.y, m.z, -Dot(m, pair->a->position)};
        // The edge and the normal are unit vectors at right angles, so m has length 1, and a point
        // at distance 2 from this plane adds 3 x 4 = 12 to the cost.
        AddOuter(q, plane, 3.0f);
    }

    void ComputeQuadric(Vertex& v) {
        std::fill(std::begin(v.quadric), std::end(v.quadric), 0.0f);
        if (m_mesh.flags & W3D_IMESH_FLAT) {
            float w[3];
            // Copied byte by byte because the block is raw data with an element size of its own.
            std::memcpy(w, &m_mesh.block8.data[size_t{v.index} * m_mesh.block8.elementSize], sizeof w);
            // Makes the cost of a point u equal to (w . u - w . w)^2, which is 0 at w itself. With
            // w = (1, 0, 0) the point (3, 0, 0) costs (3 - 1)^2 = 4.
            const float p[4] = {w[0], w[1], w[2], -(w[0] * w[0] + w[1] * w[1] + w[2] * w[2])};
            AddOuter(v.quadric, p, 1.0f);
            v.eval[0] = w[0], v.eval[1] = w[1], v.eval[2] = w[2], v.eval[3] = 1;
            return;
        }
        FaceSet faces;
        FacesAround(&v, &faces);
        for (Face* f : faces) {
            Plane(f);
            for (int i = 0; i < 16; ++i) v.quadric[i] += f->quadric[i];
        }
        if (!faces.Empty())
            for (Pair* pair : v.pairs)
                if (pair->faces.Size() == 1 || pair->materialBoundary) AddConstraint(pair, v.quadric);
        v.eval[0] = v.position.x, v.eval[1] = v.position.y, v.eval[2] = v.position.z, v.eval[3] = 1;
    }

    const W3dFaceAttributes& Attributes(const Face* f) const { return m_mesh.attributes[f->index]; }

    // Compares the coordinates, not their indices, so a coordinate listed twice does not look like
    // a seam. A missing coordinate equals only another missing one.
    bool SameTexCoord(uint32_t i, uint32_t j) const {
        if (i == kW3dNoTexCoord || j == kW3dNoTexCoord) return i == j;
        return m_mesh.texCoordData[size_t{i} * 2] == m_mesh.texCoordData[size_t{j} * 2] &&
               m_mesh.texCoordData[size_t{i} * 2 + 1] == m_mesh.texCoordData[size_t{j} * 2 + 1];
    }

    // Edge s starts at corner s, so the slot is also the corner at which the face enters the
    // shared edge. The caller takes its faces from the pair's own list.
    static int Slot(const Face* f, const Pair* pair) {
        for (int s = 0; s < 3; ++s)
            if (f->edges[s] == pair) return s;
        return 0;
    }

    void MarkSeams(Pair* pair) {
        pair->materialBoundary = false;
        if (pair->faces.Size() < 2) return;
        const Face *f1 = pair->faces[0], *f2 = pair->faces[1];
        const uint32_t m1 = Attributes(f1).material, m2 = Attributes(f2).material;
        if (m1 == m2 && m_hasTexCoords) {
            bool match = pair->faces.Size() != 2;
            if (!match) {
                const int s1 = Slot(f1, pair), s2 = Slot(f2, pair);
                const uint32_t* t1 = Attributes(f1).texCoords;
                const uint32_t* t2 = Attributes(f2).texCoords;
                // Neighbouring faces run through their common edge in opposite directions, so the
                // start in one meets the end in the other. Faces (0, 1, 2) and (2, 1, 3) share 1-2
                // with s1 = 1 and s2 = 0: corner 1 is compared with corner 1, and corner 2 with
                // corner 0.
                match = SameTexCoord(t1[s1], t2[(s2 + 1) % 3]) && SameTexCoord(t1[(s1 + 1) % 3], t2[s2]);
            }
            if (match) return;
        }
        if (m1 == m2) {
            pair->a->flags |= kSeam, pair->b->flags |= kSeam;
        } else {
            pair->materialBoundary = true;
            pair->a->flags |= kBoundary, pair->b->flags |= kBoundary;
        }
    }

    // ---- cost and order ----
    void ComputeCost(Pair* pair) {
        // The switch to the area cost happens inside the first costing after the given number of
        // collapses. The flag is set before RequeueAll because that calls back into this method
        // and would otherwise recurse without end.
        if (!m_areaCost && m_metricSwitch >= 0 && m_collapses == static_cast<uint64_t>(m_metricSwitch)) {
            m_areaCost = true;
            RequeueAll();
        }
        Vertex *A = pair->a, *B = pair->b;
        Quadric q;
        for (int i = 0; i < 16; ++i) q[i] = A->quadric[i] + B->quadric[i];
        // a is the error of keeping A and b that of keeping B, each measured against the surfaces
        // both ends stand for.
        float a = Evaluate(q, A->eval), b = Evaluate(q, B->eval);
        if (m_areaCost) {
            AreaCost(pair, a, b);
            if (std::isnan(pair->cost)) pair->cost = kInvalidCost;
            return;
        }
        const bool lockedA = A->flags & kLocked, lockedB = B->flags & kLocked;
        // Keeping B means removing A, so a lock on A makes b the forbidding cost, and the other
        // way round. With both ends locked the pair has this cost in either direction and waits
        // until the end.
        if (lockedA) b = kLockedCost;
        if (lockedB) a = kLockedCost;
        const bool markA = (A->flags & kBoundary) && !(B->flags & kBoundary);
        const bool seamA = (A->flags & kSeam) && !(B->flags & kSeam);
        const bool markB = (B->flags & kBoundary) && !(A->flags & kBoundary);
        const bool seamB = (B->flags & kSeam) && !(A->flags & kSeam);
        // An end on a border or seam is kept over one that is not, even at a higher error, unless
        // that would remove a locked vertex. With a = 2 and b = 5 A is normally kept at cost 2; if
        // only B lies on a border, B is kept at cost 5.
        if ((markA && !lockedB) || (seamA && !lockedB)) {
            pair->target = 0, pair->cost = a;
        } else if ((markB && !lockedA) || (seamB && !lockedA) || a >= b) {
            pair->target = 1, pair->cost = b;
        } else {
            pair->target = 0, pair->cost = a;
        }
        // Each costing takes the next table value, so the result depends on how many costings went
        // before. A change in the order of calls can change the collapse order of equal pairs.
        pair->cost += kTieBreak.values[m_tieBreak] * kTieBreakScale;
        m_tieBreak = (m_tieBreak + 1) % 2048;
        // NaN would break the ordering the queue's set needs, so it becomes the cost of an invalid
        // pair.
        if (std::isnan(pair->cost)) pair->cost = kInvalidCost;
    }

    // Every queued pair costed again, in queue order, into a new queue.
    void RequeueAll() {
        std::vector<Pair*> queued;
        queued.reserve(m_queue.size());
        // The pairs are collected first, because the loop below fills the same queue again.
        for (const QueueKey& key : m_queue) queued.push_back(key.pair);
        m_queue.clear();
        for (Pair* pair : queued) {
            pair->queued = false;
            ComputeCost(pair);
            Enqueue(pair);
        }
    }

    uint32_t Material(const Face* f) const { return m_attributes ? Attributes(f).material : 0; }

    // Half the length of (c0 - c1) x (c0 - c2); `from` replaced by `to` among the corners.
    static float CornerArea(const Face* f, const Vertex* from = nullptr, const Vertex* to = nullptr) {
        // With the default arguments no corner matches a null `from`, and the result is the area
        // as it stands.
        Vec3 c[3];
        for (int k = 0; k < 3; ++k) {
            const Vertex* v = f->Corner(k);
            c[k] = (v == from ? to : v)->position;
        }
        return 0.5f * Length(Cross(c[0] - c[1], c[0] - c[2]));
    }
    static float Area(Face* f) {
        // The cached value is reused until a step that moves a corner sets it below 0.
        if (f->area < 0) f->area = CornerArea(f);
        return f->area;
    }

    // Weighs each end's quadric cost with how much the collapse changes the area of every
    // material around the pair, so that materials keep their share of the surface.
    void AreaCost(Pair* pair, float a, float b) {
        Vertex *A = pair->a, *B = pair->b;
        FaceSet aroundA, aroundB;
        FacesAround(A, &aroundA);
        FacesAround(B, &aroundB);
        FaceSet onlyA = aroundA, onlyB = aroundB;
        onlyA.Subtract(pair->faces);
        onlyB.Subtract(pair->faces);
        // The materials around the pair, in the order they first appear.
        std::vector<uint32_t> materials;
        for (const FaceSet* set : {&aroundA, &aroundB})
            for (Face* f : *set)
                if (std::find(materials.begin(), materials.end(), Material(f)) == materials.end())
                    materials.push_back(Material(f));
        // The arrays have one place for each material of the mesh, so only the places about to be
        // used are cleared, not the whole arrays.
        for (uint32_t m : materials) m_before[m] = m_keepA[m] = m_keepB[m] = 0;
        for (Face* f : onlyA) m_before[Material(f)] += Area(f);
        for (Face* f : onlyB) m_before[Material(f)] += Area(f);
        // The faces on the pair itself vanish whichever end stays, so they count in the area
        // before but in neither sum after.
        for (Face* f : pair->faces) m_before[Material(f)] += Area(f);
        for (Face* f : onlyA) m_keepA[Material(f)] += Area(f);
        // Keeping A drags B's other faces over to A, so their areas are computed with that corner
        // replaced.
        for (Face* f : onlyB) m_keepA[Material(f)] += CornerArea(f, B, A);
        for (Face* f : onlyA) m_keepB[Material(f)] += CornerArea(f, A, B);
        for (Face* f : onlyB) m_keepB[Material(f)] += Area(f);
        float changeA = 0, changeB = 0;
        for (uint32_t m : materials) {
            changeA += std::fabs(m_before[m] - m_keepA[m]);
            changeB += std::fabs(m_before[m] - m_keepB[m]);
        }
        // Adding 1 to both factors keeps a zero in one from hiding the other. With a = 0 and
        // changeA = 3 the cost is 4; with b = 1 and changeB = 0 it is 2, so B is kept although A
        // has the smaller quadric error.
        float costA = (a + 1) * (changeA + 1), costB = (b + 1) * (changeB + 1);
        // Applied after the weighting, so that the locked cost is not scaled.
        if (A->flags & kLocked) costB = kLockedCost;
        if (B->flags & kLocked) costA = kLockedCost;
        // The faces of the removed end are about to change: their areas are taken again.
        if (costA >= costB) {
            pair->target = 1, pair->cost = costB;
            for (Face* f : onlyA) f->area = -1;
        } else {
            pair->target = 0, pair->cost = costA;
            for (Face* f : onlyB) f->area = -1;
        }
    }

    void Enqueue(Pair* pair) {
        // A fresh order number places the pair behind the ones already waiting at the same cost.
        pair->key = QueueKey{pair->cost, m_order++, pair};
        m_queue.insert(pair->key);
        pair->queued = true;
    }
    void Dequeue(Pair* pair) {
        if (!pair->queued) return;
        // Erased by the stored key rather than the present cost, which may have been computed
        // again since the pair was queued.
        m_queue.erase(pair->key);
        pair->queued = false;
    }

    // Whether collapsing the pair keeps every changed face turned the same way and of some area.
    // Leaves survivor, removed end and changed faces for the collapse.
    bool Valid(Pair* pair) {
        // The end to keep follows from the target chosen by the last costing, so a pair must be
        // costed before it comes here.
        m_survivor = pair->target == 0 ? pair->a : pair->b;
        m_removed = pair->Other(m_survivor);
        FacesAround(m_removed, &m_changed);
        m_changed.Subtract(pair->faces);
        const bool flat = (m_mesh.flags & (W3D_IMESH_FLAT | W3D_IMESH_FLAT_UP)) != 0;
        for (Face* f : m_changed) {
            // Starting at corner 1 only rotates the triangle, so its orientation, and with it the
            // sign of the normals compared below, is unchanged.
            Vertex* k[3] = {f->Corner(1), f->Corner(2), f->Corner(0)};
            const Vec3 o = Normalize(
                Cross(Normalize(k[1]->position - k[0]->position), Normalize(k[2]->position - k[0]->position)));
            Vec3 p[3];
            for (int i = 0; i < 3; ++i) p[i] = (k[i] == m_removed ? m_survivor : k[i])->position;
            // The area is tested first because a flattened face has no usable normal.
            bool ok = 0.5f * Length(Cross(p[2] - p[0], p[2] - p[1])) >= kMinArea;
            if (ok) {
                const Vec3 w = Normalize(Cross(Normalize(p[1] - p[0]), Normalize(p[2] - p[0])));
                // A flat mesh must keep its faces turned towards +z; otherwise the old and new
                // normals are compared. A NaN normal fails either test.
                ok = flat ? w.z > 0 : Dot(o, w) >= kMinNormalDot;
            }
            if (!ok) {
                // Raises the cost but does not lower one that is already above it, so a pair with
                // a locked vertex stays behind the invalid ones.
                pair->cost = std::max(pair->cost, kInvalidCost);
                return false;
            }
        }
        return true;
    }

    bool Step() {
        if (m_queue.empty()) {
            if (m_pending) RecordIsolated(m_pending), m_pending = nullptr;
            return false;
        }
        Pair* p = m_queue.begin()->pair;
        Dequeue(p);
        // A refused pair goes back with its raised cost and the next cheapest is tried. After as
        // many refusals in a row as there are other pairs waiting, the cheapest is collapsed all
        // the same, so the loop cannot circle for ever. Valid has then already set survivor,
        // removed end and changed faces.
        if (!Valid(p) && m_retries < m_queue.size()) {
            Enqueue(p);
            ++m_retries;
            return true;
        }
        m_retries = 0;
        // The costs and ends of these pairs change in the collapse, so they leave the queue first.
        // The survivor's pairs are queued again below; pairs folded into others stay out.
        for (Pair* q : p->a->pairs)
            if (q != p) Dequeue(q);
        for (Pair* q : p->b->pairs)
            if (q != p) Dequeue(q);
        Vertex* s = Collapse(p);
        m_pending = s;
        ++m_collapses;
        // A survivor without neighbours is the last position of its piece and will not be removed
        // by a collapse, so it gets its record now.
        if (s->pairs.Empty()) RecordIsolated(s), m_pending = nullptr;
        for (Pair* q : s->pairs) {
            // A pair without faces may lead to a vertex that has none left either. Such a loose,
            // unlocked vertex is made the removed end at cost 0, so it goes early: target 1
            // removes a, target 0 removes b.
            if (q->faces.Empty()) {
                FaceSet around;
                FacesAround(q->a, &around);
                if (!(q->a->flags & kLocked) && around.Empty()) {
                    q->target = 1, q->cost = 0;
                } else {
                    FacesAround(q->b, &around);
                    if (!(q->b->flags & kLocked) && around.Empty()) q->target = 0, q->cost = 0;
                }
            }
            Enqueue(q);
        }
        // The counter starts at 0, so with an interval of 1000 the callback comes after collapses
        // 1, 1001, 2001 and so on, with the number of pairs still queued.
        if (m_progress && m_steps % static_cast<uint32_t>(m_interval) == 0) {
            m_progress(static_cast<int32_t>(m_queue.size()), m_params.progressUser);
            m_steps = 0;
            if (m_abort) return false;
        }
        ++m_steps;
        return !m_overflow;
    }

    // ---- collapse and records ----
    Vertex* Collapse(Pair* p) {
        Vertex *s = m_survivor, *r = m_removed;
        // The record comes first because it looks up corners through the edges, which the next
        // lines take apart.
        RecordCollapse(s, r, p->faces, m_changed);
        s->pairs.Remove(p);
        r->pairs.Remove(p);
        // The collapsed pair is cut from its faces before they leave their other edges; otherwise
        // the removal below would alter p->faces while it is being walked.
        for (Face* f : p->faces)
            for (Pair*& e : f->edges)
                if (e == p) e = nullptr;
        for (Face* f : p->faces)
            for (Pair* e : f->edges)
                if (e) e->faces.Remove(f);
        // The removed vertex's pairs now end at the survivor. None of them can join the survivor
        // to itself, as p was the only pair between the two.
        for (Pair* q : r->pairs) {
            (q->a == r ? q->a : q->b) = s;
            s->pairs.Insert(q);
        }
        r->pairs.Clear();
        // A vanished face (s, r, x) leaves two pairs between s and x. They are folded before the
        // entries are completed and the costs taken, both of which walk the survivor's pairs.
        MergeDuplicates(s);
        StoreEntries(s);
        // The survivor takes over the error history of the removed vertex. This must precede the
        // costing, which reads the sum.
        for (int i = 0; i < 16; ++i) s->quadric[i] += r->quadric[i];
        for (Pair* q : s->pairs) ComputeCost(q);
        return s;
    }

    // Leaves the survivor one pair per neighbour, in order of first appearance; the faces of a
    // folded pair move to the kept one.
    void MergeDuplicates(Vertex* s) {
        // Works on a copy because the survivor's set is emptied and rebuilt.
        std::vector<Pair*> pairs(s->pairs.begin(), s->pairs.end());
        s->pairs.Clear();
        std::vector<Pair*> kept;
        for (Pair* q : pairs) {
            Pair* keep = nullptr;
            for (Pair* k : kept)
                if (k->Other(s) == q->Other(s)) keep = k;
            if (!keep) {
                kept.push_back(q);
                continue;
            }
            for (Face* f : q->faces) {
                // The faces must point to the kept pair, or their corners would be derived from a
                // pair that no vertex lists any more.
                for (Pair*& e : f->edges)
                    if (e == q) e = keep;
                keep->faces.Insert(f);
            }
            q->faces.Clear();
            q->Other(s)->pairs.Remove(q);
        }
        for (Pair* k : kept) s->pairs.Insert(k);
    }

    void RecordCollapse(Vertex* s, Vertex* r, const W3dPointerSet<Face, 2>& vanishing, const FaceSet& changed) {
        // Faces are numbered upwards as they vanish; Finish turns the numbers round so that the
        // last to vanish comes first.
        for (Face* f : vanishing) m_faceMap[f->index] = static_cast<int32_t>(m_removedFaces++);
        // A limit that only grows, not a reservation; NormalEntries reads it to decide when to
        // stop adding entries.
        m_capacity = std::max<size_t>(m_capacity, 3 * size_t{changed.Size()} + 200);
        m_entries.clear();
        W3dMRMUpdateRecord& record = m_written.emplace_back();
        record.position = r->index;
        record.survivor = s->index;
        // facesAdded has 16 bits. The overflow does not stop this collapse, but Step then ends the
        // loop and Run reports failure.
        if (vanishing.Size() > 0xFFFF) m_overflow = true;
        record.facesAdded = static_cast<uint16_t>(vanishing.Size());
        float error = 0;
        bool any = false;
        std::vector<int> cornerOfR;
        cornerOfR.reserve(changed.Size());
        for (Face* f : changed) {
            const int k = f->CornerOf(r);
            cornerOfR.push_back(k);
            f->area = -1;  // its corner moves
            // Kinds 1 to 3 stand for face corners 0 to 2. The third value is the corner after the
            // collapse, the fourth the one before, so the record can be replayed both ways.
            m_entries.push_back({f->index, uint32_t(k + 1), s->index, r->index});
            // The working mesh follows at once, and the error and normal steps read the corners as
            // they are after the collapse.
            m_mesh.faceData[size_t{f->index} * 3 + k] = s->index;
            if (m_errors) {
                const uint32_t* q = &m_mesh.faceData[size_t{f->index} * 3];
                const Vec3 q0 = Position(q[0]), q1 = Position(q[1]), q2 = Position(q[2]);
                const Vec3 n = Normalize(Cross(q2 - q0, q2 - q1));
                // The distance of the removed position from the plane of the face after the
                // collapse; the record's error is the largest over the changed faces.
                const float value = std::fabs(Dot(n, r->position) - Dot(n, q0));
                error = any ? std::max(error, value) : value;
                any = true;
            }
        }
        if (m_errors) {
            // With no changed face there is no plane to measure from, so the distance between the
            // two positions is used.
            if (changed.Empty()) error = Length(r->position - s->position);
            m_errors[m_written.size() - 1] = error;
        }
        if (m_hasTexCoords && !m_mesh.texCoordData.empty()) {
            uint32_t i = 0;
            // Moves the texture coordinate along with the corner. The vanishing face with the same
            // material and the same coordinate at r lies on this face's side of any seam, so its
            // coordinate at s is taken over. If it has 0.2 at r and 0.1 at s, a changed face with
            // 0.2 now gets 0.1. Without such a face the old coordinate stays.
            for (Face* q : changed) {
                const int k = cornerOfR[i++];
                W3dFaceAttributes& qa = m_mesh.attributes[q->index];
                for (Face* p : vanishing) {
                    const W3dFaceAttributes& pa = Attributes(p);
                    if (pa.texCoords[0] == kW3dNoTexCoord || pa.material != qa.material) continue;
                    const uint32_t tS = pa.texCoords[p->CornerOf(s)], tR = pa.texCoords[p->CornerOf(r)];
                    const uint32_t tq = qa.texCoords[k];
                    if (!SameTexCoord(tq, tR)) continue;
                    m_entries.push_back({q->index, uint32_t(W3D_MRM_TEXCOORD0 + k), tS, tq});
                    qa.texCoords[k] = tS;
                    break;
                }
            }
        }
    }

    void RecordIsolated(Vertex* v) {
        W3dMRMUpdateRecord& record = m_written.emplace_back();
        // Position and survivor are the same here, which marks a record that only adds a point,
        // without faces or entries.
        record.position = record.survivor = v->index;
        if (m_errors) m_errors[m_written.size() - 1] = 0;
    }

    void StoreEntries(Vertex* s) {
        if (m_normalMode == 1 && m_attributes && m_mesh.normals > 0) NormalEntries(s);
        // The entry count is limited to 16 bits in the same way as the face count.
        if (m_entries.size() > 0xFFFF) m_overflow = true;
        m_written.back().entries = m_entries;
    }

    // ---- normal reassignment ----
    struct FaceEntry {
        int64_t face = -1;
        Vec3 normal;
        bool crease = false;
    };

    void NormalEntries(Vertex* s) {
        // The survivor's corners are redone first, then those of the other vertices on the changed
        // faces, whose normals turned as well. Vertices further out see no changed face.
        FaceSet around;
        FacesAround(s, &around);
        NormalGroups(s, around);
        VertexSet neighbours;
        for (Face* f : m_changed)
            for (Pair* e : f->edges) {
                if (e->a != s) neighbours.Insert(e->a);
                if (e->b != s) neighbours.Insert(e->b);
            }
        for (Vertex* w : neighbours) {
            FacesAround(w, &around);
            // Neighbours are skipped from here on once the entries could pass the limit; their
            // corners keep the normals they have.
            if (m_capacity < around.Size() + m_entries.size()) break;
            NormalGroups(w, around);
        }
    }

    void NormalGroups(Vertex* v, const FaceSet& faces) {
        const uint32_t n = std::min(faces.Size(), kMaxGroupFaces);
        if (n == 0) return;
        std::vector<FaceEntry> work(n), fan;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t* q = &m_mesh.faceData[size_t{faces[i]->index} * 3];
            const Vec3 d1 = Position(q[1]) - Position(q[0]), d2 = Position(q[2]) - Position(q[0]);
            const Vec3 c = Cross(d1, d2);
            work[i].face = faces[i]->index;
            // A face without area has no normal. The -1 keeps it out of the sums and the edge
            // search, but it still takes its place in the fan.
            if ((d1.x == d2.x && d1.y == d2.y && d1.z == d2.z) || IsZero(c))
                work[i].face = -1;
            else
                work[i].normal = Normalize(c);
        }
        // A fan: each next face shares an edge with the one before where it can.
        std::vector<bool> placed(n, false);
        fan.push_back(work[0]);
        placed[0] = true;
        uint32_t last = 0;
        for (uint32_t count = 1; count < n; ++count) {
            uint32_t pick = n, lastFree = n;
            for (uint32_t i = 1; i < n; ++i) {
                if (placed[i]) continue;
                lastFree = i;
                if (pick == n && SharesEdge(work[last], work[i])) pick = i;
            }
            // When no free face shares an edge with the last one, the fan goes on with the free
            // face of the highest index, so every face gets a place.
            if (pick == n) pick = lastFree;
            placed[pick] = true;
            fan.push_back(work[pick]);
            last = pick;
        }
        for (uint32_t j = 0; j < n; ++j) {
            // The first face is compared with the last, since the fan closes into a ring.
            const FaceEntry& prev = fan[j == 0 ? n - 1 : j - 1];
            if (fan[j].face < 0 || prev.face < 0) continue;
            float x = Dot(fan[j].normal, prev.normal);
            if (std::fabs(x) < 0.05f) x = 0;
            // Also true for NaN. With the default 75 degrees the limit is about 0.259, so two
            // faces 80 degrees apart, with a dot product of 0.174, form a crease.
            if (!(x > m_creaseCos)) fan[j].crease = true;
        }
        uint32_t start = 0;
        // Starting at a crease keeps a smooth group that runs across the end of the list in one
        // piece. Without one past index 0 the walk starts at 0 and makes a single group.
        for (uint32_t j = 1; j < n; ++j)
            if (fan[j].crease) {
                start = j;
                break;
            }
        Vec3 sum;
        uint32_t k = 0;
        for (uint32_t s = start; s < start + n; ++s) {
            const FaceEntry& e = fan[s % n];
            if (e.face >= 0 && e.crease && s != start) {
                CloseGroup(v, fan, s, sum, k);
                sum = {}, k = 0;
            }
            if (e.face >= 0) sum = {sum.x + e.normal.x, sum.y + e.normal.y, sum.z + e.normal.z}, ++k;
        }
        if (k > 0) CloseGroup(v, fan, start + n, sum, k);
    }

    // The faces are neighbours when exactly two corners of the first occur in the second; three
    // would be the same triangle again.
    bool SharesEdge(const FaceEntry& a, const FaceEntry& b) const {
        if (a.face < 0 || b.face < 0) return false;
        const uint32_t* p = &m_mesh.faceData[size_t(a.face) * 3];
        const uint32_t* q = &m_mesh.faceData[size_t(b.face) * 3];
        int common = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (p[i] == q[j]) {
                    ++common;
                    break;
                }
        return common == 2;
    }

    void CloseGroup(Vertex* v, const std::vector<FaceEntry>& fan, uint32_t s, Vec3 sum, uint32_t k) {
        const uint32_t n = static_cast<uint32_t>(fan.size());
        // The mean is not scaled back to length 1; it is only used to choose among the listed
        // normals, so no new normal is created.
        const uint32_t i = m_grid.Nearest({sum.x / k, sum.y / k, sum.z / k});
        // Walks back over the k entries before s, with indices wrapped into the fan. For n = 6, s
        // = 7 and k = 3 the values 10, 11 and 12 stand for entries 4, 5 and 0.
        for (uint32_t l = s + n - k; l < s + n; ++l) {
            const FaceEntry& e = fan[l % n];
            if (e.face < 0) continue;
            const uint32_t* q = &m_mesh.faceData[size_t(e.face) * 3];
            int corner = -1;
            for (int c = 0; c < 3 && corner < 0; ++c)
                if (q[c] == v->index) corner = c;
            if (corner < 0) continue;
            uint32_t& normal = m_mesh.attributes[size_t(e.face)].normals[corner];
            // A corner that already has this normal needs no entry, which keeps the records short.
            if (normal == i) continue;
            m_entries.push_back({uint32_t(e.face), uint32_t(W3D_MRM_NORMAL0 + corner), i, normal});
            normal = i;
        }
    }

    // ---- finishing ----
    bool Finish() {
        const uint32_t n = m_mesh.positions;
        const uint32_t records = static_cast<uint32_t>(m_written.size());
        const uint32_t faces = m_removedFaces;
        // A position on no kept face and in no proximity pair was never in the queue; it has no
        // record, keeps -1 and is left out of the result.
        m_positionMap.assign(n, -1);
        // Records were written in collapse order; the position removed last becomes position 0.
        std::vector<W3dMRMUpdateRecord>& out = m_set.records;
        out.clear();
        out.reserve(records);
        for (uint32_t j = 0; j < records; ++j) out.push_back(std::move(m_written[records - 1 - j]));
        // Record j now adds position j, the rule by which SetResolution picks its records.
        for (uint32_t j = 0; j < records; ++j) m_positionMap[out[j].position] = static_cast<int32_t>(j);
        for (int32_t& f : m_faceMap)
            if (f != -1) f = static_cast<int32_t>(faces) - f - 1;

        std::vector<float> positions(size_t{records} * 3);
        for (uint32_t i = 0; i < n; ++i)
            if (m_positionMap[i] >= 0)
                for (int k = 0; k < 3; ++k)
                    positions[size_t(m_positionMap[i]) * 3 + k] = m_mesh.positionData[i * 3 + k];
        W3dDataBlock block;
        if (m_mesh.flags & W3D_IMESH_POSITION_DATA) {
            block.count = records;
            block.elementSize = m_mesh.block8.elementSize;
            block.data.resize(size_t{records} * block.elementSize);
            for (uint32_t i = 0; i < n; ++i)
                if (m_positionMap[i] >= 0)
                    std::memcpy(&block.data[size_t(m_positionMap[i]) * block.elementSize],
                                &m_mesh.block8.data[size_t{i} * block.elementSize], block.elementSize);
        }
        std::vector<uint32_t> faceData(size_t{faces} * 3);
        std::vector<W3dFaceAttributes> attributes(m_attributes ? faces : 0);
        for (uint32_t i = 0; i < m_mesh.faces; ++i) {
            // Faces dropped at the start have no number and are skipped.
            const int32_t c = m_faceMap[i];
            if (c < 0) continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t p = m_positionMap[m_mesh.faceData[size_t{i} * 3 + k]];
                if (p < 0) return false;  // a kept face on a position without a record
                faceData[size_t(c) * 3 + k] = static_cast<uint32_t>(p);
            }
            if (m_attributes) attributes[size_t(c)] = m_mesh.attributes[i];
        }
        // Records still carry input numbers and are translated here. Only kinds 1 to 3 hold
        // positions; the normal and texture coordinate values are translated in Renumber.
        for (W3dMRMUpdateRecord& r : out) {
            r.position = static_cast<uint32_t>(m_positionMap[r.position]);
            r.survivor = static_cast<uint32_t>(m_positionMap[r.survivor]);
            for (W3dMRMUpdateEntry& e : r.entries) {
                e.face = static_cast<uint32_t>(m_faceMap[e.face]);
                if (e.kind >= 1 && e.kind <= 3) {
                    e.lower = static_cast<uint32_t>(m_positionMap[e.lower]);
                    e.higher = static_cast<uint32_t>(m_positionMap[e.higher]);
                }
            }
        }
        m_mesh.positionData = std::move(positions);
        m_mesh.faceData = std::move(faceData);
        if (m_attributes) m_mesh.attributes = std::move(attributes);
        if (m_mesh.flags & W3D_IMESH_POSITION_DATA) m_mesh.block8 = std::move(block);
        m_mesh.positions = records;
        m_mesh.faces = faces;

        if (m_mesh.flags & (W3D_IMESH_FACE_ATTRIBUTES | W3D_IMESH_SECOND_ENTRIES)) {
            if (m_normalMode == 1 && m_mesh.normals > 0 && m_attributes)
                if (!Renumber(m_mesh.normalData, 3, m_mesh.normals, W3D_MRM_NORMAL0, false)) return false;
            if (m_mesh.texCoords > 0 && m_attributes)
                if (!Renumber(m_mesh.texCoordData, 2, m_mesh.texCoords, W3D_MRM_TEXCOORD0, true)) return false;
        }
        m_set.faceCount = faces;
        m_set.normalCount = m_mesh.normals;
        m_set.texCoordCount = m_mesh.texCoords;
        // The arrays hold the corners as the collapses left them. Counting from zero and applying
        // every record brings the mesh back to full detail, with counts that agree with the
        // records.
        m_mesh.faces = m_mesh.positions = m_mesh.normals = m_mesh.texCoords = 0;
        SetResolution(m_set, &m_mesh, records);

        // Mode 0 gives the mesh one normal per position, computed from the full mesh, so this has
        // to come after SetResolution.
        if (m_normalMode != 0) {
            m_mesh.flags &= ~W3D_IMESH_POSITION_NORMALS;
        } else {
            PositionNormals();
        }
        return true;
    }

    // Numbers normals (or texture coordinates) in the order stepping up first uses them.
    bool Renumber(std::vector<float>& data, uint32_t width, uint32_t& count, uint32_t kind0, bool texCoords) {
        std::vector<int64_t> map(count, -1);
        uint32_t next = 0;
        // Gives an old index its new number at the first use and counts it for the current record.
        // If one record meets 7, 2 and 7 as the first uses of all, they become 0, 1 and 0, and the
        // record adds 2. An index outside the list fails the build.
        auto use = [&](uint32_t& x, uint32_t& added) {
            if (texCoords && x == kW3dNoTexCoord) return true;
            if (x >= count) return false;
            if (map[x] < 0) map[x] = next++, ++added;
            x = static_cast<uint32_t>(map[x]);
            return true;
        };
        uint32_t face = 0;
        for (W3dMRMUpdateRecord& r : m_set.records) {
            uint32_t added = 0;
            // The faces the record adds come before its entries, and within an entry the lower
            // value before the higher. The numbering depends on this order.
            for (uint32_t f = face; f < face + r.facesAdded; ++f)
                for (uint32_t& x : texCoords ? m_mesh.attributes[f].texCoords : m_mesh.attributes[f].normals)
                    if (!use(x, added)) return false;
            face += r.facesAdded;
            for (W3dMRMUpdateEntry& e : r.entries)
                if (e.kind >= kind0 && e.kind < kind0 + 3)
                    if (!use(e.lower, added) || !use(e.higher, added)) return false;
            if (added > 0xFFFF) return false;
            (texCoords ? r.texCoordsAdded : r.normalsAdded) = static_cast<uint16_t>(added);
        }
        // Values that no face or entry uses are left out, so the list may shrink; the caller's
        // count follows through the reference.
        std::vector<float> renumbered(size_t{next} * width);
        for (uint32_t j = 0; j < count; ++j)
            if (map[j] >= 0)
                for (uint32_t k = 0; k < width; ++k)
                    renumbered[size_t(map[j]) * width + k] = data[size_t{j} * width + k];
        data = std::move(renumbered);
        count = next;
        return true;
    }

    void PositionNormals() {
        const uint32_t n = m_mesh.positions;
        std::vector<Vec3> sums(n);
        std::vector<uint32_t> counts(n, 0);
        for (uint32_t f = 0; f < m_mesh.faces; ++f) {
            const uint32_t* q = &m_mesh.faceData[size_t{f} * 3];
            if (q[0] >= n || q[1] >= n || q[2] >= n) continue;
            const Vec3 p0 = Position(q[0]), p1 = Position(q[1]), p2 = Position(q[2]);
            const Vec3 u = Normalize(Cross(p0 - p1, p0 - p2));
            for (int k = 0; k < 3; ++k) {
                // Unit normals are summed, so each face counts alike whatever its size.
                sums[q[k]] = {sums[q[k]].x + u.x, sums[q[k]].y + u.y, sums[q[k]].z + u.z};
                ++counts[q[k]];
            }
        }
        m_mesh.normalData.assign(size_t{n} * 3, 0.0f);
        for (uint32_t i = 0; i < n; ++i) {
            // A position without faces keeps the zero normal set above rather than dividing by 0.
            if (counts[i] == 0) continue;
            const Vec3 v = Normalize({sums[i].x / counts[i], sums[i].y / counts[i], sums[i].z / counts[i]});
            m_mesh.normalData[size_t{i} * 3] = v.x, m_mesh.normalData[size_t{i} * 3 + 1] = v.y,
                                          m_mesh.normalData[size_t{i} * 3 + 2] = v.z;
        }
        m_mesh.flags |= W3D_IMESH_POSITION_NORMALS;
        m_mesh.normals = n;
        m_set.normalCount = n;
    }

    W3dInterchangeMesh& m_mesh;
    W3dMRMUpdateSet& m_set;
    std::vector<int32_t>& m_positionMap;
    std::vector<int32_t>& m_faceMap;
    const W3dMRMParams& m_params;
    // A reference to the author's flag, not a copy; Abort changes it while Run is active.
    const bool& m_abort;

    int32_t m_normalMode = 1;
    float m_creaseCos = 0;
    int32_t m_interval = 1000;
    W3dMRMProgress m_progress = nullptr;
    float* m_errors = nullptr;
    bool m_attributes = false, m_hasTexCoords = false;
    NormalGrid m_grid;

    std::unique_ptr<Vertex[]> m_vertices;
    std::deque<Pair> m_pairs;  // stable addresses; collapsed pairs stay until the build ends
    std::deque<Face> m_faces;
    std::vector<W3dPointerSet<Pair, 9>> m_table;  // by the smaller end's input index

    int32_t m_metricSwitch = -1;  // the collapses after which the area cost holds; -1: never
    bool m_areaCost = false;
    std::vector<float> m_before, m_keepA, m_keepB;  // per material, for the area cost

    std::set<QueueKey> m_queue;
    uint64_t m_order = 0;
    uint32_t m_tieBreak = 0;
    // Pairs refused in a row; reset as soon as one is collapsed.
    size_t m_retries = 0;
    uint32_t m_steps = 0;
    uint64_t m_collapses = 0;
    Vertex* m_pending = nullptr;

    // Survivor, removed end and changed faces are left by Valid for the collapse that directly
    // follows, and StoreEntries still reads the faces.
    Vertex* m_survivor = nullptr;
    Vertex* m_removed = nullptr;
    FaceSet m_changed;

    std::vector<W3dMRMUpdateRecord> m_written;  // in collapse order
    std::vector<W3dMRMUpdateEntry> m_entries;   // of the record being written
    size_t m_capacity = 5000;
    uint32_t m_removedFaces = 0;
    bool m_overflow = false;
};

// Checks the caller's parameters before any work, since the generator uses the locked indices and
// writes the errors without checking bounds.
bool ValidParams(const W3dMRMParams& p, const W3dInterchangeMesh& mesh) {
    if (p.size < 4 || p.size > kW3dMRMParamsSize) return false;
    if (p.flags & W3D_MRM_LOCKED) {
        if (p.locked.size() > mesh.positions) return false;
        for (uint32_t i : p.locked)
            if (i >= mesh.positions) return false;
    }
    // One error is written per record, and there is at most one record per position, so this
    // capacity is always enough.
    if ((p.flags & W3D_MRM_ERRORS) && (!p.errors || p.errorCapacity < mesh.positions)) return false;
    // The area cost keeps one sum per material: every face must have one of the mesh's materials.
    if ((p.flags & W3D_MRM_METRIC_SWITCH) && p.metricSwitch >= 0 && mesh.materials >= 2 &&
        (mesh.flags & W3D_IMESH_FACE_ATTRIBUTES))
        for (uint32_t f = 0; f < mesh.faces; ++f)
            if (mesh.attributes[f].material >= mesh.materials) return false;
    return true;
}

}  // namespace

IFXResultCode CIFXMRMAuthor::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXMRMAuthor>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXMRMAuthor::Abort() {
    // The running generator sees this through its reference. Build clears the flag at its start,
    // so a call made before a build has no effect on it.
    m_abort = true;
    return IFX_OK;
}

IFXResultCode CIFXMRMAuthor::Build(const W3dInterchangeMesh* mesh, const W3dMRMParams* params, W3dMRMResult** result) {
    if (!result) return IFX_E_INVALID_POINTER;
    *result = nullptr;
    m_abort = false;
    const W3dMRMParams defaults{};
    const W3dMRMParams& p = params ? *params : defaults;
    // Released slots still count towards the limit, because ReleaseResult empties a place without
    // removing it.
    if (!mesh || mesh->positions <= 2 || m_slots.size() >= kW3dMRMMaxResults) return IFX_E_UNDEFINED;
    if (!IsInterchangeMeshConsistent(*mesh) || !ValidParams(p, *mesh)) return IFX_E_UNDEFINED;
    try {
        auto slot = std::make_unique<Slot>();
        // The generator works on this copy, which becomes the result's mesh, so the caller's mesh
        // is not changed.
        slot->mesh = std::make_unique<W3dInterchangeMesh>(*mesh);
        W3dMRMParams copy = p;
        bool finished;
        {
            // The inner block ends the generator's life before the result is put together, which
            // frees the whole working model.
            Generator generator(*slot->mesh, slot->updateSet, slot->positionMap, slot->faceMap, copy, m_abort);
            finished = generator.Run();
        }
        if (!finished) return IFX_E_UNDEFINED;
        slot->result = std::make_unique<W3dMRMResult>();
        W3dMRMResult& r = *slot->result;
        r.resultIndex = static_cast<int32_t>(m_slots.size());
        r.mesh = slot->mesh.get();
        r.updateSet = &slot->updateSet;
        // These pointers lead into the slot's own vectors and hold until ReleaseResult destroys
        // the slot.
        r.positionMap = slot->positionMap.data();
        r.faceMap = slot->faceMap.data();
        *result = &r;
        m_slots.push_back(std::move(slot));
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXMRMAuthor::ReleaseResult(W3dMRMResult* result) {
    // Found by address, never read through: a result released before is no longer there to read.
    if (!result) return IFX_E_UNDEFINED;
    for (std::unique_ptr<Slot>& slot : m_slots)
        if (slot && slot->result.get() == result) {
            // Frees the result but keeps its empty place, so the indices of the other results
            // still match their slots.
            slot.reset();
            return IFX_OK;
        }
    return IFX_E_UNDEFINED;
}

void ApplyRecord(W3dInterchangeMesh* mesh, const W3dMRMUpdateRecord& record, bool up) {
    W3dInterchangeMesh& m = *mesh;
    for (const W3dMRMUpdateEntry& e : record.entries) {
        // Each entry carries the values for both sides of the step, so going up writes the higher
        // one and going down the lower one.
        const uint32_t value = up ? e.higher : e.lower;
        if (e.kind >= 1 && e.kind <= 3) {
            if (size_t{e.face} * 3 + 2 < m.faceData.size()) m.faceData[size_t{e.face} * 3 + e.kind - 1] = value;
        } else if (e.kind >= 4 && e.kind <= 9) {
            if (e.face >= m.attributes.size()) continue;
            W3dFaceAttributes& a = m.attributes[e.face];
            (e.kind <= 6 ? a.normals[e.kind - 4] : a.texCoords[e.kind - 7]) = value;
        }
    }
    // Only the counts change; the arrays keep their full length, and the parts beyond the counts
    // wait for a later step up.
    if (up) {
        m.faces += record.facesAdded;
        m.normals += record.normalsAdded;
        m.texCoords += record.texCoordsAdded;
        m.positions += 1;
    } else {
        m.positions -= 1;
        m.faces -= record.facesAdded;
        m.normals -= record.normalsAdded;
        m.texCoords -= record.texCoordsAdded;
    }
}

void SetResolution(const W3dMRMUpdateSet& set, W3dInterchangeMesh* mesh, uint32_t target) {
    // Record j adds position j: going from 5 positions to 7 applies records 5 and 6, and going
    // back undoes 6 and then 5. The climb stops at the last record when the target is higher, and
    // a mesh with more positions than records is left alone.
    while (mesh->positions < target && mesh->positions < set.GetRecordCount())
        ApplyRecord(mesh, set.records[mesh->positions], true);
    while (mesh->positions > target && mesh->positions <= set.GetRecordCount())
        ApplyRecord(mesh, set.records[mesh->positions - 1], false);
}
