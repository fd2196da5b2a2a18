// Published when the user asks for the options of an output format: the interactive program
// answers with that format's option dialog, which writes the chosen options through its data ids.
#pragma once

#include <cstdint>

#include "core/CqdNotifier.h"

class CqdImageFormatSetupNotifier : public CqdNotifier {
public:
    static constexpr int kTypeId = 1000006;

    // Format codes.
    enum Format : std::int32_t {
        kQuickTimeMovie = 0,
        kQuickTimeVR = 1,
        kJpeg = 2,
        kPng = 3,
        kTga = 4,
        kTiff = 5,
        kShockwave3D = 6,
    };

    explicit CqdImageFormatSetupNotifier(std::int32_t format = kJpeg) : CqdNotifier(kTypeId, 0), m_format(format) {}

    std::int32_t GetFormat() const { return m_format; }
    void SetFormat(std::int32_t format) { m_format = format; }

private:
    std::int32_t m_format;
};
