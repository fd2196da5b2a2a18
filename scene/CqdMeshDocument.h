// The project-file form of a half-edge mesh: the MESH element with its numbered vertices (V),
// texture coordinates (TC), faces (F, vertex numbers and, when every corner has one, texture
// coordinate numbers), sharp-edge polylines (SE) and material groups (MG, a material id and the
// numbers of its faces). Numbers count from 1 in element order. The mesh node (CsgMesh) writes
// and reads itself through these two functions.
//
// A file is hostile input: every number is checked before it is used, and a MESH that names
// anything outside its own lists, or holds a coordinate that is not a finite number, is refused
// as a whole with the mesh left as it was.
#pragma once

#include <cstdint>
#include <string>

class CqdTopoMesh;
class CqdmlMesh;

// What a read met besides the mesh it built.
struct CqdMeshReadReport {
    // Why the element was refused; empty after a successful read.
    std::string error;
    // Faces the creator refused (fewer than three distinct corners, a side already taken, a
    // face the edges already bound); their numbers stay theirs, with no face behind them.
    std::int32_t refusedFaces = 0;
    // Faces whose "t" list does not have one entry per corner, read without coordinates.
    std::int32_t facesWithoutCoordinates = 0;
    // Vertices that no face uses, which are not part of the mesh.
    std::int32_t unusedVertices = 0;
};

// Appends V, TC, F, SE and MG children to element for mesh. Faces without a material go to the
// group of defaultMaterialId when it is above 0. False for a null element or a child that could
// not be made (what was made stays).
bool WriteMeshToDocument(CqdTopoMesh& mesh, CqdmlMesh* element, std::int32_t defaultMaterialId);

// Builds the faces of element into mesh (normally empty) through the creator, marks the sharp
// edges and gives faces their material ids plus materialIdOffset. False for a null element and
// for an element with a bad number (report->error says which); the mesh is then unchanged.
bool ReadMeshFromDocument(CqdTopoMesh& mesh, const CqdmlMesh* element, std::int32_t materialIdOffset,
                          CqdMeshReadReport* report = nullptr);
