// "PREFS": a set of named, typed values, held as six typed lists of value elements ("VINT",
// "VBOOL", "VREAL", "VSTR", "VCLR" and "VBLOB"). The preferences file is a QDML document whose root
// holds one "PREFS" with one value element per preference key; a reader finds a key by scanning
// the list of its kind from the last element back, so the later of two equal names counts.
// "VINT", "VBOOL", "VREAL" and "VSTR" also stand as named properties under a scene object, where
// they belong to no typed list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qdml/CqdmlBinaryObject.h"
#include "qdml/CqdmlElement.h"

// "VINT": a named signed 32-bit value.
class CqdmlIntegerValue final : public CqdmlElementT<CqdmlIntegerValue> {
public:
    static constexpr const char* kTag = "VINT";
    CqdmlIntegerValue() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlIntegerValue>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    std::int32_t GetValue() const { return m_value; }
    void SetValue(std::int32_t value) { m_value = value; }

private:
    std::string m_name;
    std::int32_t m_value;
};

// "VBOOL": a named flag, written "1" or "0"; any number other than 0 reads as true.
class CqdmlBooleanValue final : public CqdmlElementT<CqdmlBooleanValue> {
public:
    static constexpr const char* kTag = "VBOOL";
    CqdmlBooleanValue() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlBooleanValue>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

private:
    std::string m_name;
    bool m_value;
};

// "VREAL": a named double, written with six significant digits.
class CqdmlRealValue final : public CqdmlElementT<CqdmlRealValue> {
public:
    static constexpr const char* kTag = "VREAL";
    CqdmlRealValue() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlRealValue>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }

private:
    std::string m_name;
    double m_value;
};

// "VSTR": a named text (UTF-8).
class CqdmlStringValue final : public CqdmlElementT<CqdmlStringValue> {
public:
    static constexpr const char* kTag = "VSTR";
    CqdmlStringValue() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlStringValue>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetValue() const { return m_value; }
    void SetValue(const std::string& value) { m_value = value; }

private:
    std::string m_name;
    std::string m_value;
};

// "VCLR": a named colour as its red, green and blue channels, 0 to 255 each.
class CqdmlColorValue final : public CqdmlElementT<CqdmlColorValue> {
public:
    static constexpr const char* kTag = "VCLR";
    CqdmlColorValue() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlColorValue>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    std::uint8_t GetRed() const { return m_red; }
    void SetRed(std::uint8_t red) { m_red = red; }
    std::uint8_t GetGreen() const { return m_green; }
    void SetGreen(std::uint8_t green) { m_green = green; }
    std::uint8_t GetBlue() const { return m_blue; }
    void SetBlue(std::uint8_t blue) { m_blue = blue; }

private:
    std::uint8_t m_red;
    std::uint8_t m_green;
    std::uint8_t m_blue;
    std::string m_name;
};

class CqdmlPreferences final : public CqdmlElementT<CqdmlPreferences> {
public:
    static constexpr const char* kTag = "PREFS";
    CqdmlPreferences() : CqdmlElementT(kTag) {}
    static const QdmlAttributeTable<CqdmlPreferences>& Attributes();

    // Each creator appends a value element with its defaults; the generic children keep the order
    // of creation across all kinds. An index at or past the count throws std::out_of_range.
    CqdmlIntegerValue* NewIntegerValue() { return m_integers.New(*this); }
    std::size_t GetIntegerValueCount() const { return m_integers.GetCount(); }
    CqdmlIntegerValue* GetIntegerValue(std::size_t index) { return m_integers.Get(index); }
    const CqdmlIntegerValue* GetIntegerValue(std::size_t index) const { return m_integers.Get(index); }

    CqdmlBooleanValue* NewBooleanValue() { return m_booleans.New(*this); }
    std::size_t GetBooleanValueCount() const { return m_booleans.GetCount(); }
    CqdmlBooleanValue* GetBooleanValue(std::size_t index) { return m_booleans.Get(index); }
    const CqdmlBooleanValue* GetBooleanValue(std::size_t index) const { return m_booleans.Get(index); }

    CqdmlRealValue* NewRealValue() { return m_reals.New(*this); }
    std::size_t GetRealValueCount() const { return m_reals.GetCount(); }
    CqdmlRealValue* GetRealValue(std::size_t index) { return m_reals.Get(index); }
    const CqdmlRealValue* GetRealValue(std::size_t index) const { return m_reals.Get(index); }

    CqdmlStringValue* NewStringValue() { return m_strings.New(*this); }
    std::size_t GetStringValueCount() const { return m_strings.GetCount(); }
    CqdmlStringValue* GetStringValue(std::size_t index) { return m_strings.Get(index); }
    const CqdmlStringValue* GetStringValue(std::size_t index) const { return m_strings.Get(index); }

    CqdmlColorValue* NewColorValue() { return m_colors.New(*this); }
    std::size_t GetColorValueCount() const { return m_colors.GetCount(); }
    CqdmlColorValue* GetColorValue(std::size_t index) { return m_colors.Get(index); }
    const CqdmlColorValue* GetColorValue(std::size_t index) const { return m_colors.Get(index); }

    CqdmlBinaryObject* NewBinaryObject() { return m_binaries.New(*this); }
    std::size_t GetBinaryObjectCount() const { return m_binaries.GetCount(); }
    CqdmlBinaryObject* GetBinaryObject(std::size_t index) { return m_binaries.Get(index); }
    const CqdmlBinaryObject* GetBinaryObject(std::size_t index) const { return m_binaries.Get(index); }

private:
    QdmlChildList<CqdmlIntegerValue> m_integers;
    QdmlChildList<CqdmlBooleanValue> m_booleans;
    QdmlChildList<CqdmlRealValue> m_reals;
    QdmlChildList<CqdmlStringValue> m_strings;
    QdmlChildList<CqdmlColorValue> m_colors;
    QdmlChildList<CqdmlBinaryObject> m_binaries;
};
