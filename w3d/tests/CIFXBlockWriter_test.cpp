/*
 * Checks the two ends of writing a file: a queue that releases blocks by rising priority, and a
 * writer that frames each block and keeps the total size in the file header. The queue puts a
 * priority block ahead of each group of equal priority and stops taking blocks once drawing has
 * begun, until it is cleared. The writer needs Initialize first, which puts out a 16-byte header,
 * and it pads block data to a multiple of four bytes. A block that would push the file size past
 * 32 bits is refused before anything is written.
 */
#include "w3d/CIFXBlockWriter.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/W3dBlockType.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

IFXPtr<IFXDataBlock> Block(uint32_t type, uint32_t priority, std::vector<uint8_t> bytes = {}) {
    IFXPtr<IFXDataBlock> block;
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
    block->SetBlockType(type);
    block->SetPriority(priority);
    block->SetSize(static_cast<uint32_t>(bytes.size()));
    uint8_t* data = nullptr;
    // GetData comes after SetSize, so the pointer refers to storage of the size the copy needs.
    block->GetData(&data);
    std::copy(bytes.begin(), bytes.end(), data);
    return block;
}

TEST(CIFXBlockWriterTest, FramesBlocksAndKeepsTheFileSizeInTheHeader) {
    IFXPtr<MemoryWriteBuffer> buffer(new MemoryWriteBuffer);
    IFXPtr<IFXBlockWriter> writer;
    ASSERT_EQ(IFXCreate(CLSID_CIFXBlockWriter, writer), IFX_OK);
    EXPECT_EQ(writer->WriteBlock(Block(W3D_BLOCK_LANGUAGE, 0).Get()), IFX_E_NOT_INITIALIZED);
    ASSERT_EQ(writer->Initialize(buffer.Get()), IFX_OK);
    EXPECT_EQ(writer->Initialize(buffer.Get()), IFX_E_ALREADY_INITIALIZED);
    // The header itself is 16 bytes long, and its last word holds the file size, which is 16 as
    // long as no block follows.
    EXPECT_EQ(buffer->bytes, W3dBytes().U32(0x00584649).U32(8).U32(17).U32(16).bytes());

    // Five data bytes get three of padding; an empty block takes its frame only.
    ASSERT_EQ(writer->WriteBlock(Block(W3D_BLOCK_MATERIAL, 0, {1, 2, 3, 4, 5}).Get()), IFX_OK);
    // The first block takes 8 bytes of frame, 5 of data and 3 of padding, the empty one 8, so the
    // size in the header becomes 16 + 16 + 8 = 40. The block's own size field still says 5,
    // without the padding.
    ASSERT_EQ(writer->WriteBlock(Block(W3D_BLOCK_GROUP_NODE, 0).Get()), IFX_OK);
    EXPECT_EQ(buffer->bytes, W3dBytes()
                                 .U32(0x00584649)
                                 .U32(8)
                                 .U32(17)
                                 .U32(16 + 16 + 8)
                                 .U32(W3D_BLOCK_MATERIAL)
                                 .U32(5)
                                 .U8(1)
                                 .U8(2)
                                 .U8(3)
                                 .U8(4)
                                 .U8(5)
                                 .U8(0)
                                 .U16(0)
                                 .U32(W3D_BLOCK_GROUP_NODE)
                                 .U32(0)
                                 .bytes());
    EXPECT_EQ(writer->WriteBlock(nullptr), IFX_E_INVALID_POINTER);
    // The writer is already initialized here, so the result shows that the null check comes before
    // that one.
    EXPECT_EQ(writer->Initialize(nullptr), IFX_E_INVALID_POINTER);
}

// A block that says it holds almost 4 GiB.
class HugeBlock final : public CIFXComponentImpl<IFXDataBlock> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        return IFXAnswer<IFXDataBlock>(this, iid, out) ? IFX_OK : IFXRefuse(out);
    }
    IFXResultCode SetSize(uint32_t) override { return IFX_OK; }
    IFXResultCode GetSize(uint32_t* size) override {
        *size = 0xFFFFFFF0u;
        return IFX_OK;
    }
    IFXResultCode SetBlockType(uint32_t) override { return IFX_OK; }
    IFXResultCode GetBlockType(uint32_t* type) override {
        *type = W3D_BLOCK_MATERIAL;
        return IFX_OK;
    }
    // Only one byte stands behind the claimed size, so the writer has to refuse the block by its
    // size before it reads the data.
    IFXResultCode GetData(uint8_t** data) override {
        *data = m_byte;
        return IFX_OK;
    }
    uint32_t GetPriority() override { return 0; }
    void SetPriority(uint32_t) override {}

