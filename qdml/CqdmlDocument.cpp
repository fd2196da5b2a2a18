#include "qdml/CqdmlDocument.h"

#include <memory>

#include "qdml/CqdmlProject.h"

CqdmlDocument::~CqdmlDocument() {
    // The registries point into the tree, which the base destroys after this.
    m_locators.Clear();
    m_referenceSystems.Clear();
    m_cameraInfos.Clear();
    m_shots.Clear();
    m_materials.Clear();
    m_project = nullptr;
}

CqdmlProject* CqdmlDocument::NewProject() {
    if (GetRootElement()) return nullptr;
    auto project = std::make_unique<CqdmlProject>();
    CqdmlProject* kept = project.get();
    SetRootElement(std::move(project));
    m_project = kept;
    return kept;
}
