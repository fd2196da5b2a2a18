// The evaluated camera of a shot: a pinhole with a world-to-camera pose [R | t], a 2x3
// intrinsic matrix (f, skew, cx / 0, f·aspect, cy) and one radial distortion term k on
// normalised image coordinates about the principal point. It maps pixels to viewing
// directions and back for the alignment, warping and rendering code, and is built from
// a camera record (CqdCameraParameters::ToDisto1Camera); copy it freely.
//
// Camera coordinates look along +z. A direction with z <= 0 has no image, and callers
// test that before projecting. A direction beyond the largest radius a lens with a
// negative k can image has no image position either: Distort, Project and RayToPixel
// then answer NaN coordinates (test with std::isfinite).
#pragma once

#include <optional>

#include "core/CqdVect2.h"
#include "geometry/CqdMatrix33.h"
#include "geometry/CqdVect3.h"

class CqdPlanarCameraInterface {
protected:
    ~CqdPlanarCameraInterface() = default;
};

class CqdCentralCameraInterface {
protected:
    ~CqdCentralCameraInterface() = default;
};

// A distortion-free pinhole camera.
class CqdLinearCameraInterface : public CqdPlanarCameraInterface, public CqdCentralCameraInterface {
public:
    // The camera centre in world coordinates.
    virtual CqdVect3<double> GetCenter() const;
    // World direction (not normalised) of a pixel.
    virtual CqdVect3<double> PixelToRay(const CqdVect2<double>& pixel) const;
    // Pixel of a world direction.
    virtual CqdVect2<double> RayToPixel(const CqdVect3<double>& direction) const;
    // The inverse of the pose: [R⁻¹ | C].
    virtual CqdMatrix34 GetCameraToWorld() const = 0;
    // Camera-space direction with z = 1 of a pixel.
    virtual CqdVect3<double> BackProject(const CqdVect2<double>& pixel) const;
    // Pixel of a camera-space direction.
    virtual CqdVect2<double> Project(const CqdVect3<double>& direction) const;
    virtual CqdMatrix23 GetIntrinsics() const = 0;

protected:
    ~CqdLinearCameraInterface() = default;
};

class CqdCamWarpInterface {
protected:
    ~CqdCamWarpInterface() = default;
};

// One-term radial distortion of normalised image points.
class CqdDisto1Interface : public CqdCamWarpInterface {
public:
    // Ideal point of a distorted one.
    virtual CqdVect2<double> Undistort(const CqdVect2<double>& point) const = 0;
    // Distorted point of an ideal one; NaN coordinates when the lens cannot image it.
    virtual CqdVect2<double> Distort(const CqdVect2<double>& point) const = 0;
    virtual CqdVect2<double> GetDistortionCenter() const { return {0.0, 0.0}; }
    virtual double GetDistortionCoefficient() const = 0;

protected:
    ~CqdDisto1Interface() = default;
};

// A pinhole whose projection passes through the distortion.
class CqdDisto1CameraInterface : public CqdLinearCameraInterface, public CqdDisto1Interface {
public:
    CqdVect3<double> BackProject(const CqdVect2<double>& pixel) const override;
    CqdVect2<double> Project(const CqdVect3<double>& direction) const override;

protected:
    ~CqdDisto1CameraInterface() = default;
};

class CqdDisto1Camera final : public CqdDisto1CameraInterface {
public:
    // Pose [I | 0], intrinsics (1, 0, 0 / 0, 1, 0), no distortion.
    CqdDisto1Camera();
    CqdDisto1Camera(const CqdMatrix34& pose, const CqdVect2<double>& principalPoint, double focal, double aspect,
                    double distortion);
    CqdDisto1Camera(const CqdDisto1Camera&) = default;
    CqdDisto1Camera& operator=(const CqdDisto1Camera&) = default;
    ~CqdDisto1Camera() = default;

    // Replaces the given items and keeps the others (the aspect as k11/k00 of the old
    // matrix); the intrinsic matrix is rebuilt, so any skew is reset to 0.
    void SetParameters(std::optional<CqdVect3<double>> centre, std::optional<CqdMatrix33> rotation,
                       std::optional<double> focal, std::optional<double> aspect,
                       std::optional<CqdVect2<double>> principalPoint, std::optional<double> distortion);

