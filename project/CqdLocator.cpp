/*
 * Serialises the reference-geometry elements, of which only the manipulator has a record. That
 * record is 28 bytes: the version word at offset 0, then locator i at 4 * (i + 1), so the sixth id
 * starts at 24.
 */
#include "project/CqdLocator.h"

#include "geometry/CqdBinaryIO.h"

bool CqdLocator::Write(std::FILE*) const { return false; }

bool CqdLocator::Read(std::FILE*) { return false; }

void CqdMonoCalibrationManip::SetLocators(const int32_t (&locators)[kLocatorCount]) {
    for (int i = 0; i < kLocatorCount; ++i) m_locators[i] = locators[i];
}

void CqdMonoCalibrationManip::GetLocators(int32_t (&locators)[kLocatorCount]) const {
    for (int i = 0; i < kLocatorCount; ++i) locators[i] = m_locators[i];
}

bool CqdMonoCalibrationManip::Write(std::FILE* file) const {
    using namespace CqdBinaryIO;
    unsigned char b[4 * (1 + kLocatorCount)];
    PutInt32(b, 1);
    for (int i = 0; i < kLocatorCount; ++i) PutInt32(b + 4 * (i + 1), m_locators[i]);
    return WriteBytes(file, b, sizeof b);
}

bool CqdMonoCalibrationManip::Read(std::FILE* file) {
    using namespace CqdBinaryIO;
    unsigned char b[4 * (1 + kLocatorCount)];
    // The version word is read and checked alone, so another version is refused before its body is
    // read. The members change only after the second read succeeds.
    if (!ReadBytes(file, b, 4) || GetInt32(b) != 1) return false;
    if (!ReadBytes(file, b + 4, sizeof b - 4)) return false;
    for (int i = 0; i < kLocatorCount; ++i) m_locators[i] = GetInt32(b + 4 * (i + 1));
    return true;
}
