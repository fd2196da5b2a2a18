// A scene node that views the scene: its transform places it, it looks along its local -z axis,
// and its perspective frustum (as glFrustum builds it) gives the projection. A draw context
// (CsgDrawContext) looks through one camera: it loads the camera's matrices before drawing and
// picking and projects and unprojects points through it. A camera may carry an image plane, a
// textured rectangle at a distance in front of it (a photograph to match the scene with), and is
// itself drawn as a small body of two wire boxes, seen and picked from other cameras.
//
// Matrices are row-vector (CsgMatrix44): ProjectPoint takes a world point through the inverse
// world matrix and the projection to normalised device coordinates.
#pragma once

#include <array>
#include <cstdint>

#include "core/CqdString.h"
#include "scene/CsgTransformed.h"

class CqdPoint;
class CqdRect;
class CsgDrawContext;
class CsgMaterial;

class CsgCamera : public CsgTransformed {
public:
    // Half the default frustum on the near plane: about 36.1 degrees of vertical view.
    static constexpr double kDefaultHalfExtent = 0.0032590073433769757;

    // Aspect 1, near 0.01, far 5000, the default frustum, image distance 2500, no image plane, at
    // (0, 0, 10) in its parent, named "Camera".
    CsgCamera();

    // The node's copy, then everything of the camera.
    void CopyFrom(const CsgCamera& camera);

    double GetAspect() const { return m_aspect; }
    // The frustum is not changed.
    void SetAspect(double aspect) { m_aspect = aspect; }
    void SetFrustum(double left, double right, double bottom, double top, double nearPlane, double farPlane);
    void GetFrustum(double& left, double& right, double& bottom, double& top, double& nearPlane,
                    double& farPlane) const;
    double GetNear() const { return m_near; }
    double GetFar() const { return m_far; }
    CsgMatrix44 GetProjectionMatrix() const;

    // OpenGL's projection := the camera's, model-view := the inverse world matrix.
    void LoadMatrices() const;
    // Narrows the projection to the rectangle (window pixels, bottom-left origin) of the current
    // viewport, for selection-mode picking; the matrix mode ends as model-view.
    void PickMatrixForRect(const CqdRect& rectangle) const;
    // The square of size pixels around the point.
    void PickMatrixAtPoint(const CqdPoint& point, int size) const;
    void PickMatrixAtPointInViewport(const CqdPoint& point, const int viewport[4], int size) const;

    // A world point in normalised device coordinates (w = 1; a w of magnitude up to 1e-10
    // counts as 1).
    CsgVect4 ProjectPoint(const CsgVect4& point) const;
    // Normalised device coordinates back to a world point (w = 1).
    CsgVect4 UnprojectPoint(const CsgVect4& point) const;

    const Vect& GetTarget() const { return m_target; }
    // The target becomes the point d along the viewing axis (-z, not normalised) from the camera.
    void SetTargetDistance(double d);
    double GetTargetDistance() const;

    bool HasImage() const { return m_hasImage; }
    void SetHasImage(bool has) { m_hasImage = has; }
    // A camera with an image plane is drawn and picked only when it is shown with its image.
    bool IsShownWithImage() const { return m_shownWithImage; }
    void SetShownWithImage(bool shown) { m_shownWithImage = shown; }
    double GetImageDistance() const { return m_imageDistance; }
    void SetImageDistance(double d) { m_imageDistance = d; }
    void SetImageRect(double x0, double x1, double y0, double y1);
    void GetImageRect(double& x0, double& x1, double& y0, double& y1) const;
    std::int32_t GetTextureKey() const { return m_textureKey; }
    const CqdString& GetImagePath() const { return m_imagePath; }
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    // The corners of the image plane in the camera's own coordinates: the rectangle at -distance,
    // or, while frozen, the world corners stored by FreezeImageCorners seen from where the camera
    // is now.
    std::array<Vect, 4> GetImageCorners() const;
    void FreezeImageCorners();
    void UnfreezeImageCorners() { m_cornersFrozen = false; }

    // Gives the camera an image plane from the picture file, its rectangle and the key of its
    // texture in the context's port; the texture of the previous key is released. True.
    bool SetImage(const CqdString& path, double x0, double x1, double y0, double y1, std::int32_t textureKey,
                  CsgDrawContext& context);
    // Not the context's own camera, and not an image-plane camera hidden with its image.
    bool IsVisibleTo(const CsgDrawContext& context) const;
    // The two wire boxes of the body, in the camera's own coordinates.
    void DrawBody(CsgDrawContext& context);
    // The textured image plane in the camera's own coordinates (the caller applies the world
    // matrix). The picture is read and made a texture at the first drawing; a picture that cannot
    // be read is tried again at the next.
    void DrawImagePlane(CsgDrawContext& context);
    // The body: in the current colour with a camera material while not selected, in the selection
    // colour with the selection material while selected, otherwise not at all.
    void DrawSelf(CsgDrawContext& context, CsgMaterial* material);
    // Whether the body lies under the point (OpenGL selection); nothing is written.
    bool PickAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode, std::int32_t* hitIndex);
    // Whether the rectangle holds the camera's position.
    bool SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode, CqdCollection<std::int32_t>& hits);

private:
    double m_aspect = 1.0;
    double m_near = 0.01;
    double m_far = 5000.0;
    double m_left = -kDefaultHalfExtent;
    double m_right = kDefaultHalfExtent;
    double m_bottom = -kDefaultHalfExtent;
    double m_top = kDefaultHalfExtent;
    Vect m_target;
    bool m_hasImage = false;
    bool m_imageChanged = false;
    CqdString m_imagePath;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    double m_imageDistance = 2500.0;
    double m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
    std::int32_t m_textureKey = 0;
    bool m_shownWithImage = false;
    bool m_cornersFrozen = false;
    std::array<Vect, 4> m_frozenCorners{};
};
