/*
 * Checks how the image tools turn a pixel buffer into a queue of blocks, a declaration followed by
 * JPEG or zlib data, and how they turn such blocks back into pixels. The Compress and Decompress
 * helpers move blocks between the queue and plain structs, so that tests can compare the bytes or
 * damage them. Lossy colour is judged by signal-to-noise ratio on generated pictures, while alpha
 * and grey must match exactly. Row order matters throughout: the pixel buffer starts with the
 * picture's bottom row and the JPEG stream with its top row. The last tests cover what the
 * component factories hand out and the language records.
 */
#include "w3d/CIFXImageTools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>

#include "w3d/CIFXLanguageTools.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXMemory.h"
#include "w3d/W3dBlockType.h"
#include "w3d/tests/W3dWriterScene.h"
#include "w3d/tools/W3dFileReader.h"

namespace {

// A copy of one data block that outlives the queue and can be edited freely, which the damage
// cases depend on.
struct ImageToolsBlock {
    uint32_t type = 0, priority = 0;
    std::vector<uint8_t> bytes;
};

// Codes the pixels and takes every block the tools appended.
IFXResultCode Compress(W3dImageDescriptor d, const std::vector<uint8_t>& pixels, std::vector<ImageToolsBlock>* blocks,
                       uint32_t priority = 256) {
    IFXPtr<IFXImageTools> tools;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMoaImageTools, tools), IFX_OK);
    IFXPtr<IFXDataBlockQueue> queue;
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlockQueue, queue), IFX_OK);
    // The result is kept, not asserted, because the queue is emptied after a failure as well: the
    // refusal tests look at what had been appended by then.
    const IFXResultCode rc = tools->Compress(queue.Get(), &d, pixels.data(), priority);
    for (;;) {
        IFXPtr<IFXDataBlock> block;
        const IFXResultCode taken = queue->GetNext(block.Receive());
        // No block comes out when nothing was appended at all. Otherwise the loop ends at the
        // last-block warning below, after that block has been copied.
        if (!block) break;
        ImageToolsBlock b;
        block->GetBlockType(&b.type);
        b.priority = block->GetPriority();
        uint32_t size = 0;
        uint8_t* data = nullptr;
        block->GetSize(&size);
        block->GetData(&data);
        // Copied because the data belongs to the block, which is let go at the end of this pass.
        b.bytes.assign(data, data + size);
        blocks->push_back(b);
        if (taken == IFX_W_LAST_BLOCK) break;
    }
    return rc;
}

// A picture that is the same in no two directions: a red ramp across, a green ramp up (from the
// buffer's first row, the picture's bottom), blue marking the buffer's first row.
std::vector<uint8_t> Asymmetric(uint32_t width, uint32_t height, uint8_t format) {
    std::vector<uint8_t> pixels(size_t{width} * height * format);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t{row} * width + x) * format];
            if (format >= 3) {
                // Dividing by width - 1 makes the ramp reach 255 in the last column: at width 256
                // the value is x itself. Width and height must therefore be at least 2 for the
                // colour formats.
                p[0] = static_cast<uint8_t>(255 * x / (width - 1));
                p[1] = static_cast<uint8_t>(255 * row / (height - 1));
                // Marks the first eighth of the rows: rows 0 to 31 of 256, row 0 alone of 12, and
                // none when there are fewer than 8.
                p[2] = row < height / 8 ? 255 : 0;
            }
            if (format == 4) p[3] = static_cast<uint8_t>(x ^ row);
            if (format == 1) p[0] = static_cast<uint8_t>(x + 3 * row);
        }
    return pixels;
}

// Peak signal-to-noise ratio in decibels: the mean squared byte difference set against 255
// squared. If every byte is off by 1 the result is about 48. Equal inputs give 99, since the
// formula would divide by zero. The first vector must not be empty, and the second must be at
// least as long.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double error = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        error += d * d;
    }
    error /= static_cast<double>(a.size());
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / error);
}

// The buffer's rows in the order JPEG holds them: its last row first.
std::vector<uint8_t> TopFirst(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    const size_t row = size_t{width} * 3;
    // The decrement happens in the test, so the body sees height - 1 down to 0 and the unsigned
    // counter is not used after it wraps.
    for (uint32_t r = height; r-- > 0;) out.insert(out.end(), rgb.begin() + r * row, rgb.begin() + (r + 1) * row);
    return out;
}

