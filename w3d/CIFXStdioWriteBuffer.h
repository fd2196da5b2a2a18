// The output file of the writer: bytes written at explicit positions through the C library's
// binary streams, so that the file header's size field can be rewritten after every block.
#pragma once

#include <cstdio>

#include "w3d/IFXDataBlock.h"

class CIFXStdioWriteBuffer final : public CIFXComponentImpl<IFXWriteBuffer, IFXStdioWriteBuffer> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override;

    IFXResultCode Write(const uint8_t* data, uint32_t position, uint32_t size) override;
    IFXResultCode Open(const char* fileName) override;
    IFXResultCode Close() override;

private:
    ~CIFXStdioWriteBuffer() override { Close(); }

    std::FILE* m_file = nullptr;
};
