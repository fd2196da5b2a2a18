// "SOBJ": one node of the project's 3D scene: its name, its local transform ("XF"), a mesh
// ("MESH") for a mesh node, and its child nodes. The node's properties stand among its generic
// children as value elements ("VBOOL", "VINT", "VREAL", "VSTR"). Child of the root "QDML" or of
// another scene object.
#pragma once

#include <cstddef>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlTransform;
class CqdmlMesh;

class CqdmlSceneObject final : public CqdmlElementT<CqdmlSceneObject> {
public:
    static constexpr const char* kTag = "SOBJ";

    CqdmlSceneObject() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlSceneObject>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // The first "XF" and "MESH" created stay the node's.
    CqdmlTransform* NewTransform();
    CqdmlTransform* GetTransform() { return m_transform.Get(); }
    const CqdmlTransform* GetTransform() const { return m_transform.Get(); }
    CqdmlMesh* NewMesh();
    CqdmlMesh* GetMesh() { return m_mesh.Get(); }
    const CqdmlMesh* GetMesh() const { return m_mesh.Get(); }

    CqdmlSceneObject* NewSceneObject() { return m_sceneObjects.New(*this); }
    std::size_t GetSceneObjectCount() const { return m_sceneObjects.GetCount(); }
    CqdmlSceneObject* GetSceneObject(std::size_t index) { return m_sceneObjects.Get(index); }
    const CqdmlSceneObject* GetSceneObject(std::size_t index) const { return m_sceneObjects.Get(index); }

private:
    std::string m_name;
    QdmlChildSlot<CqdmlTransform> m_transform;
    QdmlChildSlot<CqdmlMesh> m_mesh;
    QdmlChildList<CqdmlSceneObject> m_sceneObjects;
};