TEST(CIFXImageToolsTest, AnRGBTextureIsADeclarationAndAJpegOfItsPictureTopRowFirst) {
    const std::vector<uint8_t> pixels = Asymmetric(256, 256, 3);
    std::vector<ImageToolsBlock> blocks;
    ASSERT_EQ(Compress(W3dDescribeImage("Texture Front", 256, 256, 3), pixels, &blocks, 512), IFX_OK);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].type, uint32_t{W3D_BLOCK_TEXTURE_DECLARATION});
    // The declaration carries priority 0 whatever the caller asks for; the 512 goes to the data
    // block.
    EXPECT_EQ(blocks[0].priority, 0u);
    // The name takes two bytes ahead of its 13 letters, so the total is 15 + 1 + 4 + 4 + 1 = 25.
    EXPECT_EQ(blocks[0].bytes, W3dBytes().Text("Texture Front").U8(7).U32(256).U32(256).U8(3).bytes());
    EXPECT_EQ(blocks[0].bytes.size(), 25u);
    EXPECT_EQ(blocks[1].type, uint32_t{W3D_BLOCK_TEXTURE_DATA});
    EXPECT_EQ(blocks[1].priority, 512u);
    // Name, kind 1, then the JPEG stream from byte 16.
    EXPECT_EQ(std::vector<uint8_t>(blocks[1].bytes.begin(), blocks[1].bytes.begin() + 16),
              W3dBytes().Text("Texture Front").U8(1).bytes());
    std::vector<uint8_t> decoded;
    // The decoder returns rows in stream order, which is why the expected pixels are reordered
    // before they are compared.
    ASSERT_TRUE(W3dDecodeJpeg(blocks[1].bytes.data() + 16, blocks[1].bytes.size() - 16, 256, 256, &decoded));
    EXPECT_GT(Psnr(decoded, TopFirst(pixels, 256, 256)), 35.0);
    // Upside down the picture would be far off.
    EXPECT_LT(Psnr(decoded, pixels), 20.0);
}

TEST(CIFXImageToolsTest, PixelsAreTakenAsRedGreenBlue) {
    struct Case {
        const char* name;
        uint8_t pixel[3];
    };
    const Case cases[] = {{"red", {255, 0, 0}}, {"green", {0, 255, 0}}, {"blue", {0, 0, 255}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels;
        // A single flat colour leaves JPEG little to lose beyond rounding, so a tolerance of 3 is
        // enough, and a swap of red and blue would miss by about 255.
        for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), c.pixel, c.pixel + 3);
        std::vector<ImageToolsBlock> blocks;
        ASSERT_EQ(Compress(W3dDescribeImage("T", 16, 16, 3), pixels, &blocks), IFX_OK);
        std::vector<uint8_t> decoded;
        // The stream starts at byte 4 here: two bytes ahead of the name, the one letter "T", and
        // the kind.
        ASSERT_TRUE(W3dDecodeJpeg(blocks[1].bytes.data() + 4, blocks[1].bytes.size() - 4, 16, 16, &decoded));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(decoded[k], c.pixel[k], 3) << c.name;
    }
}

