// Small elements of a project's reference geometry. A locator is a named 3D point, optionally
// coloured (ids of type 5); a mono-calibration manipulator names the six locators of a reference
// system (ids of type 6). Both are registered in the project database.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/CqdColor.h"
#include "core/CqdElement.h"
#include "geometry/CqdVect3.h"

class CqdLocator : public CqdElementNamed {
public:
    CqdLocator() = default;
    ~CqdLocator() override = default;

    // 0 to 3; the project file's "u" letters n, k, p, a.
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    bool HasPosition() const { return m_hasPosition; }
    const CqdVect3<double>& GetPosition() const { return m_position; }
    void SetPosition(const CqdVect3<double>& position) {
        m_position = position;
        m_hasPosition = true;
    }
    bool HasColor() const { return m_hasColor; }
    const CqdColor& GetColor() const { return m_color; }
    void SetColor(const CqdColor& color) {
        m_color = color;
        m_hasColor = true;
    }

    // Locators have no binary form: both always fail, so a database that holds a locator
    // cannot be written in its binary form either.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

private:
    int32_t m_kind = 0;
    bool m_hasPosition = false;
    CqdVect3<double> m_position;
    bool m_hasColor = false;
    CqdColor m_color;
};

class CqdMonoCalibrationManip : public CqdElementNamed {
public:
    static constexpr int kLocatorCount = 6;

    // Every locator id 0 (unset).
    CqdMonoCalibrationManip() = default;
    explicit CqdMonoCalibrationManip(const int32_t (&locators)[kLocatorCount]) { SetLocators(locators); }
    ~CqdMonoCalibrationManip() override = default;

    void SetLocators(const int32_t (&locators)[kLocatorCount]);
    void GetLocators(int32_t (&locators)[kLocatorCount]) const;

    // Version 1 and the six ids; Read takes a whole record or nothing.
    bool Write(std::FILE* file) const;
    bool Read(std::FILE* file);

private:
    int32_t m_locators[kLocatorCount] = {};
};
