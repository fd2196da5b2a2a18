// Drawing of mesh nodes (faces by material and shade mode, selected components by display mode)
// and picking of their components in OpenGL's selection mode, where each component is named by
// its index in its list.
#include <GL/gl.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/CqdRect.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMaterial.h"
#include "scene/CsgMesh.h"
#include "scene/gl/CglFaceDrawer.h"
#include "scene/gl/CsgCamera.h"
#include "scene/gl/CsgDrawContext.h"
#include "toolkit/CoglPort.h"

namespace {

using Vect = CqdVect3<double>;

// With the front filter set, only entities with the front mark are drawn.
bool Counts(std::int32_t mark, bool front) { return !front || mark == CsgMesh::kFrontMark; }

void Vertex(const CqdVertex* v) { glVertex3d(v->x, v->y, v->z); }

void Colour(const CqdColor& c) { glColor3ub(c.r, c.g, c.b); }

Vect Add(const Vect& a, const Vect& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vect Subtract(const Vect& a, const Vect& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vect Scale(const Vect& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Length(const Vect& a) { return std::sqrt(a.Dot(a)); }

// Where the ray meets the plane through point with the normal; false when it runs along it.
bool RayMeetsPlane(const Vect& origin, const Vect& direction, const Vect& point, const Vect& normal, Vect& hit) {
    const double along = normal.Dot(direction);
    if (!(std::fabs(along) >= 1e-10)) return false;
    // For an origin at z = 10, direction (0, 0, -1) and the plane z = 0 with normal (0, 0, 1),
    // along is -1 and t = -(10 - 0) / -1 = 10.
    const double t = -(normal.Dot(origin) - normal.Dot(point)) / along;
    hit = Add(origin, Scale(direction, t));
    return true;
}

}  // namespace

// ---- Components

void CsgMesh::MarkFrontFaces(const CsgDrawContext& context) {
    // The camera seen from the node, through every transform above both.
    const Vect eye = WorldToLocal(context.GetCamera()->LocalToWorld({0.0, 0.0, 0.0}));
    MarkFrontFaces(eye);
}

// With front set, the marks must be current: DrawSelf and SelectComponents mark before drawing and
// clear after. The same holds for the methods below that take front.
void CsgMesh::DrawVertices(bool selected, bool front) {
    glBegin(GL_POINTS);
    for (const CqdVertex* v : GetTopoMesh().Vertices())
        if (v->selected == selected && Counts(v->mark, front)) Vertex(v);
    glEnd();
}

void CsgMesh::DrawAllVertices(bool front) {
    glBegin(GL_POINTS);
    for (const CqdVertex* v : GetTopoMesh().Vertices())
        if (Counts(v->mark, front)) Vertex(v);
    glEnd();
}

void CsgMesh::DrawEdges(bool selected, bool front) {
    // The offset stays off on return, so faces that need it have to be drawn before the edges, as
    // the kFaces case of DrawSelf does.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBegin(GL_LINES);
    for (const CqdEdge* e : GetTopoMesh().Edges()) {
        if (e->selected != selected || !Counts(e->mark, front)) continue;
        CqdVertex *a = nullptr, *b = nullptr;
        e->GetVertices(a, b);
        Vertex(a);
        Vertex(b);
    }
    glEnd();
}

void CsgMesh::DrawAllEdges(bool front) {
    glBegin(GL_LINES);
    for (const CqdEdge* e : GetTopoMesh().Edges()) {
        if (!Counts(e->mark, front)) continue;
        CqdVertex *a = nullptr, *b = nullptr;
        e->GetVertices(a, b);
        Vertex(a);
        Vertex(b);
    }
    glEnd();
}

// False draws selected and unselected faces alike, whereas false in DrawEdges and DrawVertices
// means the unselected ones only.
void CsgMesh::DrawFaces(bool selectedOnly, bool front) {
    CglFaceDrawer drawer;
    for (const CqdFace* f : GetTopoMesh().Faces())
        if ((!selectedOnly || f->selected) && Counts(f->mark, front)) drawer.DrawFace(*f);
}

void CsgMesh::DrawAllFaces(bool front) { DrawFaces(false, front); }

void CsgMesh::DrawFacesInMarkColours(CsgDrawContext&) {
    CglFaceDrawer drawer;
    for (const CqdFace* f : GetTopoMesh().Faces()) {
        // The low byte is red, the next green, the third blue: mark 0x010203 gives red 3, green 2,
        // blue 1. The top byte is dropped.
        const auto mark = std::uint32_t(f->mark);
        glColor3ub(GLubyte(mark & 0xFF), GLubyte(mark >> 8 & 0xFF), GLubyte(mark >> 16 & 0xFF));
        drawer.DrawFace(*f);
    }
}

void CsgMesh::DrawFaceNames(CsgDrawContext&, bool front) {
    // Faces must be filled here, or a click inside one drawn as an outline would miss it.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    CglFaceDrawer drawer;
    const CqdCollection<CqdFace*>& faces = GetTopoMesh().Faces();
    for (std::int32_t k = 0; k < faces.Count(); ++k) {
        if (!Counts(faces.GetAt(k)->mark, front)) continue;
        // The name is the index in the full list, even when faces before it were skipped: if 0 and
        // 2 pass the filter, their names are 0 and 2. PickAt relies on this to look the face up
        // again.
        glPushName(GLuint(k));
        drawer.DrawFace(*faces.GetAt(k));
        glPopName();
    }
}

void CsgMesh::DrawEdgeNames(CsgDrawContext&, bool front) {
    const CqdCollection<CqdEdge*>& edges = GetTopoMesh().Edges();
    for (std::int32_t k = 0; k < edges.Count(); ++k) {
        if (!Counts(edges.GetAt(k)->mark, front)) continue;
        CqdVertex *a = nullptr, *b = nullptr;
        edges.GetAt(k)->GetVertices(a, b);
        // Names cannot change between glBegin and glEnd, so each edge gets a pair of its own.
        glPushName(GLuint(k));
        glBegin(GL_LINES);
        Vertex(a);
        Vertex(b);
        glEnd();
        glPopName();
    }
}

void CsgMesh::DrawVertexNames(CsgDrawContext&, bool front) {
    const CqdCollection<CqdVertex*>& vertices = GetTopoMesh().Vertices();
    for (std::int32_t k = 0; k < vertices.Count(); ++k) {
        if (!Counts(vertices.GetAt(k)->mark, front)) continue;
        glPushName(GLuint(k));
        glBegin(GL_POINTS);
        Vertex(vertices.GetAt(k));
        glEnd();
        glPopName();
    }
}

// ---- Drawing

void CsgMesh::DrawSelf(CsgDrawContext& context, CsgMaterial* material) {
    // The material chooses the pass: none draws all faces smoothly, the selection material draws
    // the selected components, and another draws the faces that carry it.
    const bool front = context.GetFrontFacesOnly();
    // Brackets a pass with the front marks. They live in the mark field of the mesh's own
    // components, so they are cleared as soon as the pass is done.
    const auto framed = [&](auto draw) {
        if (front) MarkFrontFaces(context);
        draw();
        if (front) ClearFrontMarks();
    };
    const auto faces = [&](CglFaceDrawer& drawer, const CsgMaterial* only) {
        framed([&] {
            for (const CqdFace* f : GetTopoMesh().Faces())
                if ((!only || f->HasMaterial(*only)) && Counts(f->mark, front)) drawer.DrawFace(*f);
        });
    };

    if (!material) {
        CglSmoothDrawer smooth;
        faces(smooth, nullptr);
        return;
    }
    if (!dynamic_cast<CsgSelectionMaterial*>(material)) {
        const int shade = context.GetShadeMode();
        // In wire mode only the wireframe material draws in this branch, and only unselected edges
        // and vertices; other materials draw nothing.
        if (dynamic_cast<CsgWireframeMaterial*>(material) && shade == CsgDrawContext::kWire) {
            framed([&] {
                DrawEdges(false, front);
                DrawVertices(false, front);
            });
        } else if (shade == CsgDrawContext::kFlat) {
            CglFlatDrawer flat;
            faces(flat, material);
        } else if (shade != CsgDrawContext::kWire) {
            CglSmoothDrawer smooth;
            faces(smooth, material);
        }
        return;
    }
    if (!context.GetDrawSelection()) return;

    // Shared by kEdges and kFaces; it sets no marks itself, so it has to run inside framed.
    // Selected edges come after the plain ones, in the selection colour and width, and appear even
    // when the node itself is not selected.
    const auto edges = [&] {
        if (IsSelected()) {
            Colour(CsgDrawContext::GetComponentColor());
            glLineWidth(CsgDrawContext::GetLineWidth());
            DrawEdges(false, front);
        }
        Colour(CsgDrawContext::GetSelectionColor());
        glLineWidth(CsgDrawContext::GetSelectedLineWidth());
        DrawEdges(true, front);
        DrawVertices(true, front);
    };
    switch (context.GetDisplayMode()) {
        case CsgDrawContext::kVertices:
            framed([&] {
                if (IsSelected()) {
                    glPointSize(CsgDrawContext::GetPointSize());
                    Colour(CsgDrawContext::GetComponentColor());
                    DrawVertices(false, front);
                }
                glPointSize(CsgDrawContext::GetSelectedPointSize());
                Colour(CsgDrawContext::GetSelectionColor());
                DrawVertices(true, front);
            });
            break;
        case CsgDrawContext::kEdges:
            framed(edges);
            break;
        case CsgDrawContext::kFaces:
            framed([&] {
                const CqdColor c = CsgDrawContext::GetSelectionColor();
                // An alpha of 100 out of 255, about 39 per cent, lets the material's face show
                // through; ApplyOverlay has set up the blending.
                glColor4ub(c.r, c.g, c.b, 100);
                DrawFaces(true, front);
                edges();
            });
            break;
        case CsgDrawContext::kOutline:
            if (!IsSelected()) break;
            framed([&] {
                Colour(CsgDrawContext::GetSelectionColor());
                glLineWidth(CsgDrawContext::GetLineWidth());
                glDisable(GL_POLYGON_OFFSET_FILL);
                DrawAllEdges(front);
            });
            break;
        case CsgDrawContext::kPivots:
            // The pivot is drawn in either case; the edges are added only when it is selected.
            DrawPivot(context);
            if (!IsPivotSelected()) break;
            framed([&] {
                glLineWidth(CsgDrawContext::GetLineWidth());
                glDisable(GL_POLYGON_OFFSET_FILL);
                DrawAllEdges(front);
            });
            break;
        default:
            break;
    }
}

// ---- Picking

namespace {

// Draws the names of the pick mode's components in selection mode, under the projection the
// restriction narrows, and answers the number of hit records.
template <typename Restrict>
GLint SelectComponents(CsgMesh& mesh, CsgDrawContext& context, int mode, Restrict restrict) {
    // OpenGL calls go to the current context, so the port's is made current first; without a port
    // the caller must have done it.
    if (CoglPort* port = context.GetPort()) port->MakeCurrent();
    const CsgCamera& camera = *context.GetCamera();
    // The camera's matrices come first, because restrict narrows the projection that is already
    // loaded. It leaves model-view as the matrix mode, which the push and multiply below rely on.
    camera.LoadMatrices();
    restrict(camera);
    glShadeModel(GL_FLAT);
    // OpenGL wants the buffer set before selection mode is entered, and glInitNames has effect
    // only once it is.
    glSelectBuffer(context.GetSelectBufferSize(), context.GetSelectBuffer());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushMatrix();
    glMultMatrixd(mesh.GetWorldMatrix().Data());
    const bool front = context.GetFrontFacesOnly();
    if (front) mesh.MarkFrontFaces(context);
    switch (mode) {
        case CsgTransformed::kPickFaces:
        case CsgTransformed::kPickFacesToo:
            mesh.DrawFaceNames(context, front);
            break;
        case CsgTransformed::kPickEdges:
            mesh.DrawEdgeNames(context, front);
            break;
        case CsgTransformed::kPickVertices:
            mesh.DrawVertexNames(context, front);
            break;
        default:
            break;
    }
    if (front) mesh.ClearFrontMarks();
    // Only the model-view matrix is put back. The projection stays narrowed, so LoadMatrices has
    // to run before the next drawing.
    glPopMatrix();
    // Leaving selection mode gives the number of records, or a negative number when the buffer was
    // too small. With one name a record takes 4 words, so 10240 words hold 2560 records.
    return glRenderMode(GL_RENDER);
}

}  // namespace

bool CsgMesh::SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode,
                           CqdCollection<std::int32_t>& hits) {
    if (mode == kPickPivot) return SelectPivotInRect(rectangle, context, mode);
    const GLint count =
        SelectComponents(*this, context, mode, [&](const CsgCamera& camera) { camera.PickMatrixForRect(rectangle); });
    if (count <= 0) return false;
    std::vector<std::pair<std::int32_t, std::int32_t>> names;
    context.GetHits(count, names);
    // Each record has one name, so first and last are equal. Indices are added to what hits
    // already holds.
    for (const auto& [first, last] : names) hits.Append(last);
    return true;
}

// OpenGL selection finds the nearest component; the hit point is then worked out from the mesh,
// since a record holds only depths and names.
bool CsgMesh::PickAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode, std::int32_t* hitIndex) {
    if (mode == kPickPivot) return PickPivotAt(point, context, hitPoint, mode);
    const GLint count = SelectComponents(*this, context, mode, [&](const CsgCamera& camera) {
        camera.PickMatrixAtPoint(point, context.GetPickRadius());
    });
    if (count <= 0) return false;
    // GetNearestHit leaves these alone when it can read no record, so -1 reaches hitIndex and the
    // range checks below catch it.
    std::int32_t first = -1, k = -1;
    context.GetNearestHit(count, first, k);
    if (hitIndex) *hitIndex = k;

    CsgVect4 origin4;
    Vect direction;
    context.UnprojectRay(point, origin4, direction);
    const Vect origin{origin4.x, origin4.y, origin4.z};
    CqdTopoMesh& mesh = GetTopoMesh();
    if (mode == kPickFaces || mode == kPickFacesToo) {
        // Still reported as a hit, but hitPoint is not written.
        if (k < 0 || k >= mesh.CountFaces()) return true;
        const CqdFace* face = mesh.Faces().GetAt(k);
        const Vect centre = LocalToWorld(face->GetCentroid());
        const Vect normal = LocalToWorldDirection(face->ComputeNormal());
        Vect hit;
        if (RayMeetsPlane(origin, direction, centre, normal, hit)) hitPoint = hit;
    } else if (mode == kPickEdges) {
        if (k < 0 || k >= mesh.CountEdges()) return true;
        const CqdEdge* edge = mesh.Edges().GetAt(k);
        const CqdHalfEdge* h = edge->GetFirstHalfEdge();
        const Vect a = h->GetVertex()->GetPosition();
        // The two ends come from the edge's half-edge and its twin, so both must exist.
        const Vect b = h->GetTwin()->GetVertex()->GetPosition();
        const Vect middle = LocalToWorld(Scale(Add(a, b), 0.5));
        // The plane through the edge's middle takes the summed normals of the faces beside it, or
        // the single normal at a border edge. The sum is not normalised, as its length cancels out
        // in RayMeetsPlane.
        Vect sides{0.0, 0.0, 0.0};
        CqdFace *f1 = nullptr, *f2 = nullptr;
        edge->GetFaces(f1, f2);
        if (f1) sides = Add(sides, f1->ComputeNormal());
        if (f2) sides = Add(sides, f2->ComputeNormal());
        // Fallback when the ray runs along the plane or the edge has no faces, where the normal is
        // zero.
        Vect p = middle;
        RayMeetsPlane(origin, direction, middle, LocalToWorldDirection(sides), p);
        // At the distance of p's projection on the edge line, in the direction of p.
        const Vect aw = LocalToWorld(a);
        const double distance = Length(Subtract(p, aw));
        // The crossing falls on the first end: there is no direction to normalise, and dividing
        // would give NaN.
        if (distance == 0.0) {
            hitPoint = aw;
        } else {
            const Vect g = Scale(Subtract(p, aw), 1.0 / distance);
            Vect e = LocalToWorldDirection(Subtract(b, a));
            e = Scale(e, 1.0 / Length(e));
            hitPoint = Add(aw, Scale(g, distance * g.Dot(e)));
        }
    } else if (mode == kPickVertices) {
        if (k < 0 || k >= mesh.CountVertices()) return true;
        hitPoint = LocalToWorld(mesh.Vertices().GetAt(k)->GetPosition());
    }
    return true;
}