private:
    uint8_t m_byte[1] = {};
};

TEST(CIFXBlockWriterTest, AFileThatWouldPassItsThirtyTwoBitSizeIsRefused) {
    IFXPtr<MemoryWriteBuffer> buffer(new MemoryWriteBuffer);
    IFXPtr<IFXBlockWriter> writer;
    ASSERT_EQ(IFXCreate(CLSID_CIFXBlockWriter, writer), IFX_OK);
    ASSERT_EQ(writer->Initialize(buffer.Get()), IFX_OK);
    // Header, frame and data add up to 16 + 8 + 0xFFFFFFF0 = 0x100000008, which 32-bit arithmetic
    // would wrap to a harmless-looking 8.
    EXPECT_EQ(writer->WriteBlock(IFXPtr<IFXDataBlock>(new HugeBlock).Get()), IFX_E_INVALID_RANGE);
    EXPECT_EQ(buffer->bytes.size(), 16u);
}

TEST(CIFXBlockPriorityQueueTest, BlocksLeaveByRisingPriorityEachGroupOpenedByItsPriority) {
    IFXPtr<IFXDataBlockQueue> queue;
    ASSERT_EQ(IFXCreate(CLSID_CIFXBlockPriorityQueue, queue), IFX_OK);
    const uint32_t priorities[] = {256, 0, 512, 0, 256, 0x80000000u};
    std::vector<IFXPtr<IFXDataBlock>> blocks;
    for (uint32_t i = 0; i < std::size(priorities); ++i) {
        // The payload byte is the append index, which tells blocks of equal priority apart in the
        // drained list.
        blocks.push_back(Block(W3D_BLOCK_GROUP_NODE, priorities[i], {static_cast<uint8_t>(i)}));
        ASSERT_EQ(queue->Append(blocks.back().Get()), IFX_OK);
    }
    // (type, payload byte or priority)
    std::vector<std::pair<uint32_t, uint32_t>> drained;
    IFXResultCode rc = IFX_OK;
    while (rc == IFX_OK) {
        IFXPtr<IFXDataBlock> out;
        // The last block comes with IFX_W_LAST_BLOCK instead of IFX_OK, so the body still records
        // it before the loop ends.
        rc = queue->GetNext(out.Receive());
        ASSERT_TRUE(out);
        uint32_t type = 0;
        uint8_t* data = nullptr;
        out->GetBlockType(&type);
        out->GetData(&data);
        // A priority block carries its number in four bytes, low byte first. The top byte is
        // widened to unsigned before the shift, because 0x80 << 24 does not fit a signed int.
        const uint32_t value =
            type == W3D_BLOCK_PRIORITY ? data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24 : data[0];
        drained.push_back({type, value});
        // Once drawn from, the queue takes no more.
        EXPECT_EQ(queue->Append(blocks[0].Get()), IFX_E_UNDEFINED);
    }
    EXPECT_EQ(rc, IFX_W_LAST_BLOCK);
    const uint32_t P = W3D_BLOCK_PRIORITY, N = W3D_BLOCK_GROUP_NODE;
    // Equal priorities keep their append order: 1 before 3 and 0 before 4. 0x80000000 comes last,
    // so priorities are compared as unsigned numbers.
    EXPECT_EQ(drained, (std::vector<std::pair<uint32_t, uint32_t>>{
                           {P, 0}, {N, 1}, {N, 3}, {P, 256}, {N, 0}, {N, 4}, {P, 512}, {N, 2}, {P, 0x80000000u}, {N, 5}}));
    IFXPtr<IFXDataBlock> none;
    EXPECT_EQ(queue->GetNext(none.Receive()), IFX_E_QUEUE_EMPTY);
    EXPECT_FALSE(none);
    // The queue is drained and closed to new blocks, yet null gets its own error, so the pointer
    // is checked first.
    EXPECT_EQ(queue->Append(nullptr), IFX_E_INVALID_POINTER);
    // Cleared, it takes blocks again.
    EXPECT_EQ(queue->Clear(), IFX_OK);
    EXPECT_EQ(queue->Append(blocks[0].Get()), IFX_OK);
}

}  // namespace
