// The camera that took a project's shots: film back, horizontal field of view, lens distortion,
// principal point and the size of its images, each group of values with a state (0 known,
// 1 initialised, 2 fixed) that the shot kernel shows and edits. Registered in the project
// database under ids of type 3; a shot's camera names its device by that id.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/CqdElement.h"

class CqdCameraDevice : public CqdElementNamed {
public:
    CqdCameraDevice() = default;
    ~CqdCameraDevice() override = default;

    int32_t GetFilmBackState() const { return m_filmBackState; }
    double GetFilmBackWidth() const { return m_filmBackWidth; }
    double GetFilmBackHeight() const { return m_filmBackHeight; }
    double GetFilmBackAspect() const { return m_filmBackWidth / m_filmBackHeight; }
    int32_t GetFieldOfViewState() const { return m_fieldOfViewState; }
    double GetFieldOfView() const { return m_fieldOfView; }
    // The focal length, in pixels of the sensor width, that gives the horizontal field of view.
    double GetFocalInPixels() const;
    int32_t GetDistortionState() const { return m_distortionState; }
    double GetDistortion() const { return m_distortion; }
    int32_t GetPrincipalPointState() const { return m_principalPointState; }
    // Fractions of the image width and height.
    void GetPrincipalPoint(double& x, double& y) const {
        x = m_principalPointX;
        y = m_principalPointY;
    }
    int32_t GetSensorWidth() const { return m_sensorWidth; }
    int32_t GetSensorHeight() const { return m_sensorHeight; }

    void SetFilmBack(int32_t state, double width, double height);
    void SetFieldOfView(int32_t state, double degrees);
    void SetDistortion(int32_t state, double value);
    void SetPrincipalPoint(int32_t state, double x, double y);
    void SetSensorSize(int32_t width, int32_t height);

    // Version 1, the three states with their film back, field of view and distortion; the
    // principal point and the sensor size are not part of it. Read takes a whole record or
    // nothing and refuses any other version.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

private:
    int32_t m_filmBackState = 0;
    double m_filmBackWidth = 36.0;
    double m_filmBackHeight = 24.0;
    int32_t m_fieldOfViewState = 2;
    double m_fieldOfView = 50.0;
    int32_t m_distortionState = 0;
    double m_distortion = 0.0;
    int32_t m_principalPointState = 0;
    double m_principalPointX = 0.5;
    double m_principalPointY = 0.5;
    int32_t m_sensorWidth = 0;
    int32_t m_sensorHeight = 0;
};
