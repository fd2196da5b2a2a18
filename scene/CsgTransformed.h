// The scene graph of 3D objects in a project: a tree of nodes, each a project entity with a
// local transform (registered as its first property, "Transform") and an optional parent group.
// CsgTransformed is the node base; CsgGroup (CsgGroup.h) holds an ordered list of children and
// CsgMesh (CsgMesh.h) a half-edge mesh. The project database owns every node; parent and child
// lists only point at each other, kept on both sides by SetParent and AddChild.
//
// Matrices follow the row-vector convention of CsgMatrix44: the world matrix of a child is its
// local matrix times its parent's world matrix.
#pragma once

#include <cstdint>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"
#include "project/CqdEntity.h"
#include "scene/CsgBoundingBox.h"
#include "scene/CsgMatrix44.h"
#include "scene/CsgTransform.h"

class CqdPoint;
class CqdRect;
class CsgDrawContext;
class CsgGroup;
class CsgMaterial;

// The transform of a node, as the node's first registered property.
class CsgTransformProperty : public CqdProperty {
public:
    explicit CsgTransformProperty(const CqdString& name) : CqdProperty(name) {}

    CsgTransform transform;
};

class CsgTransformed : public CqdEntity {
public:
    // Property id of the transform.
    static constexpr std::int32_t kTransformPropertyId = kFirstEntityPropertyId;

    // An empty name, the identity transform, no parent.
    CsgTransformed();
    // Leaves its parent's list first.
    ~CsgTransformed() override;

    // Element id, name, the whole transform, the selection flag and the parent pointer; the copy
    // is not entered in the parent's list.
    void CopyFrom(const CsgTransformed& node);

    CsgTransform& GetTransform() { return m_transform.transform; }
    const CsgTransform& GetTransform() const { return m_transform.transform; }
    CsgTransformProperty& GetTransformProperty() { return m_transform; }

    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsPivotSelected() const { return m_pivotSelected; }
    void SetPivotSelected(bool selected) { m_pivotSelected = selected; }

    CsgGroup* GetParent() const { return m_parent; }
    // True without a parent (or with itself as parent).
    bool IsRoot() const;
    // Moves the node under group (null, or the node itself: a root), leaving its old parent.
    // Answers the node's index in its new parent, or -1 when it has none afterwards, when group
    // is already its parent, or when group lies below the node (which would close a loop).
    int SetParent(CsgGroup* group);

    CsgMatrix44 GetLocalMatrix() const { return GetTransform().GetMatrix(); }
    CsgMatrix44 GetWorldMatrix() const;
    // The parent's world matrix; the identity for a root.
    CsgMatrix44 GetParentMatrix() const;
    CsgMatrix44 GetInverseLocalMatrix() const { return CsgMatrix44::Inverse(GetLocalMatrix()); }
    CsgMatrix44 GetInverseWorldMatrix() const { return CsgMatrix44::Inverse(GetWorldMatrix()); }
    CsgMatrix44 GetInverseParentMatrix() const { return CsgMatrix44::Inverse(GetParentMatrix()); }

    CsgVect4 TransformByLocal(const CsgVect4& v) const { return GetLocalMatrix().Transform(v); }
    CsgVect4 TransformByWorld(const CsgVect4& v) const { return GetWorldMatrix().Transform(v); }
    CsgVect4 TransformByParent(const CsgVect4& v) const { return GetParentMatrix().Transform(v); }
    CsgVect4 TransformByInverseLocal(const CsgVect4& v) const { return GetInverseLocalMatrix().Transform(v); }
    CsgVect4 TransformByInverseWorld(const CsgVect4& v) const { return GetInverseWorldMatrix().Transform(v); }
    CsgVect4 TransformByInverseParent(const CsgVect4& v) const { return GetInverseParentMatrix().Transform(v); }

    // Points (w = 1, no division by w) and directions (no translation) between the frames.
    using Vect = CqdVect3<double>;
    Vect LocalToParent(const Vect& p) const { return GetLocalMatrix().TransformPoint(p); }
    Vect LocalToWorld(const Vect& p) const { return GetWorldMatrix().TransformPoint(p); }
    Vect ParentToWorld(const Vect& p) const { return GetParentMatrix().TransformPoint(p); }
    Vect ParentToLocal(const Vect& p) const { return GetInverseLocalMatrix().TransformPoint(p); }
    Vect WorldToLocal(const Vect& p) const { return GetInverseWorldMatrix().TransformPoint(p); }
    Vect WorldToParent(const Vect& p) const { return GetInverseParentMatrix().TransformPoint(p); }
    Vect LocalToParentDirection(const Vect& d) const { return GetLocalMatrix().TransformDirection(d); }
    Vect LocalToWorldDirection(const Vect& d) const { return GetWorldMatrix().TransformDirection(d); }
    Vect ParentToWorldDirection(const Vect& d) const { return GetParentMatrix().TransformDirection(d); }
    Vect ParentToLocalDirection(const Vect& d) const { return GetInverseLocalMatrix().TransformDirection(d); }
    Vect WorldToLocalDirection(const Vect& d) const { return GetInverseWorldMatrix().TransformDirection(d); }
    Vect WorldToParentDirection(const Vect& d) const { return GetInverseParentMatrix().TransformDirection(d); }

    // The node's box in its own coordinates: the stored box for a plain node.
    virtual CsgBoundingBox GetBounds() const { return m_storedBounds; }

    // Drawing and picking with OpenGL, through a draw context (its camera, viewport, modes and
    // port). They are defined by the scene's drawing library (scene/gl), which only programs that
    // draw link, and act by the node's class: a group also draws its children, a mesh
    // (CsgMesh.h) draws its faces and components and picks them, a camera (scene/gl/CsgCamera.h)
    // draws and picks its body; a plain node draws and picks its rotation pivot.
    //
    // Pick modes: 0 and 4 faces, 5 edges, 6 vertices, 7 the node's rotation pivot. Points and
    // rectangles are window pixels with the origin at the bottom left (CsgDrawContext::FlipY).
    enum PickMode : int { kPickFaces = 0, kPickFacesToo = 4, kPickEdges = 5, kPickVertices = 6, kPickPivot = 7 };

    // Under the local matrix: DrawSelf, and for a group the children's Draw, last child first.
    void Draw(CsgDrawContext& context, CsgMaterial* material);
    void DrawSelf(CsgDrawContext& context, CsgMaterial* material);
    // Appends the indices of the components hit to hits (meshes); true when anything was hit.
    bool SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode, CqdCollection<std::int32_t>& hits);
    // The nearest thing under the point: its world position in hitPoint and (meshes) its index in
    // hitIndex when one is given. Nothing is written without a hit.
    bool PickAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode, std::int32_t* hitIndex);
    // The rotation-pivot marker of display mode 5, in the selection colour when the pivot is
    // selected; and its picking (pick mode 7 only; a hit lies within the pick radius).
    void DrawPivot(CsgDrawContext& context);
    bool PickPivotAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode);
    bool SelectPivotInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode);

private:
    friend class CsgGroup;

    CsgTransformProperty m_transform;
    CsgGroup* m_parent = nullptr;
    bool m_selected = false;
    CsgBoundingBox m_storedBounds;
    bool m_pivotSelected = false;
};
