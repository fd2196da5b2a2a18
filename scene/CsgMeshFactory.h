// How the scene library makes the meshes of project files: the factory builds a mesh node from a
// MESH element through its document form, and refuses an element that does not describe a mesh.
// A program registers it once at start-up, before it makes a project database:
//
//     CsgRegisterMeshFactory();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "project/CqdEntity.h"

class CqdmlMesh;

// A new CsgMesh read from element, its material ids moved by entityOffset; null when the element
// is refused, with the reason in error.
std::unique_ptr<CqdEntity> CsgCreateMeshFromDocument(const CqdmlMesh& element, std::int32_t entityOffset,
                                                     std::string& error);

// Makes CsgCreateMeshFromDocument the mesh factory of every project database made afterwards,
// and the scene's file form (CsgSceneFile.h) the one project files use for materials and scene
// objects.
void CsgRegisterMeshFactory();
