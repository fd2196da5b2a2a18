// A QDML document: the "QDML" root (the project) and five registries from id to the elements that
// carry one ("L", "RSYS", "CINF", "SHOT", "MTL"). The tree owns every element; the registries only
// point into it. Read a file with CqdmlParser (CxmlParser::Parse), or build a new document with
// NewProject and the root's creators; write it with CxmlFormatter or CxmlSaveDocument. Its DTD
// name is always empty, so files are declared standalone.
#pragma once

#include <cstdint>
#include <map>

#include "core/CxmlDocument.h"

class CqdmlProject;
class CqdmlLocator;
class CqdmlReferenceSystem;
class CqdmlCameraInfo;
class CqdmlShot;
class CqdmlMaterial;

// Id to element, ordered by id; an id maps to at most one element (the last registered).
template <class T>
class QdmlIdRegistry {
public:
    void Register(std::int32_t id, T* element) { m_elements[id] = element; }
    T* Find(std::int32_t id) const {
        const auto found = m_elements.find(id);
        return found == m_elements.end() ? nullptr : found->second;
    }
    void Clear() { m_elements.clear(); }

private:
    std::map<std::int32_t, T*> m_elements;
};

class CqdmlDocument : public CxmlDocument {
public:
    CqdmlDocument() = default;
    ~CqdmlDocument() override;

    // Creates the root "QDML" with every default and returns it; it is also the project. Null when
    // the document already has a root.
    CqdmlProject* NewProject();
    CqdmlProject* GetProject() { return m_project; }
    const CqdmlProject* GetProject() const { return m_project; }

    // An element registered under an id already in use replaces it in the registry (it stays in
    // the tree).
    void RegisterLocator(std::int32_t id, CqdmlLocator* element) { m_locators.Register(id, element); }
    void RegisterReferenceSystem(std::int32_t id, CqdmlReferenceSystem* element) {
        m_referenceSystems.Register(id, element);
    }
    void RegisterCameraInfo(std::int32_t id, CqdmlCameraInfo* element) { m_cameraInfos.Register(id, element); }
    void RegisterShot(std::int32_t id, CqdmlShot* element) { m_shots.Register(id, element); }
    void RegisterMaterial(std::int32_t id, CqdmlMaterial* element) { m_materials.Register(id, element); }

    CqdmlLocator* FindLocator(std::int32_t id) { return m_locators.Find(id); }
    const CqdmlLocator* FindLocator(std::int32_t id) const { return m_locators.Find(id); }
    CqdmlReferenceSystem* FindReferenceSystem(std::int32_t id) { return m_referenceSystems.Find(id); }
    const CqdmlReferenceSystem* FindReferenceSystem(std::int32_t id) const { return m_referenceSystems.Find(id); }
    CqdmlCameraInfo* FindCameraInfo(std::int32_t id) { return m_cameraInfos.Find(id); }
    const CqdmlCameraInfo* FindCameraInfo(std::int32_t id) const { return m_cameraInfos.Find(id); }
    CqdmlShot* FindShot(std::int32_t id) { return m_shots.Find(id); }
    const CqdmlShot* FindShot(std::int32_t id) const { return m_shots.Find(id); }
    CqdmlMaterial* FindMaterial(std::int32_t id) { return m_materials.Find(id); }
    const CqdmlMaterial* FindMaterial(std::int32_t id) const { return m_materials.Find(id); }

private:
    CqdmlProject* m_project = nullptr;
    QdmlIdRegistry<CqdmlLocator> m_locators;
    QdmlIdRegistry<CqdmlReferenceSystem> m_referenceSystems;
    QdmlIdRegistry<CqdmlCameraInfo> m_cameraInfos;
    QdmlIdRegistry<CqdmlShot> m_shots;
    QdmlIdRegistry<CqdmlMaterial> m_materials;
};
