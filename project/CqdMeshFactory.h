// How meshes read from a project file become live objects: the project reader hands each mesh
// element, with the offset its entity ids take in this load, to the database's mesh factory,
// which builds the mesh entity or answers null when the element does not describe one. The scene
// library registers its factory here at start-up; every database made afterwards takes it. Until
// then there is none, and the reader leaves meshes and scene objects out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "project/CqdEntity.h"

class CqdmlMesh;

using CqdMeshFactory = std::function<std::unique_ptr<CqdEntity>(const CqdmlMesh& element, int32_t entityOffset)>;

// Registered once at start-up, before any database is made.
void CqdSetDefaultMeshFactory(CqdMeshFactory factory);
CqdMeshFactory CqdGetDefaultMeshFactory();
