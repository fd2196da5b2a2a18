/*
 * Writes values to a bit stream, hands the resulting block to a second stream and expects the same
 * values back, with the payload used up exactly. Plain values are stored as bytes until a coded
 * value has been written, after which they pass through the coder too. Adaptive contexts learn
 * from what they code, so the reader has to repeat the writer's operations in the same order, with
 * the same widths, contexts and histogram limit. Other tests pin exact bytes, the escape path for
 * values without a symbol, and what a reader reports on damaged data.
 */
#include "w3d/CIFXBitStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/tests/W3dRandomSteps.h"

namespace {

IFXPtr<IFXBitStream> NewStream() {
    IFXPtr<IFXBitStream> stream;
    EXPECT_EQ(IFXCreate(CLSID_CIFXBitStream, stream), IFX_OK);
    return stream;
}

IFXPtr<IFXBitStream> ReaderOf(IFXBitStream* writer) {
    IFXPtr<IFXDataBlock> block;
    EXPECT_EQ(writer->GetDataBlock(block.Receive()), IFX_OK);
    IFXPtr<IFXBitStream> reader = NewStream();
    // The local reference to the block ends on return, so the reader has to live on what
    // SetDataBlock kept.
    EXPECT_EQ(reader->SetDataBlock(block.Get()), IFX_OK);
    return reader;
}

// Checks that a reader has taken exactly the bits its payload holds.
void ExpectFullyRead(IFXBitStream* reader, size_t payloadSize) {
    uint32_t finished = 0;
    // A failed ASSERT leaves only this helper, not the test that called it, so a caller that loops
    // has to look at HasFatalFailure itself.
    ASSERT_EQ(reader->GetFinishedSize(&finished), IFX_OK);
    EXPECT_EQ(finished, payloadSize);
    EXPECT_EQ(reader->IsCorrupt(), 0u);
}

// Reads the step back; the result is what was read, as the written step would hold it.
Step ReadStep(IFXBitStream* s, const Step& expected) {
    // Starting from the expected step fills in the op, the context and whichever of value and text
    // this op does not read, so only what was read can differ.
    Step got = expected;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    float f = 0;
    switch (expected.op) {
        case Op::U8:
            s->ReadU8(&u8);
            got.value = u8;
            break;
        case Op::U16:
            s->ReadU16(&u16);
            got.value = u16;
            break;
        case Op::U32:
            s->ReadU32(&got.value);
            break;
        case Op::F32:
            s->ReadF32(&f);
            // Floats are compared by their bits, so a NaN or a negative zero must also come back
            // exactly.
            got.value = std::bit_cast<uint32_t>(f);
            break;
        case Op::Text: {
            CIFXStringBuffer text;
            s->ReadString(&text);
            got.text = text.ToString();
            break;
        }
        case Op::C8:
            s->ReadCompressedU8(expected.context, &u8);
            got.value = u8;
            break;
        case Op::C16:
            s->ReadCompressedU16(expected.context, &u16);
            got.value = u16;
            break;
        case Op::C32:
            s->ReadCompressedU32(expected.context, &got.value);
            break;
    }
    return got;
}

// Reads the steps back, each of which must come back as written, and the reader must end where the
// payload does.
void ExpectReadBack(IFXBitStream* reader, const std::vector<Step>& steps, size_t payloadSize,
                    const std::string& label) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step got = ReadStep(reader, steps[i]);
        // A step holds 32 bits, but a U8 or U16 read returns fewer, so the expected value is
        // narrowed to the width of its op first. Text steps are compared by their text alone.
        if (steps[i].op != Op::Text) {
            ASSERT_EQ(got.value, Narrowed(steps[i])) << label << " step " << i << " of " << steps.size();
        }
        ASSERT_EQ(got.text, steps[i].text) << label << " step " << i;
    }
    ExpectFullyRead(reader, payloadSize);
}

