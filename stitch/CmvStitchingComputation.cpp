/*
 * Picks the panorama renderer for a projection and drives it over the whole output or tile by
 * tile. One inner object is at once the four renderers and the matcher, and their progress and
 * image calls come back through it to the computation. The settings carry the region from the tile
 * loop to the renderer, so both render entry points write to them. A counting run takes the same
 * path as a rendering one.
 */
#include "stitch/CmvStitchingComputation.h"

#include <cmath>

#include "geometry/CqdMerivaneRenderParams.h"
#include "stitch/CmvRenderer.h"
#include "stitch/CqdImageAlgoMCM.h"

// The renderers and the matcher need the progress and image interfaces as bases of their own;
// here they reach the computation's, so that one implementation serves every part, as it would
// if the computation inherited them all.
class CmvStitchingComputationBasic::Parts final : public CmvRendererPlane,
                                                  public CmvRendererCube,
                                                  public CmvRendererSphere,
                                                  public CmvRendererCylinder,
                                                  public CqdImageAlgoMCM {
public:
    // Only stores the reference: the owner is still being constructed here, so its virtual
    // functions must not be called yet.
    explicit Parts(CmvStitchingComputationBasic& owner) : m_owner(owner) {}

    bool CheckContinue() override { return m_owner.CheckContinue(); }
    void Advance(int64_t n) override { m_owner.Advance(n); }
    void NextStage(int64_t n) override { m_owner.NextStage(n); }
    void EndStage() override { m_owner.EndStage(); }
    CqdImage* LockShotImage(int32_t shotId, int32_t frame) override { return m_owner.LockShotImage(shotId, frame); }
    void ReleaseShotImage(CqdImage* image) override { m_owner.ReleaseShotImage(image); }

private:
    CmvStitchingComputationBasic& m_owner;
};

CmvStitchingComputationBasic::CmvStitchingComputationBasic() : m_parts(std::make_unique<Parts>(*this)) {}

// Defined here because Parts is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
CmvStitchingComputationBasic::~CmvStitchingComputationBasic() = default;

CqdImageAlgoMCM& CmvStitchingComputationBasic::Matcher() { return *m_parts; }

CmvRenderer* CmvStitchingComputationBasic::RendererFor(int32_t projection) {
    switch (projection) {
        case kProjectionPlane:
            // Each case casts to its own renderer base first, which settles which of the four the
            // returned pointer means. The object stays owned by the computation, so callers must
            // not delete it.
            return static_cast<CmvRendererPlane*>(m_parts.get());
        case kProjectionCylinder:
            return static_cast<CmvRendererCylinder*>(m_parts.get());
        case kProjectionCube:
            return static_cast<CmvRendererCube*>(m_parts.get());
        case kProjectionSphere:
            return static_cast<CmvRendererSphere*>(m_parts.get());
    }
    return nullptr;
}

bool CmvStitchingComputationBasic::PrepareRender(CqdMosaic& mosaic, const CqdMerivaneRenderParams& settings,
                                                 RenderWorkingSet& work, const ShotPointMap& markers) {
    CmvRenderer* renderer = RendererFor(settings.projection);
    return renderer != nullptr && renderer->PrepareMorph(mosaic, settings, work, markers);
}

bool CmvStitchingComputationBasic::Render(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings, RenderWorkingSet& work,
                                          int64_t* counter, const CmvRowConsumer* consume) {
    CmvRenderer* renderer = RendererFor(settings.projection);
    return renderer != nullptr && renderer->Render(mosaic, settings, work, counter, consume);
}

int CmvStitchingComputationBasic::RoundTileSize(int requested) {
    const int q = requested / kTileGrain, r = requested % kTileGrain;
    // With a grain of 20, 50 leaves a remainder of 10 and gives 40, while 51 gives 60. Requests of
    // 10 or less, negative ones included, end at 0 or below and become 20.
    const int size = kTileGrain * q + (r > kTileGrain / 2 ? kTileGrain : 0);
    return size > 0 ? size : kTileGrain;
}

int64_t CmvStitchingComputationBasic::EstimateSkipCount(int64_t totalTiles) {
    if (totalTiles <= 10) return 0;
    // 50 tiles give 4, so one tile in five is rendered; from 100 tiles on it stays at one in ten.
    return totalTiles < 100 ? totalTiles / 10 - 1 : 9;
}

namespace {

// An output without pixels, or a viewing focal length that a reference camera of size 0 made
// infinite or zero, has nothing sound to render and would end in a division by zero.
bool RenderableOutput(const CqdMerivaneRenderParams& settings) {
    const double focal = settings.viewingCamera.focal;
    // At least one pixel each way also means at least one tile, which the final division in
    // RenderTiled relies on.
    return settings.outputWidth >= 1 && settings.outputHeight >= 1 && std::isfinite(focal) && focal > 0.0;
}

}  // namespace

bool CmvStitchingComputationBasic::RenderWhole(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings,
                                               RenderWorkingSet& work, const CmvRowConsumer* consume) {
    if (!RenderableOutput(settings)) return false;
    // Settings that went through RenderTiled still hold its last tile, so the flags must be
    // cleared before reuse.
    settings.tile = settings.tileOutput = false;
    return Render(mosaic, settings, work, nullptr, consume);
}

bool CmvStitchingComputationBasic::RenderTiled(CqdMosaic& mosaic, CqdMerivaneRenderParams& settings,
                                               RenderWorkingSet& work, int tileWidth, int tileHeight, int64_t* counter,
                                               bool estimate) {
    if (!RenderableOutput(settings)) return false;

    const int64_t tw = RoundTileSize(tileWidth), th = RoundTileSize(tileHeight);
    // Rounded up, so a partial tile covers the remainder: a width of 1000 with tiles of 300 gives
    // 4 columns.
    const int64_t columns = (settings.outputWidth + tw - 1) / tw, rows = (settings.outputHeight + th - 1) / th;
    const int64_t total = columns * rows;
    const int64_t skip = counter != nullptr && estimate ? EstimateSkipCount(total) : 0;

    // Starting at `skip` makes the very first tile count. With a skip of 0 the two stay equal and
    // no tile is passed over.
    int64_t rendered = 0, skipped = skip;
    for (int64_t column = 0; column < columns; ++column) {
        for (int64_t row = 0; row < rows; ++row) {
            if (skipped != skip) {
                ++skipped;
                continue;
            }
            skipped = 0;
            settings.tile = true;
            settings.tileLeft = int32_t(column * tw);
            settings.tileTop = int32_t(row * th);
            settings.tileWidth = int32_t(tw);
            settings.tileHeight = int32_t(th);
            int64_t tileCounter = 0;
            // A failure ends the run at once, leaving the counter with the unscaled sum of the
            // tiles before it.
            if (!Render(mosaic, settings, work, counter != nullptr ? &tileCounter : nullptr)) return false;
            // The sum is scaled below together with whatever the counter held on entry, so an
            // estimate has to start from zero. For 50 tiles with 10 counted, a sum of 2000 becomes
            // 10000.
            if (counter != nullptr) *counter += tileCounter;
            ++rendered;
        }
    }
    // The whole output's work from the tiles counted; 128 bits keep billions of steps times
    // thousands of tiles exact.
    if (counter != nullptr) *counter = int64_t(static_cast<__int128>(*counter) * total / rendered);
    return true;
}
