// The Shockwave 3D cube export: the six rendered faces of a cubic panorama become a ".w3d" scene
// of one cube seen from inside, each face's picture the texture of one side, lit by one ambient
// light. The export driver calls MakeCubicPanoramaBegin once, MakeCubicPanoramaAddImage once per
// face in the order front, right, back, left, top, bottom, then MakeCubicPanoramaFinish.
//
// Results: 0 success; 1 the writer's objects could not be made or the scene not built (also a
// finish with fewer than six faces, which writes nothing); 3 the file could not be written; 4 no
// memory for a texture's pixels; 5 a seventh face. The file is written to a temporary beside the
// target and renamed over it only when complete.
#pragma once

#include <cstdint>
#include <string>

#include "image/CqdImage.h"
#include "w3d/IFXComponent.h"

struct IFXCoreServices;
struct IFXSceneGraph;
struct IFXPalette;
struct IFXNode;

class CmosShockwaveSaver {
public:
    static constexpr int kFaces = 6;

    CmosShockwaveSaver();
    ~CmosShockwaveSaver();
    CmosShockwaveSaver(const CmosShockwaveSaver&) = delete;
    CmosShockwaveSaver& operator=(const CmosShockwaveSaver&) = delete;

    // fileName in UTF-8; quality of the face pictures, clamped to 0..100.
    int MakeCubicPanoramaBegin(const std::string& fileName, int quality);
    // One face, any integer pixel type; it is copied, the caller keeps it.
    int MakeCubicPanoramaAddImage(const CqdImage& image);
    // abort: drop everything and write nothing (0).
    int MakeCubicPanoramaFinish(bool abort);

    // Where the writer's components come from (IFXCreateComponent unless a test says otherwise).
    void SetComponentCreator(IFXComponentCreator creator) { m_create = std::move(creator); }
    int GetQuality() const { return m_quality; }

private:
    template <class T>
    IFXResultCode Create(const IFXGUID& classId, IFXPtr<T>& out) {
        return m_create(classId, T::kIID, out.ReceiveAny());
    }
    int BuildScene();
    int Write();
    void Release();

    std::string m_fileName;
    int m_next = 2;  // face code of the next face: 2 front to 7 bottom
    int m_quality = 0;
    uint32_t m_shaders[kFaces] = {};
    IFXComponentCreator m_create;
    IFXPtr<IFXCoreServices> m_services;
    IFXPtr<IFXSceneGraph> m_sceneGraph;
    IFXPtr<IFXPalette> m_nodes, m_models, m_materials, m_shaderPalette, m_textures, m_lights;
    IFXPtr<IFXNode> m_world;
};
