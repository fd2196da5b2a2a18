/*
 * Turns a motion into one block and then replaces the motion's keys with the values that block
 * decodes to. StepsFor derives the quantisation steps from the quality and, for displacement, from
 * the keys of the track. Within a track the first key is written as plain floats and each later
 * one as quantised differences from the previous decoded key. Working from decoded rather than
 * original keys keeps rounding errors from adding up along the track. Initialize must have run
 * before Write, and SetQuality affects only motions written after it.
 */
#include "w3d/CIFXWriterMotion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "w3d/W3dBlockType.h"
#include "w3d/W3dQuantise.h"

namespace {

// Bit k is set when difference k is negative: {0.5, -0.1, 0, -2} gives 2 + 8 = 10. The negated
// test also counts a NaN as negative, while -0.0 counts as positive.
uint8_t SignBits(const double* differences, int n) {
    uint8_t signs = 0;
    for (int k = 0; k < n; ++k)
        if (!(differences[k] >= 0)) signs = static_cast<uint8_t>(signs | (1u << k));
    return signs;
}

}  // namespace

IFXResultCode CIFXWriterMotion::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXQualitySetting>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXWriterMotion::SetQuality(uint32_t quality) {
    m_quality = std::min<uint32_t>(quality, 1000);
    return IFX_OK;
}

IFXResultCode CIFXWriterMotion::GetQuality(uint32_t* quality) {
    if (!quality) return IFX_E_INVALID_POINTER;
    *quality = m_quality;
    return IFX_OK;
}

W3dMotionSteps CIFXWriterMotion::StepsFor(uint32_t quality, const std::vector<W3dKeyFrame>& keys) {
    quality = std::min<uint32_t>(quality, 1000);
    double r, d, s;
    // The top quality has its own fixed divisors. The formula below rises smoothly only up to 999,
    // where r is about 4096, and this case then jumps to 65536.
    if (quality == 1000) {
        r = 65536.0;
        d = 32768.0;
        s = 32768.0;
    } else {
        // The divisors grow exponentially with the quality. At the default quality of 100 the
        // exponent is 2095 and r is about 337, a rotation step of roughly 0.003.
        const double exponent = static_cast<double>(quality) + 1995.0;
        r = std::pow(1.0027820076332643, exponent);
        d = std::pow(1.0020857809803534, exponent);
        s = std::pow(1.0017378489449165, exponent);
    }
    // Large displacements get a coarser step: the diagonal of the box around the differences.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (size_t k = 1; k < keys.size(); ++k)
        for (int i = 0; i < 3; ++i) {
            const double difference = static_cast<double>(keys[k].displacement[i]) - keys[k - 1].displacement[i];
            lo[i] = std::min(lo[i], difference);
            hi[i] = std::max(hi[i], difference);
        }
    // With fewer than two keys there is no difference, and the bounds would still hold their
    // DBL_MAX start values, whose distance overflows.
    if (keys.size() > 1) {
        const double diagonal =
            std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
        // The diagonal measures how much the differences vary, not how large they are, so steady
        // movement keeps the fine step. Differences spanning 30 by 40 by 0 give a diagonal of 50,
        // and at quality 1000 d falls from 32768 to 655.36.
        if (diagonal > 1) d /= diagonal;
        // Keeps the displacement step from exceeding 1, however widely the differences vary.
        if (d < 1) d = 1;
    }
    W3dMotionSteps steps;
    steps.rotation = static_cast<float>(1.0 / r);
    steps.displacement = static_cast<float>(1.0 / d);
    steps.scale = static_cast<float>(1.0 / s);
    return steps;
}