    CqdMatrix34 GetCameraToWorld() const override;
    CqdMatrix23 GetIntrinsics() const override { return m_intrinsics; }
    // The same mappings as the interfaces define them, written without virtual calls
    // inside: they run for every sampled output pixel of a render.
    CqdVect3<double> GetCenter() const override;
    CqdVect3<double> PixelToRay(const CqdVect2<double>& pixel) const override;
    CqdVect2<double> RayToPixel(const CqdVect3<double>& direction) const override;
    CqdVect3<double> BackProject(const CqdVect2<double>& pixel) const override;
    CqdVect2<double> Project(const CqdVect3<double>& direction) const override;
    CqdVect2<double> Undistort(const CqdVect2<double>& point) const override;
    CqdVect2<double> Distort(const CqdVect2<double>& point) const override;
    double GetDistortionCoefficient() const override { return m_distortion; }

    const CqdMatrix34& GetPose() const { return m_pose; }
    // The inverse of the pose's rotation, computed once whenever the pose changes: the renderers
    // map millions of directions through one camera.
    const CqdMatrix33& GetCameraToWorldRotation() const { return m_cameraToWorld; }

private:
    CqdMatrix34 m_pose;
    CqdMatrix33 m_cameraToWorld;
    CqdMatrix23 m_intrinsics;
    double m_distortion;
};

// q·(1 + k·|q|²): the ideal offset of a distorted offset from the distortion centre.
CqdVect2<double> UndistortOffset(double k, const CqdVect2<double>& q);
// The inverse: the real root of k·s³ + s − r = 0 for the ideal radius r (Cardano).
// False, with out unchanged, when k < 0 and r is beyond the largest radius the lens
// images.
bool DistortOffset(double k, const CqdVect2<double>& q, CqdVect2<double>& out);

// Unit camera-space direction of a pixel, undistorted about the principal point; the
// skew is ignored.
CqdVect3<double> PixelToUnitRay(const CqdVect2<double>& principalPoint, double aspect, double focal, double distortion,
                                const CqdVect2<double>& pixel);
CqdVect3<double> PixelToRotatedUnitRay(const CqdMatrix33& m, const CqdVect2<double>& principalPoint, double aspect,
                                       double focal, double distortion, const CqdVect2<double>& pixel);
CqdVect3<double> CameraPixelToCameraRay(const CqdDisto1Camera& camera, const CqdVect2<double>& pixel);
// Unit world direction of a pixel.
CqdVect3<double> CameraPixelToWorldRay(const CqdDisto1Camera& camera, const CqdVect2<double>& pixel);
CqdMatrix33 CameraToWorldRotation(const CqdDisto1Camera& camera);
// The world-to-camera rotation that turns d1 onto the ray of p1 and the plane of d1
// and d2 onto the plane of the two pixel rays.
CqdMatrix33 CameraRotationFromPixelPairs(const CqdDisto1Camera& camera, const CqdVect2<double>& p1,
                                         const CqdVect2<double>& p2, const CqdVect3<double>& d1,
                                         const CqdVect3<double>& d2);
// Pixels of camera a to pixels of camera b for two cameras with one centre, ignoring
// distortion.
CqdMatrix33 CameraPairHomography(const CqdDisto1Camera& a, const CqdDisto1Camera& b);

// Undistorted observation minus ideal projection of direction d seen through rotation
// m, in pixels of the horizontal focal length.
CqdVect2<double> ReprojectionResidual(const CqdMatrix33& m, double focal, double aspect, double distortion,
                                      const CqdVect2<double>& principalPoint, const CqdVect2<double>& observed,
                                      const CqdVect3<double>& direction);
CqdVect2<double> ReprojectionResidualOfPoint(const CqdMatrix33& m, const CqdVect3<double>& centre, double focal,
                                             double aspect, double distortion, const CqdVect2<double>& principalPoint,
                                             const CqdVect2<double>& observed, const CqdVect3<double>& point);
CqdVect2<double> CameraResidualOfDirection(const CqdDisto1Camera& camera, const CqdVect2<double>& observed,
                                           const CqdVect3<double>& direction);
CqdVect2<double> CameraResidualOfPoint(const CqdDisto1Camera& camera, const CqdVect2<double>& observed,
                                       const CqdVect3<double>& point);

// The camera of a 3x4 projection matrix, skew dropped, no distortion.
CqdDisto1Camera CameraFromProjectionMatrix(const CqdMatrix34& p);

// Classical decomposition of a projection matrix whose axes may not be orthogonal;
// exact when the first three entries of its last row have unit length.
struct CqdProjectionDecomposition {
    CqdMatrix34 pose;
    double horizontalScale;
    double scaleRatio;  // vertical scale over horizontal scale
    double axisAngle;   // angle between the image axes, π/2 without skew
    CqdVect2<double> principalPoint;
};
CqdProjectionDecomposition DecomposeProjectionMatrix(const CqdMatrix34& p);
