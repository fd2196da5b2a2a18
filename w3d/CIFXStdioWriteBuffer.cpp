/*
 * Writes blocks of bytes to a file at given offsets. Open must succeed before Write; each Write
 * seeks first, so blocks may come in any order and may replace earlier bytes.
 */
#include "w3d/CIFXStdioWriteBuffer.h"

IFXResultCode CIFXStdioWriteBuffer::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriteBuffer>(this, iid, out)) return IFX_OK;
    if (iid == IFXStdioWriteBuffer::kIID) return IFXGrant<IFXStdioWriteBuffer>(this, out);
    return IFXRefuse(out);
}

IFXResultCode CIFXStdioWriteBuffer::Write(const uint8_t* data, uint32_t position, uint32_t size) {
    if (!data) return IFX_E_INVALID_POINTER;
    if (!m_file) return IFX_E_NOT_INITIALIZED;
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) return IFX_E_FILE;
    // With an element size of 1 the result counts bytes, so a partial write shows up.
    if (std::fwrite(data, 1, size, m_file) != size) return IFX_E_WRITE_FAILED;
    return IFX_OK;
}

IFXResultCode CIFXStdioWriteBuffer::Open(const char* fileName) {
    if (!fileName) return IFX_E_INVALID_POINTER;
    if (m_file && IFXFAILURE(Close())) return IFX_E_FILE;
    // This mode empties a file that already exists.
    m_file = std::fopen(fileName, "wb");
    return m_file ? IFX_OK : IFX_E_FILE;
}

IFXResultCode CIFXStdioWriteBuffer::Close() {
    if (!m_file) return IFX_OK;
    std::FILE* file = m_file;
    // Cleared first, because the stream is gone even when fclose fails and must not be closed
    // twice.
    m_file = nullptr;
    // Written bytes can still sit in the stream's buffer: a failing flush is a failed write.
    return std::fclose(file) == 0 ? IFX_OK : IFX_E_FILE;
}
