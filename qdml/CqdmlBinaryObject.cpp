/*
 * Keeps a block of bytes and turns it into base64 text for the XML file and back. SetData fills
 * the block up to whole groups of three, so WriteText needs no "=" signs, while m_size remembers
 * the real length. AddText takes the text in pieces of any length and carries an unfinished group
 * from one call to the next in m_state and m_accumulator.
 */
#include "qdml/CqdmlBinaryObject.h"

#include <array>

#include "core/CxmlFormatter.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kSkip = 0xFF;
constexpr std::uint8_t kPad = 64;  // "="

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kSkip;
    // The cast matters where char is signed: a plain char index could be negative.
    for (std::uint8_t value = 0; value < 64; ++value) table[static_cast<unsigned char>(kAlphabet[value])] = value;
    table[static_cast<unsigned char>('=')] = kPad;
    return table;
}
constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

const QdmlAttributeTable<CqdmlBinaryObject>& CqdmlBinaryObject::Attributes() {
    using A = QdmlAttribute<CqdmlBinaryObject>;
    static const QdmlAttributeTable<CqdmlBinaryObject> table{
        A::String("n", &CqdmlBinaryObject::m_name, "", QdmlWritten::Always),
        A::Unsigned("s", &CqdmlBinaryObject::m_size, 0, QdmlWritten::Always),
    };
    return table;
}

void CqdmlBinaryObject::SetData(const std::uint8_t* data, std::uint32_t size) {
    if (size == 0 || data == nullptr) {
        m_padding = 0;
        m_size = 0;
        m_data.clear();
        return;
    }
    // Zero bytes needed to complete the last group: size 10 leaves 1 over and gives 2, size 12
    // gives 0.
    m_padding = (3 - size % 3) % 3;
    // Built apart from m_data, so the source may lie inside the block being replaced.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t{size} + m_padding);
    bytes.assign(data, data + size);
    bytes.resize(bytes.size() + m_padding, 0);
    m_data = std::move(bytes);
    m_size = size;
}

void CqdmlBinaryObject::WriteText(CxmlFormatter& formatter) const {
    std::string lineStart = "\n";
    lineStart.append(static_cast<std::size_t>(formatter.GetDepth()), '\t');
    const std::size_t length = m_data.size();
    std::string text;
    text.reserve(length / 3 * 4 + (length / 45 + 3) * lineStart.size() + 16);
    text += lineStart;
    text += "<![CDATA[";
    // Only whole groups of three are written; SetData never leaves a partial one.
    for (std::size_t k = 0; k + 2 < length; k += 3) {
        // 45 bytes make 60 characters, so each line holds 15 whole groups.
        if (k % 45 == 0) text += lineStart;
        const unsigned a = m_data[k], b = m_data[k + 1], c = m_data[k + 2];
        // Three bytes become four 6-bit values: 77, 97, 110 give 19, 22, 5, 46, written as "TWFu".
        text += kAlphabet[a >> 2];
        text += kAlphabet[((a & 0x03) << 4) | (b >> 4)];
        text += kAlphabet[((b & 0x0F) << 2) | (c >> 6)];
        text += kAlphabet[c & 0x3F];
    }
    text += lineStart;
    text += "]]>";
    text += lineStart;
    formatter.WriteText(text);
}

void CqdmlBinaryObject::AddText(std::string_view piece) {
    m_data.reserve(m_data.size() + 3 * piece.size() / 4);
    for (const char character : piece) {
        const std::uint8_t value = kDecode[static_cast<unsigned char>(character)];
        // Line breaks and tabs from WriteText's layout are dropped here.
        if (value == kSkip) continue;
        if (value == kPad) {
            // Padding ends the group: the bits gathered so far are only the zeros that filled it.
            m_state = 0;
            m_accumulator = 0;
            continue;
        }
        // The state counts the characters already taken from the group; the accumulator holds
        // their leftover bits, shifted to the top. For "TWFu", 19 is kept as 76, then 22 completes
        // 77 and leaves 96, 5 completes 97 and leaves 64, and 46 completes 110.
        switch (m_state) {
            case 0:
                m_accumulator = static_cast<std::uint8_t>(value << 2);
                m_state = 1;
                break;
            case 1:
                m_data.push_back(static_cast<std::uint8_t>(m_accumulator | (value >> 4)));
                m_accumulator = static_cast<std::uint8_t>(value << 4);
                m_state = 2;
                break;
            case 2:
                m_data.push_back(static_cast<std::uint8_t>(m_accumulator | (value >> 2)));
                m_accumulator = static_cast<std::uint8_t>(value << 6);
                m_state = 3;
                break;
            default:
                m_data.push_back(static_cast<std::uint8_t>(m_accumulator | value));
                m_state = 0;
                break;
        }
    }
}
