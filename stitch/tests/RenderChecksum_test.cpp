// Every projection, warp mode and morph setting rendered from one small scene, whole and in
// tiles, on one thread and on several, compared by checksum with the pixels the renderers are
// known to produce. The scene
// holds what the warp treats differently: lenses with positive and negative distortion, a
// non-square pixel aspect, all six shot pixel types, equalised shots, a foreground overlay with
// a patchy alpha, a background overlay, a shot behind the viewer and marker offsets for the
// morph. Any change to the order of accumulation, to a rounding or to the mapping of a single
// coordinate shows here as a different checksum.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "image/CqdEqualizationFunction.h"
#include "stitch/tests/RenderTestSupport.h"

namespace {

uint64_t Fnv1a(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t ImageChecksum(const CqdImage& image) {
    const int32_t header[3] = {image.width, image.height, int32_t(image.GetType())};
    uint64_t h = Fnv1a(14695981039346656037ull, header, sizeof header);
    const size_t rowBytes = size_t(image.width) * image.GetChannelCount() * image.GetBitsPerChannel() / 8;
    for (int y = 0; y < image.height; ++y) h = Fnv1a(h, image.rows[y], rowBytes);
    return h;
}

// One output of the scene: projection, size and pixel type, orientation and margins.
struct RenderChecksumOutput {
    const char* name;
    int projection;
    int face;
    int width, height;
    int channels, bits;
    int orientation;
    int borderMargin;
    bool tileOutput;  // render one tile into a tile-sized image instead of the whole output
    double viewDistortion = 0;
};

constexpr RenderChecksumOutput kOutputs[] = {
    {"plane", kProjectionPlane, 0, 120, 90, 3, 8, 0, 0, false},
    {"plane_gray_margin", kProjectionPlane, 0, 120, 90, 1, 8, 0, 2, false},
    {"plane_distorted_view", kProjectionPlane, 0, 120, 90, 3, 8, 0, 0, false, -0.15},
    {"cylinder", kProjectionCylinder, 0, 200, 60, 3, 8, 0, 0, false},
    {"sphere", kProjectionSphere, 0, 200, 100, 3, 8, 0, 0, false},
    {"sphere_rgba16_turned", kProjectionSphere, 0, 200, 100, 4, 16, 3, 0, false},
    {"sphere_tile_output", kProjectionSphere, 0, 200, 100, 3, 16, 0, 0, true},
    {"cube_front", kProjectionCube, kCubeFaceFront, 80, 80, 3, 8, 0, 0, false},
    {"cube_right", kProjectionCube, kCubeFaceRight, 80, 80, 3, 8, 0, 0, false},
    {"cube_back", kProjectionCube, kCubeFaceBack, 80, 80, 3, 8, 0, 0, false},
    {"cube_left", kProjectionCube, kCubeFaceLeft, 80, 80, 3, 8, 0, 0, false},
    {"cube_top", kProjectionCube, kCubeFaceTop, 80, 80, 3, 8, 0, 0, false},
    {"cube_bottom", kProjectionCube, kCubeFaceBottom, 80, 80, 4, 8, 6, 0, false},
};

// Checksum of each render: output name, the warp mode, and m (with the morph) or n (without).
struct Expected {
    const char* key;
    uint64_t checksum;
};

constexpr Expected kExpected[] = {
    {"plane/0m", 0xa21a3075ae32c92eull},
    {"plane/0n", 0x88c4601965fdbc9cull},
    {"plane/1m", 0x41e303bdd957ccfaull},
    {"plane/1n", 0x1e773593ddce6038ull},
    {"plane_gray_margin/0m", 0xd4bb7484a6991a5full},
    {"plane_gray_margin/0n", 0xdf4e3a6c1b6a9dafull},
    {"plane_gray_margin/1m", 0x99c2ba493ebfcb8aull},
    {"plane_gray_margin/1n", 0xf1b809b63930ce7cull},
    {"plane_distorted_view/0m", 0x6a2e4a849162f7f9ull},
    {"plane_distorted_view/0n", 0xe64e30e789f8b46dull},
    {"plane_distorted_view/1m", 0x3b87e4838ca3c46aull},
    {"plane_distorted_view/1n", 0xea633e018f0dfd3aull},
    {"cylinder/0m", 0xb4f3809048f7c918ull},
    {"cylinder/0n", 0xce793f7805fc5b92ull},
    {"cylinder/1m", 0x7b5b1177f4f42ce9ull},
    {"cylinder/1n", 0xd967f6733313d8cbull},
    {"sphere/0m", 0xd26b15b0b3ea9c6cull},
    {"sphere/0n", 0xa3b895957cd5b566ull},
    {"sphere/1m", 0x79d47dc580a43128ull},
    {"sphere/1n", 0x5956fa87465dc38aull},
    {"sphere_rgba16_turned/0m", 0x4e471da92dda3422ull},
    {"sphere_rgba16_turned/0n", 0xbff4bbb013956ce7ull},
    {"sphere_rgba16_turned/1m", 0x578cb35fed131e37ull},
    {"sphere_rgba16_turned/1n", 0x95204dd413127637ull},
    {"sphere_tile_output/0m", 0x0c8716db2e0c12d1ull},
    {"sphere_tile_output/0n", 0x2228e9988d4e2eedull},
    {"sphere_tile_output/1m", 0x44d2446217805de6ull},
    {"sphere_tile_output/1n", 0x3afcab2edf502037ull},
    {"cube_front/0m", 0x2212b0118fc7a991ull},
    {"cube_front/0n", 0x8319ff6b798c8037ull},
    {"cube_front/1m", 0x7698466541079277ull},
    {"cube_front/1n", 0x5b74ada0012af4f2ull},
    {"cube_right/0m", 0x1a7a86e241ca1444ull},
    {"cube_right/0n", 0x95a4662ffb2ef822ull},
    {"cube_right/1m", 0x1aa9fdbd95a14633ull},
    {"cube_right/1n", 0x2e0a697c7a2c802aull},
    {"cube_back/0m", 0xb6ecb979895201e8ull},
    {"cube_back/0n", 0x33de76125332f722ull},
    {"cube_back/1m", 0x974a46396e301e7aull},
    {"cube_back/1n", 0x59a9837b90ba5f3bull},
    {"cube_left/0m", 0xf24f1ffd38813c62ull},
    {"cube_left/0n", 0x9e4173d5661d0df3ull},
    {"cube_left/1m", 0xda23984cd2046b3eull},
    {"cube_left/1n", 0xfc70d552557fc834ull},
    {"cube_top/0m", 0x2a4a6a37948ce9e5ull},
    {"cube_top/0n", 0x2a4a6a37948ce9e5ull},
    {"cube_top/1m", 0x3965f9107ae03bfeull},
    {"cube_top/1n", 0x3965f9107ae03bfeull},
    {"cube_bottom/0m", 0x05f0df22f71feb73ull},
    {"cube_bottom/0n", 0x05f0df22f71feb73ull},
    {"cube_bottom/1m", 0x21733330a59fbcf2ull},
    {"cube_bottom/1n", 0x21733330a59fbcf2ull},
};

// Work a counting call reports for a whole render: output name and warp mode.
constexpr Expected kExpectedCost[] = {
    {"plane/0", 39600ull},
    {"plane/1", 97200ull},
    {"plane_gray_margin/0", 39600ull},
    {"plane_gray_margin/1", 97200ull},
    {"plane_distorted_view/0", 38000ull},
    {"plane_distorted_view/1", 97200ull},
    {"cylinder/0", 34800ull},
    {"cylinder/1", 132000ull},
    {"sphere/0", 46000ull},
    {"sphere/1", 220000ull},
    {"sphere_rgba16_turned/0", 46000ull},
    {"sphere_rgba16_turned/1", 220000ull},
    {"cube_front/0", 22400ull},
    {"cube_front/1", 57600ull},
    {"cube_right/0", 8000ull},
    {"cube_right/1", 57600ull},
    {"cube_back/0", 6800ull},
    {"cube_back/1", 51200ull},
    {"cube_left/0", 16400ull},
    {"cube_left/1", 64000ull},
    {"cube_top/0", 7600ull},
    {"cube_top/1", 64000ull},
    {"cube_bottom/0", 4400ull},
    {"cube_bottom/1", 64000ull},
};

class RenderChecksums : public testing::Test {
protected:
    static constexpr int kW = 96, kH = 72;

    void SetUp() override {
        struct Shot {
            double yaw, pitch, focal, distortion, aspect;
            ImageTypeCode type;
            int32_t maskMode;
            bool equalised;
        };
        const Shot shots[] = {
            {-0.75, 0.10, 70, 0.05, 1.0, ImageTypeRGB8, 0, false},
            {-0.10, 0.05, 66, -0.2, 1.0, ImageTypeRGB8, 0, true},
            {0.55, -0.05, 72, 0.02, 1.05, ImageTypeRGB16, 0, true},
            {1.20, 0.15, 70, 0.0, 1.0, ImageTypeGray8, 0, true},
            {1.90, 0.00, 68, 0.01, 1.0, ImageTypeGray16, 0, false},
            {2.60, -0.10, 70, 0.03, 1.0, ImageTypeRGBA16, 0, false},
            {0.25, 0.02, 90, 0.0, 1.0, ImageTypeRGBA8, kMaskForeground, false},
            {-0.30, -0.35, 40, 0.0, 1.0, ImageTypeRGB8, kMaskBackground, false},
            {3.14159, 0.00, 70, 0.0, 1.0, ImageTypeRGB8, 0, false},
            {0.30, 1.10, 60, 0.04, 1.0, ImageTypeRGB8, 0, false},
            {-0.40, -1.20, 60, 0.0, 1.0, ImageTypeRGB8, 0, false},
        };
        int32_t id = 1;
        for (const Shot& s : shots) {
            CqdCameraParameters record = MakeCameraRecord(s.yaw, s.pitch, s.focal, kW, kH);
            record.distortion = s.distortion;
            record.aspect = s.aspect;
            auto drawn = std::make_unique<SyntheticShot>(record, kW, kH);
            std::unique_ptr<CqdImage> image;
            VisitPixelType(s.type, [&](auto type) {
                using T = typename decltype(type)::type;
                if constexpr (!std::is_same_v<T, CqdGrayT<float>>)
                    image = std::make_unique<CqdImageT<T>>(drawn->image, nullptr);
            });
            if (s.type == ImageTypeRGBA8) {
                // Patches of transparency: the overlay covers where alpha is above half.
                auto& rgba = static_cast<CqdImageRGBA8&>(*image);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) rgba.At(x, y).a = uint8_t((x * 7 + y * 13) % 256);
            }
            std::unique_ptr<CqdEqualizationFunction> table;
            if (s.equalised) {
                table = std::make_unique<CqdEqualizationFunction8bits>(true, 0);
                for (int i = 0; i < 256; ++i) (*table)[i] = i + (i % 37) / 3 - 4 + id;
            }
            mosaic.AddShot(kW, kH, id, s.maskMode, 1, std::move(table), float(0.6 + 0.1 * id), 1, &drawn->camera);
            computation.images[id] = image.get();
            cameras.push_back(record.ToDisto1Camera());
            drawings.push_back(std::move(drawn));
            images.push_back(std::move(image));
            ++id;
        }
        // Markers shared by neighbouring ordinary shots, observed a little off where the cameras
        // put them, so that the morph bends every shot that has one.
        int32_t key = 1;
        for (int a = 0; a < 5; ++a)
            for (int i = 0; i < 8; ++i) {
                const double x = i < 4 ? kW * 0.1 : kW * 0.9;
                const CqdVect3<double> d = CameraPixelToWorldRay(cameras[a], {x, kH * (0.2 + 0.2 * (i % 4))});
                const CqdVect2<double> pa = cameras[a].RayToPixel(d), pb = cameras[a + 1].RayToPixel(d);
                if (!(pb.x > 1 && pb.x < kW - 1 && pb.y > 1 && pb.y < kH - 1)) continue;
                markers[a + 1][key] = pa.Add({1.5, -0.5});
                markers[a + 2][key] = pb.Add({-1.0, 0.75});
                ++key;
            }
        EXPECT_GE(key, 10) << "the scene needs shared markers for the morph to bend anything";
    }

    CqdMerivaneRenderParams Settings(const RenderChecksumOutput& o, int warpMode, int renderMethod) const {
        CqdMerivaneRenderParams s = MakeSettings(o.projection, o.width, o.height);
        s.channelCount = o.channels;
        s.bitsPerChannel = o.bits;
        s.outputOrientation = o.orientation;
        s.borderMargin = o.borderMargin;
        s.cubeFace = o.face;
        s.warpMode = warpMode;
        s.renderMethod = renderMethod;
        s.viewingCamera = MakeCameraRecord(0.2, 0.05, o.width / 2.0, o.width, o.height);
        s.viewingCamera.distortion = o.viewDistortion;
        return s;
    }

    // The render of one output on `threads` threads (0: as many as the hardware has), whole or
    // tile by tile (column by column, as tiled exports go), with its checksum.
    uint64_t Render(const RenderChecksumOutput& o, int warpMode, int renderMethod, bool tiled, int threads) {
        CqdMerivaneRenderParams s = Settings(o, warpMode, renderMethod);
        RenderWorkingSet work;
        work.renderThreads = threads;
        CqdMerivaneRenderParams size = s;
        if (o.tileOutput) size.outputWidth = 60, size.outputHeight = 40;
        EXPECT_TRUE(work.Reset(size));
        EXPECT_TRUE(computation.Prepare(mosaic, s, work, markers));
        if (o.tileOutput) {
            // One tile of the middle of the output, alone in a tile-sized image.
            s.tile = s.tileOutput = true;
            s.tileLeft = 80, s.tileTop = 40, s.tileWidth = 60, s.tileHeight = 40;
            EXPECT_TRUE(computation.RenderAs(mosaic, s, work));
        } else if (tiled) {
            s.tile = true;
            s.tileWidth = 60, s.tileHeight = 40;
            for (int x = 0; x < o.width; x += 60)
                for (int y = 0; y < o.height; y += 40) {
                    s.tileLeft = x, s.tileTop = y;
                    EXPECT_TRUE(computation.RenderAs(mosaic, s, work));
                }
        } else {
            EXPECT_TRUE(computation.RenderAs(mosaic, s, work));
        }
        return work.outputImage ? ImageChecksum(*work.outputImage) : 0;
    }

    int64_t Cost(const RenderChecksumOutput& o, int warpMode) {
        CqdMerivaneRenderParams s = Settings(o, warpMode, 1);
        RenderWorkingSet work;
        int64_t cost = 0;
        EXPECT_TRUE(computation.RenderAs(mosaic, s, work, &cost));
        return cost;
    }

    std::vector<CqdDisto1Camera> cameras;
    std::vector<std::unique_ptr<SyntheticShot>> drawings;
    std::vector<std::unique_ptr<CqdImage>> images;
    CqdMosaic mosaic;
    CmvPointTable markers;
    TestComputation computation;
};

template <size_t N>
const uint64_t* Find(const Expected (&table)[N], const std::string& key) {
    for (const Expected& e : table)
        if (key == e.key) return &e.checksum;
    return nullptr;
}

// The maths library picks its routines by processor at run time (with or without fused
// multiply-add), and those differ in the last bit. The known pixels were taken where this
// fingerprint of the library's answers holds; elsewhere only the agreement between whole,
// tiled and threaded renders is checked.
uint64_t MathsFingerprint() {
    uint64_t h = 14695981039346656037ull;
    for (int i = 1; i <= 2000; ++i) {
        volatile double x = i * 0.0123456789 - 7.5;
        const double values[] = {std::pow(std::fabs(x) + 0.5, 1.0 / 3.0), std::sin(x), std::cos(x), std::tan(x * 0.2),
                                 std::atan2(x, 1.7), std::atan(x), std::asin(x / 20), std::acos(x / 20),
                                 std::exp(x * 0.1), std::log(std::fabs(x) + 1e-3), std::sqrt(std::fabs(x))};
        h = Fnv1a(h, values, sizeof values);
    }
    return h;
}

constexpr uint64_t kMathsFingerprintOfKnownPixels = 0xd6bb15a078ab3463ull;

TEST_F(RenderChecksums, EveryProjectionModeAndMorphGivesTheKnownPixels) {
    const bool knownMaths = MathsFingerprint() == kMathsFingerprintOfKnownPixels;
    if (!knownMaths)
        std::cout << "[ NOTE     ] this maths library answers differently from where the known pixels were taken "
                     "(fingerprint 0x"
                  << std::hex << MathsFingerprint() << std::dec << "); checking agreement between renders only\n";
    for (const RenderChecksumOutput& o : kOutputs)
        for (int mode = 0; mode < 2; ++mode)
            for (int method = 0; method < 2; ++method) {
                const std::string key = std::string(o.name) + "/" + std::to_string(mode) + (method == 0 ? "m" : "n");
                const uint64_t whole = Render(o, mode, method, false, 1);
                if (knownMaths) {
                    const uint64_t* expected = Find(kExpected, key);
                    if (!expected) {
                        ADD_FAILURE() << "no checksum for " << key << ", rendered 0x" << std::hex << whole;
                        continue;
                    }
                    EXPECT_EQ(whole, *expected) << key;
                }
                // Threads share the work, byte for byte.
                EXPECT_EQ(Render(o, mode, method, false, 3), whole) << key << " on three threads";
                // Tiles on the 20-pixel grain fall on the cells of the whole render.
                if (!o.tileOutput) {
                    EXPECT_EQ(Render(o, mode, method, true, 0), whole) << key << " in tiles";
                }
            }
}

TEST_F(RenderChecksums, CountingCallsGiveTheKnownWork) {
    for (const RenderChecksumOutput& o : kOutputs) {
        if (o.tileOutput) continue;
        for (int mode = 0; mode < 2; ++mode) {
            const std::string key = std::string(o.name) + "/" + std::to_string(mode);
            const int64_t cost = Cost(o, mode);
            const uint64_t* expected = Find(kExpectedCost, key);
            if (!expected) {
                ADD_FAILURE() << "no cost for " << key << ", counted " << cost;
                continue;
            }
            EXPECT_EQ(uint64_t(cost), *expected) << key;
        }
    }
}

}  // namespace