IFXResultCode CIFXWriterMotion::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized()) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXMotionResource> motion;
    IFXResultCode rc = IFXQuery(entry, motion);
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXBitStream> s;
    rc = IFXCreate(CLSID_CIFXBitStream, s);
    if (IFXFAILURE(rc)) return rc;
    const uint32_t trackCount = motion->GetTrackCount();
    // The rotation step depends on the quality alone, so an empty key list is enough and one value
    // in the block's head serves all tracks.
    const float rotationStep = StepsFor(m_quality, {}).rotation;
    rc = s->WriteString(name);
    if (IFXSUCCESS(rc)) rc = s->WriteU32(trackCount);
    if (IFXSUCCESS(rc)) rc = s->WriteF32(W3dMotionSteps::kTime);
    if (IFXSUCCESS(rc)) rc = s->WriteF32(rotationStep);

    std::vector<std::vector<W3dKeyFrame>> decodedTracks;
    for (uint32_t t = 0; t < trackCount && IFXSUCCESS(rc); ++t) {
        W3dMotionTrack track;
        rc = motion->GetTrack(t, &track);
        if (IFXFAILURE(rc)) break;
        // The displacement step differs from track to track, which is why it is written with each
        // track.
        const W3dMotionSteps steps = StepsFor(m_quality, track.keys);
        const CIFXStringBuffer trackName(track.name.c_str());
        const uint32_t n = static_cast<uint32_t>(track.keys.size());
        rc = s->WriteString(&trackName);
        if (IFXSUCCESS(rc)) rc = s->WriteU32(n);
        if (IFXSUCCESS(rc)) rc = s->WriteF32(steps.displacement);
        if (IFXSUCCESS(rc)) rc = s->WriteF32(steps.scale);
        std::vector<W3dKeyFrame> decoded(track.keys.size());
        W3dKeyFrame previous;
        previous.time = 0;
        for (uint32_t k = 0; k < n && IFXSUCCESS(rc); ++k) {
            const W3dKeyFrame& key = track.keys[k];
            W3dKeyFrame& out = decoded[k];
            // The first and last times are stored as floats, so that the ends of the track do not
            // suffer from the coarse time step. A track with a single key takes this branch once.
            if (k == 0 || k == n - 1) {
                const float difference = static_cast<float>(static_cast<double>(key.time) - previous.time);
                rc = s->WriteF32(difference);
                out.time = static_cast<float>(static_cast<double>(previous.time) + difference);
            } else {
                // Times in between become a sign and a count of steps: a difference of 0.1 is
                // about 33.3 steps of kTime, so it cannot be kept exactly. The last key measures
                // from the decoded time and thereby makes up for the drift.
                const double difference = static_cast<double>(key.time) - previous.time;
                const uint32_t magnitude = W3dQuantiseMagnitude(difference, W3dMotionSteps::kTime);
                rc = s->WriteCompressedU8(1, difference < 0 ? 1 : 0);
                if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(2, magnitude);
                out.time = W3dDequantise(previous.time, difference < 0, magnitude, W3dMotionSteps::kTime);
            }
            if (IFXFAILURE(rc)) break;
            if (k == 0) {
                for (float v : key.displacement)
                    if (IFXSUCCESS(rc)) rc = s->WriteF32(v);
                for (float v : key.rotation)
                    if (IFXSUCCESS(rc)) rc = s->WriteF32(v);
                for (float v : key.scale)
                    if (IFXSUCCESS(rc)) rc = s->WriteF32(v);
                // The first key loses nothing, so its decoded form is a plain copy and an exact
                // base for the second key.
                std::copy(key.displacement, key.displacement + 3, out.displacement);
                std::copy(key.rotation, key.rotation + 4, out.rotation);
                std::copy(key.scale, key.scale + 3, out.scale);
            } else {
                rc = W3dWriteQuantised(s.Get(), 3, 4, key.displacement, previous.displacement, 3, steps.displacement,
                                       out.displacement);
                if (IFXSUCCESS(rc)) {
                    float delta[4];
                    // The rotation is coded as the turn that leads from the previous decoded
                    // rotation to this key, not as four separate differences.
                    W3dRotationBetween(previous.rotation, key.rotation, delta);
                    double parts[4] = {delta[0], delta[1], delta[2], delta[3]};
                    // All four signs are stored but only the magnitudes of parts 1 to 3. Part 0 is
                    // worked out again from those three and its sign bit, the way a reader has to
                    // do it.
                    const uint8_t signs = SignBits(parts, 4);
                    rc = s->WriteCompressedU8(5, signs);
                    float decodedDelta[4];
                    for (int c = 1; c < 4 && IFXSUCCESS(rc); ++c) {
                        const uint32_t magnitude = W3dQuantiseMagnitude(parts[c], rotationStep);
                        rc = s->WriteCompressedU32(6, magnitude);
                        decodedDelta[c] = W3dDequantise(0.0f, signs & (1u << c), magnitude, rotationStep);
                    }
                    decodedDelta[0] = W3dQuaternionScalar(decodedDelta[1], decodedDelta[2], decodedDelta[3], signs & 1);
                    W3dApplyRotation(previous.rotation, decodedDelta, out.rotation);
                }
                if (IFXSUCCESS(rc))
                    rc = W3dWriteQuantised(s.Get(), 7, 8, key.scale, previous.scale, 3, steps.scale, out.scale);
            }
            if (IFXFAILURE(rc)) break;
            // The decoded key, not the original one, is the base for the next. Using key here
            // would let the file drift away from the motion with each step.
            previous = out;
        }
        if (IFXSUCCESS(rc)) decodedTracks.push_back(std::move(decoded));
    }
    if (IFXSUCCESS(rc)) rc = s->WriteU32(0);
    if (IFXSUCCESS(rc)) rc = Queue(s.Get(), W3D_BLOCK_MOTION);
    if (IFXFAILURE(rc)) return rc;
    // The motion is changed only once its block is queued, so a failure while composing leaves its
    // keys as they were. Tracks were collected in order without gaps, so t is also the track's
    // index in the motion.
    for (uint32_t t = 0; t < decodedTracks.size(); ++t) {
        rc = motion->SetTrackKeys(t, decodedTracks[t]);
        if (IFXFAILURE(rc)) return rc;
    }
    return IFX_OK;
}
