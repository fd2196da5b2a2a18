// How a computation obtains the image of a shot: LockShotImage keeps the image in memory until
// the matching ReleaseShotImage. The composite kernel implements it once (under its own lock);
// computations inherit it as a virtual base. A shot whose image cannot be had gives null.
#pragma once

#include <cstdint>
#include <string>

class CqdImage;

class CqdComputationImage_Itf {
public:
    virtual ~CqdComputationImage_Itf() = default;
    virtual CqdImage* LockShotImage(int32_t shotId, int32_t frame) = 0;
    virtual void ReleaseShotImage(CqdImage* image) = 0;
    // Why LockShotImage gave null for the shot, in words; empty when it did not, or when nobody
    // recorded why.
    virtual std::string ShotImageProblem(int32_t /*shotId*/) const { return {}; }
};
