// The base of the program's OpenGL views (the 3D stitching view, the cubic preview): a toolkit GL
// view (CqxGLView) that looks through a viewing camera, keeps the vertical field of view when the
// window is resized, and holds its own textures by an integer key (a shot's element id, a cube
// face), uploaded through the shot's equalisation table and fitted into square power-of-two
// textures of at most "MV-3DTextureSize" on the smaller side. Textures are never shared between
// views: each view has its own context.
#pragma once

#include <cstdint>
#include <map>

#include "geometry/CqdCameraParameters.h"
#include "toolkit/wx/CqxGLView.h"

class CqdEqualizationFunction;
class CqdImage;

class CmvGLView : public CqxGLView {
public:
    CmvGLView();
    // Lets go of the textures while the whole view still exists.
    ~CmvGLView() override;

    // The camera the view looks through; callers may change it in place.
    virtual CqdCameraParameters& GetViewingCamera() = 0;

    // Vertical field of view, in degrees, of a focal length in pixels at the current viewport
    // height.
    double GetFieldOfView(double focal) const;
    // The focal length, in pixels, that gives the vertical field of view (degrees).
    double GetFocalForFieldOfView(double fieldOfView) const;
    // The viewing camera's rotation as an OpenGL model-view matrix (column order): the camera
    // looks along its +z with y down, OpenGL along -z with y up. Answers 0.
    int GetModelViewMatrix(double out[16]);

    // Makes the texture of the key from the image (which stays the caller's), equalised by the
    // table at the coefficient's strength when the coefficient is not 0 and there is a table.
    // An image of another channel count than 1, 3 or 4 gives an empty texture.
    void UploadTexture(std::int32_t key, const CqdImage& image, double coefficient,
                       const CqdEqualizationFunction* table);
    // Deletes the key's texture; an unknown key does nothing.
    void DropTexture(std::int32_t key);
    virtual void DropAllTextures();
    // The texture name of a key, 0 for an unknown key.
    std::uint32_t GetTextureName(std::int32_t key) const;
    const std::map<std::int32_t, std::uint32_t>& GetTextureTable() const { return m_textureTable; }

    int GetViewportWidth() const { return m_viewportWidth; }
    int GetViewportHeight() const { return m_viewportHeight; }

protected:
    // Smooth shading, nicest perspective correction, model-view matrix mode.
    void OnAttached() override;
    // Scales the viewing camera's focal length by the change of height (not at the first size),
    // so the vertical field of view stays, and sets the viewport.
    void SetViewport(int width, int height) override;
    void OnBeforeDetach() override;
    // The largest texture side the user allows ("MV-3DTextureSize").
    virtual int GetTextureSizeLimit() const;

private:
    std::map<std::int32_t, std::uint32_t> m_textureTable;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
};