TEST(CIFXImageToolsTest, AlphaAndGreyArePackedWithZlib) {
    struct Case {
        const char* name;
        uint8_t format;
        std::vector<uint32_t> types;
    };
    const Case cases[] = {
        {"RGBA", 4, {W3D_BLOCK_TEXTURE_DECLARATION, W3D_BLOCK_TEXTURE_DATA, W3D_BLOCK_TEXTURE_DATA}},
        {"grey", 1, {W3D_BLOCK_TEXTURE_DECLARATION, W3D_BLOCK_TEXTURE_DATA}},
    };
    for (const Case& c : cases) {
        // Neither side is a multiple of JPEG's 8-pixel blocks and the two differ, so padding or
        // swapped dimensions would show.
        const std::vector<uint8_t> pixels = Asymmetric(20, 12, c.format);
        std::vector<ImageToolsBlock> blocks;
        ASSERT_EQ(Compress(W3dDescribeImage("Alpha", 20, 12, c.format), pixels, &blocks, 300), IFX_OK) << c.name;
        std::vector<uint32_t> types;
        for (const ImageToolsBlock& b : blocks) types.push_back(b.type);
        ASSERT_EQ(types, c.types) << c.name;
        EXPECT_EQ(blocks[0].bytes.back(), c.format) << c.name;
        if (c.format == 4) {
            // Byte 7 is the kind, right behind the 2 + 5 bytes of "Alpha". The colour of an RGBA
            // picture goes into this JPEG block and its alpha into the zlib block after it.
            EXPECT_EQ(blocks[1].bytes[7], W3D_TEXTURE_JPEG) << c.name;
        }
        const ImageToolsBlock& packed = blocks.back();
        EXPECT_EQ(packed.priority, 300u);
        // Name, kind 3, width, height, coded size, then exactly that many zlib bytes.
        EXPECT_EQ(std::vector<uint8_t>(packed.bytes.begin(), packed.bytes.begin() + 8),
                  W3dBytes().Text("Alpha").U8(3).bytes());
        // The size is stored low byte first. It sits at 16, after 8 bytes of name and kind and 4
        // each for width and height, and the packed bytes begin at 20.
        const uint32_t codedSize =
            packed.bytes[16] | packed.bytes[17] << 8 | packed.bytes[18] << 16 | packed.bytes[19] << 24;
        EXPECT_EQ(codedSize, packed.bytes.size() - 20) << c.name;
        std::vector<uint8_t> channel(20 * 12);
        // uncompress reads this as the room available and overwrites it with the length produced,
        // so the check below proves that the channel came out complete.
        uLongf size = channel.size();
        ASSERT_EQ(uncompress(channel.data(), &size, packed.bytes.data() + 20, codedSize), Z_OK);
        ASSERT_EQ(size, channel.size());
        // Picks the last byte of each pixel: for i = 5 that is index 23 in RGBA (the alpha) and
        // index 5 in grey. The rows are compared in buffer order, because this channel is not
        // flipped the way the JPEG is.
        for (size_t i = 0; i < channel.size(); ++i) ASSERT_EQ(channel[i], pixels[i * c.format + c.format - 1]) << i;
    }
}

TEST(CIFXImageToolsTest, AJpegLargerThanItsFirstAreaComesOutWhole) {
    // Grey noise at quality 100 codes to several times an eighth of its pixel bytes (grey, so that
    // the halved chroma takes nothing from it).
    std::vector<uint8_t> noise(128 * 128 * 3);
    // A fixed seed makes the noise, and so the coded size, the same on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < noise.size(); i += 3)
        noise[i] = noise[i + 1] = noise[i + 2] = static_cast<uint8_t>((state = state * 214013 + 2531011) >> 16);
    std::vector<uint8_t> jpeg, decoded;
    ASSERT_EQ(CIFXLocalImageTools::EncodeJpeg(noise.data(), 128, 128, 100, &jpeg), IFX_OK);
    // The bound is 49152 / 8 + 4096 = 10240 bytes. A shorter stream would never reach the case
    // this test is named for.
    EXPECT_GT(jpeg.size(), noise.size() / 8 + 4096);
    ASSERT_TRUE(W3dDecodeJpeg(jpeg.data(), jpeg.size(), 128, 128, &decoded));
    EXPECT_GT(Psnr(decoded, TopFirst(noise, 128, 128)), 30.0);
}

TEST(CIFXImageToolsTest, QualityAbove100CodesAs100) {
    const std::vector<uint8_t> pixels = Asymmetric(32, 32, 3);
    std::vector<ImageToolsBlock> at100, at150;
    ASSERT_EQ(Compress(W3dDescribeImage("Q", 32, 32, 3, 100), pixels, &at100), IFX_OK);
    ASSERT_EQ(Compress(W3dDescribeImage("Q", 32, 32, 3, 150), pixels, &at150), IFX_OK);
    // Both pictures have the same name and pixels, so whole blocks can be compared and a
    // difference could only come from the quality.
    EXPECT_EQ(at100[1].bytes, at150[1].bytes);
}

