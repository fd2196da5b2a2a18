/*
 * Exercises the memory data block, the queue that carries blocks, and the write buffer over a
 * stdio file, going through the interfaces that IFXCreate hands out for their class ids. The block
 * tests write through one interface of a block and read back through another, then look at size,
 * capacity and raw bytes. The queue tests follow blocks in and out by result code and by reference
 * count. The file tests share a fixture that gives each test its own temporary folder, and the
 * order there is open, write, close, then read the file back.
 */
#include "w3d/CIFXDataBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "w3d/CIFXStdioWriteBuffer.h"
#include "w3d/IFXClassIds.h"

namespace {

IFXPtr<IFXDataBlock> NewBlock(uint32_t priority = 256) {
    IFXPtr<IFXDataBlock> block;
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
    block->SetPriority(priority);
    return block;
}

IFXPtr<IFXDataBlockQueue> NewQueue() {
    IFXPtr<IFXDataBlockQueue> queue;
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlockQueue, queue), IFX_OK);
    return queue;
}

// Release returns the count that is left, so an AddRef and Release pair reads it without changing
// it. The caller's own IFXPtr is part of the number.
uint32_t RefCount(IFXComponent* c) {
    c->AddRef();
    return c->Release();
}

TEST(CIFXDataBlockTest, ANewBlockIsEmptyWithDefaultTypeAndPriority) {
    IFXPtr<IFXDataBlock> block = NewBlock();
    // The outputs start at values the getters must overwrite, so one that returned IFX_OK without
    // writing would be caught.
    uint32_t size = 9, type = 9;
    uint8_t* data = reinterpret_cast<uint8_t*>(&size);
    EXPECT_EQ(block->GetSize(&size), IFX_OK);
    EXPECT_EQ(block->GetBlockType(&type), IFX_OK);
    EXPECT_EQ(block->GetData(&data), IFX_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(data, nullptr);
    // Created again without NewBlock, whose SetPriority would hide the priority the class itself
    // starts with.
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
    EXPECT_EQ(block->GetPriority(), 256u);
}

TEST(CIFXDataBlockTest, SizesGrowTheStorageAndShrinkingKeepsTheBytes) {
    IFXPtr<IFXDataBlock> block = NewBlock();
    IFXPtr<IFXWriteBuffer> writer;
    IFXPtr<IFXReadBuffer> reader;
    ASSERT_EQ(IFXQuery(block.Get(), writer), IFX_OK);
    ASSERT_EQ(IFXQuery(block.Get(), reader), IFX_OK);
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten bytes at offset 100 make the size 110. The capacity checked below is 4206, which is 110
    // + 4096.
    ASSERT_EQ(writer->Write(ten, 100, 10), IFX_OK);
    uint32_t size = 0;
    block->GetSize(&size);
    EXPECT_EQ(size, 110u);
    EXPECT_EQ(static_cast<CIFXDataBlock*>(block.Get())->GetCapacity(), 4206u);
    uint8_t back[110] = {};
    ASSERT_EQ(reader->Read(back, 0, 110), IFX_OK);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(back[i], 0) << i;
    EXPECT_EQ(back[109], 10);

    EXPECT_EQ(block->SetSize(5), IFX_OK);
    EXPECT_EQ(static_cast<CIFXDataBlock*>(block.Get())->GetCapacity(), 4206u);
    uint8_t* data = nullptr;
    block->GetData(&data);
    // Index 105 holds the sixth byte written at offset 100. It lies beyond the new size of 5, so
    // it shows that shrinking leaves the storage as it was.
    EXPECT_EQ(data[105], 6);
    // A read past the size copies nothing and says so, without failing.
    uint8_t untouched[4] = {7, 7, 7, 7};
    EXPECT_EQ(reader->Read(untouched, 3, 4), IFX_W_END_OF_DATA);
    // Byte 3 exists and is 0 from the gap before offset 100, so even a partial copy would have
    // replaced this 7.
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(reader->ReadAhead(untouched, 1), IFX_E_UNSUPPORTED);
    EXPECT_EQ(reader->GetTotalSize(&size), IFX_OK);
    EXPECT_EQ(size, 5u);
    // In 32 bits 0xFFFFFFF0 + 100 wraps to 84, which would look like a small valid end. The
    // refusal must also come before any copying, since the source has only 10 bytes.
    EXPECT_EQ(writer->Write(ten, 0xFFFFFFF0u, 100), IFX_E_INVALID_RANGE);
}

TEST(CIFXDataBlockQueueTest, BlocksLeaveInOrderAndTheLastOneEmptiesTheQueue) {
    IFXPtr<IFXDataBlockQueue> queue = NewQueue();
    IFXPtr<IFXDataBlock> blocks[3] = {NewBlock(1), NewBlock(2), NewBlock(3)};
    for (auto& b : blocks) ASSERT_EQ(queue->Append(b.Get()), IFX_OK);
    // The warning arrives together with the third block, not after it. A caller that treats every
    // code but IFX_OK as "no block" would lose the last one.
    const IFXResultCode expected[] = {IFX_OK, IFX_OK, IFX_W_LAST_BLOCK, IFX_E_QUEUE_EMPTY};
    for (int i = 0; i < 4; ++i) {
        IFXPtr<IFXDataBlock> out;
        EXPECT_EQ(queue->GetNext(out.Receive()), expected[i]) << i;
        EXPECT_EQ(out.Get(), i < 3 ? blocks[i].Get() : nullptr) << i;
    }
    EXPECT_EQ(queue->Append(nullptr), IFX_E_INVALID_POINTER);
}

TEST(CIFXDataBlockQueueTest, ClearingReleasesOnlyTheBlocksNotHandedOut) {
    IFXPtr<IFXDataBlockQueue> queue = NewQueue();
    IFXPtr<IFXDataBlock> blocks[3] = {NewBlock(), NewBlock(), NewBlock()};
    for (auto& b : blocks) queue->Append(b.Get());
    IFXPtr<IFXDataBlock> first, second;
    queue->GetNext(first.Receive());
    queue->GetNext(second.Receive());
    // Two references: the array here and the queue. Clear drops the queue's, which leaves 1.
    EXPECT_EQ(RefCount(blocks[2].Get()), 2u);
    EXPECT_EQ(queue->Clear(), IFX_OK);
    EXPECT_EQ(RefCount(blocks[0].Get()), 2u);  // ours and the one handed out
    EXPECT_EQ(RefCount(blocks[2].Get()), 1u);
}

TEST(CIFXDataBlockQueueTest, StorageGrowsByTenThenByAHundredAndClonesShareBlocks) {
    IFXPtr<IFXDataBlockQueue> queue = NewQueue();
    IFXPtr<IFXDataBlock> block = NewBlock();
    auto* impl = static_cast<CIFXDataBlockQueue*>(queue.Get());
    // The same block goes in again and again, since the queue accepts duplicates. The eleventh
    // append finds 10 slots full and adds 100, giving 110.
    for (int i = 0; i < 10; ++i) queue->Append(block.Get());
    EXPECT_EQ(impl->GetCapacity(), 10u);
    queue->Append(block.Get());
    EXPECT_EQ(impl->GetCapacity(), 110u);

    IFXPtr<IFXDataBlock> taken;
    queue->GetNext(taken.Receive());
    IFXPtr<IFXDataBlockQueue> copy;
    ASSERT_EQ(queue->Clone(copy.Receive()), IFX_OK);
    int remaining = 0;
    // The count goes up after the pass that ends the loop too, so the block that comes with the
    // last-block warning is included: 11 appended, 1 taken, 10 left in the clone.
    for (IFXResultCode rc = IFX_OK; rc == IFX_OK; ++remaining) {
        IFXPtr<IFXDataBlock> out;
        rc = copy->GetNext(out.Receive());
        EXPECT_EQ(out.Get(), block.Get());
    }
    EXPECT_EQ(remaining, 10);
}

// Both pointers refer to one object through two interfaces: m_file opens and closes, m_buffer
// writes. The folder is named after the running test, so the tests do not meet each other's files.
class CIFXStdioWriteBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("w3d_buffer_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(m_dir);
        ASSERT_EQ(IFXCreate(CLSID_CIFXStdioWriteBuffer, m_file), IFX_OK);
        ASSERT_EQ(IFXQuery(m_file.Get(), m_buffer), IFX_OK);
    }
    void TearDown() override {
        // The references go before the folder does, because on some platforms an open file cannot
        // be deleted.
        m_buffer = nullptr;
        m_file = nullptr;
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
    IFXPtr<IFXStdioWriteBuffer> m_file;
    IFXPtr<IFXWriteBuffer> m_buffer;
};

TEST_F(CIFXStdioWriteBufferTest, WritesAtPositionsAndRewritesInPlace) {
    const std::string path = (m_dir / "out.w3d").string();
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EXPECT_EQ(m_buffer->Write(data, 0, 8), IFX_E_NOT_INITIALIZED);
    ASSERT_EQ(m_file->Open(path.c_str()), IFX_OK);
    ASSERT_EQ(m_buffer->Write(data, 0, 8), IFX_OK);
    const uint8_t size[] = {'X', 'Y'};
    // Overwrites "cd" in place. The next write names position 8 and must land there, not behind
    // these two bytes, which gives "abXYefghab".
    ASSERT_EQ(m_buffer->Write(size, 2, 2), IFX_OK);
    ASSERT_EQ(m_buffer->Write(data, 8, 2), IFX_OK);
    EXPECT_EQ(m_buffer->Write(nullptr, 0, 1), IFX_E_INVALID_POINTER);
    EXPECT_EQ(m_file->Close(), IFX_OK);
    EXPECT_EQ(m_file->Close(), IFX_OK);
    // Read only after Close, as stdio may hold written bytes in its own buffer until then.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "abXYefghab");
}

TEST_F(CIFXStdioWriteBufferTest, OpeningInAMissingFolderFails) {
    // The folder "missing" is never created. Open does not make it, and the buffer stays unopened,
    // as the refused write below shows.
    const std::string path = (m_dir / "missing" / "out.w3d").string();
    EXPECT_EQ(m_file->Open(path.c_str()), IFX_E_FILE);
    EXPECT_EQ(m_file->Open(nullptr), IFX_E_INVALID_POINTER);
    const uint8_t byte = 1;
    EXPECT_EQ(m_buffer->Write(&byte, 0, 1), IFX_E_NOT_INITIALIZED);
}

}  // namespace
