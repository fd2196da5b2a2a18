// "VBLOB": a named block of bytes, such as a movie codec's settings. The bytes travel as the
// element's text, base64 inside a CDATA section, 45 bytes (60 characters) to a line and without
// "=" padding: SetData pads the bytes with zeros to a multiple of three and "s" keeps the number
// of meaningful bytes. Reading decodes the text as the parser hands it over, in pieces split
// anywhere; "s" and the decoded length need not agree, so a user copies at most the smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdml/CqdmlElement.h"

class CqdmlBinaryObject final : public CqdmlElementT<CqdmlBinaryObject> {
public:
    static constexpr const char* kTag = "VBLOB";
    CqdmlBinaryObject() : CqdmlElementT(kTag) { ResetAttributes(); }
    static const QdmlAttributeTable<CqdmlBinaryObject>& Attributes();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // Stores size bytes and the zeros that make the length a multiple of three.
    void SetData(const std::uint8_t* data, std::uint32_t size);
    // The first data byte; null when there are none.
    const std::uint8_t* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    // The number of data bytes held (after reading: what the text decoded to).
    std::size_t GetDataLength() const { return m_data.size(); }
    std::uint32_t GetSize() const { return m_size; }
    void SetSize(std::uint32_t size) { m_size = size; }

    bool HasText() const override { return !m_data.empty(); }
    void WriteText(CxmlFormatter& formatter) const override;
    void AddText(std::string_view piece) override;

protected:
    // Without bytes, or with size 0, the element is left out of the file.
    bool IsDefaultValue() const override { return !HasText() || m_size == 0; }

private:
    std::string m_name;
    std::uint32_t m_size;
    std::uint32_t m_padding = 0;
    std::vector<std::uint8_t> m_data;
    // Decoder state, kept between pieces of text: characters taken of the current group of four,
    // and the bits of the byte being built.
    int m_state = 0;
    std::uint8_t m_accumulator = 0;
};