TEST(CIFXImageToolsTest, RefusalsLeaveTheBlocksAlreadyAppended) {
    std::vector<ImageToolsBlock> blocks;
    // The 32 bytes are 4 x 4 pixels of 2 bytes. The declaration is queued before the format is
    // refused, so one block remains.
    EXPECT_EQ(Compress(W3dDescribeImage("Two", 4, 4, 2), std::vector<uint8_t>(32), &blocks), IFX_E_UNSUPPORTED);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].type, uint32_t{W3D_BLOCK_TEXTURE_DECLARATION});
    // A picture JPEG cannot hold is a coding error, not a crash or a cut stream: libjpeg's error
    // exit comes back as a result code.
    for (uint32_t width : {70000u, 0u}) {
        blocks.clear();
        // JPEG stores its dimensions in 16 bits, so 70000 cannot be expressed, and 0 is an empty
        // picture. The buffer covers the wider row, so only the dimensions are at fault.
        EXPECT_EQ(Compress(W3dDescribeImage("Wide", width, 1, 3), std::vector<uint8_t>(70000 * 3), &blocks), IFX_E_JPEG)
            << width;
        EXPECT_EQ(blocks.size(), 1u) << width;
        // Starts with five bytes in it, so that the emptiness check shows a failed encode clearing
        // its output.
        std::vector<uint8_t> jpeg(5, 1);
        EXPECT_EQ(CIFXLocalImageTools::EncodeJpeg(std::vector<uint8_t>(70000 * 3).data(), width, 1, 90, &jpeg),
                  IFX_E_JPEG)
            << width;
        EXPECT_TRUE(jpeg.empty()) << width;
    }

    // These calls bypass the helper, which always passes valid pointers. Each Compress call has
    // exactly one null argument, so each check is reached by itself.
    IFXPtr<IFXImageTools> tools;
    ASSERT_EQ(IFXCreate(CLSID_CIFXLocalImageTools, tools), IFX_OK);
    W3dImageDescriptor d = W3dDescribeImage("N", 1, 1, 3);
    const uint8_t pixel[3] = {};
    IFXPtr<IFXDataBlockQueue> queue;
    IFXCreate(CLSID_CIFXDataBlockQueue, queue);
    EXPECT_EQ(tools->Compress(nullptr, &d, pixel, 0), IFX_E_INVALID_POINTER);
    EXPECT_EQ(tools->Compress(queue.Get(), nullptr, pixel, 0), IFX_E_INVALID_POINTER);
    EXPECT_EQ(tools->Compress(queue.Get(), &d, nullptr, 0), IFX_E_INVALID_POINTER);
    EXPECT_EQ(tools->Initialize(0, nullptr), IFX_E_INVALID_POINTER);
}

// Decodes the blocks (as damaged) back into an image.
IFXResultCode Decompress(const std::vector<ImageToolsBlock>& blocks, W3dImageDescriptor* d, std::vector<uint8_t>* pixels) {
    IFXPtr<IFXImageTools> tools;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMoaImageTools, tools), IFX_OK);
    IFXPtr<IFXDataBlockQueue> queue;
    EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlockQueue, queue), IFX_OK);
    for (const ImageToolsBlock& b : blocks) {
        IFXPtr<IFXDataBlock> block;
        EXPECT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
        // The size comes first, because a new block has no storage and GetData would give a null
        // pointer.
        block->SetSize(static_cast<uint32_t>(b.bytes.size()));
        uint8_t* data = nullptr;
        block->GetData(&data);
        if (!b.bytes.empty()) std::copy(b.bytes.begin(), b.bytes.end(), data);
        // The priority is not carried over; the blocks are taken in the order of the vector.
        block->SetBlockType(b.type);
        queue->Append(block.Get());
    }
    uint8_t* out = nullptr;
    const IFXResultCode rc = tools->Decompress(queue.Get(), d, &out);
    // On a refusal the caller's vector stays as it was, and the tests recognise a refusal by
    // finding it empty. The length comes from the descriptor that Decompress fills in.
    if (out) pixels->assign(out, out + d->size);
    // The pixel buffer passes to the caller, who has to free it with the library's own function.
    IFXDeallocate(out);
    return rc;
}