void RoundTrip(const std::vector<Step>& steps, const std::string& label) {
    IFXPtr<IFXBitStream> writer = NewStream();
    for (const Step& step : steps) WriteStep(writer.Get(), step);
    const std::vector<uint8_t> payload = Payload(writer.Get());
    // The reader is a temporary that lives until the end of this statement, long enough for the
    // whole read.
    ExpectReadBack(ReaderOf(writer.Get()).Get(), steps, payload.size(), label);
}

TEST(CIFXBitStreamTest, OneHundredThousandRandomOperationsReadBackIdentical) {
    const LongRandomPayload& stream = TheLongRandomPayload();
    IFXPtr<IFXDataBlock> block;
    ASSERT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
    // The size is set before GetData is called, because the bytes are then copied to the pointer
    // it returns. The reader thus works from the payload alone, with no writer behind it.
    block->SetSize(static_cast<uint32_t>(stream.payload.size()));
    uint8_t* data = nullptr;
    block->GetData(&data);
    std::copy(stream.payload.begin(), stream.payload.end(), data);
    IFXPtr<IFXBitStream> reader = NewStream();
    ASSERT_EQ(reader->SetDataBlock(block.Get()), IFX_OK);
    ExpectReadBack(reader.Get(), stream.steps, stream.payload.size(), "long stream");
}

TEST(CIFXBitStreamTest, ShortPayloadsEndingInEveryKindOfValueReadBackToTheLastValue) {
    // Each payload ends wherever its last value leaves the coder: clean or not, at any bit of a
    // byte. The last value must come back too.
    std::mt19937 rng(7);
    // The fixed seed makes every run repeatable, so the run number in the label is enough to find
    // a failing sequence again. Each run has 1 to 40 steps.
    for (int run = 0; run < 3000; ++run) {
        std::vector<Step> steps;
        const int count = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) steps.push_back(RandomStep(rng));
        RoundTrip(steps, "run " + std::to_string(run));
        // An ASSERT that fails inside RoundTrip returns only from the helpers, so the loop has to
        // stop here itself.
        if (HasFatalFailure()) return;
    }
}

struct PayloadCase {
    const char* name;
    std::function<void(IFXBitStream*)> write;
    std::vector<uint8_t> payload;
};

