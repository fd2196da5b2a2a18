// "FREL": a named relation with a state, a field-of-view value, a list of integers, a flag and a
// list of time ranges ("TRNG"). Child of the root "QDML"; carried through files unchanged, nothing
// else in the system interprets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"
#include "qdml/CqdmlTimeRange.h"

class CqdmlFocalRelation final : public CqdmlElementT<CqdmlFocalRelation> {
public:
    static constexpr const char* kTag = "FREL";

    CqdmlFocalRelation() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlFocalRelation>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "is": QdmlRelationState.
    int GetRelationState() const { return m_relationState; }
    void SetRelationState(int state) { m_relationState = state; }
    double GetFovX() const { return m_fovX; }
    void SetFovX(double fovX) { m_fovX = fovX; }
    // "sl"
    void AddSlEntry(std::int32_t entry) { m_sl.push_back(entry); }
    std::size_t GetSlCount() const { return m_sl.size(); }
    std::int32_t GetSlEntry(std::size_t index) const;
    // "ef": written only when false.
    bool GetEf() const { return m_ef; }
    void SetEf(bool ef) { m_ef = ef; }

    CqdmlTimeRange* NewTimeRange() { return m_timeRanges.New(*this); }
    std::size_t GetTimeRangeCount() const { return m_timeRanges.GetCount(); }
    CqdmlTimeRange* GetTimeRange(std::size_t index) { return m_timeRanges.Get(index); }
    const CqdmlTimeRange* GetTimeRange(std::size_t index) const { return m_timeRanges.Get(index); }

private:
    std::string m_name;
    int m_relationState;
    double m_fovX;
    CxmlIntList m_sl;
    bool m_ef;
    QdmlChildList<CqdmlTimeRange> m_timeRanges;
};
