#include "w3d/W3dBlockRecords.h"

void W3dFieldWriter::Text(std::string& text) {
    if (!ok()) return;
    // The count is 16 bits: a longer text cannot be written without losing its end.
    if (text.size() > 0xFFFF) {
        m_rc = IFX_E_INVALID_RANGE;
        return;
    }
    uint16_t length = static_cast<uint16_t>(text.size());
    U16(length);
    for (char c : text) {
        uint8_t byte = static_cast<uint8_t>(c);
        U8(byte);
    }
}

void W3dFieldReader::Text(std::string& text) {
    uint16_t length = 0;
    U16(length);
    if (!ok()) return;
    if (length > m_size) {
        m_rc = IFX_E_INVALID_RANGE;
        return;
    }
    text.resize(length);
    for (char& c : text) {
        uint8_t byte = 0;
        U8(byte);
        c = static_cast<char>(byte);
    }
}
