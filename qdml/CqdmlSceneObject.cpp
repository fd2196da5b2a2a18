/*
 * Binds the scene object's name to its attribute and creates the transform and mesh children here,
 * where their classes, only declared in the header, are complete.
 */
#include "qdml/CqdmlSceneObject.h"

#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlTransform.h"

const QdmlAttributeTable<CqdmlSceneObject>& CqdmlSceneObject::Attributes() {
    using A = QdmlAttribute<CqdmlSceneObject>;
    static const QdmlAttributeTable<CqdmlSceneObject> table{
        A::String("n", &CqdmlSceneObject::m_name, "", QdmlWritten::WhenNotDefault),
    };
    return table;
}

CqdmlTransform* CqdmlSceneObject::NewTransform() { return m_transform.New(*this); }

CqdmlMesh* CqdmlSceneObject::NewMesh() { return m_mesh.New(*this); }
