/*
 * Maps each QDML tag to function pointers that build its element, attach it to a parent and, for
 * five tags, register its id. The pointers are instances of the header's templates, so the rows
 * are constants and nothing changes at run time. A tag's row is found by text; its make function
 * gives a loose element, while an adopter has the parent create the child itself. A row's classes
 * must agree: QdmlAdopt checks the parent with dynamic_cast and returns null on a mismatch, but
 * QdmlRegisterId casts the element unchecked, so it must name the class that the same row makes.
 */
#include "qdml/QdmlTagTable.h"

#include <algorithm>

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlFocalRelation.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlLocator.h"
#include "qdml/CqdmlLuminanceTable.h"
#include "qdml/CqdmlMarker.h"
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlPlaneRelation.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/CqdmlShot.h"
#include "qdml/CqdmlTimeRange.h"
#include "qdml/CqdmlTransform.h"

namespace {

// One row per tag. A row without make function keeps its tag generic until its class is added:
// then fill in QdmlMake<Class>, the adopters' QdmlAdopt<Parent, Class, &Parent::NewClass> and, for
// the tags with a registered "i", QdmlRegisterId<Class, &CqdmlDocument::RegisterClass>.
const QdmlTagRow kRows[] = {
    {"QDML", QdmlMake<CqdmlProject>, {}, nullptr},  // the factory handles the root itself
    {"L",
     QdmlMake<CqdmlLocator>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlLocator, &CqdmlProject::NewLocator>}}},
     QdmlRegisterId<CqdmlLocator, &CqdmlDocument::RegisterLocator>},
    {"P",
     QdmlMake<CqdmlPosition>,
     {{{"L", QdmlAdopt<CqdmlLocator, CqdmlPosition, &CqdmlLocator::NewPosition>},
       {"MASK", QdmlAdopt<CqdmlStencilMask, CqdmlPosition, &CqdmlStencilMask::NewPosition>}}},
     nullptr},
    {"C",
     QdmlMake<CqdmlColor>,
     {{{"L", QdmlAdopt<CqdmlLocator, CqdmlColor, &CqdmlLocator::NewColor>},
       {"MTL", QdmlAdopt<CqdmlMaterial, CqdmlColor, &CqdmlMaterial::NewColor>}}},
     nullptr},
    {"RSYS",
     QdmlMake<CqdmlReferenceSystem>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlReferenceSystem, &CqdmlProject::NewReferenceSystem>}}},
     QdmlRegisterId<CqdmlReferenceSystem, &CqdmlDocument::RegisterReferenceSystem>},
    {"RDST",
     QdmlMake<CqdmlReferenceDistance>,
     {{{"RSYS", QdmlAdopt<CqdmlReferenceSystem, CqdmlReferenceDistance, &CqdmlReferenceSystem::NewReferenceDistance>}}},
     nullptr},
    {"RAXIS",
     QdmlMake<CqdmlReferenceAxis>,
     {{{"RSYS", QdmlAdopt<CqdmlReferenceSystem, CqdmlReferenceAxis, &CqdmlReferenceSystem::NewReferenceAxis>}}},
     nullptr},
    {"PREL",
     QdmlMake<CqdmlPlaneRelation>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlPlaneRelation, &CqdmlProject::NewPlaneRelation>}}},
     nullptr},
    {"FREL",
     QdmlMake<CqdmlFocalRelation>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlFocalRelation, &CqdmlProject::NewFocalRelation>}}},
     nullptr},
    {"CINF",
     QdmlMake<CqdmlCameraInfo>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlCameraInfo, &CqdmlProject::NewCameraInfo>}}},
     QdmlRegisterId<CqdmlCameraInfo, &CqdmlDocument::RegisterCameraInfo>},
    {"SHOT",
     QdmlMake<CqdmlShot>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlShot, &CqdmlProject::NewShot>}}},
     QdmlRegisterId<CqdmlShot, &CqdmlDocument::RegisterShot>},
    {"TRNG",
     QdmlMake<CqdmlTimeRange>,
     {{{"FREL", QdmlAdopt<CqdmlFocalRelation, CqdmlTimeRange, &CqdmlFocalRelation::NewTimeRange>},
       {"SHOT", QdmlAdopt<CqdmlShot, CqdmlTimeRange, &CqdmlShot::NewTimeRange>}}},
     nullptr},
    {"IPLN",
     QdmlMake<CqdmlImagePlane>,
     {{{"SHOT", QdmlAdopt<CqdmlShot, CqdmlImagePlane, &CqdmlShot::NewImagePlane>}}},
     nullptr},
    {"IFRM",
     QdmlMake<CqdmlImageFrame>,
     {{{"IPLN", QdmlAdopt<CqdmlImagePlane, CqdmlImageFrame, &CqdmlImagePlane::NewImageFrame>}}},
     nullptr},
    {"M",
     QdmlMake<CqdmlMarker>,
     {{{"IFRM", QdmlAdopt<CqdmlImageFrame, CqdmlMarker, &CqdmlImageFrame::NewMarker>}}},
     nullptr},
    {"TKP",
     QdmlMake<CqdmlTrackingPattern>,
     {{{"M", QdmlAdopt<CqdmlMarker, CqdmlTrackingPattern, &CqdmlMarker::NewTrackingPattern>}}},
     nullptr},
    {"TKA",
     QdmlMake<CqdmlTrackingArea>,
     {{{"M", QdmlAdopt<CqdmlMarker, CqdmlTrackingArea, &CqdmlMarker::NewTrackingArea>}}},
     nullptr},
    {"RECT",
     QdmlMake<CqdmlRectangle>,
     {{{"TKP", QdmlAdopt<CqdmlTrackingPattern, CqdmlRectangle, &CqdmlTrackingPattern::NewRectangle>},
       {"TKA", QdmlAdopt<CqdmlTrackingArea, CqdmlRectangle, &CqdmlTrackingArea::NewRectangle>}}},
     nullptr},
    {"MASK",
     QdmlMake<CqdmlStencilMask>,
     {{{"IFRM", QdmlAdopt<CqdmlImageFrame, CqdmlStencilMask, &CqdmlImageFrame::NewStencilMask>}}},
     nullptr},
    {"LUT",
     QdmlMake<CqdmlLuminanceTable>,
     {{{"IPLN", QdmlAdopt<CqdmlImagePlane, CqdmlLuminanceTable, &CqdmlImagePlane::NewLuminanceTable>}}},
     nullptr},
    {"CFRM",
     QdmlMake<CqdmlCameraFrame>,
     {{{"SHOT", QdmlAdopt<CqdmlShot, CqdmlCameraFrame, &CqdmlShot::NewCameraFrame>},
       {"MOSAIC", QdmlAdopt<CqdmlMosaic, CqdmlCameraFrame, &CqdmlMosaic::NewCameraFrame>}}},
     nullptr},
    {"MOSAIC",
     QdmlMake<CqdmlMosaic>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlMosaic, &CqdmlProject::NewMosaic>}}},
     nullptr},
    {"STITCH",
     QdmlMake<CqdmlStitching>,
     {{{"MOSAIC", QdmlAdopt<CqdmlMosaic, CqdmlStitching, &CqdmlMosaic::NewStitching>}}},
     nullptr},
    {"PAN",
     QdmlMake<CqdmlPanorama>,
     {{{"MOSAIC", QdmlAdopt<CqdmlMosaic, CqdmlPanorama, &CqdmlMosaic::NewPanorama>}}},
     nullptr},
    {"SOBJ",
     QdmlMake<CqdmlSceneObject>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlSceneObject, &CqdmlProject::NewSceneObject>},
       {"SOBJ", QdmlAdopt<CqdmlSceneObject, CqdmlSceneObject, &CqdmlSceneObject::NewSceneObject>}}},
     nullptr},
    {"MESH",
     QdmlMake<CqdmlMesh>,
     {{{"SOBJ", QdmlAdopt<CqdmlSceneObject, CqdmlMesh, &CqdmlSceneObject::NewMesh>}}},
     nullptr},
    {"V", QdmlMake<CqdmlVertex>, {{{"MESH", QdmlAdopt<CqdmlMesh, CqdmlVertex, &CqdmlMesh::NewVertex>}}}, nullptr},
    {"TC",
     QdmlMake<CqdmlTextureCoordinate>,
     {{{"MESH", QdmlAdopt<CqdmlMesh, CqdmlTextureCoordinate, &CqdmlMesh::NewTextureCoordinate>}}},
     nullptr},
    {"F", QdmlMake<CqdmlFace>, {{{"MESH", QdmlAdopt<CqdmlMesh, CqdmlFace, &CqdmlMesh::NewFace>}}}, nullptr},
    {"SE",
     QdmlMake<CqdmlSharpEdge>,
     {{{"MESH", QdmlAdopt<CqdmlMesh, CqdmlSharpEdge, &CqdmlMesh::NewSharpEdge>}}},
     nullptr},
    {"MG",
     QdmlMake<CqdmlMaterialGroup>,
     {{{"MESH", QdmlAdopt<CqdmlMesh, CqdmlMaterialGroup, &CqdmlMesh::NewMaterialGroup>}}},
     nullptr},
    {"MTL",
     QdmlMake<CqdmlMaterial>,
     {{{"QDML", QdmlAdopt<CqdmlProject, CqdmlMaterial, &CqdmlProject::NewMaterial>}}},
     QdmlRegisterId<CqdmlMaterial, &CqdmlDocument::RegisterMaterial>},
    {"MAP",
     QdmlMake<CqdmlTextureMap>,
     {{{"MTL", QdmlAdopt<CqdmlMaterial, CqdmlTextureMap, &CqdmlMaterial::NewTextureMap>}}},
     nullptr},
    {"XF",
     QdmlMake<CqdmlTransform>,
     {{{"SOBJ", QdmlAdopt<CqdmlSceneObject, CqdmlTransform, &CqdmlSceneObject::NewTransform>}}},
     nullptr},
    {"T",
     QdmlMake<CqdmlTranslation>,
     {{{"CFRM", QdmlAdopt<CqdmlCameraFrame, CqdmlTranslation, &CqdmlCameraFrame::NewTranslation>},
       {"XF", QdmlAdopt<CqdmlTransform, CqdmlTranslation, &CqdmlTransform::NewTranslation>}}},
     nullptr},
    {"R",
     QdmlMake<CqdmlRotation>,
     {{{"CFRM", QdmlAdopt<CqdmlCameraFrame, CqdmlRotation, &CqdmlCameraFrame::NewRotation>},
       {"XF", QdmlAdopt<CqdmlTransform, CqdmlRotation, &CqdmlTransform::NewRotation>}}},
     nullptr},
    {"RP",
     QdmlMake<CqdmlRotationPivot>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlRotationPivot, &CqdmlTransform::NewRotationPivot>}}},
     nullptr},
    {"RPC",
     QdmlMake<CqdmlRotationCompensation>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlRotationCompensation, &CqdmlTransform::NewRotationCompensation>}}},
     nullptr},
    {"RA",
     QdmlMake<CqdmlRotationAxis>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlRotationAxis, &CqdmlTransform::NewRotationAxis>}}},
     nullptr},
    {"S",
     QdmlMake<CqdmlScaling>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlScaling, &CqdmlTransform::NewScaling>}}},
     nullptr},
    {"SP",
     QdmlMake<CqdmlScalingPivot>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlScalingPivot, &CqdmlTransform::NewScalingPivot>}}},
     nullptr},
    {"SPC",
     QdmlMake<CqdmlScalingCompensation>,
     {{{"XF", QdmlAdopt<CqdmlTransform, CqdmlScalingCompensation, &CqdmlTransform::NewScalingCompensation>}}},
     nullptr},
    {"PREFS", nullptr, {{{"QDML", nullptr}}}, nullptr},
    {"VINT", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VBOOL", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VREAL", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VSTR", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VCLR", nullptr, {{{"PREFS", nullptr}}}, nullptr},
    {"VBLOB", nullptr, {{{"PREFS", nullptr}}}, nullptr},
};

}  // namespace