TEST(CIFXBitStreamTest, PlainValuesAndRawContextsGiveTheirBytes) {
    // Multi-byte values are stored low byte first: -2 is 0xFFFFFFFE and gives FE FF FF FF, and
    // 1.0f is 0x3F800000 and gives 00 00 80 3F. A text is a 16-bit length followed by its
    // characters without a terminator, so an empty one takes two bytes. Raw contexts give the same
    // bytes as a plain write.
    const PayloadCase cases[] = {
        {"byte in a clean stream", [](IFXBitStream* s) { s->WriteU8(0x5A); }, {0x5A}},
        {"U16 low byte first", [](IFXBitStream* s) { s->WriteU16(0x1234); }, {0x34, 0x12}},
        {"U32 least significant first", [](IFXBitStream* s) { s->WriteU32(0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
        {"I32", [](IFXBitStream* s) { s->WriteI32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"F32 1.0", [](IFXBitStream* s) { s->WriteF32(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"empty text",
         [](IFXBitStream* s) {
             const CIFXStringBuffer t("");
             s->WriteString(&t);
         },
         {0x00, 0x00}},
        {"text",
         [](IFXBitStream* s) {
             const CIFXStringBuffer t("ab");
             s->WriteString(&t);
         },
         {0x02, 0x00, 'a', 'b'}},
        {"context 0 is raw", [](IFXBitStream* s) { s->WriteCompressedU32(0, 0x01020304); }, {4, 3, 2, 1}},
        {"context 17407 is raw", [](IFXBitStream* s) { s->WriteCompressedU32(17407, 0x01020304); }, {4, 3, 2, 1}},
        {"context 17407 U16", [](IFXBitStream* s) { s->WriteCompressedU16(17407, 0x0102); }, {2, 1}},
        // A range of one symbol codes everything as an escape that takes no bits.
        {"range 1 escapes without bits",
         [](IFXBitStream* s) { s->WriteCompressedU32(1025, 0x12345678); },
         {0x78, 0x56, 0x34, 0x12}},
        {"nothing written", [](IFXBitStream*) {}, {}},
        {"half-byte alignment pads",
         [](IFXBitStream* s) {
             s->WriteU8(1);
             // The stream already stands on a byte boundary, which is also a half-byte boundary,
             // so no bits are added and 0xFF follows directly.
             s->AlignToHalfByte();
             s->WriteU8(0xFF);
         },
         {0x01, 0xFF}},
        {"word alignment",
         [](IFXBitStream* s) {
             s->WriteU8(1);
             // One byte has been written, so three zero bytes bring the stream to offset 4, where
             // the next value starts.
             s->AlignToWord();
             s->WriteU8(2);
         },
         {0x01, 0, 0, 0, 0x02}},
    };
    for (const PayloadCase& c : cases) {
        // Each case needs its own stream, since a coded value changes how later plain values are
        // stored.
        IFXPtr<IFXBitStream> s = NewStream();
        c.write(s.Get());
        EXPECT_EQ(Payload(s.Get()), c.payload) << c.name;
    }
}

TEST(CIFXBitStreamTest, CodedValuesTakeTheEscapeRoutesAndComeBack) {
    struct Case {
        const char* name;
        uint32_t context;
        std::vector<uint32_t> values;
        int bytes;
    };
    // A value is coded as the symbol one above it, as the third name shows for 255. That symbol,
    // 256, no longer fits in a byte; 65535 likewise gives 65536, and 0xFFFFFFFF plus one wraps to
    // 0 in 32 bits. The repeats matter because the first write of a value may escape while a later
    // one may find it in the table.
    const Case cases[] = {
        {"highest static context codes", 17406, {5, 16380, 16381, 0xFFFFFFFFu, 0}, 4},
        {"0xFFFFFFFF under an adaptive context", 9, {0xFFFFFFFFu, 0xFFFFFFFFu, 7}, 4},
        {"255 in a U8, then as symbol 256", 3, {255, 255, 255, 0}, 1},
        {"65535 in a U16", 4, {65535, 65535, 1}, 2},
        {"values beyond the table are never counted", 5, {70000, 70000, 70000}, 4},
    };
    for (const Case& c : cases) {
        IFXPtr<IFXBitStream> w = NewStream();
        for (uint32_t v : c.values) {
            const IFXResultCode rc = c.bytes == 4   ? w->WriteCompressedU32(c.context, v)
                                     : c.bytes == 2 ? w->WriteCompressedU16(c.context, static_cast<uint16_t>(v))
                                                    : w->WriteCompressedU8(c.context, static_cast<uint8_t>(v));
            // An escape returns the warning IFX_W_ESCAPE instead of IFX_OK, so success is tested
            // rather than equality.
            EXPECT_TRUE(IFXSUCCESS(rc)) << c.name;
        }
        IFXPtr<IFXBitStream> r = ReaderOf(w.Get());
        for (uint32_t v : c.values) {
            uint32_t got = 0;
            uint16_t got16 = 0;
            uint8_t got8 = 0;
            // The read must use the width of the write, because an escaped value is stored raw in
            // that many bits.
            if (c.bytes == 4) r->ReadCompressedU32(c.context, &got);
            if (c.bytes == 2) {
                r->ReadCompressedU16(c.context, &got16);
                got = got16;
            }
            if (c.bytes == 1) {
                r->ReadCompressedU8(c.context, &got8);
                got = got8;
            }
            EXPECT_EQ(got, v) << c.name;
        }
        EXPECT_EQ(r->IsCorrupt(), 0u) << c.name;
    }
}

TEST(CIFXBitStreamTest, AnAdaptiveContextLearnsAValueAfterItsFirstEscape) {
    IFXPtr<IFXBitStream> s = NewStream();
    // The context has not seen 42 yet, so it goes out as an escape followed by the raw value, and
    // only then enters the table.
    EXPECT_EQ(s->WriteCompressedU32(1, 42), IFX_W_ESCAPE);
    uint32_t afterFirst = 0, afterSecond = 0;
    s->GetFinishedSize(&afterFirst);
    EXPECT_EQ(s->WriteCompressedU32(1, 42), IFX_OK);
    s->GetFinishedSize(&afterSecond);
    // The escape plus 32 raw bits the first time; a learnt symbol the second time, within a byte.
    EXPECT_GE(afterFirst, 4u);
    EXPECT_LE(afterSecond - afterFirst, 1u);
}

TEST(CIFXBitStreamTest, TablesHalveAtTheLimitInStepOnBothSides) {
    // 9000 values in one context pass the limit of 8191 more than once; a reader that halved at
    // another moment would lose step at once.
    std::vector<Step> steps;
    std::mt19937 rng(3);
    // The five values 0 to 4 keep the table small while its total grows with each write, so the
    // limit is reached by count and not by variety.
    for (int i = 0; i < 9000; ++i) steps.push_back({Op::C16, 1, static_cast<uint32_t>(rng() % 5), {}});
    RoundTrip(steps, "halving");

    IFXPtr<IFXBitStream> s = NewStream();
    EXPECT_EQ(s->SetHistogramLimit(30), IFX_OK);
    // The first 500 values are reused; with a limit of 30 the table has to halve many times within
    // them.
    steps.resize(500);
    for (const Step& step : steps) WriteStep(s.Get(), step);
    IFXPtr<IFXBitStream> r = ReaderOf(s.Get());
    // The limit is not taken from the payload here, so the reader gets the same one before its
    // first read.
    r->SetHistogramLimit(30);
    for (const Step& step : steps) ASSERT_EQ(ReadStep(r.Get(), step).value, step.value);

    // A limit above the narrowest interval would leave rare symbols no room: it is held at 16384.
    steps.clear();
    // Values seen once at the start come back at the end, when a table of so large a total would
    // have squeezed their share of the interval to nothing.
    for (uint32_t i = 0; i < 40000; ++i)
        steps.push_back({Op::C32, 7, i < 20 ? 100 + i : i >= 39980 ? 100 + i - 39980 : 1u, {}});
    IFXPtr<IFXBitStream> w = NewStream();
    // Both sides ask for 1048576 and are held at the same 16384, so their tables still halve
    // together.
    w->SetHistogramLimit(1u << 20);
    for (const Step& step : steps) WriteStep(w.Get(), step);
    IFXPtr<IFXBitStream> back = ReaderOf(w.Get());
    back->SetHistogramLimit(1u << 20);
    for (const Step& step : steps) ASSERT_EQ(ReadStep(back.Get(), step).value, step.value);
}

TEST(CIFXBitStreamTest, PlainValuesAfterACodedOneGoThroughTheCoder) {
    IFXPtr<IFXBitStream> s = NewStream();
    // Two coded values put the stream into the coder, so the text, byte and float that follow no
    // longer lie in the payload as plain bytes.
    s->WriteCompressedU32(2, 1);
    s->WriteCompressedU32(2, 1);
    const CIFXStringBuffer text("name");
    s->WriteString(&text);
    s->WriteU8(0);
    s->WriteF32(-3.5f);
    IFXPtr<IFXBitStream> r = ReaderOf(s.Get());
    uint32_t v = 0;
    r->ReadCompressedU32(2, &v);
    // Both reads store into v, so the check below sees the second value; the first is read to keep
    // the reader in step.
    r->ReadCompressedU32(2, &v);
    EXPECT_EQ(v, 1u);
    CIFXStringBuffer read;
    r->ReadString(&read);
    EXPECT_EQ(read.ToString(), "name");
    // Starting at 9 makes a read that stored nothing visible, since the value written is 0.
    uint8_t byte = 9;
    r->ReadU8(&byte);
    EXPECT_EQ(byte, 0);
    float f = 0;
    r->ReadF32(&f);
    // Exact comparison is right here because -3.5 has an exact binary form and the stream carries
    // its bits.
    EXPECT_EQ(f, -3.5f);
}

TEST(CIFXBitStreamTest, AReaderOfADamagedPayloadStaysInBoundsAndSaysSo) {
    IFXPtr<IFXBitStream> w = NewStream();
    for (uint32_t i = 0; i < 50; ++i) w->WriteCompressedU32(1 + i % 3, i % 7);
    std::vector<uint8_t> payload = Payload(w.Get());
    // Cut the payload short, then flip its bits: reading the same fields must not leave the
    // payload's words, and must be reported.
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> damaged = payload;
        // Half the bytes are dropped, so the reader runs out of data in the middle of the values.
        if (variant == 0) damaged.resize(damaged.size() / 2);
        if (variant == 1)
            for (uint8_t& b : damaged) b = static_cast<uint8_t>(~b);
        IFXPtr<IFXDataBlock> block;
        ASSERT_EQ(IFXCreate(CLSID_CIFXDataBlock, block), IFX_OK);
        block->SetSize(static_cast<uint32_t>(damaged.size()));
        uint8_t* data = nullptr;
        block->GetData(&data);
        std::copy(damaged.begin(), damaged.end(), data);
        IFXPtr<IFXBitStream> r = NewStream();
        ASSERT_EQ(r->SetDataBlock(block.Get()), IFX_OK);
        // Only 50 values were written, so 200 reads go past the end of the payload in both
        // variants.
        for (uint32_t i = 0; i < 200; ++i) {
            uint32_t v = 0;
            r->ReadCompressedU32(1 + i % 3, &v);
        }
        uint32_t finished = 0;
        r->GetFinishedSize(&finished);
        // Damage may show in either of two ways: the corrupt flag, or a finished size that differs
        // from the payload's. One of them is enough.
        EXPECT_TRUE(r->IsCorrupt() || finished != damaged.size()) << variant;
    }
}

TEST(CIFXBitStreamTest, TextsReadBackThroughAConverterWhenOneIsSet) {
    IFXPtr<IFXLanguageTools> tools;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMoaLanguageTools, tools), IFX_OK);
    IFXPtr<IFXBitStream> w = NewStream();
    const CIFXStringBuffer text("Front");
    w->WriteString(&text);
    IFXPtr<IFXBitStream> r = ReaderOf(w.Get());
    // The converter is set on the reader alone and before the text is read; the writer stored the
    // text without one. Plain ASCII must pass through it unchanged.
    EXPECT_EQ(r->SetTextConverter(tools.Get()), IFX_OK);
    CIFXStringBuffer read;
    EXPECT_EQ(r->ReadString(&read), IFX_OK);
    EXPECT_EQ(read.ToString(), "Front");
}

TEST(CIFXBitStreamTest, AnswersItsInterfacesAndRefusesNullArguments) {
    IFXPtr<IFXBitStream> s = NewStream();
    void* out = nullptr;
    EXPECT_EQ(s->QueryInterface(IFXBitStream::kIIDCompressed, &out), IFX_OK);
    EXPECT_EQ(out, static_cast<void*>(s.Get()));
    // A successful QueryInterface adds a reference to the raw pointer in out. It is given back
    // here, while s keeps its own.
    s->Release();
    EXPECT_EQ(s->QueryInterface(IFXDataBlock::kIID, &out), IFX_E_UNSUPPORTED);
    // out still held the stream from the first query, so null shows that a refusal clears it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s->WriteString(nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(s->GetDataBlock(nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(s->ReadCompressedU32(1, nullptr), IFX_E_INVALID_POINTER);
    // A string object without a buffer is a different error from a null string pointer, and an
    // empty text is no error at all.
    CIFXStringBuffer noBuffer(static_cast<const char*>(nullptr));
    EXPECT_EQ(s->WriteString(&noBuffer), IFX_E_NOT_INITIALIZED);
    // The refused writes must leave nothing behind, not even the two length bytes of a text.
    EXPECT_TRUE(Payload(s.Get()).empty());
}

}  // namespace
