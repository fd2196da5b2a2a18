// Copies of whole meshes into another mesh (or into the same one: every list of the source is
// taken before anything is added), carrying texture coordinates, sharp flags and material ids;
// every vertex, edge and face is made anew and the source is not changed. The creator's copy and
// mirror, and the editor's append and reversal, are these two.
#pragma once

#include <functional>

#include "geometry/CqdVect3.h"

class CqdTopoMesh;

// Appends a copy of source to target, in the source's orders.
void AppendMeshCopy(CqdTopoMesh& target, CqdTopoMesh& source);
// Appends a copy of source whose faces wind the other way, each vertex placed by place (so the
// normals turn over with the placement: a mirror stays outward, the identity turns inside out).
// The texture coordinate of every corner stays on that corner.
void AppendReversedMeshCopy(CqdTopoMesh& target, CqdTopoMesh& source,
                            const std::function<CqdVect3<double>(const CqdVect3<double>&)>& place);