// The span refers to kRows itself, which has static storage, so it stays valid for the whole run
// and its length follows the array when a row is added. Code that walks it must expect null
// pointers. PREFS and the V... value rows have no make function and an adopter with a parent tag
// but no adopt function. A row with one parent, such as IPLN under SHOT, leaves its second adopter
// slot empty, with parentTag null, and such a pointer must not be turned into a string_view.
std::span<const QdmlTagRow> QdmlTagTable() { return kRows; }

// Searches the rows from the top, so the cost grows with the table and the first of two equal tags
// would hide the second; keep tags unique. The order of the rows does not matter otherwise,
// because whole texts are compared and not beginnings: R, RP and RPC are told apart wherever they
// stand. The argument need not end in a zero byte, so a slice of a larger buffer works. An empty
// view matches no row. The pointer returned leads into the static table, so callers neither free
// it nor lose it later.
const QdmlTagRow* QdmlFindTag(std::string_view tag) {
    // Comparing a string_view with a const char* measures the row's text up to its zero byte, then
    // compares length and bytes. Each row therefore needs a non-null tag, even one that has no
    // class yet. For "RP" the row "R" fails on length, "RPC" would fail the same way, and the
    // search stops at the row "RP". The lambda takes the row by reference, which avoids copying
    // its adopter array for each step.
    const auto found =
        std::find_if(std::begin(kRows), std::end(kRows), [&](const QdmlTagRow& row) { return tag == row.tag; });
    // The iterators of a plain array are pointers, so a hit can be returned as it is. The end
    // pointer lies one past the last row and must not be read, which is why a miss becomes null
    // here. A non-null result says only that the format knows the tag: "PREFS" finds a row whose
    // make is null, while "WHAT" finds none. Callers have to test the row first and then its make
    // function before they create an element.
    return found == std::end(kRows) ? nullptr : found;
}
