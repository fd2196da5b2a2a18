// A reader of Wavefront OBJ text files for the mesh node's import: it collects the vertex
// positions (v records) and the faces (f records, fanned into triangles of zero-based vertex
// indices) and skips every other record (texture coordinates, normals, groups, materials,
// comments). A file is hostile input: a record that is malformed, a number that is not a finite
// number, or a face that names a vertex the file does not have is refused with a message naming
// the line, and nothing of the file is kept.
//
//     CqdObjReader reader;
//     if (!reader.Read(path)) Report(reader.GetError());
//     for (const CqdObjTriangle& t : reader.GetTriangles()) Use(t.a, t.b, t.c);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/CqdString.h"
#include "geometry/CqdVect3.h"

// Three zero-based vertex indices, in the order of the face record.
struct CqdObjTriangle {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;

    friend bool operator==(const CqdObjTriangle&, const CqdObjTriangle&) = default;
};

class CqdObjReader {
public:
    // Longest line accepted (a face of a few ten thousand corners).
    static constexpr std::size_t kMaxLineLength = 1 << 20;
    // Largest file read: a larger one is refused before it is read.
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 30;

    CqdObjReader() = default;

    // Reads the file at path (its narrow name). True when it was read to its end; false when it
    // cannot be opened ("The file was not opened" goes to the diagnostics), is larger than
    // kMaxFileSize or holds a record it refuses (GetError says which, with the file's bytes shown
    // escaped). Both lists are empty after a failure.
    bool Read(const CqdString& path);
    // The same for the text of a file held in memory.
    bool Parse(std::string_view text);

    // One entry per v record, in file order.
    const std::vector<CqdVect3<double>>& GetPositions() const { return m_positions; }
    // Each f record as the fan of triangles over its corners (corner 0, k, k + 1), in file order;
    // every index names a position.
    const std::vector<CqdObjTriangle>& GetTriangles() const { return m_triangles; }
    // Why the last read failed; empty after a successful one.
    const std::string& GetError() const { return m_error; }

private:
    bool ParseLine(std::string_view line, std::size_t number);
    bool Fail(std::size_t line, const std::string& what);
    void Clear();

    std::vector<CqdObjTriangle> m_triangles;
    std::vector<CqdVect3<double>> m_positions;
    std::string m_error;
};
