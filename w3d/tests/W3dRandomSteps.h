// Random operations of a bit stream payload for the tests of its writing and its reading: each
// step is a plain value, a text or a coded value under a context, drawn so that a long run fills
// adaptive tables until they halve and visits every kind of context and its boundaries; the
// payload a stream has written; and one long random payload that the tests of both readers share.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXDataBlock.h"

// One operation of a random payload: what was written, so that it can be read back and compared.
enum class Op { U8, U16, U32, F32, Text, C8, C16, C32 };
struct Step {
    Op op;
    uint32_t context = 0;
    uint32_t value = 0;
    std::string text;
};

inline uint32_t PickContext(std::mt19937& rng) {
    // Mostly a few adaptive contexts, so that their tables fill up and halve; the rest spread
    // over every kind of context, the boundaries included.
    static constexpr uint32_t kBoundaries[] = {0, 1, 1024, 1025, 1026, 1280, 17406, 17407, 0xFFFFFFFFu};
    switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
            return 1 + rng() % 3;
        case 3:
            return 1 + rng() % 1024;
        case 4:
            return 1025 + rng() % (17406 - 1025 + 1);
        case 5:
            return 17407 + rng() % 100000;
        case 6:
            return kBoundaries[rng() % std::size(kBoundaries)];
        default:
            return 0;
    }
}

inline uint32_t PickValue(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0:
            return rng() % 4;
        case 1:
            return rng() % 300;
        case 2:
            return rng() % 70000;
        case 3:
            return rng();
        case 4:
            return 0xFFFFFFFFu - rng() % 3;
        default:
            return rng() % 20;
    }
}

inline Step RandomStep(std::mt19937& rng) {
    Step step;
    step.op = static_cast<Op>(rng() % 8);
    step.context = PickContext(rng);
    step.value = PickValue(rng);
    if (step.op == Op::Text) {
        const size_t length = rng() % 3 == 0 ? 0 : rng() % 12;
        for (size_t i = 0; i < length; ++i) step.text.push_back(static_cast<char>('a' + rng() % 26));
    }
    if (step.op == Op::F32) step.value = std::bit_cast<uint32_t>(static_cast<float>(step.value) * 0.37f);
    return step;
}

inline void WriteStep(IFXBitStream* s, const Step& step) {
    IFXResultCode rc = IFX_OK;
    switch (step.op) {
        case Op::U8:
            rc = s->WriteU8(static_cast<uint8_t>(step.value));
            break;
        case Op::U16:
            rc = s->WriteU16(static_cast<uint16_t>(step.value));
            break;
        case Op::U32:
            rc = s->WriteU32(step.value);
            break;
        case Op::F32:
            rc = s->WriteF32(std::bit_cast<float>(step.value));
            break;
        case Op::Text: {
            const CIFXStringBuffer text(step.text.c_str());
            rc = s->WriteString(&text);
            break;
        }
        case Op::C8:
            rc = s->WriteCompressedU8(step.context, static_cast<uint8_t>(step.value));
            break;
        case Op::C16:
            rc = s->WriteCompressedU16(step.context, static_cast<uint16_t>(step.value));
            break;
        case Op::C32:
            rc = s->WriteCompressedU32(step.context, step.value);
            break;
    }
    ASSERT_TRUE(IFXSUCCESS(rc));
}

inline uint32_t Narrowed(const Step& step) {
    switch (step.op) {
        case Op::U8:
        case Op::C8:
            return step.value & 0xFF;
        case Op::U16:
        case Op::C16:
            return step.value & 0xFFFF;
        default:
            return step.value;
    }
}

// The payload the stream has written.
inline std::vector<uint8_t> Payload(IFXBitStream* stream) {
    IFXPtr<IFXDataBlock> block;
    EXPECT_EQ(stream->GetDataBlock(block.Receive()), IFX_OK);
    uint32_t size = 0;
    uint8_t* data = nullptr;
    block->GetSize(&size);
    block->GetData(&data);
    return size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// A long random payload, whose adaptive tables fill up and halve: its steps, the bytes the
// writer's bit stream made of them, and the generator as the steps left it. Writing it is most of
// the time of the tests that read it back (the writer's and the checker's readers), so it is
// written once per program run.
struct LongRandomPayload {
    std::vector<Step> steps;
    std::vector<uint8_t> payload;
    std::mt19937 rng{20240613};
};

inline const LongRandomPayload& TheLongRandomPayload() {
    static const LongRandomPayload stream = [] {
        LongRandomPayload s;
        s.steps.reserve(100000);
        for (int i = 0; i < 100000; ++i) s.steps.push_back(RandomStep(s.rng));
        IFXPtr<IFXBitStream> writer;
        EXPECT_EQ(IFXCreate(CLSID_CIFXBitStream, writer), IFX_OK);
        for (const Step& step : s.steps) WriteStep(writer.Get(), step);
        s.payload = Payload(writer.Get());
        return s;
    }();
    return stream;
}
