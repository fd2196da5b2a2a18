#include "w3d/tools/W3dBitReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/tests/W3dRandomSteps.h"

namespace {

// The payload the writer's bit stream makes of the steps.
std::vector<uint8_t> Written(const std::vector<Step>& steps) {
    IFXPtr<IFXBitStream> stream;
    EXPECT_EQ(IFXCreate(CLSID_CIFXBitStream, stream), IFX_OK);
    for (const Step& step : steps) WriteStep(stream.Get(), step);
    return Payload(stream.Get());
}

// Reads the steps back from the payload with the checker's own decoder, which must agree value by
// value and find the payload ending where the last value does.
void ExpectReadBack(const std::vector<Step>& steps, const std::vector<uint8_t>& payload, const std::string& label) {
    W3dBitReader r(payload.data(), static_cast<uint32_t>(payload.size()));
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        uint32_t got = 0;
        std::string text;
        switch (s.op) {
            case Op::U8:
                got = r.U8();
                break;
            case Op::U16:
                got = r.U16();
                break;
            case Op::U32:
                got = r.U32();
                break;
            case Op::F32:
                got = std::bit_cast<uint32_t>(r.F32());
                break;
            case Op::Text:
                text = r.Text();
                break;
            case Op::C8:
                got = r.C8(s.context);
                break;
            case Op::C16:
                got = r.C16(s.context);
                break;
            case Op::C32:
                got = r.C32(s.context);
                break;
        }
        if (s.op == Op::Text) {
            ASSERT_EQ(text, s.text) << label << " step " << i;
        } else {
            ASSERT_EQ(got, Narrowed(s)) << label << " step " << i << " of " << steps.size();
        }
    }
    EXPECT_NO_THROW(r.Finish()) << label;
}

TEST(W3dBitReaderTest, ReadsWhatTheWriterWroteValueByValue) {
    // One long stream, whose adaptive tables fill up and halve, and many short ones, which end
    // in every kind of value with the coder clean or holding an interval.
    const LongRandomPayload& stream = TheLongRandomPayload();
    ExpectReadBack(stream.steps, stream.payload, "long stream");
    std::mt19937 rng = stream.rng;
    std::vector<Step> steps;
    for (int run = 0; run < 3000 && !::testing::Test::HasFatalFailure(); ++run) {
        steps.clear();
        const int count = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) steps.push_back(RandomStep(rng));
        ExpectReadBack(steps, Written(steps), "run " + std::to_string(run));
    }
}

TEST(W3dBitReaderTest, ThePayloadMustEndWithItsLastValue) {
    // A coded value, then plain ones through the coder: the payload ends in the closing one bit.
    const std::vector<Step> coded = {{Op::C32, 7, 3, ""}, {Op::C32, 7, 3, ""}, {Op::U32, 0, 0x12345678, ""}};
    const std::vector<Step> plain = {{Op::U32, 0, 0x12345678, ""}, {Op::U8, 0, 9, ""}};
    const auto read = [](const std::vector<Step>& steps, const std::vector<uint8_t>& payload) {
        W3dBitReader r(payload.data(), static_cast<uint32_t>(payload.size()));
        for (const Step& s : steps) s.op == Op::U8 ? r.U8() : s.op == Op::U32 ? r.U32() : r.C32(s.context);
        r.Finish();
    };
    struct Case {
        const char* name;
        const std::vector<Step>* steps;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;  // empty: read whole
    } cases[] = {
        {"coded, as written", &coded, [](auto&) {}, ""},
        {"plain, as written", &plain, [](auto&) {}, ""},
        {"coded, a byte short", &coded, [](auto& p) { p.pop_back(); }, "run past the end"},
        {"plain, a byte short", &plain, [](auto& p) { p.pop_back(); }, "run past the end"},
        {"coded, a byte too many", &coded, [](auto& p) { p.push_back(0); }, "1 bytes follow its last field"},
        {"plain, a byte too many", &plain, [](auto& p) { p.push_back(0); }, "1 bytes follow its last field"},
        {"coded, a bit after the closing one", &coded, [](auto& p) { p.back() |= 0x80; }, "bits follow its last field"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload = Written(*c.steps);
        c.damage(payload);
        std::string error;
        try {
            read(*c.steps, payload);
        } catch (const W3dCheckFailure& e) {
            error = e.what();
        }
        if (!*c.message) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST(W3dBitReaderTest, TheCheapestValuesAreReadButNoMoreThanTheBytesCanHold) {
    // A million times the same value in two contexts costs a few dozen bytes: the most values per
    // byte a writer can reach, which a reader must take.
    std::vector<Step> steps(1000000, Step{Op::C32, 1, 0, ""});
    for (size_t i = 1; i < steps.size(); i += 2) steps[i].context = 2;
    const std::vector<uint8_t> payload = Written(steps);
    EXPECT_LT(payload.size(), 100u);
    ExpectReadBack(steps, payload, "a long run of one value");
    // A count of values beyond that is refused before they are read.
    W3dBitReader r(payload.data(), static_cast<uint32_t>(payload.size()));
    EXPECT_THROW(r.Expect(uint64_t{100} << 20), W3dCheckFailure);
}

}  // namespace
