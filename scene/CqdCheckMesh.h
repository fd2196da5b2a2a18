// The invariant checker of the half-edge mesh: every list without nulls or repeats, the two
// half-edges of an edge each other's twin and listed once with the vertex they end at, every
// ring closed with prev the inverse of next and each step starting where the one before ended,
// free sides without ring links, and nothing pointing outside the mesh. Tests end every
// topological operation with it; readers of untrusted files may use it as a last guard.
#pragma once

#include <string>

class CqdTopoMesh;

// True when the mesh is consistent; otherwise false, and problem (when given) says what the
// first broken rule is.
bool CheckMesh(const CqdTopoMesh& mesh, std::string* problem = nullptr);
