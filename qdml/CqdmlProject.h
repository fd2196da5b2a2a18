// The root element "QDML" of every QDML file: the format version, the writing application, the
// file's own path and the last reference system written, and the project's top-level children.
// Made by CqdmlDocument::NewProject, or by the factory while a file is read.
//
// The child creators (NewLocator ...) are defined in CqdmlProject.cpp beside the include of their
// child class; a creator whose class has not been added yet is declared only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

class CqdmlLocator;
class CqdmlReferenceSystem;
class CqdmlPlaneRelation;
class CqdmlCameraInfo;
class CqdmlShot;
class CqdmlFocalRelation;
class CqdmlMosaic;
class CqdmlMaterial;
class CqdmlSceneObject;
class CqdmlPreferences;

class CqdmlProject : public CqdmlElementT<CqdmlProject> {
public:
    static constexpr const char* kTag = "QDML";

    CqdmlProject();
    static const QdmlAttributeTable<CqdmlProject>& Attributes();

    // "v": the format version, three numbers joined by points.
    const std::string& GetVersion() const { return m_version; }
    void SetVersion(const std::string& version) { m_version = version; }
    // "app": the program that wrote the document.
    const std::string& GetApplication() const { return m_application; }
    void SetApplication(const std::string& application) { m_application = application; }
    // "path": the file the document was written to; relative names in it are against its folder.
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    // "wrs": id of one of the document's reference systems.
    std::uint32_t GetReferenceSystemId() const { return m_referenceSystemId; }
    void SetReferenceSystemId(std::uint32_t id) { m_referenceSystemId = id; }

    CqdmlLocator* NewLocator();
    std::size_t GetLocatorCount() const { return m_locators.GetCount(); }
    CqdmlLocator* GetLocator(std::size_t index) { return m_locators.Get(index); }
    const CqdmlLocator* GetLocator(std::size_t index) const { return m_locators.Get(index); }

    CqdmlReferenceSystem* NewReferenceSystem();
    std::size_t GetReferenceSystemCount() const { return m_referenceSystems.GetCount(); }
    CqdmlReferenceSystem* GetReferenceSystem(std::size_t index) { return m_referenceSystems.Get(index); }
    const CqdmlReferenceSystem* GetReferenceSystem(std::size_t index) const { return m_referenceSystems.Get(index); }

    CqdmlPlaneRelation* NewPlaneRelation();
    std::size_t GetPlaneRelationCount() const { return m_planeRelations.GetCount(); }
    CqdmlPlaneRelation* GetPlaneRelation(std::size_t index) { return m_planeRelations.Get(index); }
    const CqdmlPlaneRelation* GetPlaneRelation(std::size_t index) const { return m_planeRelations.Get(index); }

    CqdmlCameraInfo* NewCameraInfo();
    std::size_t GetCameraInfoCount() const { return m_cameraInfos.GetCount(); }
    CqdmlCameraInfo* GetCameraInfo(std::size_t index) { return m_cameraInfos.Get(index); }
    const CqdmlCameraInfo* GetCameraInfo(std::size_t index) const { return m_cameraInfos.Get(index); }

    CqdmlShot* NewShot();
    std::size_t GetShotCount() const { return m_shots.GetCount(); }
    CqdmlShot* GetShot(std::size_t index) { return m_shots.Get(index); }
    const CqdmlShot* GetShot(std::size_t index) const { return m_shots.Get(index); }

    CqdmlFocalRelation* NewFocalRelation();
    std::size_t GetFocalRelationCount() const { return m_focalRelations.GetCount(); }
    CqdmlFocalRelation* GetFocalRelation(std::size_t index) { return m_focalRelations.Get(index); }
    const CqdmlFocalRelation* GetFocalRelation(std::size_t index) const { return m_focalRelations.Get(index); }

    CqdmlMosaic* NewMosaic();
    CqdmlMosaic* GetMosaic() { return m_mosaic.Get(); }
    const CqdmlMosaic* GetMosaic() const { return m_mosaic.Get(); }

    CqdmlMaterial* NewMaterial();
    std::size_t GetMaterialCount() const { return m_materials.GetCount(); }
    CqdmlMaterial* GetMaterial(std::size_t index) { return m_materials.Get(index); }
    const CqdmlMaterial* GetMaterial(std::size_t index) const { return m_materials.Get(index); }

    CqdmlSceneObject* NewSceneObject();
    std::size_t GetSceneObjectCount() const { return m_sceneObjects.GetCount(); }
    CqdmlSceneObject* GetSceneObject(std::size_t index) { return m_sceneObjects.Get(index); }
    const CqdmlSceneObject* GetSceneObject(std::size_t index) const { return m_sceneObjects.Get(index); }

    CqdmlPreferences* NewPreferences();
    CqdmlPreferences* GetPreferences() { return m_preferences.Get(); }
    const CqdmlPreferences* GetPreferences() const { return m_preferences.Get(); }

private:
    std::string m_version;
    std::string m_application;
    std::string m_path;
    std::uint32_t m_referenceSystemId;

    QdmlChildList<CqdmlLocator> m_locators;
    QdmlChildList<CqdmlReferenceSystem> m_referenceSystems;
    QdmlChildList<CqdmlPlaneRelation> m_planeRelations;
    QdmlChildList<CqdmlCameraInfo> m_cameraInfos;
    QdmlChildList<CqdmlShot> m_shots;
    QdmlChildList<CqdmlFocalRelation> m_focalRelations;
    QdmlChildSlot<CqdmlMosaic> m_mosaic;
    QdmlChildList<CqdmlMaterial> m_materials;
    QdmlChildList<CqdmlSceneObject> m_sceneObjects;
    QdmlChildSlot<CqdmlPreferences> m_preferences;
};
