/*
 * Defines the root element's attribute table and the creators of its top-level children. Each
 * creator passes the project itself to the list or slot of that child kind, which makes the child
 * under it and returns a pointer for the caller to fill in.
 */
#include "qdml/CqdmlProject.h"

#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlFocalRelation.h"
#include "qdml/CqdmlLocator.h"
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPlaneRelation.h"
#include "qdml/CqdmlPreferences.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/CqdmlShot.h"

// The reset gives the members their table defaults; without it the reference system id would start
// out indeterminate.
CqdmlProject::CqdmlProject() : CqdmlElementT(kTag) { ResetAttributes(); }

const QdmlAttributeTable<CqdmlProject>& CqdmlProject::Attributes() {
    using A = QdmlAttribute<CqdmlProject>;
    // Version and application are written even when unchanged, while a file without "wrs" leaves
    // the id at 0.
    static const QdmlAttributeTable<CqdmlProject> table{
        A::String("v", &CqdmlProject::m_version, "1.1.1", QdmlWritten::Always),
        A::String("app", &CqdmlProject::m_application, "Quandor", QdmlWritten::Always),
        A::String("path", &CqdmlProject::m_path, "", QdmlWritten::WhenNotDefault),
        A::Unsigned("wrs", &CqdmlProject::m_referenceSystemId, 0, QdmlWritten::WhenNotDefault),
    };
    return table;
}

// Creators of the child kinds whose classes exist; each needs its class's header above.
CqdmlLocator* CqdmlProject::NewLocator() { return m_locators.New(*this); }
CqdmlReferenceSystem* CqdmlProject::NewReferenceSystem() { return m_referenceSystems.New(*this); }
CqdmlPlaneRelation* CqdmlProject::NewPlaneRelation() { return m_planeRelations.New(*this); }
CqdmlCameraInfo* CqdmlProject::NewCameraInfo() { return m_cameraInfos.New(*this); }
CqdmlShot* CqdmlProject::NewShot() { return m_shots.New(*this); }
CqdmlFocalRelation* CqdmlProject::NewFocalRelation() { return m_focalRelations.New(*this); }
// A slot rather than a list: after two calls GetMosaic() still returns the first mosaic.
CqdmlMosaic* CqdmlProject::NewMosaic() { return m_mosaic.New(*this); }
CqdmlMaterial* CqdmlProject::NewMaterial() { return m_materials.New(*this); }
CqdmlSceneObject* CqdmlProject::NewSceneObject() { return m_sceneObjects.New(*this); }
// Also a single slot, so a second set of preferences does not replace the one GetPreferences()
// returns.
CqdmlPreferences* CqdmlProject::NewPreferences() { return m_preferences.New(*this); }
