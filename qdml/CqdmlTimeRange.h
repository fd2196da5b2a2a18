// "TRNG": a range of integer times, first time "t" and length "d". One belongs to a "SHOT"
// (copied when a template is applied); a "FREL" keeps a list of them.
#pragma once

#include <cstdint>

#include "qdml/CqdmlElement.h"

class CqdmlTimeRange final : public CqdmlElementT<CqdmlTimeRange> {
public:
    static constexpr const char* kTag = "TRNG";

    CqdmlTimeRange() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlTimeRange>& Attributes();

    std::int32_t GetTime() const { return m_time; }
    void SetTime(std::int32_t time) { m_time = time; }
    std::int32_t GetDuration() const { return m_duration; }
    void SetDuration(std::int32_t duration) { m_duration = duration; }

private:
    std::int32_t m_time;
    std::int32_t m_duration;
};
