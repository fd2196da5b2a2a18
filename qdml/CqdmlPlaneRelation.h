// "PREL": a named relation with an axis, a state, a value, a list of integers and a flag. Child of
// the root "QDML"; carried through files unchanged, nothing else in the system interprets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CxmlTranscoder.h"
#include "qdml/CqdmlElement.h"

class CqdmlPlaneRelation final : public CqdmlElementT<CqdmlPlaneRelation> {
public:
    static constexpr const char* kTag = "PREL";

    CqdmlPlaneRelation() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlPlaneRelation>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    std::uint32_t GetRs() const { return m_rs; }
    void SetRs(std::uint32_t rs) { m_rs = rs; }
    // "a": QdmlAxis, always written (empty for 3, no axis).
    int GetAxis() const { return m_axis; }
    void SetAxis(int axis) { m_axis = axis; }
    // "is": QdmlRelationState.
    int GetRelationState() const { return m_relationState; }
    void SetRelationState(int state) { m_relationState = state; }
    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    // "ll"
    void AddLlEntry(std::int32_t entry) { m_ll.push_back(entry); }
    std::size_t GetLlCount() const { return m_ll.size(); }
    std::int32_t GetLlEntry(std::size_t index) const;
    // "ef": written only when false.
    bool GetEf() const { return m_ef; }
    void SetEf(bool ef) { m_ef = ef; }

private:
    std::string m_name;
    std::uint32_t m_rs;
    int m_axis;
    int m_relationState;
    double m_value;
    CxmlIntList m_ll;
    bool m_ef;
};