TEST(CIFXImageToolsTest, BlocksDecodeBackIntoTheImageOrAreRefused) {
    const std::vector<uint8_t> pixels = Asymmetric(64, 48, 4);
    std::vector<ImageToolsBlock> good;
    ASSERT_EQ(Compress(W3dDescribeImage("Alpha", 64, 48, 4, 100), pixels, &good), IFX_OK);
    W3dImageDescriptor d;
    std::vector<uint8_t> decoded;
    ASSERT_EQ(Decompress(good, &d, &decoded), IFX_OK);
    EXPECT_EQ(d.name.ToString(), "Alpha");
    ASSERT_EQ(decoded.size(), pixels.size());
    std::vector<uint8_t> colour, decodedColour;
    // Alpha went through zlib and must return exactly; colour went through JPEG and only has to be
    // close. The rows need no reordering here, because Decompress has already put them back in
    // buffer order.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(decoded[i + 3], pixels[i + 3]) << i;
        colour.insert(colour.end(), &pixels[i], &pixels[i] + 3);
        decodedColour.insert(decodedColour.end(), &decoded[i], &decoded[i] + 3);
    }
    EXPECT_GT(Psnr(decodedColour, colour), 30.0);

    // Blocks 0, 1 and 2 are the declaration, the JPEG and the packed alpha. The flipped byte,
    // third from the end, lies in the checksum that closes a zlib stream, so the pixels would
    // inflate correctly and only the check fails. Writing 'a' at byte 2 turns "Alpha" into
    // "alpha", so names are compared with case. The cut declaration loses its format byte.
    struct Case {
        const char* name;
        std::function<void(std::vector<ImageToolsBlock>&)> damage;
        IFXResultCode result;
    } cases[] = {
        {"no declaration", [](auto& b) { b.erase(b.begin()); }, IFX_E_INVALID_RANGE},
        {"no alpha", [](auto& b) { b.pop_back(); }, IFX_E_INVALID_RANGE},
        {"the JPEG cut short", [](auto& b) { b[1].bytes.resize(b[1].bytes.size() / 2); }, IFX_E_JPEG},
        {"damaged zlib data", [](auto& b) { b[2].bytes[b[2].bytes.size() - 3] ^= 0xFF; }, IFX_E_INVALID_RANGE},
        {"the data of another texture", [](auto& b) { b[2].bytes[2] = 'a'; }, IFX_E_INVALID_RANGE},
        {"a declaration cut short", [](auto& b) { b[0].bytes.pop_back(); }, IFX_E_INVALID_RANGE},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the cases do not add up.
        std::vector<ImageToolsBlock> blocks = good;
        c.damage(blocks);
        W3dImageDescriptor out;
        std::vector<uint8_t> image;
        EXPECT_EQ(Decompress(blocks, &out, &image), c.result) << c.name;
        EXPECT_TRUE(image.empty()) << c.name;
    }
}

TEST(CIFXImageToolsTest, TheTwoFactoriesDifferInWhatTheyHandOut) {
    void* out = nullptr;
    // The one the core services make answers with the image tools whatever is asked for.
    ASSERT_EQ(IFXCreateComponent(CLSID_CIFXMoaImageTools, IFXDataBlock::kIID, &out), IFX_OK);
    // Although a data block was asked for, the pointer really is an IFXImageTools and has to be
    // released as one; casting it to the requested type would be wrong.
    static_cast<IFXImageTools*>(out)->Release();
    EXPECT_EQ(IFXCreateComponent(CLSID_CIFXLocalImageTools, IFXDataBlock::kIID, &out), IFX_E_UNSUPPORTED);
    // The variable still held the address from the first call, so this shows that a refused
    // creation resets it to null.
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(IFXCreateComponent(CLSID_CIFXMoaLanguageTools, IFXDataBlock::kIID, &out), IFX_OK);
    static_cast<IFXLanguageTools*>(out)->Release();
}

TEST(CIFXLanguageToolsTest, TheSystemLanguageAndATargetLanguage) {
    IFXPtr<IFXLanguageTools> tools;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMoaLanguageTools, tools), IFX_OK);
    W3dLanguageRecord record;
    ASSERT_EQ(tools->GetLanguage(&record), IFX_OK);
    EXPECT_EQ(record.kind, 0);
    // The two defaults differ, 0x0409 here and 932 for the target, so a getter that returned the
    // other's record would fail.
    EXPECT_EQ(record.value, 0x0409);
    ASSERT_EQ(tools->GetTargetLanguage(&record), IFX_OK);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.value, 932);
    // Kind and value both differ from the defaults, so the read below proves that each field was
    // stored.
    const W3dLanguageRecord chosen{3, 0x0407};
    ASSERT_EQ(tools->SetTargetLanguage(&chosen), IFX_OK);
    ASSERT_EQ(tools->GetTargetLanguage(&record), IFX_OK);
    EXPECT_EQ(record.kind, 3);
    EXPECT_EQ(record.value, 0x0407);
    EXPECT_EQ(tools->GetLanguage(nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(tools->SetTargetLanguage(nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(tools->Initialize(nullptr), IFX_E_INVALID_POINTER);
}

}  // namespace
