// "RSYS": a reference system built from six locators: "l0" names the first, and the "RAXIS"
// entries name the others by axis. "RDST" (a distance between two locators) and the "l3" of an
// axis entry are carried through files unchanged. Child of the root "QDML"; the factory registers
// it in the document under its "i".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qdml/CqdmlElement.h"

// "RDST": a distance "d" between the locators "l1" and "l2".
class CqdmlReferenceDistance final : public CqdmlElementT<CqdmlReferenceDistance> {
public:
    static constexpr const char* kTag = "RDST";

    CqdmlReferenceDistance() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlReferenceDistance>& Attributes();

    double GetDistance() const { return m_distance; }
    void SetDistance(double distance) { m_distance = distance; }
    std::uint32_t GetLocator1Id() const { return m_locator1Id; }
    void SetLocator1Id(std::uint32_t id) { m_locator1Id = id; }
    std::uint32_t GetLocator2Id() const { return m_locator2Id; }
    void SetLocator2Id(std::uint32_t id) { m_locator2Id = id; }

private:
    double m_distance;
    std::uint32_t m_locator1Id;
    std::uint32_t m_locator2Id;
};

// "RAXIS": one axis entry; "a" is a QdmlAxis and is always written, empty when there is no axis.
class CqdmlReferenceAxis final : public CqdmlElementT<CqdmlReferenceAxis> {
public:
    static constexpr const char* kTag = "RAXIS";

    CqdmlReferenceAxis() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlReferenceAxis>& Attributes();

    int GetAxis() const { return m_axis; }
    void SetAxis(int axis) { m_axis = axis; }
    std::uint32_t GetLocator1Id() const { return m_locator1Id; }
    void SetLocator1Id(std::uint32_t id) { m_locator1Id = id; }
    std::uint32_t GetLocator2Id() const { return m_locator2Id; }
    void SetLocator2Id(std::uint32_t id) { m_locator2Id = id; }
    std::uint32_t GetLocator3Id() const { return m_locator3Id; }
    void SetLocator3Id(std::uint32_t id) { m_locator3Id = id; }

private:
    int m_axis;
    std::uint32_t m_locator1Id;
    std::uint32_t m_locator2Id;
    std::uint32_t m_locator3Id;
};

class CqdmlReferenceSystem final : public CqdmlElementT<CqdmlReferenceSystem> {
public:
    static constexpr const char* kTag = "RSYS";

    CqdmlReferenceSystem() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlReferenceSystem>& Attributes();

    // "i": low 24 bits of the element id.
    std::uint32_t GetId() const { return m_id; }
    void SetId(std::uint32_t id) { m_id = id; }
    // "n"
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // "l0": the "i" of the first locator.
    std::uint32_t GetLocator0Id() const { return m_locator0Id; }
    void SetLocator0Id(std::uint32_t id) { m_locator0Id = id; }

    // The first "RDST" created stays the system's.
    CqdmlReferenceDistance* NewReferenceDistance() { return m_distance.New(*this); }
    CqdmlReferenceDistance* GetReferenceDistance() { return m_distance.Get(); }
    const CqdmlReferenceDistance* GetReferenceDistance() const { return m_distance.Get(); }

    CqdmlReferenceAxis* NewReferenceAxis() { return m_axes.New(*this); }
    std::size_t GetReferenceAxisCount() const { return m_axes.GetCount(); }
    CqdmlReferenceAxis* GetReferenceAxis(std::size_t index) { return m_axes.Get(index); }
    const CqdmlReferenceAxis* GetReferenceAxis(std::size_t index) const { return m_axes.Get(index); }

private:
    std::uint32_t m_id;
    std::string m_name;
    std::uint32_t m_locator0Id;
    QdmlChildSlot<CqdmlReferenceDistance> m_distance;
    QdmlChildList<CqdmlReferenceAxis> m_axes;
};
